// A user's program of the installed kz library: packs a file into section 0 of a new DAT file,
// saves it, opens the DAT file again and reads the section back; given a graphic set too, prints
// how many frames each of its objects has. Exits 0 when the bytes read back are the file's, 1
// otherwise or when a file cannot be read (none is created).
//   kz_consumer FILE OUT.dat [SET DATA]
#include <kz/core/version.h>
#include <kz/dat_file.h>
#include <kz/graphic_set_files.h>

#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::cerr << "usage: kz_consumer FILE OUT.dat [SET DATA]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "kz_consumer: " << argv[1] << ": cannot be read\n";
    return 1;
  }
  const std::vector<std::uint8_t> original((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
  try {
    kz::DatFile dat;
    dat.append(original);
    dat.save(argv[2]);

    const kz::DatFile again = kz::DatFile::open(argv[2]);
    const std::vector<std::uint8_t> back = again.section(0);
    std::cout << "kz " << kz::version << ": " << original.size() << " bytes, " << again.size()
              << " section, read back " << back.size() << " bytes\n";
    if (back != original) {
      std::cerr << "kz_consumer: the section read back differs from " << argv[1] << '\n';
      return 1;
    }
    if (argc == 5) {
      const kz::GraphicSet set = kz::GraphicSet::open(argv[3], argv[4]);
      for (const auto& object : set.objects()) {
        if (object) std::cout << "object " << object->index << ": " << object->frame_count << " frames\n";
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kz_consumer: " << e.what() << '\n';
    return 1;
  }
}
