/*
 * Opens one level's file as a virtual file, adds its style to the caller's counters and closes it
 * again; 0000.lvl is opened instead when the level has no file.
 */
#include "builder/pack_level.h"

#include <ostream>

#include "core/byte_access.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/virtual_files.h"

namespace kz {

std::string level_file_name(float SECNUM, float DOLV) {
  return KZC_PAD_STR(SECNUM, 2) + KZC_PAD_STR(DOLV, 2) + ".lvl";
}

void pack_level(float FILNUM, float DOLV, float N, float INLV, StyleCounts& SCOUNTS,
                std::ostream& err) {
  (void)N;
  (void)INLV;
  // FILNUM counts from 0 but file names from 1: FILNUM 0 with DOLV 3 gives 0103.lvl.
  const float SECNUM = FILNUM + 1;
  const std::string A = level_file_name(SECNUM, DOLV);
  float K = 0;
  if (file_exists(A)) {
    K = KZC_OPEN_FILE(A);
    const float SNUM = KZC_GET_BYTE(K, 27);
    const std::int64_t style = whole(SNUM);
    if (style >= 0 && static_cast<std::size_t>(style) < SCOUNTS.size()) {
      SCOUNTS.at(style) += 1;
    } else {
      err << "packbuilder: warning: " << A << " has style " << style << ", which has no counter (styles 0 to "
          << static_cast<long>(SCOUNTS.size()) - 1 << "); packed, not counted\n";
    }
  } else {
    // The stand-by level's style is left out of SCOUNTS.
    K = KZC_OPEN_FILE("0000.lvl");
  }
  KZC_CLOSE_FILE(K);
}

}  // namespace kz
