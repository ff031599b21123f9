// packbuilder --extract and --dry-run end to end: a pack taken apart into its level files packs
// again into the same DAT files; the refusals write nothing; the dry run shows what a run packs
// and writes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fresh_state.h"
#include "support/levels.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using kz::test::files_in;
using kz::test::read_file;
using kz::test::run_program;
using kz::test::RunResult;
using kz::test::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Extract = kz::test::FreshState;

std::map<std::string, Bytes> contents(const fs::path& dir, const std::string& ending) {
  std::map<std::string, Bytes> found;
  for (const std::string& name : files_in(dir)) {
    if (name.ends_with(ending)) found[name] = read_file(dir / name);
  }
  return found;
}

// packbuilder with DIR as its folder (-C DIR).
RunResult packbuilder_in(const fs::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"-C", dir.string()});
  return kz::test::packbuilder(args);
}

// Packs `levels_dir` with the answers, takes the DAT files apart in a new folder, packs that
// folder again and expects the same DAT files.
void expect_round_trip(const fs::path& levels_dir, const std::vector<std::string>& answers) {
  std::vector<std::string> pack = answers;
  pack.insert(pack.end(), {"--styles", "4", "--quiet"});
  const RunResult first = packbuilder_in(levels_dir, pack);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const std::map<std::string, Bytes> dats = contents(levels_dir, ".dat");
  ASSERT_FALSE(dats.empty());

  const fs::path apart = levels_dir.string() + "-apart";
  fs::create_directories(apart);
  for (const auto& [name, bytes] : dats) write_file(apart / name, bytes);
  std::vector<std::string> extract = answers;
  extract.push_back("--extract");
  const RunResult taken = packbuilder_in(apart, extract);
  ASSERT_EQ(taken.exit_code, 0) << taken.err;
  // Every level file the DAT files hold is back, its own bytes or the stand-by level's.
  const std::map<std::string, Bytes> levels = contents(apart, ".lvl");
  for (const auto& [name, bytes] : levels) {
    const fs::path original = levels_dir / name;
    EXPECT_EQ(bytes, read_file(fs::exists(original) ? original : levels_dir / "0000.lvl")) << name;
  }
  for (const auto& [name, bytes] : dats) fs::remove(apart / name);
  const RunResult again = packbuilder_in(apart, pack);
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(contents(apart, ".dat"), dats);
}

TEST_F(Extract, ThePackTakenApartPacksIntoTheSameDatFiles) {
  // The example levels, with ranks of five so that level 5 of each is the stand-by level.
  const fs::path examples = scratch() / "examples";
  fs::copy(fs::path(KZ_EXAMPLES) / "levels", examples);
  for (const std::string& name : files_in(examples)) {
    if (!name.ends_with(".lvl")) fs::remove(examples / name);
  }
  fs::copy(examples, scratch() / "examples2");
  expect_round_trip(examples, {"--base", "PACK", "--ranks", "2", "--levels", "5", "--per-dat", "3"});
  expect_round_trip(scratch() / "examples2",
                    {"--base", "E", "--ranks", "2", "--levels-per-rank", "3,1", "--per-dat", "-1"});

  // 1,000 generated levels: 10 ranks of 100, 250 to a DAT file.
  const fs::path many = scratch() / "many";
  fs::create_directories(many);
  kz::test::write_level_folder(many, 10, 100, [](int rank, int level) {
    return kz::test::level_bytes(static_cast<std::uint32_t>(rank * 1000 + level),
                                 static_cast<unsigned char>(level % 4));
  });
  expect_round_trip(many, {"--base", "M", "--ranks", "10", "--levels", "100", "--per-dat", "250"});
}

