// The pack builder under faults, end to end on the built program: killed at a random point, a disk
// that refuses a write, an operator's bad answers or a closed input, level files too large to
// pack. Each ends with a clear message or a clean kill, never a crash, and no DAT file saved
// before it, and no DAT file of the same name from before the run, is lost or cut short.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kz/core/platform.h"
#include "support/fresh_state.h"
#include "support/levels.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kz::test::dattool;
using kz::test::noise_level;
using kz::test::packbuilder;
using kz::test::read_file;
using kz::test::RunFaults;
using kz::test::RunResult;
using kz::test::write_file;
using ::testing::HasSubstr;
using Bytes = std::vector<unsigned char>;
using Fault = kz::test::FreshState;

// Every file of the current directory by name, with its bytes.
std::map<std::string, Bytes> files_here() {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(".")) {
    files[entry.path().filename().string()] = read_file(entry.path());
  }
  return files;
}

std::map<std::string, Bytes> dat_files_here() {
  std::map<std::string, Bytes> dats;
  for (auto& [name, bytes] : files_here()) {
    if (fs::path(name).extension() == ".dat") dats[name] = bytes;
  }
  return dats;
}

// Makes `dir`, writes `files` into it and makes it the working directory.
void enter_new_directory(const fs::path& dir, const std::map<std::string, Bytes>& files) {
  fs::create_directory(dir);
  fs::current_path(dir);
  for (const auto& [name, bytes] : files) write_file(name, bytes);
}

TEST_F(Fault, KilledAtRandomPointsLeavesEveryDatFileWholeOldOrNew) {
  // Four ranks of 30 levels, five to a DAT file: 24 DAT files, each saved as soon as it is full.
  const std::string answers = "PACK\n4\n30\n5\n2\n";
  std::map<std::string, Bytes> levels;
  for (int rank = 1; rank <= 4; ++rank) {
    for (int n = 1; n <= 30; ++n) {
      levels[kz::test::level_name(rank, n)] = noise_level(static_cast<std::uint32_t>(rank * 100 + n), 25000);
    }
  }
  enter_new_directory(scratch() / "uninterrupted", levels);
  const auto start = std::chrono::steady_clock::now();
  const auto whole_run = packbuilder({}, answers);
  const auto run_time = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(whole_run.exit_code, 0) << whole_run.err;
  const std::map<std::string, Bytes> finished = dat_files_here();
  ASSERT_EQ(finished.size(), 24u);

  // Each killed run starts among the DAT files of an earlier run, which it replaces one by one.
  std::map<std::string, Bytes> before = levels;
  for (const auto& [name, bytes] : finished) before[name] = Bytes{'o', 'l', 'd', ' ', 'D', 'A', 'T'};
  std::mt19937 random(20240611);
  const auto run_us = std::chrono::duration_cast<std::chrono::microseconds>(run_time).count();
  for (int trial = 0; trial < 6; ++trial) {
    const std::chrono::microseconds kill_after{std::uniform_int_distribution<long long>(0, run_us)(random)};
    SCOPED_TRACE("killed after " + std::to_string(kill_after.count()) + " us of a " + std::to_string(run_us) +
                 " us run");
    fs::current_path(scratch());
    enter_new_directory(scratch() / ("killed" + std::to_string(trial)), before);
    const auto killed = packbuilder({}, answers, RunFaults{.kill_after = kill_after});
    EXPECT_TRUE(killed.signal == kz::test::kKillSignal || killed.exit_code == 0);

    const std::map<std::string, Bytes> left = dat_files_here();
    ASSERT_EQ(left.size(), finished.size()) << "a DAT file appeared or went missing";
    bool old_seen = false;
    for (const auto& [name, bytes] : finished) {  // in the order they are saved
      SCOPED_TRACE(name);
      const Bytes& now = left.at(name);
      if (now == bytes) {
        EXPECT_FALSE(old_seen) << "a DAT file was saved before an earlier one";
      } else {
        EXPECT_EQ(now, before.at(name)) << "a DAT file is neither whole nor the one before";
        old_seen = true;
      }
    }
  }
}

