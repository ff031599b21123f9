// kz/core/platform.h: every call the library makes to the operating system, behind one small
// interface with one implementation per system (platform_posix.cpp, platform_windows.cpp). The
// rest of the library reaches files only through these routines. Names are UTF-8 text everywhere;
// a system whose calls take other names converts them at the call.
//
// What it promises, on every system:
// - Failures throw kz::DiskError worded "cannot WHAT \"NAME\": REASON", where REASON is the
//   system's reason in the library's one wording for it (system_reason), so a message reads the
//   same whichever system gave it.
// - Reading opens a file for reading only, never waits on a FIFO or a device, and refuses what is
//   not a regular file.
// - Saving (NewFile) writes a new file beside its target, created new and exclusively under a
//   name nobody can predict and never through a link, then moves it over the target in one step:
//   the target is either the old file or the complete new one. A signal or console event that
//   ends the program removes the new file (see the removal list below).
// - FileLock is an exclusive lock among processes that also lock: it waits for the holder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kz {

namespace platform {

// The failures every system words alike (the words are in platform.cpp, kept in one place);
// each side maps its own error codes onto them, and words any other code as the system does.
enum class Reason {
  missing,        // "No such file or directory"
  exists,         // "File exists"
  denied,         // "Permission denied"
  read_only,      // "Read-only file system"
  no_space,       // "No space left on device"
  too_large,      // "File too large"
  is_directory,   // "Is a directory"
  not_directory,  // "Not a directory"
  name_too_long,  // "File name too long"
  link_loop,      // "Too many levels of symbolic links"
  busy,           // "Device or resource busy"
  in_use,         // "Text file busy": held open by another program
  io,             // "Input/output error"
};
const char* reason_text(Reason reason);

// The reason the last failed system call of this thread gave, in the library's wording.
std::string system_reason();

// Throws kz::DiskError "cannot WHAT \"NAME\": REASON" with the reason of the last failed call, or
// the one given.
[[noreturn]] void fail(const std::string& what, const std::string& name);
[[noreturn]] void fail(const std::string& what, const std::string& name, const std::string& reason);

enum class FileKind {
  missing,      // nothing has that name
  unreachable,  // the system refused to look (FileStatus::reason says why)
  regular,
  directory,
  link,  // only from link_status: a symbolic link
  fifo,
  char_device,
  block_device,
  socket,
  other,
};

// Which file a name leads to: equal identities are one file under two names.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileKind kind = FileKind::missing;
  std::uint64_t size = 0;
  std::uint64_t links = 0;   // hard links (names) of the file
  unsigned permissions = 0;  // the file's permission bits, where the system has them
  FileIdentity identity;
  std::string reason;  // for FileKind::unreachable
};

// What NAME names, following symbolic links.
FileStatus status(const std::string& name);
// What NAME names; a symbolic link is reported as FileKind::link, not followed.
FileStatus link_status(const std::string& name);
// "a directory", "a FIFO", ...: the kind as a message says it (kz::not_regular_file).
const char* kind_text(FileKind kind);

// The file a name leads to through symbolic links: the name itself when it is no link or names
// nothing. A relative link is read from the folder that holds it. More than 40 links in a row
// throws, naming NAME, as "cannot write". LAST, when given, receives what the result names (as
// link_status tells it).
std::string resolve_links(const std::string& name, FileStatus* last = nullptr);

// A file open for reading only, from construction to destruction.
class InputFile {
 public:
  // Opens NAME; with CREATE, a missing file is first created empty. Throws "cannot open". Given
  // MISSING, a name that leads to nothing (no such file, a dangling link) is no failure: *MISSING
  // becomes true and no file is open (status and read_at must not be called); otherwise false.
  InputFile(const std::string& name, bool create, bool* missing = nullptr);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();
  // What the open file is; throws "cannot read \"NAME\"".
  FileStatus status() const;
  // Reads up to N bytes at OFFSET into BYTES; returns how many, 0 at the end. A failure throws
  // "cannot read \"SHOWN\"".
  std::size_t read_at(std::uint8_t* bytes, std::size_t n, std::uint64_t offset,
                      const std::string& shown) const;

 private:
  std::string name_;
  std::intptr_t handle_ = -1;
};

// The name programs put in their new files' names (below); "kz" until a program sets its own.
void set_program_name(const std::string& name);

