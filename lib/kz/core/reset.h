// kz/core/reset.h: puts the core store back in its start-up state. Throws nothing.
#pragma once

namespace kz {

// Zeroes the virtual-file, image and settings tables and puts the value list's cursor back on its
// first item.
void reset_core_tables();

}  // namespace kz