TEST_F(Fault, DiskRefusingAWriteNamesTheFileAndKeepsEarlierAndExistingDatFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no limit on file sizes (RLIMIT_FSIZE) to make the disk refuse a write";
#else
  // One level to a DAT file; the second level is incompressible and far larger than the limit.
  const std::map<std::string, Bytes> levels = {{"0101.lvl", noise_level(1, 400)},
                                               {"0102.lvl", noise_level(2, 20000, 256)},
                                               {"0103.lvl", noise_level(3, 400)}};
  const std::string answers = "P\n1\n3\n1\n2\n";
  enter_new_directory(scratch() / "unlimited", levels);
  ASSERT_EQ(packbuilder({}, answers).exit_code, 0);
  const Bytes first_dat = read_file("P000.dat");
  ASSERT_LT(first_dat.size(), 4096u);

  const Bytes existing = {'a', 'n', ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'P', '0', '0', '1'};
  fs::current_path(scratch());
  std::map<std::string, Bytes> before = levels;
  before["P001.dat"] = existing;
  enter_new_directory(scratch() / "limited", before);
  const auto result = packbuilder({}, answers, RunFaults{.file_size_limit = 4096});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "packbuilder: cannot write \"P001.dat\": File too large\n");
  EXPECT_THAT(result.out, ::testing::EndsWith("P001.dat\n  Level 2 \n"));
  const std::map<std::string, Bytes> left = files_here();
  EXPECT_EQ(left.at("P000.dat"), first_dat);
  EXPECT_EQ(left.at("P001.dat"), existing);
  EXPECT_EQ(left.count("P002.dat"), 0u);
  EXPECT_EQ(left.size(), levels.size() + 2) << "a file other than the levels and the DAT files was left";
#endif
}

TEST_F(Fault, BadAnswersAndAClosedInputGetAClearMessageAndNoCrash) {
  const std::string ended = "packbuilder: standard input ended before an answer to ";
  struct Case {
    const char* what;
    const char* answers;
    int exit_code;
    const char* shown;  // a part of standard output
    std::string err;
  };
  const Case cases[] = {
      {"input closed mid-dialogue", "P\n1\n", 2, "Levels per rank? (-1 to choose per rank) ",
       ended + "\"Levels per rank? (-1 to choose per rank)\"\n"},
      {"input closed at the per-rank question", "P\n1\n-1\n1\n1\n", 2, "Levels for rank  0 ? ",
       ended + "\"Levels for rank  0 ?\"\n"},
      {"answers that are not numbers", "P\nabc\n1\n1 1\n1\n1\n1\n", 0,
       "Number of ranks? abc\nRedo from start\nNumber of ranks? 1\n"
       "Levels per rank? (-1 to choose per rank) 1 1\nRedo from start\n",
       ""},
      {"no levels per DAT file", "P\n1\n1\n0\n1\n1\n", 0,
       "(-1 for no limit) 0\nLevels per DAT file must be -1 (no limit) or 1 or more.\n", ""},
      {"half a level per DAT file", "P\n1\n1\n0.5\n1\n1\n", 0,
       "(-1 for no limit) 0.5\nLevels per DAT file must be -1 (no limit) or 1 or more.\n", ""},
      {"a negative number of styles", "P\n1\n1\n1\n-3\n1\n", 0,
       "Number of styles? -3\nNumber of styles must be 0 or more.\n", ""},
      {"more ranks than a float counts", "P\n1e9\n1\n1\n1\n1\n", 0,
       "Number of ranks? 1e9\nNumbers must lie between -16777216 and 16777216.\n", ""},
      {"more styles than a float counts", "P\n1\n1\n1\n1e12\n1\n", 0,
       "Number of styles? 1e12\nNumbers must lie between -16777216 and 16777216.\n", ""},
  };
  write_file("0101.lvl", kz::test::level_bytes(1, 0, 40));  // the one level of every plan here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = packbuilder({}, c.answers);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_THAT(result.out, HasSubstr(c.shown));
    EXPECT_EQ(result.err, c.err);
    if (c.exit_code == 0) {
      EXPECT_THAT(result.out, HasSubstr("Style counts:"));
    }
  }
}

TEST_F(Fault, LevelFilesTooLargeToPackEndTheRunNamingTheFileAndKeepEarlierDatFiles) {
  struct Case {
    const char* what;
    Bytes bad;  // 0201.lvl, packed after rank 1 has been saved as P000.dat
    const char* err;
  };
  const Case cases[] = {
      {"more bytes than a section unpacks to", noise_level(4, 65536),
       "packbuilder: 0201.lvl cannot be packed: "},
      {"a stream longer than a section holds", noise_level(5, 65535, 256),
       "packbuilder: 0201.lvl cannot be packed: "},
      {"more bytes than a virtual file holds", noise_level(6, 262146),
       "packbuilder: \"0201.lvl\" is 262146 bytes; a virtual file holds at most 262145 bytes\n"},
  };
  const std::map<std::string, Bytes> rank_one = {{"0101.lvl", noise_level(1, 3000)}};
  enter_new_directory(scratch() / "rank_one", rank_one);
  ASSERT_EQ(packbuilder({}, "P\n1\n1\n1\n2\n").exit_code, 0);
  const Bytes first_dat = read_file("P000.dat");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::current_path(scratch());
    std::map<std::string, Bytes> levels = rank_one;
    levels["0201.lvl"] = c.bad;
    levels["0201.lvl"][27] = 9;  // a style with no counter: no warning says it was packed
    enter_new_directory(scratch() / c.what, levels);
    const auto result = packbuilder({}, "P\n2\n1\n1\n2\n");
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err, ::testing::StartsWith(c.err));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_THAT(result.err, ::testing::AnyOf(HasSubstr("65535"), HasSubstr("65525"), HasSubstr("262145")));
    const std::map<std::string, Bytes> dats = dat_files_here();
    EXPECT_EQ(dats.size(), 1u);
    EXPECT_EQ(dats.at("P000.dat"), first_dat);
  }
}

