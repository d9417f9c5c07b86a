// Game data over a room's data: batches out of order, the flags and chaining scripts use, the
// move queries that referee each changed element, the status, items going with their
// parameters, engines owned and shared, and, in room windows, the private part of a seat's item
// and the parameters the data registers.
#include "client/cross_controls/audio_manager.h"
#include "client/games/exData.custom.h"
#include "client/games/gameEngine.custom.h"
#include "client/rooms/Room.custom.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.script.h"
#include "common/utf.h"
#include "tests/client/games/script_console.h"
#include "tests/client/rooms/game_room_fixture.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace qev::client {
namespace {

// An item that asks the room program about every position of its array that changed, as the
// card, dice and board items do with their elements.
class TPositionsItem final : public TCustomExDataItem {
public:
  using TCustomExDataItem::TCustomExDataItem;
  // Finds the changed positions by comparing the old and new arrays as text. A position present in
  // only one of them counts as changed, so going from an empty array to a1, b2 makes two movers,
  // and dropping the last of two elements makes one.
  void moveQuery(TCustomRoomChanger& aChanger) override {
    // Both values are held in locals because a and b refer to the arrays inside them until the
    // loop ends.
    const Variant before = aChanger.oldVal();
    const Variant after = aChanger.newVal();
    const auto& a = before.RawArray().Items;
    const auto& b = after.RawArray().Items;
    // The item outlives a single change, so movers left from an earlier one would shift the
    // positions that a handler looks up by index.
    Movers.clear();
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
      if (i >= a.size() || i >= b.size() || a[i].ToText() != b[i].ToText())
        Movers.push_back(std::make_unique<TCustomExDataMover>(this, &aChanger));
    AskMoveQuery(aChanger, Movers);
  }
  // Kept in the item rather than in moveQuery because the native onMoveQuery handler gets no
  // argument: a test finds the mover being asked about by counting its calls and indexing here.
  std::vector<std::unique_ptr<TCustomExDataMover>> Movers;
};

class TPositionsData final : public TCustomExData {
public:
  // A null owner gives data outside any room window. The tests that depend on the window's mode
  // pass the room instead.
  explicit TPositionsData(TCustomInterf* owner = nullptr) : TCustomExData(owner, u"Board ") {}
  // Makes the data hold TPositionsItem, which is what lets a test cast data.Item(0) to that type
  // and read its Movers.
  TCustomExDataItem* Add(TConfigParam& aParam, bool aPrivateDataExists) override {
    return AppendItem(std::make_unique<TPositionsItem>(*this, aPrivateDataExists, &aParam));
  }
};

// An engine that counts the game-over calls it hears and tells when it is freed.
class TCountingEngine final : public TCustomGameEngine {
public:
  // The engine keeps references to the test's own variables and writes to freed from its
  // destructor, so both variables must still exist when the engine is destroyed.
  TCountingEngine(TCustomExDataItem* item, int& releases, bool& freed)
      : TCustomGameEngine(item), fReleases(releases), fFreed(freed) {}
  ~TCountingEngine() override { fFreed = true; }
  void Release() override { ++fReleases; }

private:
  int& fReleases;
  bool& fFreed;
};

// Tests over a bare room configuration with no window. fRoom is a member, so it is destroyed after
// the game data that each test body declares locally.
class GameData : public ::testing::Test {
protected:
  // Registers a cpExData parameter whose initial value is the address of the data, then reads the
  // item it produced back as the parameter's object. With privateData set, the item starts at
  // PrivateState 1, otherwise at 0.
  TCustomExDataItem& AddItem(TCustomExData& data, const char16_t* section, const char16_t* name,
                             bool privateData = false) {
    TConfigParam& param = fRoom.get(section).addGlobalParam(name, cpExData, &data, privateData);
    return *dynamic_cast<TCustomExDataItem*>(param.Obj());
  }
  // A change the serving side applies, past every query.
  void Apply(TConfigParam& param, const Variant& value) {
    // The mode lasts as long as this object, so it covers just the one assignment. Without it an
    // active item would put the change to a move query that no handler here answers.
    TChangeModeScope trusted(fRoom, ChangeModeTrusted);
    param.SetValue(value);
  }
  TCustomRoomConfig fRoom{nullptr, u"room"};
};

// Batches do not nest: after Done, a second beginUpdate raises just as an endUpdate without a
// begin does. Before Done the same calls pass without effect, which the last two cases show.
TEST_F(GameData, BatchesRaiseOutOfOrderAndDoNothingBeforeDone) {
  const std::string beginBroken = "TCustomExData.beginUpdate: Order of is broken.";
  const std::string endBroken = "TCustomExData.endUpdate: Order of is broken.";
  const struct {
    const char* steps; // b: beginUpdate, e: endUpdate
    bool done;
    std::string error;
  } cases[] = {
      {"be", true, ""},
      {"bebe", true, ""},
      {"bb", true, beginBroken},
      {"e", true, endBroken},
      {"bee", true, endBroken},
      {"bbee", false, ""},
      {"e", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.steps) + (c.done ? " after Done" : " before Done"));
    // Each case gets fresh data, since a batch left open by one, such as bb, would change the
    // outcome of the next.
    TCustomExData data(nullptr, u"cards");
    if (c.done)
      data.Done();
    // Stays empty when nothing is raised. The first exception leaves the loop, so for bee the text
    // comes from the third step.
    std::string error;
    try {
      for (const char* s = c.steps; *s != 0; ++s)
        *s == 'b' ? data.beginUpdate() : data.endUpdate();
    } catch (const EExDataError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
  }
}

// Follows the changed mark through its whole cycle: it is not set by an inactive item, is set by
// Done, survives an UpdateData that comes before registerParams, is cleared by the next
// UpdateData, and is set again by a change.
TEST_F(GameData, ChangesOfActiveItemsMarkTheDataUntilUpdateData) {
  TCustomExData data(nullptr, u"cards");
  TCustomExDataItem& item = AddItem(data, u"c__", u"hand");
  Apply(*item.Param(), ArrayValue({Variant(1)}));
  EXPECT_FALSE(data.Changed()) << "an item that is not active reports nothing";
  data.Done();
  EXPECT_TRUE(data.Changed()) << "Done marks the data for its first UpdateData";
  data.UpdateData();
  EXPECT_TRUE(data.Changed()) << "UpdateData waits for the parameters to be registered";
  data.registerParams();
  data.UpdateData();
  EXPECT_FALSE(data.Changed());
  Apply(*item.Param(), ArrayValue({Variant(2)}));
  EXPECT_TRUE(data.Changed());
  // The item's query is its own once active: a room program cannot replace it.
  EXPECT_THROW(item.Param()->SetOnChangeQuery(TParamNotifyEvent([](TConfigParam&) {})),
               EConfigError);
}

TEST_F(GameData, EachChangedElementIsPutToTheMoveQueryAndTheFirstRefusalStands) {
  // What the room program does with the n-th mover it is asked about.
  using TAnswer = std::function<void(TCustomExDataMover&)>;
  const TAnswer allow = [](TCustomExDataMover& m) { m.Allow = true; };
  // The error is two spaces, not an empty text: an error made up of blanks counts as consent
  // although Allow is not set directly.
  const TAnswer blank = [](TCustomExDataMover& m) { m.SetError(u"  "); };
  // Leaves the mover as it arrives, with Allow false and no error. That is a refusal, and the
  // exception then carries the general text error_synchronize_data.
  const TAnswer silent = [](TCustomExDataMover&) {};
  const TAnswer notYours = [](TCustomExDataMover& m) { m.SetError(u"not_your_turn"); };
  const struct {
    const char* what;
    bool done;
    // Indexed by the order of the questions, so there must be at least as many answers as
    // questions. In the case where the first refusal ends the questions, the second answer is
    // there to show that it is not used.
    std::vector<TAnswer> answers;
    int asked;
    std::string refusal;
    bool applied;
  } cases[] = {
      {"every element allowed", true, {allow, allow}, 2, "", true},
      {"a blank error allows", true, {blank, blank}, 2, "", true},
      {"the first refusal ends the questions", true, {notYours, allow}, 1, "not_your_turn", false},
      {"a refusal after an allowed element", true, {blank, notYours}, 2, "not_your_turn", false},
      {"a refusal without a text", true, {allow, silent}, 2, "error_synchronize_data", false},
      // Before Done the item has no query yet, and the room refuses what nothing allows.
      {"not asked before Done", false, {silent, silent}, 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCustomRoomConfig room(nullptr, u"room");
    TPositionsData data;
    TConfigParam& param = room.get(u"c__").addGlobalParam(u"board", cpExData, &data, false);
    auto& item = dynamic_cast<TPositionsItem&>(data.Item(0));
    int asked = 0;
    // On the first call asked is 0, so Movers[0] is taken, asked becomes 1 and answers[0] is
    // applied; the second call uses index 1 for both. Each mover must arrive refused and without
    // an error, so nothing carries over from the one before.
    data.onMoveQuery.SetNative([&] {
      TCustomExDataMover& mover = *item.Movers[static_cast<size_t>(asked++)];
      EXPECT_FALSE(mover.Allow);
      EXPECT_EQ(mover.Error(), u"");
      c.answers[static_cast<size_t>(asked - 1)](mover);
    });
    if (c.done)
      data.Done();
    // Remains empty when SetValue does not throw. Before Done that is also the outcome of a change
    // that is not applied, so the size check below is what tells the two apart.
    std::string refusal;
    try {
      // The board starts empty, so both positions are new and two movers wait to be asked about.
      param.SetValue(ArrayValue({Variant(u"a1"), Variant(u"b2")}));
    } catch (const EConfigError& e) {
      refusal = e.what();
    }
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(refusal, c.refusal);
    // A refusal rejects the array as a whole: when a1 is allowed and b2 refused, the board still
    // has no elements.
    EXPECT_EQ(param.GetValue().RawArray().Items.size(), c.applied ? 2u : 0u);
  }
}

TEST_F(GameData, TheStatusReadsNoneWithoutItsParameterAndReportsItsChanges) {
  TCustomExData data(nullptr, u"dice");
  EXPECT_EQ(data.Status(), exdata_status_none);
  EXPECT_FALSE(data.StatusResetsAutomatically());
  TConfigParam& status = fRoom.get(u"c__").addGlobalParam(u"e__dice", cpUInt64, uint64_t{0});
  // Just the status parameter is bound here; the first argument stays null.
  data.InitConfig(nullptr, &status);
  EXPECT_FALSE(status.isFullySynchronised()) << "only the serving side sets the status";
  int reported = 0;
  data.onStatus.SetNative([&] { ++reported; });
  // One assignment has three visible effects: the new value can be read, the change is flagged,
  // and onStatus is called once.
  status.SetValue(Variant::OfInt(varUInt64, 7));
  EXPECT_EQ(data.Status(), 7u);
  EXPECT_TRUE(data.StatusChanged());
  EXPECT_EQ(reported, 1);
  EXPECT_TRUE(data.StatusResetsAutomatically());

  // The room's data and the game data may go in either order.
  auto gone = std::make_unique<TCustomExData>(nullptr, u"cup");
  // A second data object is bound to the same status and destroyed first. The assignment of 9 that
  // follows must not reach it.
  gone->InitConfig(nullptr, &status);
  gone.reset();
  status.SetValue(Variant::OfInt(varUInt64, 9));
  // The opposite order: the parameter goes while the data lives on. The status then reads as none
  // instead of keeping the last value, 9.
  fRoom.DeleteSection(u"c__");
  EXPECT_EQ(data.Status(), exdata_status_none);
  EXPECT_FALSE(data.StatusResetsAutomatically());
}

// Removes the private part first and the public parameter second. The item must drop its pointer
// to the first and survive, then leave the data with the second.
TEST_F(GameData, AnItemGoesWithItsParameterEvenWhenTheSeatsPrivatePartWentFirst) {
  TCustomExData data(nullptr, u"cards");
  TCustomExDataItem& first = AddItem(data, u"p__0", u"hand", true);
  TConfigParam& privatePart = fRoom.get(u"t__0").addGlobalParam(u"hand", cpDynArr, u"");
  first.SetPrivateParam(privatePart);
  EXPECT_EQ(first.PrivateParam(), &privatePart);
  TCustomExDataItem& second = AddItem(data, u"p__1", u"hand");
  data.Done();
  ASSERT_EQ(data.Count(), 2);

  fRoom.DeleteSection(u"t__0");
  EXPECT_EQ(first.PrivateParam(), nullptr);
  fRoom.DeleteSection(u"p__0");
  ASSERT_EQ(data.Count(), 1);
  // Compares addresses, because a count of 1 alone would not show which of the two items was left.
  EXPECT_EQ(&data.Item(0), &second);
}

TEST_F(GameData, APrivatePartMustBeADynamicArrayAndIsBoundOnce) {
  TCustomExData data(nullptr, u"cards");
  TCustomExDataItem& item = AddItem(data, u"p__0", u"hand", true);
  EXPECT_EQ(item.PrivateState(), 1);
  TConfigSection& seat = fRoom.get(u"t__0");
  // Caught by hand instead of with EXPECT_THROW because the text of the exception is checked too.
  try {
    item.SetPrivateParam(seat.addGlobalParam(u"wrong", cpStr, u""));
    ADD_FAILURE() << "a text parameter was taken";
  } catch (const EExDataError& e) {
    EXPECT_STREQ(e.what(), "TCustomExDataItem.private: Invalid type param!");
  }
  TConfigParam& first = seat.addGlobalParam(u"hand", cpDynArr, u"");
  item.SetPrivateParam(first);
  // A second binding raises nothing and changes nothing: the item keeps the first parameter, even
  // though the second has a valid type.
  item.SetPrivateParam(seat.addGlobalParam(u"other", cpDynArr, u""));
  EXPECT_EQ(item.PrivateParam(), &first);
  EXPECT_EQ(AddItem(data, u"p__1", u"hand").PrivateState(), 0);
}

// An engine belongs to the item that received it through SetEngine, and copyEngine lends it to the
// others. The test removes a borrower, then the owner, and finally lets a whole data object go.
TEST_F(GameData, OwnedEnginesAreFreedWithTheirItemAndSharedOnesAreLeftToIt) {
  TCustomExData data(nullptr, u"cards");
  TCustomExDataItem& owner = AddItem(data, u"c__", u"deck");
  TCustomExDataItem& north = AddItem(data, u"c__", u"north");
  TCustomExDataItem& south = AddItem(data, u"c__", u"south");
  int releases = 0;
  bool freed = false;
  auto made = std::make_unique<TCountingEngine>(&owner, releases, freed);
  // The plain pointer is taken before ownership moves into the item, since copyEngine and the
  // later comparison still need it.
  TCustomGameEngine* engine = made.get();
  owner.SetEngine(std::move(made));
  // Gives the engine to the other items and skips the one passed as second argument, so the owner
  // does not become a sharer of its own engine.
  data.copyEngine(engine, &owner);
  EXPECT_FALSE(owner.EngineShared());
  EXPECT_TRUE(north.EngineShared());
  EXPECT_EQ(south.Engine(), engine);

  // Three items hold the one engine, the owner, north and south, so Release is counted three
  // times.
  data.Over();
  EXPECT_EQ(releases, 3) << "game over reaches the engine once per item that holds it";

  data.Remove(&north);
  EXPECT_FALSE(freed) << "an item that shares the engine leaves it to its owner";
  // Freeing the engine must also clear it in south. Otherwise the Over call below would reach a
  // destroyed object; with no engine left, the count stays at 3.
  data.Remove(&owner);
  EXPECT_TRUE(freed);
  EXPECT_EQ(south.Engine(), nullptr) << "no item keeps an engine that was freed";
  data.Over();
  EXPECT_EQ(releases, 3);

  // Declared outside the block because the engine sets it while other is being destroyed.
  bool freedWithData = false;
  {
    TCustomExData other(nullptr, u"dice");
    TCustomExDataItem& sharer = AddItem(other, u"d__", u"cup");
    TCustomExDataItem& last = AddItem(other, u"d__", u"dice");
    auto engineOfLast = std::make_unique<TCountingEngine>(&last, releases, freedWithData);
    // The engine is lent before its owner takes it, and the borrower comes first among the items,
    // the reverse of the arrangement above.
    other.copyEngine(engineOfLast.get(), &last);
    last.SetEngine(std::move(engineOfLast));
    EXPECT_TRUE(sharer.EngineShared());
  }
  EXPECT_TRUE(freedWithData) << "data that goes frees the engines its items own";
}

// Clear acts only on data that has been through Done. It then frees the engine, makes the item
// inactive and empties its parameter, while the item itself stays in the data.
TEST_F(GameData, ClearingAnItemFreesItsOwnEngineAndPutsItsParameterBack) {
  TCustomExData data(nullptr, u"cards");
  TCustomExDataItem& item = AddItem(data, u"c__", u"deck");
  int releases = 0;
  bool freed = false;
  item.SetEngine(std::make_unique<TCountingEngine>(&item, releases, freed));
  data.Clear();
  EXPECT_FALSE(freed) << "data that is not initialized has nothing to clear";
  data.Done();
  // Gives the parameter a value to lose; without it, the check for an empty array after Clear
  // would prove nothing.
  Apply(*item.Param(), ArrayValue({Variant(5)}));
  data.Clear();
  EXPECT_TRUE(freed);
  EXPECT_EQ(item.Engine(), nullptr);
  EXPECT_FALSE(item.Active());
  EXPECT_TRUE(item.Param()->GetValue().RawArray().Items.empty());
  EXPECT_TRUE(data.isAllowAddingCards());
}

// --- Scripts -------------------------------------------------------------------------------------

TEST_F(GameData, ScriptsReadAndAssignTheFlagsChainCallsAndWalkTheItems) {
  // The static local makes registration run once per process, because the parser it fills is
  // global. The configuration classes are added only if they are not there yet, and before the
  // game data classes.
  static const bool registered = [] {
    THtScriptParser& engine = GetScriptGlobal();
    if (HostClassOf(engine, typeid(TConfigManager)) == nullptr)
      RegisterConfigScriptClasses(engine);
    RegisterCustomExDataScript(engine);
    return true;
  }();
  (void)registered;
  TCustomExData data(nullptr, u"cards");
  TCustomExDataItem& north = AddItem(data, u"c__", u"north");
  AddItem(data, u"c__", u"south");
  testing::TScriptConsoleLines console;
  // Reading halfsynch.stepsynch sets each flag and gives back the data, so the chain can end in
  // Name. The mover part shows that a blank Error turns Allow on and a real text turns it off
  // again.
  THtScriptParser parser(u"var it, m;"
                         u"console.log(d.changed); d.changed := true; console.log(d.changed);"
                         u"console.log(d.halfsynch.stepsynch.Name);"
                         u"d.statusautoreset := false; console.log(d.statusautoreset, d.Status);"
                         u"console.log(d.animationenabled);"
                         u"d.animationmode := amDisable; console.log(d.animationenabled);"
                         u"for it in d do console.log(it.name, it.engine = nil);"
                         u"m := TCustomExDataMover.Create(north);"
                         u"console.log(m.Allow, m.owneris(north), m.owneris(nil));"
                         u"m.Error := '  '; console.log(m.Allow);"
                         u"m.Error := 'not_your_turn'; console.log(m.Allow, m.Error);");
  parser.InstanceDebugger = &console;
  // The script declares only it and m, so d and north have to be bound before it is compiled.
  parser.SetObj(u"d", &data);
  parser.SetObj(u"north", &north);
  // A script error becomes one more console line, so a failure shows up in the comparison together
  // with the output that came before it.
  try {
    parser.Compile();
    parser.Run();
  } catch (const ScriptException& e) {
    console.Lines.push_back("error: " + common::Utf16ToUtf8(e.Message()));
  }
  // One string per console.log call, with the values of a call joined by a space. The loop adds
  // two, one for each item in the order they were added.
  EXPECT_EQ(console.Lines, (std::vector<std::string>{"False", "True", "cards", "False 0", "True",
                                                     "False", "north True", "south True",
                                                     "False True False", "True",
                                                     "False not_your_turn"}));
  EXPECT_TRUE(data.HalfSynchAll());
  EXPECT_TRUE(data.StepSynchAll());
  EXPECT_FALSE(data.StatusAutoReset());
  EXPECT_EQ(data.animationmode(), amDisable);
}

} // namespace

// --- In room windows -----------------------------------------------------------------------------

namespace testing {
namespace {

// A seat as the room's sections know it: its public section holds the seated user's id.
class TSeat final : public TSettingsPlayer {
public:
  explicit TSeat(TConfigSection& publicSection) : fPublic(publicSection) {}
  int realIndex() const override { return 0; }
  std::u16string PlayerName() const override { return u"seat"; }
  TConfigSection* PublicSection() const override { return &fPublic; }

private:
  TConfigSection& fPublic;
};

// Tests that need a real room window, because its mode decides whether the room is served here or
// by the service.
class GameDataInRooms : public RoomWindowTest {
protected:
  GameDataInRooms() {
    static const bool registered = [] {
      RegisterCustomExDataScript(GetScriptGlobal());
      return true;
    }();
    (void)registered;
  }
  // The data as addCustomExData makes it for the room window.
  TCustomExData& MakeData(TCustomRoomInterf& room, const std::u16string& name) {
    // Goes through the registered creator rather than a constructor. The cast to a reference
    // throws if the creator made another type.
    const TExDataCreator* creator = FindExDataCreator(TExDataKind::Custom);
    EXPECT_NE(creator, nullptr);
    return dynamic_cast<TCustomExData&>(room.AddExData((*creator)(room, name, TExDataBits{})));
  }
};

TEST_F(GameDataInRooms, RegisteringTheParamsGivesTheDataItsStatusAndWhereServedHereItsPrivateData) {
  const struct {
    const char* what;
    TControlRequestMode mode;
    bool privateData;
  } cases[] = {{"served here", crmOffline, true}, {"served by the service", crmInternet, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCustomRoomInterf& room = Open(u"cards", c.mode == crmOffline ? 0 : 5, c.mode);
    TCustomExData& data = MakeData(room, u" Deck ");
    EXPECT_EQ(data.Name(), u"deck");
    EXPECT_EQ(data.IsServer(), c.mode == crmOffline);
    // Set before the parameters are registered, since registration is what creates the private
    // parameter, and only where the room is served.
    data.SetprivateDataExists(true);
    // Called twice on purpose: repeating the registration must neither raise nor leave the data
    // bound to a different status parameter than the one in the section.
    room.registerExDataParams();
    room.registerExDataParams();
    TConfigParam* status = room.Room()->get(u"c__").Find(u"e__deck");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(data.StatusParam(), status);
    // On a client both sides are null, so this line holds there too; the next one checks whether a
    // private parameter is expected at all.
    EXPECT_EQ(data.PrivateParam(), room.Room()->get(u"s__").Find(u"e__deck"));
    EXPECT_EQ(data.PrivateParam() != nullptr, c.privateData);
    room.Close(true);
    Drain();
  }
}

TEST_F(GameDataInRooms, ASeatsItemIsPrivateToAnotherPlayerOnlyOnAClient) {
  const struct {
    const char* what;
    TControlRequestMode mode;
    uint32_t seated; // the signed-in user is 1
    // The expected PrivateState after the first UpdateData: 2 when the private part is hidden from
    // this user, 1 when it exists and the user may see it. A bot's seat has id 0, which is not the
    // user's 1, so on a client it is hidden as well.
    int state;
  } cases[] = {
      {"another player's seat on a client", crmInternet, 2, 2},
      {"a bot's seat on a client", crmInternet, 0, 2},
      {"the user's own seat on a client", crmInternet, 1, 1},
      {"another player's seat where the room is served", crmOffline, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCustomRoomInterf& room = Open(u"cards", c.mode == crmOffline ? 0 : 5, c.mode);
    TCustomRoomConfig& config = *room.Room();
    TCustomExData& data = MakeData(room, u"cards");
    TConfigSection& seat = config.get(u"p__0");
    TConfigSection& hidden = config.get(u"t__0");
    TSeat player(seat);
    // The public and hidden sections share one player object, which links the hidden section to
    // the seat whose id says who sits there. They receive a pointer, so player has to stay alive
    // while they use it.
    seat.setPlayer(&player);
    hidden.setPlayer(&player);
    {
      TChangeModeScope trusted(config, ChangeModeTrusted);
      seat.addGlobalParam(u"id", cpUint, uint32_t{0}).SetValue(Variant(int64_t{c.seated}));
    }
    TConfigParam& hand = seat.addGlobalParam(u"hand", cpExData, &data, true);
    auto& item = dynamic_cast<TCustomExDataItem&>(*hand.Obj());
    item.SetPrivateParam(hidden.addGlobalParam(u"hand", cpDynArr, u""));
    room.registerExDataParams();
    data.Done();
    EXPECT_EQ(item.PrivateState(), 1) << "nothing is decided before the first UpdateData";
    // This call compares the seat's id with the signed-in user. In the first case the state goes
    // from 1 to 2 here, and back to 1 after the seat is taken over and the data is activated
    // again.
    data.UpdateData();
    EXPECT_EQ(item.PrivateState(), c.state);
    // The seat taken over by the user: activated again, the item is the user's to see.
    {
      TChangeModeScope trusted(config, ChangeModeTrusted);
      seat.Get(u"id").SetValue(Variant(int64_t{1}));
    }
    // Done follows Clear to activate the item anew, which drops the earlier decision: a state of 2
    // does not outlive the activation it was made in.
    data.Clear();
    data.Done();
    EXPECT_EQ(item.PrivateState(), 1);
    room.Close(true);
    Drain();
  }
}

// A client accepts what another user did without a query, while its own user's changes, and every
// change where the room is served, go to the room program.
TEST_F(GameDataInRooms, OnlyAClientTakesAnotherUsersChangeWithoutAskingTheRoomProgram) {
  TUser other(false);
  other.SetID(2);
  const struct {
    const char* what;
    TControlRequestMode mode;
    bool byOther;
    bool asked;
  } cases[] = {
      {"another user's change on a client", crmInternet, true, false},
      {"the user's own change on a client", crmInternet, false, true},
      {"another user's change where the room is served", crmOffline, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCustomRoomInterf& room = Open(u"cards", c.mode == crmOffline ? 0 : 5, c.mode);
    TCustomRoomConfig& config = *room.Room();
    // Built directly with the room as owner, not through MakeData, because the test needs items
    // that ask about their positions.
    TPositionsData data(&room);
    TConfigParam& board = config.get(u"c__").addGlobalParam(u"board", cpExData, &data, false);
    data.Done();
    int asked = 0;
    // The handler never sets Allow, so being asked always ends in a refusal. That is why asked
    // serves as the expected value of both checks below.
    data.onMoveQuery.SetNative([&] { ++asked; }); // every element refused
    bool refused = false;
    try {
      // Request mode names the user who makes the change and, unlike trusted mode, lets the
      // queries run.
      TChangeModeScope request(config, ChangeModeRequest, c.byOther ? &other : room.User());
      board.SetValue(ArrayValue({Variant(u"e4")}));
    } catch (const EConfigError&) {
      refused = true;
    }
    EXPECT_EQ(asked > 0, c.asked);
    EXPECT_EQ(refused, c.asked);
    room.Close(true);
    Drain();
  }
}

// Each obstacle is put up alone and removed before the next, so every false has a single cause.
// None of them stops running animations; only switching to amDisable does, and just once.
TEST_F(GameDataInRooms, AnimationsPlayOnlyWhenNothingHoldsThemBackAndDisablingStopsThem) {
  class TStopCounter final : public TContainerAnimations {
  public:
    void RemoveControl(TCustomControl&) override {}
    void StopAll() override { ++Stops; }
    int Stops = 0;
  };
  TCustomRoomInterf& room = Open(u"cards", 5, crmInternet);
  TStopCounter animations;
  room.SetAnimationManager(&animations);
  TCustomExData& data = MakeData(room, u"cards");
  data.Setanimationmode(amShift);
  EXPECT_TRUE(data.animationEnabled());
  data.beginDataPrepare();
  EXPECT_FALSE(data.animationEnabled()) << "while the room program prepares its data";
  data.endDataPrepare();
  room.Room()->setEventsEnabled(false);
  EXPECT_FALSE(data.animationEnabled()) << "while the room's change events are held back";
  room.Room()->setEventsEnabled(true);
  room.Audio().fActive = false;
  EXPECT_FALSE(data.animationEnabled()) << "while the window's sounds are off";
  room.Audio().fActive = true;
  EXPECT_EQ(animations.Stops, 0);
  data.Setanimationmode(amDisable);
  EXPECT_FALSE(data.animationEnabled());
  EXPECT_EQ(animations.Stops, 1);
  // The animation manager is a local of this test, so the window must let go of it before it
  // closes.
  room.ClearAnimationManager();
  room.Close(true);
  Drain();
}

// Here the room itself adds and binds the private parts when seats are set; the handler registers
// only the public item of each seat.
TEST(GameDataInGameRooms, EachSeatsItemGetsItsPrivatePartAndGoesWithItsSeat) {
  TGameDataRoom room(0);
  TCustomExData data(nullptr, u"cards");
  int seats = 0;
  // Runs once for each seat being prepared. The counter supplies the section names p__0, p__1 and
  // p__2 in turn.
  room.Room->OnPreparePlayerPublicParams.SetNative([&] {
    room.Room->get(u"p__" + IntToText(seats++)).addGlobalParam(u"hand", cpExData, &data, true);
  });
  room.SetSeats(3);
  ASSERT_EQ(data.Count(), 3);
  for (int n = 0; n < 3; ++n) {
    // The private part carries the same name as the public parameter, hand, in the seat's t__
    // section.
    TConfigParam* privatePart = room.Room->get(u"t__" + IntToText(n)).Find(u"hand");
    ASSERT_NE(privatePart, nullptr);
    EXPECT_EQ(privatePart->ParamType(), cpDynArr);
    EXPECT_EQ(data.Item(n).PrivateParam(), privatePart);
  }
  data.Done();
  // Going from three seats to one removes the items of seats 1 and 2 although Done has made them
  // active. Seat 0 keeps its item and its private part.
  room.SetSeats(1);
  ASSERT_EQ(data.Count(), 1);
  EXPECT_EQ(data.Item(0).PrivateParam(), room.Room->get(u"t__0").Find(u"hand"));
}

} // namespace
} // namespace testing
} // namespace qev::client
