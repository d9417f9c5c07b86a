/*
 * Checks the model's envelopes, their points and their automation items against a simulated REAPER
 * project. Each test loads the same project text and then works through the wrappers, through the
 * REAPER API directly, or both, to see when the two agree. Lists are cached for the length of one
 * command, and raising ActionCounter starts the next one, so a change made behind the model's back
 * needs that step before the cached lists show it. Flags and names are compared with the
 * envelope's chunk, the text in which REAPER keeps its state. Expected numbers come from the
 * project text below.
 */
#include "extension/model/reaenvelopes.h"
#include "model_fixture.h"
#include "sim/reaper/sim_envelopes.h"

#include <chrono>

namespace qev::ext {
namespace {

// A track with a volume envelope (three points, one automation item of pool 1 whose two points
// stand in the project's pool block), a hidden pan envelope, a width envelope without ACT and VIS
// lines, and an item whose take plays at rate 2 with a volume envelope of its own.
const std::string EnvelopeProject = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                                    "  TEMPO 120 4 4\n"
                                    "  CURSOR 0\n"
                                    "  <POOLEDENV\n"
                                    "    ID 1\n"
                                    "    NAME Swell\n"
                                    "    PT 0 0.25 0\n"
                                    "    PT 1 0.75 0\n"
                                    "  >\n"
                                    "  <TRACK\n"
                                    "    NAME Lead\n"
                                    "    <VOLENV2\n"
                                    "      ACT 1 -1\n"
                                    "      VIS 1 1 1\n"
                                    "      ARM 0\n"
                                    "      DEFSHAPE 0 -1 -1\n"
                                    "      POOLEDENVINST 1 4 2 0 1 0 0 1 1 0 0 1 1\n"
                                    "      PT 0 1 0\n"
                                    "      PT 2 0.5 5 0 1 0 0.3\n"
                                    "      PT 4 0.8 0\n"
                                    "    >\n"
                                    "    <PANENV2\n"
                                    "      ACT 1 -1\n"
                                    "      VIS 0 1 1\n"
                                    "      ARM 1\n"
                                    "      DEFSHAPE 2 -1 -1\n"
                                    "      PT 1 0 0\n"
                                    "    >\n"
                                    "    <WIDTHENV2\n"
                                    "      DEFSHAPE 0 -1 -1\n"
                                    "    >\n"
                                    "    <ITEM\n"
                                    "      POSITION 10\n"
                                    "      LENGTH 4\n"
                                    "      NAME clip\n"
                                    "      PLAYRATE 2 1 0 -1 0 0.0025\n"
                                    "      <SOURCE WAVE\n"
                                    "        FILE a.wav\n"
                                    "      >\n"
                                    "      <VOLENV\n"
                                    "        ACT 1 -1\n"
                                    "        VIS 1 1 1\n"
                                    "        PT 4 1 0\n"
                                    "      >\n"
                                    "    >\n"
                                    "  >\n"
                                    ">\n";

// The accessors look their object up again on each call, so they follow the current lists. The
// indexes follow the order in the project text: volume, pan, width.
class EnvelopesTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    Load(EnvelopeProject);
    // Starts a new command after loading, so nothing cached earlier in the same command is taken
    // for the new project's content.
    ++ActionCounter;
  }
  static TTrack& Lead() { return *Project().tracks(0); }
  static TEnvelopes& TrackEnvelopes() { return Lead().Envelopes(); }
  static TEnvelope& Volume() { return *TrackEnvelopes().items(0); }
  static TEnvelope& Pan() { return *TrackEnvelopes().items(1); }
  static TEnvelope& Width() { return *TrackEnvelopes().items(2); }
  static TTake& Take() { return *Lead().items(0)->activeTake(); }
  // Reads the text straight from the simulator, past the wrapper's own reading. The cast holds
  // only because the handles here point to SimEnvelope objects.
  static std::string SimChunk(const TEnvelope& envelope) {
    return reinterpret_cast<sim::SimEnvelope*>(envelope.Handle())->Chunk();
  }
};

