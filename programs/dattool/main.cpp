// dattool: looks inside, checks, unpacks, builds and edits DAT files from the command line.
//
// A DAT file is a list of compressed sections stored back to back, each a 10-byte header and its
// packed stream. Sections are numbered from 0; the 16-bit header fields are high byte first, as
// the pack builder writes them. Every file passes through the virtual file table, so a file larger
// than a virtual file (262,145 bytes) is refused, and every file this tool writes is saved whole
// through a temporary file that is then renamed over the target: the target is either as it was
// or complete. Files that are only read (by list, test, extract and every FILE) are opened for
// reading only. An editing verb (replace, insert, delete) holds an exclusive flock(2) on its DAT
// file from before it reads it until its new content has been renamed into place, so editors of
// one file take turns and none loses another's edit. An empty file is a DAT file of no section.
// A signal that ends the tool removes the temporary file of a save in progress.
//
// Exit status: 0 done; 1 a file is damaged, missing, too large or refused, the disk failed or
// standard output or error lost a write; 2 the command line is wrong (a reason and a short usage
// line); 128 + N ended by signal N. Standard output carries only results; every message goes to standard
// error, starts with "dattool: " and names its file.
//
// Damage is found in two steps, both the library's (kz::walk_sections, kz::check_section); this
// tool words what they find. Walking the headers from position 0 stops at the first header
// that cannot start a section (fewer than 10 bytes left, SECTIONSIZE 0 or below 11, or a section
// reaching past the end of the file): the sections before it are sound in their layout, the rest
// of the file is not. Then each section is checked on its own: LASTBITS at most 7, the stored
// CHECKSUM equal to the XOR of its data bytes and, for test and extract, a decode that stays inside
// its stream and its UNPACKEDSIZE bytes. Editing verbs refuse a file whose walk fails and leave a
// damaged section's content to the user (replacing or deleting it is how to repair it).
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/command_line.h"
#include "kz/container/sections.h"
#include "kz/core/byte_access.h"
#include "kz/core/table.h"
#include "kz/core/text.h"
#include "kz/core/virtual_files.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Errors

// A file is missing, damaged or refused: exit 1. The message names the file.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using kzprog::report;

// "1 section", "2 sections".
std::string sections_text(long n) { return kzprog::count_text(n, "section", "sections"); }

// ---------------------------------------------------------------------------------------------
// The command line

using kzprog::Command;
using kzprog::Option;
using kzprog::UsageError;
using kzprog::Verb;

// The value of --suffix: no "/", and "lvl" means ".lvl", as file names end: 000.lvl, not 000lvl.
std::string checked_suffix(const std::string& typed) {
  if (typed.find('/') != std::string::npos) throw UsageError("--suffix \"" + typed + "\" must not contain /");
  return !typed.empty() && typed.front() != '.' ? "." + typed : typed;
}

// A section number as typed: decimal digits only, leading zeros allowed. A number too large for
// any DAT file stays too large, to be refused with the file's count.
long parse_index(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    throw UsageError("INDEX must be a section number (0, 1, 2, ...), not \"" + text + "\"");
  }
  const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
  return digits.size() > 9 ? 999999999 : std::stol(digits);
}

// ---------------------------------------------------------------------------------------------
// Files

// The file table keeps at most 255 characters of a name and drops trailing spaces when it saves,
// so a longer name, or one ending in a space, would be saved under another name.
void check_savable_name(const std::string& path) {
  if (path.size() > static_cast<std::size_t>(KZC_NAME_WIDTH)) {
    throw Failure(path + ": name of " + std::to_string(path.size()) +
                  " characters; files are written under names of at most " + std::to_string(KZC_NAME_WIDTH) +
                  " characters");
  }
  if (!path.empty() && path.back() == ' ') {
    throw Failure("\"" + path + "\": files are not written under names ending in a space");
  }
}

