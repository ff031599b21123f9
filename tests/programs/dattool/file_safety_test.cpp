// dattool used as a hostile user would, end to end on the built program: a limit on file sizes,
// many editors of one file at once, symbolic and hard links, read-only files, directories and
// mounts, a file of a running program, signals during a save, a standard output that refuses
// writes, and the flushes of an extraction. Nothing is lost, no temporary file stays behind, and
// every refusal names its file and exits 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kz/core/platform.h"
#include "support/fresh_state.h"
#include "support/hard_links.h"
#include "support/make_bytes.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kz::test::dattool;
using kz::test::read_file;
using kz::test::run_program;
using kz::test::RunFaults;
using kz::test::RunResult;
using kz::test::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Bytes = std::vector<unsigned char>;
using FileSafety = kz::test::FreshState;

Bytes noise(std::uint32_t seed, std::size_t size, unsigned alphabet = 256) {
  return kz::test::noise(seed, size, alphabet).vec();
}

// Every temporary file of a save under `dir`, by path.
std::vector<std::string> temporaries(const fs::path& dir = ".") {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(".kzsave")) found.push_back(entry.path().string());
  }
  return found;
}

// The section count a sound DAT file reports.
long section_count(const std::string& dat) {
  const RunResult r = dattool({"test", dat});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string tail = r.out.substr(r.out.find(": ok, ") + 6);
  return std::stol(tail);
}

