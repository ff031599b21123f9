#include "kz/builder/pack_level.h"

#include <optional>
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
  // One open both finds out whether the level exists and reads it.
  const std::optional<float> level = open_file_if_present(A);
  const bool exists = level.has_value();
  const std::string packed = exists ? A : "0000.lvl";
  const bool standby_missing = !exists && !file_exists(packed);
  const float K = exists ? *level : KZC_OPEN_FILE(packed);
  const FileLease lease{K};
  const long length = static_cast<long>(file_record(K).FLEN);
  const std::int64_t style = whole(KZC_GET_BYTE(K, 27));
  try {
    append_file_section(N, END, K);
  } catch (const LimitError& e) {
    throw LimitError(packed + " cannot be packed: " + e.what());
  }

  // Warnings come once the level is packed, so that a level refused is never reported as packed.
  if (standby_missing) {
    err << "packbuilder: warning: " << A << " and the stand-by level 0000.lvl are both missing; "
        << "0000.lvl was created empty and packed in its place\n";
  }
  if (!exists) return packed;
  const bool counted = style >= 0 && static_cast<std::size_t>(style) < SCOUNTS.size();
  if (counted) SCOUNTS.at(style) += 1;
  const std::string no_counter = ", which has no counter (styles 0 to " +
                                 std::to_string(static_cast<long>(SCOUNTS.size()) - 1) + ")";
  if (length <= 27) {
    // Deliberate: the style is the byte the slot holds at offset 27, left by an earlier file.
    err << "packbuilder: warning: " << A << " is " << length
        << " bytes, too short for its style byte at offset 27; packed, with style " << style
        << " read from earlier data" << (counted ? "" : no_counter + "; not counted") << "\n";
  } else if (!counted) {
    err << "packbuilder: warning: " << A << " has style " << style << no_counter
        << "; packed, not counted\n";
  }
  return packed;
}

}  // namespace kz
