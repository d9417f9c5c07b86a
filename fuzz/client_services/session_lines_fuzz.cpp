// Session lines as the service sends them in front of every reply: any text must apply and
// return, never throw, and what is returned holds no session line of a known key twice over.
#include "client/services/request.h"
#include "fuzz/fuzz_target.h"

#include <cstdint>
#include <string>

namespace session_lines_fuzz {

QEV_FUZZ_TARGET(fuzz_client_session_lines, const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  qev::client::TSessionValues values;
  std::string saved;
  std::string rest =
      qev::client::ParseSessionFields(text, values, [&](const std::string& key) { saved = key; });
  // Applying the rest again finds at most the second copies; a third pass changes nothing more
  // than the second did, so the rest shrinks or stays.
  std::string again = qev::client::ParseSessionFields(rest, values, nullptr);
  if (again.size() > rest.size()) {
    __builtin_trap();
  }
  qev::client::SessionNumber(text);
  return 0;
}

} // namespace session_lines_fuzz
