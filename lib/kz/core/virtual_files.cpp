#include "kz/core/virtual_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <optional>
#include <vector>

#include "kz/core/numbers.h"

kz::Table<KzcFileRecord, 0, 7> KZC_FILES;
kz::SlotTable<kz::Table<std::uint8_t, 0, KZC_SLOT_CAPACITY - 1>, 0, 7> KZC_FILEDATA;

namespace {

void set_name(KzcFileRecord& record, const std::string& name) {
  record.FNAME.fill(' ');
  const std::size_t n = std::min<std::size_t>(name.size(), KZC_NAME_WIDTH);
  std::memcpy(record.FNAME.data(), name.data(), n);
}

std::string system_reason() { return std::strerror(errno); }

[[noreturn]] void disk_failure(const std::string& what, const std::string& name) {
  throw kz::DiskError("cannot " + what + " \"" + name + "\": " + system_reason());
}

[[noreturn]] void disk_failure(const std::string& what, const std::string& name,
                               const std::string& reason) {
  throw kz::DiskError("cannot " + what + " \"" + name + "\": " + reason);
}

// Closes a file descriptor when the scope ends.
struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
};

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Opens FILENAME for reading and checks that it is a regular file that fits a slot. O_NONBLOCK
// keeps the open of a FIFO from waiting for a writer; on a regular file it changes nothing.
int open_for_reading(const std::string& FILENAME, bool create, struct stat& st) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(FILENAME.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT && create) fd = ::open(FILENAME.c_str(), kFlags | O_CREAT, 0666);
  if (fd < 0) disk_failure("open", FILENAME);
  Closer closer{fd};
  if (::fstat(fd, &st) != 0) disk_failure("read", FILENAME);
  if (!S_ISREG(st.st_mode)) {
    disk_failure("read", FILENAME, std::string(kind_of(st.st_mode)) + ", not a regular file");
  }
  if (st.st_size > KZC_SLOT_CAPACITY) {
    throw kz::LimitError("\"" + FILENAME + "\" is " + std::to_string(st.st_size) +
                         " bytes; a virtual file holds at most " +
                         std::to_string(KZC_SLOT_CAPACITY) + " bytes");
  }
  closer.fd = -1;
  return fd;
}

// Straight on the file descriptor (open, fstat, one pread, close): a pack run opens a thousand
// level files, and stdio would add a buffer, a second fstat and a seek to each.
float open_file(const std::string& FILENAME, bool create) {
  struct stat st {};
  const Closer closer{open_for_reading(FILENAME, create, st)};
  const float k = KZC_FREEFILE();
  if (k == -1) return -1;
  KzcFileRecord& record = kz::file_record(k);
  const KzcFileRecord before = record;
  set_name(record, FILENAME);
  record.ISOPEN = 1;
  record.SMALLENDIAN = 0;
  record.FLEN = static_cast<std::uint32_t>(st.st_size);
  try {
    KZC_LOAD_FILE(k, closer.fd);
  } catch (...) {
    record = before;
    throw;
  }
  return k;
}

// The mode a newly created file gets: 0666 less the process's umask, or the mode of the file it
// replaces.
mode_t new_file_mode(const struct stat* replaced) {
  if (replaced != nullptr) return replaced->st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void write_all(int fd, const std::uint8_t* bytes, std::size_t n, const std::string& name) {
  while (n > 0) {
    const ssize_t written = ::write(fd, bytes, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      disk_failure("write", name);
    }
    bytes += written;
    n -= static_cast<std::size_t>(written);
  }
}

// The file a name leads to through symbolic links: the name itself when it is no link or names
// nothing. A relative link is read from the directory that holds it.
std::string resolve_links(const std::string& name) {
  std::string path = name;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (hops == 40) {
      errno = ELOOP;
      disk_failure("write", name);
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) disk_failure("write", name);
    link.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (!link.empty() && link.front() != '/' && slash != std::string::npos) link = path.substr(0, slash + 1) + link;
    path = link;
  }
}

// The files a signal that ends the program removes: place 0 names the temporary file of the save in
// progress, places 1 and up the names given to kz::RemovedOnSignal. The names are kept in static
// storage so that a signal handler can remove them without allocating; signals that end the
// program are held back while a file is made and named here and while it is renamed or removed,
// so the handler never sees a name that is not (or no longer) this process's own file.
constexpr int kSavePlace = 0;
constexpr int kPlaces = kz::kRemovedOnSignal + 1;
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

class TemporaryFile {
 public:
  // A new empty file "DIR/.kzsave-XXXXXX" beside `target`, for writing.
  TemporaryFile(const std::string& target, const std::string& name) {
    const std::size_t slash = target.rfind('/');
    std::string path =
        (slash == std::string::npos ? "" : target.substr(0, slash + 1)) + ".kzsave-XXXXXX";
    if (path.size() > PATH_MAX) {
      errno = ENAMETOOLONG;
      disk_failure("write", name);
    }
    const SignalsHeld held;
    fd_ = ::mkstemp(path.data());
    if (fd_ < 0) disk_failure("write", name);
    name_for_signal(kSavePlace, path);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (g_live[kSavePlace] != 0) {
      const SignalsHeld held;
      ::unlink(g_removed_on_signal[kSavePlace]);
      g_live[kSavePlace] = 0;
    }
  }
  int fd() const { return fd_; }
  // Closes the file and renames it to `target`; errno tells why when it returns false.
  bool close_and_rename(const std::string& target) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return false;
    const SignalsHeld held;
    if (::rename(g_removed_on_signal[kSavePlace], target.c_str()) != 0) return false;
    g_live[kSavePlace] = 0;
    return true;
  }

 private:
  int fd_ = -1;
};

