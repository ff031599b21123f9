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

PackedFile pack_level(float FILNUM, float DOLV, float N, float& END, StyleCounts& SCOUNTS,
                      std::ostream& err) {
  const float SECNUM = FILNUM + 1;
  const std::string A = level_file_name(SECNUM, DOLV);
  // One open both finds out whether the level exists and reads it.
  const std::optional<float> level = open_file_if_present(A);
  const bool exists = level.has_value();
  PackedFile packed{exists ? A : kStandbyLevel, !exists && !file_exists(kStandbyLevel)};
  // A missing stand-by level is packed as an empty level, made in memory only: nothing is left
  // in the folder.
  const float K = exists ? *level : packed.empty ? KZC_NEW_FILE(packed.name) : KZC_OPEN_FILE(packed.name);
  const FileLease lease{K};
  const long length = static_cast<long>(file_record(K).FLEN);
  const std::int64_t style = whole(KZC_GET_BYTE(K, 27));
  try {
    append_file_section(N, END, K);
  } catch (const DatFullError&) {
    throw DatFullError(disk_name(N) + ": level " + A + " does not fit: with it the DAT file " +
                       "would pass the " + std::to_string(KZC_SLOT_CAPACITY) +
                       " bytes a DAT file holds; pack fewer levels per DAT file");
  } catch (const LimitError& e) {
    throw LimitError(packed.name + " cannot be packed: " + e.what());
  }

  // Warnings come once the level is packed, so that a level refused is never reported as packed.
  if (!exists) return packed;
  const bool counted = style >= 0 && static_cast<std::size_t>(style) < SCOUNTS.size();
  if (counted) SCOUNTS.at(style) += 1;
  const std::string no_counter = SCOUNTS.size() == 0
                                     ? std::string(", which has no counter (no style is counted)")
                                     : ", which has no counter (styles 0 to " +
                                           std::to_string(static_cast<long>(SCOUNTS.size()) - 1) + ")";
  if (length <= 27) {
    // Deliberate: the style is the byte the slot holds at offset 27, left by an earlier file.
    err << "warning: " << A << " is " << length
        << " bytes, too short for its style byte at offset 27; packed, with style " << style
        << " read from earlier data" << (counted ? "" : no_counter + "; not counted") << "\n";
  } else if (!counted) {
    err << "warning: " << A << " has style " << style << no_counter << "; packed, not counted\n";
  }
  return packed;
}

}  // namespace kz
