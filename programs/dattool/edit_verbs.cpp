// programs/dattool/edit_verbs.cpp: the verbs that write DAT files: pack makes a new one; replace,
// insert and delete edit one in place, holding its lock from before the read until the save.
#include <string>

#include "dattool/dat_files.h"
#include "dattool/verbs.h"
#include "kz/core/platform.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"

namespace kzprog {
namespace {

// Compresses `file` into section SECTION of the DAT virtual file: replacing the section there when
// OVERWRITE is 1, inserting before it when 0; at the count, appending either way. With `end`, the
// section is appended there without a walk, and `end` moves past it.
void encode_file(float dat, const std::string& file, float section, float overwrite, float* end = nullptr) {
  const float source = open_existing(file);
  const kz::FileLease lease{source};
  try {
    if (end != nullptr) {
      kz::append_file_section(dat, *end, source);
    } else {
      KZD_ENCODE_FILE(dat, section, source, overwrite);
    }
  } catch (const kz::LimitError& e) {
    throw Failure(file + ": " + e.what());
  }
}

// True when NAME leads to the file whose status is THERE.
bool same_file(const kz::platform::FileStatus& there, const std::string& name) {
  const kz::platform::FileStatus st = kz::platform::status(name);
  return st.kind != kz::platform::FileKind::missing && st.kind != kz::platform::FileKind::unreachable &&
         st.identity == there.identity;
}
}  // namespace

int run_pack(const Command& cmd) {
  const std::string& out = cmd.operands[0];
  check_savable_name(out);
  if (const std::string device = kz::platform::device_name(out); !device.empty()) {
    throw Failure(out + ": on Windows the name stands for the device " + device +
                  ", not for a file; nothing written");
  }
  // Forgetting OUT.dat would otherwise pack the other files over the first of them. OUT.dat is
  // looked at once: when nothing is there, no FILE can be it under another name, and the FILEs
  // are not looked at before they are read.
  const kz::platform::FileStatus there = kz::platform::status(out);
  const bool exists =
      there.kind != kz::platform::FileKind::missing && there.kind != kz::platform::FileKind::unreachable;
  for (std::size_t i = 1; i < cmd.operands.size(); ++i) {
    if (cmd.operands[i] == out || (exists && same_file(there, cmd.operands[i]))) {
      throw Failure(out + ": is also FILE " + std::to_string(i) +
                    " to pack; nothing written (the DAT file to write comes first)");
    }
  }
  if (!cmd.has("--force") && exists) throw Failure(exists_refusal(out, "written"));
  const float dat = KZC_NEW_FILE(out);
  const kz::FileLease lease{dat};
  float end = 0;
  for (std::size_t i = 1; i < cmd.operands.size(); ++i) {
    encode_file(dat, cmd.operands[i], static_cast<float>(i - 1), 0, &end);
  }
  // Without --force, made exclusively at its name: of two runs making one OUT.dat at once, one
  // is refused here as it would be had it come second.
  try {
    save_and_report(dat, out, kz::SaveRules{.exclusive = !cmd.has("--force")});
  } catch (const kz::OutputExists&) {
    throw Failure(exists_refusal(out, "written"));
  }
  return 0;
}

namespace {

enum class Edit { replace, insert, remove };

// replace, insert and delete: section INDEX of DAT replaced by FILE (INDEX 0 to count - 1), FILE
// inserted before it (0 to count, the count appends) or the section removed (0 to count - 1).
int run_edit(const Command& cmd, Edit edit) {
  const std::string& path = cmd.operands[0];
  const long index = parse_index(cmd.operands[1]);
  const kz::FileLock lock(path);
  check_savable_name(path);
  const float dat = open_existing(path);
  const kz::FileLease lease{dat};
  check_editable(dat, path);
  const long count = static_cast<long>(KZD_SECTION_COUNT(dat));
  check_index(path, cmd.operands[1], count, edit == Edit::insert ? count : count - 1);
  if (edit == Edit::remove) {
    KZD_DELETE_SECTION(dat, static_cast<float>(index));
  } else {
    encode_file(dat, cmd.operands[2], static_cast<float>(index), edit == Edit::replace ? 1 : 0);
  }
  save_and_report(dat, path);
  return 0;
}

}  // namespace

int run_replace(const Command& cmd) { return run_edit(cmd, Edit::replace); }
int run_insert(const Command& cmd) { return run_edit(cmd, Edit::insert); }
int run_delete(const Command& cmd) { return run_edit(cmd, Edit::remove); }

}  // namespace kzprog
