/*
 * Holds the parts of the platform layer that need no system call of their own: failure wording,
 * name rules and path comparison, built on the status, link and reason routines that each system
 * supplies. Failures end in the three-argument fail, which throws DiskError. The name checks
 * return their finding as text, with "" for none, and name_in_folder turns such a finding into a
 * throw before it looks at the disk. No state is kept here, but the reason of a failed call must
 * be fetched before another call replaces it.
 */
#include "kz/core/platform.h"

#include <cstring>

#include "kz/core/table.h"

namespace kz::platform {

#ifdef _WIN32
constexpr const char* kFolderSeparators = "/\\";
#else
constexpr const char* kFolderSeparators = "/";
#endif

// The one wording of each failure the library words itself, whichever system reported it.
const char* reason_text(Reason reason) {
  switch (reason) {
    case Reason::missing:
      return kNoSuchFile;
    case Reason::exists:
      return "File exists";
    case Reason::denied:
      return "Permission denied";
    case Reason::read_only:
      return "Read-only file system";
    case Reason::no_space:
      return "No space left on device";
    case Reason::too_large:
      return "File too large";
    case Reason::is_directory:
      return "Is a directory";
    case Reason::not_directory:
      return "Not a directory";
    case Reason::name_too_long:
      return "File name too long";
    case Reason::link_loop:
      return "Too many levels of symbolic links";
    case Reason::busy:
      return "Device or resource busy";
    case Reason::in_use:
      return "Text file busy";
    case Reason::io:
      return "Input/output error";
  }
  // Reached only by a value outside the enumerators; with no default in the switch, a compiler can
  // warn when a new Reason lacks its words.
  return "unknown failure";
}

void fail(const std::string& what, const std::string& name) { fail(what, name, system_reason()); }

void fail(const std::string& what, const std::string& name, const std::string& reason) {
  throw DiskError(cannot(what, name, reason));
}

bool same_file(const std::string& a, const std::string& b) {
  const std::string ra = resolve_links(a);
  const std::string rb = resolve_links(b);
  const FileStatus sa = status(ra);
  const FileStatus sb = status(rb);
  // An unreachable file keeps the default identity 0/0, so two of them would compare equal; the
  // kind test stops that from counting as a match.
  if (sa.kind != FileKind::missing && sb.kind != FileKind::missing) {
    return sa.kind != FileKind::unreachable && sa.identity == sb.identity;
  }
  // At least one is missing here, so differing kinds mean that only one of them exists.
  if (sa.kind != sb.kind) return false;
  // Neither is there yet: the same name in the same folder.
  const std::size_t na = ra.find_last_of(kFolderSeparators);
  const std::size_t nb = rb.find_last_of(kFolderSeparators);
  if (!same_name_in_folder(ra.substr(na == std::string::npos ? 0 : na + 1),
                           rb.substr(nb == std::string::npos ? 0 : nb + 1))) {
    return false;
  }
  // The folder keeps its trailing separator, so "/x" gives "/" rather than an empty name; a bare
  // "x" is looked up in ".".
  const FileStatus fa = status(na == std::string::npos ? "." : ra.substr(0, na + 1));
  const FileStatus fb = status(nb == std::string::npos ? "." : rb.substr(0, nb + 1));
  // Two missing folders also share the default identity, so the folder must exist for its names to
  // match.
  return fa.kind == FileKind::directory && fa.identity == fb.identity;
}

std::string device_name(const std::string& path) {
#ifdef _WIN32
  const std::size_t slash = path.find_last_of(kFolderSeparators);
  std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // A drive's own name ("C:aux") and any extension ("aux.dat") leave the device's name.
  if (stem.size() >= 2 && stem[1] == ':') stem.erase(0, 2);
  // Cuts at the first dot, not the last: "aux.tar.gz" becomes "aux". Without a dot, find gives
  // npos and the whole name stays.
  stem = stem.substr(0, stem.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // Changes ASCII letters only, whatever the locale, leaving UTF-8 bytes alone.
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stem == device) return stem;
  }
  // The length test keeps "COM10" out, and the digit range "COM0".
  if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
      stem[3] >= '1' && stem[3] <= '9') {
    return stem;
  }
#else
  (void)path;
#endif
  return "";
}

std::string bare_name_fault(const std::string& name) {
  // Must come first: the Windows check of the last character calls back(), which needs a non-empty
  // name.
  if (name.empty()) return "an empty name is no file's name";
  if (name == "." || name == "..") return quoted(name) + " names a folder, not a file";
  if (name.find('\0') != std::string::npos) return "a file name holds no NUL byte";
  if (name.find_first_of(kFolderSeparators) != std::string::npos) {
    return "a file name made here is one name, without a folder separator";
  }
#ifdef _WIN32
  if (name.find(':') != std::string::npos) {
    return "a file name made here holds no \":\", which names a drive or a stream of a file";
  }
  for (const char c : name) {
    // The cast keeps UTF-8 bytes above 0x7F from turning negative and passing for control
    // characters. strchr would also match a NUL, but that was refused earlier.
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>\"|?*", c) != nullptr) {
      return "Windows keeps control characters and < > \" | ? * out of file names";
    }
  }
  if (name.back() == '.' || name.back() == ' ') return "Windows drops a dot or space at the end of a name";
  if (const std::string device = device_name(name); !device.empty()) {
    return "on Windows the name stands for the device " + device + ", not for a file";
  }
#endif
  return "";
}

NameInFolder name_in_folder(const std::string& dir, const std::string& name) {
  NameInFolder made;
  // An empty dir adds no slash, since "/name" would mean the root folder.
  made.path = dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
  if (const std::string fault = bare_name_fault(name); !fault.empty()) fail("write", made.path, fault);
  made.there = link_status(made.path);
  return made;
}

const char* kind_text(FileKind kind) {
  switch (kind) {
    case FileKind::directory:
      return "a directory";
    case FileKind::fifo:
      return "a FIFO";
    case FileKind::char_device:
      return "a character device";
    case FileKind::block_device:
      return "a block device";
    case FileKind::socket:
      return "a socket";
    case FileKind::link:
      return "a symbolic link";
    case FileKind::missing:
      return "missing";
    default:
      return "a special file";
  }
}

}  // namespace kz::platform
