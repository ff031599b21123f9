// The Windows side of kz/core/platform.h. Names are UTF-8 inside the library and UTF-16 at every
// call (the W functions); errors are GetLastError codes mapped onto the library's wordings.
//
// How it keeps the promises of the header on Windows:
// - Every file the library opens shares reading, writing and deletion, so that a save can move a
//   new file over one this or another process holds open (for a lock or a read) and the console
//   handler can remove a temporary file still open.
// - The lock is a named mutex for the file's identity (below), not a lock on the file: Windows
//   refuses to move a file over one that any process holds open, as a lock's handle would.
// - The replace renames with POSIX semantics where the system has them (an open target is
//   replaced), otherwise MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), tried
//   again for up to two seconds while another process has the target open for a moment (a look at
//   its attributes, a virus scanner); a target held open longer is "Permission denied".
// - A read-only target (the read-only attribute) is not replaced: "Permission denied", as Windows
//   refuses to remove such a file.
// - A temporary file is held by a lock on all its bytes (LockFileEx) while its save writes it; the
//   sweep of stale ones passes over a file another handle has locked.
// - The durability flush of a folder flushes each file in it (FlushFileBuffers): flushing a whole
//   volume needs an administrator.
#include <direct.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <random>
#include <vector>

#include "kz/core/platform.h"
#include "kz/core/table.h"

