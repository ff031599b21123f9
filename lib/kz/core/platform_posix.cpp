// The POSIX side of kz/core/platform.h.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <random>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <linux/fs.h>  // the immutable and append-only flags
#endif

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

// The files a signal that ends the program removes: places 0 to kNewFiles - 1 name the temporary
// files of saves in progress (NewFile), the places after them the names given to
// kz::RemovedOnSignal. The names are kept in static storage so that a signal handler can remove
// them without allocating. A place is marked live after its name is written and before the file
// is made, and cleared after the file is renamed or removed, so signals need not be held back: a
// handler that runs in between removes a name that is not there, or one nobody else can have made,
// since it holds twelve random letters and digits and the file is made exclusively.
constexpr int kNewFiles = 32;
constexpr int kPlaces = kNewFiles + kRemovedOnSignal;
char g_removed_on_signal[kPlaces][PATH_MAX + 1];
volatile std::sig_atomic_t g_live[kPlaces] = {};

// Takes a free place in FIRST..LAST - 1 for PATH; -1 when every one is taken.
int name_for_signal(int first, int last, const std::string& path) {
  for (int place = first; place < last; ++place) {
    if (g_live[place] != 0) continue;
    std::memcpy(g_removed_on_signal[place], path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_live[place] = 1;
    return place;
  }
  return -1;
}

void forget_for_signal(int place) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_live[place] = 0;
}

std::string g_program = "kz";
void (*g_wait_notice)(const std::string&) = nullptr;

// Takes an exclusive flock on FD, waiting for its holder; after about a second of waiting, says so
// once through the wait notice. False when the lock cannot be taken.
bool lock_waiting(int fd, const std::string& shown) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) return false;
  for (int tries = 0; tries < 20; ++tries) {
    const struct timespec pause { 0, 50'000'000 };
    ::nanosleep(&pause, nullptr);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
  }
  if (g_wait_notice != nullptr) g_wait_notice(shown);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Removes the temporary files of this program in FOLDER ("" or ending in "/") that no process
// holds and that are more than five seconds old; once per folder per run.
void remove_stale_new_files(const std::string& folder) {
  static std::vector<std::string> swept;
  for (const std::string& done : swept) {
    if (done == folder) return;
  }
  swept.push_back(folder);
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return;
  const std::string prefix = ".kzsave-" + g_program + "-";
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = folder + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    const Closer closer{fd};
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || now - held.st_mtime <= 5 ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlink(path.c_str());
    }
  }
  ::closedir(listing);
}

// Twelve random letters and digits.
std::string random_letters() {
  static std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string text(12, ' ');
  for (char& c : text) c = kLetters[generator() % (sizeof kLetters - 1)];
  return text;
}

FileLock* g_locks = nullptr;  // the locks this process holds, newest first

}  // namespace

