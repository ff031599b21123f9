// dat_sections: a small tool on the kz library's object-style layer. Lists a DAT file's sections,
// or writes one section's bytes to a file, or packs a file as a new last section.
//   dat_sections list DAT
//   dat_sections get DAT INDEX OUT
//   dat_sections add DAT FILE
#include <kz/dat_file.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int list(const std::string& path) {
  const kz::DatFile dat = kz::DatFile::open(path);
  std::cout << path << ": " << dat.size() << " sections\n";
  for (std::size_t i = 0; i < dat.size(); ++i) {
    const kz::SectionInfo s = dat.info(i);
    std::printf("%4zu  offset %6zu  packed %5zu  unpacked %5zu  %s\n", i, s.offset, s.packed_size,
                s.unpacked_size, s.checksum_ok ? "ok" : "bad checksum");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "list") return list(args[1]);
    if (args.size() == 4 && args[0] == "get") {
      const std::vector<std::uint8_t> bytes = kz::DatFile::open(args[1]).section(std::stoul(args[2]));
      std::ofstream out(args[3], std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out.flush()) throw std::runtime_error(args[3] + ": cannot be written");
      return 0;
    }
    if (args.size() == 3 && args[0] == "add") {
      kz::DatFile dat = kz::DatFile::open(args[1]);
      dat.append(read_whole(args[2]));
      dat.save(args[1]);
      std::cout << args[1] << ": " << dat.size() << " sections\n";
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "dat_sections: " << e.what() << '\n';
    return 1;
  }
  std::cerr << "usage: dat_sections list DAT | get DAT INDEX OUT | add DAT FILE\n";
  return 2;
}
