// The ZIP archive writer, read back by Python's zipfile (an independent reader) where it is present,
// and its CRC-32 against known values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kz/core/table.h"
#include "kz/core/zip_archive.h"
#include "support/files.h"
#include "support/fresh_state.h"

namespace {

TEST(ZipArchive, Crc32OfKnownInputs) {
  const std::string check = "123456789";
  EXPECT_EQ(kz::crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  EXPECT_EQ(kz::crc32(nullptr, 0), 0u);
  const std::vector<std::uint8_t> zeros(32, 0);
  EXPECT_EQ(kz::crc32(zeros.data(), zeros.size()), 0x190A55ADu);
}

TEST(ZipArchive, LayoutOfOneEntry) {
  const std::vector<std::uint8_t> zip = kz::zip_archive({{"a.bin", {1, 2, 3}}});
  // local header 30 + name 5 + data 3, central entry 46 + name 5, end record 22
  ASSERT_EQ(zip.size(), 30u + 5 + 3 + 46 + 5 + 22);
  EXPECT_EQ(std::vector<std::uint8_t>(zip.begin(), zip.begin() + 4),
            (std::vector<std::uint8_t>{'P', 'K', 3, 4}));
  EXPECT_EQ(std::string(zip.begin() + 30, zip.begin() + 35), "a.bin");
  EXPECT_EQ(std::vector<std::uint8_t>(zip.begin() + 35, zip.begin() + 38),
            (std::vector<std::uint8_t>{1, 2, 3}));
  // the end record: one entry, the directory's size and its offset
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(zip[end + 10], 1);
  EXPECT_EQ(zip[end + 12], 46 + 5);
  EXPECT_EQ(zip[end + 16], 38);
  EXPECT_EQ(kz::zip_archive({{"a.bin", {1, 2, 3}}}), zip);  // the same bytes every time
  EXPECT_EQ(kz::zip_archive({}).size(), 22u);
}

using ZipArchiveRead = kz::test::FreshState;

TEST_F(ZipArchiveRead, PythonZipfileReadsEveryEntryBack) {
#ifdef _WIN32
  GTEST_SKIP() << "Python's zipfile is called as a Linux program";
#endif
  if (std::system("/usr/bin/python3 -c 'import zipfile' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  std::vector<kz::ZipEntry> entries;
  for (int i = 0; i < 300; ++i) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(i * 7));
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 31 + i);
    char name[16];
    std::snprintf(name, sizeof name, "%03d.bin", i);
    entries.push_back({name, bytes});
  }
  const std::string dir = scratch().string();
  const std::string path = dir + "/all.zip";
  const std::vector<std::uint8_t> zip = kz::zip_archive(entries);
  kz::test::write_file(path, std::vector<unsigned char>(zip.begin(), zip.end()));
  // testzip() checks every CRC; the names and contents are printed as a checksum list to compare.
  const std::string script =
      "import zipfile,sys,zlib\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist(): print(i.filename, i.file_size, zlib.crc32(z.read(i)), i.date_time)\n";
  const std::string listing = dir + "/listing.txt";
  ASSERT_EQ(std::system(("/usr/bin/python3 -c '" + script + "' " + path + " > " + listing).c_str()), 0);
  std::ifstream in(listing);
  std::string line;
  for (const kz::ZipEntry& e : entries) {
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, e.name + " " + std::to_string(e.bytes.size()) + " " +
                        std::to_string(kz::crc32(e.bytes.data(), e.bytes.size())) + " (1980, 1, 1, 0, 0, 0)");
  }
  EXPECT_FALSE(std::getline(in, line));
}

TEST(ZipArchive, RefusesMoreEntriesThanAZipCounts) {
  EXPECT_THROW(kz::zip_archive(std::vector<kz::ZipEntry>(65536)), kz::LimitError);
}

}  // namespace
