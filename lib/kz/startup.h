// kz/startup.h: the state of a program just started. Sits above every layer, since it resets them
// all. Throws nothing.
#pragma once

namespace kz {

// Zeroes every shared table of the library and redoes the start-up fill: the value list's cursor
// back on its first item, the default palettes filled from it; the codec's working buffers are
// emptied (their memory kept, as nothing in them can change a result). Every program calls it
// before it uses the library; tests and fuzz targets call it before each case.
void reset_tables();

}  // namespace kz
