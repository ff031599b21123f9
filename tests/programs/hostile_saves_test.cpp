// The saves of the built programs against planted links, hard links, racing runs, things in the
// way, killed runs and failing disks: no file outside the chosen place is written, a refused run
// replaces nothing, concurrent runs take turns, and messages name the real files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kz/core/platform.h"
#include "support/fresh_state.h"
#include "support/hand_graphic_set.h"
#include "support/hard_links.h"
#include "support/make_bytes.h"
#include "support/random_graphic_set.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kz::test::dattool;
using kz::test::files_in;
using kz::test::gsettool;
using kz::test::read_file;
using kz::test::RunFaults;
using kz::test::RunResult;
using kz::test::write_file;
using ::testing::HasSubstr;
using ::testing::Not;
using Bytes = std::vector<unsigned char>;
using HostileSaves = kz::test::FreshState;

const Bytes kVictim = {'v', 'i', 'c', 't', 'i', 'm'};

// hand.set and hand.dat, and a folder "u" unpacked from them.
void hand_files() {
  write_file("hand.set", kz::test::hand_set());
  write_file("hand.dat", kz::test::kHandData);
  ASSERT_EQ(gsettool({"unpack", "hand.set", "hand.dat", "u"}).exit_code, 0);
}

// A DAT file "f.dat" of two sections.
void two_sections() {
  write_file("a.bin", Bytes(300, 'a'));
  write_file("b.bin", Bytes(200, 'b'));
  ASSERT_EQ(dattool({"pack", "f.dat", "a.bin", "b.bin"}).exit_code, 0);
}

TEST_F(HostileSaves, ALinkPlantedAtTheOldTemporaryNamesSendsNoFileOutside) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links on Windows need an administrator or developer mode, and Wine makes none";
#else
  hand_files();
  fs::create_directories("outside");
  fs::create_directories("work");
  struct Case {
    std::string link;
    std::vector<std::string> args;
    std::string written;
  };
  const Case cases[] = {
      {"work/.kz-new-set.ini", {"unpack", "hand.set", "hand.dat", "work"}, "work/set.ini"},
      {".kz-new-n.set", {"build", "u", "n.set", "n.dat"}, "n.set"},
      {".kz-new-n.dat", {"build", "u", "n.set", "n.dat"}, "n.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    write_file("outside/victim.txt", kVictim);
    fs::create_symlink(fs::absolute("outside/victim.txt"), c.link);
    const RunResult r = gsettool(c.args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file("outside/victim.txt"), kVictim);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.written)));
    fs::remove(c.link);
  }
#endif
}

TEST_F(HostileSaves, DattoolExtractNeverWritesThroughALinkInItsFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links on Windows need an administrator or developer mode, and Wine makes none";
#else
  two_sections();
  fs::create_directories("out");
  fs::create_directories("outside");
  fs::create_symlink("../outside/planted.bin", "out/000.bin");  // leads nowhere yet
  RunResult r = dattool({"extract", "f.dat", "out"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "dattool: out/000.bin: exists; nothing extracted (--force overwrites)\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status("outside/planted.bin")));

  write_file("outside/planted.bin", kVictim);  // with --force, the link itself is replaced
  r = dattool({"extract", "--force", "f.dat", "out"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file("outside/planted.bin"), kVictim);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("out/000.bin")));
  EXPECT_EQ(read_file("out/000.bin"), Bytes(300, 'a'));
#endif
}

TEST_F(HostileSaves, ConcurrentUnpacksIntoOneFolderTakeTurnsAndLeaveOneWholeSet) {
  // Two sets of different objects, each unpacked alone for reference.
  for (const char* name : {"a", "b"}) {
    const kz::test::RandomSet set = kz::test::random_graphic_set(name[0] == 'a' ? 11 : 12);
    write_file(std::string(name) + ".set", kz::test::from(set.set));
    write_file(std::string(name) + ".dat", kz::test::from(set.data));
    ASSERT_EQ(gsettool({"unpack", std::string(name) + ".set", std::string(name) + ".dat",
                        std::string("ref_") + name})
                  .exit_code,
              0);
  }
  const auto holds = [](const std::string& dir, const std::string& ref) {
    for (const std::string& f : files_in(ref)) {
      if (!fs::exists(dir + "/" + f) || read_file(dir + "/" + f) != read_file(ref + "/" + f)) {
        return false;
      }
    }
    return true;
  };
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all("both");
    auto first = kz::test::start_program(KZ_GSETTOOL, {"unpack", "--force", "a.set", "a.dat", "both"}, "");
    auto second = kz::test::start_program(KZ_GSETTOOL, {"unpack", "--force", "b.set", "b.dat", "both"}, "");
    const RunResult ra = first->wait();
    const RunResult rb = second->wait();
    EXPECT_EQ(ra.exit_code, 0) << ra.err;
    EXPECT_EQ(rb.exit_code, 0) << rb.err;
    // Every file of one set, whole (the other set's extra images may stay beside them: a run
    // replaces its own files and removes nothing else).
    const bool whole_a = holds("both", "ref_a");
    const bool whole_b = holds("both", "ref_b");
    EXPECT_TRUE(whole_a || whole_b) << ::testing::PrintToString(files_in("both"));
  }
}

