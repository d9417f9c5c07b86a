// The handle caches against the walk they replace: every lookup walking the whole cache and
// validating each wrapper (the item list stopping at its first match). Both run the same
// scenarios over a small stand-in for REAPER's live handles; the wrappers they answer, and the
// wrappers they free, must agree.
#include "extension/model/handlecache.h"
#include "model_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>

namespace qev::ext {
namespace {

// REAPER's live objects as this test sees them: handles are plain numbers.
std::set<void*> LiveHandles;
int Validations = 0;

bool FakeValidatePtr(void* pointer, const char*) {
  ++Validations;
  return LiveHandles.count(pointer) > 0;
}

MediaTrack* HandleNumber(int n) {
  return reinterpret_cast<MediaTrack*>(static_cast<std::uintptr_t>(n) * 16);
}

// A wrapper that writes its number into a log when it is freed.
class TProbe {
public:
  TProbe(MediaTrack* handle, int number, std::vector<int>& freed)
      : fHandle(handle), fNumber(number), fFreed(freed) {}
  ~TProbe() { fFreed.push_back(fNumber); }
  MediaTrack* Handle() const { return fHandle; }
  int Number() const { return fNumber; }

private:
  MediaTrack* fHandle;
  int fNumber;
  std::vector<int>& fFreed;
};

// The walk every lookup made before the index.
class TReferenceWalk {
public:
  explicit TReferenceWalk(bool firstMatch) : fFirstMatch(firstMatch) {}

  TProbe* FindOrAdd(MediaTrack* handle) {
    TProbe* result = nullptr;
    for (std::size_t i = 0; i < fList.size();) {
      if (!ReaperApi.ValidatePtr(fList[i]->Handle(), "MediaTrack*")) {
        const std::unique_ptr<TProbe> dropped = std::move(fList[i]);
        fList.erase(fList.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      if (fList[i]->Handle() == handle) {
        result = fList[i].get();
        if (fFirstMatch) {
          break;
        }
      }
      ++i;
    }
    if (result == nullptr) {
      fList.push_back(std::make_unique<TProbe>(handle, fMade++, Freed));
      result = fList.back().get();
    }
    return result;
  }

  std::vector<int> Freed;

private:
  bool fFirstMatch;
  int fMade = 0;
  std::vector<std::unique_ptr<TProbe>> fList;
};

class TIndexed {
public:
  TProbe* FindOrAdd(MediaTrack* handle) {
    return fCache.FindOrAdd(handle,
                            [&] { return std::make_unique<TProbe>(handle, fMade++, Freed); });
  }
  std::vector<int> Freed;
  THandleCache<TProbe, MediaTrack> fCache;

private:
  int fMade = 0;
};

// A scenario, one step per word: "+n" makes handle n live, "-n" deletes it, "?n" asks both caches
// for it, "C" is a new command and "R" an announced removal (undo, an action, a chunk write).
std::vector<std::string> Steps(const std::string& text) {
  std::vector<std::string> steps;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) {
      steps.push_back(text.substr(at, end - at));
    }
    at = end + 1;
  }
  return steps;
}

class HandleCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    fSaved = ReaperApi.ValidatePtr;
    ReaperApi.ValidatePtr = &FakeValidatePtr;
    LiveHandles.clear();
    Validations = 0;
    ActionCounter = 1;
  }
  void TearDown() override { ReaperApi.ValidatePtr = fSaved; }