namespace kz {

namespace {

using platform::fail;
using platform::FileKind;
using platform::FileStatus;
using platform::Reason;

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t as_int(HANDLE h) { return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(h); }

// Closes a handle when the scope ends.
struct Closer {
  HANDLE h;
  ~Closer() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

// Opens NAME for reading its attributes; FLAGS add FILE_FLAG_OPEN_REPARSE_POINT for a link itself.
HANDLE open_for_status(const std::string& name, DWORD flags) {
  return ::CreateFileW(wide(name).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

FileStatus status_of(HANDLE h, bool links_as_links) {
  FileStatus s;
  BY_HANDLE_FILE_INFORMATION info{};
  switch (::GetFileType(h)) {
    case FILE_TYPE_CHAR:
      s.kind = FileKind::char_device;
      return s;
    case FILE_TYPE_PIPE:
      s.kind = FileKind::fifo;
      return s;
    case FILE_TYPE_DISK:
      break;
    default:
      s.kind = FileKind::other;
      return s;
  }
  if (!::GetFileInformationByHandle(h, &info)) {
    s.kind = FileKind::unreachable;
    s.reason = platform::system_reason();
    return s;
  }
  if (links_as_links && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
        tag.ReparseTag == IO_REPARSE_TAG_SYMLINK) {
      s.kind = FileKind::link;
    }
  }
  if (s.kind != FileKind::link) {
    s.kind =
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory : FileKind::regular;
  }
  s.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  s.links = info.nNumberOfLinks;
  s.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  s.identity = {info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return s;
}

bool is_missing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_DRIVE ||
         code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

FileStatus status_at(const std::string& name, bool links_as_links) {
  const HANDLE h = open_for_status(name, links_as_links ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  if (h == INVALID_HANDLE_VALUE) {
    FileStatus s;
    if (is_missing(::GetLastError())) return s;
    s.kind = FileKind::unreachable;
    s.reason = platform::system_reason();
    return s;
  }
  const Closer closer{h};
  return status_of(h, links_as_links);
}

// The files a console event that ends the program removes: places 0 to kNewFiles - 1 name the
// temporary files of the saves in progress (several when files are saved together), the places
// after them the names given to kz::RemovedOnSignal. The event
// handler runs in a thread of its own: it takes g_names_lock, which every change to the names
// holds, so it never sees a name half written or one that is no longer this process's file.
constexpr int kNewFiles = 32;
constexpr int kPlaces = kNewFiles + kRemovedOnSignal;
// The longest path the W calls take without the "\\\\?\\" prefix, in UTF-16 units.
constexpr std::size_t kLongestName = MAX_PATH;
wchar_t g_removed_on_signal[kPlaces][kLongestName + 1];
bool g_live[kPlaces] = {};
SRWLOCK g_names_lock = SRWLOCK_INIT;

class NamesHeld {
 public:
  NamesHeld() { ::AcquireSRWLockExclusive(&g_names_lock); }
  NamesHeld(const NamesHeld&) = delete;
  NamesHeld& operator=(const NamesHeld&) = delete;
  ~NamesHeld() { ::ReleaseSRWLockExclusive(&g_names_lock); }
};

// Names `path` at the first free place from FIRST up to LAST (not included) and returns it; -1
// when all are taken. The caller holds the names.
int name_for_signal(int first, int last, const std::wstring& path) {
  for (int place = first; place < last; ++place) {
    if (g_live[place]) continue;
    std::memcpy(g_removed_on_signal[place], path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    g_live[place] = true;
    return place;
  }
  return -1;
}

// Moves FROM over TO in one step: with POSIX semantics where the system has them (a target held
// open by another handle is replaced too), else MoveFileExW.
bool replace_file(HANDLE from_handle, const std::wstring& from, const std::wstring& to, bool by_handle_only) {
  if (from_handle != INVALID_HANDLE_VALUE) {
    // FILE_RENAME_INFO with FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS
    // (FileRenameInfoEx, Windows 10 1607 and later).
    constexpr int kFileRenameInfoEx = 22;
    constexpr DWORD kReplaceIfExists = 0x1, kPosixSemantics = 0x2;
    // The new name in full: a name with a folder part is not taken relative to the current one.
    std::wstring full(kLongestName + 1, L'\0');
    const DWORD n = ::GetFullPathNameW(to.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return false;
    full.resize(n);
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = kReplaceIfExists | kPosixSemantics;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, full.data(), full.size() * sizeof(wchar_t));
    if (::SetFileInformationByHandle(from_handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx),
                                     info, static_cast<DWORD>(buffer.size()))) {
      return true;
    }
  }
  if (by_handle_only) return false;
  for (int tries = 0;; ++tries) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD code = ::GetLastError();
    if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || tries == 200) {
      ::SetLastError(code);
      return false;
    }
    ::Sleep(10);
  }
}

FileLock* g_locks = nullptr;  // the locks this process holds, newest first

// The folder part of a path, "" when it has none; both slashes separate.
std::string g_program = "kz";
void (*g_wait_notice)(const std::string& name) = nullptr;

// Waits for MUTEX; after about a second of waiting, tells the notice (once) which name it waits
// for. False when the wait failed.
bool wait_announced(HANDLE mutex, const std::string& shown) {
  DWORD waited = ::WaitForSingleObject(mutex, 1000);
  if (waited == WAIT_TIMEOUT) {
    if (g_wait_notice != nullptr) g_wait_notice(shown);
    waited = ::WaitForSingleObject(mutex, INFINITE);
  }
  return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Locks every byte of the open file H, without waiting: the mark of a temporary file that a
// running save still writes. Windows locks byte ranges per handle, and another handle's lock
// (in any process) makes this fail. False when another holds it.
bool lock_whole_file(HANDLE h) {
  OVERLAPPED at{};
  return ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at) !=
         0;
}

// Removes the temporary files of this program in FOLDER ("" or ending in a slash) that no process
// holds and that are more than five seconds old; once per folder per run. Each one is removed
// through the handle its lock was taken with, so a file made under the same name meanwhile stays.
void remove_stale_new_files(const std::wstring& folder) {
  static std::vector<std::wstring> swept;
  for (const std::wstring& done : swept) {
    if (done == folder) return;
  }
  swept.push_back(folder);
  const std::wstring prefix = L".kzsave-" + wide(g_program) + L"-";
  WIN32_FIND_DATAW found{};
  const HANDLE listing = ::FindFirstFileW((folder + prefix + L"*").c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) return;
  FILETIME now_time{};
  ::GetSystemTimeAsFileTime(&now_time);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  constexpr unsigned long long kFiveSeconds = 5ULL * 10000000ULL;  // in 100 ns ticks
  do {
    const std::wstring name = found.cFileName;
    if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    const HANDLE h =
        ::CreateFileW((folder + name).c_str(), GENERIC_READ | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool old_enough =
        ::GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        ticks(now_time) > ticks(info.ftLastWriteTime) + kFiveSeconds;
    if (old_enough && lock_whole_file(h)) {
      FILE_DISPOSITION_INFO gone{TRUE};
      ::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    }
    ::CloseHandle(h);
  } while (::FindNextFileW(listing, &found));
  ::FindClose(listing);
}

}  // namespace

namespace platform {

std::string system_reason() {
  const DWORD code = ::GetLastError();
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return reason_text(Reason::missing);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return reason_text(Reason::exists);
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
      return reason_text(Reason::denied);
    case ERROR_WRITE_PROTECT:
      return reason_text(Reason::read_only);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return reason_text(Reason::no_space);
    case ERROR_FILE_TOO_LARGE:
      return reason_text(Reason::too_large);
    case ERROR_DIRECTORY:
      return reason_text(Reason::not_directory);
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return reason_text(Reason::name_too_long);
    case ERROR_CANT_RESOLVE_FILENAME:
      return reason_text(Reason::link_loop);
    case ERROR_BUSY:
    case ERROR_DIR_NOT_EMPTY:
      return reason_text(Reason::busy);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return reason_text(Reason::in_use);
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
      return reason_text(Reason::io);
    default:
      break;
  }
  // Any other code as the system words it, in English where it can, without its closing period
  // and line break.
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string reason = n > 0 ? narrow(std::wstring(text, n)) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "Windows error " + std::to_string(code) : reason;
}

FileStatus status(const std::string& name) { return status_at(name, false); }

FileStatus link_status(const std::string& name) { return status_at(name, true); }

// A symbolic link is followed to the end by the system (GetFinalPathNameByHandleW); a link that
// leads nowhere is its own end.
std::string final_name(const std::string& name);

std::string resolve_links(const std::string& name, FileStatus* last) {
  const std::string end = final_name(name);
  if (last != nullptr) *last = link_status(end);
  return end;
}

// Windows names are the same file whatever the letter case.
bool same_name_in_folder(const std::string& a, const std::string& b) {
  return ::CompareStringOrdinal(wide(a).c_str(), -1, wide(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

void set_program_name(const std::string& name) { g_program = name; }

void set_lock_wait_notice(void (*notice)(const std::string& name)) { g_wait_notice = notice; }

std::string final_name(const std::string& name) {
  if (link_status(name).kind != FileKind::link) return name;
  const HANDLE h = open_for_status(name, 0);
  if (h == INVALID_HANDLE_VALUE) {
    if (is_missing(::GetLastError())) return name;
    fail("write", name);
  }
  const Closer closer{h};
  std::wstring path(kLongestName, L'\0');
  const DWORD n =
      ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  if (n == 0 || n >= path.size()) fail("write", name);
  path.resize(n);
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  return narrow(path);
}

// A folder opens too (the backup-semantics flag), so that status() can say what it is.
InputFile::InputFile(const std::string& name, bool create, bool* missing) : name_(name) {
  const std::wstring w = wide(name);
  HANDLE h = ::CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE && create && is_missing(::GetLastError())) {
    h = ::CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
  }
  if (missing != nullptr) *missing = h == INVALID_HANDLE_VALUE && is_missing(::GetLastError());
  if (missing != nullptr && *missing) return;
  if (h == INVALID_HANDLE_VALUE) fail("open", name);
  handle_ = as_int(h);
}

InputFile::~InputFile() {
  if (handle_ != -1) ::CloseHandle(as_handle(handle_));
}

FileStatus InputFile::status() const {
  FileStatus s = status_of(as_handle(handle_), false);
  if (s.kind == FileKind::unreachable) fail("read", name_, s.reason);
  return s;
}

std::size_t InputFile::read_at(std::uint8_t* bytes, std::size_t n, std::uint64_t offset,
                               const std::string& shown) const {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!::ReadFile(as_handle(handle_), bytes, want, &got, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    fail("read", shown);
  }
  return got;
}

// A new empty file "DIR/.kzsave-PROGRAM-" and twelve random letters beside the target, created new
// (CREATE_NEW) under a random name, for writing, and locked whole while this process writes it.
NewFile::NewFile(const std::string& target, const std::string& shown) : target_(target), shown_(shown) {
  const std::wstring folder = wide(folder_of(target));
  remove_stale_new_files(folder);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = folder + L".kzsave-" + wide(g_program) + L"-";
    for (int i = 0; i < 12; ++i) path += static_cast<wchar_t>(kLetters[random() % (sizeof kLetters - 1)]);
    if (path.size() > kLongestName) {
      ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
      fail("write", shown);
    }
    const NamesHeld held;
    place_ = name_for_signal(0, kNewFiles, path);
    if (place_ < 0) {
      throw LimitError(shown + ": more than " + std::to_string(kNewFiles) + " files being saved at once");
    }
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = as_int(h);
      lock_whole_file(h);  // marks it as held, for remove_stale_new_files
      return;
    }
    g_live[place_] = false;
    place_ = -1;
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      fail("write", shown);
    }
  }
  fail("write", shown);
}

NewFile::~NewFile() {
  if (handle_ != -1) ::CloseHandle(as_handle(handle_));
  const NamesHeld held;
  if (place_ >= 0 && g_live[place_]) {
    ::DeleteFileW(g_removed_on_signal[place_]);
    g_live[place_] = false;
  }
}

void NewFile::write(const std::uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD written = 0;
    if (!::WriteFile(as_handle(handle_), bytes, want, &written, nullptr)) fail("write", shown_);
    bytes += written;
    n -= written;
  }
}

// Windows has the read-only attribute, not permission bits: a new file is left writable.
void NewFile::set_permissions(const FileStatus*) {}

void NewFile::flush() {
  if (!::FlushFileBuffers(as_handle(handle_))) fail("write", shown_);
}

void NewFile::replace() {
  // Windows refuses to move a file over a read-only one, but not every system that runs Windows
  // programs does (Wine, where the attribute is the Unix write bits, which root passes over):
  // the attribute is looked at here, so a read-only target is refused everywhere.
  const DWORD attributes = ::GetFileAttributesW(wide(target_).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    fail("write", shown_);
  }
  const HANDLE h = as_handle(handle_);
  handle_ = -1;
  const NamesHeld held;
  const std::wstring from = g_removed_on_signal[place_];
  bool moved = replace_file(h, from, wide(target_), true);
  ::CloseHandle(h);
  if (!moved) moved = replace_file(INVALID_HANDLE_VALUE, from, wide(target_), false);
  const DWORD code = ::GetLastError();
  if (!moved) {
    // Windows refuses to move a file over a read-only one with "access denied": a read-only
    // target is worded alike either way.
    ::SetLastError(code);
    fail("write", shown_);
  }
  g_live[place_] = false;
  place_ = -1;
}

bool NewFile::place_new() {
  const HANDLE h = as_handle(handle_);
  handle_ = -1;
  ::CloseHandle(h);
  const NamesHeld held;
  // Without MOVEFILE_REPLACE_EXISTING the move fails when anything has the name.
  if (!::MoveFileExW(g_removed_on_signal[place_], wide(target_).c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
    fail("write", shown_);
  }
  g_live[place_] = false;
  place_ = -1;
  return true;
}

void check_replaceable(const std::string& name, const FileStatus& there, const std::string& shown) {
  if (there.kind == FileKind::directory) fail("write", shown, reason_text(Reason::is_directory));
  if (there.kind != FileKind::regular) return;
  const std::wstring w = wide(name);
  const DWORD attributes = ::GetFileAttributesW(w.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    fail("write", shown, reason_text(Reason::denied));
  }
  // Opened for deletion, as a replace opens it: a program that holds it open without sharing
  // deletion keeps it from being replaced.
  const HANDLE h = ::CreateFileW(w.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
      fail("write", shown, reason_text(Reason::in_use));
    }
    if (!is_missing(code)) fail("write", shown);
    return;
  }
  ::CloseHandle(h);
}

std::string keep_old_file(const std::string& name, const std::string& shown) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string kept = folder_of(name) + ".kzsave-" + g_program + "-";
    for (int i = 0; i < 12; ++i) kept += kLetters[random() % (sizeof kLetters - 1)];
    if (::CreateHardLinkW(wide(kept).c_str(), wide(name).c_str(), nullptr)) return kept;
    DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
      fail("write", shown, reason_text(Reason::in_use));
    }
    // No second name to be had (a file system without hard links): the old file moves aside
    // until the new one is in place.
    if (::MoveFileExW(wide(name).c_str(), wide(kept).c_str(), 0)) return kept;
    code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;
    if (code == ERROR_SHARING_VIOLATION) fail("write", shown, reason_text(Reason::in_use));
    fail("write", shown);
  }
  fail("write", shown);
}

