// programs/dattool/dat_files.cpp: what dattool's verbs share (dat_files.h).
#include "dattool/dat_files.h"

#include <algorithm>
#include <cassert>
#include <iostream>
#include <optional>

#include "common/command_line.h"
#include "kz/core/platform.h"
#include "kz/core/table.h"
#include "kz/core/text.h"
#include "kz/core/virtual_files.h"

namespace kzprog {

std::string sections_text(long n) { return count_text(n, "section", "sections"); }

long parse_index(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    // Signs, blanks and an empty text are refused here, so what follows handles at least one digit
    // and nothing else.
    throw UsageError("INDEX must be a section number (0, 1, 2, ...), not \"" + text + "\"");
  }
  // Leading zeros go, but the last digit stays: "007" becomes "7", and "000", where no other digit
  // is found, becomes "0".
  const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
  // Nine digits fit even a 32-bit long, so std::stol cannot overflow; "1234567890" becomes
  // 999999999.
  return digits.size() > 9 ? 999999999 : std::stol(digits);
}

void check_savable_name(const std::string& path) {
  // The size is in bytes, so a name with multi-byte UTF-8 letters reaches the limit with fewer
  // letters.
  if (path.size() > static_cast<std::size_t>(KZC_NAME_WIDTH)) {
    throw Failure(kz::quoted(path) + ": " +
                  kz::name_too_long(path.size(), static_cast<std::size_t>(KZC_NAME_WIDTH)));
  }
  // The empty test must come first, as back() on an empty string is undefined.
  if (!path.empty() && path.back() == ' ') throw Failure(kz::quoted(path) + ": " + kz::kNameEndsInSpace);
}

float open_existing(const std::string& path) {
  std::optional<float> k;
  try {
    // A missing file can show up in two ways, as no value or as a DiskError; both end in the same
    // message.
    k = kz::open_file_if_present(path);
  } catch (const kz::DiskError&) {
    // Where the system will not open a folder or a device at all (Windows), it is worded as one
    // that opens and is then found to be no regular file.
    const kz::platform::FileStatus st = kz::platform::status(path);
    // Every branch throws, so the code after the try block runs only when the open call returned
    // normally.
    switch (st.kind) {
      case kz::platform::FileKind::missing:
        throw Failure(kz::no_such_file(path));
      case kz::platform::FileKind::unreachable:
        throw Failure(kz::cannot("open", path, st.reason));
      case kz::platform::FileKind::regular:
        // This leaves as the original kz::DiskError, while the other cases become a Failure.
        throw;  // a regular file that could not be opened or read: the system's reason
      default:
        throw Failure(kz::not_regular_file(path, kz::platform::kind_text(st.kind)));
    }
  }
  if (!k) throw Failure(kz::no_such_file(path));
  // The tool never holds more than four virtual files at once.
  assert(*k != -1);
  // The caller has to release the virtual file; the verbs hand it to a kz::FileLease at once.
  return *k;
}

long file_length(float k) { return static_cast<long>(kz::file_record(k).FLEN); }

kz::SectionWalk read_layout(float dat) {
  kz::SectionWalk walk = kz::walk_sections(dat);
  // The fault fields stay in the walk, so layout_fault can still describe what ended it.
  walk.sections.resize(static_cast<std::size_t>(walk.sound));  // the tool reads none beyond the fault
  return walk;
}

// What is wrong with the header that ends the walk; empty when the walk is sound.
std::string layout_fault(const kz::SectionWalk& walk, const std::string& path) {
  // The faulty section's number is the count of sound ones before it: with sections 0 to 2 sound,
  // the fault is in section 3.
  const std::string where = path + ": section " + std::to_string(walk.sound) + " at offset " +
                            std::to_string(walk.fault_offset) + ": ";
  const std::string left = std::to_string(walk.left);
  const std::string size = std::to_string(walk.size);
  // With no default case, compilers that check enum switches can warn of a LayoutFault left out;
  // the return after the switch covers such a value.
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
std::vector<std::string> fault_texts(const kz::SectionPlace& s, const kz::SectionFaults& f) {
  // The tests are independent, so one section can collect several texts, in this fixed order.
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
  // During extract this count is filled in by the decoding itself, which runs only when
  // check_section found no fault.
  if (f.bits_past_end > 0) {
    const long bits = f.bits_past_end;
    faults.push_back("the stream holds " + std::to_string(bits) + (bits == 1 ? " bit" : " bits") +
                     " past its last token: its " + std::to_string(s.header.UNPACKEDSIZE) +
                     " bytes (UNPACKEDSIZE) are decoded before its data ends");
  }
  return faults;
}

std::string section_message(const std::string& path, const kz::SectionPlace& s,
                            const std::vector<std::string>& faults) {
  std::string message = path + ": section " + std::to_string(s.index) + ": ";
  // Faults "A" and "B" in section 2 end the message with "section 2: A; B". Without faults it
  // would stop after the colon, so extract calls this only when the list is not empty.
  for (std::size_t i = 0; i < faults.size(); ++i) message += (i == 0 ? "" : "; ") + faults[i];
  return message;
}

void check_editable(float dat, const std::string& path) {
  // Only the chain of section headers is checked: a section whose checksum differs does not stop
  // an edit.
  const kz::SectionWalk layout = read_layout(dat);
  if (layout.fault != kz::LayoutFault::none) throw Failure(layout_fault(layout, path) + "; not changed");
}

// `highest` is separate from `count` because an insert may also name the place after the last
// section. With 3 sections, insert accepts 3, while replace refuses it as outside 0 to 2.
void check_index(const std::string& path, const std::string& typed, long count, long highest,
                 const std::string& outcome) {
  // This happens when `highest` is given as count - 1 and the count is 0. An insert into an empty
  // file passes 0 instead, so INDEX 0 is accepted there.
  if (highest < 0) {
    throw Failure(path + ": INDEX " + typed + ": the file holds no section; " + outcome);
  }
  // The capped number is used only for comparing; the message shows the INDEX as it was typed.
  if (parse_index(typed) > highest) {
    throw Failure(path + ": INDEX " + typed + " is outside 0 to " + std::to_string(highest) + " (" +
                  sections_text(count) + "); " + outcome);
  }
}

void save_and_report(float dat, const std::string& path, const kz::SaveRules& rules) {
  // The save comes first: if it throws, no success line is printed, and run_pack can still turn an
  // OutputExists into its own refusal.
  kz::save_file(dat, rules);
  std::cout << path << ": " << sections_text(static_cast<long>(KZD_SECTION_COUNT(dat))) << ", "
            << file_length(dat) << " bytes\n";
}

}  // namespace kzprog
