// Chat messages from other accounts, with any content: what is read of them is never empty, is
// valid UTF-8 without control characters, and stays within the length a user is told; delay
// stamps of any text read as a time or as none.
#include "client/services/xmpp.message.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"

#include <cstdint>
#include <pugixml.hpp>
#include <string>

namespace chat_message_fuzz {

namespace {

void CheckTold(const std::string& text) {
  if (!qev::common::IsUtf8(text) ||
      qev::common::Utf8Length(text) > qev::client::MaxMessageLength + 1) {
    __builtin_trap();
  }
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      __builtin_trap();
    }
  }
}

} // namespace

QEV_FUZZ_TARGET(fuzz_client_chat_message, const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckTold(qev::client::CleanMessageBody(input));
  (void)qev::client::ParseDelayStamp(input);
  // The input as the stanza's inside, and as its body's text.
  for (const std::string& stanza :
       {"<message type='chat' from='a@qevar.example/lib'>" + input + "</message>",
        "<message type='chat'><body>" + input + "</body></message>"}) {
    pugi::xml_document document;
    if (!document.load_buffer(stanza.data(), stanza.size())) {
      continue;
    }
    if (const auto message = qev::client::ReadChatMessage(document.first_child())) {
      if (message->Body.empty()) {
        __builtin_trap();
      }
      CheckTold(message->Body);
    }
  }
  return 0;
}

} // namespace chat_message_fuzz