bool rename_file(const std::string& from, const std::string& to) {
  return replace_file(INVALID_HANDLE_VALUE, wide(from), wide(to), false);
}

void remove_file(const std::string& name) noexcept { ::DeleteFileW(wide(name).c_str()); }

std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  std::wstring pattern = wide(dir);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') {
    pattern += L'\\';
  }
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = narrow(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

std::string command_line() { return narrow(::GetCommandLineW()); }

std::vector<std::string> make_directories(const std::string& dir) {
  std::vector<std::string> made;
  if (dir.empty()) return made;
  const auto undo = [&](DWORD code) {
    for (auto at = made.rbegin(); at != made.rend(); ++at) ::RemoveDirectoryW(wide(*at).c_str());
    ::SetLastError(code);
    throw DiskError(dir + ": cannot make the directory: " + system_reason());
  };
  // Each folder on the way, from the top: "a/b/c" makes "a", "a/b", then "a/b/c". A drive
  // ("C:") or the root is never made.
  for (std::size_t end = dir.find_first_of("/\\", 1);; end = dir.find_first_of("/\\", end + 1)) {
    const std::string part = dir.substr(0, end);
    const bool folder =
        !part.empty() && part.back() != '/' && part.back() != '\\' && !(part.size() == 2 && part[1] == ':');
    if (folder) {
      if (::CreateDirectoryW(wide(part).c_str(), nullptr)) {
        made.push_back(part);
      } else if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        undo(::GetLastError());
      } else if (status(part).kind != FileKind::directory) {
        undo(ERROR_DIRECTORY);  // a file where a folder should be, as POSIX's "Not a directory"
      }
    }
    if (end == std::string::npos) break;
  }
  const FileStatus st = status(dir);
  if (st.kind != FileKind::directory)
    undo(st.kind == FileKind::missing ? ERROR_PATH_NOT_FOUND : ERROR_DIRECTORY);
  return made;
}

