#include "common/command_line.h"

namespace kz {

std::string shown_controls(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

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
