// Board data in a room's data: fields packed into the square values, the copies a write
// reaches, boards sized one after another, selection, rotation, exchanges with and without a
// synchronisation cycle, and the pairing of a change into moves, exchanges and single changes
// that the room program referees before and hears about after.
#include "client/cross_controls/image_manager.h"
#include "client/games/exData.board.h"
#include "client/games/gameEngine.custom.h"
#include "client/rooms/Room.custom.h"
#include "client/rooms/Room.game.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "platform/clock.h"
#include "tests/client/games/game_data_test_support.h"
#include "tests/client/rooms/game_room_fixture.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace qev::client {
namespace {

std::string Utf8Of(const std::u16string& text) {
  return common::Utf16ToUtf8(text);
}

// The entries are signed 64-bit, so a square value with bit 63 set is passed in as a negative
// number; the same bits come back from ValuesOf, which also reads signed.
Variant Values(const std::vector<int64_t>& values) {
  std::vector<Variant> items;
  for (int64_t v : values)
    items.emplace_back(v);
  return ArrayValue(std::move(items));
}

// Reads the parameter's raw array and not the board's squares, so a test can see one stored copy
// on its own, whichever copy the board itself would read from. An entry stored as text goes
// through AsInt64 here, not through the field reading of a square.
std::vector<int64_t> ValuesOf(const TConfigParam& param) {
  std::vector<int64_t> values;
  for (const Variant& v : param.GetValue().RawArray().Items)
    values.push_back(v.AsInt64());
  return values;
}

using testing::ErrorOf;

// What a board panel's items do, noted in one log the test reads: animations with their
// target and lift, pictures handed over.
class TLoggedView final : public TBoardSquareView {
public:
  // The view keeps a reference to the caller's log, so the log has to be declared before the views
  // that write to it. Several views can share one log, which is how the tests check the order of
  // events between squares.
  TLoggedView(std::string name, std::vector<std::string>& log)
      : fName(std::move(name)), fLog(log) {}
  void SquareGone() override { fLog.push_back(fName + " gone"); }
  TObject* ViewObject() override { return nullptr; }
  // A square that has a view takes its posStr from this text, so a test's view name turns up in
  // script output: with a view named "A" the square reports "A", without one it reports a computed
  // name such as "A1".
  std::u16string PositionText() override { return common::Utf8ToUtf16(fName); }
  void SquareUpdated() override { ++Updates; }
  void SquareRepaint() override {}
  void SetSquareBackground(int32_t) override {}
  void FocusSquare() override {}
  void SetPictureSource(TBitMapImage* aPicture) override { Source = aPicture; }
  bool ShowsPicture() const override { return Picture; }
  // A null target is what a picture leaving the board gets, and dynamic_cast of null gives null,
  // so it is logged as "->away". A target that is some other kind of view would be logged the same
  // way.
  void AnimatePicture(TBoardSquareView* aTo, bool aRaise) override {
    auto* to = dynamic_cast<TLoggedView*>(aTo);
    // The lift is written for each animation, so an expected line such as "A->C slides" checks the
    // source, the target and the raise flag together.
    fLog.push_back(fName + (to ? "->" + to->fName : "->away") + (aRaise ? " raised" : " slides"));
  }
  bool Picture = false;
  int Updates = 0;
  TBitMapImage* Source = nullptr;

private:
  std::string fName;
  std::vector<std::string>& fLog;
};

// Stands in for the panel that shows a board. It counts and records what the board tells it, and
// hands back Current as the square under focus. The board holds a plain pointer to it, so a test
// that declares one locally detaches it with setExPanel(nullptr) before the panel goes.
class TBoardPanelStandIn final : public TExDataItemView, public TBoardPanelView {
public:
  void DataItemGone() override {}
  void SetDrawImageMode(TDrawImageMode) override {}
  void SetBackgroundColor(int32_t) override {}
  TFocusableMode FocusableMode() const override { return fmEnableForAll; }
  void SetFocusableMode(TFocusableMode) override {}
  TSquare* CurrentSquare() const override { return Current; }
  void AnnounceNames() override { ++Announcements; }
  // Old and new turn are both kept, so that the recorded list shows the stored rotation before
  // each call as well as after it.
  void RotateStrips(int32_t aOld, int32_t aNew) override {
    Turns.push_back(std::to_string(aOld) + ">" + std::to_string(aNew));
  }
  TSquare* Current = nullptr;
  int Announcements = 0;
  std::vector<std::string> Turns;
};

// Members are destroyed in reverse order: the board data goes first, then the trusted mode, then
// the room whose parameters refer to that data. Moving fData above fRoom would turn this round.
class BoardData : public ::testing::Test {
protected:
  // The parameter is created with the data object as its value, and the board item is then found
  // through the parameter's Obj(). The cast is to a reference, so an item of another kind ends the
  // test with std::bad_cast instead of a null pointer. The item belongs to the room data, not to
  // the caller.
  TBoardExDataItem& AddBoard(const char16_t* name, bool privateData = false) {
    TConfigParam& param = fRoom.get(u"c__").addGlobalParam(name, cpExData, &fData, privateData);
    return dynamic_cast<TBoardExDataItem&>(*param.Obj());
  }
  // Replaces the whole array of one parameter, past the board's squares. This lets a test give the
  // copies of one board different contents, which a write through a square would not do.
  void Apply(TConfigParam& param, const Variant& value) {
    TChangeModeScope trusted(fRoom, ChangeModeTrusted);
    param.SetValue(value);
  }
  TCustomRoomConfig fRoom{nullptr, u"room"};
  // The serving side's own changes: no query refuses them.
  TChangeModeScope fTrusted{fRoom, ChangeModeTrusted};
  TBoardExData fData{nullptr, u"board"};
};

// The widths 5, 1 and 58 fill the 64 bits: val takes bits 0 to 4, flag bit 5 and rest bits 6 to
// 63. The start value sets bits 0 to 5 and bit 63, so val reads 31, flag reads true, and rest
// reads 1 shifted by 63 - 6 = 57.
TEST_F(BoardData, FieldsArePackedInOrderAndAWriteKeepsEveryOtherBit) {
  fData.addData(u" Val ", 5).addData(u"flag", 1).addData(u"rest", 58);
  TBoardExDataItem& board = AddBoard(u"board");
  board.setSize(2, 1);
  TSquare& square = *board.get(0, 0);
  Apply(*board.Param(), Values({int64_t(0x8000000000000000ull | 0x3F), 0}));
  EXPECT_EQ(square.GetData(u"VAL").AsInt64(), 31);
  EXPECT_EQ(square.GetData(u"flag").Type(), varBoolean);
  EXPECT_TRUE(square.GetData(u"flag").AsBoolean());
  EXPECT_EQ(square.GetData(u"rest").AsInt64(), int64_t{1} << 57) << "bit 63 is the rest's top";

  square.SetData(u"val", Variant(int64_t{6}));
  EXPECT_EQ(square.Value(), 0x8000000000000000ull | 0x20 | 6) << "flag and bit 63 kept";
  square.SetData(u"flag", Variant(false));
  EXPECT_EQ(square.Value(), 0x8000000000000000ull | 6);
  // 0xFF has eight bits set and the field holds five, so 0xFF & 0x1F = 31 is stored. Without the
  // cut, bits 5 to 7 would spill into flag and rest, which the comparison of the value shifted
  // right by 5 would show.
  square.SetData(u"val", Variant(int64_t{0xFF}));
  EXPECT_EQ(square.GetData(u"val").AsInt64(), 31) << "a value wider than its field is cut";
  EXPECT_EQ(square.Value() >> 5, 0x8000000000000000ull >> 5);
  EXPECT_EQ(ValuesOf(*board.Param())[1], 0) << "the other square is untouched";
}

// Field positions may run up to bit 127 though a square's value has 64 bits. Each case stores -1,
// that is 64 set bits, so the number read shows how many of a field's bits lie inside the value:
// with widths 60 and 8 the second field covers bits 60 to 67, of which four exist, giving 15.
TEST_F(BoardData, FieldTablesPastTheValueReadZeroAndEndAtBit128) {
  const struct {
    const char* what;
    std::vector<int> widths; // fields f0, f1, ... in order
    int readField;
    int64_t expected;
    std::string error; // of the last addData
  } cases[] = {
      {"a field of 64 bits takes the whole value", {64}, 0, -1, ""},
      {"a field from bit 64 reads 0", {60, 4, 8}, 2, 0, ""},
      {"a field that crosses bit 64 keeps its low part", {60, 8}, 1, 15, ""},
      {"a field may start at bit 127", {64, 63, 8}, 2, 0, ""},
      {"a field starting at bit 128 is refused",
       {64, 64, 1},
       0,
       -1,
       "TBoardExData.addData: Too many bits of data!"},
  };
  // Room and data are built anew for each case, because addData appends to the field table and a
  // field's start depends on the widths added before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCustomRoomConfig room(nullptr, u"room");
    TBoardExData data(nullptr, u"board");
    std::string error;
    // The error is overwritten in each turn, so what is compared afterwards belongs to the last
    // field. In the refused case the first two fields fill bits 0 to 127 and the third would start
    // at 128; the fields accepted earlier still read as usual.
    for (size_t i = 0; i < c.widths.size(); ++i)
      error = ErrorOf([&] {
        data.addData(u"f" + IntToText(static_cast<int>(i)), static_cast<uint8_t>(c.widths[i]));
      });
    EXPECT_EQ(error, c.error);
    TConfigParam& param = room.get(u"c__").addGlobalParam(u"b", cpExData, &data, false);
    auto& board = dynamic_cast<TBoardExDataItem&>(*param.Obj());
    board.setSize(1, 1);
    {
      TChangeModeScope trusted(room, ChangeModeTrusted);
      param.SetValue(Values({-1}));
    }
    EXPECT_EQ(board.get(0, 0)->GetData(u"f" + IntToText(c.readField)).AsInt64(), c.expected);
  }
}

