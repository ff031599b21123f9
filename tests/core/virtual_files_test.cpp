#include "kz/core/virtual_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <csignal>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "kz/core/byte_access.h"
#include "support/checks.h"
#include "support/fresh_state.h"
#include "support/hard_links.h"

namespace {

using kz::test::expect_subscript_error;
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
    expect_subscript_error([&] { KZC_CLOSE_FILE(bad); });
  }
  EXPECT_EQ(KZC_FILE_OPEN(6.5f), 0);  // 6.5 rounds to 6
}

TEST_F(VirtualFiles, AFailedSaveKeepsTheEarlierFileAndTheVirtualFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no limit on file sizes (RLIMIT_FSIZE) to make the disk refuse a write";
#else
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
#endif
}

TEST_F(VirtualFiles, ASaveIntoAMissingDirectoryNamesTheFile) {
  const float f = KZC_NEW_FILE("no/such/dir/pack.dat");
  EXPECT_THAT([&] { KZC_SAVE_FILE(f); }, ThrowsMessage<kz::DiskError>(HasSubstr("\"no/such/dir/pack.dat\"")));
}

TEST_F(VirtualFiles, OpenIsBuiltOnLoadWhichReadsFromTheStartOfAnOpenFile) {
  write_file("level.lvl", {10, 20, 30, 40, 50});
  const kz::platform::InputFile file("level.lvl", false);
  const float f = KZC_NEW_FILE("level.lvl");
  kz::file_record(f).FLEN = 4;
  KZC_LOAD_FILE(f, file);
  KZC_LOAD_FILE(f, file);  // a second load reads from the start again
  EXPECT_EQ(KZC_GET_STRING(f, 0, 5), std::string({10, 20, 30, 40, 0}));

  // A file shorter than the slot's length leaves the store as it was.
  KZC_PUT_BYTE(f, 0, 99);
  kz::file_record(f).FLEN = 6;
  EXPECT_THAT([&] { KZC_LOAD_FILE(f, file); },
              ThrowsMessage<kz::DiskError>(
                  StrEq("cannot read \"level.lvl\": it ended before its 6 bytes were read")));
  EXPECT_EQ(KZC_GET_BYTE(f, 0), 99);
}

TEST_F(VirtualFiles, OnlyRegularFilesAreOpenedAndNoSlotIsTaken) {
  std::filesystem::create_directory("dir.lvl");
  struct Case {
    const char* name;
    const char* err;
  };
#ifdef _WIN32
  // Windows has no FIFO in a folder; its null device is NUL.
  const Case cases[] = {
      {"dir.lvl", "cannot read \"dir.lvl\": a directory, not a regular file"},
      {"NUL", "cannot read \"NUL\": a character device, not a regular file"},
  };
#else
  ASSERT_EQ(::mkfifo("pipe.lvl", 0644), 0);
  const Case cases[] = {
      {"pipe.lvl", "cannot read \"pipe.lvl\": a FIFO, not a regular file"},
      {"dir.lvl", "cannot read \"dir.lvl\": a directory, not a regular file"},
      {"/dev/null", "cannot read \"/dev/null\": a character device, not a regular file"},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT([&] { KZC_OPEN_FILE(c.name); }, ThrowsMessage<kz::DiskError>(StrEq(c.err)));
    EXPECT_EQ(KZC_FREEFILE(), 0);
  }
  EXPECT_THAT([] { kz::open_existing_file("absent.lvl"); },
              ThrowsMessage<kz::DiskError>(StrEq("cannot open \"absent.lvl\": No such file or directory")));
  EXPECT_FALSE(std::filesystem::exists("absent.lvl"));
}

