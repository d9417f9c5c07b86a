/*
 * Checks how a settings parameter turns its stored value into what scripts and players see, and
 * how it takes values back. The tests add parameters of various types to a room store or a plain
 * manager, put values in with SetValue or compressValue, and read them as objects, as typed
 * variants or as display texts. Stub game data supplies the cards, dice and squares that stored
 * positions stand for. Further tests cover the pending and committed values of a batch, and format
 * functions that run in a script.
 */
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/config_manager.h"
#include "common/utf.h"
#include "tests/client/services/settings_stubs.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

using testing::TStubExData;
using testing::TStubRoom;
using testing::TStubRoomStore;
using testing::TStubShell;
using TKind = TSettingsExDataItem::TKind;

// Turns texts into UTF-8 so that they compare with plain literals and print readably when a check
// fails.
std::string Text(const std::u16string& s) {
  return common::Utf16ToUtf8(s);
}

// Stored positions start at 1 and 0 means no object, so 3 selects cards.At(2), and 100 the last
// square, board.At(99). With five cards, 6 and -1 select nothing. A player is found by number: 2
// is Bob, the second one added, and 3 is nobody.
TEST(ParameterValues, GameTypesNameTheObjectsTheirPositionsSelect) {
  // Game data outlives the store whose parameters hold its items.
  TStubExData cards(TKind::Cards, cpCard, 5);
  TStubExData dice(TKind::Dice, cpDice, 3);
  TStubExData board(TKind::Board, cpSquare, 100);
  TStubRoom room;
  TStubRoomStore store(&room);
  TConfigSection& s = store.get(u"game");
  TConfigParam& card = s.addGlobalParam(u"card", cpCard, &cards);
  TConfigParam& die = s.addGlobalParam(u"die", cpDice, &dice);
  TConfigParam& square = s.addGlobalParam(u"square", cpSquare, &board);
  TConfigParam& player = s.addGlobalParam(u"player", cpPlayer, uint32_t{0});
  store.AddPlayer(u"Ann", 1);
  store.AddPlayer(u"Bob", 2);

  const struct {
    TConfigParam& param;
    int32_t stored;
    TObject* expected;
  } cases[] = {
      {card, 0, nullptr},
      {card, 3, &cards.At(2)},
      {card, 6, nullptr},
      {card, -1, nullptr},
      {die, 1, &dice.At(0)},
      {square, 100, &board.At(99)},
      {player, 2, store.Players[1].get()},
      {player, 3, nullptr},
  };
  for (const auto& c : cases) {
    c.param.SetValue(Variant(c.stored));
    EXPECT_EQ(c.param.extractedValue().AsObject(), c.expected)
        << Text(c.param.Name()) << " holding " << c.stored;
  }

  // Objects back to positions; nil is 0; an object of another kind does not convert.
  die.compressValue(ObjectToVar(&dice.At(2)));
  // The way back adds the one again: the third die, At(2), is stored as 3.
  EXPECT_EQ(die.GetValue().AsInteger(), 3);
  die.compressValue(ObjectToVar(nullptr));
  EXPECT_EQ(die.GetValue().AsInteger(), 0);
  player.compressValue(ObjectToVar(store.Players[0].get()));
  EXPECT_EQ(player.GetValue().AsInteger(), 1);
  // The object must come from the parameter's own kind of data: a card is refused by the die and
  // by the player parameter. The card parameter also refuses a bare number, although a number is
  // what it stores.
  EXPECT_THROW(die.compressValue(ObjectToVar(&cards.At(1))), EVariantError);
  EXPECT_THROW(card.compressValue(Variant(int32_t{2})), EVariantError);
  EXPECT_THROW(player.compressValue(ObjectToVar(&cards.At(1))), EVariantError);
  // The 0 is left from the nil stored above, so the refused card changed nothing.
  EXPECT_EQ(die.GetValue().AsInteger(), 0) << "a refused value leaves the parameter alone";

  // Outside a game room a player parameter is its number.
  TConfigManager plain(u"plain");
  TConfigParam& seat = plain.get(u"s").addLocalParam(u"seat", cpPlayer, uint32_t{4});
  EXPECT_EQ(seat.extractedValue().AsInteger(), 4);
}

