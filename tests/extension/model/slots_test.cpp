// Object slots against the simulated REAPER: what each kind of object stores, how a slot finds
// its object again (or nil) after the project changed, and the saved text in the project's
// extension state, read whole and line by line.
#include "extension/model/reaenvelopes.h"
#include "extension/model/reaprojectmarkers.h"
#include "extension/model/reasends.h"
#include "extension/model/reastretchmarkers.h"
#include "extension/model/slots.h"
#include "tests/extension/model/fx_test_support.h"
#include "tests/extension/model/model_fixture.h"

namespace qev::ext::testing {
namespace {

// Tests look at slots from two sides: Saved gives the text the slots wrote to the project's
// extension state, and Reload builds the slots again from such a text alone.
class Slots : public TFxTest {
protected:
  static std::string Saved() { return sim::Session().CurrentProject().ExtState("reaqev", "slots"); }
  // Sets the saved text and reads it as a new project wrapper would.
  static void Reload(const std::string& text) {
    // Clear has to come before Load, so that a slot still in memory cannot answer for one the text
    // failed to restore.
    sim::Session().CurrentProject().SetExtState("reaqev", "slots", text);
    Project().Slots().Clear();
    Project().Slots().Load();
  }
};

TEST_F(Slots, TheMasterTrackIsStoredByNameAndResolvedToItsWrapper) {
  TTrack* master = Project().masterTrack();
  Project().SetSlots(3, master);
  // The fields are number, kind, path, position, detail and index. A position of -1 is written
  // bare; others get five decimals.
  EXPECT_EQ(Saved(), "3|1|{master}|-1||0");
  // The slot stored -1, so reading it must put -1 back over this 7: a slot restores the position
  // along with the object.
  master->MemPos = 7;
  EXPECT_EQ(Project().slots(3), master);
  EXPECT_EQ(master->MemPos, -1.0);

  Reload("3|1|{master}|-1||0");
  master->MemPos = 2;
  EXPECT_EQ(Project().slots(3), master);
  EXPECT_EQ(master->MemPos, -1.0);
  EXPECT_EQ(Project().slots(4), nullptr);
}

TEST_F(Slots, TracksItemsEffectsAndParametersResolveAgain) {
  TTrack& b = Track(1);
  b.MemPos = 4.5;
  TFX* trackFx = Track(0).addFxByName("Sim EQ");
  TFX* monitoring = Track(0).addFxByName("Sim Synth", true);
  TFX* takeFx = Take().addFxByName("Sim Compressor");
  TItem* item = Track(0).items(0);
  item->MemPos = 1.25;
  // Track and monitoring effects share kind 9, while take effects have kind 8. Their parameters
  // split the same way, into 11 and 10.
  const struct {
    int Number;
    TObject* Object;
    int Kind;
  } cases[] = {
      {1, &b, 1},
      {2, item, 2},
      {3, trackFx, 9},
      {4, monitoring, 9},
      {5, takeFx, 8},
      {6, trackFx->Params().items(1), 11},
      {7, takeFx->Params().items(0), 10},
  };
  for (const auto& c : cases) {
    Project().SetSlots(c.Number, c.Object);
    EXPECT_EQ(Project().Slots().FindSlot(c.Number)->Fields.Kind, c.Kind) << c.Number;
  }
  Reload(Saved());
  // Both positions are zeroed after the reload, so the values expected below can only have come
  // from the slots.
  item->MemPos = 0;
  b.MemPos = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(Project().slots(c.Number), c.Object) << c.Number;
    if (c.Number == 2) {
      EXPECT_EQ(item->MemPos, 1.25); // until a slot of an effect of its take reaches it
    }
  }
  // The order of the cases matters: slots 5 and 7 are read after slot 2 and lead through the same
  // item, so the 1.25 is replaced by -1. Nothing read after slot 1 leads through track b, which
  // keeps its 4.5.
  EXPECT_EQ(item->MemPos, -1.0);
  EXPECT_EQ(b.MemPos, 4.5);

