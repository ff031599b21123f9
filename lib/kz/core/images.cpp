#include "kz/core/images.h"

#include <cstring>

#include "kz/core/numbers.h"
#include "kz/core/table.h"

kz::Table<kz::Table<std::uint16_t, 0, 1>, 0, KZC_IMAGE_SLOTS - 1> KZC_IMAGES;
kz::SlotTable<KzcImagePlane, 0, KZC_IMAGE_SLOTS - 1> KZC_IMAGEDATA;

namespace {

KzcImagePlane& plane(float INUM) { return KZC_IMAGEDATA[kz::whole(INUM)]; }

// Copies the w x h rectangle at (sx, sy) of plane `from` to (dx, dy) of plane `to`, rows top to
// bottom, each left to right, channel by channel, one byte at a time: when both are the same
// plane, later pixels read what earlier ones wrote, and a pixel outside either plane stops the
// copy there. A coordinate that is not a whole number (kz::not_whole) is rejected before the
// first byte, as its first access would be.
void copy_rect(KzcImagePlane& from, std::int64_t sx, std::int64_t sy, KzcImagePlane& to, std::int64_t dx,
               std::int64_t dy, std::int64_t w, std::int64_t h) {
  if (w <= 0 || h <= 0) return;
  if (sx == kz::not_whole || sy == kz::not_whole || dx == kz::not_whole || dy == kz::not_whole) {
    throw kz::SubscriptError();
  }
  // Between two planes, a rectangle inside both is copied a column at a time (a column's pixels
  // lie together), which leaves every byte as the loop below would.
  const auto inside = [&](std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && x + w <= KZC_PLANE_WIDTH && y + h <= KZC_PLANE_HEIGHT;
  };
  if (&from != &to && inside(sx, sy) && inside(dx, dy)) {
    static_assert(sizeof(from[0][0]) == 3, "a pixel is its three channels");
    for (std::int64_t x = 0; x < w; ++x) {
      std::memcpy(to[static_cast<long>(dx + x)].data() + dy, from[static_cast<long>(sx + x)].data() + sy,
                  static_cast<std::size_t>(3 * h));
    }
    return;
  }
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      for (long c = 0; c <= 2; ++c) {
        const std::uint8_t value = from[sx + x][sy + y][c];
        to[dx + x][dy + y][c] = value;
      }
    }
  }
}

// Fills the w x h rectangle at the plane's top left, which lies inside it, with the key colour.
void fill_key_colour(KzcImagePlane& pixels, std::int64_t w, std::int64_t h) {
  for (std::int64_t x = 0; x < w; ++x) {
    auto* column = reinterpret_cast<std::uint8_t*>(pixels.data()[x].data());
    for (std::int64_t y = 0; y < h; ++y) {
      column[3 * y] = 255;
      column[3 * y + 1] = 0;
      column[3 * y + 2] = 255;
    }
  }
}

}  // namespace

float KZC_FREEIMAGE() {
  for (long k = 0; k < KZC_IMAGE_SLOTS; ++k) {
    if (KZC_IMAGES[k][0] == 0) return static_cast<float>(k);
  }
  return -1;
}

float KZC_NEW_IMAGE(float WIDTH, float HEIGHT) {
  const float K = KZC_FREEIMAGE();
  if (K == -1) return -1;
  KZC_IMAGES[kz::whole(K)][0] = kz::low16(WIDTH);
  KZC_IMAGES[kz::whole(K)][1] = kz::low16(HEIGHT);
  KzcImagePlane& pixels = plane(K);
  const std::int64_t w = kz::whole(WIDTH);
  const std::int64_t h = kz::whole(HEIGHT);
  if (w >= 0 && h >= 0 && w <= KZC_PLANE_WIDTH && h <= KZC_PLANE_HEIGHT) {  // no subscript can fail
    fill_key_colour(pixels, w, h);
    return K;
  }
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      auto& pixel = pixels[x][y];
      pixel[0] = 255;
      pixel[1] = 0;
      pixel[2] = 255;
    }
  }
  return K;
}

void KZC_CLOSE_IMAGE(float INUM) {
  KZC_IMAGES[kz::whole(INUM)][0] = 0;
  KZC_IMAGES[kz::whole(INUM)][1] = 0;
}

void KZC_CLONE_IMAGE(float SRC, float DST, float X, float Y) {
  const std::int64_t w = KZC_IMAGES[kz::whole(SRC)][0];
  const std::int64_t h = KZC_IMAGES[kz::whole(SRC)][1];
  copy_rect(plane(SRC), 0, 0, plane(DST), kz::whole(X), kz::whole(Y), w, h);
}

