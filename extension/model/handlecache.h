// The wrappers of one parent kept by REAPER handle (a project's tracks, a track's items, ...):
// one wrapper per live object, found in constant time.
//
// The rule every such cache keeps: a wrapper whose handle REAPER no longer validates is never
// handed out, and it is freed (its destructor's effects included) by the first lookup in its cache
// after anything that may have removed objects: a new command, or a removal the model itself made
// happen (undo, redo, an action, a chunk write), which it announces with ObjectsMayBeRemoved. That
// first lookup sweeps the whole cache in its order, as a walk validating every wrapper would; the
// lookups after it validate only the wrapper they find. A found wrapper that REAPER does not
// validate shows a removal nobody announced, so it sweeps as well.
//
// A cache whose owner tells it how many objects REAPER holds for the parent (SetLiveCount) sweeps
// on a new command only when that number moved since it last looked, or when the model announced
// a removal: a key press that merely moves among a project's thousands of tracks then costs one
// count, not a validation of every wrapper. A removal and an addition between two of its commands
// leave the count as it was; the removed object's wrapper is still never handed out (its handle
// fails the lookup's own validation, which sweeps), and it is freed at the next sweep.
#pragma once

#include "extension/host/reapersdk.h"
#include "extension/model/actioncounter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qev::ext {

// The type name ValidatePtr checks a handle against.
constexpr const char* HandleTypeName(const ReaProject*) {
  return "ReaProject*";
}
constexpr const char* HandleTypeName(const MediaTrack*) {
  return "MediaTrack*";
}
constexpr const char* HandleTypeName(const MediaItem*) {
  return "MediaItem*";
}
constexpr const char* HandleTypeName(const MediaItem_Take*) {
  return "MediaItem_Take*";
}
constexpr const char* HandleTypeName(const TrackEnvelope*) {
  return "TrackEnvelope*";
}

template <typename TWrapper, typename THandle> class THandleCache {
public:
  THandleCache() = default;
  THandleCache(const THandleCache&) = delete;
  THandleCache& operator=(const THandleCache&) = delete;
  ~THandleCache() { Clear(); }

  // How many objects REAPER holds for the cache's parent now.
  void SetLiveCount(std::function<int()> count) { fLiveCount = std::move(count); }

  // The wrapper holding `handle`, or null; stale wrappers are swept as the rule above says.
  TWrapper* Find(THandle* handle) {
    if (fRemovalStamp != RemovalStamp()) {
      SweepOnNewStamp();
    }
    const auto found = fIndex.find(handle);
    if (found == fIndex.end()) {
      return nullptr;
    }
    if (!ReaperApi.ValidatePtr(handle, fTypeName)) {
      Sweep();
      return nullptr;
    }
    return found->second;
  }

  // The wrapper holding `handle`, or the one `make` gives, appended (first-request order).
  template <typename TMake> TWrapper* FindOrAdd(THandle* handle, TMake make) {
    if (TWrapper* found = Find(handle)) {
      return found;
    }
    return Add(make());
  }

  TWrapper* Add(std::unique_ptr<TWrapper> wrapper) {
    TWrapper* added = wrapper.get();
    fIndex[added->Handle()] = added;
    fList.push_back(std::move(wrapper));
    return added;
  }

  // Frees one wrapper of the cache (taken out of the list first).
  void Drop(TWrapper* wrapper) {
    for (std::size_t i = 0; i < fList.size(); ++i) {
      if (fList[i].get() == wrapper) {
        const std::unique_ptr<TWrapper> dropped = std::move(fList[i]);
        fList.erase(fList.begin() + static_cast<std::ptrdiff_t>(i));
        Unindex(*dropped);
        return;
      }
    }
  }

  // Frees every wrapper, always the first of the list, until the list is empty.
  void Clear() {
    while (!fList.empty()) {
      Drop(fList.front().get());
    }
  }

  // The position of a wrapper in first-request order, or -1.
  int PositionOf(const TWrapper* wrapper) const {
    for (std::size_t i = 0; i < fList.size(); ++i) {
      if (fList[i].get() == wrapper) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // The wrappers in first-request order (as kept: walks do not validate).
  std::size_t size() const { return fList.size(); }
  TWrapper& operator[](std::size_t i) const { return *fList[i]; }

private:
  static std::uint64_t RemovalStamp() {
    return (static_cast<std::uint64_t>(ActionCounter) << 32) | RemovalCounter;
  }

  void Unindex(const TWrapper& wrapper) {
    const auto found = fIndex.find(wrapper.Handle());
    if (found != fIndex.end() && found->second == &wrapper) {
      fIndex.erase(found);
    }
  }

  void SweepOnNewStamp() {
    if (fLiveCount && fSweptRemovals == RemovalCounter) {
      fRemovalStamp = RemovalStamp();
      const int live = fLiveCount();
      if (live == fLiveAtLastLook) {
        return;
      }
    }
    Sweep();
  }

  // Takes every wrapper REAPER no longer validates out of the list, then frees them in list order:
  // their destructors see a list that no longer holds any of them.
  void Sweep() {
    fRemovalStamp = RemovalStamp();
    fSweptRemovals = RemovalCounter;
    if (fLiveCount) {
      fLiveAtLastLook = fLiveCount();
    }
    std::vector<std::unique_ptr<TWrapper>> dropped;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < fList.size(); ++i) {
      if (ReaperApi.ValidatePtr(fList[i]->Handle(), fTypeName)) {
        fList[kept++] = std::move(fList[i]);
      } else {
        Unindex(*fList[i]);
        dropped.push_back(std::move(fList[i]));
      }
    }
    fList.resize(kept);
    for (auto& wrapper : dropped) {
      wrapper.reset();
    }
  }

  static constexpr const char* fTypeName = HandleTypeName(static_cast<const THandle*>(nullptr));
  std::vector<std::unique_ptr<TWrapper>> fList;
  std::unordered_map<const void*, TWrapper*> fIndex;
  std::uint64_t fRemovalStamp = 0;
  std::uint32_t fSweptRemovals = 0;
  std::function<int()> fLiveCount;
  int fLiveAtLastLook = -1;
};

} // namespace qev::ext
