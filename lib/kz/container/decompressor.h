// kz/container/decompressor.h: turns a section's packed stream back into bytes.
//
// On the reference path a section's data bytes are unpacked into a bit array (one element per
// stream bit, the last data byte first, each byte from bit 0 upwards); the fast path reads the
// same bits straight from the data bytes. Either way the tokens are decoded from the last output
// position down to 0, and both share one checked decoder body. The decoder also reads the two forms the
// compressor never writes, a long copy of 1 byte and a long raw run of 264 bytes. CHECKSUM is not compared.
// Finding a section by its index, and the entry points that do (KZD_DECODE_SECTION, KZD_EXTRACT_SECTION,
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

// Decodes BS, the bit array of a section whose header is HEADR, into ARRY (UNPACKEDSIZE bytes):
// the reference the fast path below is held to.
void decompress_bits(const BitArray& BS, const KZD_SECTIONHEADER& HEADR, ByteArray& ARRY);

// The fast path: decodes the section whose header is at POSIT of virtual file FILENUM into ARRY
// (UNPACKEDSIZE bytes), with the bits read straight from the data bytes, as KZD_MAKEBITSTREAM and
// decompress_bits would, damaged sections included (the same error at the same token, the same
// bytes in ARRY). A SECTIONSIZE below 11, a LASTBITS above 7 or data bytes beyond the store throw
// kz::SubscriptError before ARRY changes. Keeps its own work buffer from one section to the next.
// Returns the stream bits left unread after the last token, which the decode ignores: 0 for every
// stream the compressor writes, -1 when the last token read the bit array's extra 0 element.
long decode_section_at(float FILENUM, float POSIT, ByteArray& ARRY);

// Empties the decoder's work buffer, keeping its memory for the next section. Throws nothing.
void reset_decoder_workspace();

}  // namespace kz