  // An effect found by its GUID after REAPER moved it within its chain.
  Track(0).addFxByName("Sim Compressor", false, -1000);
  // The compressor was put at the front of the chain, which pushed the EQ from index 0 to 1. The
  // slot still answers the same wrapper, now with its new index.
  EXPECT_EQ(Project().slots(3), trackFx);
  EXPECT_EQ(trackFx->Index(), 1);
  // A parameter index the effect no longer has answers the effect.
  sim::TrackFx(Track(0).Handle(), 1)->Params.resize(1);
  // Slot 6 holds parameter 1, but after the resize the effect only has parameter 0.
  EXPECT_EQ(Project().slots(6), trackFx);
  // A deleted effect or track answers nil.
  ASSERT_TRUE(ReaperApi.TrackFX_Delete(Track(0).Handle(), 1));
  EXPECT_EQ(Project().slots(3), nullptr);
  sim::Session().CurrentProject().DeleteTrack(*sim::Session().CurrentProject().Tracks[1]);
  EXPECT_EQ(Project().slots(1), nullptr);
}

TEST_F(Slots, EnvelopePointsAndStretchMarkersResolveWhileTheirTakeIsActive) {
  std::string error;
  ASSERT_TRUE(sim::Session().CurrentProject().Load(FixtureText("automation.RPP"), error)) << error;
  // The project was loaded straight into the simulator, so the counter is raised for the wrappers
  // to read it anew.
  ++ActionCounter;
  TTrack& lead = Track(0);
  TItem* item = lead.items(0);
  TTake& take = *item->activeTake();
  TEPoint* trackPoint = lead.Envelopes().Find("Volume")->Points().items(2);
  TEPoint* sendPoint = lead.Sends().items(0)->GetEnvelope("<VOLENV", false)->Points().items(1);
  TEPoint* takePoint = take.Envelopes().items(0)->Points().items(1);
  TStretchMarker* marker = take.StretchMarkers().items(1);
  // The saved detail of a send's envelope holds the GUID of the bus track, not the number of the
  // send. Its last part is AUXVOLENV, although the envelope is asked for as <VOLENV.
  const std::string bus = GuidToString(*ReaperApi.GetTrackGUID(Track(1).Handle()));
  const struct {
    int Number;
    TObject* Object;
    int Kind;
    std::string Detail;
    int Index;
  } cases[] = {
      {1, trackPoint, 4, "Volume", 2},
      {2, sendPoint, 4, "SEND#" + bus + "#AUXVOLENV", 1},
      {3, takePoint, 3, "Volume", 1},
      {4, marker, 5, "", 1},
      {5, item, 2, "", 0},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.Object, nullptr) << c.Number;
    Project().SetSlots(c.Number, c.Object);
    const TSlotFields& fields = Project().Slots().FindSlot(c.Number)->Fields;
    EXPECT_EQ(fields.Kind, c.Kind) << c.Number;
    EXPECT_EQ(fields.Detail, c.Detail) << c.Number;
    EXPECT_EQ(fields.Index, c.Index) << c.Number;
  }
  Reload(Saved());
  for (const auto& c : cases) {
    EXPECT_EQ(Project().slots(c.Number), c.Object) << c.Number;
  }

  // Another take becomes active: its item is still found, the old take's points and markers
  // are not.
  sim::Session().CurrentProject().Tracks[0]->Items[0]->AddTake();
  ASSERT_TRUE(ReaperApi.SetMediaItemInfo_Value(item->Handle(), "I_CURTAKE", 1));
  EXPECT_EQ(Project().slots(3), nullptr);
  EXPECT_EQ(Project().slots(4), nullptr);
  EXPECT_EQ(Project().slots(5), item);
  // This point belongs to an envelope of the track itself, so the change of take does not touch
  // it.
  EXPECT_EQ(Project().slots(1), trackPoint);
}