// Opens an existing regular file, for reading only, into a virtual file. Unlike KZC_OPEN_FILE, a
// missing file is an error and is not created. A file that opens is read with one open, fstat,
// read and close; the name is looked at again only when it cannot be opened as a regular file, to
// say why (missing, a directory, another kind of file, or the system's reason).
float open_existing(const std::string& path) {
  std::optional<float> k;
  try {
    k = kz::open_file_if_present(path);
  } catch (const kz::DiskError&) {
    const kz::platform::FileStatus st = kz::platform::status(path);
    switch (st.kind) {
      case kz::platform::FileKind::missing:
        throw Failure(path + ": no such file");
      case kz::platform::FileKind::unreachable:
        throw Failure(path + ": " + st.reason);
      case kz::platform::FileKind::directory:
        throw Failure(path + ": is a directory");
      case kz::platform::FileKind::regular:
        throw;  // a regular file that could not be opened or read: the system's reason
      default:
        throw Failure(path + ": not a regular file");
    }
  }
  if (!k) throw Failure(path + ": no such file");
  // The tool never holds more than four virtual files at once.
  assert(*k != -1);
  return *k;
}

long file_length(float k) { return static_cast<long>(kz::file_record(k).FLEN); }

// ---------------------------------------------------------------------------------------------
// Sections

using kz::SectionPlace;

// The library's walk of a DAT file (kz::walk_sections); an empty file holds no section.
kz::SectionWalk read_layout(float dat) {
  kz::SectionWalk walk = kz::walk_sections(dat);
  walk.sections.resize(static_cast<std::size_t>(walk.sound));  // the tool reads none beyond the fault
  return walk;
}

// What is wrong with the header that ends the walk; empty when the walk is sound.
std::string layout_fault(const kz::SectionWalk& walk, const std::string& path) {
  const std::string where = path + ": section " + std::to_string(walk.sound) + " at offset " +
                            std::to_string(walk.fault_offset) + ": ";
  const std::string left = std::to_string(walk.left);
  const std::string size = std::to_string(walk.size);
  switch (walk.fault) {
    case kz::LayoutFault::none:
      return "";
    case kz::LayoutFault::header_cut:
      return where + "the file ends " + left + " bytes into the 10-byte section header";
    case kz::LayoutFault::size_zero:
      return where + "SECTIONSIZE 0 ends the sections, yet " + left + " bytes of the file remain";
    case kz::LayoutFault::size_too_small:
      return where + "SECTIONSIZE " + size + " is below 11 (10 header bytes and at least one data byte)";
    case kz::LayoutFault::past_end:
      return where + "SECTIONSIZE " + size + " reaches past the end of the file (" + left + " bytes left)";
  }
  return "";
}

// The faults found, as text; empty for a sound section.
std::vector<std::string> fault_texts(const SectionPlace& s, const kz::SectionFaults& f) {
  std::vector<std::string> faults;
  if (f.lastbits_above_max) {
    faults.push_back("LASTBITS " + std::to_string(s.header.LASTBITS) + " is above 7");
  }
  if (f.checksum_differs) {
    faults.push_back("CHECKSUM " + std::to_string(s.header.CHECKSUM) + " stored, the data gives " +
                     std::to_string(f.computed));
  }
  if (f.does_not_decode) {
    faults.push_back("the stream does not decode into its " + std::to_string(s.header.UNPACKEDSIZE) +
                     " bytes (a token reads past the end of the stream or copies from outside the output)");
  }
  return faults;
}

std::string section_message(const std::string& path, const SectionPlace& s,
                            const std::vector<std::string>& faults) {
  std::string message = path + ": section " + std::to_string(s.index) + ": ";
  for (std::size_t i = 0; i < faults.size(); ++i) message += (i == 0 ? "" : "; ") + faults[i];
  return message;
}

// Checks that a DAT file opened for editing walks soundly. The caller holds a kz::FileLock on it
// from before it was read until after the save.
void check_editable(float dat, const std::string& path) {
  const kz::SectionWalk layout = read_layout(dat);
  if (layout.fault != kz::LayoutFault::none) throw Failure(layout_fault(layout, path) + "; not changed");
}

void check_index(const std::string& path, const std::string& typed, long count, long highest,
                 const std::string& outcome = "not changed") {
  if (highest < 0) {
    throw Failure(path + ": INDEX " + typed + ": the file holds no section; " + outcome);
  }
  if (parse_index(typed) > highest) {
    throw Failure(path + ": INDEX " + typed + " is outside 0 to " + std::to_string(highest) + " (" +
                  sections_text(count) + "); " + outcome);
  }
}

void save_and_report(float dat, const std::string& path) {
  KZC_SAVE_FILE(dat);
  std::cout << path << ": " << sections_text(static_cast<long>(KZD_SECTION_COUNT(dat))) << ", "
            << file_length(dat) << " bytes\n";
}

