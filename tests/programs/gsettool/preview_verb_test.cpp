// gsettool preview run end to end: a set and the folder it unpacks into give the same pictures,
// and every refusal exits with its message and writes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kz/core/gif_files.h"
#include "support/fresh_state.h"
#include "support/hand_graphic_set.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kz::test::files_in;
using kz::test::gsettool;
using kz::test::read_file;
using kz::test::RunResult;
using kz::test::write_file;
using ::testing::HasSubstr;
using Bytes = std::vector<unsigned char>;
using GsettoolPreview = kz::test::FreshState;

// The common stem of the example pair: the tests append ".set" and ".dat" to it.
const std::string kExample = std::string(KZ_EXAMPLES) + "/graphicset/example";

// The files a preview of the example set should leave: a GIF for each of its three objects when
// GIF support is built in, and sheet.png in either case. The order counts, since the tests compare
// this list as it stands with files_in and with the lines on standard output.
std::vector<std::string> preview_names() {
  std::vector<std::string> names;
  if (kz::gif_supported()) names = {"object00.gif", "object01.gif", "object02.gif"};
  names.push_back("sheet.png");
  return names;
}

// Previews the example pair, then the folder unpacked from it, at the same scale, and compares the
// files byte for byte. The two runs also spell the option differently, "--scale 2" and
// "--scale=2", so both forms have to parse to the same value.
TEST_F(GsettoolPreview, AFolderShowsAsTheSetItUnpacksFrom) {
  ASSERT_EQ(gsettool({"unpack", kExample + ".set", kExample + ".dat", "dir"}).exit_code, 0);
  RunResult r = gsettool({"preview", "--scale", "2", kExample + ".set", kExample + ".dat", "from-set"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string listed;
  for (const std::string& name : preview_names()) listed += "from-set/" + name + "\n";
  EXPECT_EQ(r.out, listed);
  // A build without GIF support still exits with 0, and the warning is then the whole of standard
  // error.
  EXPECT_EQ(r.err, kz::gif_supported() ? ""
                                       : "gsettool: warning: GIF previews were not built in (no giflib); "
                                         "only sheet.png written\n");
  r = gsettool({"preview", "--scale=2", "dir", "from-dir/"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  listed.clear();
  for (const std::string& name : preview_names()) listed += "from-dir/" + name + "\n";
  EXPECT_EQ(r.out, listed) << "a folder given with its slash is named with one";
  // Comparing the whole listing also catches a stray file left beside the previews, which the
  // output's own list would not show.
  EXPECT_EQ(files_in("from-set"), preview_names());
  EXPECT_EQ(files_in("from-dir"), preview_names());
  for (const std::string& name : preview_names()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(read_file("from-set/" + name) == read_file("from-dir/" + name));
  }
  // Another scale or delay gives other pictures.
  ASSERT_EQ(gsettool({"preview", "--delay=50", "dir", "other"}).exit_code, 0);
  // The "other" run leaves out --scale 2 as well as setting a delay, so sheet.png is expected to
  // differ too; a change of the delay alone could leave that still picture as it was.
  for (const std::string& name : preview_names()) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(read_file("other/" + name) == read_file("from-dir/" + name));
  }
}

// A palette recoloured in the folder and not in its images previews as build --remap-palette builds
// it: refused without the option, as build refuses it, and with it the pictures of the set that
// build makes, in the new colour.
TEST_F(GsettoolPreview, ARecolouredPaletteIsPreviewedAsBuildRemapPaletteBuildsIt) {
  ASSERT_EQ(gsettool({"unpack", kExample + ".set", kExample + ".dat", "dir"}).exit_code, 0);
  const Bytes gpl = read_file("dir/palette.gpl");
  std::string text(gpl.begin(), gpl.end());
  // The text has to match the palette file exactly, with its padded numbers and its tab; the
  // assertion below stops the test before replace could throw on a position of npos.
  const std::string entry4 = "224  32  32\tentry 4";
  ASSERT_NE(text.find(entry4), std::string::npos);
  text.replace(text.find(entry4), entry4.size(), "200  40  40\tentry 4");
  write_file("dir/palette.gpl", Bytes(text.begin(), text.end()));
  // These two also hold the palette, in its old colours, so only the edited palette.gpl is left to
  // read.
  fs::remove("dir/palette.png");
  fs::remove("dir/palette.pal");

  RunResult r = gsettool({"preview", "dir", "p"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("build with --remap-palette"));
  EXPECT_FALSE(fs::exists("p"));

  r = gsettool({"preview", "--remap-palette", "dir", "p"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The reference goes the long way round: build the recoloured folder into a pair, then preview
  // that pair without the option.
  ASSERT_EQ(gsettool({"build", "--remap-palette", "dir", "new.set", "new.dat"}).exit_code, 0);
  ASSERT_EQ(gsettool({"preview", "new.set", "new.dat", "q"}).exit_code, 0);
  for (const std::string& name : preview_names()) {
    EXPECT_TRUE(read_file("p/" + name) == read_file("q/" + name)) << name;
  }
  // Without this check the test would pass if both previews agreed in the old colours.
  EXPECT_FALSE(read_file("p/sheet.png") == read_file(std::string(KZ_EXAMPLES) + "/graphicset/sheet.png"));
}

// The sheet kept with the examples is compared byte for byte with one made at the default options,
// so a change to the defaults or to the drawing needs that file made again.
TEST_F(GsettoolPreview, TheReadmesPictureIsTheExampleSetsSheet) {
  const RunResult r = gsettool({"preview", kExample + ".set", kExample + ".dat", "p"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(read_file("p/sheet.png") == read_file(std::string(KZ_EXAMPLES) + "/graphicset/sheet.png"))
      << "examples/graphicset/sheet.png is not what gsettool preview makes of the example set; make it again";
}

// Exit code 2 goes with a command line that is wrong in itself, 1 with files that cannot be read
// or written. The cases share one folder and run in turn, so each must leave no "p" behind for the
// next.
TEST_F(GsettoolPreview, RefusalsExitWithTheirMessageAndWriteNothing) {
  write_file("hand.set", kz::test::hand_set());
  write_file("hand.dat", kz::test::kHandData);
  fs::create_directory("bad");
  // An unknown key makes this folder unbuildable. The cases that name it and still expect code 2
  // show that a wrong option is reported ahead of the folder's own error.
  write_file("bad/set.ini", Bytes{'b', 'o', 'g', 'u', 's', '=', '1', '\r', '\n'});
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  // Two operands mean a folder and the output, three mean SET, DATA and the output; one or four
  // are refused. The delay of 15 lies inside the range and fails only as no multiple of 10. The
  // last case asks for a folder beneath hand.set, a regular file, so it cannot be made.
  const Case cases[] = {
      {{"--scale", "0", "hand.set", "hand.dat", "p"}, 2, "--scale 0: a preview is scaled 1 to 16 times"},
      {{"--scale", "17", "bad", "p"}, 2, "--scale 17: a preview is scaled 1 to 16 times"},
      {{"--scale", "2x", "bad", "p"}, 2, "--scale takes a whole number, not \"2x\""},
      {{"bad", "p", "--delay"}, 2, "--delay needs a value"},
      {{"--delay=15", "bad", "p"},
       2,
       "--delay 15: a GIF's delay is 10 to 655350 milliseconds, a multiple of 10"},
      {{"p"}, 2, "too few arguments"},
      {{"hand.set", "hand.dat", "p", "q"}, 2, "too many arguments"},
      {{"--format", "bmp", "bad", "p"}, 2, "unknown option --format"},
      {{"--nearest", "hand.set", "hand.dat", "p"},
       2,
       "--nearest is for a folder, which preview builds; SET and DATA are shown as they are"},
      {{"hand.set", "hand.dat", "--remap-palette", "p"}, 2, "--remap-palette is for a folder"},
      {{"missing.set", "hand.dat", "p"}, 1, "cannot open \"missing.set\": No such file or directory"},
      {{"bad", "p"}, 1, "bad/set.ini"},
      {{"hand.set", "hand.dat", "hand.set/p"}, 1, "hand.set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"preview"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = gsettool(args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists("p"));
    EXPECT_EQ(files_in("bad"), std::vector<std::string>{"set.ini"});
  }
}

// One file in the way refuses the whole run: the listing still holds sheet.png alone, so no GIF
// was written before the clash was found, and its three marker bytes are untouched.
TEST_F(GsettoolPreview, ExistingFilesAreKeptUnlessForced) {
  write_file("hand.set", kz::test::hand_set());
  write_file("hand.dat", kz::test::kHandData);
  fs::create_directory("p");
  write_file("p/sheet.png", {1, 2, 3});
  RunResult r = gsettool({"preview", "hand.set", "hand.dat", "p"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "gsettool: p/sheet.png: exists; nothing written (--force overwrites)\n");
  EXPECT_EQ(files_in("p"), std::vector<std::string>{"sheet.png"});
  EXPECT_EQ(read_file("p/sheet.png"), (Bytes{1, 2, 3}));
  r = gsettool({"preview", "--force", "hand.set", "hand.dat", "p"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const Bytes sheet = read_file("p/sheet.png");
  // Guards the begin() + 8 below, which would run past the end of a shorter file; those eight
  // bytes are the PNG signature.
  ASSERT_GE(sheet.size(), 8u);
  EXPECT_EQ(Bytes(sheet.begin(), sheet.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}));
  // The hand-made set gives one GIF, beside the sheet.
  EXPECT_EQ(files_in("p").size(), kz::gif_supported() ? 2u : 1u);
}

}  // namespace
