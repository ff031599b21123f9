// kz/startup.h: the state of a program just started, and the lock that shares it between threads.
// Sits above every layer, since it resets them all. Throws nothing.
#pragma once
#include <mutex>

namespace kz {

// Zeroes every shared table of the library and redoes the start-up fill: the value list's cursor
// back on its first item, the default palettes filled from it; the codec's working buffers are
// emptied (their memory kept, as nothing in them can change a result). Every program calls it
// before it uses the library; tests and fuzz targets call it before each case.
void reset_tables();

// The library's tables are process-wide and unguarded: two threads may not call its routines at
// once. The object-style layer (kz/dat_file.h, kz/graphic_set_files.h, kz/level_pack.h) holds this
// lock, the one recursive mutex of the process, for as long as it uses the tables, and so may be
// used from several threads. A program that calls the routines of the layers below from a thread
// while another uses the object-style layer holds it around those calls too.
class TablesLock {
 public:
  // Takes the lock; the first holder in a process where reset_tables() was never called calls it,
  // so that the layer works on tables as a fresh start has them.
  TablesLock();
  TablesLock(const TablesLock&) = delete;
  TablesLock& operator=(const TablesLock&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

}  // namespace kz
