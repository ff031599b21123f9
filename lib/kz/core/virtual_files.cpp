#include "kz/core/virtual_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "kz/core/numbers.h"

kz::Table<KzcFileRecord, 0, 7> KZC_FILES;
kz::Table<kz::Table<std::uint8_t, 0, KZC_SLOT_CAPACITY - 1>, 0, 7> KZC_FILEDATA;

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

// The mode a newly created file gets: 0666 less the process's umask, or the mode of the file it
// replaces.
mode_t new_file_mode(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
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

// Straight on the file descriptor (open, fstat, one pread, close): a pack run opens a thousand
// level files, and stdio would add a buffer, a second fstat and a seek to each.
float KZC_OPEN_FILE(const std::string& FILENAME) {
  int fd = ::open(FILENAME.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) fd = ::open(FILENAME.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EACCES) fd = ::open(FILENAME.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) disk_failure("open", FILENAME);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st {};
  if (::fstat(fd, &st) != 0) disk_failure("read", FILENAME);
  if (st.st_size > KZC_SLOT_CAPACITY) {
    throw kz::LimitError("\"" + FILENAME + "\" is " + std::to_string(st.st_size) +
                         " bytes; a virtual file holds at most " +
                         std::to_string(KZC_SLOT_CAPACITY) + " bytes");
  }
  const float k = KZC_FREEFILE();
  if (k == -1) return -1;

  // Read into a scratch buffer first, so a failing read leaves the store as it was.
  const auto length = static_cast<std::size_t>(st.st_size);
  std::vector<std::uint8_t> bytes(length);
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd, bytes.data() + got, length - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) disk_failure("read", FILENAME);
    if (n == 0) {
      throw kz::DiskError("cannot read \"" + FILENAME + "\": it ended before its " +
                          std::to_string(length) + " bytes were read");
    }
    got += static_cast<std::size_t>(n);
  }
  KzcFileRecord& record = kz::file_record(k);
  if (length > 0) std::memcpy(KZC_FILEDATA[kz::whole(k)].data(), bytes.data(), length);
  record.FLEN = static_cast<std::uint32_t>(length);
  set_name(record, FILENAME);
  record.ISOPEN = 1;
  record.SMALLENDIAN = 0;
  return k;
}

void KZC_LOAD_FILE(float FNUM, std::FILE* K) {
  KzcFileRecord& record = kz::file_record(FNUM);
  auto& store = KZC_FILEDATA[kz::whole(FNUM)];
  const std::size_t length = record.FLEN;
  if (length > store.size) throw kz::SubscriptError();
  std::vector<std::uint8_t> bytes(length);
  std::rewind(K);
  if (std::fread(bytes.data(), 1, length, K) != length) {
    throw kz::DiskError("it ended before its " + std::to_string(length) + " bytes were read");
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

void KZC_SAVE_FILE(float FILENUM) {
  const KzcFileRecord& record = kz::file_record(FILENUM);
  if (record.ISOPEN == 0) return;
  const std::string name = kz::disk_name(FILENUM);
  const auto& store = KZC_FILEDATA[kz::whole(FILENUM)];
  const std::size_t length = record.FLEN;
  if (length > store.size) throw kz::SubscriptError();

  // Write beside the target, flush to the disk, then rename over it: the target is either the old
  // file or the complete new one, never a part.
  const std::size_t slash = name.rfind('/');
  std::string temp = (slash == std::string::npos ? "" : name.substr(0, slash + 1)) + ".kzsave-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) disk_failure("write", name);
  try {
    write_all(fd, store.data(), length, name);
    if (::fchmod(fd, new_file_mode(name)) != 0 || ::fsync(fd) != 0) disk_failure("write", name);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (::close(fd) != 0 || ::rename(temp.c_str(), name.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    disk_failure("write", name);
  }
}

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
