// kz/container/fast_decompressor.h: decodes a section with its bits read straight from the data bytes.
//
// The result is the one of unpacking the bits into a bit array (KZD_MAKEBITSTREAM) and decoding
// that (KZD_DECOMPRESS), damaged sections included: the same kz::SubscriptError at the same token,
// with the output array holding the same bytes. Tokens that lie wholly inside the stream and the
// output are decoded in bulk; a token that may not, and every one after it, is decoded bit by bit
// and byte by byte with every access checked, as the bit-array path does.
#pragma once

#include "kz/core/table.h"

namespace kz {

// Decodes the section whose header is at POSIT of virtual file FILENUM into ARRY (UNPACKEDSIZE
// bytes). A SECTIONSIZE below 11, a LASTBITS above 7 or data bytes beyond the store throw
// kz::SubscriptError before ARRY changes.
void decode_section_at(float FILENUM, float POSIT, ByteArray& ARRY);

}  // namespace kz