// A wrapper stands for an index in the list, not for one particular point. After a reread the same
// pointer may therefore describe another point.
TEST_F(EnvelopesTest, PointsAreReadOncePerCommandAndKeptByPosition) {
  TEPoints& points = Volume().Points();
  ASSERT_EQ(points.Count(), 3);
  TEPoint* second = points.items(1);
  EXPECT_EQ(second->Position(), 2);
  EXPECT_EQ(second->Value(), 0.5);
  EXPECT_EQ(second->Shape(), 5);
  EXPECT_EQ(second->Tension(), 0.3);
  EXPECT_TRUE(second->Selected());
  EXPECT_EQ(points.countSelected(), 1);
  EXPECT_THROW(points.items(3), EModelError);

  // A point put in by REAPER itself: the cache holds until the next command, while the live
  // count already knows it; the neighbours stay within what the cache holds.
  ASSERT_TRUE(ReaperApi.InsertEnvelopePointEx(Volume().Handle(), -1, 1, 0.2, 0, 0, false, nullptr));
  EXPECT_EQ(points.Count(), 4);
  points.SetActive(points.items(2));
  // The live count is 4, but the cache holds indexes 0 to 2. A step from index 2 must stay there,
  // since index 3 has no wrapper yet.
  EXPECT_EQ(points.Next(), points.items(2));
  points.SetActive(nullptr);
  EXPECT_EQ(points.Prev(), points.items(2));

  ++ActionCounter;
  EXPECT_EQ(points.items(1), second);
  // The inserted point at 1 now sits at index 1, so the old wrapper reports it, and the point at 2
  // has moved on to index 2.
  EXPECT_EQ(second->Position(), 1);
  EXPECT_EQ(second->Value(), 0.2);
  ASSERT_EQ(points.items(3)->Position(), 4);
  // countPoints also counts the points inside automation items: 4 of the envelope's own and 2 in
  // the pooled item.
  EXPECT_EQ(Volume().countPoints(), 4 + 2);
}

TEST_F(EnvelopesTest, PointNavigationStopsAtTheEnds) {
  TEPoints& points = Volume().Points();
  EXPECT_EQ(points.Next(), points.items(0)); // nothing active: the first
  points.SetActive(points.items(2));
  // At either end the step returns the same point rather than null; null is kept for a list
  // without points.
  EXPECT_EQ(points.Next(), points.items(2));
  points.SetActive(points.items(0));
  EXPECT_EQ(points.Prev(), points.items(0));
  EXPECT_EQ(points.Next(), points.items(1));
  EXPECT_EQ(points.firstSelected(), points.items(1));
  EXPECT_EQ(points.lastSelected(), points.items(1));

  TEPoints& none = Width().Points();
  EXPECT_EQ(none.Next(), nullptr);
  EXPECT_EQ(none.Prev(), nullptr);
}

TEST_F(EnvelopesTest, NearestKeepsTheEarlierPointOnATie) {
  TEPoints& points = Volume().Points();
  // Position 1 is equally far from the points at 0 and 2, and 3 from those at 2 and 4, so the
  // earlier one wins. 3.1 is 0.9 from 4 and 1.1 from 2, so there the later one does.
  EXPECT_EQ(points.findNearest(1), points.items(0));
  EXPECT_EQ(points.findNearest(3), points.items(1));
  EXPECT_EQ(points.findNearest(3.1), points.items(2));
  EXPECT_EQ(Width().Points().findNearest(1), nullptr);
}