TEST_F(Extract, APackThatDiffersFromTheAnswersOrLevelsInTheWayWriteNothing) {
  const fs::path dir = scratch() / "pack";
  fs::create_directories(dir);
  kz::test::write_levels(dir, {{"0101.lvl", 0}, {"0102.lvl", 1}, {"0103.lvl", 2}});
  ASSERT_EQ(
      packbuilder_in(dir, {"--base", "P", "--ranks", "1", "--levels", "3", "--per-dat", "2", "--styles", "3"})
          .exit_code,
      0);
  const std::vector<std::string> names = files_in(dir);
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    std::string err;
  };
  const Case cases[] = {
      {"level files in the way",
       {"--levels", "3", "--per-dat", "2"},
       "packbuilder: 0101.lvl: exists; nothing extracted (--force overwrites)\n"},
      {"more levels per DAT file than packed",
       {"--levels", "3", "--per-dat", "3", "--force"},
       "packbuilder: P000.dat: holds 2 sections, where the answers give it 3; nothing extracted\n"},
      {"a DAT file more than packed",
       {"--levels", "5", "--per-dat", "2", "--force"},
       "packbuilder: P001.dat: holds 1 section, where the answers give it 2; nothing extracted\n"},
      {"a DAT file that is not there", {"--levels", "7", "--per-dat", "2", "--force"}, "packbuilder: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--extract", "--base", "P", "--ranks", "1"};
    args.insert(args.end(), c.answers.begin(), c.answers.end());
    const std::map<std::string, Bytes> before = contents(dir, "");
    const RunResult r = packbuilder_in(dir, args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, StartsWith(c.err));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(contents(dir, ""), before);
  }
  // A cut header after the last section: the sections before it counted, "1 section".
  const Bytes whole = read_file(dir / "P001.dat");
  Bytes cut = whole;
  cut.insert(cut.end(), {1, 2, 3});
  write_file(dir / "P001.dat", cut);
  const RunResult after_one = packbuilder_in(
      dir, {"--extract", "--force", "--base", "P", "--ranks", "1", "--levels", "3", "--per-dat", "2"});
  EXPECT_EQ(after_one.exit_code, 1);
  EXPECT_EQ(after_one.err,
            "packbuilder: P001.dat: holds a damaged section header after 1 section, where the answers "
            "give it 1; nothing extracted\n");
  write_file(dir / "P001.dat", whole);
  // A pack that no longer decodes: its damaged section is named. UNPACKEDSIZE 0 over the packed
  // level would give an empty level file; it is as damaged as a wrong CHECKSUM.
  const std::map<std::string, Bytes> before = contents(dir, "");
  for (const std::size_t at : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE(at == 1 ? "CHECKSUM changed" : "UNPACKEDSIZE 0");
    Bytes damaged = whole;
    if (at == 1) {
      damaged[1] ^= 0xFF;
    } else {
      damaged[4] = 0;
      damaged[5] = 0;
    }
    write_file(dir / "P001.dat", damaged);
    const RunResult r = packbuilder_in(
        dir, {"--extract", "--force", "--base", "P", "--ranks", "1", "--levels", "3", "--per-dat", "2"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "packbuilder: P001.dat: section 0 is damaged (dattool test tells how); nothing extracted\n");
    write_file(dir / "P001.dat", whole);
    EXPECT_EQ(contents(dir, ""), before);
  }
}

TEST_F(Extract, TheDryRunShowsWhatARunPacksAndWritesNothing) {
  const fs::path dir = scratch() / "dry";
  fs::create_directories(dir);
  kz::test::write_levels(dir, {{"0101.lvl", 0}, {"0102.lvl", 1}, {"0201.lvl", 2}, {"0000.lvl", 1}});
  const std::vector<std::string> answers = {"--base", "P",         "--ranks", "2", "--levels-per-rank",
                                            "3,2",    "--per-dat", "2"};
  std::vector<std::string> dry = answers;
  dry.push_back("--dry-run");
  const std::vector<std::string> before = files_in(dir);
  const RunResult shown = packbuilder_in(dir, dry);
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_EQ(files_in(dir), before);
  EXPECT_EQ(shown.out,
            "P000.dat\n  0 0101.lvl\n  1 0102.lvl\n"
            "P001.dat\n  0 0000.lvl (0103.lvl is missing)\n"
            "P002.dat\n  0 0201.lvl\n  1 0000.lvl (0202.lvl is missing)\n");

  // The run itself packs what the dry run showed.
  std::vector<std::string> run = answers;
  run.insert(run.end(), {"--styles", "3", "--report", "json"});
  const RunResult packed = packbuilder_in(dir, run);
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  std::string from_report;
  const nlohmann::json report = nlohmann::json::parse(packed.out);
  for (const auto& dat : report.at("dat_files")) {
    from_report += dat.at("name").get<std::string>() + "\n";
    int section = 0;
    for (const auto& level : dat.at("levels")) {
      const std::string file = level.at("file");
      const std::string packed_file = level.at("packed");
      from_report += "  " + std::to_string(section++) + " " + packed_file +
                     (file == packed_file ? "" : " (" + file + " is missing)") + "\n";
    }
  }
  EXPECT_EQ(from_report, shown.out);

  // With the stand-by level gone too, an empty level is shown.
  fs::remove(dir / "0000.lvl");
  const RunResult no_standby = packbuilder_in(dir, dry);
  EXPECT_THAT(no_standby.out, HasSubstr("  0 empty level (0103.lvl and 0000.lvl are missing)\n"));
}

}  // namespace
