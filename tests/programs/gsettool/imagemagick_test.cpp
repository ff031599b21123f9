// A real image program agrees with gsettool: ImageMagick reads the images unpack writes with the
// pixels the library decoded, and an object ImageMagick draws in the palette's colours builds into
// the planar bytes the library's encoder gives for the same pixels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kz/core/byte_access.h"
#include "kz/core/gif_files.h"
#include "kz/core/images.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/planar_encode.h"
#include "kz/graphicset/graphic_set.h"
#include "kz/graphicset/palette_block.h"
#include "kz/graphicset/preview.h"
#include "kz/startup.h"
#include "support/fresh_state.h"
#include "support/hand_graphic_set.h"
#include "support/imagemagick.h"
#include "support/make_bytes.h"
#include "support/random_graphic_set.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kz::test::from;
using kz::test::gsettool;
using kz::test::imagemagick;
using kz::test::kNoImageMagick;
using kz::test::read_file;
using kz::test::read_text;
using kz::test::run_imagemagick;
using kz::test::write_file;
using ::testing::HasSubstr;
using Bytes = std::vector<unsigned char>;
using WithImageMagick = kz::test::FreshState;

Bytes seen_by_imagemagick(const std::string& file) {
  fs::remove("seen.rgb");
  run_imagemagick(imagemagick()->convert + " " + file + " -depth 8 rgb:seen.rgb");
  return read_file("seen.rgb");
}

TEST_F(WithImageMagick, ReadsTheImagesUnpackWritesWithTheDecodedPixels) {
  if (!imagemagick()) GTEST_SKIP() << kNoImageMagick;
  for (std::uint32_t seed : {200u, 201u}) {
    for (const char* format : {"png", "bmp"}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << format);
      kz::reset_tables();
      fs::remove_all("dir");
      const kz::test::RandomSet set = kz::test::random_graphic_set(seed);
      write_file("in.set", from(set.set));
      write_file("in.dat", from(set.data));
      ASSERT_EQ(gsettool({"unpack", "--format", format, "in.set", "in.dat", "dir"}).exit_code, 0);
      std::vector<std::string> warnings;
      const kz::UnpackedSet decoded = kz::unpack_set(
          set.set, set.data, {"in.set", "in.dat", "dir"},
          std::string(format) == "png" ? kz::ImageFormat::png : kz::ImageFormat::bmp, warnings);
      // The palette image: the 16 entries, then the key colour as the 17th pixel.
      std::vector<std::uint8_t> strip = decoded.palette.rgb;
      strip.insert(strip.end(), {255, 0, 255});
      EXPECT_TRUE(seen_by_imagemagick("dir/" + decoded.palette_name) == strip);
      std::vector<std::string> images = {decoded.palette_name};
      for (const kz::UnpackedObject& o : decoded.objects) {
        SCOPED_TRACE(o.image_name);
        EXPECT_TRUE(seen_by_imagemagick("dir/" + o.image_name) == o.image.rgb);
        images.push_back(o.image_name);
      }
      // Every image a palette image of 17 colours, the last transparent in a PNG.
      for (const std::string& image : images) {
        SCOPED_TRACE(image);
        const std::string about = kz::test::capture(imagemagick()->identify + " -verbose dir/" + image);
        if (std::string(format) == "png") {
          EXPECT_THAT(about, HasSubstr("Type: PaletteAlpha"));
          EXPECT_THAT(about, HasSubstr("png:PLTE.number_colors: 17"));
          EXPECT_THAT(about, HasSubstr("png:tRNS: chunk was found"));
        } else {
          EXPECT_THAT(about, HasSubstr("Type: Palette"));
          EXPECT_THAT(about, HasSubstr("Colormap entries: 17"));
        }
      }
    }
  }
}