TEST_F(Slots, PointsOfParameterEnvelopesNameTheirEffectAndParameter) {
  TFX* trackFx = Track(0).addFxByName("Sim EQ");
  TFX* monitoring = Track(0).addFxByName("Sim Synth", true);
  TFX* takeFx = Take().addFxByName("Sim Compressor");
  // Gives the parameter an envelope with points at 1 and 2 seconds and returns the later one,
  // which is why each case expects index 1. The points are inserted through REAPER's API, so the
  // counter must be raised before the wrapper's list can show them.
  const auto pointOf = [](TFXParam* param) -> TEPoint* {
    TEnvelope* envelope = param->Envelope(true);
    for (const double time : {1.0, 2.0}) {
      ReaperApi.InsertEnvelopePointEx(envelope->Handle(), -1, time, 0.5, 0, 0, false, nullptr);
    }
    ++ActionCounter;
    return envelope->Points().items(1);
  };
  // The expected GUID is asked from REAPER directly rather than taken from the slot code under
  // test. An effect without a track handle is looked up through its take.
  const auto fxGuid = [](TFX* fx) {
    const TGUID* guid = fx->TrackHandle() != nullptr
                            ? ReaperApi.TrackFX_GetFXGUID(fx->TrackHandle(), fx->Number())
                            : ReaperApi.TakeFX_GetFXGUID(fx->TakeHandle(), fx->Number());
    return GuidToString(*guid);
  };
  const std::string track = GuidToString(*ReaperApi.GetTrackGUID(Track(0).Handle()));
  // The detail is the effect's GUID, a # and the parameter's index, so parameter 1 of the EQ ends
  // in #1. Kind 7 serves track and monitoring effects, kind 6 take effects.
  const struct {
    int Number;
    TEPoint* Object;
    int Kind;
    std::string Detail;
  } cases[] = {
      {1, pointOf(trackFx->Params().items(1)), 7, fxGuid(trackFx) + "#1"},
      {2, pointOf(monitoring->Params().items(0)), 7, fxGuid(monitoring) + "#0"},
      {3, pointOf(takeFx->Params().items(2)), 6, fxGuid(takeFx) + "#2"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.Object, nullptr) << c.Number;
    // The position must be set before SetSlots, which stores it; the loop after the reload zeroes
    // it and expects 1.5 back.
    c.Object->MemPos = 1.5;
    Project().SetSlots(c.Number, c.Object);
    const TSlotFields& fields = Project().Slots().FindSlot(c.Number)->Fields;
    EXPECT_EQ(fields.Kind, c.Kind) << c.Number;
    EXPECT_EQ(fields.Detail, c.Detail) << c.Number;
    EXPECT_EQ(fields.Index, 1) << c.Number;
  }
  Reload(Saved());
  for (const auto& c : cases) {
    c.Object->MemPos = 0;
    EXPECT_EQ(Project().slots(c.Number), c.Object) << c.Number;
    EXPECT_EQ(c.Object->MemPos, 1.5) << c.Number;
  }

  // Details that lead nowhere read nil; a parameter without an envelope does not get one.
  const int envelopes = Track(0).Envelopes().Count();
  const std::string eq = fxGuid(trackFx);
  // Each line differs from a working one in a single respect. Slot 17, for example, names the
  // right envelope but asks for point 5 where only points 0 and 1 exist.
  const struct {
    int Number;
    std::string Line;
  } nowhere[] = {
      {11, "11|7|" + track + "|0|" + eq + "#0|1"},          // no envelope on that parameter
      {12, "12|7|" + track + "|0|" + eq + "#9|1"},          // no such parameter
      {13, "13|7|" + track + "|0|" + eq + "#x|1"},          // not a number: logged
      {14, "14|7|" + track + "|0|" + eq + "|1"},            // no parameter part
      {15, "15|7|" + track + "|0|" + eq + "#1#1|1"},        // one part too many
      {16, "16|7|" + track + "|0|{00000000-0000-0000-0000-000000000000}#1|1"},
      {17, "17|7|" + track + "|0|" + eq + "#1|5"},          // no such point
      {18, "18|6|" + track + "|0|" + eq + "#1|1"},          // a track is no take
  };
  std::string text;
  for (const auto& c : nowhere) {
    text += c.Line + "\r\n";
  }
  Reload(text);
  for (const auto& c : nowhere) {
    EXPECT_EQ(Project().slots(c.Number), nullptr) << c.Line;
  }
  // Slot 11 names a real parameter that has no envelope. Had the lookup created one, this count
  // would have grown.
  EXPECT_EQ(Track(0).Envelopes().Count(), envelopes);
  EXPECT_NE(LogText().find("slot 13"), std::string::npos) << LogText();

  // Another active take: the old take's parameter envelope points read nil.
  Project().SetSlots(3, cases[2].Object);
  sim::Session().CurrentProject().Tracks[0]->Items[0]->AddTake();
  ASSERT_TRUE(ReaperApi.SetMediaItemInfo_Value(Track(0).items(0)->Handle(), "I_CURTAKE", 1));
  EXPECT_EQ(Project().slots(3), nullptr);
}

