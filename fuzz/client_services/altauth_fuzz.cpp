// The outside-account sign-in's readers of the service's texts: the sign-in page address (its
// check id) and the poll replies. Any text must be read without a fault, and a success must carry
// a login and a key without a separator in them.
#include "client/services/alterauth.h"
#include "fuzz/fuzz_target.h"

#include <cstdint>
#include <string>

namespace altauth_fuzz {

QEV_FUZZ_TARGET(fuzz_client_altauth, const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t checkId = qev::client::AltAuthCheckId(text);
  if (text.find("&state=") == std::string::npos && checkId != 0) {
    __builtin_trap();
  }
  qev::client::AltAuthPollBody(checkId, 1);
  const std::string trimmed = qev::client::TrimReply(text);
  if (qev::client::TrimReply(trimmed) != trimmed) {
    __builtin_trap();
  }
  const qev::client::TAltAuthPoll poll = qev::client::ParseAltAuthPoll(trimmed);
  if (poll.kind == qev::client::TAltAuthPoll::Success &&
      (poll.Login.empty() || poll.Key.empty() || poll.Login.find('/') != std::string::npos ||
       poll.Key.find('/') != std::string::npos)) {
    __builtin_trap();
  }
  return 0;
}

} // namespace altauth_fuzz
