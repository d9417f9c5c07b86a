// The count of commands REAPER has handed to the extension. The command dispatcher adds one for
// every command; the object model's cached lists compare it with their stamps, so each list is
// read from REAPER at most once per command.
#pragma once

#include <cstdint>

namespace qev::ext {

// 0 when the extension is loaded. Only the command dispatcher writes it (on REAPER's UI thread).
extern std::uint32_t ActionCounter;

// Moves whenever the model makes REAPER do something that may remove objects within a command
// (undo, redo, an action, a chunk write); the handle caches sweep on their next lookup.
extern std::uint32_t RemovalCounter;
inline void ObjectsMayBeRemoved() {
  ++RemovalCounter;
}

// The stamp of a cached list: the counter value of its last refresh, 0 for a new list, so a list
// made before the first command stays empty until the counter moves.
class TActionStamp {
public:
  // True (and the stamp moved to the counter) when the list must be read again.
  bool NeedsRefresh() {
    if (fStamp == ActionCounter) {
      return false;
    }
    fStamp = ActionCounter;
    return true;
  }
  // The next read rebuilds the list (once the counter has moved from 0).
  void Invalidate() { fStamp = 0; }

private:
  std::uint32_t fStamp = 0;
};

} // namespace qev::ext
