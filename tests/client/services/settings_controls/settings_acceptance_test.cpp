// What the shell, the rooms and the games rely on of the settings' value views, script members
// and controls, one row each, checked the way those callers use them.
#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.checkbox.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.h"
#include "client/services/config_manager.script.h"
#include "tests/client/services/settings_controls/room_interf_stub.h"

#include <functional>
#include <gtest/gtest.h>

namespace qev::client {
namespace {

using namespace testing;
using TKind = TSettingsExDataItem::TKind;

// The script's result variable r, the script run with conf and room bound.
Variant RunScript(const std::u16string& text, TConfigManager& conf, TConfigManager& room) {
  RegisterSettingsScriptClassesOnce();
  THtScriptParser parser(text);
  parser.SetObj(u"conf", &conf);
  parser.SetObj(u"room", &room);
  parser.Run();
  return parser.GetVar(u"r");
}

// All rows share this one fixture, so a value set by one row is what the next one finds. The room
// keeps pointers to the card stub and the interface, so both are declared before it and outlive
// it.
class SettingsAcceptance : public ::testing::Test {
protected:
  SettingsAcceptance() {
    TConfigSection& game = fRoom.get(u"game");
    // The card and the hand draw on the same stub of ten cards, so a row can compare the object it
    // gets with an entry of fCards by address.
    game.addGlobalParam(u"card", cpCard, &fCards);
    game.addGlobalParam(u"hand", cpExData, &fCards);
    game.addGlobalParam(u"seat", cpPlayer, uint32_t{0});
    // The level starts at 1, the second of the two texts, so a mix-up with the default first entry
    // would show as "easy".
    game.addGlobalParam(u"level", cpEnum, int32_t{1})
        .addEnums({Variant(u"easy"), Variant(u"hard")});
    TConfigSection& info = fRoom.get(u"i__");
    // The room counts as neither done nor offline here, which is the state in which its panel
    // offers the hide choice.
    info.addGlobalParam(u"done", cpBool, false);
    info.addGlobalParam(u"id", cpInt, int32_t{5});
    info.addGlobalParam(u"mode", cpInt, int32_t{1});
    fRoom.AddPlayer(u"Ann", 1);
    fRoom.AddPlayer(u"Bob", 1);
    fConf.get(u"init").addLocalParam(u"volume", cpInt, int32_t{3}, true);
    fShell.App.get(u"init").addLocalParam(u"offline", cpBool, false);
  }
  TConfigParam& Game(std::u16string_view name) { return fRoom.get(u"game").Get(name); }

  TStubExData fCards{TKind::Cards, cpCard, 10};
  TStubWindow fWindow;
  TStubRoomInterf fInterf{fWindow};
  TStubShell fShell;
  TStubRoomStore fRoom{&fInterf};
  TConfigManager fConf{u"app"};
};

TEST_F(SettingsAcceptance, WhatTheShellRoomsAndGamesRelyOn) {
  // The order matters: the first row needs the level at 1, and the script row later sets it to 0.
  const struct {
    const char* promise;
    std::function<bool()> holds;
  } rows[] = {
      {"formattedValue: an enum parameter gives its enum text",
       [&] { return Game(u"level").formattedValue(-1, false) == u"hard"; }},
      {"extractedValue: nil for 0 and out of range",
       [&] {
         // Card values count from 1, with 0 for no card. The stub holds ten cards, so 10 is the
         // last valid value and 11 the first beyond it.
         Game(u"card").SetValue(Variant(int32_t{0}));
         const bool zero = Game(u"card").extractedValue().AsObject() == nullptr;
         Game(u"card").SetValue(Variant(int32_t{11}));
         return zero && Game(u"card").extractedValue().AsObject() == nullptr;
       }},
      {"extractedValue: the card object and the item object",
       [&] {
         // Value 4 stands for index 3.
         Game(u"card").SetValue(Variant(int32_t{4}));
         return Game(u"card").extractedValue().AsObject() == &fCards.At(3) &&
                Game(u"hand").extractedValue().AsObject() == Game(u"hand").Obj();
       }},
      {"compressValue: a player becomes its seat position + 1, nil 0",
       [&] {
         // Players[1] is Bob, at position 1, so 2 is stored. The offset keeps 0 free for nobody,
         // which nil then writes.
         Game(u"seat").compressValue(ObjectToVar(fRoom.Players[1].get()));
         const bool seat = Game(u"seat").GetValue().AsInteger() == 2;
         Game(u"seat").compressValue(ObjectToVar(nullptr));
         return seat && Game(u"seat").GetValue().AsInteger() == 0;
       }},
      {"compressValue: a card becomes its index + 1",
       [&] {
         Game(u"card").compressValue(ObjectToVar(&fCards.At(6)));
         return Game(u"card").GetValue().AsInteger() == 7;
       }},
      {"script members: resetchanged, serialize, and sections by name",
       [&] {
         // The write to level makes sure there is a change to serialize. The first call returns it
         // and resets the changed marks, so the second gives an empty text.
         const Variant r = RunScript(u"room.game.level := 0; a := room.serialize; "
                                     u"b := room.serialize; r := (a <> '') and (b = '') and "
                                     u"(conf.init.volume = 3);",
                                     fConf, fRoom);
         return r.AsBoolean();
       }},
      {"GetPlayer (script member player): nil when none",
       [&] {
         // The underscore gives the script the parameter itself, where conf.init.volume gives its
         // value; player is a member of the parameter.
         return RunScript(u"r := conf.init._volume.player = nil;", fConf, fRoom).AsBoolean();
       }},
      {"Visualization: the room panel with a hide choice and a done button",
       [&] {
         fRoom.Visualization(
             fInterf, false, [] {}, [] {});
         auto* panel = dynamic_cast<TContainer*>(fInterf.find(u"room_panel"));
         return panel && dynamic_cast<TCheckBox*>(panel->find(u"hide")) &&
                dynamic_cast<TButton*>(panel->find(u"done"));
       }},
      {"OnVisualization: fired with the settings control as sender",
       [&] {
         // The handler runs while Show builds the control, so it has to be set before that call.
         TObject* seen = nullptr;
         TConfigParam& volume = fConf.get(u"init").Get(u"volume");
         volume.OnVisualization = [&](TConfigParam&, TObject& sender) { seen = &sender; };
         fConf.Show(&fInterf, u"init");
         auto* edit = dynamic_cast<TCustomControl*>(volume.getControl());
         // A number's edit sits in a panel beside its label. The sender is that panel, while
         // getControl gives the edit, hence the comparison with the edit's owner.
         return seen && edit && seen == edit->Owner();
       }},
      {"eraseObject: drops the settings control",
       [&] {
         TConfigParam& volume = fConf.get(u"init").Get(u"volume");
         // This relies on the row before, which built the control; without it the check would hold
         // with nothing to drop.
         volume.eraseObject();
         return volume.getControl() == nullptr;
       }},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a broken promise.
  for (const auto& row : rows)
    EXPECT_TRUE(row.holds()) << row.promise;
}

} // namespace
} // namespace qev::client
