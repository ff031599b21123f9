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
// CHECKSUM equal to the XOR of its data bytes and, for test, cat and extract, a decode that stays
// inside its stream and its UNPACKEDSIZE bytes and uses the whole stream. A stream that holds
// data past what it decodes to (a section whose UNPACKEDSIZE was lowered, to 0 say, while its 777
// packed bytes stayed) is damaged: the decoder would give the first UNPACKEDSIZE bytes, or none,
// which is not what the section holds, so test reports it and cat and extract refuse it rather
// than write a cut or empty file. Editing verbs refuse a file whose walk fails and leave a
// damaged section's content to the user (replacing or deleting it is how to repair it).
//
// Each verb has a file of its own (verbs.h); what they share is in dat_files.h. This file holds
// their table: names, operands, options and help.
#include <string>

#include "common/command_line.h"
#include "dattool/verbs.h"
#include "kz/core/platform.h"

namespace {

using kzprog::Command;
using kzprog::Option;
using kzprog::UsageError;
using kzprog::Verb;

// The value of --suffix: no "/", and "lvl" means ".lvl", as file names end: 000.lvl, not 000lvl.
std::string checked_suffix(const std::string& typed) {
  if (typed.find('/') != std::string::npos) throw UsageError("--suffix \"" + typed + "\" must not contain /");
  const std::string suffix = !typed.empty() && typed.front() != '.' ? "." + typed : typed;
  if (const std::string fault = kz::platform::bare_name_fault("000" + suffix); !fault.empty()) {
    throw UsageError("--suffix \"" + typed + "\" makes no file name here: " + fault);
  }
  return suffix;
}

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
     kListOptions, kzprog::run_list},
    {"test", "DAT...", "decode every section and compare every checksum",
     "Decodes every section of every DAT file and compares each stored CHECKSUM with its data.\n"
     "Prints one line per file, \"DAT: ok, N sections\" or \"DAT: damaged, D of N sections\", and\n"
     "for each damaged section one line on standard error naming the file, the section index and\n"
     "what is wrong. Exit 0 when every file is sound, 1 otherwise.\n",
     kTestOptions, kzprog::run_test},
    {"cat",
     "DAT INDEX",
     "write section INDEX, decoded, to standard output",
     "Decodes section INDEX of DAT and writes its bytes to standard output, nothing else. A\n"
     "damaged section or an INDEX outside the sections writes nothing and exits 1.\n",
     {},
     kzprog::run_cat},
    {"extract", "DAT DIR [INDEX...]", "write each section, decoded, to DIR/000.bin, DIR/001.bin, ...",
     "Writes section N, decoded, to DIR/NNN.bin (three digits, more from 1000 on) and prints one\n"
     "line per file written: its name and its size. DIR is made when missing. With INDEX\n"
     "numbers, only those sections are written; one outside the sections writes nothing.\n"
     "A damaged section is reported and not written; the others are. Exit 1 after any damage.\n",
     kExtractOptions, kzprog::run_extract},
    {"pack", "OUT.dat FILE...", "a new DAT file holding each FILE as one section",
     "Packs each FILE, in order, as one compressed section of a new DAT file, byte for byte as\n"
     "the pack builder writes it. OUT.dat is written only once every FILE has been packed. A\n"
     "FILE holds at most 65535 bytes. OUT.dat that is also one of the FILEs is always refused.\n",
     kPackOptions, kzprog::run_pack},
    {"replace",
     "DAT INDEX FILE",
     "replace section INDEX by FILE",
     "Compresses FILE into section INDEX of DAT in place of the section there, and saves DAT.\n"
     "INDEX runs from 0 to the section count - 1; outside that, DAT is not changed.\n",
     {},
     kzprog::run_replace},
    {"insert",
     "DAT INDEX FILE",
     "insert FILE as section INDEX",
     "Compresses FILE into a new section INDEX of DAT; the section there and the later ones\n"
     "move up one index. INDEX runs from 0 to the section count (the count appends); outside\n"
     "that, DAT is not changed.\n",
     {},
     kzprog::run_insert},
    {"delete",
     "DAT INDEX",
     "remove section INDEX",
     "Removes section INDEX of DAT; the later sections move down one index. INDEX runs from 0 to\n"
     "the section count - 1; outside that, DAT is not changed. Removing the only section leaves\n"
     "an empty file, a DAT file of no section.\n",
     {},
     kzprog::run_delete},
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
