// A picture as the client keeps it in memory: 16 bits per channel, red, green, blue and alpha,
// with the mark that black stands for transparency (memory pictures). The decoders of the two
// file kinds a package may carry (PNG, Windows bitmap) fail with a text, never by crashing, on
// any bytes; stretching and quarter turns are plain pixel copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

// The largest side a decoded picture may have, and the most pixels: a package's picture never
// comes near it, and a forged header must not make us allocate gigabytes.
inline constexpr int MaxPictureSide = 16384;
inline constexpr int64_t MaxPicturePixels = 8LL * 1024 * 1024;

struct TPicture16 {
  int Width = 0;
  int Height = 0;
  // Width x Height pixels of four channels (red, green, blue, alpha), rows top to bottom.
  std::vector<uint16_t> Pixels;
  // Black pixels count as transparent when the picture is drawn.
  bool BlackTransparent = false;

  // A picture of that size, every pixel opaque black (alpha full).
  static TPicture16 Blank(int width, int height);
  uint16_t* At(int x, int y) { return &Pixels[(static_cast<size_t>(y) * Width + x) * 4]; }
  const uint16_t* At(int x, int y) const {
    return &Pixels[(static_cast<size_t>(y) * Width + x) * 4];
  }
  // 0xAARRGGBB of the pixel, 8 bits a channel, transparency applied; 0 outside.
  uint32_t Argb(int x, int y) const;
};

struct TPictureResult {
  std::optional<TPicture16> Picture;
  std::string Error; // set when Picture is empty
};

TPictureResult DecodePng(std::string_view bytes);
TPictureResult DecodeBmp(std::string_view bytes);

// Draws all of `source` stretched into the rectangle (left, top, width, height) of `target`
// (nearest pixel; the parts outside the target are cut off).
void StretchPicture(const TPicture16& source, TPicture16& target, int left, int top, int width,
                    int height);
// The picture turned clockwise by `turn` degrees (90, 180 or 270; anything else: a copy).
TPicture16 TurnPicture(const TPicture16& source, int turn);

} // namespace qev::client
