// kz/graphics/reset.h: puts the palette tables back in their start-up state.
// Throws kz::SubscriptError when the value list has fewer than 96 items left to read.
#pragma once

namespace kz {

// Zeroes the four palette tables, then fills the two default palettes from the built-in value
// list, which must stand at its first item (kz::reset_core_tables puts it there).
void reset_graphics_tables();

}  // namespace kz