void remove_directory(const std::string& dir) noexcept { ::RemoveDirectoryW(wide(dir).c_str()); }

void sync_file_system(const std::string& path) {
  const auto flush_one = [&](const std::wstring& name) {
    const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) fail("write", path);
    const Closer closer{h};
    if (!::FlushFileBuffers(h)) fail("write", path);
  };
  const FileStatus st = status(path);
  if (st.kind == FileKind::regular) return flush_one(wide(path));
  if (st.kind != FileKind::directory) {
    if (st.kind == FileKind::missing) ::SetLastError(ERROR_FILE_NOT_FOUND);
    fail("write", path);
  }
  std::wstring folder = wide(path);
  if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'\\';
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) fail("write", path);
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0) {
      flush_one(folder + found.cFileName);
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

}  // namespace platform

void remove_temporary_file() noexcept {
  const NamesHeld held;
  for (int place = 0; place < kPlaces; ++place) {
    if (g_live[place]) ::DeleteFileW(g_removed_on_signal[place]);
  }
  for (int place = 0; place < kNewFiles; ++place) g_live[place] = false;
}

RemovedOnSignal::RemovedOnSignal(const std::string& path) : place_(-1) {
  const std::wstring name = wide(path);
  if (name.size() > kLongestName) {
    throw LimitError(path + ": a name of " + std::to_string(path.size()) +
                     " characters is longer than a path may be");
  }
  const NamesHeld held;
  place_ = name_for_signal(kNewFiles, kPlaces, name);
  if (place_ < 0) {
    throw LimitError(path + ": more than " + std::to_string(kRemovedOnSignal) +
                     " files to remove on a signal at once");
  }
}

