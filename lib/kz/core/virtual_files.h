// kz/core/virtual_files.h: the table of eight virtual files, whole-file images held in memory.
// A handle is a float naming slot 0..7 (rounded, ties to even); -1 means no slot. A slot holds at
// most 262,145 bytes, positions 0..262144. Opening, creating and closing never clear a slot's store
// bytes, so bytes at and beyond the length are whatever an earlier file in the slot left there.
// A handle outside 0..7 throws kz::SubscriptError. Disk failures throw kz::DiskError, naming the
// file and the system's reason, before any slot changes.
//
// Reading opens a file for reading only, so read-only files, read-only mounts and running
// programs can be read. Only regular files are read: a FIFO, a device or a directory is refused.
//
// Saving is safe against other processes and signals:
// - The bytes go to a temporary file beside the target, which is then renamed over it: the
//   target is either the old file or the complete new one. When the name is a symbolic link, the
//   file it points to is the target (the link stays a link). A target with more than one hard
//   link is refused: renaming over one of its names would part it from the others, and writing it
//   in place could leave it cut short.
// - The rename happens under an exclusive lock on the target (see kz::FileLock), so a save
//   never lands in the middle of another process's read-modify-write of the same file.
// - The temporary file is created new and exclusively under an unpredictable name, never through
//   a link (kz::platform::NewFile), and while it exists its name is kept where a signal handler
//   can remove it (kz::remove_temporary_file), as are the names given to kz::RemovedOnSignal.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kz/core/platform.h"
#include "kz/core/table.h"

inline constexpr long KZC_NAME_WIDTH = 255;
inline constexpr long KZC_SLOT_CAPACITY = 262145;

struct KzcFileRecord {
  std::array<char, KZC_NAME_WIDTH> FNAME;  // cut to 255 characters and space-filled
  std::uint8_t ISOPEN;                     // 1 while the slot holds an open virtual file
  std::uint8_t SMALLENDIAN;                // 16-bit order: 0 high byte first, 1 low byte first
  std::uint32_t FLEN;                      // length in bytes
};

extern kz::Table<KzcFileRecord, 0, 7> KZC_FILES;
extern kz::SlotTable<kz::Table<std::uint8_t, 0, KZC_SLOT_CAPACITY - 1>, 0, 7> KZC_FILEDATA;

float KZC_FREEFILE();
// A new empty open virtual file named FILENAME; -1 when every slot is taken.
float KZC_NEW_FILE(const std::string& FILENAME);
// Reads the whole disk file into the lowest free slot. A missing file is created empty on disk
// first. -1 when every slot is taken (the disk file has still been created). A file longer than
// a slot is refused with kz::LimitError naming the file and the limit; no slot changes.
float KZC_OPEN_FILE(const std::string& FILENAME);
// Fills store positions 0..FLEN-1 of slot FNUM from the start of the disk file K, open for
// reading. A file that ends before FLEN bytes throws kz::DiskError naming the slot's file;
// the store is then as it was.
void KZC_LOAD_FILE(float FNUM, const kz::platform::InputFile& K);
// Lowest slot whose name field equals FILENAME in the field's form, open or not; -1 if none.
float KZC_FIND_FILE(const std::string& FILENAME);
// Writes the file to disk under its name less trailing spaces, replacing any file of that name
// (through a symbolic link, the file it points to), flushed to the disk before the rename; inside
// a kz::SaveTogether, the rename waits for its commit(). A failed
// or interrupted save never leaves a truncated file and never loses the earlier one. Nothing on a
// free slot.
void KZC_SAVE_FILE(float FILENUM);
void KZC_RENAME_FILE(float FILENUM, const std::string& FILENAME);
void KZC_CLOSE_FILE(float FILENUM);
float KZC_FILE_OPEN(float FILENUM);