TEST_F(EnvelopesTest, CloneCopiesThePointBeforeOrTheFirst) {
  struct Case {
    double At;
    double Value;
    int Shape;
    double Tension;
    bool Inserted;
  };
  const Case cases[] = {
      {2.000001, 0.5, 5, 0.3, false}, // a point there within 5 digits: that one
      {3, 0.5, 5, 0.3, true},         // the nearest before
      {5, 0.8, 0, 0, true},           // after the last
  };
  for (const Case& c : cases) {
    TEPoints& points = Volume().Points();
    // Counted anew on each pass because the cases share one envelope and the inserted points stay:
    // the count before is 3, 3, then 4.
    const int before = points.Count();
    TEPoint* point = points.clone(c.At);
    ASSERT_NE(point, nullptr) << c.At;
    EXPECT_EQ(point->Value(), c.Value) << c.At;
    EXPECT_EQ(point->Shape(), c.Shape) << c.At;
    EXPECT_EQ(point->Tension(), c.Tension) << c.At;
    EXPECT_EQ(points.Count(), before + (c.Inserted ? 1 : 0)) << c.At;
  }
  // Before the first point of the pan envelope: a copy of the first; an envelope without
  // points gets a square point of 0.
  TEPoint* early = Pan().Points().clone(0.5);
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->Position(), 0.5);
  // The copy went in ahead of the original, which moved from index 0 to 1. The list shows this
  // without a new command, as the insertion went through the model.
  EXPECT_EQ(Pan().Points().items(1)->Position(), 1);
  TEPoint* first = Width().Points().clone(2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Value(), 0);
  EXPECT_EQ(first->Shape(), 1);
}

TEST_F(EnvelopesTest, FlagsLiveInTheChunk) {
  // Bypass is the reverse of the chunk's ACT flag: ACT 1 means not bypassed, and SetByPass(true)
  // writes ACT 0.
  EXPECT_FALSE(Volume().byPass());
  EXPECT_TRUE(Volume().Visible());
  EXPECT_FALSE(Volume().recArmed());
  EXPECT_TRUE(Pan().recArmed());
  EXPECT_FALSE(Pan().Visible());
  // Without ACT and VIS lines: bypassed and hidden, and writing cannot add the lines.
  EXPECT_TRUE(Width().byPass());
  EXPECT_FALSE(Width().Visible());
  Width().SetVisible(true);
  EXPECT_FALSE(Width().Visible());

  Volume().SetByPass(true);
  // Only the first number of the line changes; the -1 after it has to survive the rewrite.
  EXPECT_NE(SimChunk(Volume()).find("\nACT 0 -1\n"), std::string::npos);
  EXPECT_TRUE(Volume().byPass());
  Pan().SetVisible(true);
  Pan().SetRecArmed(false);
  EXPECT_TRUE(Pan().Visible());
  EXPECT_FALSE(Pan().recArmed());
  // nameEnv gives the chunk's key, while Name gives the name shown to the user.
  EXPECT_EQ(Volume().nameEnv(), "VOLENV2");
  EXPECT_EQ(Volume().Name(), "Volume");
}

TEST_F(EnvelopesTest, ShowTimesFollowTheFlagsOncePerRead) {
  TEnvelopes& list = TrackEnvelopes();
  EXPECT_EQ(list.countVisibled(), 1);
  EXPECT_EQ(list.lastShow(), &Volume());
  // Moves the clock so that Pan gets a later show time than Volume; with equal times the latest
  // could not be told apart.
  fWindows.Clock().Advance(std::chrono::seconds(5));
  Pan().SetVisible(true);
  EXPECT_EQ(list.countVisibled(), 2);
  EXPECT_EQ(list.lastShow(), &Pan());
  // Hidden again: its show time is gone, and shown again later it is the latest once more.
  Pan().SetVisible(false);
  EXPECT_EQ(list.lastShow(), &Volume());
  // Volume's visible flag is left alone here, yet bypassing is enough to take it out of the shown
  // envelopes. Pan is hidden already, so none remains.
  Volume().SetByPass(true);
  EXPECT_EQ(list.lastShow(), nullptr);
}