// The second field has the same name once trimmed and lowered, yet it is added and takes up its
// own bits: 3 bits from 0 and 2 bits from 3. A look-up by name stops at the first, so the second
// is reached here by its index.
TEST_F(BoardData, NamesAreTrimmedAndCaselessAndADoubleNameGivesTwoFields) {
  fData.addData(u"val", 3).addData(u" VAL", 2);
  EXPECT_EQ(fData.FieldCount(), 2);
  EXPECT_EQ(fData.FindField(u"Val ")->Start, 0u) << "look-ups find the first";
  EXPECT_EQ(fData.Field(1).Start, 3u);
  TBoardExDataItem& board = AddBoard(u"board");
  board.setSize(1, 1);
  EXPECT_EQ(ErrorOf([&] { board.get(0, 0)->GetData(u"Piece"); }),
            "TSquare.getDataValue: Name 'Piece' of data not found!");
  // Writing an unknown name gives the same message as reading one, getDataValue included, so the
  // text does not tell which of the two failed.
  EXPECT_EQ(ErrorOf([&] { board.get(0, 0)->SetData(u"Piece", Variant(1)); }),
            "TSquare.getDataValue: Name 'Piece' of data not found!");
}

// Both sides are limited to 256. The pair of 1 << 30 has a product of 2 to the 60th, which does
// not fit a 32-bit count, so a check of the product alone could be passed by a wrapped result.
// Each refusal must leave the board unsized.
TEST_F(BoardData, SizesAreBoundedAndTwoBoardsNumberTheirSquaresOneAfterTheOther) {
  TBoardExDataItem& chess = AddBoard(u"chess");
  TBoardExDataItem& small = AddBoard(u"small");
  const std::string invalid = "TBoardExDataItem.setSize: Invalid size of board!";
  for (const auto& size : {std::pair{257, 1}, {1, 257}, {-1, 8}, {8, -3}, {1 << 30, 1 << 30}})
    EXPECT_EQ(ErrorOf([&] { chess.setSize(size.first, size.second); }), invalid)
        << size.first << " x " << size.second;
  EXPECT_EQ(chess.Size(), 0);
  EXPECT_EQ(ValuesOf(*chess.Param()).size(), 0u) << "a refused size allocates nothing";

  chess.setSize(8, 8);
  small.setSize(3, 2);
  EXPECT_EQ(ValuesOf(*chess.Param()).size(), 64u);
  EXPECT_EQ(ValuesOf(*small.Param()).size(), 6u);
  EXPECT_EQ(fData.Count(), 70);
  // Squares of all boards in one data object share a single numbering in the order of the boards.
  // The 64 chess squares take 0 to 63, so the small board starts at 64, and its square (2, 1) has
  // local index 1 * 3 + 2 = 5 and global index 64 + 5 = 69.
  EXPECT_EQ(small.OwnerStart(), 64);
  EXPECT_EQ(small.get(2, 1)->globalIndex(), 69);
  EXPECT_EQ(&small.get(2, 1)->owner(), &small);
  EXPECT_EQ(fData.Element(69), small.get(2, 1));
  EXPECT_EQ(small.get(3, 0), nullptr);
  EXPECT_EQ(fData.pGetSquare(70), nullptr);
  // The letter is the column and the number counts rows from the bottom, while y counts from the
  // top. On 8 rows y = 0 gives 8 and y = 7 gives 1; on the board of 2 rows y = 1 also gives 1.
  EXPECT_EQ(chess.get(0, 0)->posStr(), u"A8");
  EXPECT_EQ(chess.get(7, 7)->posStr(), u"H1");
  EXPECT_EQ(small.get(2, 1)->posStr(), u"C1");
  EXPECT_EQ(small.get(2, 1)->Index(), 5);
  EXPECT_EQ(small.GetdrawImageMode(), dimStretchAdaptive);

  // The largest board is allowed, and the edge of a board reads as such.
  AddBoard(u"large").setSize(256, 256);
  EXPECT_EQ(fData.Count(), 70 + 65536);
}

