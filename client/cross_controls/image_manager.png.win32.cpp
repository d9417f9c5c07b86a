// The Windows build has no PNG reader yet (libpng is not cross-built here): a PNG picture gives a
// clear error, as a damaged one does, and the rest of the picture cache works.
#include "client/cross_controls/image_manager.picture.h"

namespace qev::client {

TPictureResult DecodePng(std::string_view) {
  return {std::nullopt, "This Windows build reads no PNG pictures"};
}

} // namespace qev::client
