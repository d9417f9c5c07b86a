// What every area of the simulated REAPER does with the handles and buffers REAPER's functions
// are given: a handle is the object's address and counts only while the object lives, and texts
// are copied into the caller's buffer as REAPER copies them.
#pragma once

#include "extension/host/reapersdk.h"
#include "sim/reaper/sim_project.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qev::sim {

inline SimTrack* AsTrack(ext::MediaTrack* track) {
  auto* t = reinterpret_cast<SimTrack*>(track);
  return IsLive(t, SimKind::Track) ? t : nullptr;
}
inline SimItem* AsItem(ext::MediaItem* item) {
  auto* i = reinterpret_cast<SimItem*>(item);
  return IsLive(i, SimKind::Item) ? i : nullptr;
}
inline SimTake* AsTake(ext::MediaItem_Take* take) {
  auto* t = reinterpret_cast<SimTake*>(take);
  return IsLive(t, SimKind::Take) ? t : nullptr;
}

// Cut to fit and always terminated.
inline void CopyText(std::string_view text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    return;
  }
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

} // namespace qev::sim
