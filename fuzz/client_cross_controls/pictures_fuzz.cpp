// Pictures from packages: any bytes as PNG and as a Windows bitmap; what decodes is also turned
// and stretched, so the pixel copies see every size a decoder lets through.
#include "client/cross_controls/image_manager.picture.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pictures_fuzz {

QEV_FUZZ_TARGET(fuzz_client_pictures, const uint8_t* data, size_t size) {
  using namespace qev::client;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (TPictureResult result : {DecodePng(bytes), DecodeBmp(bytes)}) {
    if (!result.Picture)
      continue;
    const TPicture16& picture = *result.Picture;
    if (picture.Pixels.size() != static_cast<size_t>(picture.Width) * picture.Height * 4)
      __builtin_trap();
    if (static_cast<int64_t>(picture.Width) * picture.Height > 256 * 256)
      continue;
    const TPicture16 turned = TurnPicture(picture, 90);
    if (turned.Width != picture.Height || turned.Height != picture.Width)
      __builtin_trap();
    TPicture16 target = TPicture16::Blank(7, 5);
    StretchPicture(picture, target, -2, 1, 9, 3);
    (void)picture.Argb(picture.Width - 1, picture.Height - 1);
  }
  return 0;
}

} // namespace pictures_fuzz