// One open tells a missing file from a present one: missing (a dangling link too) gives no value,
// creates nothing and takes no slot; a present file is read as by KZC_OPEN_FILE; a file that is
// there but cannot be read is still an error, not "missing".
TEST_F(VirtualFiles, OpenIfPresentTellsAMissingFileFromOneThatFails) {
  write_file("there.lvl", {0x4C, 0x45, 0x56, 0x45, 0x4C});
  std::filesystem::create_directory("dir.lvl");
#ifdef _WIN32
  const char* const missing[] = {"absent.lvl"};  // symbolic links need an administrator there
#else
  ASSERT_EQ(::symlink("nowhere.lvl", "dangling.lvl"), 0);
  const char* const missing[] = {"absent.lvl", "dangling.lvl"};
#endif
  for (const char* name : missing) {
    SCOPED_TRACE(name);
    EXPECT_EQ(kz::open_file_if_present(name), std::nullopt);
    EXPECT_EQ(KZC_FREEFILE(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists("absent.lvl"));
  EXPECT_FALSE(std::filesystem::exists("nowhere.lvl"));
  EXPECT_THAT(
      [] { kz::open_file_if_present("dir.lvl"); },
      ThrowsMessage<kz::DiskError>(StrEq("cannot read \"dir.lvl\": a directory, not a regular file")));
  EXPECT_EQ(KZC_FREEFILE(), 0);

  const std::optional<float> k = kz::open_file_if_present("there.lvl");
  ASSERT_EQ(k, 0.0f);
  EXPECT_EQ(KZC_FILES[0].FLEN, 5u);
  EXPECT_EQ(KZC_GET_STRING(*k, 0, 5), "LEVEL");
  for (int i = 1; i < 8; ++i) KZC_NEW_FILE("x");
  EXPECT_EQ(kz::open_file_if_present("there.lvl"), -1.0f);  // present, but the table is full
}

TEST_F(VirtualFiles, SavingThroughASymbolicLinkWritesTheFileItPointsTo) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links on Windows need an administrator or developer mode, and Wine makes none";
#else
  namespace fs = std::filesystem;
  fs::create_directories("packs/old");
  write_file("packs/old/target.dat", {1, 2, 3});
  // A chain of links: an absolute one, then one relative to the directory that holds it.
  fs::create_symlink(fs::absolute("packs/relative.dat"), "via.dat");
  fs::create_symlink("old/target.dat", "packs/relative.dat");
  fs::create_symlink("nowhere.dat", "packs/dangling.dat");
  struct Case {
    const char* saved_as;
    const char* written;
  };
  const Case cases[] = {{"via.dat", "packs/old/target.dat"},
                        {"packs/relative.dat", "packs/old/target.dat"},
                        {"packs/dangling.dat", "packs/nowhere.dat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved_as);
    const float f = KZC_NEW_FILE(c.saved_as);
    put_text(f, c.saved_as);
    KZC_SAVE_FILE(f);
    KZC_CLOSE_FILE(f);
    const std::string text = c.saved_as;
    EXPECT_EQ(read_file(c.written), std::vector<unsigned char>(text.begin(), text.end()));
    EXPECT_TRUE(fs::is_symlink(c.saved_as));
  }
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(::testing::StartsWith(".kzsave")));
  }
#endif
}

TEST_F(VirtualFiles, AFileWithSeveralHardLinksIsNotSavedOver) {
  write_file("a.dat", {1, 2, 3});
  std::filesystem::create_hard_link("a.dat", "b.dat");
  const float f = KZC_NEW_FILE("b.dat");
  put_text(f, "new");
  EXPECT_THAT([&] { KZC_SAVE_FILE(f); },
              ThrowsMessage<kz::DiskError>(
                  StrEq("cannot write \"b.dat\": it has 2 hard links, and a save would part this name "
                        "from the others; not changed")));
  EXPECT_EQ(read_file("a.dat"), (std::vector<unsigned char>{1, 2, 3}));
  EXPECT_EQ(kz::test::hard_links("b.dat"), 2u);
  std::filesystem::remove("a.dat");
  KZC_SAVE_FILE(f);  // with one name left it is saved
  EXPECT_EQ(read_file("b.dat"), (std::vector<unsigned char>{'n', 'e', 'w'}));
}

