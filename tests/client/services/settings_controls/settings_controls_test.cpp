/*
 * Builds the settings' controls on stub windows and checks that parameters and controls stay in
 * step both ways. A typical test fills a section, lets Show or Visualization build the panel,
 * finds the controls by path, changes them as a user would and reads the parameters back.
 * SettingsControls supplies the window, interface and shell; RoomPanel adds a room store, a
 * builder and counters for the close and done callbacks. OnVisualization handlers have to be set
 * before the build, because they run during it. Other tests break the link from either side, by
 * clearing the interface, the section or the store, or from a script.
 */
#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.checkbox.h"
#include "client/cross_controls/CC.combobox.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/CC.trackbar.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/cc.scrollbox.h"
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.h"
#include "client/services/config_manager.script.h"
#include "common/utf.h"
#include "tests/client/services/settings_controls/room_interf_stub.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

using testing::TStubRoomInterf;
using testing::TStubRoomStore;
using testing::TStubShell;
using testing::TStubWindow;

std::string Text(const std::u16string& s) {
  return common::Utf16ToUtf8(s);
}

// Follows a path such as "level/trackbar" one name at a time. A missing name, or a step through
// something that is no container, leaves null for the rest of the path, and the last cast gives
// null for a control of another type. One null check at the caller covers all three.
template <typename T> T* Child(TContainer& parent, std::u16string_view path) {
  TContainer* at = &parent;
  TControl* found = nullptr;
  for (const auto& name : Explode(u"/", path)) {
    found = at ? at->find(name) : nullptr;
    at = dynamic_cast<TContainer*>(found);
  }
  return dynamic_cast<T*>(found);
}

// The window is declared before the interface that refers to it. Managers made inside a test are
// destroyed before these members, so a control can outlive the parameter it shows.
class SettingsControls : public ::testing::Test {
protected:
  TStubWindow fWindow;
  TStubRoomInterf fInterf{fWindow};
  TStubShell fShell;
};

