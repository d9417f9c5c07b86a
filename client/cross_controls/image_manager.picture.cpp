// The in-memory picture, its stretch and quarter turns, and the Windows bitmap decoder (our own:
// uncompressed and bit-field bitmaps of 1, 4, 8, 16, 24 and 32 bits, bottom-up or top-down;
// run-length compressed ones are refused). Every read checks the bytes it needs first.
#include "client/cross_controls/image_manager.picture.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qev::client {

// Negative sides count as 0 and give an empty picture. The result is opaque black: colours are 0,
// and every fourth value, the alpha, is set to full.
TPicture16 TPicture16::Blank(int width, int height) {
  TPicture16 picture;
  picture.Width = std::max(width, 0);
  picture.Height = std::max(height, 0);
  picture.Pixels.assign(static_cast<size_t>(picture.Width) * picture.Height * 4, 0);
  for (size_t i = 3; i < picture.Pixels.size(); i += 4)
    picture.Pixels[i] = 0xFFFF;
  return picture;
}

uint32_t TPicture16::Argb(int x, int y) const {
  // Any point outside the picture reads as fully transparent, so callers may probe beyond the
  // edges.
  if (x < 0 || y < 0 || x >= Width || y >= Height)
    return 0;
  const uint16_t* p = At(x, y);
  const uint32_t r = p[0] >> 8, g = p[1] >> 8, b = p[2] >> 8;
  uint32_t a = p[3] >> 8;
  // The test looks at all 16 bits, so a red of 0x0001 is not transparent although its reduced byte
  // is 0.
  if (BlackTransparent && p[0] == 0 && p[1] == 0 && p[2] == 0)
    a = 0;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Picks the nearest source pixel without blending and overwrites the target, alpha included. Parts
// of the rectangle outside the target are clipped, and an empty source or rectangle draws nothing.
void StretchPicture(const TPicture16& source, TPicture16& target, int left, int top, int width,
                    int height) {
  if (width <= 0 || height <= 0 || source.Width <= 0 || source.Height <= 0)
    return;
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int x1 = std::min(left + width, target.Width), y1 = std::min(top + height, target.Height);
  for (int y = y0; y < y1; ++y) {
    // Since y - top stays below height, the result stays below source.Height. Shrinking 4 rows to
    // 2 reads rows 0 and 2. The product is taken in 64 bits so that large sides cannot overflow
    // it.
    const int sy = static_cast<int>(static_cast<int64_t>(y - top) * source.Height / height);
    for (int x = x0; x < x1; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x - left) * source.Width / width);
      std::copy_n(source.At(sx, sy), 4, target.At(x, y));
    }
  }
}

// Turns clockwise by 90, 180 or 270 degrees; any other value returns an unchanged copy.
TPicture16 TurnPicture(const TPicture16& source, int turn) {
  const int w = source.Width, h = source.Height;
  if (turn != 90 && turn != 180 && turn != 270)
    return source;
  TPicture16 turned;
  // Quarter turns swap the sides, so a 3 by 2 picture becomes 2 by 3.
  turned.Width = turn == 180 ? w : h;
  turned.Height = turn == 180 ? h : w;
  turned.Pixels.resize(source.Pixels.size()); // every pixel is written below
  // The corner mapping of a parallelogram transfer: for 90 the upper-left corner goes to the
  // upper-right, the upper-right to the lower-right and the lower-left to the upper-left.
  // A pixel is 8 bytes, copied whole; tiles keep the strided side within the cache.
  const uint16_t* in = source.Pixels.data();
  uint16_t* out = turned.Pixels.data();
  const size_t outWidth = static_cast<size_t>(turned.Width);
  // Both arguments are pixel numbers, row times width plus column; each pixel has four 16-bit
  // values, hence the factor 4.
  auto copy = [&](size_t to, size_t from) { std::memcpy(out + to * 4, in + from * 4, 8); };
  constexpr int Tile = 16;
  for (int ty = 0; ty < h; ty += Tile)
    for (int tx = 0; tx < w; tx += Tile) {
      // Tiles at the right and bottom edges are cut short when a side is no multiple of 16.
      const int yEnd = std::min(ty + Tile, h), xEnd = std::min(tx + Tile, w);
      // In a 3 by 2 picture, source pixel (0, 0) goes to row 0, column 1, the upper-right corner.
      if (turn == 90) {
        for (int x = tx; x < xEnd; ++x)
          for (int y = ty; y < yEnd; ++y)
            copy(static_cast<size_t>(x) * outWidth + static_cast<size_t>(h - 1 - y),
                 static_cast<size_t>(y) * w + x);
      } else if (turn == 270) {
        for (int x = tx; x < xEnd; ++x)
          for (int y = ty; y < yEnd; ++y)
            copy(static_cast<size_t>(w - 1 - x) * outWidth + static_cast<size_t>(y),
                 static_cast<size_t>(y) * w + x);
      } else {
        for (int y = ty; y < yEnd; ++y)
          for (int x = tx; x < xEnd; ++x)
            copy(static_cast<size_t>(h - 1 - y) * outWidth + static_cast<size_t>(w - 1 - x),
                 static_cast<size_t>(y) * w + x);
      }
    }
  return turned;
}

