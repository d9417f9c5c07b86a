// What the service writes to Prosody, kept in order until the stanzas of one read from Prosody
// are served and then written at once. Push lines that follow one another to one session, with
// nothing else sent to that session between them, go as one push of several lines, which the
// client's session takes line by line: Prosody's one thread pays for every stanza it routes, and
// a busy room makes a push for every participant at every step.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qev::sim {

struct Outgoing {
  std::string To;     // the session's full address
  std::string Stanza; // a whole stanza (a reply); empty for a push
  std::string Lines;  // a push's lines, joined by CR LF
};

// The items as they go: each address meets its stanzas and push lines in the order queued; a
// push holds at most `maxBytes` of lines (a longer line goes alone).
std::vector<Outgoing> JoinPushLines(const std::vector<Outgoing>& queued, size_t maxBytes);

} // namespace qev::sim
