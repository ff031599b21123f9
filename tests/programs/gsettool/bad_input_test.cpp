// gsettool refusing bad input: the message on standard error (naming the file and, where it
// applies, the object, the pixel and the value), exit status 1, nothing on standard output, and
// every SET, DATA and DIR file left as it was, with no temporary file behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kz/core/bmp_files.h"
#include "kz/core/images.h"
#include "kz/core/png_files.h"
#include "kz/startup.h"
#include "support/fresh_state.h"
#include "support/hand_graphic_set.h"
#include "support/png_bytes.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kz::test::dattool;
using kz::test::gsettool;
using kz::test::hand_set;
using kz::test::kHandData;
using kz::test::read_file;
using kz::test::read_text;
using kz::test::RunResult;
using kz::test::write_file;
using ::testing::StartsWith;
using Bytes = std::vector<unsigned char>;
using BadInput = kz::test::FreshState;

// Every file under the directory and its bytes.
std::map<std::string, Bytes> snapshot(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  // A missing folder gives an empty map, because the recursive iterator would throw on a path that
  // does not exist.
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Folders leave no entry, so an empty folder that a refused run made would not show when two
    // snapshots are compared. The tests that care about DIR itself check fs::exists beside the
    // snapshot.
    if (entry.is_regular_file()) files[entry.path().string()] = read_file(entry.path());
  }
  return files;
}

// Channels on the 0 to 255 scale of image files. The palette keeps 0 to 63, a quarter of that, so
// 40 is level 10 and 44 is level 11.
struct Rgb {
  int r, g, b;
};
// The colour that stands for a transparent pixel in an unpacked image. Its palette levels are (63,
// 0, 63), which the last build case sets against a real entry.
constexpr Rgb kKey = {255, 0, 255};
constexpr Rgb kEntry1 = {40, 80, 120};  // the hand set's palette entry 1

// Draws the image in this process through the library's own calls and saves it under PATH. COLOUR
// is asked once for each pixel, row by row from the top left, with x and y counted from 0.
void write_image(const std::string& path, long width, long height,
                 const std::function<Rgb(long, long)>& colour) {
  const float k = KZC_NEW_IMAGE(static_cast<float>(width), static_cast<float>(height));
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      KZC_SET_PIXEL(k, static_cast<float>(x), static_cast<float>(y), static_cast<float>(c.r),
                    static_cast<float>(c.g), static_cast<float>(c.b));
    }
  }
  kz::save_image_file(k, path);
  // The handle is closed once the file is saved, so the many cases of one test do not pile up open
  // images.
  KZC_CLOSE_IMAGE(k);
}

// Changes the first occurrence of FROM and nothing after it, so FROM has to be long enough to pick
// out its line: "terrain05=1,2," and not "1,2,".
void replace_in(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = read_text(path);
  const std::size_t at = text.find(from);
  // A case whose text is no longer in set.ini would otherwise leave the file unspoiled and test
  // nothing. ASSERT returns from this helper alone: the caller still goes on to run gsettool, with
  // the failure already recorded.
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  write_file(path, Bytes(text.begin(), text.end()));
}

void append_to(const std::string& path, const std::string& line) {
  std::string text = read_text(path) + line + "\r\n";
  write_file(path, Bytes(text.begin(), text.end()));
}

// A BMP header of 54 bytes for a W x H image with the given bits per pixel and compression.
Bytes bmp_header(int width, int height, int bits, int compression) {
  // Whatever is not set below stays 0, including the file size and the count of colours used. A
  // count of 0 means a full table, 256 colours at 8 bits per pixel.
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  // The pixels start at byte 54, straight after the 14-byte file header and the 40-byte info
  // header. A case that puts a colour table between them must raise this offset itself.
  b[10] = 54;
  b[14] = 40;
  // Only the low byte of each little-endian field is written, so width, height, bits and
  // compression must lie in 0 to 255.
  b[18] = static_cast<unsigned char>(width);
  b[22] = static_cast<unsigned char>(height);
  b[26] = 1;
  b[28] = static_cast<unsigned char>(bits);
  b[30] = static_cast<unsigned char>(compression);
  return b;
}

// One way to spoil good input and the refusal it must bring. The tests first lay down input that
// gsettool accepts and then call spoil, so each case should hold a single fault: with two, the
// message would depend on which check runs first.
struct Case {
  const char* name;
  std::function<void()> spoil;
  std::string err;  // the whole of standard error; a trailing "*" matches any rest of the line
};

// Checks the signs shared by the refusals: status 1, no death by a signal, nothing on standard
// output and the expected message. The files are compared by the caller, which took the snapshot.
void expect_refused(const RunResult& r, const std::string& err) {
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, "");
  if (!err.empty() && err.back() == '*') {
    EXPECT_THAT(r.err, StartsWith(err.substr(0, err.size() - 1)));
    // The prefix alone would also accept a second message after the first, so the text must hold
    // exactly one line end.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  } else {
    EXPECT_EQ(r.err, err);
  }
}

// An edited palette image stands alone: the palette files unpack wrote beside it are deleted.
void only_palette_image() {
  fs::remove("dir/palette.gpl");
  fs::remove("dir/palette.pal");
}

