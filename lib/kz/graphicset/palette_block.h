// kz/graphicset/palette_block.h: the 96-byte palette block of a graphic-set file, at bytes 960..1055,
// right after terrain record 63. Its layout and the rules of moving it to and from the active
// palette are those of KZG_INPUT_PALLETE_ARRAY and KZG_OUTPUT_PALLETE_ARRAY:
//   file bytes    960..967   EGA codes of entries 8..15      984..1007   levels of entries 8..15
//                 968..975   EGA codes of entries 0..7      1008..1031   levels of entries 0..7
//                 976..983   960..967 again, not read       1032..1055   984..1007 again, not read
#pragma once

// Sets all 16 entries of the active palette from the block, EGA codes as stored. On a file that is
// not open the block reads as 99, 14 and zeros (the not-open mark), and that is what is loaded.
void KZR_LOAD_PALLETE(float FNUM);
// Writes the block of the active palette, lengthening a shorter file with zeros; the palette is
// not changed. Nothing on a file that is not open.
void KZR_SAVE_PALLETE(float FNUM);