namespace {

// Reads little-endian numbers from the file. The readers do not check their range, so the caller
// must have covered it with Has.
struct TReader {
  std::string_view Bytes;
  bool Has(size_t offset, size_t count) const {
    // Compares by subtraction because offset + count could wrap around for huge values taken from
    // the file.
    return offset <= Bytes.size() && count <= Bytes.size() - offset;
  }
  uint32_t U16(size_t at) const {
    // The casts to unsigned keep bytes of 0x80 and above from spreading their sign into the upper
    // bits.
    return static_cast<uint8_t>(Bytes[at]) | (static_cast<uint8_t>(Bytes[at + 1]) << 8);
  }
  uint32_t U32(size_t at) const { return U16(at) | (U16(at + 2) << 16); }
  uint8_t U8(size_t at) const { return static_cast<uint8_t>(Bytes[at]); }
};

TPictureResult Fail(std::string text) {
  return {std::nullopt, std::move(text)};
}

// A channel of `mask` in the value, scaled to 16 bits; 0 for an empty mask.
uint16_t MaskChannel(uint32_t value, uint32_t mask) {
  if (mask == 0)
    return 0;
  // The empty mask had to be ruled out above, since its shift would be 32, which is undefined. For
  // 0x7C00 the shift is 10 and the maximum 31, so 31 gives 65535 and 16 gives 33824.
  const int shift = std::countr_zero(mask);
  const uint32_t bits = mask >> shift;
  const uint32_t v = (value & mask) >> shift;
  return static_cast<uint16_t>(static_cast<uint64_t>(v) * 0xFFFF / bits);
}

} // namespace

