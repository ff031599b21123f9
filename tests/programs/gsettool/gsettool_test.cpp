// The built gsettool run end to end: what it prints, how it exits and the files it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "kz/core/virtual_files.h"
#include "kz/graphicset/records.h"
#include "kz/startup.h"
#include "support/fresh_state.h"
#include "support/hand_graphic_set.h"
#include "support/make_bytes.h"
#include "support/random_graphic_set.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kz::test::files_in;
using kz::test::from;
using kz::test::read_file;
using kz::test::read_text;
using kz::test::run_program;
using kz::test::RunResult;
using kz::test::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Bytes = std::vector<unsigned char>;
using Gsettool = kz::test::FreshState;
using kz::test::hand_set;
using kz::test::kHandData;

RunResult gsettool(const std::vector<std::string>& args, const kz::test::RunFaults& faults = {}) {
  return run_program(KZ_GSETTOOL, args, "", faults);
}

TEST_F(Gsettool, ShowPrintsThePaletteAndEveryRecordInUse) {
  write_file("hand.set", hand_set());
  const RunResult r = gsettool({"show", "hand.set"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // RGB is each level times 4 in hex: 10, 20, 30 -> 0x28, 0x50, 0x78.
  std::string expected =
      "palette 0 EGA_VALUE=0 VGA_RED=1 VGA_GREEN=1 VGA_BLUE=1 RGB=#040404\n"
      "palette 1 EGA_VALUE=21 VGA_RED=10 VGA_GREEN=20 VGA_BLUE=30 RGB=#285078\n"
      "palette 2 EGA_VALUE=42 VGA_RED=40 VGA_GREEN=50 VGA_BLUE=60 RGB=#a0c8f0\n";
  const char* hex = "0123456789abcdef";
  for (int e = 3; e <= 15; ++e) {
    expected += "palette " + std::to_string(e) + " EGA_VALUE=0 VGA_RED=" + std::to_string(e) +
                " VGA_GREEN=0 VGA_BLUE=0 RGB=#" + hex[4 * e / 16] + hex[4 * e % 16] + "0000\n";
  }
  expected +=
      "object 0 ANIMATION_FLAGS=0 START_ANIMATION_FRAME_INDEX=0 END_ANIMATION_FRAME_INDEX=1 "
      "WIDTH=8 HEIGHT=1 ANIMATION_FRAME_DATA_SIZE=5 MASK_OFFSET_FROM_IMAGE=4 UNKNOWN1=4 "
      "UNKNOWN2=2 TRIGGER_LEFT=0 TRIGGER_TOP=0 TRIGGER_WIDTH=1 TRIGGER_HEIGHT=1 "
      "TRIGGER_EFFECT_ID=0 ANIMATION_FRAMES_BASE_LOC=0 PREVIEW_IMAGE_INDEX=0 UNKNOWN3=0 "
      "TRAP_SOUND_EFFECT_ID=0\n"
      "terrain 5 TERRAIN_BYTE0=1 TERRAIN_BYTE1=2 TERRAIN_WORD2=772 TERRAIN_WORD4=1286 "
      "TERRAIN_WORD6=1800\n";
  EXPECT_EQ(r.out, expected);
}

TEST_F(Gsettool, ShowPrintsTheLastObjectAndTerrainRecords) {
  Bytes set = hand_set();
  set[15 * 28 + 1] = 7;       // object 15's ANIMATION_FLAGS
  set[15 * 28 + 27] = 9;      // and its TRAP_SOUND_EFFECT_ID, the record's last byte
  set[448 + 63 * 8 + 7] = 3;  // terrain record 63's TERRAIN_WORD6, the last record's last byte
  write_file("last.set", set);
  const RunResult r = gsettool({"show", "last.set"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, HasSubstr("\nobject 15 ANIMATION_FLAGS=7 START_ANIMATION_FRAME_INDEX=0 "
                               "END_ANIMATION_FRAME_INDEX=0 WIDTH=0 HEIGHT=0 ANIMATION_FRAME_DATA_SIZE=0 "
                               "MASK_OFFSET_FROM_IMAGE=0 UNKNOWN1=0 UNKNOWN2=0 TRIGGER_LEFT=0 "
                               "TRIGGER_TOP=0 TRIGGER_WIDTH=0 TRIGGER_HEIGHT=0 TRIGGER_EFFECT_ID=0 "
                               "ANIMATION_FRAMES_BASE_LOC=0 PREVIEW_IMAGE_INDEX=0 UNKNOWN3=0 "
                               "TRAP_SOUND_EFFECT_ID=9\nterrain 5 "));
  EXPECT_THAT(r.out, testing::EndsWith("\nterrain 63 TERRAIN_BYTE0=0 TERRAIN_BYTE1=0 "
                                       "TERRAIN_WORD2=0 TERRAIN_WORD4=0 TERRAIN_WORD6=3\n"));
}

// The JSON document holds every record by its number, the last ones too, with the fields the text
// shows; a level above 63 shows as the image carries it, 4 * level kept to 8 bits.
TEST_F(Gsettool, ShowJsonHoldsEveryRecordByNumber) {
  Bytes set = hand_set();
  set[15 * 28 + 1] = 7;            // object 15's ANIMATION_FLAGS
  set[15 * 28 + 27] = 9;           // and its TRAP_SOUND_EFFECT_ID, the record's last byte
  set[448 + 63 * 8 + 7] = 3;       // terrain record 63's TERRAIN_WORD6
  set[960 + 48 + 3 * 3 + 2] = 70;  // palette entry 3's blue level: 280 kept to 8 bits is 24
  write_file("last.set", set);
  const RunResult r = gsettool({"show", "--json", "last.set"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc.at("palette").size(), 16u);
  ASSERT_EQ(doc.at("objects").size(), 16u);
  ASSERT_EQ(doc.at("terrain").size(), 64u);
  EXPECT_EQ(doc["palette"][1]["VGA_GREEN"], 20);
  EXPECT_EQ(doc["palette"][1]["RGB"], "#285078");
  EXPECT_EQ(doc["palette"][3]["RGB"], "#0c0018");
  EXPECT_EQ(doc["objects"][0]["WIDTH"], 8);
  EXPECT_EQ(doc["objects"][15]["ANIMATION_FLAGS"], 7);
  EXPECT_EQ(doc["objects"][15]["TRAP_SOUND_EFFECT_ID"], 9);
  EXPECT_EQ(doc["objects"][14]["TRAP_SOUND_EFFECT_ID"], 0);
  EXPECT_EQ(doc["terrain"][5]["TERRAIN_WORD2"], 772);
  EXPECT_EQ(doc["terrain"][63]["TERRAIN_WORD6"], 3);
  // Field names in the record's order, as the text lists them.
  const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(r.out);
  std::vector<std::string> names;
  for (const auto& field : ordered["objects"][15].items()) names.push_back(field.key());
  std::vector<std::string> record_names;
  for (const auto& field : kz::object_fields(KZR_OBJECT_DATA{})) record_names.push_back(field.first);
  EXPECT_EQ(names, record_names);
}

TEST_F(Gsettool, UnpackThenBuildGivesBackTheHandSetByteForByte) {
  write_file("hand.set", hand_set());
  write_file("hand.dat", kHandData);
  RunResult r = gsettool({"unpack", "hand.set", "hand.dat", "dir"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "dir/set.ini\ndir/palette.png\ndir/palette.gpl\ndir/palette.pal\ndir/object00.png\n");
  EXPECT_THAT(read_text("dir/set.ini"), HasSubstr("terrain05=1,2,772,1286,1800\r\n"));

  r = gsettool({"build", "dir", "out.set", "out.dat"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "out.set: 1 object, 1 terrain record, 1056 bytes\nout.dat: 5 bytes\n");
  EXPECT_TRUE(read_file("out.set") == hand_set());
  EXPECT_EQ(read_file("out.dat"), kHandData);
}

// The palette comes from whichever palette files the folder holds; files that disagree are
// refused with nothing written.
TEST_F(Gsettool, BuildTakesThePaletteFromTheFilesTheFolderHolds) {
  struct Case {
    const char* name;
    std::vector<const char*> deleted;
    bool edit_gpl;    // entry 5, which no pixel uses, becomes 100,100,100
    const char* err;  // empty: built
  };
  const Case cases[] = {
      {"all three, as unpack wrote them", {}, false, ""},
      {"the GIMP palette alone", {"palette.png", "palette.pal"}, false, ""},
      {"the JASC palette alone", {"palette.png", "palette.gpl"}, false, ""},
      {"the image alone", {"palette.gpl", "palette.pal"}, false, ""},
      {"an edited GIMP palette alone", {"palette.png", "palette.pal"}, true, ""},
      {"an edited GIMP palette beside the others",
       {},
       true,
       "gsettool: dir/palette.png and dir/palette.gpl give different colours to palette entry 5 "
       "(20,0,0 against 100,100,100); the folder's palette files must agree: after editing one, "
       "update the others to match or delete them\n"},
      {"an edited GIMP palette beside the JASC one",
       {"palette.png"},
       true,
       "gsettool: dir/palette.gpl and dir/palette.pal give different colours to palette entry 5 "
       "(100,100,100 against 20,0,0); the folder's palette files must agree: after editing one, "
       "update the others to match or delete them\n"},
  };
  write_file("hand.set", hand_set());
  write_file("hand.dat", kHandData);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("dir");
    fs::remove("out.set");
    fs::remove("out.dat");
    ASSERT_EQ(gsettool({"unpack", "hand.set", "hand.dat", "dir"}).exit_code, 0);
    for (const char* name : c.deleted) fs::remove(fs::path("dir") / name);
    if (c.edit_gpl) {
      std::string gpl = read_text("dir/palette.gpl");
      const std::string line = " 20   0   0\tentry 5";
      ASSERT_NE(gpl.find(line), std::string::npos);
      gpl.replace(gpl.find(line), line.size(), "100 100 100\tentry 5");
      write_file("dir/palette.gpl", Bytes(gpl.begin(), gpl.end()));
    }
    const RunResult r = gsettool({"build", "dir", "out.set", "out.dat"});
    EXPECT_EQ(r.err, c.err);
    if (*c.err != 0) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_FALSE(fs::exists("out.set"));
      EXPECT_FALSE(fs::exists("out.dat"));
      continue;
    }
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file("out.dat"), kHandData);
    if (!c.edit_gpl) {
      EXPECT_TRUE(read_file("out.set") == hand_set());
    } else {
      EXPECT_THAT(gsettool({"show", "out.set"}).out,
                  HasSubstr("palette 5 EGA_VALUE=0 VGA_RED=25 VGA_GREEN=25 VGA_BLUE=25 RGB=#646464\n"));
    }
  }
}

TEST_F(Gsettool, UnpackThenBuildGivesBackRandomSetsInBothFormats) {
  for (std::uint32_t seed = 100; seed <= 103; ++seed) {
    for (const char* format : {"png", "bmp"}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << format);
      kz::reset_tables();
      const kz::test::RandomSet set = kz::test::random_graphic_set(seed);
      write_file("in.set", from(set.set));
      write_file("in.dat", from(set.data));
      RunResult r = gsettool({"unpack", "--force", "--format", format, "in.set", "in.dat", "dir"});
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.err, "");
      r = gsettool({"build", "dir", "out.set", "out.dat"});
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(read_file("out.set") == from(set.set));
      EXPECT_TRUE(read_file("out.dat") == from(set.data));
    }
  }
}

TEST_F(Gsettool, ZeroPaddedValuesOfAnyLengthAreTheirNumbers) {
  write_file("hand.set", hand_set());
  write_file("hand.dat", kHandData);
  ASSERT_EQ(gsettool({"unpack", "hand.set", "hand.dat", "dir"}).exit_code, 0);
  std::string ini = read_text("dir/set.ini");
  const std::string from_line = "object00.trigger_left=0\r\n";
  ASSERT_NE(ini.find(from_line), std::string::npos);
  ini.replace(ini.find(from_line), from_line.size(), "object00.trigger_left=000000000000000258\r\n");
  write_file("dir/set.ini", Bytes(ini.begin(), ini.end()));
  const RunResult r = gsettool({"build", "dir", "out.set", "out.dat"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Bytes out = read_file("out.set");
  EXPECT_EQ(out[14], 1);  // TRIGGER_LEFT, high byte first: 258
  EXPECT_EQ(out[15], 2);
}

TEST_F(Gsettool, UnpackWritesNothingWhenAFileExistsUnlessForced) {
  write_file("hand.set", hand_set());
  write_file("hand.dat", kHandData);
  fs::create_directory("dir");
  write_file("dir/object00.png", {1, 2, 3});
  RunResult r = gsettool({"unpack", "hand.set", "hand.dat", "dir"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "gsettool: dir/object00.png: exists; nothing unpacked (--force overwrites)\n");
  EXPECT_EQ(files_in("dir"), std::vector<std::string>{"object00.png"});
  EXPECT_EQ(read_file("dir/object00.png"), (Bytes{1, 2, 3}));

  r = gsettool({"unpack", "hand.set", "hand.dat", "dir", "--force", "--format=bmp"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(files_in("dir"), (std::vector<std::string>{"object00.bmp", "object00.png", "palette.bmp",
                                                       "palette.gpl", "palette.pal", "set.ini"}));
  EXPECT_EQ(read_file("dir/object00.png"), (Bytes{1, 2, 3}));
}

TEST_F(Gsettool, HelpVersionAndCommandLineMistakes) {
  RunResult r = gsettool({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, StartsWith("gsettool "));
  for (const char* verb : {"show", "unpack", "build", "preview"}) {
    SCOPED_TRACE(verb);
    r = gsettool({verb, "--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.out, StartsWith(std::string("usage: gsettool ") + verb));
    EXPECT_EQ(r.err, "");
  }
  r = gsettool({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, HasSubstr("unpack [--format png|bmp] [--truecolor] [--force] SET DATA DIR"));

  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{}, "gsettool: no verb given\nusage: gsettool VERB ARGS...  (gsettool --help lists the verbs)\n"},
      {{"pack"},
       "gsettool: unknown verb \"pack\"\nusage: gsettool VERB ARGS...  (gsettool --help lists the verbs)\n"},
      {{"show"}, "gsettool: too few arguments\nusage: gsettool show [--json] SET\n"},
      {{"show", "a", "b"}, "gsettool: too many arguments\nusage: gsettool show [--json] SET\n"},
      {{"build", "--force", "d", "s", "t"},
       "gsettool: unknown option --force\nusage: gsettool build [--nearest] DIR SET DATA\n"},
      {{"unpack", "--format", "gif", "s", "d", "dir"},
       "gsettool: --format takes png or bmp, not \"gif\"\n"
       "usage: gsettool unpack [--format png|bmp] [--truecolor] [--force] SET DATA DIR\n"},
      {{"build", "dir", "same", "same"},
       "gsettool: SET and DATA are the same file, same\nusage: gsettool build [--nearest] DIR SET DATA\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    r = gsettool(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(Gsettool, AStandardOutputThatRefusesWritesExitsOne) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device that refuses every write, as /dev/full does";
#else
  write_file("hand.set", hand_set());
  for (const std::vector<std::string>& args : {std::vector<std::string>{"show", "hand.set"}, {"--version"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult r = gsettool(args, kz::test::RunFaults{.out_file = "/dev/full"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "gsettool: cannot write standard output\n");
  }
#endif
}

TEST_F(Gsettool, ASignalDuringUnpackLeavesNoFileOfTheRunBehind) {
  const std::vector<int> signals = kz::test::sendable_signals({"TERM"});
  if (signals.empty()) GTEST_SKIP() << "no console here to send Ctrl-C through";
  write_file("hand.set", hand_set());
  write_file("hand.dat", kHandData);
  fs::create_directory("dir");
  // Every file of the run is written beside its target, then the renames wait for the lock held
  // here on the palette the run replaces.
  write_file("dir/palette.png", {7});
  std::unique_ptr<kz::test::StartedProgram> run;
  {
    const kz::FileLock lock("dir/palette.png");
    run = kz::test::start_program(KZ_GSETTOOL, {"unpack", "--force", "hand.set", "hand.dat", "dir"}, "");
    auto waiting = [] {  // set.ini, the palette image and files, the object written under temporary names
      const std::vector<std::string> names = files_in("dir");
      return std::count_if(names.begin(), names.end(),
                           [](const std::string& n) { return n.starts_with(".kzsave-gsettool-"); }) == 5;
    };
    for (int tries = 0; tries < 6000 && !waiting(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(waiting());
    kz::test::interrupt(*run, signals[0]);
  }
  const RunResult r = run->wait();
  EXPECT_EQ(r.exit_code, 128 + signals[0]);
  EXPECT_EQ(files_in("dir"), std::vector<std::string>{"palette.png"});
  EXPECT_EQ(read_file("dir/palette.png"), std::vector<unsigned char>{7});
}

}  // namespace
