// The POSIX side of kz/core/platform.h.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include "kz/core/platform.h"
#include "kz/core/table.h"

namespace kz {

namespace {

using platform::fail;
using platform::FileKind;
using platform::FileStatus;

// Closes a file descriptor when the scope ends.
struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
};

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISLNK(mode)) return FileKind::link;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISCHR(mode)) return FileKind::char_device;
  if (S_ISBLK(mode)) return FileKind::block_device;
  if (S_ISSOCK(mode)) return FileKind::socket;
  return FileKind::other;
}

FileStatus status_of(const struct stat& st) {
  FileStatus s;
  s.kind = kind_of(st.st_mode);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.links = static_cast<std::uint64_t>(st.st_nlink);
  s.permissions = static_cast<unsigned>(st.st_mode & 07777);
  s.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return s;
}

FileStatus failed_status() {
  FileStatus s;
  if (errno == ENOENT) return s;
  s.kind = FileKind::unreachable;
  s.reason = platform::system_reason();
  return s;
}

// The files a signal that ends the program removes: place 0 names the temporary file of the save
// in progress, places 1 and up the names given to kz::RemovedOnSignal. The names are kept in
// static storage so that a signal handler can remove them without allocating; signals that end
// the program are held back while a file is made and named here and while it is renamed or
// removed, so the handler never sees a name that is not (or no longer) this process's own file.
constexpr int kSavePlace = 0;
constexpr int kPlaces = kRemovedOnSignal + 1;
char g_removed_on_signal[kPlaces][PATH_MAX + 1];
volatile std::sig_atomic_t g_live[kPlaces] = {};

// Names `path` at `place`, which must be free; the caller holds signals back.
void name_for_signal(int place, const std::string& path) {
  std::memcpy(g_removed_on_signal[place], path.c_str(), path.size() + 1);
  g_live[place] = 1;
}

class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_{};
};

// The mode a newly created file gets: 0666 less the process's umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

FileLock* g_locks = nullptr;  // the locks this process holds, newest first

}  // namespace

namespace platform {

std::string system_reason() {
  switch (errno) {
    case ENOENT: return reason_text(Reason::missing);
    case EEXIST: return reason_text(Reason::exists);
    case EACCES: return reason_text(Reason::denied);
    case EROFS: return reason_text(Reason::read_only);
    case ENOSPC: return reason_text(Reason::no_space);
    case EFBIG: return reason_text(Reason::too_large);
    case EISDIR: return reason_text(Reason::is_directory);
    case ENOTDIR: return reason_text(Reason::not_directory);
    case ENAMETOOLONG: return reason_text(Reason::name_too_long);
    case ELOOP: return reason_text(Reason::link_loop);
    case EBUSY: return reason_text(Reason::busy);
    case ETXTBSY: return reason_text(Reason::in_use);
    case EIO: return reason_text(Reason::io);
    default: return std::strerror(errno);
  }
}

FileStatus status(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return failed_status();
  return status_of(st);
}

FileStatus link_status(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return failed_status();
  return status_of(st);
}

std::string resolve_links(const std::string& name) {
  std::string path = name;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (hops == 40) {
      errno = ELOOP;
      fail("write", name);
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) fail("write", name);
    link.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (!link.empty() && link.front() != '/' && slash != std::string::npos) {
      link = path.substr(0, slash + 1) + link;
    }
    path = link;
  }
}

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; on a regular file it changes
// nothing.
InputFile::InputFile(const std::string& name, bool create, bool* missing) : name_(name) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(name.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT && create) fd = ::open(name.c_str(), kFlags | O_CREAT, 0666);
  if (missing != nullptr) *missing = fd < 0 && errno == ENOENT;
  if (missing != nullptr && *missing) return;
  if (fd < 0) fail("open", name);
  handle_ = fd;
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

FileStatus InputFile::status() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) fail("read", name_);
  return status_of(st);
}

std::size_t InputFile::read_at(std::uint8_t* bytes, std::size_t n, std::uint64_t offset,
                               const std::string& shown) const {
  for (;;) {
    const ssize_t got = ::pread(static_cast<int>(handle_), bytes, n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail("read", shown);
  }
}

// A new empty file "DIR/.kzsave-XXXXXX" beside the target, for writing.
NewFile::NewFile(const std::string& target, const std::string& shown)
    : target_(target), shown_(shown) {
  const std::size_t slash = target.rfind('/');
  std::string path =
      (slash == std::string::npos ? "" : target.substr(0, slash + 1)) + ".kzsave-XXXXXX";
  if (path.size() > PATH_MAX) {
    errno = ENAMETOOLONG;
    fail("write", shown);
  }
  const SignalsHeld held;
  const int fd = ::mkstemp(path.data());
  if (fd < 0) fail("write", shown);
  handle_ = fd;
  name_for_signal(kSavePlace, path);
}

NewFile::~NewFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  if (g_live[kSavePlace] != 0) {
    const SignalsHeld held;
    ::unlink(g_removed_on_signal[kSavePlace]);
    g_live[kSavePlace] = 0;
  }
}