float KZC_SECT_IMAGE(float SRC, float X, float Y, float WIDTH, float HEIGHT) {
  const float T = KZC_NEW_IMAGE(WIDTH, HEIGHT);
  if (T == -1) return -1;
  copy_rect(plane(SRC), kz::whole(X), kz::whole(Y), plane(T), 0, 0, kz::whole(WIDTH), kz::whole(HEIGHT));
  return T;
}

void KZC_SET_PIXEL(float INUM, float X, float Y, float R, float G, float B) {
  auto& pixel = plane(INUM)[kz::whole(X)][kz::whole(Y)];
  pixel[0] = kz::low8(R);
  pixel[1] = kz::low8(G);
  pixel[2] = kz::low8(B);
}

float KZC_GET_PIXEL_RED(float INUM, float X, float Y) { return plane(INUM)[kz::whole(X)][kz::whole(Y)][0]; }

float KZC_GET_PIXEL_GREEN(float INUM, float X, float Y) { return plane(INUM)[kz::whole(X)][kz::whole(Y)][1]; }

float KZC_GET_PIXEL_BLUE(float INUM, float X, float Y) { return plane(INUM)[kz::whole(X)][kz::whole(Y)][2]; }

float KZC_GET_PIXEL_ALPHA(float INUM, float X, float Y) {
  float alpha = 0;
  if (KZC_GET_PIXEL_RED(INUM, X, Y) != 255) alpha = 1;
  if (KZC_GET_PIXEL_GREEN(INUM, X, Y) != 0) alpha = 1;
  if (KZC_GET_PIXEL_BLUE(INUM, X, Y) != 255) alpha = 1;
  return alpha;
}

namespace kz {

Picture picture_of(float K) {
  Picture p;
  p.width = KZC_IMAGES[whole(K)][0];
  p.height = KZC_IMAGES[whole(K)][1];
  p.rgb.resize(static_cast<std::size_t>(3 * p.width * p.height));
  const KzcImagePlane& plane = KZC_IMAGEDATA[whole(K)];
  if (p.width <= KZC_PLANE_WIDTH && p.height <= KZC_PLANE_HEIGHT) {  // no subscript can fail
    for (long x = 0; x < p.width; ++x) {
      const auto* column = reinterpret_cast<const std::uint8_t*>(plane.data()[x].data());
      for (long y = 0; y < p.height; ++y) {
        std::uint8_t* const to = &p.rgb[static_cast<std::size_t>(3 * (y * p.width + x))];
        to[0] = column[3 * y];  // byte by byte: a sanitized build makes a memcpy a call
        to[1] = column[3 * y + 1];
        to[2] = column[3 * y + 2];
      }
    }
    return p;
  }
  for (long y = 0; y < p.height; ++y) {
    for (long x = 0; x < p.width; ++x) {
      for (long c = 0; c < 3; ++c) {
        p.rgb[static_cast<std::size_t>(3 * (y * p.width + x) + c)] = plane[x][y][c];
      }
    }
  }
  return p;
}

float image_of(const Picture& p, const std::string& name) {
  if (p.width < 1 || p.height < 1 || p.width > KZC_PLANE_WIDTH || p.height > KZC_PLANE_HEIGHT) {
    throw LimitError(name + ": " + std::to_string(p.width) + " x " + std::to_string(p.height) +
                     " pixels; an image holds 1 x 1 to " + std::to_string(KZC_PLANE_WIDTH) + " x " +
                     std::to_string(KZC_PLANE_HEIGHT) + " pixels");
  }
  const float K = KZC_NEW_IMAGE(static_cast<float>(p.width), static_cast<float>(p.height));
  if (K == -1) throw LimitError(name + ": " + kEveryImageHandleInUse);
  KzcImagePlane& plane = KZC_IMAGEDATA[whole(K)];
  if (p.rgb.size() >= static_cast<std::size_t>(3 * p.width * p.height)) {  // no subscript can fail
    for (long x = 0; x < p.width; ++x) {
      auto* column = reinterpret_cast<std::uint8_t*>(plane.data()[x].data());
      for (long y = 0; y < p.height; ++y) {
        const std::uint8_t* const from = &p.rgb[static_cast<std::size_t>(3 * (y * p.width + x))];
        column[3 * y] = from[0];
        column[3 * y + 1] = from[1];
        column[3 * y + 2] = from[2];
      }
    }
    return K;
  }
  for (long y = 0; y < p.height; ++y) {
    for (long x = 0; x < p.width; ++x) {
      for (long c = 0; c < 3; ++c) {
        plane[x][y][c] = p.rgb.at(static_cast<std::size_t>(3 * (y * p.width + x) + c));
      }
    }
  }
  return K;
}

}  // namespace kz