kz::FileLock* g_locks = nullptr;  // the locks this process holds, newest first

}  // namespace

namespace kz {

KzcFileRecord& file_record(float FILENUM) { return KZC_FILES[whole(FILENUM)]; }

std::string disk_name(float FILENUM) {
  const KzcFileRecord& record = file_record(FILENUM);
  std::string name(record.FNAME.data(), record.FNAME.size());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

bool file_exists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0;
}

float open_existing_file(const std::string& FILENAME) { return open_file(FILENAME, false); }

void save_file(float FILENUM, bool flush) {
  const KzcFileRecord& record = file_record(FILENUM);
  if (record.ISOPEN == 0) return;
  const std::string name = disk_name(FILENUM);
  const auto& store = KZC_FILEDATA[whole(FILENUM)];
  const std::size_t length = record.FLEN;
  if (length > store.size) throw SubscriptError();

  const std::string target = resolve_links(name);
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing && S_ISREG(old.st_mode) && old.st_nlink > 1) {
    disk_failure("write", name,
                 "it has " + std::to_string(old.st_nlink) +
                     " hard links, and a save would part this name from the others; "
                     "not changed");
  }
  // Write beside the target, flush to the disk, then rename over it: the target is either the old
  // file or the complete new one, never a part.
  TemporaryFile temporary(target, name);
  write_all(temporary.fd(), store.data(), length, name);
  if (::fchmod(temporary.fd(), new_file_mode(replacing ? &old : nullptr)) != 0 ||
      (flush && ::fsync(temporary.fd()) != 0)) {
    disk_failure("write", name);
  }
  std::optional<FileLock> lock;
  if (!FileLock::held_on(target)) lock.emplace(target);
  if (!temporary.close_and_rename(target)) disk_failure("write", name);
}

void sync_file_system(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) disk_failure("write", path);
  const Closer closer{fd};
  if (::syncfs(fd) != 0) disk_failure("write", path);
}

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
      fd_ = fd;
      closer.fd = -1;
      device_ = locked.st_dev;
      inode_ = locked.st_ino;
      next_ = g_locks;
      g_locks = this;
      return;
    }
    // The file was renamed over or removed while this process waited: try the path afresh.
  }
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  for (FileLock** at = &g_locks; *at != nullptr; at = &(*at)->next_) {
    if (*at == this) {
      *at = next_;
      break;
    }
  }
  ::close(fd_);  // releases the lock
}

bool FileLock::held_on(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  for (const FileLock* lock = g_locks; lock != nullptr; lock = lock->next_) {
    if (lock->device_ == st.st_dev && lock->inode_ == st.st_ino) return true;
  }
  return false;
}

}  // namespace kz

float KZC_FREEFILE() {
  for (long k = 0; k <= 7; ++k) {
    if (KZC_FILES[k].ISOPEN == 0) return static_cast<float>(k);
  }
  return -1;
}

float KZC_NEW_FILE(const std::string& FILENAME) {
  const float k = KZC_FREEFILE();
  if (k == -1) return -1;
  KzcFileRecord& record = kz::file_record(k);
  set_name(record, FILENAME);
  record.ISOPEN = 1;
  record.SMALLENDIAN = 0;
  record.FLEN = 0;
  return k;
}

float KZC_OPEN_FILE(const std::string& FILENAME) { return open_file(FILENAME, true); }

// Reads into a scratch buffer first, so a failing read leaves the store as it was.
void KZC_LOAD_FILE(float FNUM, int K) {
  KzcFileRecord& record = kz::file_record(FNUM);
  auto& store = KZC_FILEDATA[kz::whole(FNUM)];
  const std::size_t length = record.FLEN;
  if (length > store.size) throw kz::SubscriptError();
  std::vector<std::uint8_t> bytes(length);
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(K, bytes.data() + got, length - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) disk_failure("read", kz::disk_name(FNUM));
    if (n == 0) {
      disk_failure("read", kz::disk_name(FNUM),
                   "it ended before its " + std::to_string(length) + " bytes were read");
    }
    got += static_cast<std::size_t>(n);
  }
  if (length > 0) std::memcpy(store.data(), bytes.data(), length);
}

float KZC_FIND_FILE(const std::string& FILENAME) {
  KzcFileRecord probe{};
  set_name(probe, FILENAME);
  for (long k = 0; k <= 7; ++k) {
    if (KZC_FILES[k].FNAME == probe.FNAME) return static_cast<float>(k);
  }
  return -1;
}

void KZC_SAVE_FILE(float FILENUM) { kz::save_file(FILENUM, true); }

void KZC_RENAME_FILE(float FILENUM, const std::string& FILENAME) {
  KzcFileRecord& record = kz::file_record(FILENUM);
  if (record.ISOPEN != 0) set_name(record, FILENAME);
}

void KZC_CLOSE_FILE(float FILENUM) {
  KzcFileRecord& record = kz::file_record(FILENUM);
  record.FNAME.fill(' ');
  record.ISOPEN = 0;
  record.SMALLENDIAN = 0;
}

float KZC_FILE_OPEN(float FILENUM) { return kz::file_record(FILENUM).ISOPEN; }
