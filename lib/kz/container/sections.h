// kz/container/sections.h: the sections of a DAT virtual file, each a 10-byte header and its packed
// compressed stream (kz/container/stream_format.h), stored back to back from position 0 with
// nothing before, between or after. Section i + 1 starts at the start of section i plus its
// SECTIONSIZE; a header whose SECTIONSIZE is 0 ends every walk as if the data ended there.
// Sections are numbered from 0 in file order.
//
// The 16-bit fields follow the virtual file's byte order. Nothing here is cached: each operation
// walks the headers once, afresh from position 0 (kz::walk_sections), except the appends that
// take the end from the caller (kz::append_file_section). On a file that is not open every read
// gives 0 and every write is ignored, so the count and every location are 0. Reading a header
// beyond the store throws kz::SubscriptError; kz::walk_sections reports it instead.
#pragma once
#include <cstdint>
#include <vector>

#include "kz/container/stream_format.h"
#include "kz/core/table.h"

namespace kz {

// A section that would make its DAT file longer than a virtual file holds; the message names the
// DAT file, the length it would reach and the limit.
struct DatFullError : LimitError {
  using LimitError::LimitError;
};

// A section as the walk finds it: its index, where its header starts, and the header.
struct SectionPlace {
  long index = 0;
  long offset = 0;
  KZD_SECTIONHEADER header{};
};

// The first header that cannot start a sound section: one whose section is not wholly inside the
// file or holds no data byte.
enum class LayoutFault {
  none,
  header_cut,      // fewer than 10 bytes of the file are left for the header
  size_zero,       // SECTIONSIZE 0, while bytes of the file remain
  size_too_small,  // SECTIONSIZE 1 to 10: no data byte
  past_end,        // the section reaches past the end of the file
};

// One walk through a DAT file's headers.
struct SectionWalk {
  // Every section the section routines count (KZD_SECTION_COUNT of them, in order), including
  // those from the first fault on: a walk stops only at a zero SECTIONSIZE or the end of the data.
  std::vector<SectionPlace> sections;
  long end = 0;               // where the walk stops: KZD_SECTION_LOCATION at the count
  bool beyond_store = false;  // it stopped at a header reaching beyond the store, which the
                              // section routines would read and throw kz::SubscriptError at
  // The first fault: sections 0 to sound - 1 are whole and inside the file; section `sound`,
  // at fault_offset, is not. With LayoutFault::none every section is sound and ends the file.
  long sound = 0;
  LayoutFault fault = LayoutFault::none;
  long fault_offset = 0;
  long left = 0;  // the file's bytes from fault_offset on
  long size = 0;  // the SECTIONSIZE there (for size_too_small and past_end)
};

// Walks the sections of FILENUM once from position 0. Never throws for an open file: a header
// beyond the store ends the walk with beyond_store set. An empty file has no section and no fault.
SectionWalk walk_sections(float FILENUM);

// What a sound section's header and data bytes show, without decoding and with decoding.
struct SectionFaults {
  bool lastbits_above_max = false;  // LASTBITS above 7
  bool checksum_differs = false;    // CHECKSUM is not the XOR of the data bytes
  std::uint8_t computed = 0;        // the XOR of the data bytes
  bool does_not_decode = false;     // the stream leaves its bits or its UNPACKEDSIZE bytes
  // The stream holds bits past its last token: its UNPACKEDSIZE bytes are decoded before its data
  // ends (a section whose UNPACKEDSIZE was lowered, to 0 say, decodes to what is left of it).
  // The decoder ignores such bits; no compressor output has any.
  long bits_past_end = 0;
  bool any() const { return lastbits_above_max || checksum_differs || does_not_decode || bits_past_end > 0; }
};

// LASTBITS and CHECKSUM of section `s` (one of the walk's sound sections) against its data bytes,
// and, when `decode` is set and LASTBITS is at most 7, whether it decodes and how many of its
// stream bits lie past its last token.
SectionFaults check_section(float FILENUM, const SectionPlace& s, bool decode);

// KZD_EXTRACT_SECTION for the section whose header is at POSIT, as the walk gives it: no walk.
// BITS_PAST_END, when given, receives the stream bits left after the last token (as
// SectionFaults::bits_past_end; -1 counts as 0).
float extract_section_at(float FILENUM, float POSIT, long* bits_past_end = nullptr);

// KZD_ENCODE_FILE (FILENUM, count, SOURCE, 0) without the walk: SOURCE becomes a new last section
// at END, the end of the last section (KZD_SECTION_LOCATION at the count; 0 for a new file), which
// the caller keeps and which moves past the new section. The same refusals, with the file and END
// unchanged.
void append_file_section(float FILENUM, float& END, float SOURCE);

}  // namespace kz

