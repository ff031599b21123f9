// The files a program makes inside a folder (packbuilder --extract, dattool extract, gsettool unpack
// and preview) follow one rule: a link at a name is taken and never followed, a name is one bare
// file name, everything is checked before the first file is replaced and a run that still fails
// puts every old file back, and of two runs at once without --force one is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/fresh_state.h"
#include "support/hand_graphic_set.h"
#include "support/hard_links.h"
#include "support/levels.h"
#include "support/make_bytes.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using kz::test::dattool;
using kz::test::files_in;
using kz::test::gsettool;
using kz::test::packbuilder;
using kz::test::read_file;
using kz::test::RunResult;
using kz::test::write_file;
using ::testing::HasSubstr;
using FolderOutputs = kz::test::FreshState;

const Bytes kVictim = {'v', 'i', 'c', 't', 'i', 'm'};

// Every file under DIR (the current folder by default) with its bytes, links as their targets'
// names: what a refused run must leave as it was.
std::map<std::string, Bytes> snapshot(const fs::path& dir = ".") {
  std::map<std::string, Bytes> found;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).generic_string();
    if (e.is_symlink()) {
      const std::string to = fs::read_symlink(e.path()).generic_string();
      found[name + " ->"] = Bytes(to.begin(), to.end());
    } else if (e.is_regular_file()) {
      found[name] = read_file(e.path());
    } else {
      found[name + "/"] = {};
    }
  }
  return found;
}

// P000.dat of three levels, taken apart again by --extract with EXTRA answers.
const std::vector<std::string> kPlan = {"--base", "P", "--ranks", "1", "--levels", "3", "--per-dat", "3"};

void three_levels() {
  kz::test::write_levels(".", {{"0101.lvl", 0}, {"0102.lvl", 1}, {"0103.lvl", 2}});
  std::vector<std::string> pack = kPlan;
  pack.insert(pack.end(), {"--styles", "3", "--quiet"});
  ASSERT_EQ(packbuilder(pack).exit_code, 0);
}

RunResult extract(bool force) {
  std::vector<std::string> args = kPlan;
  args.push_back("--extract");
  if (force) args.push_back("--force");
  return packbuilder(args);
}

TEST_F(FolderOutputs, PackbuilderExtractTakesALinkAtALevelNameAndNeverFollowsIt) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links on Windows need an administrator or developer mode, and Wine makes none";
#else
  three_levels();
  const Bytes level = read_file("0101.lvl");
  fs::remove("0101.lvl");
  fs::create_directories("outside");
  fs::create_symlink("outside/planted.lvl", "0101.lvl");  // leads nowhere yet
  for (const char* name : {"0102.lvl", "0103.lvl"}) fs::remove(name);
  RunResult r = extract(false);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "packbuilder: 0101.lvl: exists; nothing extracted (--force overwrites)\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status("outside/planted.lvl")));
  EXPECT_FALSE(fs::exists("0102.lvl"));

  // With --force the link itself is replaced, and the file it points to keeps its bytes.
  write_file("outside/planted.lvl", kVictim);
  r = extract(true);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file("outside/planted.lvl"), kVictim);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("0101.lvl")));
  EXPECT_EQ(read_file("0101.lvl"), level);
#endif
}