TEST_F(WithImageMagick, AnObjectDrawnInThePalettesColoursBuildsIntoTheEncodersBytes) {
  if (!imagemagick()) GTEST_SKIP() << kNoImageMagick;
  // The hand set's palette: entry 0 is (4, 4, 4) on screen, 1 (40, 80, 120), 2 (160, 200, 240).
  // Two frames of 16 x 4 on the key colour, drawn without antialiasing so that no other colour
  // arises.
  const std::string draw =
      " -size 16x8 xc:'rgb(255,0,255)' +antialias"
      " -fill 'rgb(40,80,120)' -draw 'rectangle 1,1 9,5'"
      " -fill 'rgb(160,200,240)' -draw 'circle 10,4 10,7'"
      " -fill 'rgb(4,4,4)' -draw 'line 0,7 15,0' ";
  struct Case {
    const char* name;
    const char* target;  // ImageMagick's output
  };
  const Case cases[] = {{"PNG", "dir/drawn.png"}, {"24-bit BMP", "-type TrueColor BMP3:dir/drawn.bmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kz::reset_tables();
    fs::remove_all("dir");
    write_file("hand.set", kz::test::hand_set());
    write_file("hand.dat", kz::test::kHandData);
    ASSERT_EQ(gsettool({"unpack", "hand.set", "hand.dat", "dir"}).exit_code, 0);
    run_imagemagick(imagemagick()->convert + draw + c.target);
    const std::string drawn =
        std::string(c.target).find(".png") != std::string::npos ? "drawn.png" : "drawn.bmp";
    const Bytes pixels = seen_by_imagemagick("dir/" + drawn);
    ASSERT_EQ(pixels.size(), 16u * 8 * 3);
    std::set<std::vector<int>> colours;
    for (std::size_t i = 0; i < pixels.size(); i += 3)
      colours.insert({pixels[i], pixels[i + 1], pixels[i + 2]});
    EXPECT_EQ(colours,
              (std::set<std::vector<int>>{{4, 4, 4}, {40, 80, 120}, {160, 200, 240}, {255, 0, 255}}));

    std::string ini = read_text("dir/set.ini");
    ini.replace(ini.find("object00.image=object00.png"), 27, "object00.image=" + drawn);
    ini.replace(ini.find("object00.frames=1"), 17, "object00.frames=2");
    ini.replace(ini.find("object00.frame_height=1"), 23, "object00.frame_height=4");
    write_file("dir/set.ini", Bytes(ini.begin(), ini.end()));
    const kz::test::RunResult r = gsettool({"build", "dir", "out.set", "out.dat"});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // The library's encoder on the same pixels with the same palette: each frame's four colour
    // planes, then its mask plane, frame after frame.
    const float set = KZC_OPEN_FILE("hand.set");
    KZR_LOAD_PALLETE(set);
    KZC_CLOSE_FILE(set);
    const float data = KZC_NEW_FILE("expected.dat");
    float at = 0;
    for (long frame = 0; frame < 2; ++frame) {
      const float k = KZC_NEW_IMAGE(16, 4);
      for (long y = 0; y < 4; ++y) {
        for (long x = 0; x < 16; ++x) {
          const std::size_t p = static_cast<std::size_t>(3 * ((frame * 4 + y) * 16 + x));
          KZC_SET_PIXEL(k, static_cast<float>(x), static_cast<float>(y), pixels[p], pixels[p + 1],
                        pixels[p + 2]);
        }
      }
      at = KZG_ENCODE_IMAGE(k, data, at, 4, 0);
      at = KZG_ENCODE_IMAGE(k, data, at, 1, 1);
      KZC_CLOSE_IMAGE(k);
    }
    kz::ByteArray expected(kz::file_record(data).FLEN);
    KZC_GET_ARRAY(data, 0, expected);
    KZC_CLOSE_FILE(data);
    EXPECT_EQ(expected.size(), 80u);  // two frames of 16 x 4 x 5 / 8 bytes
    EXPECT_EQ(read_file("out.dat"), from(expected));
  }
}

TEST_F(WithImageMagick, ImagesAPaintProgramRemapsOrConvertsBuildIntoTheSameSet) {
  if (!imagemagick()) GTEST_SKIP() << kNoImageMagick;
  // The example set: three objects of several colours on transparent pixels.
  const std::string example = std::string(KZ_EXAMPLES) + "/graphicset/example";
  // The example set with a palette of greys (levels 2, 6, ..., 62, both copies of the block), so
  // that its images survive a conversion to grey.
  Bytes grey = read_file(example + ".set");
  for (std::size_t e = 0; e < 16; ++e) {
    const std::size_t at = e < 8 ? 1008 + 3 * e : 984 + 3 * (e - 8);
    for (std::size_t c = 0; c < 3; ++c) {
      grey[at + c] = static_cast<unsigned char>(4 * e + 2);
      if (e >= 8) grey[at + 48 + c] = grey[at + c];
    }
  }
  write_file("grey.set", grey);
  write_file("grey.dat", read_file(example + ".dat"));
  struct Case {
    const char* name;
    const char* convert;  // ImageMagick's options between the input and the output
    const char* output;   // the output's format prefix and extension
    const char* set;      // the set unpacked, converted and built again
    const char* type;     // what identify calls the converted images, or nullptr
  };
  const std::string ex = example;
  const Case cases[] = {
      {"remapped to palette.png", "+dither -remap dir/palette.png", "PNG:.png", ex.c_str(), nullptr},
      {"RGBA PNG", "-type TrueColorAlpha", "PNG32:.png", ex.c_str(), nullptr},
      {"4-bit bitmap", "-alpha off -type Palette", "BMP3:.bmp", ex.c_str(), nullptr},
      {"8-bit RLE bitmap", "-alpha off -type Palette -compress RLE", "BMP3:.bmp", ex.c_str(), nullptr},
      {"24-bit bitmap", "-alpha off -type TrueColor", "BMP3:.bmp", ex.c_str(), nullptr},
      {"32-bit bitmap with alpha", "-type TrueColorAlpha", "BMP:.bmp", ex.c_str(), nullptr},
      {"grey PNG with alpha", "-type GrayscaleAlpha", "PNG:.png", "grey", "Type: GrayscaleAlpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kz::reset_tables();
    fs::remove_all("dir");
    const std::string set = c.set;
    ASSERT_EQ(gsettool({"unpack", set + ".set", set + ".dat", "dir"}).exit_code, 0);
    const std::string output = c.output;
    const std::string prefix = output.substr(0, output.find(':') + 1);
    const std::string extension = output.substr(output.find(':') + 1);
    std::string ini = read_text("dir/set.ini");
    for (const char* object : {"object00", "object01", "object02"}) {
      const std::string from_name = std::string(object) + ".png";
      const std::string to_name = std::string(object) + "-converted" + extension;
      run_imagemagick(imagemagick()->convert + " dir/" + from_name + " " + c.convert + " " + prefix + "dir/" +
                      to_name);
      if (c.type != nullptr) {
        EXPECT_THAT(kz::test::capture(imagemagick()->identify + " -verbose dir/" + to_name),
                    HasSubstr(c.type));
      }
      ini.replace(ini.find(from_name), from_name.size(), to_name);
    }
    write_file("dir/set.ini", Bytes(ini.begin(), ini.end()));
    const kz::test::RunResult r = gsettool({"build", "dir", "out.set", "out.dat"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(read_file("out.set") == read_file(set + ".set"));
    EXPECT_TRUE(read_file("out.dat") == read_file(set + ".dat"));
  }
}

TEST_F(WithImageMagick, ReadsThePreviewsFramesAndSheet) {
  if (!imagemagick()) GTEST_SKIP() << kNoImageMagick;
  const std::string example = std::string(KZ_EXAMPLES) + "/graphicset/example";
  const kz::test::RunResult r =
      gsettool({"preview", "--scale", "3", example + ".set", example + ".dat", "p"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> warnings;
  const kz::UnpackedSet set =
      kz::unpack_set(kz::ByteArray(read_file(example + ".set")), kz::ByteArray(read_file(example + ".dat")),
                     {"example.set", "example.dat", "p"}, kz::ImageFormat::png, warnings);
  // The sheet: ImageMagick sees the library's contact sheet, pixel for pixel.
  const kz::IndexedPicture sheet = kz::contact_sheet(set, 3);
  Bytes expected;
  for (const std::uint8_t entry : sheet.entries) {
    const auto& colour = sheet.palette[entry];
    expected.insert(expected.end(), colour.begin(), colour.end());
  }
  EXPECT_EQ(kz::test::capture(imagemagick()->identify + " -format '%m %w %h' p/sheet.png"),
            "PNG " + std::to_string(sheet.width) + " " + std::to_string(sheet.height));
  EXPECT_TRUE(seen_by_imagemagick("p/sheet.png") == expected);
  if (!kz::gif_supported()) GTEST_SKIP() << "GIF previews were not built in";
  // Each GIF: one line per frame, each frame the object's frame size scaled 3 times.
  for (const kz::UnpackedObject& o : set.objects) {
    const long frames = o.fields.END_ANIMATION_FRAME_INDEX;
    const std::string gif = "p/object0" + std::to_string(o.index) + ".gif";
    SCOPED_TRACE(gif);
    std::string lines;
    const std::string line =
        "GIF " + std::to_string(3 * o.image.width) + " " + std::to_string(3 * o.image.height / frames) + "\n";
    for (long f = 0; f < frames; ++f) lines += line;
    EXPECT_EQ(kz::test::capture(imagemagick()->identify + " -format '%m %w %h\\n' " + gif), lines);
  }
}

}  // namespace