TPictureResult DecodeBmp(std::string_view bytes) {
  const TReader r{bytes};
  // 18 bytes cover the 14-byte file header and the size field of the header that follows.
  if (!r.Has(0, 18) || bytes[0] != 'B' || bytes[1] != 'M')
    return Fail("Not a Windows bitmap");
  const uint32_t dataOffset = r.U32(10);
  const uint32_t headerSize = r.U32(14);
  // Once the whole header is known to be present, the fixed fields below need no further checks:
  // 12 bytes reach to offset 26, and 40 bytes to 54.
  if (!r.Has(14, headerSize) || (headerSize != 12 && headerSize < 40))
    return Fail("Unsupported bitmap header");
  int64_t width = 0, height = 0;
  uint32_t bitCount = 0, compression = 0, colorsUsed = 0;
  if (headerSize == 12) {
    width = r.U16(18);
    // The old short header has an unsigned width, but its height is read as signed, so a negative
    // one means top-down here too.
    height = static_cast<int16_t>(r.U16(20));
    bitCount = r.U16(24);
  } else {
    width = static_cast<int32_t>(r.U32(18));
    height = static_cast<int32_t>(r.U32(22));
    bitCount = r.U16(28);
    compression = r.U32(30);
    colorsUsed = r.U32(46);
  }
  const bool topDown = height < 0;
  // Held in 64 bits, so even the lowest 32-bit height can be negated.
  height = topDown ? -height : height;
  // The sides are limited before they are multiplied, which keeps the product and the later row
  // sizes in range.
  if (width <= 0 || height <= 0 || width > MaxPictureSide || height > MaxPictureSide ||
      width * height > MaxPicturePixels)
    return Fail("Bad bitmap size");
  uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == 3 || compression == 6) {
    // Bit fields follow a 40-byte header, or live inside a longer one.
    const size_t at = 14 + 40;
    const size_t count = compression == 6 ? 4 : 3;
    if (!r.Has(at, count * 4))
      return Fail("Bitmap masks missing");
    for (size_t i = 0; i < count; ++i)
      masks[i] = r.U32(at + i * 4);
    // The alpha mask lies at offsets 66 to 69, inside a header of at least 56 bytes, so the header
    // check already covers it.
    if (headerSize >= 56 && compression == 3)
      masks[3] = r.U32(at + 12);
  } else if (compression != 0) {
    return Fail("Compressed bitmaps are not supported");
  } else if (bitCount == 16) {
    // Plain 16-bit pixels hold five bits per channel. The top bit has no mask, so the pixel
    // becomes opaque.
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (bitCount == 32) {
    // The fourth byte of plain 32-bit pixels is ignored for the same reason.
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    return Fail("Unsupported bitmap depth");
  // The palette: after the header (and the masks of a 40-byte bit-field header).
  std::vector<uint32_t> palette;
  if (bitCount <= 8) {
    // A zero count means the full palette for the depth, such as 16 entries for 4 bits. Larger
    // counts are cut to 256.
    const size_t entries = colorsUsed ? std::min<size_t>(colorsUsed, 256) : (1u << bitCount);
    const size_t entrySize = headerSize == 12 ? 3 : 4;
    const size_t at = 14 + headerSize;
    if (!r.Has(at, entries * entrySize))
      return Fail("Bitmap palette missing");
    for (size_t i = 0; i < entries; ++i) {
      const size_t e = at + i * entrySize;
      // Entries are stored blue, green, red; the fourth byte of the longer form is skipped.
      palette.push_back((uint32_t{r.U8(e + 2)} << 16) | (uint32_t{r.U8(e + 1)} << 8) | r.U8(e));
    }
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits need 15 bytes and take 16.
  const size_t rowBytes = ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
  // Checking the whole pixel area once lets the loops read unchecked, and a short file is refused
  // before memory for its claimed size is allocated.
  if (!r.Has(dataOffset, rowBytes * static_cast<size_t>(height)))
    return Fail("Bitmap data truncated");

  // Blank has already made every pixel opaque, so the palette and 24-bit cases below write only
  // the colours.
  TPicture16 picture = TPicture16::Blank(static_cast<int>(width), static_cast<int>(height));
  for (int64_t row = 0; row < height; ++row) {
    const size_t line = dataOffset + static_cast<size_t>(row) * rowBytes;
    // Bottom-up files store the lowest row first: with height 3, file row 0 lands at y = 2.
    const int y = static_cast<int>(topDown ? row : height - 1 - row);
    for (int x = 0; x < width; ++x) {
      uint16_t* p = picture.At(x, y);
      uint32_t rgb = 0;
      if (bitCount <= 8) {
        const size_t bit = static_cast<size_t>(x) * bitCount;
        const uint8_t byte = r.U8(line + bit / 8);
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const uint32_t index = (byte >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
        // An index beyond a shortened palette gives black.
        rgb = index < palette.size() ? palette[index] : 0;
      } else if (bitCount == 24) {
        const size_t e = line + static_cast<size_t>(x) * 3;
        rgb = (uint32_t{r.U8(e + 2)} << 16) | (uint32_t{r.U8(e + 1)} << 8) | r.U8(e);
      } else {
        const uint32_t v = bitCount == 16 ? r.U16(line + static_cast<size_t>(x) * 2)
                                          : r.U32(line + static_cast<size_t>(x) * 4);
        // Masked channels are already scaled to 16 bits, so these pixels skip the byte widening at
        // the end of the loop.
        p[0] = MaskChannel(v, masks[0]);
        p[1] = MaskChannel(v, masks[1]);
        p[2] = MaskChannel(v, masks[2]);
        p[3] = masks[3] ? MaskChannel(v, masks[3]) : 0xFFFF;
        continue;
      }
      p[0] = static_cast<uint16_t>(((rgb >> 16) & 0xFF) * 257);
      p[1] = static_cast<uint16_t>(((rgb >> 8) & 0xFF) * 257);
      p[2] = static_cast<uint16_t>((rgb & 0xFF) * 257);
    }
  }
  return {std::move(picture), {}};
}

} // namespace qev::client