TEST_F(BadInput, BuildRefusesAndLeavesEveryFileAsItWas) {
  const std::string ini = "dir/set.ini";
  const Case cases[] = {
      {"colours in no palette entry",
       [] {
         // Pixels 2 to 6 are strays and pixel 7 is the key colour, which must not be counted: 5 in
         // all. Blue is the pixel's x, so the message shows that each listed colour belongs to its
         // own position, and the fifth stray shows the list stopping after four.
         write_image("dir/object00.png", 8, 1, [](long x, long) {
           return x < 2 ? kEntry1 : x < 7 ? Rgb{255, 128, static_cast<int>(x)} : kKey;
         });
       },
       "gsettool: dir/object00.png: 5 pixels have colours in no palette entry: (2, 0) is "
       "(255, 128, 2), (3, 0) is (255, 128, 3), (4, 0) is (255, 128, 4), (5, 0) is (255, 128, 5), "
       "...; use the palette's colours or the key colour (255, 0, 255)\n"},
      {"one colour in no palette entry",
       [] {
         // Black is a stray here, since the hand set's entry 0 has the levels (1, 1, 1) and not 0.
         // A single stray also tests the singular wording, without the "..." of a longer list.
         write_image("dir/object00.png", 8, 1, [](long x, long) { return x == 6 ? Rgb{0, 0, 0} : kEntry1; });
       },
       "gsettool: dir/object00.png: 1 pixel has a colour in no palette entry: (6, 0) is (0, 0, 0); "
       "use the palette's colours or the key colour (255, 0, 255)\n"},
      // Each channel alone off palette entry 1 by one level: a check that ignored one channel
      // would take the pixel for entry 1 (or write it as entry 0).
      {"red alone in no palette entry",
       [] {
         // Red 44 is level 11 where entry 1 has 10; green and blue match exactly. The next two
         // cases do the same with green 84 (level 21 for 20) and blue 124 (level 31 for 30).
         write_image("dir/object00.png", 8, 1, [](long x, long) {
           return x == 2 ? Rgb{44, 80, 120} : kEntry1;
         });
       },
       "gsettool: dir/object00.png: 1 pixel has a colour in no palette entry: (2, 0) is (44, 80, "
       "120); use the palette's colours or the key colour (255, 0, 255)\n"},
      {"green alone in no palette entry",
       [] {
         write_image("dir/object00.png", 8, 1, [](long x, long) {
           return x == 3 ? Rgb{40, 84, 120} : kEntry1;
         });
       },
       "gsettool: dir/object00.png: 1 pixel has a colour in no palette entry: (3, 0) is (40, 84, "
       "120); use the palette's colours or the key colour (255, 0, 255)\n"},
      {"blue alone in no palette entry",
       [] {
         write_image("dir/object00.png", 8, 1, [](long x, long) {
           return x == 4 ? Rgb{40, 80, 124} : kEntry1;
         });
       },
       "gsettool: dir/object00.png: 1 pixel has a colour in no palette entry: (4, 0) is (40, 80, "
       "124); use the palette's colours or the key colour (255, 0, 255)\n"},
      {"height not a multiple of the frame count",
       [&] {
         // 3 rows over 2 frames leave one row over.
         write_image("dir/object00.png", 8, 3, [](long, long) { return kEntry1; });
         replace_in(ini, "object00.frames=1", "object00.frames=2");
         replace_in(ini, "object00.frame_height=1\r\n", "");  // without it, any multiple
       },
       "gsettool: dir/object00.png: 3 pixels high, which is not a multiple of the frame count 2 "
       "(object00.frames in dir/set.ini)\n"},
      {"width beyond 8 bits",
       [] { write_image("dir/object00.png", 256, 1, [](long, long) { return kEntry1; }); },
       "gsettool: dir/object00.png: 256 pixels wide; an object's frames are at most 255 pixels "
       "wide (WIDTH is an 8-bit field)\n"},
      {"frame height beyond 8 bits",
       [&] {
         // One frame takes the whole image, so its height is 256, one more than 8 bits hold. The
         // frame_height line goes because its 1 row would disagree with the image and bring a
         // different message.
         write_image("dir/object00.png", 8, 256, [](long, long) { return kEntry1; });
         replace_in(ini, "object00.frame_height=1\r\n", "");
       },
       "gsettool: dir/object00.png: frames of 256 rows; a frame is at most 255 pixels high (HEIGHT "
       "is an 8-bit field)\n"},
      {"frames of a pixel count that is not a multiple of 8",
       [&] {
         // 9 pixels need 9 bits in each plane, one byte and one bit. The frame height is set to 3
         // to agree with the image, which leaves the pixel count as the one fault.
         write_image("dir/object00.png", 3, 3, [](long, long) { return kEntry1; });
         replace_in(ini, "object00.frame_height=1", "object00.frame_height=3");
       },
       "gsettool: dir/object00.png: frames of 3 x 3 = 9 pixels; a frame's pixel count must be a "
       "multiple of 8, or its planes would end inside a byte\n"},
      {"data beyond position 65535",
       [&] {
         // 200 x 200 frames take 25,000 bytes: object 3's end at 75,004.
         write_image("dir/big.png", 200, 200, [](long, long) { return kEntry1; });
         for (const char* n : {"01", "02", "03"})
           append_to(ini, std::string("object") + n + ".image=big.png");
       },
       "gsettool: dir/set.ini: object 03: its frames would end at byte 75004 of the image data, "
       "beyond position 65535\n"},
      // Frames and the image that holds them: a frame added to the image or a frame count changed
      // alone no longer re-slices the frames; start and preview frames stay among the frames.
      {"a frame added to the image alone",
       [] { write_image("dir/object00.png", 8, 2, [](long, long) { return kEntry1; }); },
       "gsettool: dir/object00.png: 2 rows high, but dir/set.ini gives 1 frame of 1 row "
       "(object00.frames, object00.frame_height), 1 row in all; set object00.frames=2 or "
       "object00.frame_height=2 to fit the image, or change its height\n"},
      {"the frame count changed alone",
       [&] {
         // 3 frames of 3 rows need 9 rows and the image has 3. As 3 divides by either number, the
         // message can offer both remedies: 3 / 3 = 1 frame, or a frame height of 1.
         write_image("dir/object00.png", 8, 3, [](long, long) { return kEntry1; });
         replace_in(ini, "object00.frame_height=1", "object00.frame_height=3");
         replace_in(ini, "object00.frames=1", "object00.frames=3");
       },
       "gsettool: dir/object00.png: 3 rows high, but dir/set.ini gives 3 frames of 3 rows "
       "(object00.frames, object00.frame_height), 9 rows in all; set object00.frames=1 or "
       "object00.frame_height=1 to fit the image, or change its height\n"},
      {"a frame height that fits no frame count",
       [&] {
         // 2 frames of 2 rows need 4 rows and the image has 5. As 5 does not divide by 2, no frame
         // count or frame height would fit it, and the message offers only a change of the image's
         // height.
         write_image("dir/object00.png", 8, 5, [](long, long) { return kEntry1; });
         replace_in(ini, "object00.frame_height=1", "object00.frame_height=2");
         replace_in(ini, "object00.frames=1", "object00.frames=2");
       },
       "gsettool: dir/object00.png: 5 rows high, but dir/set.ini gives 2 frames of 2 rows "
       "(object00.frames, object00.frame_height), 4 rows in all; change the image's height\n"},
      {"a frame height for an object without an image", [&] { append_to(ini, "object01.frame_height=4"); },
       "gsettool: dir/set.ini: object01.frame_height: the object has no image; its frames' height "
       "is object01.height\n"},
      {"a preview frame outside the frames",
       [&] { replace_in(ini, "object00.preview_frame=0", "object00.preview_frame=1"); },
       "gsettool: dir/set.ini: object00.preview_frame=1: the object's frames are 0 to 0 "
       "(object00.frames=1)\n"},
      {"a start frame outside the frames",
       [&] {
         // The image gets 2 rows and the object 2 frames of 1 row, so the sizes agree and the
         // check of the start frame is reached. Frames count from 0, so 2 is the first number
         // outside 0 to 1.
         write_image("dir/object00.png", 8, 2, [](long, long) { return kEntry1; });
         replace_in(ini, "object00.frames=1", "object00.frames=2");
         replace_in(ini, "object00.start_frame=0", "object00.start_frame=2");
       },
       "gsettool: dir/set.ini: object00.start_frame=2: the object's frames are 0 to 1 "
       "(object00.frames=2)\n"},
      {"a start frame in an object of no frames", [&] { append_to(ini, "object01.start_frame=1"); },
       "gsettool: dir/set.ini: object01.start_frame=1: the object has no frames, so only 0 "
       "(object01.frames=0)\n"},
      {"a 17th object", [&] { append_to(ini, "object16.image=object00.png"); },
       "gsettool: dir/set.ini: object16.image: a graphic set holds 16 objects, numbered 00 to 15\n"},
      {"a 65th terrain record", [&] { append_to(ini, "terrain64=1,2,3,4,5"); },
       "gsettool: dir/set.ini: terrain64: a graphic set holds 64 terrain records, numbered 00 to "
       "63\n"},
      {"an unknown key", [&] { append_to(ini, "speed=3"); }, "gsettool: dir/set.ini: unknown key speed\n"},
      {"an unknown object key", [&] { append_to(ini, "object00.colour=3"); },
       "gsettool: dir/set.ini: unknown key object00.colour\n"},
      {"a value that is not a number",
       [&] { replace_in(ini, "object00.trigger_left=0", "object00.trigger_left=ten"); },
       "gsettool: dir/set.ini: object00.trigger_left=ten: \"ten\" is not a number (whole decimal "
       "numbers only)\n"},
      {"a negative value", [&] { replace_in(ini, "object00.trigger_top=0", "object00.trigger_top=-1"); },
       "gsettool: dir/set.ini: object00.trigger_top=-1: \"-1\" is not a number (whole decimal "
       "numbers only)\n"},
      {"a value beyond its field",
       [&] { replace_in(ini, "object00.trigger_width=1", "object00.trigger_width=256"); },
       "gsettool: dir/set.ini: object00.trigger_width=256: 256 does not fit TRIGGER_WIDTH (an "
       "8-bit field), which holds 0 to 255\n"},
      {"a terrain field beyond 8 bits", [&] { replace_in(ini, "terrain05=1,2,", "terrain05=1,300,"); },
       "gsettool: dir/set.ini: terrain05=1,300,772,1286,1800: 300 does not fit TERRAIN_BYTE1 (an "
       "8-bit field), which holds 0 to 255\n"},
      {"an object field beyond 16 bits",
       [&] { replace_in(ini, "object00.unknown3=0", "object00.unknown3=65536"); },
       "gsettool: dir/set.ini: object00.unknown3=65536: 65536 does not fit UNKNOWN3 (a 16-bit "
       "field), which holds 0 to 65535\n"},
      {"a terrain record of four values", [&] { replace_in(ini, "terrain05=1,2,", "terrain05=1,"); },
       "gsettool: dir/set.ini: terrain05=1,772,1286,1800: 4 values; 5 numbers separated by commas "
       "are expected\n"},
      // A key is one key under every spelling of its number and letter case; both lines are named.
      {"a key given twice", [&] { append_to(ini, "OBJECT00.frames=1"); },
       "gsettool: dir/set.ini: object00.frames is given twice: line 4 \"object00.frames=1\" and "
       "line 17 \"OBJECT00.frames=1\"\n"},
      {"an object number of one digit", [&] { append_to(ini, "object0.trigger_left=7"); },
       "gsettool: dir/set.ini: object00.trigger_left is given twice: line 9 "
       "\"object00.trigger_left=0\" and line 17 \"object0.trigger_left=7\"\n"},
      {"an object number of six digits", [&] { append_to(ini, "object000000.frames=1"); },
       "gsettool: dir/set.ini: object00.frames is given twice: line 4 \"object00.frames=1\" and "
       "line 17 \"object000000.frames=1\"\n"},
      {"a terrain number of one digit", [&] { append_to(ini, "terrain5=1,2,3,4,5"); },
       "gsettool: dir/set.ini: terrain05 is given twice: line 16 \"terrain05=1,2,772,1286,1800\" "
       "and line 17 \"terrain5=1,2,3,4,5\"\n"},
      {"a second \"=\"", [&] { replace_in(ini, "object00.trigger_left=0", "object00.trigger_left=9=3"); },
       "gsettool: dir/set.ini: line 9 \"object00.trigger_left=9=3\": more than one \"=\"; a line "
       "is a key, \"=\" and a value, which holds no \"=\"\n"},
      {"no key before \"=\"", [&] { append_to(ini, "=5"); },
       "gsettool: dir/set.ini: line 17 \"=5\": no key before \"=\"\n"},
      {"a tab before \"=\"", [&] { replace_in(ini, "object00.unknown3=0", "object00.unknown3\t=0"); },
       "gsettool: dir/set.ini: line 15 \"object00.unknown3\\t=0\": the key "
       "\"object00.unknown3\\t\" holds a character other than letters, digits, \".\" and \"_\"\n"},
      // A control byte in a value is refused before the value is read: a NUL would cut an image's
      // name (object00.png, not object00.png<NUL>.bmp), the others name files no one sees.
      {"a tab after \"=\"", [&] { replace_in(ini, "object00.unknown3=0", "object00.unknown3=\t0"); },
       "gsettool: dir/set.ini: line 15 \"object00.unknown3=\\t0\": the value holds the control "
       "byte \\t; a value is text without control bytes\n"},
      {"a NUL byte in an image name",
       [&] { append_to(ini, std::string("object01.image=object00.png\0.bmp", 32)); },
       "gsettool: dir/set.ini: line 17 \"object01.image=object00.png\\x00.bmp\": the value holds "
       "the control byte \\x00; a value is text without control bytes\n"},
      {"an escape byte in an image name", [&] { append_to(ini, "object01.image=object\x1b[2J00.png"); },
       "gsettool: dir/set.ini: line 17 \"object01.image=object\\x1b[2J00.png\": the value holds "
       "the control byte \\x1b; a value is text without control bytes\n"},
      {"a DEL byte in a number", [&] { replace_in(ini, "object00.unknown3=0", "object00.unknown3=0\x7f"); },
       "gsettool: dir/set.ini: line 15 \"object00.unknown3=0\\x7f\": the value holds the control "
       "byte \\x7f; a value is text without control bytes\n"},
      {"a zero-padded value beyond its field",
       [&] { replace_in(ini, "object00.trigger_width=1", "object00.trigger_width=0000000000256"); },
       "gsettool: dir/set.ini: object00.trigger_width=0000000000256: 0000000000256 does not fit "
       "TRIGGER_WIDTH (an 8-bit field), which holds 0 to 255\n"},
      {"width given beside an image", [&] { append_to(ini, "object00.width=8"); },
       "gsettool: dir/set.ini: object00.width: the object's image object00.png gives its width; "
       "leave the key out\n"},
      {"no palette image named", [&] { replace_in(ini, "palette.image=palette.png\r\n", ""); },
       "gsettool: dir/set.ini: palette.image is missing (it names the palette's image)\n"},
      {"a missing image", [&] { append_to(ini, "object01.image=object01.png"); },
       "gsettool: cannot open \"dir/object01.png\": No such file or directory\n"},
      {"no set.ini", [] { fs::remove("dir/set.ini"); },
       "gsettool: cannot open \"dir/set.ini\": No such file or directory\n"},
      {"a truncated PNG",
       [] {
         Bytes png = read_file("dir/object00.png");
         // A PNG ends in an IEND chunk of 12 bytes, so cutting 20 removes that chunk and the last
         // 8 bytes before it: the file stops inside its image data chunk.
         png.resize(png.size() - 20);
         write_file("dir/object00.png", png);
       },
       "gsettool: \"dir/object00.png\" is a damaged PNG file: *"},
      {"a PNG whose data fails its check",
       [] {
         Bytes png = read_file("dir/object00.png");
         // Counted from the end, IEND takes 12 bytes and the data chunk's CRC 4, so this is the
         // fourth byte from the end of the chunk's data. The file keeps its length, which makes
         // this a test of the check and not of the size.
         png[png.size() - 20] ^= 0x40;  // inside the image data chunk: its CRC no longer matches
         write_file("dir/object00.png", png);
       },
       "gsettool: \"dir/object00.png\" is a damaged PNG file: *"},
      {"a GIF named .png",
       [] {
         // The signature decides what the file is, not its name. The message can therefore say
         // GIF, where the text file further down is only said to be no PNG.
         write_file("dir/object00.png", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
       },
       "gsettool: \"dir/object00.png\" is a GIF image; images are read as PNG or BMP: save it as "
       "one of those\n"},
      {"a JPEG named .bmp",
       [&] {
         write_file("dir/object00.bmp", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});
         // set.ini is pointed at the new file, as the build reads the images named there. The old
         // object00.png stays in the folder unused.
         replace_in(ini, "object00.image=object00.png", "object00.image=object00.bmp");
       },
       "gsettool: \"dir/object00.bmp\" is a JPEG image; images are read as PNG or BMP: save it as "
       "one of those\n"},
      {"a text file named .png", [] { write_file("dir/object00.png", Bytes(60, 'x')); },
       "gsettool: \"dir/object00.png\" is not a PNG file (it does not start with the PNG "
       "signature)\n"},
      {"a partly transparent pixel",
       [] {
         // An 8 x 1 RGBA PNG made by libpng's simplified writer: pixel 3 has alpha 128.
         Bytes rgba(32, 0);
         for (int x = 0; x < 8; ++x) {
           // The colour is entry 1 in all eight pixels, so the alpha of pixel 3 is all there is to
           // refuse.
           rgba[static_cast<std::size_t>(4 * x)] = 40;
           rgba[static_cast<std::size_t>(4 * x + 1)] = 80;
           rgba[static_cast<std::size_t>(4 * x + 2)] = 120;
           rgba[static_cast<std::size_t>(4 * x + 3)] = x == 3 ? 128 : 255;
         }
         kz::test::write_rgba_png("dir/object00.png", 8, 1, rgba);
       },
       "gsettool: \"dir/object00.png\": pixel (3, 0) is partly transparent (alpha 128 of 255); a "
       "pixel is either opaque or fully transparent\n"},
      {"an 8-bit bitmap whose colour table overlaps its pixels",
       [&] {
         Bytes bmp = bmp_header(8, 1, 8, 0);
         // With the count of colours left at 0 the table is 256 x 4 = 1024 bytes, yet the header
         // still says that the pixels start at byte 54, where the table would begin. The file is
         // long enough for table and pixels together, so it cannot be refused as cut short
         // instead.
         bmp.resize(54 + 1024 + 8, 0);
         write_file("dir/object00.bmp", bmp);
         replace_in(ini, "object00.image=object00.png", "object00.image=object00.bmp");
       },
       "gsettool: \"dir/object00.bmp\": its colour table of 256 colours does not fit between its "
       "header and its pixels (byte 54)\n"},
      {"a 16-bit bitmap",
       [&] {
         Bytes bmp = bmp_header(8, 1, 16, 0);
         // 8 pixels of 2 bytes make a complete row, so the depth is the only thing wrong.
         bmp.resize(54 + 16, 0);
         write_file("dir/object00.bmp", bmp);
         replace_in(ini, "object00.image=object00.png", "object00.image=object00.bmp");
       },
       "gsettool: \"dir/object00.bmp\": a bitmap of 16 bits per pixel, compression 0; bitmaps are "
       "read in 1, 4, 8, 24 and 32 bits per pixel, uncompressed, RLE8 (8 bits), RLE4 (4 bits) or "
       "with bit fields (32 bits)\n"},
      {"a 4-bit bitmap with a colour beyond its table",
       [&] {
         Bytes bmp = bmp_header(8, 1, 4, 0);
         // The pixels move up by the table of two 4-byte colours, to byte 62.
         bmp[10] = 54 + 8;
         bmp[46] = 2;  // two colours
         // The table holds entry 1's colour twice, stored as blue, green, red and a zero byte.
         // Then comes the row, two pixels to a byte with the high half first: 01 10 02 11 is 0, 1,
         // 1, 0, 0, 2, 1, 1. Pixel 5 is the first to name colour 2, where the table has 0 and 1.
         bmp.insert(bmp.end(), {120, 80, 40, 0, 120, 80, 40, 0, 0x01, 0x10, 0x02, 0x11});
         write_file("dir/object00.bmp", bmp);
         replace_in(ini, "object00.image=object00.png", "object00.image=object00.bmp");
       },
       "gsettool: \"dir/object00.bmp\": pixel (5, 0) is colour 2, beyond its colour table of 2\n"},
      {"a compressed bitmap",
       [&] {
         // Compression 1 is RLE8, which goes with 8 bits per pixel and not with 24. The header
         // alone is written, without any pixels, because the refusal rests on these two fields.
         write_file("dir/object00.bmp", bmp_header(8, 1, 24, 1));
         replace_in(ini, "object00.image=object00.png", "object00.image=object00.bmp");
       },
       "gsettool: \"dir/object00.bmp\": a bitmap of 24 bits per pixel, compression 1; bitmaps are "
       "read in 1, 4, 8, 24 and 32 bits per pixel, uncompressed, RLE8 (8 bits), RLE4 (4 bits) or "
       "with bit fields (32 bits)\n"},
      {"a bitmap cut short",
       [&] {
         write_file("dir/object00.bmp", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0});
         replace_in(ini, "object00.image=object00.png", "object00.image=object00.bmp");
       },
       "gsettool: \"dir/object00.bmp\" is a bitmap whose header is cut short (12 bytes)\n"},
      {"a text file named .bmp",
       [&] {
         write_file("dir/object00.bmp", Bytes(60, 'x'));
         replace_in(ini, "object00.image=object00.png", "object00.image=object00.bmp");
       },
       "gsettool: \"dir/object00.bmp\" is not a bitmap file (it does not start with \"BM\")\n"},
      {"a palette image narrower than 16 pixels",
       [] {
         // One pixel short of the 16 that the palette needs.
         write_image("dir/palette.png", 15, 1, [](long, long) { return kEntry1; });
         only_palette_image();
       },
       "gsettool: dir/palette.png: 15 x 1 pixels; the palette is the first 16 pixels of the top "
       "row, so the image is at least 16 x 1\n"},
      {"a palette entry of the key colour's levels under a transparent pixel",
       [] {
         // Entry 9 is (252, 0, 252), and a quarter of that is (63, 0, 63), the same levels as the
         // key colour's 255, 0, 255. The other entries are (4x, 4, 4) with levels (x, 1, 1), all
         // different from each other and from entry 9.
         write_image("dir/palette.png", 16, 1, [](long x, long) {
           return x == 9 ? Rgb{252, 0, 252} : Rgb{static_cast<int>(4 * x), 4, 4};
         });
         only_palette_image();
         // The object's other pixels take colours of the new palette, entries 0 to 4, 6 and 7, so
         // none is a stray. Pixel 5 alone has the key colour and so meets entry 9.
         write_image("dir/object00.png", 8, 1, [](long x, long) {
           return x == 5 ? kKey : Rgb{static_cast<int>(4 * x), 4, 4};
         });
       },
       "gsettool: dir/object00.png: pixel (5, 0) is transparent, but palette entry 9 has the key "
       "colour's levels (63, 0, 63), so the encoder would make it opaque; give that entry another "
       "colour\n"},
  };
  // The hand set unpacked once; each case spoils a copy of it.
  write_file("hand.set", hand_set());
  write_file("hand.dat", kHandData);
  // If this fails the cases have nothing to copy, so the test stops here.
  ASSERT_EQ(gsettool({"unpack", "hand.set", "hand.dat", "unpacked"}).exit_code, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases draw their images in this process, so its tables are reset to keep one case from
    // depending on what an earlier one left.
    kz::reset_tables();
    fs::remove_all("dir");
    fs::copy("unpacked", "dir", fs::copy_options::recursive);
    // The outputs exist beforehand with bytes that no build would give, so a run that opened or
    // replaced them before refusing would show. The build has no --force, and still the message
    // expected is the one about the bad input.
    write_file("out.set", {7, 7, 7});
    write_file("out.dat", {8, 8});
    c.spoil();
    // Taken after the spoiling, so that the case's own edits count as the state to keep. It covers
    // the whole working folder, where a temporary file beside out.set would turn up as an extra
    // name.
    const std::map<std::string, Bytes> before = snapshot(".");
    expect_refused(gsettool({"build", "dir", "out.set", "out.dat"}), c.err);
    // The snapshot below covers these two as well; checked by themselves, a failure names the file
    // that changed.
    EXPECT_EQ(read_file("out.set"), (Bytes{7, 7, 7}));
    EXPECT_EQ(read_file("out.dat"), (Bytes{8, 8}));
    // Compared inside EXPECT_TRUE so that a failure prints the sentence and not the bytes of every
    // file.
    EXPECT_TRUE(snapshot(".") == before) << "a file changed or was left behind";
  }
}