// Where section SECTION starts; for the index equal to the count, the end of the last section
// (the file's length), where a new last section goes. The walk stops at a zero SECTIONSIZE and at
// the end of the file's data, so an index beyond the count locates where the count does.
float KZD_SECTION_LOCATION(float FILENUM, float SECTION);
// A last section that reaches past the end of the file still counts.
float KZD_SECTION_COUNT(float FILENUM);
// Opens NEWLEN zero bytes where SECTION starts, moving it and the later sections up; nothing
// moves when SECTION starts at or past the end.
void KZD_MAKE_SECTION_SPACE(float FILENUM, float SECTION, float NEWLEN);
// Removes SECTION; later sections move down. A last section that reaches past the end is cut at
// its start. An index at or beyond the count changes nothing.
void KZD_DELETE_SECTION(float FILENUM, float SECTION);

// Compresses ARRY and stores it as section SECTION: OVERWRITE not 0 replaces that section (and
// becomes 1 in the caller's variable), 0 inserts before it. At the count the section is appended
// either way. On return ARRY holds the packed data bytes. Refused with kz::LimitError, before the
// file changes and with ARRY as it was: an input over 65,535 bytes or a stream over 65,525 data
// bytes (the message names the limit), and a result longer than a virtual file holds
// (kz::DatFullError, naming the DAT file).
void KZD_ENCODE_SECTION(float FILENUM, float SECTION, kz::ByteArray& ARRY, float& OVERWRITE);
// As above, with the whole of virtual file SOURCE (its length, from position 0) as the input.
void KZD_ENCODE_FILE(float FILENUM, float SECTION, float SOURCE, float& OVERWRITE);

// For callers whose OVERWRITE is a fixed value rather than a variable of their own.
inline void KZD_ENCODE_SECTION(float FILENUM, float SECTION, kz::ByteArray& ARRY, float&& OVERWRITE) {
  KZD_ENCODE_SECTION(FILENUM, SECTION, ARRY, OVERWRITE);
}
inline void KZD_ENCODE_FILE(float FILENUM, float SECTION, float SOURCE, float&& OVERWRITE) {
  KZD_ENCODE_FILE(FILENUM, SECTION, SOURCE, OVERWRITE);
}

// Replaces ARRY by the UNPACKEDSIZE decompressed bytes of section SECTION (kz/container/
// decompressor.h tells how damage is met). An index below 0 or at or beyond the section count
// gives an empty ARRY.
void KZD_DECODE_SECTION(float FILENUM, float SECTION, kz::ByteArray& ARRY);
// A new virtual file named "t" and its handle (t3 for slot 3) holding the decompressed section
// from position 0, or -1 when no slot is free. The section is decoded before the slot is taken,
// so a damaged section leaves the file table as it was.
float KZD_EXTRACT_SECTION(float FILENUM, float SECTION);
// Reads the header of section SECTION and decodes BS, that section's bit array, into ARRY.
void KZD_DECOMPRESS(const kz::BitArray& BS, kz::ByteArray& ARRY, float FILENUM, float SECTION);

namespace kz {

// KZD_DECODE_SECTION through the bit array: KZD_MAKEBITSTREAM, then KZD_DECOMPRESS. The same
// result and errors as KZD_DECODE_SECTION, kept callable as the reference it is checked against.
void decode_section_plain(float FILENUM, float SECTION, ByteArray& ARRY);

}  // namespace kz
