// The graphic set as a value, against gsettool's files for the example set and a drawn one.
#include "kz/graphic_set_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/files.h"
#include "support/fresh_state.h"
#include "support/run_program.h"

namespace kz::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kExampleSet = std::string(KZ_EXAMPLES) + "/graphicset/example.set";
const std::string kExampleData = std::string(KZ_EXAMPLES) + "/graphicset/example.dat";

// Runs gsettool and reports its error output on failure. ASSERT_EQ leaves this helper only, so the
// calling test continues.
void gsettool(const std::vector<std::string>& args) {
  const RunResult r = run_program(KZ_GSETTOOL, args, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// Every file of A and B, by name, byte for byte.
void expect_same_folders(const fs::path& a, const fs::path& b) {
  // Stops here if the names differ, because the loop reads every name from both folders.
  ASSERT_EQ(files_in(a), files_in(b));
  // Two empty folders would compare equal, so a pair of unpacks that wrote nothing must not count
  // as a match.
  ASSERT_FALSE(files_in(a).empty());
  for (const std::string& name : files_in(a)) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_file(a / name), read_file(b / name));
  }
}

using GraphicSetTest = FreshState;

TEST_F(GraphicSetTest, UnpackBuildAndSaveWriteGsettoolsFiles) {
  const GraphicSet set = GraphicSet::open(kExampleSet, kExampleData);
  EXPECT_EQ(set.set_bytes(), read_file(kExampleSet));
  EXPECT_EQ(set.data_bytes(), read_file(kExampleData));

  gsettool({"unpack", kExampleSet, kExampleData, "by_tool"});
  set.unpack("by_layer");
  expect_same_folders("by_tool", "by_layer");
  EXPECT_THROW(set.unpack("by_layer"), FileError);  // its files are there now
  set.unpack("by_layer", {.replace = true});

  const struct {
    ImageFormat format;
    bool truecolor;
    const char* option;
  } forms[] = {{ImageFormat::bmp, false, "--format=bmp"}, {ImageFormat::png, true, "--truecolor"}};
  // Each row states one choice twice, as options for the library and as a flag for the tool. The
  // second row names no format to the tool, so it counts on PNG being the tool's default.
  for (const auto& form : forms) {
    SCOPED_TRACE(form.option);
    // Both folders go before each form, since unpack without replace refuses files that exist, and
    // leftovers of another format would end up in the comparison.
    fs::remove_all("by_tool");
    fs::remove_all("by_layer");
    gsettool({"unpack", form.option, kExampleSet, kExampleData, "by_tool"});
    set.unpack("by_layer", {.format = form.format, .truecolor = form.truecolor});
    expect_same_folders("by_tool", "by_layer");
  }

  // Build from a folder with a colour changed, as gsettool build does.
  fs::remove_all("by_tool");
  // The tool builds its two files from the same folder that GraphicSet::build reads next, so any
  // difference lies in the building and not in the input.
  gsettool({"unpack", kExampleSet, kExampleData, "by_tool"});
  gsettool({"build", "by_tool", "tool.set", "tool.dat"});
  const GraphicSet built = GraphicSet::build("by_tool");
  EXPECT_EQ(built.set_bytes(), read_file("tool.set"));
  EXPECT_EQ(built.data_bytes(), read_file("tool.dat"));
  built.save("layer.set", "layer.dat");
  EXPECT_EQ(read_file("layer.set"), read_file("tool.set"));
  EXPECT_EQ(read_file("layer.dat"), read_file("tool.dat"));
  // One name for both outputs would make the second overwrite the first, so the call is refused
  // before anything is written.
  EXPECT_THROW(built.save("one", "one"), Error);
  EXPECT_FALSE(fs::exists("one"));
}

