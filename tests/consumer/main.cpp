// A user's program of the installed kz library: packs a file into section 0 of a new DAT file,
// saves it, opens the DAT file again and reads the section back. Prints the sizes and exits 0
// when the bytes read back are the file's, 1 otherwise.
//   kz_consumer FILE OUT.dat
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include <kz/container/sections.h>
#include <kz/core/table.h>
#include <kz/core/version.h>
#include <kz/core/virtual_files.h>
#include <kz/startup.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kz_consumer FILE OUT.dat\n";
    return 2;
  }
  kz::reset_tables();  // every program's first call: the tables as a fresh start has them
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> original((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
  try {
    const float level = KZC_OPEN_FILE(argv[1]);
    const float dat = KZC_NEW_FILE(argv[2]);
    KZD_ENCODE_FILE(dat, 0, level, 0);
    KZC_SAVE_FILE(dat);
    KZC_CLOSE_FILE(dat);
    KZC_CLOSE_FILE(level);

    const float again = KZC_OPEN_FILE(argv[2]);
    kz::ByteArray back;
    KZD_DECODE_SECTION(again, 0, back);
    const float sections = KZD_SECTION_COUNT(again);
    KZC_CLOSE_FILE(again);

    std::cout << "kz " << kz::version << ": " << original.size() << " bytes, " << sections
              << " section, read back " << back.size() << " bytes\n";
    if (back.vec() != original) {
      std::cerr << "kz_consumer: the section read back differs from " << argv[1] << '\n';
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kz_consumer: " << e.what() << '\n';
    return 1;
  }
}