RemovedOnSignal::~RemovedOnSignal() {
  const NamesHeld held;
  g_live[place_] = false;
}

// The lock is a named mutex of the session, "Local\\kz-lock-VOLUME-FILE" with the file's volume
// serial number and file index in hexadecimal: it holds no handle on the file, which would keep a
// save (of this process or another) from moving a new file over it. A holder that ends without
// releasing it leaves it abandoned, and the next waiter takes it.
static std::wstring lock_name(const platform::FileIdentity& identity) {
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\kz-lock-%llx-%llx", static_cast<unsigned long long>(identity.device),
                static_cast<unsigned long long>(identity.file));
  return name;
}

FileLock::FileLock(const std::string& path) : FileLock(path, path) {}

FileLock::FileLock(const std::string& path, const std::string& shown) {
  for (;;) {
    const FileStatus locked = platform::status(path);
    if (locked.kind != FileKind::regular) return;
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, lock_name(locked.identity).c_str());
    if (mutex == nullptr) return;
    if (!wait_announced(mutex, shown)) {
      ::CloseHandle(mutex);
      return;
    }
    const FileStatus now = platform::status(path);
    if (now.kind == FileKind::regular && now.identity == locked.identity) {
      handle_ = as_int(mutex);
      identity_ = locked.identity;
      next_ = g_locks;
      g_locks = this;
      return;
    }
    // The file was moved over or removed while this process waited: try the path afresh.
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  }
}