// Global indexes are positions, not lasting names: removing the first board of 4 squares moves the
// second from 4 to 6 down to 0 to 2. Code that keeps an index across a removal would reach another
// square. The view on a removed square is told, so that it can drop its pointer.
TEST_F(BoardData, ABoardThatGoesTakesItsSquaresAndTheNextBoardsAreNumberedAgain) {
  TBoardExDataItem& first = AddBoard(u"first");
  TBoardExDataItem& second = AddBoard(u"second");
  first.setSize(2, 2);
  second.setSize(3, 1);
  std::vector<std::string> log;
  TLoggedView view("a", log);
  first.get(0, 0)->SetView(&view);
  fData.Remove(&first);
  EXPECT_EQ(log, (std::vector<std::string>{"a gone"}));
  EXPECT_EQ(fData.Count(), 3);
  EXPECT_EQ(second.OwnerStart(), 0);
  EXPECT_EQ(second.get(2, 0)->globalIndex(), 2);
  EXPECT_EQ(&second.get(2, 0)->owner(), &second);
}

// The array has 4 entries for a board of 64 squares, and both unreadable text and a missing entry
// read as 0 instead of raising an error. The text "-1" has its low five bits set, hence 31 for a
// five-bit field.
TEST_F(BoardData, APublicArrayShorterThanTheBoardOrHoldingTextReadsZero) {
  fData.addData(u"val", 5);
  TBoardExDataItem& board = AddBoard(u"board");
  board.setSize(8, 8);
  // Entries received from the serving side are digit texts.
  Apply(*board.Param(),
        ArrayValue({Variant(int64_t{3}), Variant(u"rook"), Variant(u"12"), Variant(u"-1")}));
  EXPECT_EQ(board.get(0, 0)->GetData(u"val").AsInt64(), 3);
  EXPECT_EQ(board.get(1, 0)->GetData(u"val").AsInt64(), 0) << "text";
  EXPECT_EQ(board.get(2, 0)->GetData(u"val").AsInt64(), 12) << "digits";
  EXPECT_EQ(board.get(3, 0)->GetData(u"val").AsInt64(), 31) << "every bit of a negative";
  EXPECT_EQ(board.get(7, 7)->GetData(u"val").AsInt64(), 0) << "past the array's end";
  // The write neither raises an error nor lengthens the array, so a square without an entry cannot
  // be filled through SetData.
  board.get(7, 7)->SetData(u"val", Variant(int64_t{4}));
  EXPECT_EQ(board.Param()->GetValue().RawArray().Items.size(), 4u)
      << "a write past the end changes nothing";
}

// One board's values can be held three times: in the data's own array, in the board's private
// array and in its public parameter. The first two are attached before setSize, and the sizing
// then gives both of them 4 entries.
TEST_F(BoardData, AWriteReachesEveryCopyThisClientHolds) {
  fData.addData(u"val", 8);
  TConfigParam& master = fRoom.get(u"s__").addGlobalParam(u"e__board", cpDynArr, u"");
  fData.InitConfig(&master, nullptr);
  TBoardExDataItem& board = AddBoard(u"board", true);
  TConfigParam& hidden = fRoom.get(u"t__0").addGlobalParam(u"board", cpDynArr, u"");
  board.SetPrivateParam(hidden);
  board.setSize(2, 2);
  ASSERT_EQ(board.PrivateState(), 1);
  EXPECT_EQ(ValuesOf(master).size(), 4u);
  EXPECT_EQ(ValuesOf(hidden).size(), 4u);
  // Both parameters are stepped before their counters are read, so the write below can be measured
  // as exactly one more step on each. A write that touched a parameter twice, or skipped one,
  // would show in the counters even if the values were right.
  board.Param()->stepSynch();
  hidden.stepSynch();
  const uint32_t publicSteps = board.Param()->stepCounter();
  const uint32_t privateSteps = hidden.stepCounter();

  // Square (1, 1) of a board 2 wide has index 1 * 2 + 1 = 3, so the value appears in the last
  // entry of each of the three arrays.
  board.get(1, 1)->SetData(u"val", Variant(int64_t{9}));
  EXPECT_EQ(ValuesOf(master), (std::vector<int64_t>{0, 0, 0, 9}));
  EXPECT_EQ(ValuesOf(hidden), (std::vector<int64_t>{0, 0, 0, 9}));
  EXPECT_EQ(ValuesOf(*board.Param()), (std::vector<int64_t>{0, 0, 0, 9}));
  EXPECT_EQ(board.Param()->stepCounter(), publicSteps + 1);
  EXPECT_EQ(hidden.stepCounter(), privateSteps + 1);

  // Reads come from the data's copy first, then the board's private one, then the public one.
  Apply(master, Values({1, 0, 0, 0}));
  Apply(hidden, Values({2, 0, 0, 0}));
  Apply(*board.Param(), Values({3, 0, 0, 0}));
  EXPECT_EQ(board.get(0, 0)->GetData(u"val").AsInt64(), 1);
  // The three copies now hold 1, 2 and 3 for the same square, so the number read names the copy
  // that answered. Taking away the data's array makes the read fall back from 1 to the private 2,
  // not to the public 3.
  fData.InitConfig(nullptr, nullptr);
  EXPECT_EQ(board.get(0, 0)->GetData(u"val").AsInt64(), 2);
}

// Setting a square to the state it already has is accepted with select mode off; an actual change
// raises the error and leaves the square unselected.
TEST_F(BoardData, SelectionChangesOnlyInSelectModeAndWalksTheStoredSquares) {
  TBoardExDataItem& board = AddBoard(u"board");
  board.setSize(3, 1);
  TBoardPanelStandIn panel;
  board.setExPanel(&panel);
  TSquare& first = *board.get(0, 0);
  std::vector<std::string> log;
  TLoggedView view("a", log);
  first.SetView(&view);
  panel.Current = &first;

  first.Setselected(false);
  EXPECT_EQ(ErrorOf([&] { first.Setselected(true); }),
            "TSquare.selected: Selection mode is disabled");
  EXPECT_FALSE(first.Getselected());
  board.selectMode = true;
  // The squares are selected in reverse, the third before the first, so that firstSelected
  // returning the first shows that it goes by the order of the squares and not by the order of
  // selection.
  board.get(2, 0)->Setselected(true);
  first.Setselected(true);
  EXPECT_EQ(panel.Announcements, 2) << "a change under the panel's focus is spoken again";
  EXPECT_GT(view.Updates, 0);
  EXPECT_EQ(board.firstSelected(), &first);
  EXPECT_EQ(board.Focused(), &first);
  board.unselectAll();
  EXPECT_EQ(board.firstSelected(), nullptr);
  EXPECT_FALSE(board.get(2, 0)->Getselected());
  // The view and the panel are local to the test while the board belongs to the fixture and is
  // destroyed later, so both are detached here before they go out of scope.
  first.SetView(nullptr);
  board.setExPanel(nullptr);
}

// An angle is first brought into 0 to 359 and then cut down to a quarter turn: -45 becomes 315 and
// then 270, and 100 becomes 90. The extremes check the arithmetic: INT32_MIN leaves -128, so 232
// and then 180, and INT32_MAX leaves 127, so 90.
TEST_F(BoardData, RotationKeepsToQuarterTurnsAndTurnsThePanelsStrips) {
  TBoardExDataItem& board = AddBoard(u"board");
  TBoardPanelStandIn panel;
  board.setExPanel(&panel);
  const struct {
    int32_t set;
    int32_t rotation;
  } cases[] = {{-90, 270}, {360, 0},   {100, 90},        {-45, 270},     {-720, 0},
               {180, 180}, {180, 180}, {INT32_MIN, 180}, {INT32_MAX, 90}};
  for (const auto& c : cases) {
    board.SetRotation(c.set);
    EXPECT_EQ(board.GetRotation(), c.rotation) << c.set;
  }
  // Nine calls give eight entries. Two of the calls find the turn at 180 and leave it there, and
  // the list expects one "180>180" for the pair, so a panel must cope with being told of a turn
  // that changes nothing.
  EXPECT_EQ(panel.Turns, (std::vector<std::string>{"0>270", "270>0", "0>90", "90>270", "270>0",
                                                   "0>180", "180>180", "180>90"}));
  board.setExPanel(nullptr);
}

