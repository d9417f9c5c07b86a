// PNG pictures through libpng. libpng reports errors by a long jump: the jump lands in
// ReadRows, whose frame and the callbacks between hold nothing with a destructor, and the
// picture it fills belongs to the caller.
#include "client/cross_controls/image_manager.picture.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

namespace qev::client {

namespace {

// Decodes a PNG held in memory into four 16-bit channels per pixel. DecodePng gives libpng one
// TPngSource as both its read and its error pointer, and ReadRows then drives the reading.
// ReadBytes serves libpng from that source, while OnError leaves its text there and jumps back
// into ReadRows, which returns false. After a good read, DecodePng widens the byte rows into the
// picture.
struct TPngSource {
  const unsigned char* Data;
  size_t Size;
  size_t Pos;
  char Error[200];
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<TPngSource*>(png_get_io_ptr(png));
  // Pos never exceeds Size, so the subtraction cannot wrap, while Pos + count could overflow for a
  // huge count.
  if (count > source->Size - source->Pos)
    png_error(png, "PNG data truncated");
  std::memcpy(out, source->Data + source->Pos, count);
  source->Pos += count;
}

void OnError(png_structp png, png_const_charp message) {
  auto* source = static_cast<TPngSource*>(png_get_error_ptr(png));
  std::snprintf(source->Error, sizeof source->Error, "%s", message);
  // libpng does not allow an error handler to return; the text is copied first, cut to 199
  // characters.
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Reads the header, sets the transformations (every kind to four channels) and reads the rows
// into `rows` (sized here) and their layout into width, height and depth. False on an error.
bool ReadRows(png_structp png, png_infop info, std::vector<unsigned char>& rows,
              std::vector<png_bytep>& pointers, png_uint_32& width, png_uint_32& height,
              int& depth) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_user_limits(png, MaxPictureSide, MaxPictureSide);
  png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
  png_read_info(png, info);
  int colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  // Checked before the rows are allocated: 4096 x 2048 is exactly the limit and passes, 4096 x
  // 2049 fails.
  if (static_cast<int64_t>(width) * height > MaxPicturePixels)
    png_error(png, "PNG picture too large");
  png_set_expand(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  // A tRNS chunk already becomes alpha through png_set_expand, so the opaque filler is for
  // pictures with neither.
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The transformations can change the depth: a 4-bit palette picture now reports 8.
  depth = png_get_bit_depth(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (png_get_channels(png, info) != 4 || rowBytes != size_t{width} * 4 * (depth / 8))
    png_error(png, "Unexpected PNG layout");
  rows.resize(rowBytes * height);
  pointers.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    pointers[y] = rows.data() + y * rowBytes;
  png_read_image(png, pointers.data());
  return true;
}

} // namespace

TPictureResult DecodePng(std::string_view bytes) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
    return {std::nullopt, "Not a PNG picture"};
  // The signature check above consumed nothing: Pos starts at 0 because libpng reads those eight
  // bytes itself.
  TPngSource source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, &OnError, &OnWarning);
  if (!png)
    return {std::nullopt, "PNG reader unavailable"};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return {std::nullopt, "PNG reader unavailable"};
  }
  png_set_read_fn(png, &source, &ReadBytes);
  std::vector<unsigned char> rows;
  std::vector<png_bytep> pointers;
  png_uint_32 width = 0, height = 0;
  int depth = 8;
  const bool ok = ReadRows(png, info, rows, pointers, width, height, depth);
  // Runs on success and failure alike; the error text survives because it lies in source.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok)
    return {std::nullopt, source.Error[0] ? source.Error : "Bad PNG picture"};
  TPicture16 picture = TPicture16::Blank(static_cast<int>(width), static_cast<int>(height));
  const size_t values = picture.Pixels.size();
  // PNG stores 16-bit samples high byte first. An 8-bit sample times 257 repeats its byte, so 0x80
  // becomes 0x8080 and 255 becomes the full 65535.
  for (size_t i = 0; i < values; ++i)
    picture.Pixels[i] = depth == 16 ? static_cast<uint16_t>((rows[i * 2] << 8) | rows[i * 2 + 1])
                                    : static_cast<uint16_t>(rows[i] * 257);
  return {std::move(picture), {}};
}

} // namespace qev::client
