// Chat messages that reach the session: what a message stanza says, read and made safe to tell a
// user. The text comes from another account and is cut and cleaned before anything speaks it;
// a server that held a message back for a while says when it was sent.
#pragma once

#include "platform/clock.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace qev::client {

// The longest text a message is told with, in characters; the rest is cut.
inline constexpr size_t MaxMessageLength = 500;

struct TXmppMessage {
  std::string From; // the sender's address as the stanza gave it
  std::string Body; // cleaned (CleanMessageBody), never empty
  // When the sender sent it, for a message the server delivers late (a delayed-delivery stamp);
  // none for a message that came at once or whose stamp is not a time.
  std::optional<platform::WallTime> Sent;
};

// The chat message of a `message` element: one of type "chat" whose body holds something to
// tell. Anything else (no body, a body of blanks and control characters only, another type, an
// error bounce of one's own message) is not a chat message.
std::optional<TXmppMessage> ReadChatMessage(const pugi::xml_node& message);

// The text as a user may be told it: valid UTF-8 (malformed bytes become U+FFFD), every control
// character and line break a blank, runs of blanks one, trimmed, and cut to MaxMessageLength
// characters with "…" where it was cut.
std::string CleanMessageBody(std::string_view body);

// A delayed-delivery stamp: "CCYY-MM-DDThh:mm:ss[.fraction](Z|+hh:mm|-hh:mm)", or the older
// form "CCYYMMDDThh:mm:ss" in UTC, of a year from 1970 to 2200; none when the text is neither.
std::optional<platform::WallTime> ParseDelayStamp(std::string_view stamp);

} // namespace qev::client
