// The DAT file as a value, against what dattool writes and reads for the same files.
#include "kz/dat_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "support/files.h"
#include "support/fresh_state.h"
#include "support/level_files.h"
#include "support/run_program.h"

namespace kz::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

// Holds the same levels twice, as files for dattool to read and as vectors in levels_ for the
// library, so that both sides work from equal input and their output can be compared byte for
// byte.
class DatFileTest : public FreshState {
 protected:
  // Three levels of unlike sizes, written as a.lvl, b.lvl, c.lvl; the empty level is e.lvl.
  void SetUp() override {
    // This override replaces the base version, so the base has to be called by hand, and before
    // the files below are written by relative name into the directory the test runs in.
    FreshState::SetUp();
    levels_ = {level_like(1), level_bytes(2, 1, 300), level_bytes(3, 2, 5)};
    const char* names[] = {"a.lvl", "b.lvl", "c.lvl"};
    for (std::size_t i = 0; i < levels_.size(); ++i) write_file(names[i], levels_[i]);
    write_file("e.lvl", {});
  }
  // Runs dattool and fails with its error output if the exit code is not 0. ASSERT_EQ returns from
  // this helper only, so the calling test carries on, and later mismatches may just be the result
  // of this first failure.
  static void dattool(const std::vector<std::string>& args) {
    const RunResult r = run_program(KZ_DATTOOL, args, "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  std::vector<Bytes> levels_;
};

TEST_F(DatFileTest, SectionsAndBytesAreWhatDattoolPacksAndExtracts) {
  // The empty file is packed last so that section 3 covers a section with no unpacked bytes.
  dattool({"pack", "p.dat", "a.lvl", "b.lvl", "c.lvl", "e.lvl"});
  dattool({"extract", "p.dat", "out"});
  const DatFile dat = DatFile::open("p.dat");
  ASSERT_EQ(dat.size(), 4u);
  EXPECT_EQ(dat.bytes(), read_file("p.dat"));
  const char* extracted[] = {"out/000.bin", "out/001.bin", "out/002.bin", "out/003.bin"};
  for (std::size_t i = 0; i < dat.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dat.section(i), read_file(extracted[i]));
  }
  EXPECT_EQ(dat.section(0), levels_[0]);
  EXPECT_TRUE(dat.section(3).empty());

  // The header facts as dattool list --json gives them: offset, SECTIONSIZE, UNPACKEDSIZE.
  const RunResult list = run_program(KZ_DATTOOL, {"list", "p.dat"}, "");
  // Sections lie back to back from the start of the file, so each offset is the sum of the packed
  // sizes before it, and after the last section the sum must equal the file length.
  std::size_t offset = 0;
  for (std::size_t i = 0; i < dat.size(); ++i) {
    const SectionInfo info = dat.info(i);
    EXPECT_EQ(info.index, i);
    EXPECT_EQ(info.offset, offset);
    EXPECT_EQ(info.unpacked_size, dat.section(i).size());
    EXPECT_TRUE(info.checksum_ok);
    EXPECT_LE(info.lastbits, 7u);
    char line[96];
    // Rebuilds the row as dattool prints it, column widths and line end included, so a change to
    // the tool's table layout has to be repeated here.
    std::snprintf(line, sizeof line, "%5zu  %6zu  %5zu  %8zu  ok\n", i, info.offset, info.packed_size,
                  info.unpacked_size);
    EXPECT_THAT(list.out, HasSubstr(line));
    offset += info.packed_size;
  }
  EXPECT_EQ(offset, dat.bytes().size());
}

TEST_F(DatFileTest, EditsGiveTheBytesOfDattoolsVerbs) {
  dattool({"pack", "p.dat", "a.lvl", "b.lvl", "c.lvl"});
  DatFile built;
  for (const Bytes& level : levels_) built.append(level);
  EXPECT_EQ(built.bytes(), read_file("p.dat"));
  // One section alone is the same bytes as in the file.
  const Bytes packed = read_file("p.dat");
  const SectionInfo one = built.info(1);
  const auto from = packed.begin() + static_cast<long>(one.offset);
  // A section's bytes do not depend on its neighbours, so compressing level 1 alone must give
  // exactly the slice that info(1) marks out.
  EXPECT_EQ(compress(levels_[1]), Bytes(from, from + static_cast<long>(one.packed_size)));

  struct Case {
    const char* verb;
    std::size_t index;
    const char* file;  // null for delete
  };
  // The file has three sections, 0 to 2. Insert at 3 is therefore the position just after the last
  // one, which is allowed, while replace and delete stop at 2.
  const Case cases[] = {{"replace", 1, "c.lvl"}, {"replace", 2, "e.lvl"}, {"insert", 0, "b.lvl"},
                        {"insert", 3, "a.lvl"},  {"delete", 0, nullptr},  {"delete", 2, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + " " + std::to_string(c.index));
    // Removed first: mingw's copy_file refuses to overwrite a file that has more than one name.
    std::filesystem::remove("q.dat");
    std::filesystem::copy_file("p.dat", "q.dat");
    // Opened before dattool rewrites q.dat, so that the tool and the object each apply the edit
    // once to the same starting bytes. Opened afterwards, the object would apply it a second time.
    DatFile dat = DatFile::open("q.dat");
    const std::string index = std::to_string(c.index);
    const std::string verb = c.verb;
    if (verb == "delete") {
      dattool({"delete", "q.dat", index});
      dat.erase(c.index);
    } else {
      dattool({verb, "q.dat", index, c.file});
      const Bytes data = read_file(c.file);
      verb == "replace" ? dat.replace(c.index, data) : dat.insert(c.index, data);
    }
    EXPECT_EQ(dat.bytes(), read_file("q.dat"));
    dat.save("r.dat");
    EXPECT_EQ(read_file("r.dat"), read_file("q.dat"));
  }
  // Deleting every section leaves the empty file dattool leaves.
  DatFile dat = DatFile::open("p.dat");
  while (dat.size() > 0) dat.erase(0);
  EXPECT_TRUE(dat.bytes().empty());
}

TEST_F(DatFileTest, DamageAndBadIndicesNameTheFileAndTheSection) {
  dattool({"pack", "p.dat", "a.lvl", "b.lvl", "c.lvl"});
  Bytes bytes = read_file("p.dat");
  const DatFile whole = DatFile::from_bytes(bytes, "p.dat");
  // Taken from the undamaged file, because it is used further down to find a byte inside section
  // 1.
  const std::size_t second = whole.info(1).offset;

  // Cut inside the last section: refused at once, naming the section the walk stops at.
  Bytes cut(bytes.begin(), bytes.end() - 3);
  write_file("cut.dat", cut);
  try {
    DatFile::open("cut.dat");
    FAIL() << "a cut file opened";
  } catch (const Error& e) {
    EXPECT_EQ(e.file(), "cut.dat");
    EXPECT_EQ(e.section(), 2);
    EXPECT_THAT(e.what(), HasSubstr("cut.dat: section 2: SECTIONSIZE"));
    // The cut removes only the tail of section 2, so its offset in the whole file still holds, and
    // the bytes left are the cut length less that offset.
    EXPECT_THAT(e.reason(), HasSubstr("reaches past the end of the file (" +
                                      std::to_string(cut.size() - whole.info(2).offset) + " bytes left)"));
  }

  // A data byte of section 1 changed: the file opens, section 1 alone is refused.
  bytes[second + 12] ^= 0x40;
  DatFile damaged = DatFile::from_bytes(bytes, "bad.dat");
  // Each section has its own checksum, so opening succeeds and the damage is reported for section
  // 1 alone, while 0 and 2 still decode.
  EXPECT_FALSE(damaged.info(1).checksum_ok);
  EXPECT_EQ(damaged.section(0), levels_[0]);
  EXPECT_EQ(damaged.section(2), levels_[2]);
  try {
    damaged.section(1);
    FAIL() << "a damaged section decoded";
  } catch (const Error& e) {
    EXPECT_EQ(e.section(), 1);
    EXPECT_THAT(e.what(), HasSubstr("bad.dat: section 1: CHECKSUM"));
  }
  // Replacing it repairs the file.
  damaged.replace(1, levels_[1]);
  // Packing the same level again gives the same bytes, so the file ends up identical to the
  // undamaged one, not merely readable.
  EXPECT_EQ(damaged.bytes(), whole.bytes());

  EXPECT_THROW(damaged.section(3), IndexError);
  // Insert accepts an index equal to the section count, here 3, so 4 is the first one it must
  // refuse.
  EXPECT_THROW(damaged.insert(4, levels_[0]), IndexError);
  EXPECT_THROW(DatFile().erase(0), IndexError);
  try {
    damaged.replace(3, levels_[0]);
    FAIL() << "an index past the end was replaced";
  } catch (const IndexError& e) {
    EXPECT_STREQ(e.what(), "bad.dat: index 3 is outside 0 to 2");
  }

  // Too much to pack: refused, the file as it was.
  const Bytes before = damaged.bytes();
  // A refused append must leave nothing behind, so both the bytes and the section count are
  // compared afterwards.
  EXPECT_THROW(damaged.append(Bytes(65536, 7)), Error);
  EXPECT_EQ(damaged.bytes(), before);
  EXPECT_EQ(damaged.size(), 3u);
}

TEST_F(DatFileTest, FilesThatCannotBeReadOrWrittenAreFileErrors) {
  try {
    DatFile::open("missing.dat");
    FAIL();
  } catch (const FileError& e) {
    EXPECT_TRUE(e.missing());
    EXPECT_EQ(e.file(), "missing.dat");
  }
  EXPECT_FALSE(std::filesystem::exists("missing.dat"));  // not created
  // A folder stands where a file is expected, so both opening and saving fail. Since the path does
  // exist, missing() has to be false, unlike for missing.dat above.
  std::filesystem::create_directory("folder");
  EXPECT_THROW(DatFile::open("folder"), FileError);
  DatFile dat;
  dat.append(levels_[0]);
  try {
    dat.save("folder");
    FAIL();
  } catch (const FileError& e) {
    EXPECT_FALSE(e.missing());
    EXPECT_EQ(e.file(), "folder");
  }
  EXPECT_THROW(dat.save("ends in a space "), FileError);
  EXPECT_THROW(DatFile::from_bytes(Bytes(262146, 0), "big"), Error);
}

TEST_F(DatFileTest, SectionsCompressAndDecompressAlone) {
  for (const Bytes& level : levels_) {
    const Bytes section = compress(level);
    EXPECT_EQ(decompress(section), level);
    Bytes longer = section;
    // The input must be exactly one section: even a single extra zero byte after valid data is
    // refused rather than ignored.
    longer.push_back(0);
    EXPECT_THROW(decompress(longer), Error);
  }
  EXPECT_THROW(decompress(Bytes{1, 2, 3}), Error);
}

TEST_F(DatFileTest, ThreadsShareTheTables) {
  // Filled before any thread starts and only read by them after that, so it needs no lock.
  DatFile dat;
  for (const Bytes& level : levels_) dat.append(level);
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so no two threads write to the same memory. A
  // vector<bool> would not do here, as it may pack neighbouring flags into one byte.
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        DatFile own;
        // Four threads share three levels, so threads 0 and 3 pack and unpack the same one, while
        // the others work on different data at the same time.
        own.append(levels_[static_cast<std::size_t>(t % 3)]);
        const bool same =
            dat.section(static_cast<std::size_t>(t % 3)) == levels_[static_cast<std::size_t>(t % 3)] &&
            own.section(0) == levels_[static_cast<std::size_t>(t % 3)];
        good[static_cast<std::size_t>(t)] += same ? 1 : 0;
      }
    });
  }
  // All threads are joined before the counts are read. A thread destroyed while still joinable
  // would also end the program.
  for (std::thread& th : threads) th.join();
  EXPECT_THAT(good, ::testing::Each(50));
}

}  // namespace
}  // namespace kz::test
