// programs/dattool/extract.cpp: the extract verb, each section of a DAT file decoded into a file
// of its own.
#include <algorithm>
#include <cassert>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "dattool/dat_files.h"
#include "dattool/verbs.h"
#include "kz/core/platform.h"
#include "kz/core/table.h"
#include "kz/core/text.h"
#include "kz/core/virtual_files.h"

namespace kzprog {
namespace {

using kz::SectionPlace;

// 000.bin, 001.bin, ...: three digits, more from 1000 on.
std::string extract_name(long index, const std::string& suffix) {
  return KZC_PAD_STR(static_cast<float>(index), 3) + suffix;
}

}  // namespace

int run_extract(const Command& cmd) {
  const std::string& path = cmd.operands[0];
  const std::string& dir = cmd.operands[1];
  const std::string suffix = cmd.value("--suffix", ".bin");
  const float dat = open_existing(path);
  const kz::FileLease lease{dat};
  const kz::SectionWalk full = read_layout(dat);
  const std::string fault = layout_fault(full, path);
  // With section numbers after DIR, those sections only, each once, in the order given.
  kz::SectionWalk layout = full;
  if (cmd.operands.size() > 2) {
    layout.sections.clear();
    const long count = static_cast<long>(full.sections.size());
    for (std::size_t i = 2; i < cmd.operands.size(); ++i) {
      check_index(path, cmd.operands[i], count, count - 1, "nothing extracted");
      const long index = parse_index(cmd.operands[i]);
      const bool twice = std::any_of(layout.sections.begin(), layout.sections.end(),
                                     [index](const SectionPlace& s) { return s.index == index; });
      if (!twice) layout.sections.push_back(full.sections[static_cast<std::size_t>(index)]);
    }
  }

  // Every name is checked before anything is written, so a refusal writes nothing; and again
  // under the folder's lock, which the run holds until its last rename, so that of two runs into
  // one folder the second finds the first one's files.
  const bool force = cmd.has("--force");
  const kz::SaveRules rules{.flush = false, .replace_links = true, .exclusive = !force};
  std::vector<std::string> targets;
  const auto check_names = [&] {
    targets.clear();
    for (const SectionPlace& s : layout.sections) {
      kz::platform::NameInFolder at;
      try {
        at = kz::platform::name_in_folder(dir, extract_name(s.index, suffix));
      } catch (const kz::DiskError& e) {
        throw Failure(std::string(e.what()) + "; nothing extracted");
      }
      check_savable_name(at.path);
      if (!force && at.taken()) throw Failure(exists_refusal(at.path, "extracted"));
      targets.push_back(at.path);
    }
  };
  check_names();
  std::vector<std::string> made;
  try {
    made = kz::platform::make_directories(dir);
  } catch (const kz::DiskError& e) {
    throw Failure(e.what());
  }
  std::optional<kz::FolderLock> lock;
  try {
    lock.emplace(dir);
    check_names();
    for (const std::string& target : targets) kz::check_save_target(target, rules);
  } catch (...) {
    for (auto at = made.rbegin(); at != made.rend(); ++at) kz::platform::remove_directory(*at);
    throw;
  }

  kz::SaveTogether together(rules);
  int status = 0;
  for (std::size_t i = 0; i < layout.sections.size(); ++i) {
    const SectionPlace& s = layout.sections[i];
    kz::SectionFaults found = kz::check_section(dat, s, false);
    float k = -1;
    if (!found.any()) {
      try {
        k = kz::extract_section_at(dat, static_cast<float>(s.offset), &found.bits_past_end);
        assert(k != -1);
      } catch (const kz::SubscriptError&) {
        found.does_not_decode = true;
      }
    }
    const std::vector<std::string> faults = fault_texts(s, found);
    if (!faults.empty()) {
      if (k != -1) KZC_CLOSE_FILE(k);
      report(section_message(path, s, faults));
      status = 1;
      continue;
    }
    const kz::FileLease extracted{k};
    const std::string& target = targets[i];
    KZC_RENAME_FILE(k, target);
    // Each file is still whole or absent (written beside and renamed), and the old ones come
    // back when one fails; the flush to the disk is done once for all of them below, not file by
    // file.
    try {
      kz::save_file(k, rules);
    } catch (const kz::OutputExists& e) {
      throw Failure(exists_refusal(e.path, "extracted"));
    }
    std::cout << target << ' ' << file_length(k) << '\n';
  }
  try {
    together.commit();
  } catch (const kz::OutputExists& e) {
    throw Failure(exists_refusal(e.path, "extracted"));
  }
  kz::sync_file_system(dir);
  std::cout.flush();
  if (!fault.empty()) {
    report(fault);
    status = 1;
  }
  return status;
}

}  // namespace kzprog