// ---------------------------------------------------------------------------------------------
// The verbs

// Lists one DAT file: the table on standard output (or its entry in `json`), damage on standard
// error. True when it is sound.
bool list_one(const std::string& path, nlohmann::ordered_json* json) {
  const float dat = open_existing(path);
  const kz::FileLease lease{dat};
  const kz::SectionWalk layout = read_layout(dat);
  const std::string fault = layout_fault(layout, path);
  std::vector<std::string> damage;
  long packed = 0;
  long unpacked = 0;
  char line[96];
  nlohmann::ordered_json sections = nlohmann::ordered_json::array();
  if (!layout.sections.empty() && json == nullptr) {
    std::cout << "index  offset   size  unpacked  checksum\n";
  }
  for (const SectionPlace& s : layout.sections) {
    const kz::SectionFaults found = kz::check_section(dat, s, false);
    const std::vector<std::string> faults = fault_texts(s, found);
    if (!faults.empty()) damage.push_back(section_message(path, s, faults));
    const bool checksum_ok = !found.checksum_differs;
    if (json != nullptr) {
      sections.push_back({{"index", s.index},
                          {"offset", s.offset},
                          {"size", s.header.SECTIONSIZE},
                          {"unpacked", s.header.UNPACKEDSIZE},
                          {"checksum_ok", checksum_ok}});
    } else {
      std::snprintf(line, sizeof line, "%5ld  %6ld  %5ld  %8ld  %s\n", s.index, s.offset,
                    static_cast<long>(s.header.SECTIONSIZE), static_cast<long>(s.header.UNPACKEDSIZE),
                    checksum_ok ? "ok" : "bad");
      std::cout << line;
    }
    packed += s.header.SECTIONSIZE;
    unpacked += s.header.UNPACKEDSIZE;
  }
  if (!fault.empty()) damage.push_back(fault);
  if (json != nullptr) {
    *json = {{"name", path},
             {"sections", std::move(sections)},
             {"packed", packed},
             {"unpacked", unpacked},
             {"damage", damage}};
  } else {
    // Unpacked bytes per packed byte; the packed total of a section is 11 bytes at least, and a
    // file of no section gives 0.
    std::snprintf(line, sizeof line, "%.2f",
                  packed == 0 ? 0.0 : static_cast<double>(unpacked) / static_cast<double>(packed));
    std::cout << "total: " << sections_text(static_cast<long>(layout.sections.size())) << ", " << packed
              << " packed bytes, " << unpacked << " unpacked bytes, ratio " << line << '\n';
  }
  std::cout.flush();
  for (const std::string& message : damage) report(message);
  return damage.empty();
}

// Runs `one` on every DAT file named, going on after a file that cannot be read; exit 1 when any
// failed. With --json the entries go into one document, {"files": [...]}, a file that could not
// be read as {"name": ..., "error": ...}.
template <typename One>
int for_each_dat(const Command& cmd, One one) {
  int status = 0;
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const std::string& path : cmd.operands) {
    nlohmann::ordered_json entry;
    try {
      if (!one(path, cmd.has("--json") ? &entry : nullptr)) status = 1;
    } catch (const std::exception& e) {  // Failure, kz::LimitError, kz::DiskError
      report(e.what());
      entry = {{"name", path}, {"error", e.what()}};
      status = 1;
    }
    if (cmd.has("--json")) files.push_back(std::move(entry));
  }
  if (cmd.has("--json")) {
    const nlohmann::ordered_json document = {{"files", std::move(files)}};
    std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return status;
}

int run_list(const Command& cmd) {
  bool first = true;
  return for_each_dat(cmd, [&](const std::string& path, nlohmann::ordered_json* json) {
    // Several files: each table under its name, a blank line between.
    if (cmd.operands.size() > 1 && json == nullptr) {
      std::cout << (first ? "" : "\n") << path << ":\n";
      first = false;
    }
    return list_one(path, json);
  });
}

