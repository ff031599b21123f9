#include "kz/container/stream_format.h"

#include "kz/core/byte_access.h"
#include "kz/core/numbers.h"
#include "kz/core/virtual_files.h"

void KZD_GETHEADER(float FILENUM, float POSIT, KZD_SECTIONHEADER& VARB) {
  // An open file whose store holds the whole header at a whole position: its ten bytes read
  // directly, the same values as the reads below give. (Each read below rounds its own position,
  // so a position between two whole ones does not read ten bytes in a row.)
  const std::int64_t at = kz::whole(POSIT);
  const KzcFileRecord& file = kz::file_record(FILENUM);
  if (file.ISOPEN != 0 && static_cast<float>(at) == POSIT && at >= 0 &&
      at + kz::stream::kHeaderBytes <= KZC_SLOT_CAPACITY) {
    const std::uint8_t* const b = KZC_FILEDATA[kz::whole(FILENUM)].data() + at;
    const bool low_first = file.SMALLENDIAN != 0;
    auto u16 = [b, low_first](int k) {
      return static_cast<std::uint16_t>(low_first ? b[k] | b[k + 1] << 8 : b[k] << 8 | b[k + 1]);
    };
    VARB = {b[0], b[1], u16(2), u16(4), u16(6), u16(8)};
    return;
  }
  VARB.LASTBITS = kz::low8(KZC_GET_BYTE(FILENUM, POSIT));
  VARB.CHECKSUM = kz::low8(KZC_GET_BYTE(FILENUM, POSIT + 1));
  VARB.RESERVED1 = kz::low16(KZC_GET_SHORT(FILENUM, POSIT + 2));
  VARB.UNPACKEDSIZE = kz::low16(KZC_GET_SHORT(FILENUM, POSIT + 4));
  VARB.RESERVED2 = kz::low16(KZC_GET_SHORT(FILENUM, POSIT + 6));
  VARB.SECTIONSIZE = kz::low16(KZC_GET_SHORT(FILENUM, POSIT + 8));
}

void KZD_PUTHEADER(float FILENUM, float POSIT, const KZD_SECTIONHEADER& VARB) {
  KZC_PUT_BYTE(FILENUM, POSIT, VARB.LASTBITS);
  KZC_PUT_BYTE(FILENUM, POSIT + 1, VARB.CHECKSUM);
  KZC_PUT_SHORT(FILENUM, POSIT + 2, VARB.RESERVED1);
  KZC_PUT_SHORT(FILENUM, POSIT + 4, VARB.UNPACKEDSIZE);
  KZC_PUT_SHORT(FILENUM, POSIT + 6, VARB.RESERVED2);
  KZC_PUT_SHORT(FILENUM, POSIT + 8, VARB.SECTIONSIZE);
}