// Script arguments count from 0, unlike stored positions: the argument 2 gives cards.At(2), where
// a stored 2 would give At(1). On the board, 2 and 5 give element 25, that is 2 * 10 + 5.
TEST(ParameterValues, ExDataItemsGiveTheirElementsByPositionAndOtherwiseThemselves) {
  // Game data outlives the store whose parameters hold its items.
  TStubExData cards(TKind::Cards, cpCard, 4);
  TStubExData board(TKind::Board, cpSquare, 100);
  TStubRoom room;
  TStubRoomStore store(&room);
  TConfigSection& s = store.get(u"game");
  TConfigParam& hand = s.addGlobalParam(u"hand", cpExData, &cards);
  TConfigParam& field = s.addGlobalParam(u"field", cpExData, &board);

  TSlot args[2];
  args[0].Set(Variant(int32_t{2}));
  args[1].Set(Variant(int32_t{5}));
  EXPECT_EQ(field.extractedValue(args, 2).AsObject(), &board.At(25));
  EXPECT_EQ(hand.extractedValue(args, 1).AsObject(), &cards.At(2));
  // With too few arguments there is no error; the parameter falls back to its item, as it does
  // with none at all.
  EXPECT_EQ(field.extractedValue(args, 1).AsObject(), field.Obj()) << "a board needs x and y";
  EXPECT_EQ(hand.extractedValue().AsObject(), hand.Obj());
  EXPECT_TRUE(hand.extractedRealValue().IsArray()) << "the stored data, not the item";

  // Nothing is stored for an ex-data parameter; the step still counts.
  hand.stepSynch();
  // The 9 is accepted without an exception but not kept: the value is still the item's array. The
  // counter reads 2 after one stepSynch and this one call.
  hand.compressValue(Variant(int32_t{9}));
  EXPECT_TRUE(hand.GetValue().IsArray());
  EXPECT_EQ(hand.stepCounter(), 2u);
}

// Every parameter starts from an int32_t 0, whatever its type, so the type checked at the end
// comes from compressValue. The value -1 wraps to 4294967295 as an unsigned 32-bit number, and
// -9000000000 shows that the 64-bit type is not cut to 32 bits.
TEST(ParameterValues, ScriptValuesAreStoredInTheParametersTypes) {
  TConfigManager m(u"app");
  TConfigSection& s = m.get(u"s");
  const struct {
    TConfigParamType type;
    Variant given;
    std::string stored; // the stored value's text
    TVarType storedType;
  } cases[] = {
      {cpInt, Variant(2.5), "2", varInteger}, // halves to the even neighbour
      {cpInt, Variant(3.5), "4", varInteger},
      {cpEnum, Variant(u"7"), "7", varInteger},
      {cpUint, Variant(int32_t{-1}), "4294967295", varLongWord},
      {cpInt64, Variant(u"-9000000000"), "-9000000000", varInt64},
      {cpUInt64, Variant(int64_t{5}), "5", varUInt64},
      {cpFloat, Variant(int32_t{3}), "3", varDouble},
      {cpBool, Variant(int32_t{1}), "True", varBoolean},
      {cpStr, Variant(int32_t{12}), "12", varUString},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The names run pa, pb, pc and so on, which gives each case a parameter of its own in the
    // shared section.
    TConfigParam& p =
        s.addLocalParam(u"p" + std::u16string(1, char16_t(u'a' + n++)), c.type, int32_t{0});
    p.stepSynch();
    p.compressValue(c.given);
    EXPECT_EQ(Text(p.GetValue().ToText()), c.stored) << Text(c.given.ToText());
    EXPECT_EQ(p.GetValue().Type(), c.storedType) << Text(c.given.ToText());
    EXPECT_EQ(p.stepCounter(), 2u);
  }
  TConfigParam& number = s.addLocalParam(u"number", cpInt, int32_t{1});
  // The two refusals differ in type: a text that is no number is a conversion error,
  // EVariantError, and leaves the 1 in place, while a read-only parameter throws EConfigError even
  // for a number that would convert.
  EXPECT_THROW(number.compressValue(Variant(u"ten")), EVariantError);
  EXPECT_EQ(number.GetValue().AsInteger(), 1);
  number.SetReadonly();
  EXPECT_THROW(number.compressValue(Variant(int32_t{3})), EConfigError);
}

// The parameter holds 1, the first card, when the batch begins. The new card At(3) is at once what
// extractedValue gives, while extractedRealValue stays with At(0). Ending the batch commits the
// change, and At(0) becomes the old value.
TEST(ParameterValues, DuringABatchTheValueIsThePendingOneAndTheRealValueTheCommittedOne) {
  // Game data outlives the store whose parameters hold its items.
  TStubExData cards(TKind::Cards, cpCard, 5);
  TStubRoom room;
  TStubRoomStore store(&room);
  TConfigParam& card = store.get(u"game").addGlobalParam(u"card", cpCard, &cards);
  card.SetValue(Variant(int32_t{1}));
  store.SetUpdating(true);
  card.compressValue(ObjectToVar(&cards.At(3)));
  EXPECT_EQ(card.extractedValue().AsObject(), &cards.At(3));
  EXPECT_EQ(card.extractedRealValue().AsObject(), &cards.At(0));
  store.SetUpdating(false);
  EXPECT_EQ(card.extractedRealValue().AsObject(), &cards.At(3));
  EXPECT_EQ(card.extractedOldValue().AsObject(), &cards.At(0));
}

