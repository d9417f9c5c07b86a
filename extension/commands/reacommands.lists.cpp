// The section lists: the one constructors append to, the published one in force with the
// indexes of the hot paths, and the lookups of sections by name, key-section record and window.
#include "extension/commands/reacommands.sections.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace qev::ext {

// The sections in force and what the dispatcher looks up in them. The indexes are rebuilt on the
// UI thread when a section or command of the published list comes or goes (scripts may add them
// while the algorithms run); every index keeps the list's order rules.
struct TPublishedSections {
  std::unique_ptr<TSectionList> List;
  std::unordered_map<const KbdSectionInfo*, std::vector<TSection*>> ByInfo;
  // The command whose toggle state answers for an id: the first of its section, the last section
  // in list order holding one.
  std::unordered_map<std::int32_t, const TCommand*> ToggleById;
  bool Stale = true;

  void Reindex() {
    ByInfo.clear();
    ToggleById.clear();
    for (TSection* section : *List) {
      ByInfo[section->info()].push_back(section);
      for (int i = 0; i < section->Count(); ++i) {
        const TCommand& command = section->Command(i);
        if (section->FindCommand(command.ID) == &command) {
          ToggleById[command.ID] = &command;
        }
      }
    }
    Stale = false;
  }
};

namespace {

// REAPER's UI thread's alone (scripts making sections append to it): the compile thread builds
// into its set's own list and hands the set over whole.
TSectionList* gCurrent = nullptr;
std::atomic<TPublishedSections*> gPublished{nullptr};
// Sets swapped out, kept until the UI thread frees them: a reader on the UI thread may still hold
// one when another thread swaps.
std::mutex gRetiredLock;
std::vector<std::unique_ptr<TPublishedSections>> gRetired;

TPublishedSections* Indexed() {
  TPublishedSections* published = gPublished.load(std::memory_order_acquire);
  if (published != nullptr && published->Stale) {
    published->Reindex();
  }
  return published;
}

const TSectionList* ListOf(bool published) {
  if (!published) {
    return gCurrent;
  }
  const TPublishedSections* set = gPublished.load(std::memory_order_acquire);
  return set != nullptr ? set->List.get() : nullptr;
}

// Frees the sections of a list, always the first, each taken out before it goes.
void FreeList(TSectionList* list) {
  while (list != nullptr && !list->empty()) {
    TSection* first = list->front();
    list->erase(list->begin());
    delete first;
  }
}

} // namespace

void MarkSectionsChanged(const TSection* section) {
  TPublishedSections* published = gPublished.load(std::memory_order_acquire);
  if (published == nullptr) {
    return;
  }
  if (section == nullptr || std::find(published->List->begin(), published->List->end(), section) !=
                                published->List->end()) {
    published->Stale = true;
  }
}

TSectionList* TSectionLists::Current() {
  return gCurrent;
}

void TSectionLists::SetCurrent(TSectionList* list) {
  gCurrent = list;
}

std::unique_ptr<TSectionList> TSectionLists::Publish(std::unique_ptr<TSectionList> list,
                                                     TCompiledAlgorithms* algorithms, bool ready) {
  CommandState.AlgorithmsReady = false;
  TPublishedSections* fresh = nullptr;
  if (list) {
    for (TSection* section : *list) {
      section->fBuilding = nullptr;
    }
    fresh = new TPublishedSections;
    fresh->List = std::move(list);
    fresh->Reindex();
  }
  std::unique_ptr<TPublishedSections> previous(
      gPublished.exchange(fresh, std::memory_order_acq_rel));
  CommandState.PublishedAlgorithms = algorithms;
  CommandState.AlgorithmsReady = ready && fresh != nullptr && algorithms != nullptr;
  if (!previous) {
    return nullptr;
  }
  std::unique_ptr<TSectionList> old = std::move(previous->List);
  const std::lock_guard lock(gRetiredLock);
  gRetired.push_back(std::move(previous));
  return old;
}

void TSectionLists::FreeRetired() {
  const std::lock_guard lock(gRetiredLock);
  gRetired.clear();
}

const TSectionList* TSectionLists::Published() {
  return ListOf(true);
}

int TSectionLists::PublishedToggleState(std::int32_t id) {
  const TPublishedSections* published = Indexed();
  if (published == nullptr) {
    return -1;
  }
  const auto found = published->ToggleById.find(id);
  return found != published->ToggleById.end() ? found->second->GetToggleState() : -1;
}

void TSectionLists::FreeSections() {
  std::unique_ptr<TSectionList> list = Publish(nullptr, nullptr, false);
  FreeRetired();
  CommandState.PublishedAlgorithms = nullptr;
  if (gCurrent == list.get()) {
    gCurrent = nullptr;
  }
  FreeList(list.get());
  FreeList(gCurrent);
}

namespace sections {

TSection* ByName(std::string_view objectName, bool published) {
  const TSectionList* list = ListOf(published);
  if (list == nullptr) {
    return nullptr;
  }
  for (TSection* section : *list) {
    if (section->objectName() == objectName) {
      return section;
    }
  }
  return nullptr;
}

TSection* ByInfo(const KbdSectionInfo* info, bool published) {
  if (published) {
    const TPublishedSections* set = Indexed();
    if (set == nullptr) {
      return nullptr;
    }
    const auto found = set->ByInfo.find(info);
    return found != set->ByInfo.end() ? found->second.front() : nullptr;
  }
  if (gCurrent == nullptr) {
    return nullptr;
  }
  for (TSection* section : *gCurrent) {
    if (section->info() == info) {
      return section;
    }
  }
  return nullptr;
}

KbdSectionInfo* InfoByWindow(platform::Hwnd window, bool published) {
  const TSectionList* list = ListOf(published);
  if (list == nullptr) {
    return nullptr;
  }
  for (const TSection* section : *list) {
    if (section->LastHwnd == window) {
      return section->info();
    }
  }
  return nullptr;
}

TSection* Main(bool published) {
  return ByName("sectionMain", published);
}

TSection* VirtualDialogs(bool published) {
  return ByName("SectionVirtualDialogs", published);
}

namespace {

template <typename Predicate>
bool AnyCommand(const KbdSectionInfo* info, std::int32_t id, Predicate predicate) {
  if (!CommandState.AlgorithmsReady) {
    return false;
  }
  const TPublishedSections* set = Indexed();
  if (set == nullptr) {
    return false;
  }
  const auto found = set->ByInfo.find(info);
  if (found == set->ByInfo.end()) {
    return false;
  }
  for (const TSection* section : found->second) {
    if (const std::vector<TCommand*>* commands = section->CommandsWithId(id)) {
      for (const TCommand* command : *commands) {
        if (predicate(*command)) {
          return true;
        }
      }
    }
  }
  return false;
}

} // namespace

bool IsCyclicSwitching(const KbdSectionInfo* info, std::int32_t id) {
  return AnyCommand(info, id, [](const TCommand& c) { return !c.CyclicList.empty(); });
}

bool IsMultipressCommand(const KbdSectionInfo* info, std::int32_t id) {
  return AnyCommand(info, id, [](const TCommand& c) { return !c.MultipressList.empty(); });
}

} // namespace sections

} // namespace qev::ext