FileLock::~FileLock() {
  if (handle_ == -1) return;
  for (FileLock** at = &g_locks; *at != nullptr; at = &(*at)->next_) {
    if (*at == this) {
      *at = next_;
      break;
    }
  }
  ::ReleaseMutex(as_handle(handle_));
  ::CloseHandle(as_handle(handle_));
}

bool FileLock::held_on(const std::string& path) {
  const FileStatus st = platform::status(path);
  if (st.kind == FileKind::missing || st.kind == FileKind::unreachable) return false;
  for (const FileLock* lock = g_locks; lock != nullptr; lock = lock->next_) {
    if (lock->identity_ == st.identity) return true;
  }
  return false;
}

// A folder is locked as a file is, by a named mutex for its identity ("kz-folder-lock-..."): it
// keeps no handle on the folder and leaves nothing in it.
FolderLock::FolderLock(const std::string& dir) {
  const std::string name = dir.empty() ? "." : dir;
  const FileStatus st = platform::status(name);
  if (st.kind != FileKind::directory) {
    if (st.kind == FileKind::missing || st.kind == FileKind::unreachable) fail("lock", name);
    fail("lock", name, "Not a directory");
  }
  wchar_t mutex_name[64];
  std::swprintf(mutex_name, 64, L"Local\\kz-folder-lock-%llx-%llx",
                static_cast<unsigned long long>(st.identity.device),
                static_cast<unsigned long long>(st.identity.file));
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutex_name);
  if (mutex == nullptr) fail("lock", name);
  if (!wait_announced(mutex, name)) {
    ::CloseHandle(mutex);
    fail("lock", name);
  }
  handle_ = as_int(mutex);
}

FolderLock::~FolderLock() {
  if (handle_ == -1) return;
  ::ReleaseMutex(as_handle(handle_));
  ::CloseHandle(as_handle(handle_));
}

namespace platform {

std::string change_directory(const std::string& dir) {
  return ::_wchdir(wide(dir).c_str()) == 0 ? std::string() : std::string(std::strerror(errno));
}

std::string current_directory() {
  wchar_t* here = ::_wgetcwd(nullptr, 0);
  if (here == nullptr) return "";
  std::string text = narrow(here);
  std::free(here);
  return text;
}

}  // namespace platform

}  // namespace kz