// Waits until a save's temporary file appears under the current directory; false after 30 s.
bool temporary_appears() {
  for (int tries = 0; tries < 6000; ++tries) {
    if (!temporaries().empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

#ifdef _WIN32
// The lock the programs take on a file, held by this process as another program would hold it.
using HeldLock = kz::FileLock;
#else
// This process's exclusive flock on a file, as another program holding it would.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() { ::close(fd_); }

 private:
  int fd_;
};

// The command that runs `args` as the unprivileged user nobody, as CI runs the tests as root
// (and root reads and writes whatever the permissions say).
std::vector<std::string> as_nobody(const std::vector<std::string>& args) {
  if (::geteuid() != 0) return args;
  std::vector<std::string> all = {"--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}
const char* const kSetpriv = "/usr/bin/setpriv";
#endif

TEST_F(FileSafety, AFileSizeLimitIsReportedWithTheFileNameAndLeavesNoTemporaryFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no limit on file sizes (RLIMIT_FSIZE) to make the disk refuse a write";
#else
  write_file("big.bin", noise(1, 3000));  // incompressible: its section is over 3000 bytes
  ASSERT_EQ(dattool({"pack", "f.dat", "big.bin"}).exit_code, 0);
  write_file("small.dat", Bytes{});
  const Bytes before = read_file("f.dat");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"insert", "small.dat", "0", "big.bin"}, "dattool: cannot write \"small.dat\": File too large\n"},
      {{"extract", "f.dat", "out"}, "dattool: cannot write \"out/000.bin\": File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult r = dattool(c.args, RunFaults{.file_size_limit = 1000});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
  EXPECT_EQ(read_file("small.dat"), Bytes{});
  EXPECT_EQ(read_file("f.dat"), before);
  EXPECT_FALSE(fs::exists("out/000.bin"));
#endif
}

TEST_F(FileSafety, ManyEditorsOfOneFileAtOnceLoseNoEdit) {
  write_file("level.lvl", noise(2, 2000, 16));
  ASSERT_EQ(dattool({"pack", "c.dat", "level.lvl"}).exit_code, 0);
  constexpr int kEditors = 24;
  std::vector<std::unique_ptr<kz::test::StartedProgram>> editors;
  for (int i = 0; i < kEditors; ++i) {
    // Inserts and appends, each placed from the count its editor reads.
    const std::string index = i % 2 == 0 ? "0" : "1";
    editors.push_back(kz::test::start_program(KZ_DATTOOL, {"insert", "c.dat", index, "level.lvl"}, ""));
  }
  for (auto& editor : editors) {
    const RunResult r = editor->wait();
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_EQ(section_count("c.dat"), 1 + kEditors);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(FileSafety, EditsThroughASymbolicLinkChangeTheFileItPointsTo) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links on Windows need an administrator or developer mode, and Wine makes none";
#else
  write_file("a.bin", noise(3, 500, 8));
  write_file("x.bin", noise(4, 700, 8));
  fs::create_directory("packs");
  ASSERT_EQ(dattool({"pack", "packs/target.dat", "a.bin", "a.bin"}).exit_code, 0);
  ASSERT_EQ(dattool({"pack", "expected.dat", "x.bin", "a.bin"}).exit_code, 0);
  fs::create_symlink("packs/target.dat", "via.dat");

  const RunResult r = dattool({"replace", "via.dat", "0", "x.bin"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink("via.dat"));
  EXPECT_EQ(read_file("packs/target.dat"), read_file("expected.dat"));
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
#endif
}

TEST_F(FileSafety, AFileOfSeveralHardLinksIsRefusedAndLeftLinked) {
  write_file("a.bin", noise(5, 300, 8));
  ASSERT_EQ(dattool({"pack", "one.dat", "a.bin"}).exit_code, 0);
  fs::create_hard_link("one.dat", "two.dat");
  const Bytes before = read_file("one.dat");
  const RunResult r = dattool({"insert", "two.dat", "0", "a.bin"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "dattool: cannot write \"two.dat\": it has 2 hard links, and a save would part this "
            "name from the others; not changed\n");
  EXPECT_EQ(kz::test::hard_links("one.dat"), 2u);
  EXPECT_EQ(read_file("two.dat"), before);
}

TEST_F(FileSafety, ReadOnlyFilesAndDirectoriesAreReadByAnUnprivilegedUser) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permission bits and setpriv; Windows has the read-only attribute, which Wine keeps "
                  "in the Unix bits that root ignores";
#else
  if (!fs::exists(kSetpriv)) GTEST_SKIP() << "setpriv is needed to drop root's privileges";
  write_file("a.bin", noise(6, 400, 8));
  fs::create_directory("ro");
  ASSERT_EQ(dattool({"pack", "ro/f.dat", "a.bin"}).exit_code, 0);
  fs::create_directory("locked");
  ASSERT_EQ(dattool({"pack", "locked/f.dat", "a.bin"}).exit_code, 0);
  fs::create_directory("out");
  fs::permissions(".", fs::perms(0755));
  fs::permissions("ro/f.dat", fs::perms(0444));
  fs::permissions("ro", fs::perms(0555));
  fs::permissions("out", fs::perms(0777));
  fs::permissions("locked", fs::perms(0700));

  RunResult r = run_program(kSetpriv, as_nobody({KZ_DATTOOL, "list", "ro/f.dat"}), "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("index  offset"));
  r = run_program(kSetpriv, as_nobody({KZ_DATTOOL, "test", "ro/f.dat"}), "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ro/f.dat: ok, 1 section\n");
  r = run_program(kSetpriv, as_nobody({KZ_DATTOOL, "extract", "ro/f.dat", "out"}), "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file("out/000.bin"), read_file("a.bin"));

  // A path the user may not look into is refused as such, not as a missing file.
  r = run_program(kSetpriv, as_nobody({KZ_DATTOOL, "list", "locked/f.dat"}), "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "dattool: cannot open \"locked/f.dat\": Permission denied\n");
  // An edit of the read-only file is refused and changes nothing.
  const Bytes before = read_file("ro/f.dat");
  r = run_program(kSetpriv, as_nobody({KZ_DATTOOL, "insert", "ro/f.dat", "0", "a.bin"}), "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "dattool: cannot write \"ro/f.dat\": Permission denied\n");
  EXPECT_EQ(read_file("ro/f.dat"), before);
  fs::permissions("ro", fs::perms(0755));
  fs::permissions("locked", fs::perms(0755));
#endif
}

TEST_F(FileSafety, AFileOnAReadOnlyMountIsRead) {
#ifdef _WIN32
  GTEST_SKIP() << "needs Linux user and mount namespaces (unshare)";
#else
  write_file("a.bin", noise(7, 400, 8));
  fs::create_directory("mnt");
  ASSERT_EQ(dattool({"pack", "mnt/f.dat", "a.bin"}).exit_code, 0);
  // A private mount namespace in which "mnt" is bound read-only onto itself.
  const std::string script =
      "mount --bind mnt mnt && mount -o remount,bind,ro mnt && exec \"$0\" test mnt/f.dat";
  const RunResult probe = run_program("/usr/bin/unshare", {"-rm", "true"}, "");
  if (probe.exit_code != 0) GTEST_SKIP() << "no user and mount namespaces here";
  const RunResult r = run_program("/usr/bin/unshare", {"-rm", "sh", "-c", script, KZ_DATTOOL}, "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "mnt/f.dat: ok, 1 section\n");
#endif
}

TEST_F(FileSafety, TheFileOfARunningProgramIsRead) {
#ifdef _WIN32
  GTEST_SKIP()
      << "needs fork, exec and /proc; on Windows a file held open by another program is tested instead";
#else
  // A copy of a small program, running while it is read: its file may not be opened for writing.
  fs::copy_file("/bin/sleep", "busy.dat");
  fs::permissions("busy.dat", fs::perms(0755));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl("./busy.dat", "busy.dat", "30", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  // Until the child runs the copy, its file is not yet busy.
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  std::error_code ec;
  for (int tries = 0; tries < 6000 && !fs::read_symlink(exe, ec).string().ends_with("busy.dat"); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const RunResult r = dattool({"list", "busy.dat"});
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // It is no DAT file: its first header is what is wrong with it, not that it could not be opened.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("dattool: busy.dat: section 0 at offset 0: "));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("Text file busy")));
#endif
}

TEST_F(FileSafety, ASignalDuringASaveRemovesItsTemporaryFile) {
  const std::vector<int> signals = kz::test::sendable_signals({"INT", "TERM", "HUP", "QUIT"});
  if (signals.empty()) GTEST_SKIP() << "no console here to send Ctrl-C through";
  write_file("a.bin", noise(8, 600, 8));
  for (int sig : signals) {
    SCOPED_TRACE(sig);
    write_file("OUT.dat", {1, 2, 3});
    // The save writes its temporary file, then waits for the lock held here to rename it.
    std::unique_ptr<kz::test::StartedProgram> run;
    {
      const HeldLock lock("OUT.dat");
      run = kz::test::start_program(KZ_DATTOOL, {"pack", "--force", "OUT.dat", "a.bin"}, "");
      ASSERT_TRUE(temporary_appears());
      kz::test::interrupt(*run, sig);
    }
    const RunResult r = run->wait();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 128 + sig);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(read_file("OUT.dat"), (Bytes{1, 2, 3}));
  }
}

TEST_F(FileSafety, AStandardOutputThatRefusesWritesExitsOne) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device that refuses every write, as /dev/full does";
#else
  write_file("a.bin", noise(9, 300, 8));
  ASSERT_EQ(dattool({"pack", "f.dat", "a.bin"}).exit_code, 0);
  for (const char* verb : {"list", "test"}) {
    SCOPED_TRACE(verb);
    const RunResult r = dattool({verb, "f.dat"}, RunFaults{.out_file = "/dev/full"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "dattool: cannot write standard output\n");
  }
  const RunResult r = dattool({"--version"}, RunFaults{.out_file = "/dev/full"});
  EXPECT_EQ(r.exit_code, 1);
#endif
}

TEST_F(FileSafety, ExtractFlushesToTheDiskOnceNotOncePerFile) {
#ifdef _WIN32
  GTEST_SKIP() << "strace counts the flushes; Windows flushes each extracted file (FlushFileBuffers)";
#else
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace counts the flushes";
  write_file("a.bin", noise(10, 200, 8));
  std::vector<std::string> pack = {"pack", "many.dat"};
  pack.insert(pack.end(), 50, "a.bin");
  ASSERT_EQ(dattool(pack).exit_code, 0);
  const RunResult r = run_program(
      // LeakSanitizer cannot run under a tracer; the sanitized build's leaks are checked elsewhere.
      "/usr/bin/strace",
      {"-f", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e", "trace=fsync,fdatasync,sync,syncfs", "-o",
       "trace.txt", KZ_DATTOOL, "extract", "many.dat", "out"},
      "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string trace = kz::test::read_text("trace.txt");
  long flushes = 0;
  for (std::size_t at = 0; (at = trace.find("sync", at)) != std::string::npos; ++at) ++flushes;
  EXPECT_EQ(flushes, 1) << trace;
  EXPECT_EQ(fs::file_size("out/049.bin"), 200u);
#endif
}

TEST_F(FileSafety, AnEditFlushesItsNewFileBeforeTheRenameAndKeepsThePermissionBits) {
#ifdef _WIN32
  GTEST_SKIP() << "strace shows the order of the calls, and Windows has no permission bits";
#else
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace shows the order of the calls";
  write_file("a.bin", noise(14, 300, 8));
  ASSERT_EQ(dattool({"pack", "f.dat", "a.bin"}).exit_code, 0);
  ASSERT_EQ(::chmod("f.dat", 0640), 0);
  // With no mask, a new file that were not given the old one's bits would be 0666.
  const mode_t mask = ::umask(0);
  const RunResult r = run_program("/usr/bin/strace",
                                  {"-f", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                                   "trace=fsync,fdatasync,rename,renameat,renameat2", "-o", "trace.txt",
                                   KZ_DATTOOL, "insert", "f.dat", "0", "a.bin"},
                                  "");
  ::umask(mask);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat("f.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  const std::string trace = kz::test::read_text("trace.txt");
  const std::size_t rename = trace.find("\"f.dat\"");
  ASSERT_NE(rename, std::string::npos) << trace;
  const std::size_t flush = trace.find("sync(");
  EXPECT_LT(flush, rename) << trace;
#endif
}

#ifdef _WIN32
// A file another program holds open without sharing it: refused, naming it, and left as it was.
// (With sharing, Windows 10 replaces it and Wine refuses: neither is tested.)
TEST_F(FileSafety, AFileHeldOpenByAnotherProgramWithoutSharingIsRefusedNamingIt) {
  write_file("a.bin", noise(11, 300, 8));
  ASSERT_EQ(dattool({"pack", "f.dat", "a.bin"}).exit_code, 0);
  const Bytes before = read_file("f.dat");
  const HANDLE held = ::CreateFileW(L"f.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const RunResult r = dattool({"insert", "f.dat", "0", "a.bin"});
  ::CloseHandle(held);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("\"f.dat\""));
  EXPECT_THAT(r.err, HasSubstr("Text file busy"));
  EXPECT_EQ(read_file("f.dat"), before);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A file with the read-only attribute is not replaced: refused, naming it, and left as it was.
TEST_F(FileSafety, AReadOnlyFileIsRefusedNamingItAndLeftAsItWas) {
  write_file("a.bin", noise(13, 300, 8));
  ASSERT_EQ(dattool({"pack", "f.dat", "a.bin"}).exit_code, 0);
  const Bytes before = read_file("f.dat");
  ASSERT_TRUE(::SetFileAttributesW(L"f.dat", FILE_ATTRIBUTE_READONLY));
  const RunResult r = dattool({"insert", "f.dat", "0", "a.bin"});
  const DWORD attributes = ::GetFileAttributesW(L"f.dat");
  ::SetFileAttributesW(L"f.dat", FILE_ATTRIBUTE_NORMAL);  // so that the scratch folder can go
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "dattool: cannot write \"f.dat\": Permission denied\n");
  EXPECT_EQ(read_file("f.dat"), before);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A name with letters outside ASCII goes through every call as UTF-16 on Windows.
TEST_F(FileSafety, NamesWithAccentedLettersArePackedEditedAndExtracted) {
  const auto utf8 = [](const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); };
  write_file(utf8("niveau-\xc3\xa9t\xc3\xa9.bin"), noise(12, 300, 8));
  const std::string dat = "paquet-\xc3\xa0-\xce\xb1\xce\xb2.dat";
  ASSERT_EQ(dattool({"pack", dat, "niveau-\xc3\xa9t\xc3\xa9.bin"}).exit_code, 0);
  RunResult r = dattool({"insert", dat, "0", "niveau-\xc3\xa9t\xc3\xa9.bin"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = dattool({"extract", dat, "dossier-\xc3\xa7"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(utf8("dossier-\xc3\xa7/001.bin")), read_file(utf8("niveau-\xc3\xa9t\xc3\xa9.bin")));
  EXPECT_EQ(section_count(dat), 2);
}
#endif

}  // namespace
