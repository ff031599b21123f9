// kz/container/decompressor.h: turns a section's packed stream back into bytes.
//
// A section's data bytes are unpacked into a bit array (one element per stream bit, the last data
// byte first, each byte from bit 0 upwards), and the tokens are decoded from the last output
// position down to 0. The decoder also reads the two forms the compressor never writes, a long
// copy of 1 byte and a long raw run of 264 bytes. CHECKSUM is not compared. Finding a section by
// its index, and the entry points that do (KZD_DECODE_SECTION, KZD_EXTRACT_SECTION,
// KZD_DECOMPRESS), are kz/container/sections.h's.
//
// Damaged sections never read or write outside an array: every access to the bit array and the
// output array is checked, and a token that would write below position 0, copy from beyond the
// last position or read past the end of the stream throws kz::SubscriptError; so do a SECTIONSIZE
// below 11 and a LASTBITS above 7. After such an error the output array holds what was decoded
// before it (the rest zero). A header beyond the store throws kz::SubscriptError as well.
#pragma once

#include "kz/container/stream_format.h"
#include "kz/core/table.h"

// Replaces BS by the stream bits of the section whose header is at POSIT, plus one 0 element.
void KZD_MAKEBITSTREAM(float FILENUM, float POSIT, kz::BitArray& BS);
// LASTBITS + 8 x (SECTIONSIZE - 11).
float KZD_BITSTREAM_SIZE(const KZD_SECTIONHEADER& THEAD);
// The next NUMBITS bits as an unsigned number, the first read the most significant.
float KZD_GET_BITS_NUMBER(const kz::BitArray& BS, float NUMBITS, float& CBIT);
float KZD_GET_BITS_BYTE(const kz::BitArray& BS, float& CBIT);
// Inserts a 0 at index 0; the array grows by one.
void KZD_SHIFT_ARRAY(kz::ByteArray& ARRY);

namespace kz {

// Decodes BS, the bit array of a section whose header is HEADR, into ARRY (UNPACKEDSIZE bytes).
void decompress_bits(const BitArray& BS, const KZD_SECTIONHEADER& HEADR, ByteArray& ARRY);

}  // namespace kz