namespace platform {

std::string system_reason() {
  switch (errno) {
    case ENOENT:
      return reason_text(Reason::missing);
    case EEXIST:
      return reason_text(Reason::exists);
    case EACCES:
      return reason_text(Reason::denied);
    case EROFS:
      return reason_text(Reason::read_only);
    case ENOSPC:
      return reason_text(Reason::no_space);
    case EFBIG:
      return reason_text(Reason::too_large);
    case EISDIR:
      return reason_text(Reason::is_directory);
    case ENOTDIR:
      return reason_text(Reason::not_directory);
    case ENAMETOOLONG:
      return reason_text(Reason::name_too_long);
    case ELOOP:
      return reason_text(Reason::link_loop);
    case EBUSY:
      return reason_text(Reason::busy);
    case ETXTBSY:
      return reason_text(Reason::in_use);
    case EIO:
      return reason_text(Reason::io);
    default:
      return std::strerror(errno);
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

std::string resolve_links(const std::string& name, FileStatus* last) {
  std::string path = name;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (last != nullptr) *last = failed_status();
      return path;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (last != nullptr) *last = status_of(st);
      return path;
    }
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

void set_program_name(const std::string& name) { g_program = name; }

void set_lock_wait_notice(void (*notice)(const std::string& name)) { g_wait_notice = notice; }

NewFile::NewFile(const std::string& target, const std::string& shown) : target_(target), shown_(shown) {
  const std::string folder = folder_of(target);
  remove_stale_new_files(folder);
  for (;;) {
    const std::string path = folder + ".kzsave-" + g_program + "-" + random_letters();
    if (path.size() > PATH_MAX) {
      errno = ENAMETOOLONG;
      fail("write", shown);
    }
    place_ = name_for_signal(0, kNewFiles, path);
    if (place_ < 0) {
      throw LimitError(shown + ": more than " + std::to_string(kNewFiles) + " files being saved at once");
    }
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(path.c_str(), kFlags, 0666);
    if (fd >= 0) {
      handle_ = fd;
      ::flock(fd, LOCK_EX | LOCK_NB);  // marks it as held, for remove_stale_new_files
      return;
    }
    const int reason = errno;
    forget_for_signal(place_);
    place_ = -1;
    errno = reason;
    if (reason != EEXIST) fail("write", shown);
  }
}

NewFile::~NewFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  if (place_ >= 0) {
    ::unlink(g_removed_on_signal[place_]);
    forget_for_signal(place_);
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
  if (replaced == nullptr) return;
  if (::fchmod(static_cast<int>(handle_), static_cast<mode_t>(replaced->permissions)) != 0) {
    fail("write", shown_);
  }
}

void NewFile::flush() {
  if (::fsync(static_cast<int>(handle_)) != 0) fail("write", shown_);
}

void NewFile::replace() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0) fail("write", shown_);
  if (::rename(g_removed_on_signal[place_], target_.c_str()) != 0) fail("write", shown_);
  forget_for_signal(place_);
  place_ = -1;
}

// Moves FROM to TO only while nothing has the name TO; -1 with errno EEXIST when something has.
// A system without such a move gives -1 with errno ENOSYS, and the caller makes a second name.
static int rename_no_replace(const char* from, const char* to) {
#if defined(__EMSCRIPTEN__)
  // The page's file system is in memory and no other process shares it: a look, then the move.
  struct stat there {};
  if (::lstat(to, &there) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from, to);
#elif defined(__linux__)
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  (void)from;
  (void)to;
  errno = ENOSYS;
  return -1;
#endif
}

bool NewFile::place_new() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0) fail("write", shown_);
  const char* from = g_removed_on_signal[place_];
  if (rename_no_replace(from, target_.c_str()) != 0) {
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) fail("write", shown_);
    // A file system without the flag: a second name made exclusively, then the first removed.
    if (::link(from, target_.c_str()) != 0) {
      if (errno == EEXIST) return false;
      fail("write", shown_);
    }
    ::unlink(from);
  }
  forget_for_signal(place_);
  place_ = -1;
  return true;
}

void check_replaceable(const std::string& name, const FileStatus& there, const std::string& shown) {
  if (there.kind == FileKind::directory) fail("write", shown, reason_text(Reason::is_directory));
  if (there.kind != FileKind::regular) return;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;  // a file this process cannot read may still be replaced
  const Closer closer{fd};
  int flags = 0;
#ifdef FS_IOC_GETFLAGS
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
    errno = EPERM;
    fail("write", shown);
  }
#else
  (void)flags;  // no file flags that forbid a replace here
#endif
}

std::string keep_old_file(const std::string& name, const std::string& shown) {
  for (;;) {
    const std::string kept = folder_of(name) + ".kzsave-" + g_program + "-" + random_letters();
    if (::linkat(AT_FDCWD, name.c_str(), AT_FDCWD, kept.c_str(), 0) == 0) return kept;
    if (errno == EEXIST) continue;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) fail("write", shown);
    // No second name to be had: the old file moves aside until the new one is in place.
    if (rename_no_replace(name.c_str(), kept.c_str()) == 0) return kept;
    if (errno != EEXIST) fail("write", shown);
  }
}