TEST_F(EnvelopesTest, AutomationItemsAndTheirPoints) {
  TEItems& items = Volume().Items();
  ASSERT_EQ(items.Count(), 1);
  TEItem& swell = *items.items(0);
  EXPECT_EQ(swell.Position(), 4);
  EXPECT_EQ(swell.GetInfo(*TEItem::FindInfoProperty("Length")), 2);
  EXPECT_EQ(swell.poolID(), 1);
  EXPECT_TRUE(swell.Muted());
  EXPECT_EQ(swell.Name(), "Swell");
  ASSERT_EQ(swell.Points().Count(), 2);
  // Pool points are stored relative to the item's start: the pool's point at 1 in an item at 4 is
  // reported at 5.
  EXPECT_EQ(swell.Points().items(1)->Position(), 5);
  EXPECT_EQ(swell.Points().items(1)->Value(), 0.75);
  EXPECT_EQ(items.Next(), &swell);
  items.SetActive(&swell);
  // Unlike points, automation items give null past either end instead of staying on the active
  // one.
  EXPECT_EQ(items.Next(), nullptr);
  EXPECT_EQ(items.Prev(), nullptr);

  // A new pool, then a pooled copy of the first: the copy reports its pool's first mute.
  TEItem* fresh = items.add(8, 2);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Index(), 1);
  EXPECT_EQ(fresh->poolID(), 2);
  EXPECT_FALSE(fresh->Muted());
  TEItem* copy = items.add(12, 2, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->Muted());
  EXPECT_EQ(copy->Points().Count(), 2);
  EXPECT_EQ(copy->Points().items(0)->Position(), 12);
  // The items start at 4, 8 and 12, which is 5.5, 1.5 and 2.5 away from 9.5.
  EXPECT_EQ(items.findNearest(9.5), fresh);
  EXPECT_EQ(items.selectAll(), 3);
  // With several items selected, the first in the list is returned.
  EXPECT_EQ(Volume().selectedItem(), &swell);
  EXPECT_EQ(items.UnselectAll(), 3);
  EXPECT_EQ(Volume().selectedItem(), nullptr);
}

TEST_F(EnvelopesTest, AutomationItemMuteIsReadFromTheWholeChunk) {
  // The automation item's line stands far beyond the first kilobyte of the chunk.
  std::string chunk = "<VOLENV2\nACT 1 -1\nVIS 1 1 1\nARM 0\nDEFSHAPE 0 -1 -1\n";
  // The 200 lines come to about 2,490 characters, so a read cut off at one kilobyte would miss the
  // item's line and report it as not muted.
  for (int i = 0; i < 200; ++i) {
    chunk += "PT " + std::to_string(i) + " 0.5 0\n";
  }
  chunk += "POOLEDENVINST 1 4 2 0 1 0 0 1 1 0 0 1 1\n>\n";
  ASSERT_TRUE(ReaperApi.SetEnvelopeStateChunk(Volume().Handle(), chunk.c_str(), false));
  ++ActionCounter;
  EXPECT_TRUE(Volume().Items().items(0)->Muted());
  EXPECT_EQ(Volume().GetPoolInstValue(1, 0, "x"), "1");
  // No line belongs to pool 7, so the caller's default comes back.
  EXPECT_EQ(Volume().GetPoolInstValue(7, 0, "x"), "x");
}

TEST_F(EnvelopesTest, FindMakesANamedEnvelopeReal) {
  struct Case {
    std::string Name;
    std::string Key;
    std::string Point;
  };
  // The names cover the shown form, the shown form with its pre-FX suffix, and the chunk key with
  // its opening bracket. Each new envelope gets one point at 0 with a neutral value: 1 for mute
  // and volume, 0 for pan.
  const Case cases[] = {
      {"Mute", "MUTEENV", "PT 0 1.00000 0\n"},
      {"Pan (Pre-FX)", "PANENV", "PT 0 0.00000 0\n"},
      {"<VOLENV", "VOLENV", "PT 0 1.00000 0\n"},
  };
  for (const Case& c : cases) {
    const int before = TrackEnvelopes().Count();
    TEnvelope* found = TrackEnvelopes().Find(c.Name);
    ASSERT_NE(found, nullptr) << c.Name;
    EXPECT_EQ(TrackEnvelopes().Count(), before + 1) << c.Name;
    EXPECT_EQ(found->nameEnv(), c.Key);
    EXPECT_NE(SimChunk(*found).find(c.Point), std::string::npos) << SimChunk(*found);
    // A second search must return the envelope made by the first, not create another.
    EXPECT_EQ(TrackEnvelopes().Find(c.Name), found) << c.Name;
  }
  // A listed envelope is found as it is; a name REAPER does not know finds nothing.
  const std::string volume = SimChunk(Volume());
  EXPECT_EQ(TrackEnvelopes().Find("Volume"), &Volume());
  EXPECT_EQ(SimChunk(Volume()), volume);
  EXPECT_EQ(TrackEnvelopes().Find("Tempo"), nullptr);
  // A take's pitch envelope takes the take's default shape line (none here: empty).
  TEnvelope* pitch = Take().Envelopes().Find("Pitch");
  ASSERT_NE(pitch, nullptr);
  EXPECT_EQ(pitch->Points().Count(), 1);
}