// Called once, with the file's or folder's name, when a lock (FileLock, FolderLock) has waited
// about a second for another program; null (the default) for nothing.
void set_lock_wait_notice(void (*notice)(const std::string& name));

// The new content of TARGET, written under a temporary name beside it (in its folder) until
// replace() moves it over TARGET. Messages name SHOWN, the name the caller knows the target by.
// Destruction removes the temporary file unless replace() moved it.
//
// The temporary file is created new and exclusively (never opened through a link, never an
// existing file) under ".kzsave-PROGRAM-" and twelve random letters and digits; while it exists
// this process holds a lock on it, and its name is on the removal list of the signal handler. A
// program killed outright (SIGKILL, a power cut) leaves it behind: the first new file a run makes
// in a folder removes the ones of its own program there that no process holds and that are more
// than five seconds old (younger ones may be a file that another run has made but not yet locked).
class NewFile {
 public:
  NewFile(const std::string& target, const std::string& shown);
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();
  void write(const std::uint8_t* bytes, std::size_t n);
  // Gives the file the permission bits of REPLACED, the file it replaces; without one a new file
  // keeps what it was made with (read and write for all, less the process's mask).
  void set_permissions(const FileStatus* replaced);
  // Flushes the file's bytes to the disk.
  void flush();
  // Closes the file and moves it over the target in one step: the name TARGET itself is
  // replaced, whatever it was (a symbolic link is replaced, not followed).
  void replace();
  // Closes the file and moves it to the target only when nothing has that name, in one step
  // (renameat2 with RENAME_NOREPLACE or link() on Linux, MoveFileExW without replacing on
  // Windows), so that of two programs making the same new file one finds it taken. False, with the
  // new file left to destruction, when the name is taken; other failures throw.
  bool place_new();
  const std::string& target() const { return target_; }

 private:
  std::string target_;
  std::string shown_;
  std::intptr_t handle_ = -1;
  int place_ = -1;  // on the removal list
};

// True when A and B name one file (the same file, or the same name in the same folder for a
// file not yet there), after following symbolic links.
bool same_file(const std::string& a, const std::string& b);
// True when two names of files in one folder name the same file there: the same bytes on POSIX,
// the same letters whatever their case on Windows.
bool same_name_in_folder(const std::string& a, const std::string& b);

// Why NAME cannot be the name of one file inside a folder on this system, or "" when it can. It
// must be one bare name: not empty, not "." or "..", no folder separator ("/", and on Windows "\\"
// too) and no NUL byte; on Windows also no ":" (a drive or a stream of a file), no character that
// Windows keeps out of names (control characters, < > " | ? *), no dot or space at the end (Windows
// drops them), and not a device's name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any
// extension).
std::string bare_name_fault(const std::string& name);
// The device a path's last name stands for on this system whatever folder it is in ("AUX" for
// "aux.dat" on Windows), or "" when it stands for none (always on POSIX).
std::string device_name(const std::string& path);

// The one rule for the names a program makes for its own files inside a folder the user chose
// (the levels of packbuilder --extract, the sections of dattool extract, the files of gsettool
// unpack and preview): NAME must be one bare file name (bare_name_fault), otherwise this throws
// kz::DiskError "cannot write \"PATH\": REASON"; whatever is at the name counts as taken, a
// symbolic link too, even one that leads nowhere; and replacing it replaces the link itself, never
// the file it points to (kz::SaveRules::replace_links).
struct NameInFolder {
  std::string path;  // DIR joined with NAME
  FileStatus there;  // what the name holds now, a link as itself (link_status)
  bool taken() const { return there.kind != FileKind::missing && there.kind != FileKind::unreachable; }
};
NameInFolder name_in_folder(const std::string& dir, const std::string& name);

// Checks, before anything is replaced, that a save can replace the file NAME holds (THERE, as
// link_status tells it): throws kz::DiskError "cannot write \"SHOWN\": REASON" for a folder, a file
// the system will not let be replaced (immutable or append-only on Linux; on Windows read-only,
// "Permission denied", or held open by another program without sharing, "Text file busy").
void check_replaceable(const std::string& name, const FileStatus& there, const std::string& shown);

