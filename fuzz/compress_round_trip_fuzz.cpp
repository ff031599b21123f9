// Any byte string of up to 65,535 bytes compresses into a section whose header describes it and
// which decodes back to the same bytes; the compressor makes byte for byte the section the plain
// exhaustive search makes.
//
// The input is the byte string itself; inputs longer than kLongestInput are skipped. Inputs a
// stream of more than 65,525 data bytes would hold are refused with kz::LimitError, and that is
// all that may be refused.
//
// The exhaustive search tries every distance at every position, so its time grows with the square
// of the input up to the window. kLongestInput is the window (4,096) plus the longest copy (256):
// every distance, a copy reaching past the window's end and one of the longest length all fit,
// and a larger input would only repeat what these show at many times the cost. (An input that is
// refused needs some 58,000 bytes that do not compress; the routine's tests give it one.)
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "kz/container/compressor.h"
#include "kz/container/decompressor.h"
#include "kz/container/sections.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"

namespace {

using kz::fuzz::check;

constexpr std::size_t kLongestInput = 4096 + 256;

unsigned xor_of(const kz::ByteArray& bytes) {
  unsigned x = 0;
  for (const std::uint8_t b : bytes.vec()) x ^= b;
  return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kLongestInput) return 0;
  kz::fuzz::fresh_files();
  const std::vector<std::uint8_t> input(data, data + size);

  kz::ByteArray packed{std::vector<std::uint8_t>(input)};
  kz::BitArray bits;
  KZD_SECTIONHEADER header{};
  try {
    KZD_COMPRESS(packed, bits, header);
  } catch (const kz::LimitError&) {
    check(packed.vec() == input, "a refused input is left as it was");
    return 0;
  }
  const std::size_t BITLEN = bits.size();
  check(header.UNPACKEDSIZE == size, "UNPACKEDSIZE is the input's size");
  check(header.LASTBITS == BITLEN % 8, "LASTBITS is the stream's length mod 8");
  check(header.SECTIONSIZE == BITLEN / 8 + 11, "SECTIONSIZE is the header and the data bytes");
  check(packed.size() + 10 == header.SECTIONSIZE, "the data bytes fill the section");
  check(header.CHECKSUM == xor_of(packed), "CHECKSUM is the XOR of the data bytes");
  check(header.RESERVED1 == 0 && header.RESERVED2 == 0, "the reserved fields are left alone");

  kz::ByteArray plain_packed{std::vector<std::uint8_t>(input)};
  kz::BitArray plain_bits;
  KZD_SECTIONHEADER plain_header{};
  kz::compress_plain(plain_packed, plain_bits, plain_header);
  check(plain_header == header && plain_packed == packed, "the compressor agrees with the plain search");
  check(plain_bits == bits, "the compressor writes the plain search's stream bits");

  // The section written into a DAT file reads back as the input, both ways.
  const float N = KZC_NEW_FILE("fuzz.dat");
  kz::ByteArray section{std::vector<std::uint8_t>(input)};
  KZD_ENCODE_SECTION(N, 0, section, 0.0f);
  check(section == packed, "writing a section stores the compressor's data bytes");
  check(KZD_SECTION_COUNT(N) == 1, "the DAT file holds one section");
  kz::ByteArray decoded;
  KZD_DECODE_SECTION(N, 0, decoded);
  check(decoded.vec() == input, "the section decodes to the input");
  return 0;
}
