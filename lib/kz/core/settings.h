// kz/core/settings.h: two sets of up to 300 key/value strings, kept in settings text files.
// A settings handle is 0 or 1 (a float, rounded, ties to even); a handle outside them, like any
// entry outside 0..299, throws kz::SubscriptError. An entry whose key is empty is free, whatever
// its value. Keys are looked up without regard to ASCII case (A-Z match a-z, nothing else folds)
// and keep the case in which they were last set or read. Files go through one virtual file, taken
// and given back within the call.
//
// Read form: a line ends at byte 13 or 10, and a 13 or 10 directly after the one that ended a line
// belongs to the same line end (13 10, 10 13, 13 and 10 each end one line). Every space (byte 32)
// is dropped wherever it stands. The key is the text before the first "=", the value the text
// after the last "="; a line without "=" gives nothing. Each line with "=" fills the next entry
// from 0 on, in file order, even when its key is empty ("=5" uses up an entry that stays free).
// Written form: for each entry with a key, in entry order, key "=" value 13 10.
#pragma once
#include <cstdint>
#include <string>

#include "kz/core/table.h"

inline constexpr long KZC_INI_ENTRIES = 300;

extern kz::Table<std::uint8_t, 0, 1> KZC_INI;  // 1 while the handle is in use
// (handle, entry, field): field 0 is the key, field 1 the value.
extern kz::Table<kz::Table<kz::Table<std::string, 0, 1>, 0, KZC_INI_ENTRIES - 1>, 0, 1> KZC_INIDATA;

float KZC_FREEINI();
// A new set with all 300 entries empty; -1 when both handles are in use.
float KZC_NEW_INI();
// A new set filled from the file; a missing file is created empty and gives an empty set.
// -1, with no file opened or created, when both handles are in use or no virtual file is free.
// A file with more than 300 lines holding "=" is refused with kz::LimitError naming the file and
// the limit, before any handle is taken. Disk failures throw kz::DiskError, likewise.
float KZC_LOAD_INI(const std::string& FILENAME);
// Writes the set to the file in the written form, replacing it; returns the number of bytes
// written. -1, writing nothing, when no virtual file is free. A text longer than a virtual file
// (262,145 bytes) is refused with kz::LimitError before anything is written.
float KZC_SAVE_INI(float INUM, const std::string& FILENAME);
// Frees the handle; the entries are emptied when it is next given out.
void KZC_CLOSE_INI(float INUM);
// Lowest entry whose key equals LKEY ignoring ASCII case, or -1. The empty LKEY finds the lowest
// free entry.
float KZC_LOCATE_KEY(float INUM, const std::string& LKEY);
float KZC_FREE_KEY(float INUM);  // lowest free entry, or -1
void KZC_DELETE_KEY(float INUM, const std::string& LKEY);
// The value of the key, or "" when the key is missing.
std::string KZC_GET_INI_VALUE(float INUM, const std::string& LKEY);
// Sets the value of the key, which keeps its entry and takes LKEY's case; a missing key takes the
// lowest free entry. On a set whose 300 entries all have keys, a missing key is refused with
// kz::LimitError naming it and the limit; nothing changes.
void KZC_SET_INI_VALUE(float INUM, const std::string& LKEY, const std::string& PVAL);

namespace kz {

// KZC_LOAD_INI on a settings file's bytes held in memory, with no virtual file: a new set filled
// from TEXT, read in the read form. FILENAME only names the text in the refusal. -1 when both
// handles are in use; more than 300 lines holding "=" are refused with kz::LimitError naming
// FILENAME and the limit, before any handle is taken.
float load_ini(const ByteArray& TEXT, const std::string& FILENAME);

// The bytes KZC_SAVE_INI writes for set INUM, in the written form, built in memory with no virtual
// file; refused as KZC_SAVE_INI refuses (FILENAME only names the file in the refusal).
ByteArray settings_bytes(float INUM, const std::string& FILENAME);

}  // namespace kz