namespace kz {
// The slot's record; throws kz::SubscriptError for a handle outside 0..7.
KzcFileRecord& file_record(float FILENUM);
// The name used on disk: the name field less its trailing spaces.
std::string disk_name(float FILENUM);
// The one wording of content too large for a virtual file, the end of its message: "N bytes; a
// virtual file holds at most 262145 bytes".
std::string beyond_a_virtual_file(std::uint64_t bytes);
bool file_exists(const std::string& name);

// Opens an existing regular file as KZC_OPEN_FILE does, but never creates one: a missing file
// throws kz::DiskError.
float open_existing_file(const std::string& FILENAME);
// The same with one open for the check and the read: a file that does not exist ("no such
// file", a dangling link included) gives no value and takes no slot; every other failure throws as
// open_existing_file does, and -1 is a full file table.
std::optional<float> open_file_if_present(const std::string& FILENAME);

// How a save treats its target.
struct SaveRules {
  // The flush to the disk before the rename. Left out, the target is still the old file or the new
  // one, but after a crash of the whole system the new one may be empty: for writing many files,
  // followed by one sync_file_system.
  bool flush = true;
  // For names a program makes inside a folder the user chose (dattool extract, gsettool unpack):
  // a symbolic link found at the name is itself replaced, never followed, so a link planted in
  // the folder cannot send the file elsewhere. Otherwise (a name the user gave) the file a link
  // points to is the target and the link stays a link.
  bool replace_links = false;
  // For a new file that must not replace anything (a run without --force): the target's name is
  // taken only while nothing has it, in one step at the rename (kz::platform::NewFile::place_new),
  // so that of two runs making the same file one is refused. Something at the name throws
  // kz::OutputExists.
  bool exclusive = false;
};

// A save refused because its name is taken (SaveRules::exclusive), or a run's check that found
// one of its names taken; PATH is the name.
struct OutputExists : DiskError {
  explicit OutputExists(const std::string& name) : DiskError(name + ": exists"), path(name) {}
  std::string path;
};

// KZC_SAVE_FILE under RULES. Whatever the rules, a target that is a folder is refused, and so is
// a file with more than one hard link (a save would part this name from the others).
void save_file(float FILENUM, const SaveRules& rules);
void save_file(float FILENUM, bool flush);
// The checks a save under RULES makes of NAME before it writes, alone: for a run that checks all
// its names before its first save.
void check_save_target(const std::string& name, const SaveRules& rules);

// Saves that land together: from construction to commit(), each save of a virtual file
// (KZC_SAVE_FILE, kz::save_file) is checked and written to its new file beside its target, and
// kept there; commit() moves them over their targets in the order they were saved. So every
// target is checked (a folder in the way, several hard links, a file the system will not let be
// replaced: kz::platform::check_replaceable) and every new file written before the first is
// moved. Each old file is kept under a second name until every move has succeeded: a move that
// still fails puts the earlier ones back (and removes the files that were new), so a refused or
// failed group leaves every name as it was. Two saves whose names lead to one file are refused,
// naming both, before the second is written. Destruction without commit() removes the new files
// and puts back what was moved. The rules given here hold for every save in the group; one group
// at a time. A group larger than kSavedAtOnce saves is moved in turns of that many, each staged
// whole before it moves, and the put-back covers them all.
class SaveTogether {
 public:
  explicit SaveTogether(const SaveRules& rules);
  SaveTogether(const SaveTogether&) = delete;
  SaveTogether& operator=(const SaveTogether&) = delete;
  ~SaveTogether();
  void commit();
  // Checks NAME as a target and writes BYTES to its new file (called by the save routines).
  void stage(const std::string& name, const std::uint8_t* bytes, std::size_t n);
  static constexpr std::size_t kSavedAtOnce = 24;

 private:
  struct Staged;
  struct Moved;
  void move_staged();
  void put_back() noexcept;
  SaveRules rules_;
  std::vector<Staged> staged_;
  std::vector<Moved> moved_;
};

// Flushes everything written to the file system that holds `path` to the disk.
void sync_file_system(const std::string& path);

// Gives a virtual file's slot back when the scope ends, however it ends. A handle of -1 holds
// nothing.
class FileLease {
 public:
  explicit FileLease(float FNUM) : FNUM_(FNUM) {}
  FileLease(const FileLease&) = delete;
  FileLease& operator=(const FileLease&) = delete;
  ~FileLease() {
    if (FNUM_ != -1) KZC_CLOSE_FILE(FNUM_);
  }

 private:
  float FNUM_;
};

}  // namespace kz