// The data's array holds the squares of both boards, entries 0 and 1 for the first and 2 and 3 for
// the second, while the private array belongs to the first board alone. Each copy starts out in
// agreement, so after an exchange they must agree again.
TEST_F(BoardData, SwapExchangesTheValuesOfEveryCopyOnOneBoardAndAcrossTwo) {
  fData.addData(u"val", 8);
  TConfigParam& master = fRoom.get(u"s__").addGlobalParam(u"e__board", cpDynArr, u"");
  fData.InitConfig(&master, nullptr);
  TBoardExDataItem& one = AddBoard(u"one", true);
  TConfigParam& hidden = fRoom.get(u"t__0").addGlobalParam(u"one", cpDynArr, u"");
  one.SetPrivateParam(hidden);
  TBoardExDataItem& two = AddBoard(u"two");
  one.setSize(2, 1);
  two.setSize(2, 1);
  Apply(master, Values({1, 2, 3, 4}));
  Apply(hidden, Values({1, 2}));
  Apply(*one.Param(), Values({1, 2}));
  Apply(*two.Param(), Values({3, 4}));

  fData.Swap(*one.get(0, 0), *one.get(1, 0));
  EXPECT_EQ(ValuesOf(master), (std::vector<int64_t>{2, 1, 3, 4}));
  EXPECT_EQ(ValuesOf(hidden), (std::vector<int64_t>{2, 1}));
  EXPECT_EQ(ValuesOf(*one.Param()), (std::vector<int64_t>{2, 1}));

  // Exchanges global entries 0 and 3, so the data's array goes from 2, 1, 3, 4 to 4, 1, 3, 2. The
  // second board has no private array, so the 4 that enters the first board's private copy has to
  // come from elsewhere.
  fData.Swap(*one.get(0, 0), *two.get(1, 0));
  EXPECT_EQ(ValuesOf(master), (std::vector<int64_t>{4, 1, 3, 2}));
  EXPECT_EQ(ValuesOf(hidden), (std::vector<int64_t>{4, 1})) << "the other board's data copy";
  EXPECT_EQ(ValuesOf(*one.Param()), (std::vector<int64_t>{4, 1}));
  EXPECT_EQ(ValuesOf(*two.Param()), (std::vector<int64_t>{3, 2}));
}

// --- Pairing -------------------------------------------------------------------------------------

std::string Paired(const std::vector<uint64_t>& before, const std::vector<uint64_t>& after) {
  // Both arrays must have the same length, because the count is taken from the first one and the
  // function receives bare pointers.
  std::vector<TBoardPair> pairs;
  PairBoardChanges(before.data(), after.data(), static_cast<int32_t>(before.size()), pairs);
  std::string text;
  for (const TBoardPair& p : pairs) {
    // Indexed by the pair's mode, so the order of these words has to follow the numeric values of
    // the modes: change 0, swap 1, move 2.
    static const char* const modes[] = {"change", "swap", "move"};
    text += std::string(text.empty() ? "" : " ") + modes[p.Mode] + " " + std::to_string(p.Source) +
            ">" + std::to_string(p.Destination);
  }
  return text;
}

