// kz/core/byte_access.h: typed reads and writes on a virtual file.
// Positions count from 0 and, like handles, are rounded to the nearest whole number (ties to even).
// Reads return whatever the store holds, even past the file's length; writes past the end lengthen
// the file and zero-fill the gap. On a slot that is not open, reads give 0 or "" and writes do
// nothing. A position outside the store (below 0, or 262,145 and up) or a handle outside 0..7 throws
// kz::SubscriptError; what a write stored before that stays stored.
#pragma once
#include <string>

#include "kz/core/table.h"

// 16-bit values of FILENUM are low byte first from now on (high byte first is the default).
void KZC_SMALL_ENDIAN(float FILENUM);
void KZC_BIG_ENDIAN(float FILENUM);
// Called by every get and put with its position; leaves it as it is.
void KZC_ADJUST_POSITION(float& POSIT);
float KZC_GET_BYTE(float FILENUM, float POSIT);   // 0..255
float KZC_GET_SHORT(float FILENUM, float POSIT);  // 0..65535, in the file's byte order
std::string KZC_GET_STRING(float FILENUM, float POSIT, float SLEN);
// Fills every element of ARR from POSIT on. On a slot that is not open, element 0 becomes 99 and
// element 1 (if any) 14; the rest keep their values.
void KZC_GET_ARRAY(float FILENUM, float POSIT, kz::ByteArray& ARR);
// Makes position TLEN part of the file, zero-filling from the old end; below the end, nothing.
void KZC_PATCH_LENGTH(float FILENUM, float TLEN);
void KZC_PUT_BYTE(float FILENUM, float POSIT, float VALUE);   // low 8 bits of the rounded value
void KZC_PUT_SHORT(float FILENUM, float POSIT, float VALUE);  // low 16 bits, file's byte order
void KZC_PUT_STRING(float FILENUM, float POSIT, const std::string& VALUE);
void KZC_PUT_ARRAY(float FILENUM, float POSIT, const kz::ByteArray& ARR);
// Moves everything from POSIT to the end so that it starts at SHIFTTO. Moving up opens a
// zero-filled gap; moving down shortens the file. Expects 0 <= POSIT <= length and SHIFTTO >= 0.
void KZC_SHIFT_BYTES(float FILENUM, float POSIT, float SHIFTTO);
