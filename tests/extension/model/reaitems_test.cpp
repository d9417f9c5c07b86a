/*
 * Checks item wrappers against the simulated REAPER: takes, names, mute-solo state, stretch, lock
 * and selection. SetUp loads one track with two items, the first without a take and the second
 * with takes "one" and "two", and the tests pick whichever they need. Several write or read raw
 * values through ReaperApi, past the wrapper, to compare both sides.
 */
#include "model_fixture.h"

namespace qev::ext {
namespace {

class ItemTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    Load("<REAPER_PROJECT 0.1\n" +
         TrackText({"A"}, "    <ITEM\n      POSITION 1\n    >\n"
                          "    <ITEM\n      POSITION 2\n      NAME one\n      TAKE\n"
                          "      NAME two\n    >\n") +
         ">\n");
  }
  TItem& Item(int index) { return *Project().tracks(0)->items(index); }
  double Raw(const char* key) { return ReaperApi.GetMediaItemInfo_Value(Item(0).Handle(), key); }
};

TEST_F(ItemTest, AnEmptyItemHasNoTakeAndTheEmptyName) {
  EXPECT_EQ(Item(0).activeTake(), nullptr);
  EXPECT_EQ(Item(0).Name(), "_app_empty");
  EXPECT_EQ(Item(0).countEnvelopePoints(), 0);
  EXPECT_EQ(Item(1).Name(), "one");
}

TEST_F(ItemTest, UnsoloingTwiceClearsTheMuteSoloState) {
  TItem& item = Item(0);
  item.SetSoloed(true);
  EXPECT_TRUE(item.Soloed());
  item.SetSoloed(false);
  // Unsoloing takes two steps: the first call leaves the raw state at 1, and only a second one
  // brings it to 0.
  EXPECT_EQ(Raw("C_MUTE_SOLO"), 1);
  item.SetSoloed(false);
  EXPECT_EQ(Raw("C_MUTE_SOLO"), 0);
}

TEST_F(ItemTest, StretchAndLockReadTheirOwnRules) {
  TItem& item = Item(0);
  const struct {
    const char* Key;
    double Stored;
    bool Stretch;
    bool Locked;
  } cases[] = {{"C_AUTOSTRETCH", 1, true, false},
               {"C_AUTOSTRETCH", 3, false, false},
               {"C_LOCK", 3, false, true},
               {"C_LOCK", 2, false, false}};
  for (const auto& c : cases) {
    // Both keys are cleared first so that no row inherits a value. Stretch is on for 1 but not for
    // 3, while a lock of 3 counts and one of 2 does not.
    ReaperApi.SetMediaItemInfo_Value(item.Handle(), "C_AUTOSTRETCH", 0);
    ReaperApi.SetMediaItemInfo_Value(item.Handle(), "C_LOCK", 0);
    ReaperApi.SetMediaItemInfo_Value(item.Handle(), c.Key, c.Stored);
    EXPECT_EQ(item.autoStretch(), c.Stretch) << c.Key << c.Stored;
    EXPECT_EQ(item.Locked(), c.Locked) << c.Key << c.Stored;
  }
  EXPECT_EQ(item.index(), item.GetInfo(*TItem::FindInfoProperty("Number")));
}

TEST_F(ItemTest, TakeWrappersAreFoundAgainAndDroppedWithTheirTake) {
  TItem& item = Item(1);
  TTake* second = item.takes(1);
  EXPECT_EQ(item.takes(1), second);
  ReaperApi.SetMediaItemInfo_Value(item.Handle(), "I_CURTAKE", 1);
  EXPECT_EQ(item.activeTake(), second);
  // The item loses its second take; the next lookup drops that wrapper.
  std::string chunk = item.GetStateChunk();
  // Cuts the chunk just before its TAKE line and closes the item again with ">", which leaves the
  // first take alone.
  chunk = chunk.substr(0, chunk.find("\nTAKE") + 1) + ">";
  ASSERT_TRUE(item.SetStateChunk(chunk));
  EXPECT_EQ(item.takes(1), nullptr);
  EXPECT_EQ(item.FindTakeIndex(second->Handle()), -1);
  EXPECT_EQ(item.countTakes(), 1);
}

TEST_F(ItemTest, SelectionGoesThroughREAPER) {
  Item(1).SetSelected(true);
  EXPECT_TRUE(Item(1).selected());
  EXPECT_EQ(Project().selectedItems(0), &Item(1));
  reaper::unselectAllItems();
  EXPECT_EQ(Project().countSelectedItems(), 0);
}

} // namespace
} // namespace qev::ext