TEST_F(FolderOutputs, AForcedExtractRefusedByALaterLevelReplacesNoEarlierOne) {
  three_levels();
  struct Case {
    const char* what;
    void (*plant)();
    std::string err;
  };
  const Case cases[] = {
      {"a hard link at the second level",
       [] {
         fs::remove("0102.lvl");
         write_file("elsewhere.lvl", kVictim);
         fs::create_hard_link("elsewhere.lvl", "0102.lvl");
       },
       "\"0102.lvl\": it has 2 hard links"},
      {"a folder at the third level",
       [] {
         fs::remove("0103.lvl");
         fs::create_directory("0103.lvl");
       },
       "\"0103.lvl\": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"0101.lvl", "0102.lvl", "0103.lvl"}) fs::remove_all(name);
    kz::test::write_levels(".", {{"0102.lvl", 1}, {"0103.lvl", 2}});
    c.plant();
    write_file("0101.lvl", kVictim);  // a local edit that a refused run must keep
    const std::map<std::string, Bytes> before = snapshot();
    const RunResult r = extract(true);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(FolderOutputs, TwoSectionsBoundForOneLevelFileAreRefusedNamingBoth) {
  // Rank 10 of 101 levels and rank 101 of one: level 101 of rank 10 and level 1 of rank 101 are
  // both 10101.lvl.
  std::string per_rank;
  for (int rank = 1; rank <= 101; ++rank)
    per_rank += std::string(rank == 1 ? "" : ",") + (rank == 10 ? "101" : "1");
  const std::vector<std::string> plan = {"--base", "Q",         "--ranks", "101", "--levels-per-rank",
                                         per_rank, "--per-dat", "-1"};
  std::vector<std::string> pack = plan;
  pack.insert(pack.end(), {"--styles", "1", "--quiet"});
  kz::test::write_levels(".", {{"0101.lvl", 0}});
  ASSERT_EQ(packbuilder(pack).exit_code, 0);
  fs::remove("0101.lvl");
  const std::map<std::string, Bytes> before = snapshot();
  for (const char* force : {"", "--force"}) {
    SCOPED_TRACE(force);
    std::vector<std::string> args = plan;
    args.push_back("--extract");
    if (*force != '\0') args.push_back(force);
    const RunResult r = packbuilder(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "packbuilder: 10101.lvl: section 100 of Q009.dat and section 0 of Q100.dat both go to this "
              "level file; nothing extracted\n");
    EXPECT_EQ(snapshot(), before);
  }
}

// Runs the two argument lists at once ROUNDS times, after PREPARE each time: exactly one ends with
// status 0 and the other is refused with a message holding EXISTS; CHECK then sees the winner's
// files whole (given which run won).
void race(int rounds, const std::string& program, const std::vector<std::string> (&args)[2],
          void (*prepare)(), const std::string& exists, void (*check)(int winner)) {
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    prepare();
    auto first = kz::test::start_program(program, args[0], "");
    auto second = kz::test::start_program(program, args[1], "");
    const RunResult r[2] = {first->wait(), second->wait()};
    ASSERT_EQ((r[0].exit_code == 0) + (r[1].exit_code == 0), 1) << r[0].err << r[1].err;
    const int winner = r[0].exit_code == 0 ? 0 : 1;
    EXPECT_EQ(r[1 - winner].exit_code, 1);
    EXPECT_THAT(r[1 - winner].err, HasSubstr(exists));
    check(winner);
  }
}

#ifdef _WIN32
constexpr int kRaceRounds = 20;  // a Windows program takes a tenth of a second to start under Wine
#else
constexpr int kRaceRounds = 60;  // a race of one round in twenty shows in 95 % of runs
#endif

TEST_F(FolderOutputs, OfTwoRunsMakingTheSameFilesWithoutForceOneIsRefused) {
  write_file("a.bin", Bytes(90, 'a'));
  write_file("b.bin", Bytes(70, 'b'));
  ASSERT_EQ(dattool({"pack", "ra.dat", "a.bin", "b.bin"}).exit_code, 0);
  ASSERT_EQ(dattool({"pack", "rb.dat", "b.bin"}).exit_code, 0);
  {
    SCOPED_TRACE("dattool pack");
    const std::vector<std::string> args[2] = {{"pack", "o.dat", "a.bin", "b.bin"},
                                              {"pack", "o.dat", "b.bin"}};
    race(
        kRaceRounds, KZ_DATTOOL, args, [] { fs::remove("o.dat"); }, "o.dat: exists; nothing written",
        [](int winner) { EXPECT_EQ(read_file("o.dat"), read_file(winner == 0 ? "ra.dat" : "rb.dat")); });
  }
  {
    SCOPED_TRACE("dattool extract");
    const std::vector<std::string> args[2] = {{"extract", "ra.dat", "out"}, {"extract", "rb.dat", "out"}};
    race(
        kRaceRounds, KZ_DATTOOL, args, [] { fs::remove_all("out"); },
        "out/000.bin: exists; nothing extracted",
        [](int winner) {
          EXPECT_EQ(read_file("out/000.bin"), winner == 0 ? Bytes(90, 'a') : Bytes(70, 'b'));
          EXPECT_EQ(fs::exists("out/001.bin"), winner == 0);
        });
  }
}

TEST_F(FolderOutputs, OfTwoExtractsOrUnpacksIntoOneFolderWithoutForceOneIsRefused) {
  three_levels();
  const std::map<std::string, Bytes> levels = snapshot();
  {
    SCOPED_TRACE("packbuilder --extract");
    std::vector<std::string> args = kPlan;
    args.push_back("--extract");
    const std::vector<std::string> both[2] = {args, args};
    race(
        kRaceRounds, KZ_PACKBUILDER, both,
        [] {
          for (const char* name : {"0101.lvl", "0102.lvl", "0103.lvl"}) fs::remove(name);
        },
        "exists; nothing extracted", [](int) {});
    EXPECT_EQ(snapshot(), levels);
  }
  {
    SCOPED_TRACE("gsettool unpack");
    write_file("hand.set", kz::test::hand_set());
    write_file("hand.dat", kz::test::kHandData);
    ASSERT_EQ(gsettool({"unpack", "hand.set", "hand.dat", "ref"}).exit_code, 0);
    const std::vector<std::string> both[2] = {{"unpack", "hand.set", "hand.dat", "u"},
                                              {"unpack", "hand.set", "hand.dat", "u"}};
    race(
        kRaceRounds, KZ_GSETTOOL, both, [] { fs::remove_all("u"); }, "exists; nothing unpacked",
        [](int) { EXPECT_EQ(snapshot("u"), snapshot("ref")); });
  }
}

// NAME made a file the system will not let a save replace while this lives: immutable on Linux
// (held() is false without the capability to set that), held open without sharing on Windows.
class Unreplaceable {
 public:
  explicit Unreplaceable(const std::string& name) {
#ifdef _WIN32
    handle_ = ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    held_ = handle_ != INVALID_HANDLE_VALUE;
#else
    fd_ = ::open(name.c_str(), O_RDONLY);
    int flags = 0;
    held_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
            (flags |= FS_IMMUTABLE_FL, ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
#endif
  }
  Unreplaceable(const Unreplaceable&) = delete;
  Unreplaceable& operator=(const Unreplaceable&) = delete;
  ~Unreplaceable() {
#ifdef _WIN32
    if (held_) ::CloseHandle(handle_);
#else
    int flags = 0;
    if (held_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  bool held() const { return held_; }

 private:
  bool held_ = false;
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

TEST_F(FolderOutputs, AForcedUnpackOrPreviewThatCannotReplaceALaterFileReplacesNoEarlierOne) {
  for (const char* part : {"set", "dat"}) {
    fs::copy_file(fs::path(KZ_EXAMPLES) / "graphicset" / (std::string("example.") + part),
                  std::string("example.") + part);
  }
  ASSERT_EQ(gsettool({"unpack", "example.set", "example.dat", "u"}).exit_code, 0);
  ASSERT_EQ(gsettool({"preview", "example.set", "example.dat", "p"}).exit_code, 0);
  struct Case {
    std::vector<std::string> args;
    std::string edited;  // written before the file that cannot be replaced
    std::string held;
  };
  const Case cases[] = {
      {{"unpack", "--force", "example.set", "example.dat", "u"}, "u/set.ini", "u/object02.png"},
      {{"preview", "--force", "example.set", "example.dat", "p"}, "p/object00.gif", "p/sheet.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    write_file(c.edited, kVictim);
    const std::map<std::string, Bytes> before = snapshot();
    RunResult r;
    {
      const Unreplaceable held(c.held);
      if (!held.held()) GTEST_SKIP() << "no capability to make a file immutable here";
      r = gsettool(c.args);
    }
    EXPECT_EQ(r.exit_code, 1);
#ifdef _WIN32
    EXPECT_THAT(r.err, HasSubstr("cannot write \"" + c.held + "\": Text file busy"));
#else
    EXPECT_THAT(r.err, HasSubstr("cannot write \"" + c.held + "\": Operation not permitted"));
#endif
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(FolderOutputs, ANameThatIsNoBareFileNameHereIsRefusedWithItsReason) {
  write_file("a.bin", Bytes(40, 'a'));
  ASSERT_EQ(dattool({"pack", "f.dat", "a.bin"}).exit_code, 0);
  fs::create_directories("deep/er");
  struct Case {
    std::string suffix;
    bool windows_refuses;
  };
  const Case cases[] = {
      {"\\..\\..\\escaped.txt", true},  // a folder separator on Windows
      {".bin:hidden", true},            // a stream of 000.bin on NTFS
      {".bin.", true},                  // Windows drops the dot
      {".bin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    const std::map<std::string, Bytes> before = snapshot();
    const RunResult r = dattool({"extract", "--suffix", c.suffix, "f.dat", "deep/er/out"});
#ifdef _WIN32
    const bool refused = c.windows_refuses;
#else
    const bool refused = false;
#endif
    if (refused) {
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_THAT(r.err, HasSubstr("--suffix \"" + c.suffix + "\" makes no file name here: "));
      EXPECT_EQ(snapshot(), before);
    } else {
      // One file, inside the folder, under the whole name.
      EXPECT_EQ(r.exit_code, 0) << r.err;
      const std::string dot = c.suffix.starts_with('.') ? "" : ".";  // "lvl" means ".lvl"
      EXPECT_EQ(files_in("deep/er/out"), std::vector<std::string>{"000" + dot + c.suffix});
      EXPECT_EQ(files_in("deep/er"), std::vector<std::string>{"out"});
    }
    fs::remove_all("deep/er/out");
  }

  // A DAT file named after a device: refused with that reason, not as a file that exists.
  const RunResult r = dattool({"pack", "aux.dat", "a.bin"});
#ifdef _WIN32
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(
      r.err,
      "dattool: aux.dat: on Windows the name stands for the device AUX, not for a file; nothing written\n");
#else
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file("aux.dat"));
#endif
}

}  // namespace