TEST_F(Slots, ObjectsWithoutAStableIdStoreNothing) {
  ReaperApi.AddProjectMarker(nullptr, false, 2, 0, "verse", 1);
  ++ActionCounter;
  TObject* marker = Project().projectMarkers().items(0);
  ASSERT_NE(marker, nullptr);
  // A take, a project marker and a track's whole effect chain: SetSlots accepts them, but there is
  // nothing to find them by later.
  const struct {
    int Number;
    const TObject* Object;
  } cases[] = {{1, &Take()}, {2, marker}, {3, &Track(0).FX()}};
  for (const auto& c : cases) {
    Project().SetSlots(c.Number, c.Object);
    // The slot itself is still created, with kind 0, so its number is in use although it reads
    // nil.
    EXPECT_EQ(Project().Slots().FindSlot(c.Number)->Fields.Kind, 0) << c.Number;
    EXPECT_EQ(Project().slots(c.Number), nullptr) << c.Number;
  }
  EXPECT_EQ(Saved(), "1|0||-1||0\r\n2|0||-1||0\r\n3|0||-1||0");
}

TEST_F(Slots, AnItemKeepsItsSlotWhenItsActiveTakeChangesAndOneWithoutTakeReadsNil) {
  TItem* item = Track(0).items(0);
  Project().SetSlots(1, item);
  sim::SimItem& simItem = *sim::Session().CurrentProject().Tracks[0]->Items[0];
  simItem.AddTake();
  ASSERT_TRUE(ReaperApi.SetMediaItemInfo_Value(item->Handle(), "I_CURTAKE", 1));
  // The slot was stored while the first take was active. Unlike the take's points and markers, the
  // item must still be found once the second take is active.
  EXPECT_EQ(Project().slots(1), item);

  sim::SimItem& empty = sim::Session().CurrentProject().Tracks[1]->AddItem(3, 1);
  TItem* bare = Track(1).items(0);
  // In the simulator a handle is the address of the simulated item, so this confirms that the
  // wrapper describes the item just added.
  ASSERT_EQ(bare->Handle(), reinterpret_cast<MediaItem*>(&empty));
  Project().SetSlots(2, bare);
  EXPECT_EQ(Project().Slots().FindSlot(2)->Fields.Kind, 2);
  // An item without a take gets no path: its kind is still stored as 2, but a later lookup has
  // nothing to search with.
  EXPECT_EQ(Project().Slots().FindSlot(2)->Fields.Path, "");
  EXPECT_EQ(Project().slots(2), nullptr);
}

