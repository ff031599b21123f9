/*
 * Clears each handle table along with its data table, so no settings handle from before stays in
 * use.
 */
#include "kz/core/reset.h"

#include "kz/core/images.h"
#include "kz/core/settings.h"
#include "kz/core/text.h"
#include "kz/core/virtual_files.h"

namespace kz {

void reset_core_tables() {
  KZC_FILES.clear();
  KZC_FILEDATA.clear();
  KZC_IMAGES.clear();
  KZC_IMAGEDATA.clear();
  KZC_INI.clear();
  KZC_INIDATA.clear();
  rewind_value_list();
}

}  // namespace kz