// An exchange needs both squares to have traded values: from 1, 0, 0 to 0, 0, 1 it holds for 0 and
// 2. A capture breaks it, since the 9 on the target does not turn up on the source, and becomes a
// move. A square left without a partner becomes a single change, with source and destination the
// same.
TEST(BoardPairing, ChangesPairIntoExchangesThenMovesThenSingleChanges) {
  // In the last case square 0 loses a 1 that appears on both 1 and 2. Square 1 comes first and
  // would do as a move, but square 2 was empty and so completes an exchange; it is taken, and
  // square 1 is left as a single change. In the promotion no value matches, and the emptied square
  // is taken as the source.
  const struct {
    const char* what;
    std::vector<uint64_t> before, after;
    std::string pairs;
  } cases[] = {
      {"a piece to an empty square is an exchange", {1, 0, 0}, {0, 0, 1}, "swap 0>2"},
      {"the same move seen from the other end", {0, 0, 1}, {1, 0, 0}, "swap 2>0"},
      {"a capture is a move", {1, 0, 9}, {0, 0, 1}, "move 0>2"},
      {"a promotion is a move from the emptied square", {0, 1, 0}, {7, 0, 0}, "move 1>0"},
      {"two pieces changing places", {1, 9}, {9, 1}, "swap 1>0"},
      {"castling on one row is two exchanges",
       {4, 0, 0, 0, 8, 0, 0, 4},
       {0, 0, 8, 4, 0, 0, 0, 0},
       "swap 0>3 swap 4>2 change 7>7"},
      {"castling short", {4, 0, 0, 0, 8, 0, 0, 4}, {4, 0, 0, 0, 0, 4, 8, 0}, "swap 4>6 swap 7>5"},
      {"a single change", {0, 3, 0}, {0, 5, 0}, "change 1>1"},
      {"a square emptied", {0, 3, 0}, {0, 0, 0}, "change 1>1"},
      {"nothing changed", {1, 2}, {1, 2}, ""},
      {"an exchange is preferred to an earlier move partner",
       {1, 2, 0},
       {0, 1, 1},
       "swap 0>2 change 1>1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Paired(c.before, c.after), c.pairs);
  }
}

// Automatic mode walks from the source one step at a time in both directions and stops once either
// coordinate equals the target's. From (1, 7) to (2, 5) that is the one square (2, 6). From (0, 0)
// to (2, 6) a piece on (1, 1) counts and one on (2, 3) does not. A piece on the target itself does
// not cause a lift.
TEST(BoardPairing, AutomaticLiftRaisesOverPiecesOnTheDiagonalWayOnly) {
  TCustomRoomConfig room(nullptr, u"room");
  TBoardExData data(nullptr, u"board");
  auto& board = dynamic_cast<TBoardExDataItem&>(
      *room.get(u"c__").addGlobalParam(u"a", cpExData, &data, false).Obj());
  auto& other = dynamic_cast<TBoardExDataItem&>(
      *room.get(u"c__").addGlobalParam(u"b", cpExData, &data, false).Obj());
  board.setSize(8, 8);
  other.setSize(2, 2);
  std::vector<std::string> log;
  std::vector<std::unique_ptr<TLoggedView>> views;
  // Covers the squares of both boards, 64 + 4, in global order, so that a view can later be found
  // by its square's global index. The views are held by pointer, since the squares keep their
  // addresses while the vector grows.
  for (int i = 0; i < data.Count(); ++i) {
    views.push_back(std::make_unique<TLoggedView>(std::to_string(i), log));
    data.pGetSquare(i)->SetView(views.back().get());
  }
  auto at = [&](int x, int y) { return board.get(x, y); };
  const struct {
    const char* what;
    TAnimationMode mode;
    std::pair<int, int> from, to;
    std::vector<std::pair<int, int>> pieces; // squares showing a picture
    bool raised;
  } cases[] = {
      {"shift always slides", amShift, {0, 0}, {7, 7}, {{3, 3}}, false},
      {"disabled slides", amDisable, {0, 0}, {7, 7}, {{3, 3}}, false},
      {"raise always raises", amRaise, {0, 0}, {1, 0}, {}, true},
      {"a neighbour slides", amAuto, {3, 3}, {4, 4}, {{4, 4}}, false},
      {"along a row slides over pieces", amAuto, {0, 0}, {7, 0}, {{3, 0}}, false},
      {"along a column slides over pieces", amAuto, {0, 0}, {0, 7}, {{0, 3}}, false},
      {"a free diagonal slides", amAuto, {0, 0}, {5, 5}, {{5, 5}}, false},
      {"a piece on the diagonal lifts", amAuto, {0, 0}, {5, 5}, {{2, 2}}, true},
      {"a knight's jump passes its corner", amAuto, {1, 7}, {2, 5}, {{2, 6}}, true},
      {"a knight's jump with its corner empty", amAuto, {1, 7}, {2, 5}, {{1, 6}}, false},
      {"the walk stops where a coordinate is reached",
       amAuto,
       {0, 0},
       {2, 6},
       {{1, 1}, {2, 3}},
       true},
      {"beyond the diagonal part nothing counts", amAuto, {0, 0}, {2, 6}, {{2, 3}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The views are shared by the cases, so the pictures of the previous case have to be cleared
    // first.
    for (auto& view : views)
      view->Picture = false;
    for (auto [x, y] : c.pieces)
      views[static_cast<size_t>(at(x, y)->globalIndex())]->Picture = true;
    EXPECT_EQ(
        BoardAnimationRaises(c.mode, *at(c.from.first, c.from.second), at(c.to.first, c.to.second)),
        c.raised);
  }
  EXPECT_TRUE(BoardAnimationRaises(amAuto, *at(0, 0), nullptr)) << "no second square";
  EXPECT_TRUE(BoardAnimationRaises(amAuto, *at(0, 0), other.get(0, 0))) << "another board";
  // The views are declared after the data and so are destroyed before it. Squares tell their view
  // when they go, which would then call into destroyed objects.
  for (int i = 0; i < data.Count(); ++i)
    data.pGetSquare(i)->SetView(nullptr);
}

// --- The room program's view -----------------------------------------------------------------

class BoardConsole : public THtScriptDebugger {
public:
  // The message type is dropped, so output and errors would look alike in the list. The values of
  // one log call arrive as a single text, with spaces between them as the expected lines show.
  void OnConsoleLog(THtScriptParser&, THtConsoleMessageType, const std::u16string& text) override {
    Lines.push_back(Utf8Of(text));
  }
  std::vector<std::string> Lines;
};

void RegisterBoardScripts() {
  // The script engine is global to the process while the fixtures call this for each test, so a
  // static initialiser makes the registration run once.
  static const bool registered = [] {
    testing::RegisterGameRoomScripts();
    THtScriptParser& engine = GetScriptGlobal();
    RegisterCustomExDataScript(engine);
    RegisterBoardExDataScript(engine);
    return true;
  }();
  (void)registered;
}

// The room program of a board: its move query answers the n-th pair by the n-th letter of
// `answers` (A allows, E refuses with "not_your_turn", anything else says nothing) and notes
// what it saw; the board's events note what they hear.
constexpr const char16_t* BoardProgram =
    u"var answers: string; step: integer;"
    u"procedure Query(m: TObject); var c: string;"
    u"begin"
    u"  console.log('query', m.ischange, m.isswap, m.ismove, m.srcsquare.Index,"
    u"    m.dstsquare.Index, m.srcOldVal, m.SRCNEWVAL, m.dstoldval, m.newval, m.newMoved);"
    u"  step := step + 1; c := Copy(answers, step, 1);"
    u"  if c = 'A' then m.Allow := true else if c = 'E' then m.Error := 'not_your_turn';"
    u"end;"
    u"procedure Moved(src, dst: TObject; isMove: boolean);"
    u"begin console.log('moved', src.posStr, dst.posStr, isMove); end;"
    u"procedure Changed(square: TObject); begin console.log('changed', square.posStr); end;";

// The parser member is constructed with its source before the constructor's body runs, but it is
// compiled in the body, after the board types are registered. The console is declared before the
// parser and therefore outlives it.
class BoardProgramTest : public ::testing::Test {
protected:
  BoardProgramTest() {
    RegisterBoardScripts();
    fParser.InstanceDebugger = &fConsole;
    fParser.Compile();
    fParser.Run();
  }
  // The data's query and the board's events bound to the program's routines.
  void Bind(TBoardExData& data, TBoardExDataItem& board) {
    // The move query belongs to the data and so covers the boards in it, while the two events are
    // bound to one board. FindFunction looks up routines of the compiled program, so binding comes
    // after Compile.
    data.onMoveQuery.Set(fParser.FindFunction(u"Query"), &fParser);
    board.onMoved.Set(fParser.FindFunction(u"Moved"), &fParser);
    board.onChanged.Set(fParser.FindFunction(u"Changed"), &fParser);
  }
  void Answer(const char16_t* answers) {
    // The counter goes back to 0 with each new set of answers. The program raises it before it
    // copies a letter, so the first query gets letter 1. Without the reset a second case would
    // start in the middle of its answers.
    fParser.SetVar(u"answers", Variant(answers));
    fParser.SetVar(u"step", Variant(0));
  }
  // Hands over the collected lines and leaves the console empty. The tests also call it without
  // using the result, to drop what the preparation of a case has logged.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    lines.swap(fConsole.Lines);
    return lines;
  }
  BoardConsole fConsole;
  THtScriptParser fParser{BoardProgram};
};

// A board of 4 x 1 in a room's data whose pieces are "val" (5 bits) and "moved" (1 bit).
class BoardInRoom : public BoardProgramTest {
protected:
  // With 5 bits for "val", the "moved" flag is bit 5 and is worth 32. The sizing happens in
  // trusted mode and before the program is bound, so it cannot reach the query. The trusted scope
  // ends inside the constructor, unlike in BoardData, since these tests need changes that can be
  // refused.
  BoardInRoom() {
    fData.addData(u"val", 5).addData(u"moved", 1);
    fBoard = &dynamic_cast<TBoardExDataItem&>(
        *fRoom.get(u"c__").addGlobalParam(u"board", cpExData, &fData, false).Obj());
    {
      TChangeModeScope trusted(fRoom, ChangeModeTrusted);
      fBoard->setSize(4, 1);
    }
    fData.Done();
    fData.registerParams();
    Bind(fData, *fBoard);
  }
  // A change offered by the local user: the refusal's text, "" when it took.
  std::string Offer(const std::vector<int64_t>& values) {
    TChangeModeScope request(fRoom, ChangeModeRequest);
    // Each offer starts with the permission reset, because an Allow stands for the pairs that
    // follow it; one left from an earlier offer would hide a refusal.
    fRoom.resetAllowed();
    return ErrorOf([&] { fBoard->Param()->SetValue(Values(values)); });
  }
  void Set(const std::vector<int64_t>& values) {
    TChangeModeScope trusted(fRoom, ChangeModeTrusted);
    fBoard->Param()->SetValue(Values(values));
  }
  TCustomRoomConfig fRoom{nullptr, u"room"};
  TBoardExData fData{nullptr, u"board"};
  TBoardExDataItem* fBoard = nullptr;
};

// In an exchange the source's new value is read as stored: moving 3 to an empty square logs 3 for
// it though the square ends at 0. In a move the real new value is given, so a capture logs old 3,
// new 0, taken 9, arriving 3. A room program therefore has to look at isswap before it uses
// srcNewVal.
TEST_F(BoardInRoom, EachPairIsPutToTheMoveQueryWithTheValuesItGives) {
  const int64_t moved = 32; // the "moved" bit of a piece
  // Values an exchange does not give read the square as stored (before the change).
  const struct {
    const char* what;
    std::vector<int64_t> before, after;
    std::vector<std::string> lines;
  } cases[] = {
      {"a move to an empty square is an exchange",
       {3, 0, 9, 1},
       {0, 3, 9, 1},
       {"query False True False 0 1 3 3 0 3 False"}},
      {"a piece that changes on its way is a move",
       {3, 0, 9, 1},
       {0, 3 + moved, 9, 1},
       {"query False False True 0 1 3 0 0 3 True"}},
      {"a capture is a move",
       {3, 0, 9, 1},
       {0, 0, 3, 1},
       {"query False False True 0 2 3 0 9 3 False"}},
      {"a single change describes its square",
       {3, 0, 9, 1},
       {3, 0, 9, 7},
       {"query True False False 3 3 1 1 1 7 False"}},
      {"castling is two exchanges",
       {8, 0, 0, 4},
       {0, 4, 8, 0},
       {"query False True False 0 2 8 8 0 8 False", "query False True False 3 1 4 4 0 4 False"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The position is set first and the log dropped after it, so that neither the set-up nor the
    // previous case is counted among the queries of the offer.
    Set(c.before);
    Lines();
    Answer(u"AAAA");
    EXPECT_EQ(Offer(c.after), "");
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(ValuesOf(*fBoard->Param()), c.after);
  }
}

// From 3, 0, 9, 1 to 0, 9, 3, 1 three squares change and no two of them trade values, so the
// change makes two pairs and up to two queries. The first refusal ends the asking. With "AE" the
// first pair was already allowed, yet the array must still be the old one as a whole.
TEST_F(BoardInRoom, AnAllowCarriesOnToLaterPairsAndARefusalRefusesTheWholeChange) {
  const struct {
    const char16_t* answers;
    std::string refusal;
    size_t asked;
    bool applied;
  } cases[] = {
      {u"AA", "", 2, true},
      {u"A-", "", 2, true}, // the first pair's Allow stands for the second
      {u"E", "not_your_turn", 1, false},
      {u"-", "", 1, false}, // refused without a text
      {u"AE", "not_your_turn", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8Of(c.answers));
    Set({3, 0, 9, 1});
    Lines();
    Answer(c.answers);
    // A silent program refuses with an empty text, the same text as success, so the stored values
    // have to be checked as well to tell the two apart.
    EXPECT_EQ(Offer({0, 9, 3, 1}), c.refusal);
    EXPECT_EQ(Lines().size(), c.asked);
    const std::vector<int64_t> kept =
        c.applied ? std::vector<int64_t>{0, 9, 3, 1} : std::vector<int64_t>{3, 0, 9, 1};
    EXPECT_EQ(ValuesOf(*fBoard->Param()), kept);
  }
}

// The length check comes before the program is asked, and the log stays empty over both offers.
// With no answers given, a query would refuse the second offer, so its success also shows that a
// first sizing is not put to the program.
TEST_F(BoardInRoom, AnotherLengthIsRefusedUnlessTheBoardWasEmpty) {
  Answer(u"");
  EXPECT_EQ(Offer({1, 2}), "invalid_board_size_change");
  EXPECT_EQ(ValuesOf(*fBoard->Param()).size(), 4u);
  Set({});
  EXPECT_EQ(Offer({1, 2, 3}), "") << "the first sizing";
  EXPECT_EQ(Lines().size(), 0u);
}

TEST_F(BoardInRoom, AfterAChangeThePairsAreAnimatedAndReportedOnce) {
  std::vector<std::string> log;
  std::vector<std::unique_ptr<TLoggedView>> views;
  for (int i = 0; i < 4; ++i) {
    // Picks one letter and turns it into a string, giving the views the names A to D. The squares'
    // posStr then gives these letters, so the program's lines and the animation log use the same
    // names.
    views.push_back(std::make_unique<TLoggedView>("ABCD"[i] + std::string(), log));
    fBoard->SquareAt(i)->SetView(views.back().get());
  }
  // With this mode the animations slide whatever stands between the squares, so the expected lines
  // do not depend on the lift rule.
  fData.Setanimationmode(amShift);
  Set({3, 0, 9, 1});
  fData.UpdateData();
  Lines();
  const struct {
    const char* what;
    std::vector<int64_t> before, after;
    std::vector<bool> pictures;
    std::vector<std::string> lines, animations;
  } cases[] = {
      {"a move to an empty square",
       {3, 0, 9, 1},
       {0, 3, 9, 1},
       {true, false, true, true},
       {"moved A B False"},
       {"A->B slides"}},
      {"a capture: the taken piece goes first",
       {3, 0, 9, 1},
       {0, 0, 3, 1},
       {true, false, true, true},
       {"moved A C True"},
       {"C->away slides", "A->C slides"}},
      {"two pieces change places",
       {3, 0, 9, 1},
       {9, 0, 3, 1},
       {true, false, true, true},
       {"moved C A False"},
       {"A->C slides", "C->A slides"}},
      {"a square emptied",
       {3, 0, 9, 1},
       {3, 0, 9, 0},
       {true, false, true, true},
       {"changed D"},
       {"D->away slides"}},
      {"nothing animates without pictures",
       {3, 0, 9, 1},
       {0, 0, 3, 1},
       {false, false, false, false},
       {"moved A C True"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The starting position is itself a change that is reported and may animate with the previous
    // case's pictures. It is worked off by UpdateData first, and both logs are emptied after the
    // pictures are set.
    Set(c.before);
    fData.UpdateData();
    for (size_t i = 0; i < 4; ++i)
      views[i]->Picture = c.pictures[i];
    Lines();
    log.clear();
    Set(c.after);
    fData.UpdateData();
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(log, c.animations);
    // MarkChanged asks for a refresh though the values are the same as at the last one. The pairs
    // come from comparing old and new values, so a second report here would mean that the compared
    // state had not been moved on.
    fData.MarkChanged();
    fData.UpdateData();
    EXPECT_EQ(Lines().size(), 0u) << "a refresh without a change reports nothing again";
  }
  for (int i = 0; i < 4; ++i)
    fBoard->SquareAt(i)->SetView(nullptr);
}

// The script's first lines leave 7 and the moved flag on square 1, the swap takes both to square
// 0, and the sum of val over the squares is therefore 7. Walking the board gives squares, walking
// the data gives boards, hence the count of 1. The loop reuses s, so the later lines no longer
// refer to square 1 by design.
TEST_F(BoardInRoom, ScriptsReadAndWriteFieldsSizeBoardsAndWalkTheirSquares) {
  BoardConsole console;
  THtScriptParser parser(
      u"var s, n, it;"
      u"s := d.get(1);"
      u"s.val := 7; s.Moved := true;"
      u"console.log(s.val, s.moved, s.X, s.Y, s.globalIndex, s.posStr, s.owner = b);"
      u"console.log(b.get(3, 0).val, b.numCols, b.numRows, d.Count, d.Initialized);"
      u"b.get(0, 0).swap(s); console.log(b.get(0, 0).val, s.val);"
      u"b.Rotation := -90; console.log(b.Rotation);"
      u"n := 0; for s in b do n := n + s.val; console.log(n);"
      u"n := 0; for it in d do n := n + 1; console.log(n);"
      u"try s.colour := 1; except on e: Exception do console.log(e.Message); end;"
      u"try s.val := 'seven'; except on e: Exception do console.log(s.val); end;"
      u"try b.setsize(300, 1); except on e: Exception do console.log(e.Message); end;");
  parser.InstanceDebugger = &console;
  parser.SetObj(u"d", &fData);
  parser.SetObj(u"b", fBoard);
  // The fixture has bound the move query but given it no answers, so without trusted mode the
  // script's writes would be put to a program that allows nothing.
  TChangeModeScope trusted(fRoom, ChangeModeTrusted);
  // A script that fails outside its own try blocks adds its message to the lines, so the
  // comparison below shows the cause instead of the test ending on an exception.
  try {
    parser.Compile();
    parser.Run();
  } catch (const ScriptException& e) {
    console.Lines.push_back("error: " + Utf8Of(e.Message()));
  }
  EXPECT_EQ(console.Lines,
            (std::vector<std::string>{
                "7 True 1 0 1 B1 True", "0 4 1 4 True", "7 0", "270", "7", "1",
                "TSquare.getDataValue: Name 'colour' of data not found! at line 0 \r\n", "0",
                "TBoardExDataItem.setSize: Invalid size of board! at line 0 \r\n"}));
}

// In a room served here, another participant's change is put to the room program, which keeps
// the turn: a move out of turn is refused.
TEST_F(BoardProgramTest, WhereTheRoomIsServedAMoveOutOfTurnIsRefused) {
  THtScriptParser turns(u"procedure Query(m: TObject);"
                        u"begin if m.changer.isActive then m.Allow := true"
                        u" else m.Error := 'not_your_turn'; end;");
  turns.Compile();
  turns.Run();
  // The fixture's own program and console are not used here; the base class serves to register the
  // script types before this program is compiled.
  testing::TGameDataRoom game(2);
  TBoardExData data(nullptr, u"board");
  data.addData(u"val", 5);
  TConfigParam& param = game.Room->get(u"c__").addGlobalParam(u"board", cpExData, &data, false);
  auto& board = dynamic_cast<TBoardExDataItem&>(*param.Obj());
  board.setSize(2, 1);
  data.Done();
  data.onMoveQuery.Set(turns.FindFunction(u"Query"), &turns);
  game.Seat(0, 1);
  game.Seat(1, 2);
  game.StartGame();
  // The active player is given by user number and not by seat: user 1 sits on seat 0, and it is
  // user 1 whose change is accepted below.
  game.Trusted(u"c__", u"activeplayer", Variant(int32_t{1}));
  game.Trusted(u"c__", u"board", Values({5, 0}));
  // Both users offer the same exchange of 5 and 0, so the outcome depends on who asks. The refused
  // try has to leave 5, 0 in place, or the second would start from another position.
  auto change = [&](uint32_t user) {
    TChangeModeScope request(*game.Room, ChangeModeRequest, &game.User(user));
    game.Room->resetAllowed();
    return ErrorOf([&] { param.SetValue(Values({0, 5})); });
  };
  EXPECT_EQ(change(2), "not_your_turn");
  EXPECT_EQ(ValuesOf(param), (std::vector<int64_t>{5, 0}));
  EXPECT_EQ(change(1), "");
  EXPECT_EQ(ValuesOf(param), (std::vector<int64_t>{0, 5}));
}

// Where the room is served, the board's status (the chess engine's side to move and castling
// rights) changes by another user's step only as the manager or the player to move; the room's
// own work changes it freely.
TEST(BoardStatus, AStepChangesTheStatusOnlyAsTheManagerOrThePlayerToMove) {
  testing::TGameDataRoom game(2);
  TBoardExData data(nullptr, u"board");
  data.addData(u"val", 5);
  TConfigSection& custom = game.Room->get(u"c__");
  TConfigParam& status = custom.addGlobalParam(u"e__board", cpUInt64, uint64_t{0});
  // Passes the status as the second parameter and no array of the data's own, so the board keeps
  // its values in its public parameter alone.
  data.InitConfig(nullptr, &status);
  // Fully synchronised, as the serving side keeps it.
  status.setParamSynchModes({hsSerialize, hsUnserialize});
  custom.addGlobalParam(u"board", cpExData, &data, false);
  game.Seat(0, 1); // the manager
  game.Seat(1, 2);
  game.StartGame();
  game.Trusted(u"c__", u"activeplayer", Variant(int32_t{2}));
  const struct {
    uint32_t User; // 0: the room's own work
    const char* Outcome;
  } cases[] = {
      {2, ""},        // the player to move
      {1, ""},        // the manager, whose turn it is not
      {3, "refused"}, // a viewer
      {0, ""},
  };
  // Raised before each offer, so the cases send 2, 3, 4 and 5 and the stored status starts at 0. A
  // refused value can then not be mistaken for one that an earlier case had stored.
  uint64_t value = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.User);
    const uint64_t before = status.GetValue().AsUInt64();
    EXPECT_EQ(game.Change(u"c__", u"e__board", Variant::OfInt(varUInt64, ++value), c.User),
              c.Outcome);
    // The outcome is an empty string when the step took, so its first character is the terminator;
    // otherwise the status must still be what it was before the offer.
    EXPECT_EQ(status.GetValue().AsUInt64(), *c.Outcome == 0 ? value : before);
  }
  // Seat 1 (user 2) to move no more: its step is refused too.
  game.Trusted(u"c__", u"activeplayer", Variant(int32_t{1}));
  // The same user's step was accepted while it was that user's turn, so the turn alone makes the
  // difference.
  EXPECT_EQ(game.Change(u"c__", u"e__board", Variant::OfInt(varUInt64, 99), 2), "refused");
}

// An engine that draws and names the pieces of its board, as the chess engine does.
class TPieceEngine final : public TCustomGameEngine, public TBoardSquareCaptions {
public:
  // Keeps a reference to a picture it does not own, so the picture has to exist for as long as the
  // engine may be asked to draw.
  TPieceEngine(TCustomExDataItem* item, TBitMapImage& piece)
      : TCustomGameEngine(item), fPiece(piece) {}
  // Returns null both for an object that is not a square and for an empty square, which leaves the
  // square without a picture.
  TBitMapImage* GetImage(TObject* element) override {
    auto* square = dynamic_cast<TSquare*>(element);
    return square != nullptr && square->Value() != 0 ? &fPiece : nullptr;
  }
  std::u16string SquareCaption(TSquare& square) override {
    return square.Value() != 0 ? u"piece" : u"";
  }

private:
  TBitMapImage& fPiece;
};

// The sources are tried in turn: first with neither program nor engine, then with the engine
// alone, then with program functions bound as well, where the program's picture replaces the
// engine's though the engine is still attached.
TEST_F(BoardInRoom, PicturesAndCaptionsComeFromTheProgramElseFromTheEngine) {
  platform::ManualClock clock;
  TBitMapImage piece(clock, 8, 8);
  TBitMapImage drawn(clock, 8, 8);
  Set({3, 0, 9, 1});
  std::vector<std::string> log;
  TLoggedView view("A", log);
  TSquare& square = *fBoard->get(0, 0);
  square.SetView(&view);
  EXPECT_EQ(square.caption(), u"");
  square.update();
  EXPECT_EQ(view.Source, nullptr) << "no program function, no engine";

  // The board takes over the engine through the unique pointer; the picture stays with the test.
  fBoard->SetEngine(std::make_unique<TPieceEngine>(fBoard, piece));
  square.update();
  EXPECT_EQ(view.Source, &piece);
  EXPECT_EQ(view.Updates, 2) << "the item's texts follow the picture";
  EXPECT_EQ(square.caption(1), u"piece");
  EXPECT_EQ(fBoard->get(1, 0)->caption(), u"");

  THtScriptParser program(u"function Image(s: TObject): TObject; begin result := pic; end;"
                          u"function Caption(s: TObject; g: integer): string;"
                          u"begin result := s.posStr + ' ' + IntToStr(g); end;"
                          u"function Describe(s: TObject; g: integer): string;"
                          u"begin result := 'val ' + IntToStr(s.val); end;");
  program.SetObj(u"pic", &drawn);
  program.Compile();
  program.Run();
  fData.onGetImage.Set(program.FindFunction(u"Image"), &program);
  fData.onGetSquareCaption.Set(program.FindFunction(u"Caption"), &program);
  fData.onGetSquareDescription.Set(program.FindFunction(u"Describe"), &program);
  square.update();
  EXPECT_EQ(view.Source, &drawn);
  // The group number passed to caption reaches the program's second argument. The "A" is the
  // view's own name, which posStr uses while a view is attached; the column and row name would be
  // "A1".
  EXPECT_EQ(square.caption(2), u"A 2");
  EXPECT_EQ(square.description(), u"val 3");
  square.SetView(nullptr);
}

// This room has no window behind it and no mode scope is opened, so the exchange is applied
// directly and the query is asked. The refusal becomes an exception the script can catch, in
// contrast to an exchange inside a cycle, where nothing reaches the caller.
TEST_F(BoardInRoom, WithoutACycleARefusedExchangeReachesTheScript) {
  Set({3, 0, 9, 1});
  Answer(u"E");
  BoardConsole console;
  THtScriptParser parser(u"try b.get(0, 0).swap(b.get(1, 0));"
                         u"except on e: Exception do console.log(e.Message); end;");
  parser.InstanceDebugger = &console;
  parser.SetObj(u"b", fBoard);
  parser.Compile();
  parser.Run();
  ASSERT_EQ(console.Lines.size(), 1u);
  // The script engine adds the place of the error to the message, so only its beginning is
  // compared.
  EXPECT_TRUE(console.Lines[0].starts_with("not_your_turn")) << console.Lines[0];
  EXPECT_EQ(ValuesOf(*fBoard->Param()), (std::vector<int64_t>{3, 0, 9, 1}));
}

} // namespace

// --- In a room window ----------------------------------------------------------------------------

namespace testing {
namespace {

// A board of the running offline room "cards", in the window's own game data.
class BoardInRoomWindow : public RoomWindowTest {
protected:
  // The data is created on the running room and left without Done, so the tests begin with a board
  // that is sized and filled but not yet active. The values are set in trusted mode, which lasts
  // to the end of this constructor.
  BoardInRoomWindow() {
    RegisterBoardScripts();
    fRoom = &StartOffline(OfflinePackage(ScoreProgram));
    fData = std::make_unique<TBoardExData>(fRoom, u"board");
    fData->addData(u"val", 5);
    TConfigParam& param =
        fRoom->Room()->get(u"c__").addGlobalParam(u"board", cpExData, fData.get(), false);
    fBoard = &dynamic_cast<TBoardExDataItem&>(*param.Obj());
    TChangeModeScope trusted(*fRoom->Room(), ChangeModeTrusted);
    fBoard->setSize(3, 1);
    param.SetValue(Values({3, 0, 9}));
  }
  ~BoardInRoomWindow() override {
    // The data goes first, while the room whose parameters refer to it is still there. Only then
    // is the room closed, and Drain works off what the closing has queued.
    fData.reset();
    fRoom->Close(true);
    Drain();
  }
  TCustomRoomInterf* fRoom = nullptr;
  std::unique_ptr<TBoardExData> fData;
  TBoardExDataItem* fBoard = nullptr;
};

TEST_F(BoardInRoomWindow, SwapRunsInASynchronisationCycleOnceTheBoardIsActive) {
  // The room has to be fully started, since the step numbers compared below would otherwise still
  // move for other reasons.
  ASSERT_EQ(fRoom->roomState(), rsDone);
  // Not active yet (the program still preparing it): exchanged as it is, without a step.
  const uint64_t stepBefore = CustomStepId(*fRoom->Room());
  {
    TChangeModeScope trusted(*fRoom->Room(), ChangeModeTrusted);
    fBoard->get(0, 0)->swap(*fBoard->get(1, 0));
  }
  EXPECT_EQ(ValuesOf(*fBoard->Param()), (std::vector<int64_t>{0, 3, 9}));
  EXPECT_EQ(CustomStepId(*fRoom->Room()), stepBefore);

  fData->Done();
  // No mode scope is opened for this exchange: once Done has been called, swap starts its own
  // cycle, and Drain lets it finish before the values are read. Entries 1 and 2 of 0, 3, 9 trade
  // places and give 0, 9, 3.
  fBoard->get(1, 0)->swap(*fBoard->get(2, 0));
  Drain();
  EXPECT_EQ(ValuesOf(*fBoard->Param()), (std::vector<int64_t>{0, 9, 3}));
  EXPECT_FALSE(fRoom->Room()->Updating());
  EXPECT_EQ(CustomStepId(*fRoom->Room()), stepBefore + 1) << "the exchange was one step";

  // Refused inside the cycle: the cycle is cancelled, the values come back and nothing reaches
  // the caller.
  fData->onMoveQuery.SetNative([] {});
  // The native query does nothing, so no Allow is given and the exchange is refused. Had it been
  // applied, the array would read 3, 9, 0. Updating must be false afterwards, since a cycle left
  // open would hold up later changes.
  EXPECT_NO_THROW(fBoard->get(0, 0)->swap(*fBoard->get(2, 0)));
  Drain();
  EXPECT_EQ(ValuesOf(*fBoard->Param()), (std::vector<int64_t>{0, 9, 3}));
  EXPECT_FALSE(fRoom->Room()->Updating());
}

} // namespace
} // namespace testing
} // namespace qev::client