// Every temporary file of a save in the current directory.
std::vector<std::string> temporaries() {
  std::vector<std::string> found;
  for (const auto& [name, bytes] : files_here()) {
    if (name.starts_with(".kzsave")) found.push_back(name);
  }
  return found;
}

TEST_F(Fault, ASignalDuringASaveRemovesItsTemporaryFileAndKeepsTheOldDatFile) {
  const std::vector<int> signals = kz::test::sendable_signals({"INT", "TERM", "HUP"});
  if (signals.empty()) GTEST_SKIP() << "no console here to send Ctrl-C through";
  const Bytes old_dat = {'o', 'l', 'd'};
  enter_new_directory(scratch() / "signals", {{"0101.lvl", noise_level(1, 3000)}, {"P000.dat", old_dat}});
  for (int sig : signals) {
    SCOPED_TRACE(sig);
    std::unique_ptr<kz::test::StartedProgram> run;
    {
      // The save writes its temporary file, then waits for this lock to rename it.
#ifdef _WIN32
      const kz::FileLock lock("P000.dat");
#else
      const int fd = ::open("P000.dat", O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
#endif
      run = kz::test::start_program(KZ_PACKBUILDER, {}, "P\n1\n1\n1\n2\n");
      bool saving = false;
      for (int tries = 0; tries < 6000 && !saving; ++tries) {
        saving = !temporaries().empty();
        if (!saving) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_TRUE(saving) << "no save waited for the lock";
      kz::test::interrupt(*run, sig);
#ifndef _WIN32
      ::close(fd);
#endif
    }
    const auto result = run->wait();
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 128 + sig);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(read_file("P000.dat"), old_dat);
  }
}

TEST_F(Fault, ALevelThatIsNoRegularFileIsRefusedNamingIt) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no FIFO among the files of a folder";
#else
  enter_new_directory(scratch() / "fifo", {{"0101.lvl", noise_level(1, 300)}});
  ASSERT_EQ(::mkfifo("0102.lvl", 0644), 0);
  // A FIFO nobody writes to would make a reader wait for ever: a stuck run is killed.
  const auto result = packbuilder({}, "P\n1\n2\n-1\n2\n", RunFaults{.kill_after = std::chrono::seconds(60)});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "packbuilder: cannot read \"0102.lvl\": a FIFO, not a regular file\n");
  EXPECT_FALSE(fs::exists("P000.dat"));
#endif
}

TEST_F(Fault, AShortLevelIsPackedAsBeforeWithOneWarningNamingIt) {
  // 0102.lvl is 10 bytes: its style byte is the one 0101.lvl left at offset 27 of the slot.
  const Bytes first = noise_level(1, 300);
  const Bytes short_level = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  enter_new_directory(scratch() / "short", {{"0101.lvl", first}, {"0102.lvl", short_level}});
  auto result = packbuilder({}, "P\n1\n2\n-1\n2\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err,
            "packbuilder: warning: 0102.lvl is 10 bytes, too short for its style byte at offset "
            "27; packed, with style 1 read from earlier data\n");
  EXPECT_THAT(result.out, HasSubstr("VGAGR1: 2 \n"));
  const RunResult packed = dattool({"pack", "D.dat", "0101.lvl", "0102.lvl"});
  ASSERT_EQ(packed.exit_code, 0);
  EXPECT_EQ(read_file("P000.dat"), read_file("D.dat"));

  // With only one style, the leftover style 1 has no counter: still one warning.
  result = packbuilder({}, "P\n1\n2\n-1\n1\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err,
            "packbuilder: warning: 0101.lvl has style 1, which has no counter (styles 0 to 0); "
            "packed, not counted\n"
            "packbuilder: warning: 0102.lvl is 10 bytes, too short for its style byte at offset "
            "27; packed, with style 1 read from earlier data, which has no counter (styles 0 to "
            "0); not counted\n");
}

TEST_F(Fault, AStandardOutputOrErrorThatRefusesWritesExitsOne) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device that refuses every write, as /dev/full does";
#else
  // 0101.lvl has style 1, with no counter among 1 style: a warning goes to standard error.
  enter_new_directory(scratch() / "full", {{"0101.lvl", noise_level(1, 300)}});
  auto result = packbuilder({}, "P\n1\n1\n1\n2\n", RunFaults{.out_file = "/dev/full"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "packbuilder: cannot write standard output\n");
  EXPECT_EQ(dat_files_here().size(), 1u);  // the packing itself went on
  result = packbuilder({}, "P\n1\n1\n1\n1\n", RunFaults{.err_file = "/dev/full"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.out, HasSubstr("Style counts:"));
#endif
}

}  // namespace