TEST_F(VirtualFiles, ALeaseGivesItsSlotBackHoweverTheScopeEnds) {
  try {
    const kz::FileLease lease{KZC_NEW_FILE("a")};
    EXPECT_EQ(KZC_FILE_OPEN(0), 1);
    throw std::runtime_error("leaving");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(KZC_FILE_OPEN(0), 0);
  { const kz::FileLease none{-1}; }  // holds nothing, closes nothing
}

#ifdef _WIN32
// Whether another thread could take the file's lock right now: the library's lock is the named
// mutex "Local\\kz-lock-VOLUME-FILE" of the file's identity, which its owning thread may take
// again, so another thread stands for another program.
bool locked_elsewhere(const char* path) {
  const HANDLE file =
      ::CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &info);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  if (!known) return false;
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\kz-lock-%llx-%llx",
                static_cast<unsigned long long>(info.dwVolumeSerialNumber),
                (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
  bool refused = false;
  std::thread other([&] {
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
    const DWORD waited = ::WaitForSingleObject(mutex, 0);
    refused = waited == WAIT_TIMEOUT;
    if (!refused) ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  });
  other.join();
  return refused;
}
#else
// Whether another process could take an exclusive flock on `path` right now.
bool locked_elsewhere(const char* path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path, O_RDONLY);
    std::_Exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

TEST_F(VirtualFiles, ALockHoldsTheFileAndASaveUnderItDoesNotWaitForItself) {
  write_file("pack.dat", {1});
  {
    const kz::FileLock lock("pack.dat");
    EXPECT_TRUE(lock.held());
    EXPECT_TRUE(locked_elsewhere("pack.dat"));
    EXPECT_TRUE(kz::FileLock::held_on("pack.dat"));
    const float f = KZC_NEW_FILE("pack.dat");
    put_text(f, "two");
    KZC_SAVE_FILE(f);  // renames a new file over the locked one
    EXPECT_FALSE(kz::FileLock::held_on("pack.dat"));
  }
  EXPECT_FALSE(locked_elsewhere("pack.dat"));
  EXPECT_FALSE(kz::FileLock("missing.dat").held());
  EXPECT_FALSE(std::filesystem::exists("missing.dat"));
}

#ifndef _WIN32
// Whether process `pid` waits for a flock, as /proc/locks shows it ("-> FLOCK ... pid ...").
bool waits_for_a_lock(pid_t pid) {
  const std::string text = kz::test::read_text("/proc/locks");
  const std::string mark = "-> FLOCK  ADVISORY  WRITE " + std::to_string(pid) + " ";
  return text.find(mark) != std::string::npos;
}

#endif

TEST_F(VirtualFiles, AWaiterWokenAfterARenameLocksTheFileThePathNamesNow) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork and /proc/locks to see another process wait for the lock";
#else
  write_file("pack.dat", {1});
  const float f = KZC_NEW_FILE("pack.dat");
  put_text(f, "new");
  std::optional<kz::FileLock> lock;
  lock.emplace("pack.dat");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(30);  // a waiter that never wakes fails the test instead of hanging it
    // The copy of the parent's locked descriptor would keep its lock alive in this process.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    const kz::FileLock waiter("pack.dat");
    std::_Exit(waiter.held() && kz::FileLock::held_on("pack.dat") ? 0 : 1);
  }
  // The child is let go only once it waits on the old file, and then only after the rename.
  for (int tries = 0; tries < 2000 && !waits_for_a_lock(pid); ++tries) ::usleep(5000);
  ASSERT_TRUE(waits_for_a_lock(pid));
  KZC_SAVE_FILE(f);
  lock.reset();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
}

TEST_F(VirtualFiles, TheSignalCleanUpRemovesTheFilesNamedForItWhileTheyAreNamed) {
  for (const char* name : {"a", "b", "c"}) write_file(name, {1});
  { const kz::RemovedOnSignal forgotten("c"); }
  const kz::RemovedOnSignal a("a");
  const kz::RemovedOnSignal b((scratch() / "b").string());
  kz::remove_temporary_file();
  EXPECT_FALSE(std::filesystem::exists("a"));
  EXPECT_FALSE(std::filesystem::exists("b"));
  EXPECT_TRUE(std::filesystem::exists("c"));
  kz::remove_temporary_file();  // a name whose file is gone already is passed over
}

TEST_F(VirtualFiles, NamesForTheSignalCleanUpAreLimitedAndTheirPlacesReused) {
  std::vector<std::unique_ptr<kz::RemovedOnSignal>> held;
  for (int i = 0; i < kz::kRemovedOnSignal; ++i) {
    held.push_back(std::make_unique<kz::RemovedOnSignal>("f" + std::to_string(i)));
  }
  EXPECT_THAT(
      [] { kz::RemovedOnSignal one_more("extra"); },
      ThrowsMessage<kz::LimitError>(StrEq("extra: more than 32 files to remove on a signal at once")));
  held[5].reset();
  write_file("g", {1});
  held[5] = std::make_unique<kz::RemovedOnSignal>("g");
  held.erase(held.begin() + 6, held.end());
  kz::remove_temporary_file();
  EXPECT_FALSE(std::filesystem::exists("g"));
  EXPECT_THAT([] { kz::RemovedOnSignal too_long(std::string(PATH_MAX + 1, 'x')); },
              ThrowsMessage<kz::LimitError>(::testing::HasSubstr("longer than a path may be")));
}

// Saves FILES (name and text) together under RULES, with AFTER_STAGING run between the last stage
// and the commit.
void save_together(const std::vector<std::pair<std::string, std::string>>& files, const kz::SaveRules& rules,
                   const std::function<void()>& after_staging) {
  kz::SaveTogether together(rules);
  for (const auto& [name, text] : files) {
    const float f = KZC_NEW_FILE(name);
    const kz::FileLease lease{f};
    put_text(f, text);
    kz::save_file(f, rules);
  }
  after_staging();
  together.commit();
}

