// kz/container/compressor.h: turns a byte array into the packed stream of one section and the header
// values that describe it.
//
// The input is worked from its last position down to 0. At each position the search looks for the
// longest earlier-produced copy (distances 1 to 4,096, never past the end of the input, extended
// byte by byte down to position 2 at the lowest and to 256 bytes at the most; among equal lengths
// the smallest distance). A copy of 2 or more is written as a copy token; otherwise the byte joins
// the raw buffer, which is written as one raw-run token when it holds 263 bytes, before each copy,
// once position 8 has been dealt with, and at the end. So the byte at the last position and the
// bytes at positions 1 and 0 are always raw.
//
// Tokens become bits in one token writer, whatever keeps the bits: the reference path writes them
// one per element of a bit array (KZD_MAKE_BITS_NUMBER) and packs them with KZD_MAKE_BYTESTREAM;
// KZD_COMPRESS finds its copies with the fast search (kz/container/match_finder.h), keeps the bits
// eight to a byte and moves them into the data bytes in one pass. The packing puts the stream into
// the data bytes from the last data byte towards the first, each byte filled from bit 0 upwards;
// the last data byte takes the first BITLEN mod 8 bits, or none at all (a zero filler) when that
// is 0.
//
// An empty input gives the section of 0 bytes: LASTBITS 0, SECTIONSIZE 11, one zero data byte.
// An input over 65,535 bytes or a stream over 65,525 data bytes throws kz::LimitError naming the
// limit, with ARRY and HEADR as they were. Out-of-range array accesses throw kz::SubscriptError.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "kz/container/stream_format.h"
#include "kz/core/table.h"

// Replaces ARRY by the section's data bytes and BS by the stream bits; sets LASTBITS, CHECKSUM,
// UNPACKEDSIZE and SECTIONSIZE of HEADR and leaves the reserved fields alone.
void KZD_COMPRESS(kz::ByteArray& ARRY, kz::BitArray& BS, KZD_SECTIONHEADER& HEADR);
// Writes the BFPOS pending bytes of BUFFER as one raw run at CBIT and empties the buffer; nothing
// when BFPOS is 0.
void KZD_EMPTY_COMPRESSION_BUFFER(float& BFPOS, const kz::ByteArray& BUFFER, float& CBIT, kz::BitArray& BS);
// Writes the NUMBITS low bits of VALUE (a 16-bit number), highest first, at CBIT; BS grows as
// needed.
void KZD_MAKE_BITS_NUMBER(float VALUE, float& CBIT, kz::BitArray& BS, float NUMBITS);
void KZD_MAKE_BITS_BYTE(float VALUE, float& CBIT, kz::BitArray& BS);
// Replaces ARRY by SECTIONSIZE - 10 data bytes holding the bits of BS, with LASTBITS of HEADR
// bits in the last data byte.
void KZD_MAKE_BYTESTREAM(const kz::BitArray& BS, kz::ByteArray& ARRY, const KZD_SECTIONHEADER& HEADR);
float KZD_CHECKSUM(const kz::ByteArray& ARRY);  // 0..255

namespace kz {

// The exhaustive search at position p of `in`: every distance from 1 up, each candidate extended
// byte by byte. Plain and slow on purpose: it is the reference any faster search must agree with.
Match plain_longest_match(const ByteArray& in, long p);

// The whole compression with the plain search, the same contract as KZD_COMPRESS. It stays
// callable on its own so that a faster KZD_COMPRESS can be checked against it byte for byte.
void compress_plain(ByteArray& ARRY, BitArray& BS, KZD_SECTIONHEADER& HEADR);

// The fast path alone: compresses `in` (at most 65,535 bytes; the caller checks) into the
// section's data bytes, which replace `data`, and returns the stream's length in bits (BITLEN).
// When `bits` is given it is replaced by the stream, one bit per element, BITLEN elements. An
// empty input gives no bits and the one zero filler byte. Works in kz::codec_workspace.
long compress_fast(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& data, BitArray* bits);

// KZD_COMPRESS without the bit array and with the input only read: the section's data bytes
// replace `data` and its header is returned (reserved fields 0). The same refusals, with `data`
// as it was.
KZD_SECTIONHEADER compress_section(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& data);

}  // namespace kz