// Checks one DAT file; true when it is sound. Damage goes to standard error, the verdict to
// standard output.
bool test_one(const std::string& path, nlohmann::ordered_json* json) {
  const float dat = open_existing(path);
  const kz::FileLease lease{dat};
  const kz::SectionWalk layout = read_layout(dat);
  const std::string fault = layout_fault(layout, path);
  long damaged = 0;
  std::vector<std::string> damage;
  for (const SectionPlace& s : layout.sections) {
    const std::vector<std::string> faults = fault_texts(s, kz::check_section(dat, s, true));
    if (!faults.empty()) {
      damage.push_back(section_message(path, s, faults));
      report(damage.back());
      ++damaged;
    }
  }
  long total = static_cast<long>(layout.sections.size());
  if (!fault.empty()) {
    damage.push_back(fault);
    report(fault);
    ++damaged;
    ++total;
  }
  if (json != nullptr) {
    *json = {
        {"name", path}, {"ok", damaged == 0}, {"sections", total}, {"damaged", damaged}, {"damage", damage}};
  } else if (damaged == 0) {
    std::cout << path << ": ok, " << sections_text(total) << '\n';
  } else {
    std::cout << path << ": damaged, " << damaged << " of " << sections_text(total) << '\n';
  }
  std::cout.flush();
  return damaged == 0;
}

int run_test(const Command& cmd) { return for_each_dat(cmd, test_one); }

