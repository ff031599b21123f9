// kz/graphics/palette_files.h: palettes as the text files paint programs read and write.
//
// A GIMP palette (.gpl, read by GIMP, Aseprite and Krita) is the line "GIMP Palette", optional
// "Name:" and "Columns:" lines and "#" comments, then one colour a line: red, green and blue as
// decimal numbers 0..255 separated by blanks, then an optional name. A JASC palette (.pal, Paint
// Shop Pro's, read by most pixel editors) is the lines "JASC-PAL", "0100", the colour count, then
// that many lines "r g b". Lines end at 13 10 or at 10. The writers end lines as each program
// does: 10 for GIMP, 13 10 for JASC.
//
// Refusals throw kz::LimitError naming the file, the line and what was expected.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kz/core/table.h"

namespace kz {

using RgbColour = std::array<std::uint8_t, 3>;

// NAMES, one for each colour, are written after the colours in the GIMP palette.
ByteArray gimp_palette_bytes(const std::vector<RgbColour>& colours, const std::vector<std::string>& names,
                             const std::string& title);
ByteArray jasc_palette_bytes(const std::vector<RgbColour>& colours);

// Reads a GIMP or JASC palette, told apart by the first line. Refused: any other first line, a
// colour line that is not three numbers 0..255, a JASC count that is not a whole decimal number
// (leading zeros allowed, any number of colours) or not the number of colour lines that follow.
std::vector<RgbColour> read_palette_text(const ByteArray& bytes, const std::string& file);

}  // namespace kz