TEST_F(Slots, SavedLinesReadWithEitherSeparatorAndBadLinesAreSkipped) {
  // Lines may end in \r\n, \n or a lone \r, as after slot 7. Of the slots below only 3, 4 and 9
  // survive.
  Reload("3|1|{master}|-1,5||0\r\n"
         "4|1|{master}|2.25||0\r\n"
         "\r\n"
         "5|1|{master}\r\n"    // too few fields
         "6|x|{master}|1||0\n" // a kind that is no number
         "7|1|{master}|1||zero\r"
         "8|1|{master}|1.5.5||0\r\n"
         "9|1|{master}|0.5||0|extra");
  TSlots& slots = Project().Slots();
  EXPECT_EQ(slots.Count(), 3u);
  EXPECT_EQ(slots.FindSlot(3)->Fields.Position, -1.5);
  EXPECT_EQ(slots.FindSlot(4)->Fields.Position, 2.25);
  // Too many fields do no harm: the seventh is ignored, and it is gone when the slots are written
  // again.
  EXPECT_NE(slots.FindSlot(9), nullptr);
  const std::string log = LogText();
  // These three have enough fields but hold a number that cannot be read. The short line of slot 5
  // is dropped too, though its logging is not checked here.
  for (const char* line : {"6|x|{master}|1||0", "7|1|{master}|1||zero", "8|1|{master}|1.5.5||0"}) {
    EXPECT_NE(log.find(std::string("skipped: ") + line), std::string::npos) << line;
  }
  // Whichever separator was read, a dot is written: -1,5 comes back as -1.50000.
  EXPECT_EQ(slots.Serialize(), "3|1|{master}|-1.50000||0\r\n4|1|{master}|2.25000||0\r\n"
                               "9|1|{master}|0.50000||0");
}

TEST_F(Slots, TwoLinesOfOneNumberBothStayAndTheFirstIsRewritten) {
  Reload("2|1|{master}|1||0\r\n2|1|{master}|2||0");
  EXPECT_EQ(Project().slots(2), Project().masterTrack());
  // Position 1 belongs to the first of the two lines, so that is the one a lookup by number
  // reaches.
  EXPECT_EQ(Project().masterTrack()->MemPos, 1.0);
  Project().SetSlots(2, &Track(1));
  // The comparison starts at the first line break and so covers only the second line, which must
  // still hold the master track at position 2.
  EXPECT_EQ(Saved().substr(Saved().find("\r\n")), "\r\n2|1|{master}|2.00000||0");
  EXPECT_EQ(Project().slots(2), &Track(1));
}

TEST_F(Slots, ALongListSurvivesLoadAndSave) {
  std::string text;
  for (int i = 0; i < 120; ++i) {
    text += (i > 0 ? "\r\n" : "") + std::to_string(i) + "|1|{master}|" + std::to_string(i) +
            ".00000||0";
  }
  // The 120 lines and their separators come to 3258 characters, well past this limit, so a read
  // cut off there would lose slots.
  ASSERT_GT(text.size(), 2047u);
  Reload(text);
  EXPECT_EQ(Project().Slots().Count(), 120u);
  // Setting one slot writes the whole list again, so the second reload reads text the slots
  // produced themselves.
  Project().SetSlots(0, Project().masterTrack());
  Reload(Saved());
  EXPECT_EQ(Project().Slots().Count(), 120u);
  EXPECT_EQ(Project().Slots().FindSlot(119)->Fields.Position, 119.0);
}