  // Runs the steps on both; after each step both answered the same wrapper, and the index freed
  // what the walk freed, in the same order (the item walk, stopping at its first match, frees
  // later than the index: what it has freed the index has freed too).
  // Counted: the cache knows REAPER's count of live objects, and may free later than the walk
  // (what it has freed the walk has freed too), never answering differently.
  static void Compare(const std::string& scenario, bool firstMatch, bool counted = false) {
    TReferenceWalk walk(firstMatch);
    TIndexed indexed;
    if (counted) {
      indexed.fCache.SetLiveCount([] { return static_cast<int>(LiveHandles.size()); });
    }
    const std::vector<std::string> steps = Steps(scenario);
    for (std::size_t s = 0; s < steps.size(); ++s) {
      const char kind = steps[s][0];
      MediaTrack* handle = HandleNumber(std::atoi(steps[s].c_str() + 1));
      if (kind == '?') {
        const int a = walk.FindOrAdd(handle)->Number();
        const int b = indexed.FindOrAdd(handle)->Number();
        EXPECT_EQ(a, b) << "step " << s;
      } else if (kind == '+') {
        LiveHandles.insert(handle);
      } else if (kind == '-') {
        LiveHandles.erase(handle);
      } else if (kind == 'C') {
        ++ActionCounter;
      } else {
        ObjectsMayBeRemoved();
      }
      if (counted) {
        for (int freed : indexed.Freed) {
          EXPECT_NE(std::find(walk.Freed.begin(), walk.Freed.end(), freed), walk.Freed.end())
              << "step " << s << ": wrapper " << freed;
        }
      } else if (firstMatch) {
        for (int freed : walk.Freed) {
          EXPECT_NE(std::find(indexed.Freed.begin(), indexed.Freed.end(), freed),
                    indexed.Freed.end())
              << "step " << s << ": wrapper " << freed;
        }
      } else {
        EXPECT_EQ(walk.Freed, indexed.Freed) << "step " << s;
      }
    }
  }

  decltype(ReaperApi.ValidatePtr) fSaved = nullptr;
};

TEST_F(HandleCacheTest, AnswersAndFreesWhatTheWalkDid) {
  const struct {
    const char* Name;
    const char* Steps;
  } scenarios[] = {
      {"deletes between commands", "+1 +2 +3 ?1 ?2 ?3 -2 -1 C ?3 ?3 +4 ?4 C ?4"},
      {"deletes within a command, announced", "+1 +2 +3 ?3 ?2 ?1 -3 R ?1 -1 R ?2"},
      {"undo: every object comes back with a new handle", "+1 +2 ?1 ?2 -1 -2 +11 +12 R ?12 ?11"},
      // A found wrapper that is stale shows an unannounced removal: the whole cache is swept.
      {"the found wrapper stale without an announcement", "+1 +2 +3 ?1 ?2 ?3 -1 -2 ?2 C ?3"},
      {"a reused handle keeps its wrapper until a lookup has seen it stale",
       "+1 +2 ?1 ?2 -1 +1 C ?1 -1 C ?2 +1 ?1"},
  };
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.Name);
    LiveHandles.clear();
    Compare(scenario.Steps, false);
    LiveHandles.clear();
    Compare(scenario.Steps, false, true);
  }
}

// Knowing how many objects REAPER holds, a command that left the number as it was costs no
// sweep: each lookup validates its own wrapper alone. A number that moved sweeps as before; a
// deletion hidden by an addition is freed at the next sweep, and never answered before it.
TEST_F(HandleCacheTest, ACommandThatLeftTheCountAsItWasSweepsNothing) {
  TIndexed indexed;
  indexed.fCache.SetLiveCount([] { return static_cast<int>(LiveHandles.size()); });
  constexpr int Count = 50;
  for (int i = 1; i <= Count; ++i) {
    LiveHandles.insert(HandleNumber(i));
    indexed.FindOrAdd(HandleNumber(i));
  }
  ++ActionCounter;
  indexed.FindOrAdd(HandleNumber(1));
  Validations = 0;
  for (int round = 0; round < 3; ++round) {
    ++ActionCounter;
    for (int i = 1; i <= Count; ++i) {
      indexed.FindOrAdd(HandleNumber(i));
    }
  }
  EXPECT_EQ(Validations, 3 * Count);
  LiveHandles.erase(HandleNumber(7));
  ++ActionCounter;
  indexed.FindOrAdd(HandleNumber(1));
  EXPECT_EQ(indexed.Freed, std::vector<int>{6});
  LiveHandles.erase(HandleNumber(8));
  LiveHandles.insert(HandleNumber(100));
  ++ActionCounter;
  indexed.FindOrAdd(HandleNumber(1));
  EXPECT_EQ(indexed.Freed, std::vector<int>{6});
  EXPECT_EQ(indexed.fCache.Find(HandleNumber(8)), nullptr);
  EXPECT_EQ(indexed.Freed, (std::vector<int>{6, 7}));
  EXPECT_EQ(indexed.fCache.size(), static_cast<std::size_t>(Count - 2));
}

