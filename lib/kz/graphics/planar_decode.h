// kz/graphics/planar_decode.h: planar (bit-plane) image data in a virtual file into images of the
// image table, coloured from the active palette.
//
// The data is one continuous bit stream from byte POSIT: stream bit k is bit 7 - (k mod 8) of byte
// POSIT + floor(k / 8), so every byte is read from its most significant bit down. The stream holds
// DEPTH planes of W * H bits, plane 0 first, each plane row by row from the top and each row from
// the left; nothing separates rows or planes, so either may begin inside a byte. The bit of plane p
// for pixel (x, y) is stream bit p*W*H + y*W + x, and the pixel's palette index is the sum of 2^p
// over its set bits (plane 0 is the least significant). A mask plane is one plane in the same order
// at its own position: 1 keeps the pixel, 0 paints it the key colour (255, 0, 255), which no palette
// colour can be (4 * level is a multiple of 4).
//
// POSIT (like MASKLOC) is rounded to a whole position once; the data's bytes are the ones at the
// consecutive positions from there, even when POSIT lies halfway between two whole numbers.
//
// Images are made with KZC_NEW_IMAGE and belong to the caller. When the image table has no room for
// them the decoders return -1 at once and write nothing. A size, depth or frame count of 0 or below
// decodes nothing: the image is empty (and a width of 0 leaves its row free, as KZC_NEW_IMAGE does).
// Throws kz::SubscriptError for an index above 15 when that pixel is coloured (the pixels before it
// keep their colours), for a size beyond the image table's planes (at the first pixel outside), and
// for a byte beyond a virtual file's store. A file that is not open reads as zeros.
#pragma once

float KZG_EXTRACT_IMAGE(float WIDTH, float HEIGHT, float FILENUM, float POSIT, float DEPTH);
// Paints the key colour over every pixel of image K whose bit in the mask plane at POSIT is 0.
void KZG_APPLY_MASK(float K, float WIDTH, float HEIGHT, float FILENUM, float POSIT);
// KZG_EXTRACT_IMAGE, then the mask plane at MASKLOC (an absolute position) applied to it.
float KZG_EXTRACT_IMAGE_MASK(float WIDTH, float HEIGHT, float FILENUM, float POSIT, float MASKLOC,
                             float DEPTH);
// FRAMES frames of WIDTH x HEIGHT, frame i decoded from POSIT + i * GAP and stacked top to bottom
// into one new image of WIDTH x (HEIGHT * FRAMES), frame i at rows i * HEIGHT onwards. POSIT is
// advanced in the caller's variable by FRAMES * GAP. A MASKOFF above 0 is where each frame's mask
// plane lies, counted from the start of that frame's data (as graphic-set objects store a frame:
// colour planes, then the mask), and each frame is masked with it; with a MASKOFF of 0 or below
// the frames are decoded without a mask. The decode needs two free image slots, the result and one
// frame at a time; without them it returns -1 and leaves POSIT as it was.
float KZG_EXTRACT_IMAGE_MULTI(float WIDTH, float HEIGHT, float FILENUM, float& POSIT, float MASKOFF,
                              float GAP, float FRAMES, float DEPTH);
