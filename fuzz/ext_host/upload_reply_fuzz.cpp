// Feeds arbitrary bytes to the reading of the service's answer to a publication, and formats the
// success text with what it found, as the upload thread does.
#include "extension/host/uploader.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace upload_reply_fuzz {

using namespace qev::ext;

QEV_FUZZ_TARGET(fuzz_ext_upload_reply, const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const TUploadReplyMeaning meaning = InterpretUploadReply(reply);
  FormatWithIntegers(meaning.Text, meaning.Numbers, 3);
  return 0;
}

} // namespace upload_reply_fuzz