// Lets RUN wait for a lock held by the caller until it says so on standard error (about a second
// into its wait, however long the program took to start), or for 30 seconds at most.
void until_it_says_it_waits(const kz::test::StartedProgram& run) {
  for (int tries = 0; tries < 3000 && !run.wrote_to_error(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Holds a lock on DIR while PROGRAM runs until it says it waits; returns how it ended.
RunResult run_while_locked(const std::string& program, const std::vector<std::string>& args,
                           const std::string& dir) {
  std::unique_ptr<kz::test::StartedProgram> run;
  {
    const kz::FolderLock lock(dir);
    run = kz::test::start_program(program, args, "");
    until_it_says_it_waits(*run);
  }
  return run->wait();
}

TEST_F(HostileSaves, ARunWaitingForALockSaysSoOnceAndThenFinishes) {
  hand_files();
  fs::create_directories("sets");
  struct Case {
    std::vector<std::string> args;
    std::string dir;
  };
  const Case cases[] = {
      {{"unpack", "--force", "hand.set", "hand.dat", "u"}, "u"},
      {{"build", "u", "sets/n.set", "sets/n.dat"}, "sets/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult r = run_while_locked(KZ_GSETTOOL, c.args, c.dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "gsettool: " + c.dir + ": waiting for another program that is using it\n");
  }
  EXPECT_TRUE(fs::exists("sets/n.set"));
}

TEST_F(HostileSaves, AnEditWaitingForTheFileItEditsSaysSo) {
  two_sections();
  std::unique_ptr<kz::test::StartedProgram> run;
  {
    const kz::FileLock lock("f.dat");
    run = kz::test::start_program(KZ_DATTOOL, {"delete", "f.dat", "0"}, "");
    until_it_says_it_waits(*run);
  }
  const RunResult r = run->wait();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "dattool: f.dat: waiting for another program that is using it\n");
}

TEST_F(HostileSaves, ARefusedUnpackOrBuildReplacesNothing) {
  hand_files();
  // A folder where one of the images would go: refused before set.ini is replaced.
  write_file("u/set.ini", kVictim);
  fs::remove("u/object00.png");
  fs::create_directory("u/object00.png");
  RunResult r = gsettool({"unpack", "--force", "hand.set", "hand.dat", "u"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("\"u/object00.png\": Is a directory"));
  EXPECT_EQ(read_file("u/set.ini"), kVictim);

  // SET and DATA one file under two spellings: refused, nothing written.
  fs::remove("u/object00.png");
  ASSERT_EQ(gsettool({"unpack", "--force", "hand.set", "hand.dat", "u"}).exit_code, 0);
  r = gsettool({"build", "u", "same.x", "./same.x"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, HasSubstr("SET and DATA are the same file"));
  EXPECT_FALSE(fs::exists("same.x"));
}

TEST_F(HostileSaves, LinkedOutputsFollowOneRule) {
  hand_files();
  RunResult r;
#ifndef _WIN32  // symbolic links on Windows need an administrator or developer mode
  // A name the user gave that is a symbolic link: the file it points to is written.
  write_file("real.set", kVictim);
  fs::create_symlink("real.set", "link.set");
  r = gsettool({"build", "u", "link.set", "n.dat"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink("link.set"));
  EXPECT_EQ(read_file("real.set"), kz::test::hand_set());
#endif

  // A file with two hard links is refused and both names keep it.
  write_file("other.ini", kVictim);
  fs::remove("u/set.ini");
  fs::create_hard_link("other.ini", "u/set.ini");
  r = gsettool({"unpack", "--force", "hand.set", "hand.dat", "u"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("\"u/set.ini\": it has 2 hard links"));
  EXPECT_EQ(kz::test::hard_links("u/set.ini"), 2U);
  EXPECT_EQ(read_file("other.ini"), kVictim);
}

TEST_F(HostileSaves, AFailedRunRemovesTheFoldersItMade) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no limit on file sizes (RLIMIT_FSIZE) to make the disk refuse a write";
#else
  write_file("hand.set", kz::test::hand_set());
  write_file("hand.dat", kz::test::kHandData);
  two_sections();
  fs::create_directory("p4");
  write_file("noise.bin", kz::test::from(kz::test::noise(7, 3000)));
  // Room for the messages on standard error, none for set.ini or the packed noise.
  const RunFaults tiny{.file_size_limit = 150};
  const RunResult g = gsettool({"unpack", "hand.set", "hand.dat", "p4/p5/p6"}, tiny);
  EXPECT_EQ(g.exit_code, 1);
  EXPECT_EQ(files_in("p4"), std::vector<std::string>{});
  // The message names the file being written, not a temporary name.
  EXPECT_THAT(g.err, HasSubstr("cannot write \"p4/p5/p6/set.ini\": File too large"));
  EXPECT_THAT(g.err, Not(HasSubstr(".kz")));

  const RunResult d = dattool({"pack", "n7.dat", "noise.bin"}, tiny);
  EXPECT_EQ(d.err, "dattool: cannot write \"n7.dat\": File too large\n");
#endif
}

TEST_F(HostileSaves, ADanglingFolderLinkIsNamedAsOne) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links on Windows need an administrator or developer mode, and Wine makes none";
#else
  two_sections();
  fs::create_symlink("gone", "out");
  const RunResult r = dattool({"extract", "f.dat", "out"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "dattool: out: cannot make the directory: out is a symbolic link to a folder that "
            "does not exist\n");
#endif
}

#ifdef _WIN32
// Holds NAME as a running save holds its temporary file: open, with every byte locked.
struct HeldFile {
  HANDLE h;
  explicit HeldFile(const std::string& name)
      : h(::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr)) {
    OVERLAPPED at{};
    EXPECT_TRUE(h != INVALID_HANDLE_VALUE &&
                ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at));
  }
  HeldFile(const HeldFile&) = delete;
  ~HeldFile() { ::CloseHandle(h); }
};
#else
// Holds NAME as a running save holds its temporary file: open, with a lock on it.
struct HeldFile {
  int fd;
  explicit HeldFile(const std::string& name) : fd(::open(name.c_str(), O_RDONLY)) {
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
  }
  HeldFile(const HeldFile&) = delete;
  ~HeldFile() { ::close(fd); }
};
#endif

TEST_F(HostileSaves, TheNextSaveRemovesStaleTemporaryFilesOfItsOwnProgramOnly) {
  write_file("a.bin", Bytes(50, 'a'));
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  struct Case {
    std::string name;
    bool old_enough;
    bool held;
    bool removed;
  };
  const Case cases[] = {
      {".kzsave-dattool-AAAAAAAAAAAA", true, false, true},    // left by a killed run
      {".kzsave-dattool-BBBBBBBBBBBB", true, true, false},    // another run still writes it
      {".kzsave-dattool-CCCCCCCCCCCC", false, false, false},  // just made, maybe not locked yet
      {".kzsave-gsettool-DDDDDDDDDDDD", true, false, false},  // another program's
      {".kzsave-dattool-short", true, false, false},          // not a name the programs make
  };
  std::vector<std::unique_ptr<HeldFile>> held;
  for (const Case& c : cases) {
    write_file(c.name, Bytes{1});
    if (c.old_enough) fs::last_write_time(c.name, old);
    if (c.held) held.push_back(std::make_unique<HeldFile>(c.name));
  }
  const RunResult r = dattool({"pack", "n.dat", "a.bin"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const Case& c : cases) EXPECT_EQ(!fs::exists(c.name), c.removed) << c.name;
}

}  // namespace