TEST_F(HandleCacheTest, TheItemListFreesWhatItsFirstMatchWalkFreedAndTheStaleOnesAfterIt) {
  // The walk stops at the match, so the stale wrapper after it lives on there; the index frees
  // it at the first lookup after the command, and never answers it.
  LiveHandles.clear();
  Compare("+1 +2 +3 ?1 ?2 ?3 -3 C ?1 -1 C ?2", true);
}

TEST_F(HandleCacheTest, OneSweepPerCommandThenOneValidationPerLookup) {
  TIndexed indexed;
  constexpr int Count = 50;
  for (int i = 1; i <= Count; ++i) {
    LiveHandles.insert(HandleNumber(i));
    indexed.FindOrAdd(HandleNumber(i));
  }
  ++ActionCounter;
  Validations = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 1; i <= Count; ++i) {
      indexed.FindOrAdd(HandleNumber(i));
    }
  }
  EXPECT_EQ(Validations, Count + 3 * Count);
  EXPECT_EQ(indexed.fCache.size(), static_cast<std::size_t>(Count));
  EXPECT_TRUE(indexed.Freed.empty());
}

// The model announces what it makes REAPER do that may remove objects, so the next lookup in
// any cache sweeps within the same command.
class HandleCacheModelTest : public ModelTest {};

TEST_F(HandleCacheModelTest, EveryRemovalTheModelMakesIsAnnounced) {
  Load(ProjectText({{"A"}}));
  ++ActionCounter;
  TTrack& track = *Project().tracks(0);
  SimProject().AddUndoPoint("change");
  const struct {
    const char* Name;
    std::function<void()> Run;
  } operations[] = {
      {"undo", [] { Project().doUndo(); }},
      {"redo", [] { Project().doRedo(); }},
      {"track chunk", [&] { track.SetStateChunk(track.GetStateChunk()); }},
      {"action", [] { reaper::unselectAll(); }},
      {"open", [] { reaper::openProject("/nonexistent/none.RPP"); }},
  };
  for (const auto& operation : operations) {
    const std::uint32_t before = RemovalCounter;
    operation.Run();
    EXPECT_NE(RemovalCounter, before) << operation.Name;
  }
}

TEST_F(HandleCacheModelTest, AStaleTrackWrapperIsNeverAnswered) {
  Load(ProjectText({{"A"}, {"B"}, {"C"}}));
  ++ActionCounter;
  TTrack* a = Project().tracks(0);
  TTrack* c = Project().tracks(2);
  std::vector<const TTrack*> released;
  ModelServices.ReleaseTrack = [&](const TTrack& track) { released.push_back(&track); };
  MediaTrack* stale = a->Handle();
  SimProject().DeleteTrack(*reinterpret_cast<sim::SimTrack*>(stale));
  // Unannounced: the other lookups do not see it, the stale handle's own lookup sweeps.
  EXPECT_EQ(Project().tracks(1), c);
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(Project().FindTrackIndex(stale), -1);
  EXPECT_EQ(released, std::vector<const TTrack*>{a});
  EXPECT_EQ(Project().FindTrackIndex(c->Handle()), 0); // first-request order, a gone
}

} // namespace
} // namespace qev::ext