TEST_F(VirtualFiles, AGroupWhoseLaterMoveFailsPutsEveryEarlierFileBack) {
  write_file("a.txt", {'o', 'l', 'd'});
  // b.txt is new; c.txt becomes a folder with a file in it once every file is staged, so its move
  // fails after a.txt and b.txt have moved.
  const auto plant = [] {
    std::filesystem::create_directory("c.txt");
    write_file("c.txt/inside", {'x'});
  };
  const kz::SaveRules rules{.flush = false, .replace_links = true};
  EXPECT_THROW(save_together({{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}}, rules, plant),
               kz::DiskError);
  EXPECT_EQ(read_file("a.txt"), (std::vector<unsigned char>{'o', 'l', 'd'}));
  EXPECT_EQ(kz::test::hard_links("a.txt"), 1U);  // the second name kept while it moved is gone
  EXPECT_FALSE(std::filesystem::exists("b.txt"));
  EXPECT_EQ(read_file("c.txt/inside"), std::vector<unsigned char>{'x'});
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(".")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "c.txt"}));

  // A group of more files than are staged at once is put back whole as well.
  std::filesystem::remove_all("c.txt");
  std::vector<std::pair<std::string, std::string>> many;
  for (std::size_t i = 0; i < 2 * kz::SaveTogether::kSavedAtOnce; ++i) {
    write_file("m" + std::to_string(i), {'o'});
    many.push_back({"m" + std::to_string(i), "new"});
  }
  many.push_back({"c.txt", "new c"});
  EXPECT_THROW(save_together(many, rules, plant), kz::DiskError);
  for (std::size_t i = 0; i < 2 * kz::SaveTogether::kSavedAtOnce; ++i) {
    EXPECT_EQ(read_file("m" + std::to_string(i)), std::vector<unsigned char>{'o'}) << i;
  }
}

TEST_F(VirtualFiles, AnExclusiveSaveTakesOnlyAFreeName) {
  const kz::SaveRules rules{.exclusive = true};
  const float f = KZC_NEW_FILE("x.bin");
  const kz::FileLease lease{f};
  put_text(f, "first");
  kz::save_file(f, rules);
  EXPECT_EQ(read_file("x.bin"), (std::vector<unsigned char>{'f', 'i', 'r', 's', 't'}));
  put_text(f, "again");
  EXPECT_THAT([&] { kz::save_file(f, rules); }, ThrowsMessage<kz::OutputExists>(StrEq("x.bin: exists")));
  EXPECT_EQ(read_file("x.bin"), (std::vector<unsigned char>{'f', 'i', 'r', 's', 't'}));

  // Taken between the check and the move: the group is refused and the file made meanwhile stays.
  EXPECT_THROW(save_together({{"y.bin", "mine"}, {"z.bin", "mine"}}, rules,
                             [] {
                               write_file("z.bin", {'t', 'h', 'e', 'i', 'r', 's'});
                             }),
               kz::OutputExists);
  EXPECT_FALSE(std::filesystem::exists("y.bin"));
  EXPECT_EQ(read_file("z.bin"), (std::vector<unsigned char>{'t', 'h', 'e', 'i', 'r', 's'}));
}

TEST_F(VirtualFiles, ANameMadeInAFolderIsOneBareFileName) {
  struct Case {
    std::string name;
    bool posix_refuses;
    bool windows_refuses;
  };
  const Case cases[] = {
      {"000.bin", false, false},
      {"", true, true},
      {"..", true, true},
      {"a/b", true, true},
      {"a\\b", false, true},
      {"000.bin:stream", false, true},
      {"aux", false, true},
      {"AuX.dat", false, true},
      {"com1.bin", false, true},
      {"lpt9", false, true},
      {"con .txt", false, true},
      {"com0.bin", false, false},
      {"auxiliary.bin", false, false},
      {"name.", false, true},
      {"a?b", false, true},
      {std::string("a\0b", 3), true, true},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(!kz::platform::bare_name_fault(c.name).empty(), c.windows_refuses) << c.name;
#else
    EXPECT_EQ(!kz::platform::bare_name_fault(c.name).empty(), c.posix_refuses) << c.name;
#endif
  }
  EXPECT_THAT([] { kz::platform::name_in_folder("out", "a/b"); },
              ThrowsMessage<kz::DiskError>(HasSubstr("cannot write \"out/a/b\": ")));
  write_file("taken", {1});
  EXPECT_TRUE(kz::platform::name_in_folder("", "taken").taken());
  EXPECT_FALSE(kz::platform::name_in_folder("./", "free").taken());
  EXPECT_EQ(kz::platform::name_in_folder("./", "free").path, "./free");
#ifndef _WIN32
  std::filesystem::create_symlink("nowhere", "dangling");
  EXPECT_TRUE(kz::platform::name_in_folder(".", "dangling").taken());
#endif
}

}  // namespace