TEST_F(EnvelopesTest, TakeEnvelopePointsAreInTheTakesTime) {
  TEnvelope& volume = *Take().Envelopes().items(0);
  EXPECT_EQ(volume.sourcePosition(), 10);
  TEPoint& point = *volume.Points().items(0);
  // The item plays at rate 2, so the stored position 4 is reached 2 seconds into the item. Setting
  // 3 stores 3 * 2 = 6, which the raw read below confirms.
  EXPECT_EQ(point.Position(), 2);
  point.SetPosition(3);
  EXPECT_EQ(point.Position(), 3);
  double time = 0;
  ASSERT_TRUE(ReaperApi.GetEnvelopePointEx(volume.Handle(), -1, 0, &time, nullptr, nullptr, nullptr,
                                           nullptr));
  EXPECT_EQ(time, 6);
  // Nearest measures from the item's start.
  EXPECT_EQ(volume.Points().findNearest(13), &point);
  EXPECT_EQ(Take().countEnvelopePoints(), 1);
  // Volume's three points, two in its automation item, one in pan and one in the take; width has
  // none.
  EXPECT_EQ(Project().countEnvelopePoints(), 3 + 2 + 1 + 1);
}

TEST_F(EnvelopesTest, EnvelopeNavigationWrapsAndMovesTheCursorContext) {
  TEnvelopes& list = TrackEnvelopes();
  // With nothing active, Next gives the first envelope and Prev the last. Unlike the points, this
  // list also wraps from either end to the other.
  EXPECT_EQ(list.Next(), &Volume());
  EXPECT_EQ(list.Prev(), &Width());
  list.SetActive(&Width());
  EXPECT_EQ(list.Next(), &Volume());
  list.SetActive(&Volume());
  EXPECT_EQ(list.Prev(), &Width());
  EXPECT_EQ(Project().selectedEnvelope(), &Volume());
  // A point used last speaks for its envelope.
  Project().SetLastUsedSlot(Pan().Points().items(0));
  EXPECT_EQ(list.Active(), &Pan());
  EXPECT_EQ(Project().selectedEnvelope(), &Pan());
  EXPECT_TRUE(Project().validateEnvelope(&Pan()));
}

TEST_F(EnvelopesTest, RemovedPointsFreeTheirWrappersAtTheNextCommand) {
  TEPoints& points = Pan().Points();
  TEPoint* only = points.items(0);
  Project().SetLastUsedSlot(only);
  std::string chunk = SimChunk(Pan());
  // The 9 characters are the whole point line with its line break, so the rest of the chunk stays
  // well formed.
  chunk.erase(chunk.find("PT 1 0 0\n"), 9);
  ASSERT_TRUE(ReaperApi.SetEnvelopeStateChunk(Pan().Handle(), chunk.c_str(), false));
  // The last-used slot holds the point's place, not its wrapper: the point is gone at once.
  EXPECT_EQ(Project().lastUsedSlot(), nullptr);
  // The pointer taken above must not be used after this step, since the reread frees wrappers
  // whose place is gone.
  ++ActionCounter;
  EXPECT_EQ(points.Count(), 0);
  EXPECT_EQ(points.Next(), nullptr);
  EXPECT_EQ(Project().lastUsedSlot(), nullptr);
}

