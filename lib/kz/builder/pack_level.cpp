#include "kz/builder/pack_level.h"

#include <ostream>

#include "kz/container/sections.h"
#include "kz/core/byte_access.h"
#include "kz/core/numbers.h"
#include "kz/core/text.h"
#include "kz/core/virtual_files.h"

namespace kz {

std::string level_file_name(float SECNUM, float DOLV) {
  return KZC_PAD_STR(SECNUM, 2) + KZC_PAD_STR(DOLV, 2) + ".lvl";
}

std::string pack_level(float FILNUM, float DOLV, float N, float& END, StyleCounts& SCOUNTS,
                std::ostream& err) {
  const float SECNUM = FILNUM + 1;
  const std::string A = level_file_name(SECNUM, DOLV);
  const bool exists = file_exists(A);
  const std::string packed = exists ? A : "0000.lvl";
  const float K = KZC_OPEN_FILE(packed);
  if (exists) {
    const float SNUM = KZC_GET_BYTE(K, 27);
    const std::int64_t style = whole(SNUM);
    if (style >= 0 && static_cast<std::size_t>(style) < SCOUNTS.size()) {
      SCOUNTS.at(style) += 1;
    } else {
      err << "packbuilder: warning: " << A << " has style " << style << ", which has no counter (styles 0 to "
          << static_cast<long>(SCOUNTS.size()) - 1 << "); packed, not counted\n";
    }
  }
  try {
    append_file_section(N, END, K);
  } catch (const LimitError& e) {
    KZC_CLOSE_FILE(K);
    throw LimitError(packed + " cannot be packed: " + e.what());
  }
  KZC_CLOSE_FILE(K);
  return packed;
}

}  // namespace kz
