// kz/core/errors.h: how the library's messages name what they are about. A file's name in a
// message stands in double quotes, "NAME", written by this one routine. Throws nothing but
// std::bad_alloc.
#pragma once
#include <string>

namespace kz {

// "NAME": the name between double quotes, as the messages about image files show it.
inline std::string quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace kz