// Gives the file at NAME (a symbolic link itself, not followed) a second name beside it, made new
// under ".kzsave-PROGRAM-" and twelve random letters and digits, and returns it: the old file kept
// while a save replaces NAME, put back by rename_file(kept, NAME) if a later save fails. Where
// the file system has no hard links the file is moved there instead. Throws kz::DiskError "cannot
// write \"SHOWN\": REASON".
std::string keep_old_file(const std::string& name, const std::string& shown);

// Renames FROM over TO; false with the reason kept (system_reason) when it fails.
bool rename_file(const std::string& from, const std::string& to);
// Removes NAME if it is there; failures are ignored.
void remove_file(const std::string& name) noexcept;
// Makes the folder DIR and any missing folders above it, and returns the folders it made, the
// topmost first (none when DIR was there). Throws kz::DiskError "DIR: cannot make the directory:
// REASON", after removing what it made, when a part of DIR is no folder or cannot be made.
std::vector<std::string> make_directories(const std::string& dir);
// Removes the folder DIR if it is empty; failures are ignored.
void remove_directory(const std::string& dir) noexcept;
// Flushes everything written to the file system that holds PATH to the disk.
void sync_file_system(const std::string& path);
// The names in the folder DIR ("" for the current one), without "." and "..", in the order the
// system gives them; none when DIR cannot be read.
std::vector<std::string> folder_names(const std::string& dir);
// The whole command line as the system gave it, UTF-8, on a system whose programs split it into
// words themselves (Windows); "" on POSIX, where the shell has split it.
std::string command_line();

// Makes DIR the current folder. Returns "" or the system's reason for refusing.
std::string change_directory(const std::string& dir);
// The current folder, or "" when the system cannot say it.
std::string current_directory();

}  // namespace platform

// Removes the temporary file of every save in progress (kz::platform::NewFile) and every file
// named by a kz::RemovedOnSignal. Async-signal-safe: for a handler of a signal (or console event) that ends
// the program.
void remove_temporary_file() noexcept;

// Names a file that kz::remove_temporary_file removes, from construction to destruction (which
// only forgets the name): for files written under a temporary name that are renamed over their
// targets together once all are complete, so that a signal ending the program leaves none behind.
// At most kRemovedOnSignal names at a time; one more, or a name longer than the system's longest
// path, throws kz::LimitError naming the file.
inline constexpr int kRemovedOnSignal = 32;
class RemovedOnSignal {
 public:
  explicit RemovedOnSignal(const std::string& path);
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;
  ~RemovedOnSignal();

 private:
  int place_;
};

// An exclusive advisory lock on the file a path names, from construction to destruction; it waits
// while another process holds it. A process that reads a file, changes it and saves it holds one
// from before the read until after the save, so two such processes take turns and neither loses
// the other's change. A save takes one for its rename unless this process already holds one on
// the target.
//
// The lock is on the file itself, not on its name: a save renames a new file over the name, so a
// process that was waiting for the lock may wake holding the lock of a file that no longer has
// that name. After each wait the lock checks that the path still names the file it locked (same
// identity) and otherwise starts again on the file the path names now. Locking the file rather
// than the folder keeps processes that edit different files of one folder apart and covers every
// name of the file, and it needs no lock file left beside the target. A path that names no
// regular file that can be opened for reading locks nothing (held() is false): there is nothing
// there whose content could be lost.
class FileLock {
 public:
  // Locks the file PATH names; SHOWN is the name the wait notice gives.
  explicit FileLock(const std::string& path);
  FileLock(const std::string& path, const std::string& shown);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  bool held() const { return handle_ != -1; }
  // True when this process holds a lock on the file `path` names now.
  static bool held_on(const std::string& path);

 private:
  std::intptr_t handle_ = -1;
  platform::FileIdentity identity_;
  FileLock* next_ = nullptr;  // the other locks this process holds
};

// An exclusive lock on a folder among the programs that lock it, from construction to destruction;
// it waits while another process holds it. A run that writes a set of files into a folder holds
// it from its first look at the folder to its last rename, so two such runs take turns and the
// folder ends up holding one run's files, whole. On POSIX it is flock(2) on the folder itself; a
// system that cannot lock a folder locks a file of its own inside it. A folder that cannot be
// opened throws kz::DiskError "cannot lock".
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir);
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  std::intptr_t handle_ = -1;
};

}  // namespace kz
