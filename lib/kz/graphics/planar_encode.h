// kz/graphics/planar_encode.h: images of the image table back into planar data in a virtual file, in
// the bit layout the decoder reads (kz/graphics/planar_decode.h).
//
// Each pixel's levels floor(channel / 4) are matched against the active palette from entry 15
// down to 0; only an entry with all three levels equal counts (the EGA code is not compared), so
// of equal entries the highest wins, and a pixel that matches none, such as the key colour, is
// written as 0. In mask mode every matched pixel is written as 1 and every unmatched one as 0: with
// DEPTH 1 that is a mask plane, and further planes are all 0.
// POSIT is rounded to a whole position once and the bytes go to the consecutive positions from
// there, so a position the encoder returned (which may end in .5) can start the next call.
// Bytes are written with KZC_PUT_BYTE, which lengthens the file, only when all eight of their bits
// are known: when W * H * DEPTH is not a multiple of 8 the last bits are never written and the byte
// they would go to keeps its content. A file that is not open receives nothing.
#pragma once

// Writes DEPTH planes of image INUM (its size as recorded in KZC_IMAGES) from byte POSIT on; MODE 1
// selects mask output, any other value colour output. Returns POSIT + W * H * DEPTH / 8, not
// rounded: where the data ends, with a fraction when its last byte is incomplete. A DEPTH of 0 or
// below writes nothing and returns POSIT. An image handle outside 0..5, or a recorded size beyond
// the image's plane, throws kz::SubscriptError before anything is written.
float KZG_ENCODE_IMAGE(float INUM, float FILENUM, float POSIT, float DEPTH, float MODE);
