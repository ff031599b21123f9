#include "kz/core/virtual_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>

#include "kz/core/byte_access.h"
#include "support/fresh_state.h"

namespace {

using kz::test::read_file;
using kz::test::write_file;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using VirtualFiles = kz::test::FreshState;

void put_text(float f, const std::string& text) { KZC_PUT_STRING(f, 0, text); }

TEST_F(VirtualFiles, SlotsAreTakenLowestFirstAndReused) {
  for (int k = 0; k < 8; ++k) EXPECT_EQ(KZC_NEW_FILE("f" + std::to_string(k)), k);
  EXPECT_EQ(KZC_FREEFILE(), -1);
  EXPECT_EQ(KZC_NEW_FILE("more"), -1);
  EXPECT_EQ(KZC_OPEN_FILE("missing.bin"), -1);
  EXPECT_TRUE(std::filesystem::exists("missing.bin"));  // created, then closed again

  KZC_CLOSE_FILE(5);
  KZC_CLOSE_FILE(3);
  EXPECT_EQ(KZC_FILE_OPEN(3), 0);
  EXPECT_EQ(KZC_NEW_FILE("again"), 3);
  EXPECT_EQ(KZC_NEW_FILE("and again"), 5);
}

TEST_F(VirtualFiles, NewFileInAReusedSlotSeesTheOldBytesPastItsEnd) {
  const float f = KZC_NEW_FILE("old");
  put_text(f, "0123456789");
  KZC_SMALL_ENDIAN(f);
  KZC_CLOSE_FILE(f);
  const float g = KZC_NEW_FILE("new");
  ASSERT_EQ(g, f);
  EXPECT_EQ(KZC_FILES[0].FLEN, 0u);
  EXPECT_EQ(KZC_FILES[0].SMALLENDIAN, 0);
  EXPECT_EQ(KZC_GET_BYTE(g, 5), '5');
}

TEST_F(VirtualFiles, OpenReadsTheWholeFileAndCreatesAMissingOne) {
  write_file("level.lvl", {1, 2, 3, 250});
  const float f = KZC_OPEN_FILE("level.lvl");
  ASSERT_EQ(f, 0);
  EXPECT_EQ(KZC_FILES[0].FLEN, 4u);
  EXPECT_EQ(KZC_GET_BYTE(f, 3), 250);

  const float g = KZC_OPEN_FILE("nothing.lvl");
  ASSERT_EQ(g, 1);
  EXPECT_EQ(KZC_FILES[1].FLEN, 0u);
  EXPECT_TRUE(std::filesystem::exists("nothing.lvl"));
  EXPECT_EQ(std::filesystem::file_size("nothing.lvl"), 0u);
}

TEST_F(VirtualFiles, OpenRefusesAFileLargerThanASlotAndLeavesTheSlotFree) {
  write_file("fits.bin", std::vector<unsigned char>(262145, 7));
  EXPECT_EQ(KZC_OPEN_FILE("fits.bin"), 0);
  write_file("big.bin", std::vector<unsigned char>(262146, 7));
  EXPECT_THAT([] { KZC_OPEN_FILE("big.bin"); },
              ThrowsMessage<kz::LimitError>(
                  StrEq("\"big.bin\" is 262146 bytes; a virtual file holds at most 262145 bytes")));
  EXPECT_EQ(KZC_FREEFILE(), 1);
  EXPECT_EQ(KZC_FILES[1].ISOPEN, 0);
}

TEST_F(VirtualFiles, NamesAreCutTo255AndSavedWithoutTrailingSpaces) {
  const std::string long_name(300, 'n');
  const float f = KZC_NEW_FILE(long_name);
  put_text(f, "abc");
  KZC_SAVE_FILE(f);
  EXPECT_TRUE(std::filesystem::exists(std::string(255, 'n')));
  EXPECT_EQ(KZC_FIND_FILE(long_name), f);  // the probe is cut the same way

  const float g = KZC_NEW_FILE("spaced   ");
  put_text(g, "xyz");
  KZC_SAVE_FILE(g);
  EXPECT_EQ(read_file("spaced"), (std::vector<unsigned char>{'x', 'y', 'z'}));
  EXPECT_EQ(KZC_FIND_FILE("spaced"), g);  // trailing spaces are the field's filling
}

TEST_F(VirtualFiles, SaveReplacesAndRenameLeavesTheOldFile) {
  write_file("a.dat", std::vector<unsigned char>(100, 1));
  const float f = KZC_NEW_FILE("a.dat");
  KZC_SAVE_FILE(f);  // an empty virtual file replaces the longer disk file
  EXPECT_EQ(std::filesystem::file_size("a.dat"), 0u);

  put_text(f, "hello");
  KZC_SAVE_FILE(f);
  KZC_RENAME_FILE(f, "b.dat");
  KZC_SAVE_FILE(f);
  EXPECT_EQ(read_file("a.dat"), read_file("b.dat"));
  EXPECT_EQ(read_file("b.dat").size(), 5u);
  EXPECT_EQ(KZC_FIND_FILE("a.dat"), -1);
  EXPECT_EQ(KZC_FIND_FILE("b.dat"), f);

  put_text(f, "HELLO");
  KZC_CLOSE_FILE(f);  // closing does not save
  EXPECT_EQ(read_file("b.dat"), (std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 2)
      << "a.dat and b.dat, and no temporary file left behind";
}

TEST_F(VirtualFiles, FindComparesCaseAndNeverMatchesAnUnusedSlot) {
  const float f = KZC_NEW_FILE("Level.DAT");
  EXPECT_EQ(KZC_FIND_FILE("Level.DAT"), f);
  EXPECT_EQ(KZC_FIND_FILE("level.dat"), -1);
  EXPECT_EQ(KZC_FIND_FILE("x"), -1);  // slots 1..7 hold 255 zero bytes
  KZC_CLOSE_FILE(f);
  EXPECT_EQ(KZC_FIND_FILE("Level.DAT"), -1);
  EXPECT_EQ(KZC_FIND_FILE(""), f);  // a closed slot holds the empty name
}

TEST_F(VirtualFiles, FreeSlotIgnoresSaveAndRename) {
  KZC_RENAME_FILE(2, "ghost");
  KZC_SAVE_FILE(2);
  EXPECT_FALSE(std::filesystem::exists("ghost"));
  EXPECT_EQ(KZC_FILE_OPEN(2), 0);
}

TEST_F(VirtualFiles, AHandleOutsideTheTableIsASubscriptError) {
  for (float bad : {-1.f, 8.f, 7.5f}) {  // 7.5 rounds to 8
    SCOPED_TRACE(bad);
    EXPECT_THAT([&] { KZC_CLOSE_FILE(bad); },
                ThrowsMessage<kz::SubscriptError>(StrEq("Subscript out of range")));
  }
  EXPECT_EQ(KZC_FILE_OPEN(6.5f), 0);  // 6.5 rounds to 6
}

TEST_F(VirtualFiles, AFailedSaveKeepsTheEarlierFileAndTheVirtualFile) {
  write_file("pack.dat", {1, 2, 3});
  const float f = KZC_NEW_FILE("pack.dat");
  put_text(f, "new content");
  {
    // The disk refuses files above 4 bytes, as a full disk would refuse the write.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THAT([&] { KZC_SAVE_FILE(f); }, ThrowsMessage<kz::DiskError>(HasSubstr("\"pack.dat\"")));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
  }
  EXPECT_EQ(read_file("pack.dat"), (std::vector<unsigned char>{1, 2, 3}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1) << "no temporary file";
  EXPECT_EQ(KZC_FILES[0].FLEN, 11u);
  EXPECT_EQ(KZC_FILE_OPEN(f), 1);
  KZC_SAVE_FILE(f);  // the same virtual file saves once the disk takes it
  EXPECT_EQ(read_file("pack.dat").size(), 11u);
}

TEST_F(VirtualFiles, ASaveIntoAMissingDirectoryNamesTheFile) {
  const float f = KZC_NEW_FILE("no/such/dir/pack.dat");
  EXPECT_THAT([&] { KZC_SAVE_FILE(f); },
              ThrowsMessage<kz::DiskError>(HasSubstr("\"no/such/dir/pack.dat\"")));
}

}  // namespace
