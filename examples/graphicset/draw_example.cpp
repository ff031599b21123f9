// draw_example: draws the small graphic set of examples/graphicset and writes it unpacked, as
// gsettool unpack would: DIR/set.ini, DIR/palette.png and one PNG per object.
//
//   draw_example DIR
//
// Three objects, each drawn pixel by pixel from a formula: a flag waving in 4 frames of 16 x 16, a
// pool of water rippling in 4 frames of 32 x 8, and a trap snapping shut in 2 frames of 16 x 8.
// Two terrain records are filled in. Exit status 0, or 1 with a message when writing fails.
#include <cmath>
#include <exception>
#include <iostream>
#include <string>

#include "kz/graphicset/graphic_set.h"

namespace {

// Levels 0..63 of the 16 palette entries; entry 0 is the background.
constexpr int kLevels[16][3] = {
    {0, 0, 0},  {63, 63, 63}, {48, 48, 48}, {24, 24, 24}, {56, 8, 8},  {63, 40, 0}, {60, 56, 8},  {8, 44, 8},
    {4, 24, 4}, {8, 24, 60},  {16, 40, 63}, {40, 56, 63}, {40, 24, 8}, {28, 16, 4}, {56, 32, 48}, {32, 8, 40},
};
enum Colour {
  kBlack,
  kWhite,
  kLightGrey,
  kDarkGrey,
  kRed,
  kOrange,
  kYellow,
  kGreen,
  kDarkGreen,
  kBlue,
  kMidBlue,
  kPaleBlue,
  kBrown,
  kDarkBrown,
  kPink,
  kPurple,
  kClear = -1
};

kz::Picture blank(long width, long height) {
  kz::Picture p;
  p.width = width;
  p.height = height;
  p.rgb.assign(static_cast<std::size_t>(3 * width * height), 0);
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
    p.rgb[i] = 255;
    p.rgb[i + 2] = 255;
  }
  return p;
}

void paint(kz::Picture& p, long x, long y, int colour) {
  if (colour == kClear || x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  std::uint8_t* c = &p.rgb[static_cast<std::size_t>(3 * (y * p.width + x))];
  for (int i = 0; i < 3; ++i) c[i] = static_cast<std::uint8_t>(4 * kLevels[colour][i]);
}

// A pole on the left and a red flag whose free edge waves with the frame.
kz::Picture flag() {
  kz::Picture p = blank(16, 4 * 16);
  for (long f = 0; f < 4; ++f) {
    const long top = 16 * f;
    for (long y = 0; y < 16; ++y) paint(p, 1, top + y, y == 0 ? kYellow : kBrown);
    for (long x = 2; x < 14; ++x) {
      const long wave =
          std::lround(1.5 * std::sin(0.7 * static_cast<double>(x) + 1.57 * static_cast<double>(f)));
      for (long y = 2; y < 9; ++y) paint(p, x, top + y + wave, y == 5 ? kWhite : kRed);
    }
  }
  return p;
}

// Water whose crests move one pixel to the right in each frame.
kz::Picture water() {
  kz::Picture p = blank(32, 4 * 8);
  for (long f = 0; f < 4; ++f) {
    for (long y = 0; y < 8; ++y) {
      for (long x = 0; x < 32; ++x) {
        const long crest = (x + 2 * f) % 8;
        const int colour = y == 0   ? (crest < 3 ? kPaleBlue : kClear)
                           : y == 1 ? (crest < 5 ? kMidBlue : kPaleBlue)
                           : y < 5  ? kMidBlue
                                    : kBlue;
        paint(p, x, 8 * f + y, colour);
      }
    }
  }
  return p;
}

// Jaws open in frame 0 and shut in frame 1.
kz::Picture trap() {
  kz::Picture p = blank(16, 2 * 8);
  for (long f = 0; f < 2; ++f) {
    const long top = 8 * f;
    for (long x = 0; x < 16; ++x) paint(p, x, top + 7, kDarkGrey);
    for (long x = 1; x < 15; ++x) {
      const long tooth = x % 3 == 1 ? 1 : 0;
      if (f == 0) {
        paint(p, x, top + 6, kLightGrey);
        paint(p, x, top + 5 - tooth, tooth != 0 ? kWhite : kClear);
        paint(p, x, top + 1 + tooth, tooth != 0 ? kWhite : kClear);
        paint(p, x, top + 0, kLightGrey);
      } else {
        paint(p, x, top + 6, kLightGrey);
        paint(p, x, top + 5, tooth != 0 ? kWhite : kLightGrey);
        paint(p, x, top + 4, tooth != 0 ? kLightGrey : kWhite);
      }
    }
  }
  return p;
}

kz::UnpackedObject object(long index, const std::string& name, kz::Picture image, long frames) {
  kz::UnpackedObject o;
  o.index = index;
  o.image_name = name;
  o.image = std::move(image);
  o.fields.END_ANIMATION_FRAME_INDEX = static_cast<std::uint8_t>(frames);
  o.fields.TRIGGER_WIDTH = 1;
  o.fields.TRIGGER_HEIGHT = 1;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: draw_example DIR\n";
    return 2;
  }
  kz::UnpackedSet set;
  set.palette_name = "palette.png";
  set.palette = blank(16, 1);
  for (long e = 0; e < 16; ++e) paint(set.palette, e, 0, static_cast<int>(e));

  kz::UnpackedObject waving = object(0, "flag.png", flag(), 4);
  waving.fields.ANIMATION_FLAGS = 1;
  waving.fields.END_ANIMATION_FRAME_INDEX = 4;
  kz::UnpackedObject pool = object(1, "water.png", water(), 4);
  pool.fields.ANIMATION_FLAGS = 1;
  pool.fields.TRIGGER_WIDTH = 32;
  pool.fields.TRIGGER_HEIGHT = 4;
  pool.fields.TRIGGER_TOP = 4;
  pool.fields.TRIGGER_EFFECT_ID = 2;
  kz::UnpackedObject snap = object(2, "trap.png", trap(), 2);
  snap.fields.START_ANIMATION_FRAME_INDEX = 1;
  snap.fields.TRIGGER_WIDTH = 12;
  snap.fields.TRIGGER_HEIGHT = 6;
  snap.fields.TRIGGER_LEFT = 2;
  snap.fields.TRIGGER_EFFECT_ID = 1;
  snap.fields.TRAP_SOUND_EFFECT_ID = 7;
  snap.preview_frame = 1;
  set.objects = {waving, pool, snap};
  set.terrain[0] = {16, 16, 0, 0, 0};
  set.terrain[1] = {32, 8, 0, 0, 0};
  try {
    kz::write_unpacked(set, argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "draw_example: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
