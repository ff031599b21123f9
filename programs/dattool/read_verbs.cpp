// programs/dattool/read_verbs.cpp: the verbs that only read DAT files: list, test and cat.
#include <cassert>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dattool/dat_files.h"
#include "dattool/verbs.h"
#include "kz/core/byte_access.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"

namespace kzprog {
namespace {

using kz::SectionPlace;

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
    if (!cmd.has("--json")) continue;
    // A name that is not UTF-8 comes as its bytes too, right after "name", so that every entry
    // leads back to its file.
    if (!kzprog::is_utf8(path)) {
      nlohmann::ordered_json named = {{"name", path}};
      nlohmann::ordered_json bytes = nlohmann::ordered_json::array();
      for (const char c : path) bytes.push_back(static_cast<unsigned char>(c));
      named["name_bytes"] = std::move(bytes);
      for (auto& [key, value] : entry.items()) {
        if (key != "name") named[key] = std::move(value);
      }
      entry = std::move(named);
    }
    files.push_back(std::move(entry));
  }
  if (cmd.has("--json")) {
    const nlohmann::ordered_json document = {{"files", std::move(files)}};
    std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return status;
}

}  // namespace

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

namespace {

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

}  // namespace

int run_test(const Command& cmd) { return for_each_dat(cmd, test_one); }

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

}  // namespace kzprog
