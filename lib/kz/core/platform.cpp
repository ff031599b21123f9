#include "kz/core/platform.h"

#include "kz/core/table.h"

namespace kz::platform {

// The one wording of each failure the library words itself, whichever system reported it.
const char* reason_text(Reason reason) {
  switch (reason) {
    case Reason::missing: return "No such file or directory";
    case Reason::exists: return "File exists";
    case Reason::denied: return "Permission denied";
    case Reason::read_only: return "Read-only file system";
    case Reason::no_space: return "No space left on device";
    case Reason::too_large: return "File too large";
    case Reason::is_directory: return "Is a directory";
    case Reason::not_directory: return "Not a directory";
    case Reason::name_too_long: return "File name too long";
    case Reason::link_loop: return "Too many levels of symbolic links";
    case Reason::busy: return "Device or resource busy";
    case Reason::in_use: return "Text file busy";
    case Reason::io: return "Input/output error";
  }
  return "unknown failure";
}

void fail(const std::string& what, const std::string& name) {
  fail(what, name, system_reason());
}

void fail(const std::string& what, const std::string& name, const std::string& reason) {
  throw DiskError("cannot " + what + " \"" + name + "\": " + reason);
}

const char* kind_text(FileKind kind) {
  switch (kind) {
    case FileKind::directory: return "a directory";
    case FileKind::fifo: return "a FIFO";
    case FileKind::char_device: return "a character device";
    case FileKind::block_device: return "a block device";
    case FileKind::socket: return "a socket";
    case FileKind::link: return "a symbolic link";
    case FileKind::missing: return "missing";
    default: return "not a regular file";
  }
}

}  // namespace kz::platform
