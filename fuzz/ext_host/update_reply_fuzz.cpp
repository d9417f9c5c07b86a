// Feeds arbitrary bytes to the reading of the update service's reply: the name=value lines, the
// file name taken from an address and its check, as the update thread does with them.
#include "extension/host/updater.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace update_reply_fuzz {

using namespace qev::ext;

QEV_FUZZ_TARGET(fuzz_ext_update_reply, const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"app", "ver_app", "alg", "ver_alg"}) {
    const std::string value = ReplyValue(reply, name);
    const std::string tail = AddressTail(value);
    if (IsPlainFileName(tail) && (tail.empty() || tail == "." || tail == ".." ||
                                  tail.find_first_of("/\\:") != std::string::npos)) {
      std::abort(); // a name that could leave the temporaries folder was accepted
    }
  }
  ParseCheckDate(reply);
  return 0;
}

} // namespace update_reply_fuzz