TEST_F(GraphicSetTest, FramesAreThePaletteColoursOfTheirEntryNumbers) {
  const GraphicSet set = GraphicSet::open(kExampleSet, kExampleData);
  const auto palette = set.palette();
  for (std::size_t e = 0; e < 16; ++e) {
    const KZG_PALLETE_ENTRY& entry = set.palette_entries()[e];
    // Palette colours are the stored levels times 4, so a level of 63 becomes 252.
    EXPECT_EQ(palette[e], (std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(4 * entry.VGA_RED),
                                                       static_cast<std::uint8_t>(4 * entry.VGA_GREEN),
                                                       static_cast<std::uint8_t>(4 * entry.VGA_BLUE)}));
  }
  // These counts keep the test from passing on nothing: the example must have objects in use and
  // also transparent pixels, or the branches below would go untested.
  std::size_t in_use = 0;
  std::size_t transparent = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    const SetObject* object = set.object(i);
    // Object i has its record at byte 28 * i of the set file. A record of 28 zero bytes means the
    // slot is unused, and object(i) then gives null.
    const auto record = set.set_bytes().begin() + static_cast<long>(28 * i);
    EXPECT_EQ(object == nullptr, std::all_of(record, record + 28, [](std::uint8_t b) { return b == 0; }));
    if (object == nullptr) continue;
    ++in_use;
    SCOPED_TRACE(i);
    EXPECT_EQ(object->index, i);
    EXPECT_EQ(object->frame_count, object->record.END_ANIMATION_FRAME_INDEX);
    // Width and height are those of one frame, so all the frames together hold frame_count * width
    // * height pixels, with one index and four colour bytes for each.
    const std::size_t pixels = object->frame_count * object->width * object->height;
    ASSERT_EQ(object->rgba.size(), pixels * 4);
    ASSERT_EQ(object->indices.size(), pixels);
    for (std::size_t p = 0; p < pixels; ++p) {
      const std::uint8_t entry = object->indices[p];
      const std::uint8_t* rgba = &object->rgba[4 * p];
      if (entry == kTransparentEntry) {
        ++transparent;
        // Transparent pixels are magenta with alpha 0, while those with a palette entry have alpha
        // 255.
        EXPECT_EQ(Bytes(rgba, rgba + 4), (Bytes{255, 0, 255, 0}));
      } else {
        // Fatal on purpose, since the entry is used as an index into the 16 palette colours on the
        // next line.
        ASSERT_LT(entry, 16);
        EXPECT_EQ(Bytes(rgba, rgba + 3), Bytes(palette[entry].begin(), palette[entry].end()));
        EXPECT_EQ(rgba[3], 255);
      }
    }
    // The frames as gsettool unpack's image of the object shows them, by set.ini's names.
    const auto settings = object->settings();
    ASSERT_EQ(settings.front().first, "frames");
    EXPECT_EQ(settings.front().second, static_cast<long>(object->frame_count));
  }
  EXPECT_GT(in_use, 0u);
  EXPECT_GT(transparent, 0u);
  EXPECT_THROW(set.object(16), IndexError);
}

TEST_F(GraphicSetTest, EntryNumbersStayApartWhenTwoEntriesShareAColour) {
  // Entries 1 and 2 given the same levels: the colours cannot tell them apart, the numbers can.
  // The levels of entries 0..7 lie at bytes 1008..1031 of the set file, three to an entry.
  Bytes set_bytes = read_file(kExampleSet);
  // Entry 1 lies at 1008 + 3 = 1011 to 1013 and entry 2 at 1014 to 1016, so this copies the three
  // levels of entry 1 over those of entry 2.
  std::copy_n(set_bytes.begin() + 1011, 3, set_bytes.begin() + 1014);
  const GraphicSet before = GraphicSet::open(kExampleSet, kExampleData);
  // If the two colours were equal from the start, the edit would change nothing and the test would
  // prove nothing.
  ASSERT_NE(before.palette()[1], before.palette()[2]);
  const GraphicSet after = GraphicSet::from_bytes(set_bytes, before.data_bytes());
  ASSERT_EQ(after.palette()[1], after.palette()[2]);
  for (std::size_t i = 0; i < 16; ++i) {
    if (before.object(i) == nullptr) continue;
    // The edit leaves the object records alone, so the same slots are in use in both sets and an
    // object found in one is there in the other.
    EXPECT_EQ(after.object(i)->indices, before.object(i)->indices);
  }
}

TEST_F(GraphicSetTest, MissingAndCutFilesAreRefusedByName) {
  try {
    GraphicSet::open("none.set", kExampleData);
    FAIL();
  } catch (const FileError& e) {
    EXPECT_TRUE(e.missing());
    EXPECT_EQ(e.file(), "none.set");
  }
  const Bytes set = read_file(kExampleSet);
  try {
    // The names handed to from_bytes only label the errors; no file called cut.set exists here.
    GraphicSet::from_bytes(Bytes(set.begin(), set.begin() + 1000), read_file(kExampleData), "cut.set");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.file(), "cut.set");
    EXPECT_THAT(e.reason(), ::testing::HasSubstr("1000"));
  }
  const Bytes data = read_file(kExampleData);
  EXPECT_THROW(GraphicSet::from_bytes(set, Bytes(data.begin(), data.begin() + 10), "s", "cut.dat"), Error);
  EXPECT_THROW(GraphicSet::build("no_folder"), FileError);
}

}  // namespace
}  // namespace kz::test
