// programs/common/file_patterns.h: file patterns in arguments, expanded as a Unix shell expands
// them, for systems whose shell leaves that to the program (Windows: cmd passes "01*.lvl" as it
// is typed).
//
// The command line is split as the Windows C runtime splits it (words apart at spaces and tabs;
// "..." quotes; 2N backslashes and a quote give N backslashes and open or close the quotes, 2N+1
// give N and a literal quote; other backslashes are themselves; "" inside quotes is a literal
// quote), keeping which characters were quoted. A word with an unquoted `*` or `?` in its last
// part (after the last `/` or `\`) is a pattern: `*` stands for any run of characters, `?` for one;
// the folder part is taken as it is. A pattern is replaced by the names it matches in that folder,
// each as the folder part and the name, sorted by their bytes; a name starting with "." matches
// only a pattern that does too, and "." and ".." never match. A pattern that matches nothing
// stays as it was typed, so the program names it in its message. The letters A to Z match either
// case, as the file system finds them.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kzprog {

// One word of a command line, and whether it is a file pattern.
struct CommandWord {
  std::string text;
  bool pattern = false;
};

// The words of COMMAND_LINE (UTF-8) after the program's name.
std::vector<CommandWord> split_command_line(const std::string& command_line);

// Whether NAME matches PATTERN (`*` and `?` as above, over UTF-8 characters).
bool name_matches(const std::string& pattern, const std::string& name);

// The words with every pattern expanded; LIST_FOLDER gives the names in a folder ("" is the
// current one), in any order, or none when it cannot be read.
std::vector<std::string> expand_file_patterns(
    const std::vector<CommandWord>& words,
    const std::function<std::vector<std::string>(const std::string& folder)>& list_folder);

// The program's arguments after its name, UTF-8: console::program_arguments, with the file
// patterns expanded where the system leaves the command line to the program (Windows). The words
// are the system's own split; should the split above read the line otherwise, nothing is expanded.
std::vector<std::string> command_arguments(int argc, char** argv);

}  // namespace kzprog