TEST_F(SettingsControls, EachTypeShowsItsValueAndWritesTheUsersChangesBack) {
  // The interface looks captions up by name, for parameters and enum entries alike: "flag" becomes
  // the check box's "Flag" and "red" the combo box's first item "Red".
  fInterf.Texts = {{u"level", u"Level"}, {u"red", u"Red"}, {u"flag", u"Flag"}};
  TConfigManager app(u"app");
  TConfigSection& s = app.get(u"s");
  TConfigParam& flag = s.addLocalParam(u"flag", cpBool, true, true);
  TConfigParam& level = s.addLocalParam(u"level", cpFloat, 0.25, true);
  TConfigParam& colour = s.addLocalParam(u"colour", cpEnum, int32_t{1}, true);
  colour.addEnums({Variant(u"red"), Variant(u"blue")});
  TConfigParam& count = s.addLocalParam(u"count", cpInt, int32_t{3}, true);
  TConfigParam& limit = s.addLocalParam(u"limit", cpUint, uint32_t{4}, true);
  TConfigParam& name = s.addLocalParam(u"name", cpStr, u"x", true);
  // Of the nine parameters, the set and the array are visible but have no control, and the last
  // one is invisible, which leaves six children in the panel.
  s.addLocalParam(u"rules", cpSet, int32_t{1}, true);
  s.addLocalParam(u"list", cpDynArr, std::vector<Variant>{}, true);
  s.addLocalParam(u"hidden", cpInt, int32_t{9}, false);
  std::vector<std::string> shown;
  // One parameter of each shape: a boolean's sender is the check box itself, while a level's is
  // the panel that holds its label and track bar.
  for (TConfigParam* p : {&flag, &level})
    p->OnVisualization = [&](TConfigParam& param, TObject& sender) {
      shown.push_back(Text(param.Name()) + " " + Text(sender.ClassName()));
    };

  // The section was created as "s" and is found as "S", so the lookup ignores case.
  TObject* first = app.Show(&fInterf, u"S");
  auto* panel = Child<TPanel>(fInterf, u"app_panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Count(), 6) << "sets, arrays and invisible parameters build nothing";
  auto* box = Child<TCheckBox>(*panel, u"flag");
  auto* bar = Child<TTrackBar>(*panel, u"level/trackbar");
  auto* combo = Child<TComboBox>(*panel, u"colour/combobox");
  auto* countEdit = Child<TTextEdit>(*panel, u"count/edit");
  auto* limitEdit = Child<TTextEdit>(*panel, u"limit/edit");
  auto* nameEdit = Child<TTextEdit>(*panel, u"name/edit");
  ASSERT_TRUE(box && bar && combo && countEdit && limitEdit && nameEdit);
  // Show returns the first control it built, not the panel.
  EXPECT_EQ(first, box);
  EXPECT_EQ(flag.getControl(), box);
  EXPECT_EQ(shown, (std::vector<std::string>{"flag TCheckBox", "level TPanel"}));
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(Text(box->Caption()), "Flag");
  auto* label = Child<TLabel>(*panel, u"level/label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->FocusControl(), bar);
  // The bar counts in hundredths: 0.25 is shown at 25, and 70 is written back as 0.7.
  EXPECT_EQ(bar->Pos(), 25);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(Text(combo->items(0)), "Red");
  EXPECT_EQ(Text(countEdit->Text()), "3");
  EXPECT_EQ(countEdit->keyboardType(), ktNumberPad);
  EXPECT_EQ(nameEdit->keyboardType(), ktDefault);

  box->Click();
  EXPECT_FALSE(flag.GetValue().AsBoolean());
  bar->SetPos(70);
  bar->onChanged.AsNotifyEvent(*bar); // the user's move
  EXPECT_DOUBLE_EQ(level.GetValue().AsDouble(), 0.7);
  combo->SetItemIndex(0);
  EXPECT_EQ(colour.GetValue().AsInteger(), 0);

  // The rows run in order on the same edits. The limit goes from 4 to 0, because an unsigned value
  // can't take -5, then to 12. The text "abc" then brings back the default 4, not the last good
  // 12; likewise "7x" turns the count from -5 to its default 3.
  const struct {
    TTextEdit* edit;
    TConfigParam& param;
    std::u16string typed;
    std::string stored;
  } edits[] = {
      {countEdit, count, u"-5", "-5"}, {limitEdit, limit, u"-5", "0"},
      {limitEdit, limit, u"12", "12"}, {limitEdit, limit, u"abc", "4"}, // the default
      {countEdit, count, u"7x", "3"},  {nameEdit, name, u"yes", "yes"},
  };
  for (const auto& e : edits) {
    e.edit->SetText(e.typed);
    EXPECT_EQ(Text(e.param.GetValue().ToText()), e.stored) << Text(e.typed);
  }
}

TEST_F(SettingsControls, WritesFollowTheChangeProtocolAndAChoiceOfALocalEnumIsAPlainChange) {
  // A room store is used because a global parameter's write can wait in a batch, while the local
  // enum's takes effect at once.
  TStubRoomStore store(&fInterf);
  TConfigSection& s = store.get(u"main");
  TConfigParam& speed = s.addGlobalParam(u"speed", cpInt, int32_t{1}, true);
  TConfigParam& mode = s.addLocalParam(u"mode", cpEnum, int32_t{0}, true);
  mode.addEnums({Variant(u"a"), Variant(u"b")});
  int modeEvents = 0;
  mode.OnChanged = {[&](TConfigParam&) { ++modeEvents; }, &modeEvents};
  store.Show(&fInterf, u"main");
  auto* edit = Child<TTextEdit>(fInterf, u"room_panel/speed/edit");
  auto* combo = Child<TComboBox>(fInterf, u"room_panel/mode/combobox");
  ASSERT_TRUE(edit && combo);

  // The room's setup holds a batch open: the change waits for its end.
  store.SetUpdating(true);
  edit->SetText(u"5");
  // During the batch the two views differ: realValue still gives the 1 in force, GetValue already
  // the 5 that waits. Ending the batch brings them together.
  EXPECT_EQ(speed.realValue().AsInteger(), 1);
  EXPECT_EQ(speed.GetValue().AsInteger(), 5);
  store.SetUpdating(false);
  EXPECT_EQ(speed.realValue().AsInteger(), 5);

  combo->SetItemIndex(1);
  EXPECT_EQ(mode.GetValue().AsInteger(), 1);
  // The old value shows that the choice went through as a change, from 0 to 1.
  EXPECT_EQ(mode.oldValue().AsInteger(), 0);
  EXPECT_EQ(modeEvents, 1);
  combo->SetItemIndex(1); // the same item again changes nothing
  EXPECT_EQ(modeEvents, 1);
  // Still 0, not 1: the repeated choice did not count as a change and so did not push the current
  // value into the old one.
  EXPECT_EQ(mode.oldValue().AsInteger(), 0);
  EXPECT_FALSE(store.Updating()) << "no batch is left open";

  // A refused write leaves the value; the handler's error goes to the event's report.
  speed.SetReadonly();
  edit->SetText(u"8");
  EXPECT_EQ(speed.GetValue().AsInteger(), 5);
}

TEST_F(SettingsControls, ControlsAndParametersLetGoOfEachOtherWhicheverGoesFirst) {
  TConfigManager app(u"app");
  TConfigSection& s = app.get(u"s");
  TConfigParam& flag = s.addLocalParam(u"flag", cpBool, false, true);
  s.addLocalParam(u"name", cpStr, u"a", true);
  app.Show(&fInterf, u"s");
  auto* box = Child<TCheckBox>(fInterf, u"app_panel/flag");
  ASSERT_NE(box, nullptr);
  // The control goes: the parameter forgets it.
  fInterf.Clear();
  EXPECT_EQ(flag.getControl(), nullptr);
  // With no control left there is no state to take over, so the call has to leave the value as it
  // was.
  flag.resetVisualization();
  EXPECT_FALSE(flag.GetValue().AsBoolean());

  // The parameter goes: the control stays and its changes reach nothing.
  app.Show(&fInterf, u"s");
  auto* edit = Child<TTextEdit>(fInterf, u"app_panel/name/edit");
  ASSERT_NE(edit, nullptr);
  // This destroys the section's parameters while their controls stay in the window. The reference
  // flag must not be used from here on.
  s.Clear();
  EXPECT_EQ(edit->fConfigParam, nullptr);
  // The typing still raises the edit's event. If the link had stayed, the event would write into a
  // destroyed parameter.
  edit->SetText(u"b");
}

// A room's bet adds the rank it is counted in beside its edit; the rank's combo box has no label
// of its own and was read by its entry alone ("hertz combo box").
TEST_F(SettingsControls, AControlTheVisualizationAddsBesideTheParametersIsNamedByItsOwnName) {
  fInterf.Texts = {{u"bet", u"Bet"}, {u"rank", u"Rank"}};
  TConfigManager app(u"app");
  TConfigSection& s = app.get(u"s");
  TConfigParam& bet = s.addLocalParam(u"bet", cpUint, uint32_t{0}, true);
  // The sender is the panel that holds the bet's label and edit. The combo box is added to it
  // during the build and so is found under "bet/rank", next to "bet/edit".
  bet.OnVisualization = [](TConfigParam&, TObject& sender) {
    auto& panel = dynamic_cast<TContainer&>(sender);
    AppendWidget(panel, std::make_unique<TComboBox>(&panel, u"rank")).addItems({u"hertz"});
  };
  app.Show(&fInterf, u"s");
  auto* edit = Child<TTextEdit>(fInterf, u"app_panel/bet/edit");
  auto* rank = Child<TComboBox>(fInterf, u"app_panel/bet/rank");
  ASSERT_TRUE(edit && rank);
  EXPECT_EQ(edit->Obj()->Accessible().name, "Bet");
  // The added combo box has no parameter, so its accessible name comes from the text for its own
  // name, "rank", and not from the panel's "Bet".
  EXPECT_EQ(rank->Obj()->Accessible().name, "Rank");
}

TEST_F(SettingsControls, ResettingTakesTheControlsStateOfBooleansTextsAndChoices) {
  TConfigManager app(u"app");
  TConfigSection& s = app.get(u"s");
  TConfigParam& flag = s.addLocalParam(u"flag", cpBool, false, true);
  TConfigParam& name = s.addLocalParam(u"name", cpStr, u"a", true);
  TConfigParam& count = s.addLocalParam(u"count", cpInt, int32_t{1}, true);
  app.Show(&fInterf, u"s");
  Child<TCheckBox>(fInterf, u"app_panel/flag")->SetChecked(true); // silent: no click
  auto* nameEdit = Child<TTextEdit>(fInterf, u"app_panel/name/edit");
  auto* countEdit = Child<TTextEdit>(fInterf, u"app_panel/count/edit");
  // Without their change events the edits no longer write as the user types, so control and
  // parameter can disagree until the reset.
  nameEdit->onChanged.Clear();
  countEdit->onChanged.Clear();
  nameEdit->SetText(u"b");
  countEdit->SetText(u"9");
  // Shows that the silent tick has not reached the parameter yet, so the reset below is what
  // carries it over.
  EXPECT_FALSE(flag.GetValue().AsBoolean());
  s.resetVisualization();
  EXPECT_TRUE(flag.GetValue().AsBoolean());
  EXPECT_EQ(Text(name.GetValue().ToText()), "b");
  EXPECT_EQ(count.GetValue().AsInteger(), 1) << "numbers are left to their edits' events";
}

TEST_F(SettingsControls, SectionsOfOtherUsersAndMissingSectionsBuildNothing) {
  TStubRoomStore store(&fInterf);
  // The two users are bare objects, because a section's user is compared with the store's Me by
  // identity alone.
  TObject me, other;
  store.Me = &me;
  TConfigSection& mine = store.get(u"u__1");
  mine.addGlobalParam(u"ready", cpBool, false, true);
  mine.setUser(&me);
  TConfigSection& theirs = store.get(u"u__2");
  theirs.addGlobalParam(u"ready", cpBool, false, true);
  theirs.setUser(&other);
  EXPECT_EQ(store.Show(&fInterf, u"u__2"), nullptr);
  // The panel is made even though the other user's section puts nothing in it, so an empty result
  // still leaves a panel behind.
  EXPECT_EQ(Child<TPanel>(fInterf, u"room_panel")->Count(), 0);
  EXPECT_NE(store.Show(&fInterf, u"u__1"), nullptr);

  // Counted after the panel exists, so the two refused calls below would show up as an extra
  // child.
  const int children = fInterf.Count();
  EXPECT_EQ(store.Show(&fInterf, u"nothing"), nullptr);
  // A parameter is an object and so can be passed as the parent, but it can't hold controls.
  TConfigParam& p = mine.Get(u"ready");
  EXPECT_EQ(store.Show(&p, u"u__1"), nullptr) << "a parent that is no container";
  EXPECT_EQ(fInterf.Count(), children);
}

// The store belongs to the derived fixture, so it is destroyed before the interface and its
// controls. Its handlers on them must have let go by then.
class RoomPanel : public SettingsControls {
protected:
  RoomPanel() {
    TConfigSection& info = fStore.get(u"i__");
    info.addGlobalParam(u"done", cpBool, false);
    // An id of 0 means the room has none yet, which keeps the done button disabled while online.
    info.addGlobalParam(u"id", cpInt, int32_t{0});
    info.addGlobalParam(u"mode", cpInt, int32_t{1});
    fStore.get(u"main").addGlobalParam(u"rounds", cpInt, int32_t{3}, true);
    fShell.App.get(u"init").addLocalParam(u"offline", cpBool, false);
  }
  // May be called again within a test once the interface has been cleared; the counters then go on
  // from their values.
  TObject* Build() {
    return fStore.Visualization(
        fInterf, true, [this] { ++fClosed; }, [this] { ++fDone; });
  }
  // Looks the button up at each call, because clearing the interface destroys the one found
  // before.
  TButton* Done() { return Child<TButton>(fInterf, u"room_panel/done"); }

  TStubRoomStore fStore{&fInterf};
  int fClosed = 0;
  int fDone = 0;
};

TEST_F(RoomPanel, OnlineTheDoneButtonWaitsForTheRoomsIdAndFollowsTheConnection) {
  TObject* first = Build();
  auto* panel = Child<TScrollBox>(fInterf, u"room_panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(first, Child<TTextEdit>(*panel, u"rounds/edit"));
  auto* hide = Child<TCheckBox>(*panel, u"hide");
  ASSERT_TRUE(hide && Done());
  // The box starts ticked although the mode is still 1: building the panel doesn't write the
  // choice.
  EXPECT_TRUE(hide->Checked());
  EXPECT_FALSE(Done()->Enabled()) << "no id yet";
  EXPECT_TRUE(Done()->Default());

  // The id stays 0 during these calls, so the connection events alone switch the button: off, on
  // and off again.
  fInterf.OnOffline(fInterf);
  EXPECT_FALSE(Done()->Enabled());
  fInterf.OnOnline(fInterf);
  EXPECT_TRUE(Done()->Enabled());
  fInterf.OnOffline(fInterf);
  EXPECT_FALSE(Done()->Enabled());

  // The first click unticks the box and writes mode 1, which is the value already there. Only the
  // second click, which ticks it again, changes the mode to 3.
  hide->Click();
  EXPECT_EQ(fStore.get(u"i__").Get(u"mode").GetValue().AsInteger(), 1);
  hide->Click();
  EXPECT_EQ(fStore.get(u"i__").Get(u"mode").GetValue().AsInteger(), 3);
  // The last event left the button disabled, so it is enabled again before the click that has to
  // count.
  fInterf.OnOnline(fInterf);
  Done()->Click();
  EXPECT_EQ(fDone, 1);

  ASSERT_NE(fInterf.Command(u"close"), nullptr);
  ASSERT_NE(fInterf.Command(u"rules"), nullptr);
  fInterf.Command(u"close")->click();
  fInterf.Command(u"rules")->click();
  // The window gets its turn before the counts are read, so actions the menu put off have run by
  // then.
  fWindow.Process();
  EXPECT_EQ(fClosed, 1);
  EXPECT_EQ(fInterf.RulesRun, 1);
}

TEST_F(RoomPanel, OfflineTheDoneButtonIsReadyAndRulesNeedTheCachedInfoDialog) {
  // Set before the build, which reads it to decide whether the button waits for an id and follows
  // the connection.
  fShell.App.get(u"init").Get(u"offline").SetValue(Variant(true));
  // The id is held at 0 to show that the button is ready because the client is offline, not
  // because the room is known.
  fStore.get(u"i__").Get(u"id").SetValue(Variant(int32_t{0}));
  Build();
  EXPECT_TRUE(Done()->Enabled());
  EXPECT_FALSE(fInterf.OnOffline) << "no connection to follow";
  EXPECT_EQ(fInterf.Command(u"rules"), nullptr);
  EXPECT_NE(fInterf.Command(u"close"), nullptr);

  // The first build made no rules command, so one found after this comes from the second build
  // with the dialog cached.
  fInterf.Clear();
  fShell.InfoCached = true;
  Build();
  EXPECT_NE(fInterf.Command(u"rules"), nullptr);
}

TEST_F(RoomPanel, ARoomThatIsDoneOrOfflineHasNoHideChoice) {
  const struct {
    const char* what;
    std::function<void(TConfigSection&)> setUp;
  } cases[] = {
      {"done", [](TConfigSection& i) { i.Get(u"done").SetValue(Variant(true)); }},
      {"offline room", [](TConfigSection& i) { i.addGlobalParam(u"offline", cpBool, true); }},
  };
  // The cases add up: the store keeps done = true from the first one, so the second room is both
  // done and offline.
  for (const auto& c : cases) {
    c.setUp(fStore.get(u"i__"));
    // Removes the last case's panel, so that the lookups below can't find its controls.
    fInterf.Clear();
    Build();
    EXPECT_EQ(Child<TCheckBox>(fInterf, u"room_panel/hide"), nullptr) << c.what;
    ASSERT_NE(Done(), nullptr) << c.what;
  }
  // These two checks look at the last build, where both settings hold: offline makes up for the id
  // of 0, and done leaves out the edit for rounds.
  EXPECT_TRUE(Done()->Enabled()) << "an offline room needs no id";
  EXPECT_EQ(Child<TTextEdit>(fInterf, u"room_panel/rounds/edit"), nullptr)
      << "a done room's sections are not editable";
}

} // namespace
} // namespace qev::client

namespace qev::client {
namespace {

// The button belongs to the interface and the handler to the store, so the button outlives the
// handler that frees the store in the middle of its own click.
TEST_F(SettingsControls, ADoneHandlerMayFreeTheStoreWhoseHandlerRuns) {
  // The store has no id, so the client is set offline to have the button enabled and the click
  // reach the handler.
  fShell.App.get(u"init").addLocalParam(u"offline", cpBool, true);
  auto store = std::make_unique<TStubRoomStore>(&fInterf);
  store->get(u"i__").addGlobalParam(u"done", cpBool, false);
  int done = 0;
  store->Visualization(
      fInterf, false, [] {},
      [&] {
        // Counted before the reset, because the store may hold this very lambda; nothing captured
        // may be used once the store is gone.
        ++done;
        store.reset(); // the room goes when its setup is done
      });
  auto* button = Child<TButton>(fInterf, u"room_panel/done");
  ASSERT_NE(button, nullptr);
  button->Click();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(store, nullptr);
  button->Click(); // its handler went with the store
  EXPECT_EQ(done, 1);
}

// Runs a script with the section s and the objects given bound; the error that stopped it, or
// an empty text.
std::string RunWith(const std::u16string& text, TConfigSection& s,
                    std::initializer_list<std::pair<const char16_t*, TObject*>> objects) {
  // The script reaches members such as _flag and Control through the registered classes, so they
  // have to be known before the parser runs.
  testing::RegisterSettingsScriptClassesOnce();
  THtScriptParser parser(text);
  parser.SetObj(u"s", &s);
  for (const auto& [name, object] : objects)
    parser.SetObj(name, object);
  try {
    parser.Run();
  } catch (const ScriptException& e) {
    return Text(e.Message());
  }
  return {};
}

TEST_F(SettingsControls, AScriptHandsAParameterAControlOfItsOwnAndTakesItBack) {
  TConfigManager app(u"app");
  TConfigSection& s = app.get(u"s");
  TConfigParam& flag = s.addLocalParam(u"flag", cpBool, false, true);
  TConfigParam& other = s.addLocalParam(u"other", cpBool, false, true);
  app.Show(&fInterf, u"s");
  auto* built = Child<TCheckBox>(fInterf, u"app_panel/flag");
  ASSERT_NE(built, nullptr);
  // The interface owns the new check box; the reference is valid until the interface is cleared.
  auto& mine = AppendWidget(fInterf, std::make_unique<TCheckBox>(&fInterf, u"mine", false));

  // In place of the control the settings built, which no longer writes into the parameter.
  EXPECT_EQ(RunWith(u"s._flag.Control := mine;", s, {{u"mine", &mine}}), "");
  // The link is kept on both sides, so the parameter has to point to the new control and the old
  // control has to forget the parameter.
  EXPECT_EQ(flag.getControl(), &mine);
  EXPECT_EQ(built->fConfigParam, nullptr);
  // The replaced check box still reacts to the click, but its tick no longer reaches the
  // parameter.
  built->Click();
  EXPECT_FALSE(flag.GetValue().AsBoolean());
  // SetChecked raises no click, so the value changes only when the parameter takes the control's
  // state in the reset.
  mine.SetChecked(true);
  flag.resetVisualization();
  EXPECT_TRUE(flag.GetValue().AsBoolean());

  // A control shows one parameter: handed on, the first parameter lets go of it.
  EXPECT_EQ(RunWith(u"s._other.Control := mine;", s, {{u"mine", &mine}}), "");
  EXPECT_EQ(other.getControl(), &mine);
  EXPECT_EQ(flag.getControl(), nullptr);

  // Anything but a control is refused and changes nothing; nil lets go.
  const std::string error = RunWith(u"s._other.Control := s;", s, {});
  // The message names the class of the refused object. The refusal comes before the old link is
  // dropped, so the check box stays assigned.
  EXPECT_NE(error.find("TConfigSection is no control"), std::string::npos) << error;
  EXPECT_EQ(other.getControl(), &mine);
  EXPECT_EQ(RunWith(u"s._other.Control := nil;", s, {}), "");
  EXPECT_EQ(other.getControl(), nullptr);
  // Assigning nil clears the control's side as well, which leaves it free to be handed to flag
  // again below.
  EXPECT_EQ(mine.fConfigParam, nullptr);

  // The control goes first: the parameter forgets it.
  EXPECT_EQ(RunWith(u"s._flag.Control := mine;", s, {{u"mine", &mine}}), "");
  // Destroys both check boxes, so mine and built must not be used after this.
  fInterf.Clear();
  EXPECT_EQ(flag.getControl(), nullptr);
  // The parameter has already dropped its pointer, so this reset has no destroyed control to read.
  flag.resetVisualization();
}

} // namespace
} // namespace qev::client
