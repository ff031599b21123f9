#include "common/command_line.h"

namespace kz {

int report_usage_error(const char* tool, const std::string& message) {
  std::cout.flush();
  std::cerr << tool << ": " << message << '\n';
  if (message.find("\nusage: ") == std::string::npos) {
    std::cerr << "usage: " << tool << " VERB ARGS...  (" << tool << " --help lists the verbs)\n";
  }
  return 2;
}

int report_failure(const char* tool, const std::string& message) {
  std::cout.flush();
  std::cerr << tool << ": " << message << '\n';
  return 1;
}

}  // namespace kz