TEST_F(Slots, RemovingASlotSavesOnlyWhenItExisted) {
  TTrack& a = Track(0);
  Project().SetSlots(1, &a);
  EXPECT_EQ(Project().lastUsedSlot(), &a);
  const std::string saved = Saved();
  // The planted text shows whether a save took place, since any save would overwrite it. Removing
  // slot 5, which was never set, must leave it alone.
  sim::Session().CurrentProject().SetExtState("reaqev", "slots", "untouched");
  Project().SetSlots(5, nullptr);
  EXPECT_EQ(Saved(), "untouched");
  EXPECT_EQ(Project().lastUsedSlot(), &a);
  Project().SetSlots(1, nullptr);
  EXPECT_EQ(Saved(), "");
  // Slot 1 held the last used object, so removing it empties the last used slot as well.
  EXPECT_EQ(Project().lastUsedSlot(), nullptr);
  EXPECT_NE(saved, "");
}

TEST_F(Slots, TheLastUsedSlotIsNeverSavedAndForgetsADeletedObject) {
  TFX* fx = Track(0).addFxByName("Sim EQ");
  Track(0).addFxByName("Sim Compressor");
  Project().SetLastUsedSlot(fx);
  EXPECT_EQ(Project().lastUsedSlot(), fx);
  EXPECT_EQ(Saved(), "");
  fx->moveTo(Track(0).FX(), 1); // the wrapper goes; the effect stays on its track
  // The pointer fx must not be used after the move, because its wrapper is gone. The lookup is
  // therefore compared with the wrapper now at index 1.
  TObject* found = Project().lastUsedSlot();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, Track(0).FX().items(1));
  Track(0).FX().items(1)->moveTo(Track(1).FX(), 0); // on another track it is not found
  EXPECT_EQ(Project().lastUsedSlot(), nullptr);
  Project().SetActiveTrack(&Track(0));
  // Making the old track active again does not bring the effect back or put anything else in the
  // slot.
  EXPECT_EQ(Project().lastUsedSlot(), nullptr);
}

TEST_F(Slots, WeakReferencesKnowWhenACacheSweepOrAParentFreedTheirWrapper) {
  TTrack* b = &Track(1);
  TFX* fx = b->addFxByName("Sim EQ");
  TWeakRef<TTrack> track(b);
  TWeakRef<TFX> effect(fx);
  TWeakRef<TFXParam> param(fx->Params().items(0));
  EXPECT_EQ(track.Get(), b);
  EXPECT_EQ(param.Get(), fx->Params().items(0));
  // This removes the track from the simulator only. The wrappers stay until a lookup in a later
  // command, so raising the counter does not expire the references by itself.
  sim::Session().CurrentProject().DeleteTrack(*sim::Session().CurrentProject().Tracks[1]);
  ++ActionCounter; // the next lookup sweeps the track cache
  EXPECT_FALSE(track.Expired());
  Project().tracks(0);
  EXPECT_TRUE(track.Expired());
  // The effect and parameter wrappers go together with the track's wrapper. From here on b and fx
  // point to freed objects, and only the weak references may be asked.
  EXPECT_TRUE(effect.Expired());
  EXPECT_TRUE(param.Expired());
  EXPECT_EQ(param.Get(), nullptr);
  EXPECT_FALSE(TWeakRef<TFX>().Expired()); // it never held one
}

TEST(SlotText, ParsingAndWritingAgreeLineForLine) {
  std::vector<std::string> skipped;
  const std::vector<TSlotFields> slots =
      ParseSlotText("1|9|{A}|3.5|{B}|-1\n\n2|11|{master}|-1|{C}|4",
                    [&](std::string_view line) { skipped.emplace_back(line); });
  // The empty line between the two slots is passed over without being reported as skipped.
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_TRUE(skipped.empty());
  EXPECT_EQ(slots[1].Index, 4);
  // Lines read with \n are written with \r\n, and 3.5 gains its five decimals while -1 stays bare.
  EXPECT_EQ(SerializeSlots({&slots[0], &slots[1]}),
            "1|9|{A}|3.50000|{B}|-1\r\n2|11|{master}|-1|{C}|4");
  EXPECT_EQ(SerializeSlots({}), "");
}

} // namespace
} // namespace qev::ext::testing
