// programs/dattool/extract.cpp: the extract verb, each section of a DAT file decoded into a file
// of its own.
#include <algorithm>
#include <cassert>
#include <iostream>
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

// DIR/000.bin, DIR/001.bin, ...: three digits, more from 1000 on.
std::string extract_name(const std::string& dir, long index, const std::string& suffix) {
  std::string name = dir;
  if (!name.empty() && name.back() != '/') name += '/';
  return name + KZC_PAD_STR(static_cast<float>(index), 3) + suffix;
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

  // Every name is checked before anything is written, so a refusal writes nothing.
  std::vector<std::string> targets;
  targets.reserve(layout.sections.size());
  for (const SectionPlace& s : layout.sections) {
    const std::string& target = targets.emplace_back(extract_name(dir, s.index, suffix));
    check_savable_name(target);
    // A symbolic link counts as taken even when it leads nowhere; --force replaces the link
    // itself, never the file it points to.
    const kz::platform::FileKind there = kz::platform::link_status(target).kind;
    if (!cmd.has("--force") && there != kz::platform::FileKind::missing &&
        there != kz::platform::FileKind::unreachable) {
      throw Failure(target + ": exists; nothing extracted (--force overwrites)");
    }
  }
  try {
    kz::platform::make_directories(dir);
  } catch (const kz::DiskError& e) {
    throw Failure(e.what());
  }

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
    // Each file is still whole or absent (written beside and renamed); the flush to the disk is
    // done once for all of them below, not file by file.
    kz::save_file(k, kz::SaveRules{.flush = false, .replace_links = true});
    std::cout << target << ' ' << file_length(k) << '\n';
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
