// tests/support/worked_sections.h: the sections of the worked examples, written out by hand once
// (headers high byte first, as the pack builder writes them), and the joining of them into a file.
#pragma once
#include <initializer_list>

#include "kz/core/table.h"

namespace kz::test {

// 0 bytes: LASTBITS 0, SECTIONSIZE 11, one zero data byte.
inline const ByteArray kEmptySection{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0B, 0x00};
// 41: 13 bits, 00 000 01000001.
inline const ByteArray kOneASection{0x05, 0x82, 0, 0, 0, 0x01, 0, 0, 0, 0x0C, 0x82, 0x00};
// ABCABCABCA: raw 41 43, raw 42, long copy of 5 at distance 3, raw 42 41; 78 bits.
inline const ByteArray kAbcSection{0x06, 0x76, 0,    0,    0,    0x0A, 0,    0,    0,    0x14,
                                   0x82, 0x42, 0x82, 0x00, 0x10, 0x34, 0x20, 0x61, 0x41, 0x10};
// ABABABAB: raw 42 41, a copy of 4 at distance 2, raw 42 41; 55 bits.
inline const ByteArray kAbabSection{0x07, 0xE5, 0,    0,    0,    0x08, 0,    0,   0,
                                    0x11, 0x82, 0x42, 0x84, 0x01, 0x60, 0x90, 0x50};
// 300 zeros: raw 00, long copies of 256 and 41 at distance 1, raw 00 00; 80 bits, so the last
// data byte is a zero filler. CHECKSUM 80 ^ 0A ^ 30 ^ FF ^ 60 = 25.
inline const ByteArray kZerosSection{0x00, 0x25, 0,    0,    0x01, 0x2C, 0,    0,    0,    0x15, 0x00,
                                     0x00, 0x80, 0x00, 0x0A, 0x30, 0x00, 0xFF, 0x60, 0x00, 0x00};

inline ByteArray join(std::initializer_list<ByteArray> parts) {
  ByteArray out;
  for (const ByteArray& p : parts) out.vec().insert(out.vec().end(), p.vec().begin(), p.vec().end());
  return out;
}

}  // namespace kz::test