// A colour off an entry in one channel alone is refused; with --nearest it takes that entry, and
// the set comes back as it was; preview of the folder likewise.
TEST_F(BadInput, NearestMovesAStrayColourOnlyWhenAsked) {
  const Rgb strays[] = {{44, 80, 120}, {40, 84, 120}, {40, 80, 124}};  // entry 1, one level off
  for (const Rgb& stray : strays) {
    SCOPED_TRACE(testing::Message() << stray.r << "," << stray.g << "," << stray.b);
    kz::reset_tables();
    fs::remove_all("dir");
    // Unlike in the test above, the outputs must be absent at first: the refused build is checked
    // for making neither, and the one with --nearest then makes both.
    fs::remove("out.set");
    fs::remove("out.dat");
    write_file("hand.set", hand_set());
    write_file("hand.dat", kHandData);
    ASSERT_EQ(gsettool({"unpack", "hand.set", "hand.dat", "dir"}).exit_code, 0);
    write_image("dir/object00.png", 8, 1, [&](long x, long) {
      // Apart from the stray this is the hand set's own row: entry 1 in pixels 0 and 2, entry 2 in
      // 1 and 3, and transparent from 4 on. Once the stray has become entry 1, the build must
      // therefore give back the hand set's exact bytes.
      return x == 0 ? stray : x < 4 ? (x % 2 == 0 ? kEntry1 : Rgb{160, 200, 240}) : kKey;
    });
    RunResult r = gsettool({"build", "dir", "out.set", "out.dat"});
    expect_refused(r, "gsettool: dir/object00.png: 1 pixel has a colour in no palette entry: (0, 0) is (" +
                          std::to_string(stray.r) + ", " + std::to_string(stray.g) + ", " +
                          std::to_string(stray.b) +
                          "); use the palette's colours or the key colour (255, 0, 255)\n");
    EXPECT_FALSE(fs::exists("out.set"));
    EXPECT_FALSE(fs::exists("out.dat"));
    // The same folder again, now accepted: the colour is still reported on standard error, but the
    // status is 0.
    r = gsettool({"build", "--nearest", "dir", "out.set", "out.dat"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err,
              "gsettool: dir/object00.png: 1 pixel of a colour in no palette entry took the nearest entry's "
              "colour\n");
    EXPECT_TRUE(read_file("out.set") == hand_set());
    EXPECT_EQ(read_file("out.dat"), kHandData);
    // preview builds the folder the same way and says the same.
    fs::remove_all("p");
    // Without the option preview refuses the folder as build does, so --nearest has to be asked
    // for here too.
    EXPECT_EQ(gsettool({"preview", "dir", "p"}).exit_code, 1);
    r = gsettool({"preview", "--nearest", "dir", "p"});
    EXPECT_EQ(r.exit_code, 0);
    // Only the start is compared, which leaves room for preview to say more after this line.
    EXPECT_THAT(r.err,
                testing::StartsWith("gsettool: dir/object00.png: 1 pixel of a colour in no palette entry "
                                    "took the nearest entry's colour\n"));
  }
}

// A stray colour equally near two entries takes the lower. The levels (2, 0, 1), colour 8,0,4, lie
// 2 from entry 0 (1, 1, 1) and 2 from entry 3 (3, 0, 0), and further from every other entry: pixel
// 0, entry 1 in the hand set, becomes entry 0, so plane 0 loses its first bit (0xA0 becomes 0x20);
// entry 3 would have set it in planes 0 and 1.
TEST_F(BadInput, NearestTakesTheLowestOfEquallyNearEntries) {
  write_file("hand.set", hand_set());
  write_file("hand.dat", kHandData);
  ASSERT_EQ(gsettool({"unpack", "hand.set", "hand.dat", "dir"}).exit_code, 0);
  write_image("dir/object00.png", 8, 1, [&](long x, long) {
    // Pixels 1 to 7 are as in the hand set, so any other byte that changes in out.dat comes from
    // pixel 0.
    return x == 0 ? Rgb{8, 0, 4} : x < 4 ? (x % 2 == 0 ? kEntry1 : Rgb{160, 200, 240}) : kKey;
  });
  const RunResult r = gsettool({"build", "--nearest", "dir", "out.set", "out.dat"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The first four bytes are the colour planes and the last is the mask. Plane 0 keeps pixel 2
  // alone (0x20), and plane 1 keeps pixels 1 and 3 (0x50). The mask stays 0xF0, because pixel 0 is
  // still opaque: entry 0 is a colour and not transparency.
  EXPECT_EQ(read_file("out.dat"), (Bytes{0x20, 0x50, 0x00, 0x00, 0xF0}));
  // The move changes pixels and no palette entry, so the SET file is the same as before.
  EXPECT_TRUE(read_file("out.set") == hand_set());
}

TEST_F(BadInput, UnpackAndShowRefuseAndLeaveEveryFileAsItWas) {
  // The hand set's object 0 made 100 rows high with 5 frames: 500 rows stacked.
  Bytes too_tall = hand_set();
  // Byte 3 of an object record is its frame count and byte 5 its frame height. The stack of 5 x
  // 100 = 500 rows passes the limit of 480. It would also need far more than the 5 bytes of the
  // hand data, so the expected message shows that the height is judged before the reach into DATA.
  too_tall[3] = 5;
  too_tall[5] = 100;
  // A DAT file of two levels given as SET: its size alone shows it is no graphic set.
  ASSERT_EQ(dattool({"pack", "levels.dat", std::string(KZ_EXAMPLES) + "/levels/0101.lvl",
                     std::string(KZ_EXAMPLES) + "/levels/0102.lvl"})
                .exit_code,
            0);
  // Kept in memory and deleted from the folder, to be written as in.set by the one case that uses
  // it.
  const Bytes levels = read_file("levels.dat");
  fs::remove("levels.dat");
  const std::string no_set = "above 63, the highest VGA level, so this is no graphic-set file\n";
  // The levels of entries 8..15 lie at bytes 984..1007, those of 0..7 at 1008..1031.
  auto with_level = [](std::size_t at, unsigned char level) {
    // The offset and the level are captured by value: the returned function runs long after this
    // call has ended, when references to its parameters would no longer be valid.
    return [at, level] {
      Bytes set = hand_set();
      // Each entry is three bytes, red, green and blue. Entry 3's red is 1008 + 3 x 3 = 1017,
      // entry 8's blue 984 + 2 = 986, entry 15's green 984 + 7 x 3 + 1 = 1006 and entry 7's blue
      // 1008 + 7 x 3 + 2 = 1031. The cases thus touch both blocks, all three channels and the last
      // byte of the lower entries, with 64 as the first level too high.
      set.at(at) = level;
      write_file("in.set", set);
    };
  };
  // The names matter to the loop below: a case with "SET" in its name is also run through show.
  const Case cases[] = {
      {"a DAT file of levels as SET", [&] { write_file("in.set", levels); },
       "gsettool: in.set: " + std::to_string(levels.size()) +
           " bytes; a graphic-set file holds 1056 (16 object records, 64 terrain records and the "
           "palette block)\n"},
      {"a SET longer than 1056 bytes",
       [] {
         Bytes set = hand_set();
         // One byte too many here and one too few in the later case of 1055 bytes: the size must
         // be exact.
         set.push_back(0);
         write_file("in.set", set);
       },
       "gsettool: in.set: 1057 bytes; a graphic-set file holds 1056 (16 object records, 64 "
       "terrain records and the palette block)\n"},
      {"a SET whose entry 3 has red 64", with_level(1017, 64),
       "gsettool: in.set: palette entry 3 has VGA_RED 64 (byte 1017), " + no_set},
      {"a SET whose entry 8 has blue 255", with_level(986, 255),
       "gsettool: in.set: palette entry 8 has VGA_BLUE 255 (byte 986), " + no_set},
      {"a SET whose entry 15 has green 100", with_level(1006, 100),
       "gsettool: in.set: palette entry 15 has VGA_GREEN 100 (byte 1006), " + no_set},
      {"a SET whose entry 7 has blue 64", with_level(1031, 64),
       "gsettool: in.set: palette entry 7 has VGA_BLUE 64 (byte 1031), " + no_set},
      {"a SET shorter than 1056 bytes",
       [] {
         Bytes set = hand_set();
         set.resize(1055);
         write_file("in.set", set);
       },
       "gsettool: in.set: 1055 bytes; a graphic-set file holds 1056 (16 object records, 64 "
       "terrain records and the palette block)\n"},
      {"an empty SET", [] { write_file("in.set", {}); },
       "gsettool: in.set: 0 bytes; a graphic-set file holds 1056 (16 object records, 64 terrain "
       "records and the palette block)\n"},
      {"a missing SET", [] { fs::remove("in.set"); },
       "gsettool: cannot open \"in.set\": No such file or directory\n"},
      {"a record that points past the end of DATA",
       [] {
         // The frame needs bytes 0 to 4, four colour planes and a mask of one byte each, and the
         // mask's byte is the one left out.
         write_file("in.dat", {0xA0, 0x50, 0x00, 0x00});
       },
       "gsettool: in.set: object 0: its frames (1 of 8 x 1 pixels from byte 0, 5 bytes apart) "
       "reach byte 4 of in.dat, which holds 4 bytes\n"},
      {"frames stacked taller than an image", [&] { write_file("in.set", too_tall); },
       "gsettool: in.set: object 0: 5 frames of 100 rows stack into an image 500 pixels high; an "
       "image holds at most 480\n"},
  };
  // Object 0 as 8 frames of 255 x 48: a bitmap of 255 x 384 pixels would be 294,966 bytes.
  Bytes wide = hand_set();
  // 8 frames of 255 x 48, with 255 x 48 / 8 = 1530 bytes to a plane. A frame is five planes, 7650
  // bytes (0x1DE2), and its mask starts after four of them, at 6120 (0x17E8). The stack is 8 x 48
  // = 384 rows, within the 480 allowed, so the record itself is accepted and the size of the saved
  // file is what fails.
  const Bytes wide_object = {0, 0, 0, 8, 255, 48, 0x1D, 0xE2, 0x17, 0xE8, 0x17, 0xE8, 0x0B, 0xF4};
  std::copy(wide_object.begin(), wide_object.end(), wide.begin());
  const Case bmp_cases[] = {
      {"a bitmap larger than a virtual file",
       [&] {
         write_file("in.set", wide);
         // Data for all 8 frames, so the reach into DATA is in order. In a 24-bit bitmap a row is
         // 255 x 3 = 765 bytes, padded to 768, and 384 rows with the 54-byte header make the
         // 294,966 bytes of the message.
         write_file("in.dat", Bytes(8 * 7650, 0xFF));
       },
       "gsettool: image 0 (255 x 384 pixels) saved as \"dir/object00.bmp\" would be 294966 bytes; "
       "a virtual file holds at most 262145 bytes\n"},
  };
  // Both states of DIR are tried: a refused run must neither create the folder nor touch a set.ini
  // that is already in it.
  for (const bool dir_exists : {false, true}) {
    for (const Case& c : bmp_cases) {
      SCOPED_TRACE(testing::Message() << c.name << (dir_exists ? ", DIR exists" : ", no DIR"));
      fs::remove_all("dir");
      if (dir_exists) {
        fs::create_directory("dir");
        // Its text is nothing unpack would write, so a replaced file cannot pass for the old one.
        write_file("dir/set.ini", {'a', '=', '1'});
      }
      // These cases write both in.set and in.dat themselves, so the loop lays down no hand files
      // first.
      c.spoil();
      const std::map<std::string, Bytes> before = snapshot(".");
      expect_refused(
          gsettool({"unpack", "--force", "--format", "bmp", "--truecolor", "in.set", "in.dat", "dir"}),
          c.err);
      EXPECT_TRUE(snapshot(".") == before) << "a file changed or was left behind";
      // The snapshot holds files only, so an empty DIR left behind is caught here.
      EXPECT_EQ(fs::exists("dir"), dir_exists);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (dir_exists ? ", DIR exists" : ", no DIR"));
      fs::remove_all("dir");
      if (dir_exists) {
        fs::create_directory("dir");
        write_file("dir/set.ini", {'a', '=', '1'});
      }
      // Both inputs are put back to the good hand set before each case, because a case may spoil
      // or delete one of them and rely on the other. In the first round this also replaces what
      // the bitmap case wrote.
      write_file("in.set", hand_set());
      write_file("in.dat", kHandData);
      c.spoil();
      const std::map<std::string, Bytes> before = snapshot(".");
      // Run without --force even when DIR already holds a set.ini, and the message must still be
      // the one about the input.
      expect_refused(gsettool({"unpack", "in.set", "in.dat", "dir"}), c.err);
      EXPECT_TRUE(snapshot(".") == before) << "a file changed";
      EXPECT_EQ(fs::exists("dir"), dir_exists);
      // show is given the SET file alone, so it can repeat the refusals that rest on that file:
      // its size, its palette levels or its absence. The cases about DATA and about the stacked
      // image are left out, as their messages come from unpacking.
      if (std::string(c.name).find("SET") != std::string::npos) {
        expect_refused(gsettool({"show", "in.set"}), c.err);
      }
    }
  }
}

}  // namespace
