// kz/container/decompressor.h: reads sections of a DAT virtual file back into bytes.
//
// A section's data bytes are unpacked into a bit array (one element per stream bit, the last data
// byte first, each byte from bit 0 upwards), and the tokens are decoded from the last output
// position down to 0. The decoder also reads the two forms the compressor never writes, a long
// copy of 1 byte and a long raw run of 264 bytes. CHECKSUM is not compared.
//
// Damaged sections never read or write outside an array: every access to the bit array and the
// output array is checked, and a token that would write below position 0, copy from beyond the
// last position or read past the end of the stream throws kz::SubscriptError; so do a SECTIONSIZE
// below 11 and a LASTBITS above 7. After such an error the output array holds what was decoded
// before it (the rest zero). A header beyond the store throws kz::SubscriptError as well.
#pragma once

#include "kz/container/sections.h"
#include "kz/core/table.h"

// Replaces ARRY by the UNPACKEDSIZE decompressed bytes of section SECTION. An index below 0 or at
// or beyond the section count gives an empty ARRY.
void KZD_DECODE_SECTION(float FILENUM, float SECTION, kz::ByteArray& ARRY);
// A new virtual file named "t" and its handle (t3 for slot 3) holding the decompressed section
// from position 0, or -1 when no slot is free. The section is decoded before the slot is taken,
// so a damaged section leaves the file table as it was.
float KZD_EXTRACT_SECTION(float FILENUM, float SECTION);
// Replaces BS by the stream bits of the section whose header is at POSIT, plus one 0 element.
void KZD_MAKEBITSTREAM(float FILENUM, float POSIT, kz::BitArray& BS);
// LASTBITS + 8 x (SECTIONSIZE - 11).
float KZD_BITSTREAM_SIZE(const KZD_SECTIONHEADER& THEAD);
// Reads the header of section SECTION and decodes BS, that section's bit array, into ARRY.
void KZD_DECOMPRESS(const kz::BitArray& BS, kz::ByteArray& ARRY, float FILENUM, float SECTION);
// The next NUMBITS bits as an unsigned number, the first read the most significant.
float KZD_GET_BITS_NUMBER(const kz::BitArray& BS, float NUMBITS, float& CBIT);
float KZD_GET_BITS_BYTE(const kz::BitArray& BS, float& CBIT);
// Inserts a 0 at index 0; the array grows by one.
void KZD_SHIFT_ARRAY(kz::ByteArray& ARRY);

namespace kz {

// KZD_DECODE_SECTION through the bit array: KZD_MAKEBITSTREAM, then KZD_DECOMPRESS. The same
// result and errors as KZD_DECODE_SECTION, kept callable as the reference it is checked against.
void decode_section_plain(float FILENUM, float SECTION, ByteArray& ARRY);

}  // namespace kz