void NewFile::write(const std::uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(static_cast<int>(handle_), bytes, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("write", shown_);
    }
    bytes += written;
    n -= static_cast<std::size_t>(written);
  }
}

void NewFile::set_permissions(const FileStatus* replaced) {
  const mode_t mode =
      replaced != nullptr ? static_cast<mode_t>(replaced->permissions) : new_file_mode();
  if (::fchmod(static_cast<int>(handle_), mode) != 0) fail("write", shown_);
}

void NewFile::flush() {
  if (::fsync(static_cast<int>(handle_)) != 0) fail("write", shown_);
}

void NewFile::replace() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0) fail("write", shown_);
  const SignalsHeld held;
  if (::rename(g_removed_on_signal[kSavePlace], target_.c_str()) != 0) fail("write", shown_);
  g_live[kSavePlace] = 0;
}

bool rename_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::string& name) noexcept { ::unlink(name.c_str()); }

std::vector<std::string> make_directories(const std::string& dir) {
  std::vector<std::string> made;
  if (dir.empty()) return made;
  // Each folder on the way, from the top: "a/b/c" makes "a", "a/b", then "a/b/c".
  for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string part = dir.substr(0, end);
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0777) == 0) {
      made.push_back(part);
    } else if (!part.empty() && part.back() != '/' && errno != EEXIST) {
      const int reason = errno;
      for (auto at = made.rbegin(); at != made.rend(); ++at) ::rmdir(at->c_str());
      errno = reason;
      throw DiskError(dir + ": cannot make the directory: " + system_reason());
    }
    if (end == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    const int reason = ::stat(dir.c_str(), &st) != 0 ? errno : ENOTDIR;
    for (auto at = made.rbegin(); at != made.rend(); ++at) ::rmdir(at->c_str());
    errno = reason;
    throw DiskError(dir + ": cannot make the directory: " + system_reason());
  }
  return made;
}

void remove_directory(const std::string& dir) noexcept { ::rmdir(dir.c_str()); }

void sync_file_system(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("write", path);
  const Closer closer{fd};
  if (::syncfs(fd) != 0) fail("write", path);
}

}  // namespace platform

void remove_temporary_file() noexcept {
  for (int place = 0; place < kPlaces; ++place) {
    if (g_live[place] != 0) ::unlink(g_removed_on_signal[place]);
  }
  g_live[kSavePlace] = 0;
}

RemovedOnSignal::RemovedOnSignal(const std::string& path) : place_(-1) {
  if (path.size() > PATH_MAX) {
    throw LimitError(path + ": a name of " + std::to_string(path.size()) +
                     " characters is longer than a path may be");
  }
  const SignalsHeld held;
  for (int place = kSavePlace + 1; place < kPlaces && place_ < 0; ++place) {
    if (g_live[place] == 0) place_ = place;
  }
  if (place_ < 0) {
    throw LimitError(path + ": more than " + std::to_string(kRemovedOnSignal) +
                     " files to remove on a signal at once");
  }
  name_for_signal(place_, path);
}

RemovedOnSignal::~RemovedOnSignal() { g_live[place_] = 0; }

FileLock::FileLock(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    Closer closer{fd};
    struct stat locked {};
    if (::fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) return;
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) return;
    }
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == locked.st_dev &&
        now.st_ino == locked.st_ino) {
      handle_ = fd;
      closer.fd = -1;
      identity_ = status_of(locked).identity;
      next_ = g_locks;
      g_locks = this;
      return;
    }
    // The file was renamed over or removed while this process waited: try the path afresh.
  }
}

FileLock::~FileLock() {
  if (handle_ < 0) return;
  for (FileLock** at = &g_locks; *at != nullptr; at = &(*at)->next_) {
    if (*at == this) {
      *at = next_;
      break;
    }
  }
  ::close(static_cast<int>(handle_));  // releases the lock
}

bool FileLock::held_on(const std::string& path) {
  const FileStatus st = platform::status(path);
  if (st.kind == FileKind::missing || st.kind == FileKind::unreachable) return false;
  for (const FileLock* lock = g_locks; lock != nullptr; lock = lock->next_) {
    if (lock->identity_ == st.identity) return true;
  }
  return false;
}

}  // namespace kz
