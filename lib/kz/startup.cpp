#include "kz/startup.h"

#include "kz/container/codec_workspace.h"
#include "kz/container/decompressor.h"
#include "kz/core/reset.h"
#include "kz/graphics/reset.h"

namespace kz {

void reset_tables() {
  reset_core_tables();  // first: the palettes below are filled from the value list
  reset_graphics_tables();
  reset_codec_workspace();
  reset_decoder_workspace();
}

}  // namespace kz