TEST(ParameterValues, DisplayTextsByTypeTeamAndFormatFunction) {
  // Game data outlives the store whose parameters hold its items.
  TStubExData cards(TKind::Cards, cpCard, 3);
  TStubRoom room;
  TStubRoomStore store(&room);
  TStubShell shell;
  TConfigSection& s = store.get(u"game");
  TConfigParam& flag = s.addGlobalParam(u"flag", cpBool, true);
  TConfigParam& colour = s.addGlobalParam(u"colour", cpEnum, int32_t{1});
  colour.addEnums({Variant(u"Red"), Variant(u"Blue")});
  // The stored 5 is binary 101, so the first and third names are in the set and the text is {a,c}.
  TConfigParam& rules = s.addGlobalParam(u"rules", cpSet, int32_t{5});
  rules.addEnums({Variant(u"a"), Variant(u"b"), Variant(u"c")});
  TConfigParam& hand = s.addGlobalParam(u"hand", cpExData, &cards);
  // An ordinary integer parameter, yet its text lists the players of the team whose number it
  // holds, and is empty for a team without players.
  TConfigParam& team = s.addGlobalParam(u"team", cpInt, int32_t{0});
  store.AddPlayer(u"Ann", 1);
  store.AddPlayer(u"Bob", 2);
  store.AddPlayer(u"Cid", 2);

  EXPECT_EQ(Text(flag.formattedValue(-1, false)), "True");
  EXPECT_EQ(Text(flag.SerializeErlang(false, false, false)), "{flag,true}")
      << "the term keeps its own lower-case form";
  flag.SetValue(Variant(false));
  EXPECT_EQ(Text(flag.formattedValue(-1, false)), "False");
  // Enum values count from 0, so 1 is the second name, and it is shown in lower case.
  EXPECT_EQ(Text(colour.formattedValue(-1, false)), "blue");
  colour.SetValue(Variant(int32_t{2}));
  EXPECT_EQ(Text(colour.formattedValue(-1, false)), "") << "outside the names";
  EXPECT_EQ(Text(rules.formattedValue(-1, false)), "{a,c}");
  EXPECT_EQ(Text(hand.formattedValue(-1, false)), "num_of_cards/1/3");
  EXPECT_EQ(Text(flag.formattedValue(0, false)), "") << "modes from 0 up need a format function";

  const struct {
    int32_t team;
    std::string names;
  } teams[] = {{1, "~Ann"}, {2, "~Bob, ~Cid."}, {3, ""}};
  for (const auto& t : teams) {
    team.SetValue(Variant(t.team));
    EXPECT_EQ(Text(team.formattedValue(-1, false)), t.names) << t.team;
  }

  // A format function runs in the room's script; when it fails the failure is logged.
  THtScriptParser script(u"function Fmt(p: TObject; m: smallint; i: boolean): string;\n"
                         u"begin\n  if m = 9 then raise Exception.Create('bad mode');\n"
                         u"  result := 'mode ' + IntToStr(m);\nend;\n");
  script.Run();
  // Setting the function is not enough: until the room has a script to run it in, the text is
  // empty.
  flag.onFormatValue.Set(script.FindFunction(u"Fmt"), &script);
  EXPECT_EQ(Text(flag.formattedValue(3, false)), "") << "no room script yet";
  room.RoomScript = &script;
  EXPECT_EQ(Text(flag.formattedValue(3, false)), "mode 3");
  EXPECT_EQ(Text(flag.formattedValue(9, false)), "");
  // Exactly one entry: the function that raised was logged, while the earlier call without a room
  // script gave its empty text silently. The entry starts with section and parameter, here
  // game.flag.
  ASSERT_EQ(store.Logged.size(), 1u);
  EXPECT_NE(Text(store.Logged[0]).find("game.flag: "), std::string::npos);
  EXPECT_NE(Text(store.Logged[0]).find("bad mode"), std::string::npos);

  // Outside rooms it runs in the main interface's script, and without one gives nothing.
  TConfigManager app(u"app");
  TConfigParam& volume = app.get(u"init").addLocalParam(u"volume", cpInt, int32_t{4});
  volume.onFormatValue.Set(script.FindFunction(u"Fmt"), &script);
  // A format function also replaces the standard text of mode -1, so without a script the result
  // is empty and not the value 4.
  EXPECT_EQ(Text(volume.formattedValue(-1, false)), "");
  shell.Main = &script;
  EXPECT_EQ(Text(volume.formattedValue(-1, false)), "mode -1");
}

} // namespace
} // namespace qev::client