bool same_name_in_folder(const std::string& a, const std::string& b) { return a == b; }

bool rename_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::string& name) noexcept { ::unlink(name.c_str()); }

std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* folder = ::opendir(dir.empty() ? "." : dir.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  return names;
}

std::string command_line() { return std::string(); }

std::vector<std::string> make_directories(const std::string& dir) {
  std::vector<std::string> made;
  const auto refuse = [&](const std::string& reason) {
    for (auto at = made.rbegin(); at != made.rend(); ++at) ::rmdir(at->c_str());
    throw DiskError(dir + ": cannot make the directory: " + reason);
  };
  if (dir.empty()) return made;
  // Each folder on the way, from the top: "a/b/c" makes "a", "a/b", then "a/b/c".
  for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string part = dir.substr(0, end);
    if (!part.empty() && part.back() != '/') {
      if (::mkdir(part.c_str(), 0777) == 0) {
        made.push_back(part);
      } else if (errno != EEXIST) {
        refuse(system_reason());
      } else {
        struct stat st {};
        if (::stat(part.c_str(), &st) != 0) {
          struct stat link {};
          if (errno == ENOENT && ::lstat(part.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            refuse(part + " is a symbolic link to a folder that does not exist");
          }
          refuse(system_reason());
        }
        if (!S_ISDIR(st.st_mode)) {
          errno = ENOTDIR;
          refuse(system_reason());
        }
      }
    }
    if (end == std::string::npos) break;
  }
  return made;
}

void remove_directory(const std::string& dir) noexcept { ::rmdir(dir.c_str()); }

void sync_file_system(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("write", path);
  const Closer closer{fd};
#ifdef __EMSCRIPTEN__
  ::sync();  // emscripten has no syncfs; its file system is in memory
#else
  if (::syncfs(fd) != 0) fail("write", path);
#endif
}

}  // namespace platform

void remove_temporary_file() noexcept {
  for (int place = 0; place < kPlaces; ++place) {
    if (g_live[place] != 0) ::unlink(g_removed_on_signal[place]);
  }
}

RemovedOnSignal::RemovedOnSignal(const std::string& path) : place_(-1) {
  if (path.size() > PATH_MAX) {
    throw LimitError(path + ": a name of " + std::to_string(path.size()) +
                     " characters is longer than a path may be");
  }
  place_ = name_for_signal(kNewFiles, kPlaces, path);
  if (place_ < 0) {
    throw LimitError(path + ": more than " + std::to_string(kRemovedOnSignal) +
                     " files to remove on a signal at once");
  }
}

RemovedOnSignal::~RemovedOnSignal() { forget_for_signal(place_); }

FileLock::FileLock(const std::string& path) : FileLock(path, path) {}

FileLock::FileLock(const std::string& path, const std::string& shown) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    Closer closer{fd};
    struct stat locked {};
    if (::fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) return;
    if (!lock_waiting(fd, shown)) return;
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == locked.st_dev && now.st_ino == locked.st_ino) {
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
  if (g_locks == nullptr) return false;
  const FileStatus st = platform::status(path);
  if (st.kind == FileKind::missing || st.kind == FileKind::unreachable) return false;
  for (const FileLock* lock = g_locks; lock != nullptr; lock = lock->next_) {
    if (lock->identity_ == st.identity) return true;
  }
  return false;
}

FolderLock::FolderLock(const std::string& dir) {
  const std::string name = dir.empty() ? "." : dir;
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail("lock", name);
  Closer closer{fd};
  if (!lock_waiting(fd, name)) fail("lock", name);
  handle_ = fd;
  closer.fd = -1;
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

namespace platform {

std::string change_directory(const std::string& dir) {
  return ::chdir(dir.c_str()) == 0 ? std::string() : std::string(std::strerror(errno));
}

std::string current_directory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.c_str();
    if (errno != ERANGE) return "";
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform

}  // namespace kz
