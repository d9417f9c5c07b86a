// Joining the push lines that go to one session one after another.
#include "sim/service/community/outbox.h"

#include <map>

namespace qev::sim {

std::vector<Outgoing> JoinPushLines(const std::vector<Outgoing>& queued, size_t maxBytes) {
  std::vector<Outgoing> joined;
  std::map<std::string, size_t> open; // address -> its push that still takes lines
  for (const Outgoing& item : queued) {
    if (!item.Stanza.empty()) {
      // Lines queued after it must not overtake it.
      open.erase(item.To);
      joined.push_back(item);
      continue;
    }
    if (auto at = open.find(item.To); at != open.end()) {
      std::string& lines = joined[at->second].Lines;
      if (lines.size() + 2 + item.Lines.size() <= maxBytes) {
        lines += "\r\n";
        lines += item.Lines;
        continue;
      }
    }
    open[item.To] = joined.size();
    joined.push_back(item);
  }
  return joined;
}

} // namespace qev::sim