TEST_F(EnvelopesTest, RemoveClearsTheEnvelopeAndFreesItsWrapper) {
  TEnvelope* pan = &Pan();
  TEnvelope* width = &Width();
  TrackEnvelopes().SetActive(pan);
  pan->Remove();
  EXPECT_EQ(TrackEnvelopes().Count(), 2);
  EXPECT_EQ(Lead().GetStateChunk().find("<PANENV2"), std::string::npos);
  // Width moves from index 2 to 1 but keeps its wrapper, so pointers to the remaining envelopes
  // stay valid.
  EXPECT_EQ(TrackEnvelopes().items(1), width);
  EXPECT_EQ(TrackEnvelopes().Active(), &Volume());
}

TEST_F(EnvelopesTest, ProjectWideSelectionOfPointsAndItems) {
  EXPECT_EQ(Project().countSelectedEnvelopePoints(), 1);
  // The result counts only points whose selection changed: the point at 2 was selected already and
  // is left out.
  EXPECT_EQ(Volume().selectAllPoints(), 2 + 2); // the envelope's other two, the item's two
  EXPECT_EQ(Project().countSelectedEnvelopePoints(), 3 + 2);
  Take().Envelopes().items(0)->selectAllPoints();
  EXPECT_EQ(Project().countSelectedEnvelopePoints(), 3 + 2 + 1);
  // Selecting the points inside an automation item does not select the item itself; the two
  // selections are separate.
  ASSERT_TRUE(Volume().Items().items(0)->Selected() == false);
  Volume().Items().selectAll();
  Project().unselectAllAutomationItems();
  EXPECT_EQ(Volume().Items().CountSelected(), 0);
  Project().unselectAllAutomationPoints();
  EXPECT_EQ(Project().countSelectedEnvelopePoints(), 0);
}

// REAPER refusing the chunk: nothing is written, the wrapper stays.
bool RefuseChunk(TrackEnvelope*, char*, int, bool) {
  return false;
}
// A global, because the REAPER functions are plain function pointers and a replacement can carry
// no state of its own.
int gChunkWrites = 0;
bool CountChunkWrite(TrackEnvelope*, const char*, bool) {
  ++gChunkWrites;
  // Reports success without storing anything, so an attempted write shows up in the counter alone.
  return true;
}

TEST_F(EnvelopesTest, RemoveOfAnUnreadableEnvelopeChangesNothing) {
  TEnvelope* volume = &Volume();
  const auto read = ReaperApi.GetEnvelopeStateChunk;
  const auto write = ReaperApi.SetEnvelopeStateChunk;
  ReaperApi.GetEnvelopeStateChunk = &RefuseChunk;
  ReaperApi.SetEnvelopeStateChunk = &CountChunkWrite;
  gChunkWrites = 0;
  volume->Remove();
  EXPECT_EQ(volume->nameEnv(), "Volume"); // the shown name stands in for the chunk's
  // Both functions are put back before the envelope list is consulted again, so that last check
  // runs against the simulator's own.
  ReaperApi.GetEnvelopeStateChunk = read;
  ReaperApi.SetEnvelopeStateChunk = write;
  EXPECT_EQ(gChunkWrites, 0);
  EXPECT_EQ(TrackEnvelopes().items(0), volume);
}

TEST_F(EnvelopesTest, WrappersOfADeletedTakeAreDroppedWithTheirItem) {
  TEnvelope* volume = Take().Envelopes().items(0);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(Project().FindEnvelope(volume->Handle()), volume);
  // Deletes the item in the simulator, behind the model's back, so the wrappers are dropped only
  // once the next command begins. After that, the envelope pointer taken above must not be
  // followed.
  SimProject().Tracks[0]->DeleteItem(*SimProject().Tracks[0]->Items[0]);
  ++ActionCounter;
  EXPECT_EQ(Lead().countItems(), 0);
  EXPECT_EQ(Project().FindEnvelope(nullptr), nullptr);
}

} // namespace
} // namespace qev::ext