// DIR/000.bin, DIR/001.bin, ...: three digits, more from 1000 on.
std::string extract_name(const std::string& dir, long index, const std::string& suffix) {
  std::string name = dir;
  if (!name.empty() && name.back() != '/') name += '/';
  return name + KZC_PAD_STR(static_cast<float>(index), 3) + suffix;
}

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
        k = kz::extract_section_at(dat, static_cast<float>(s.offset));
        assert(k != -1);
      } catch (const kz::SubscriptError&) {
        found.does_not_decode = true;
      }
    }
    const std::vector<std::string> faults = fault_texts(s, found);
    if (!faults.empty()) {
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

int run_cat(const Command& cmd) {
  const std::string& path = cmd.operands[0];
  const float dat = open_existing(path);
  const kz::FileLease lease{dat};
  const kz::SectionWalk layout = read_layout(dat);
  const long count = static_cast<long>(layout.sections.size());
  check_index(path, cmd.operands[1], count, count - 1, "nothing written");
  const SectionPlace& s = layout.sections[static_cast<std::size_t>(parse_index(cmd.operands[1]))];
  kz::SectionFaults found = kz::check_section(dat, s, true);
  const std::vector<std::string> faults = fault_texts(s, found);
  if (!faults.empty()) throw Failure(section_message(path, s, faults) + "; nothing written");
  const float k = kz::extract_section_at(dat, static_cast<float>(s.offset));
  assert(k != -1);
  const kz::FileLease extracted{k};
  for (long i = 0; i < file_length(k); ++i) {
    std::cout.put(static_cast<char>(KZC_GET_BYTE(k, static_cast<float>(i))));
  }
  std::cout.flush();
  return 0;
}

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

int run_pack(const Command& cmd) {
  const std::string& out = cmd.operands[0];
  check_savable_name(out);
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
  if (!cmd.has("--force") && exists) {
    throw Failure(out + ": exists; nothing written (--force replaces it)");
  }
  const float dat = KZC_NEW_FILE(out);
  const kz::FileLease lease{dat};
  float end = 0;
  for (std::size_t i = 1; i < cmd.operands.size(); ++i) {
    encode_file(dat, cmd.operands[i], static_cast<float>(i - 1), 0, &end);
  }
  save_and_report(dat, out);
  return 0;
}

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

int run_replace(const Command& cmd) { return run_edit(cmd, Edit::replace); }
int run_insert(const Command& cmd) { return run_edit(cmd, Edit::insert); }
int run_delete(const Command& cmd) { return run_edit(cmd, Edit::remove); }

// ---------------------------------------------------------------------------------------------
// The verbs and their options

const Option kListOptions[] = {
    {"--json", "",
     "one JSON document instead: {\"files\": [{\"name\", \"sections\": [{\"index\",\n"
     "\"offset\", \"size\", \"unpacked\", \"checksum_ok\"}], \"packed\", \"unpacked\",\n"
     "\"damage\": [messages]}]}, a file that cannot be read as {\"name\", \"error\"}"},
};
const Option kTestOptions[] = {
    {"--json", "",
     "one JSON document instead: {\"files\": [{\"name\", \"ok\", \"sections\",\n"
     "\"damaged\", \"damage\": [messages]}]}, a file that cannot be read as\n"
     "{\"name\", \"error\"}"},
};
const Option kExtractOptions[] = {
    {"--force", "", "overwrite existing files; without it, nothing is written when one exists"},
    {"--suffix", "S", "end the file names with S instead of .bin (.lvl; lvl means .lvl too)", checked_suffix},
};
const Option kPackOptions[] = {
    {"--force", "", "replace OUT.dat when it exists; without it, an existing OUT.dat is refused"},
};

const Verb kVerbs[] = {
    {"list", "DAT...", "one line per section, then the totals",
     "Prints a header line, then one line per section: its index, its offset in the file, its\n"
     "SECTIONSIZE (the 10 header bytes included), its UNPACKEDSIZE and whether the stored\n"
     "CHECKSUM matches the data (ok or bad). The last line gives the number of sections, the\n"
     "packed and unpacked bytes and their ratio (unpacked bytes per packed byte). Sections are\n"
     "not decoded; use test for that. Several DAT files are listed one after the other, each\n"
     "under its name. Exit 1 when a section is damaged or a file cannot be read.\n",
     kListOptions, run_list},
    {"test", "DAT...", "decode every section and compare every checksum",
     "Decodes every section of every DAT file and compares each stored CHECKSUM with its data.\n"
     "Prints one line per file, \"DAT: ok, N sections\" or \"DAT: damaged, D of N sections\", and\n"
     "for each damaged section one line on standard error naming the file, the section index and\n"
     "what is wrong. Exit 0 when every file is sound, 1 otherwise.\n",
     kTestOptions, run_test},
    {"cat",
     "DAT INDEX",
     "write section INDEX, decoded, to standard output",
     "Decodes section INDEX of DAT and writes its bytes to standard output, nothing else. A\n"
     "damaged section or an INDEX outside the sections writes nothing and exits 1.\n",
     {},
     run_cat},
    {"extract", "DAT DIR [INDEX...]", "write each section, decoded, to DIR/000.bin, DIR/001.bin, ...",
     "Writes section N, decoded, to DIR/NNN.bin (three digits, more from 1000 on) and prints one\n"
     "line per file written: its name and its size. DIR is made when missing. With INDEX\n"
     "numbers, only those sections are written; one outside the sections writes nothing.\n"
     "A damaged section is reported and not written; the others are. Exit 1 after any damage.\n",
     kExtractOptions, run_extract},
    {"pack", "OUT.dat FILE...", "a new DAT file holding each FILE as one section",
     "Packs each FILE, in order, as one compressed section of a new DAT file, byte for byte as\n"
     "the pack builder writes it. OUT.dat is written only once every FILE has been packed. A\n"
     "FILE holds at most 65535 bytes. OUT.dat that is also one of the FILEs is always refused.\n",
     kPackOptions, run_pack},
    {"replace",
     "DAT INDEX FILE",
     "replace section INDEX by FILE",
     "Compresses FILE into section INDEX of DAT in place of the section there, and saves DAT.\n"
     "INDEX runs from 0 to the section count - 1; outside that, DAT is not changed.\n",
     {},
     run_replace},
    {"insert",
     "DAT INDEX FILE",
     "insert FILE as section INDEX",
     "Compresses FILE into a new section INDEX of DAT; the section there and the later ones\n"
     "move up one index. INDEX runs from 0 to the section count (the count appends); outside\n"
     "that, DAT is not changed.\n",
     {},
     run_insert},
    {"delete",
     "DAT INDEX",
     "remove section INDEX",
     "Removes section INDEX of DAT; the later sections move down one index. INDEX runs from 0 to\n"
     "the section count - 1; outside that, DAT is not changed. Removing the only section leaves\n"
     "an empty file, a DAT file of no section.\n",
     {},
     run_delete},
};

const kzprog::Tool kTool{
    "dattool",
    "Lists, tests, unpacks, packs and edits DAT files: compressed sections stored back\n"
    "to back, one level file per section, as the pack builder writes them.\n",
    kVerbs,
    "Sections are numbered from 0. dattool VERB --help tells more; --version prints\n"
    "the version. Exit status: 0 done; 1 a file is damaged, missing, too large or\n"
    "refused; 2 the command line is wrong.\n",
};

}  // namespace

int main(int argc, char** argv) { return kzprog::verb_tool_main(kTool, argc, argv); }
