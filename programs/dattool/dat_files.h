// programs/dattool/dat_files.h: what dattool's verbs share. Opening the files they read, the walk
// of a DAT file and the words for what is wrong with it, section numbers as typed, and the save.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "kz/container/sections.h"
#include "kz/core/virtual_files.h"

namespace kzprog {

// A file is missing, damaged or refused: exit 1. The message names the file.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "1 section", "2 sections".
std::string sections_text(long n);

// A section number as typed: decimal digits only, leading zeros allowed. A number too large for
// any DAT file stays too large, to be refused with the file's count.
long parse_index(const std::string& text);

// The file table keeps at most 255 characters of a name and drops trailing spaces when it saves,
// so a longer name, or one ending in a space, would be saved under another name: refused.
void check_savable_name(const std::string& path);

// Opens an existing regular file, for reading only, into a virtual file. Unlike KZC_OPEN_FILE, a
// missing file is an error and is not created. A file that opens is read with one open, fstat,
// read and close; the name is looked at again only when it cannot be opened as a regular file, to
// say why (missing, a directory, another kind of file, or the system's reason).
float open_existing(const std::string& path);

long file_length(float k);

// The library's walk of a DAT file (kz::walk_sections), its sections cut at the first fault; an
// empty file holds no section.
kz::SectionWalk read_layout(float dat);

// What is wrong with the header that ends the walk; empty when the walk is sound.
std::string layout_fault(const kz::SectionWalk& walk, const std::string& path);

// The faults found in one section, as text; empty for a sound section.
std::vector<std::string> fault_texts(const kz::SectionPlace& s, const kz::SectionFaults& f);

// "PATH: section N: FAULT; FAULT".
std::string section_message(const std::string& path, const kz::SectionPlace& s,
                            const std::vector<std::string>& faults);

// Checks that a DAT file opened for editing walks soundly. The caller holds a kz::FileLock on it
// from before it was read until after the save.
void check_editable(float dat, const std::string& path);

// Refuses the INDEX as typed when the file holds no section or it is above `highest`; the
// message ends with `outcome`.
void check_index(const std::string& path, const std::string& typed, long count, long highest,
                 const std::string& outcome = "not changed");

// Saves the DAT virtual file under RULES and prints "PATH: N sections, B bytes".
void save_and_report(float dat, const std::string& path, const kz::SaveRules& rules = {});

}  // namespace kzprog
