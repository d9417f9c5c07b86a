// The headless controls as a screen reader meets them: Tab order, check boxes, list-view
// notifications, the accessibility log and shortcut texts.
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/driver.h"
#include "platform/ui/listview.h"
#include "platform/ui/shortcuts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qev::platform::ui {
namespace {

// Three controls can take the focus here: OK, the edit and Cancel. OK sits inside the panel, which
// was made first, so it comes before the edit. The panel, the label, the hidden check box and the
// disabled button are stepped over.
TEST(ControlsTest, TabFollowsCreationOrderAndSkipsWhatCannotTakeFocus) {
  Form form;
  Control& panel = form.AddControl(form, ControlKind::HostLayout);
  auto& ok = form.Add<PushButton>(panel);
  ok.SetText("OK");
  Control& label = form.AddControl(panel, ControlKind::StaticText);
  label.SetText("Name");
  Control& edit = form.AddControl(form, ControlKind::Edit);
  // Announce::No keeps the naming out of the log. The comparison at the end is exact, so an extra
  // "name" line would break it.
  edit.SetAccName("Nickname", Announce::No);
  auto& hidden = form.Add<CheckBox>(form);
  hidden.SetVisible(false);
  auto& disabled = form.Add<PushButton>(form);
  disabled.SetEnabled(false);
  auto& cancel = form.Add<PushButton>(form);
  cancel.SetText("Cancel");
  cancel.BringToFront(); // z-order does not change the Tab order
  ok.BringToFront();

  TestDriver driver(form);
  std::vector<const Control*> visited;
  // Four Tabs over three stops: the fourth shows that the order wraps from Cancel back to OK.
  for (int i = 0; i < 4; ++i) {
    driver.Tab();
    visited.push_back(form.FocusedControl());
  }
  EXPECT_EQ(visited, (std::vector<const Control*>{&ok, &edit, &cancel, &ok}));
  // The argument turns the direction round. From OK, the first stop, going back wraps to Cancel,
  // the last.
  driver.Tab(true);
  EXPECT_EQ(form.FocusedControl(), &cancel);
  // One line for each of the five moves. The buttons are told by their text, the edit by its
  // accessible name.
  EXPECT_EQ(form.Log().Lines(),
            (std::vector<std::string>{"focus Button: OK", "focus Edit: Nickname",
                                      "focus Button: Cancel", "focus Button: OK",
                                      "focus Button: Cancel"}));
}

// Tab where the focus has nowhere else to go (a window of one text) tells the control again, as
// a reader says nothing of a focus that does not move; where it moves, the move alone is told.
TEST(ControlsTest, TabThatLeavesTheFocusWhereItIsTellsTheControlAgain) {
  struct Case {
    const char* what;
    bool second; // a second control to take the focus
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"one control", false, {"live Edit: About the community"}},
      {"two controls", true, {"focus Button: Close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Form form;
    Control& text = form.AddControl(form, ControlKind::Edit);
    text.SetAccName("About the community", Announce::No);
    if (c.second) {
      form.Add<PushButton>(form).SetText("Close");
    }
    text.SetFocus();
    // SetFocus has logged a focus line of its own; clearing here leaves only what the Tab adds.
    form.Log().Clear();
    TestDriver(form).Tab();
    EXPECT_EQ(form.Log().Lines(), c.told);
  }
}

TEST(ControlsTest, ACheckBoxInvertsBeforeItsClickIsTold) {
  Form form;
  auto& box = form.Add<CheckBox>(form);
  box.SetText("Sound");
  box.SetBounds({10, 10, 80, 20});
  std::vector<bool> seenInClick;
  // The handler reads the box while the click is being told, so it records whether the mark had
  // already changed. A box that inverted after the click would give false, true in place of true,
  // false.
  box.OnClick = [&](Control&) { seenInClick.push_back(box.Checked()); };
  TestDriver driver(form);
  driver.ClickOn(box);
  // Space goes to the focused control, so the box is focused before the key is pressed. This
  // second click takes the mark from true back to false.
  box.SetFocus();
  driver.Press(VkSpace);
  box.SetChecked(true); // from code: no click
  EXPECT_EQ(seenInClick, (std::vector<bool>{true, false}));
  // SetChecked from code did change the mark, while the list of clicks above still has two
  // entries.
  EXPECT_TRUE(box.Checked());
}

TEST(ControlsTest, AKeyHandlerThatZeroesTheKeySwallowsIt) {
  Form form;
  auto& button = form.Add<PushButton>(form);
  int clicks = 0;
  button.OnClick = [&](Control&) { ++clicks; };
  button.SetFocus();
  TestDriver driver(form);
  driver.Press(VkSpace);
  // The handler is set only after one Space has clicked the button, which proves that the key
  // works without it. It zeroes the key in whatever phase it is called, so neither the press nor
  // the release is left for the button, and the count stays at 1.
  button.OnKey = [](Control&, int& key, KeyPhase) { key = 0; };
  driver.Press(VkSpace);
  EXPECT_EQ(clicks, 1);
}

// The focus stays in the edit throughout, so the buttons are found by their Default and Cancel
// flags and need no focus of their own. Enter gives "ok" and Escape gives "cancel".
TEST(ControlsTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
  Form form;
  Control& edit = form.AddControl(form, ControlKind::Edit);
  auto& ok = form.Add<PushButton>(form);
  ok.Default = true;
  auto& cancel = form.Add<PushButton>(form);
  cancel.Cancel = true;
  std::vector<std::string> pressed;
  ok.OnClick = [&](Control&) { pressed.push_back("ok"); };
  cancel.OnClick = [&](Control&) { pressed.push_back("cancel"); };
  edit.SetFocus();
  TestDriver driver(form);
  driver.Press(VkReturn);
  driver.Press(VkEscape);
  EXPECT_EQ(pressed, (std::vector<std::string>{"ok", "cancel"}));
}

TEST(ControlsTest, TheKeyPreviewSeesKeysBeforeTheFocusedControlAndMaySwallowThem) {
  Form form;
  Control& edit = form.AddControl(form, ControlKind::Edit);
  std::vector<std::string> seen;
  edit.OnKey = [&](Control&, int& key, KeyPhase phase) {
    // The handler is called for the release of a key as well; counting Down alone gives one entry
    // per key.
    if (phase == KeyPhase::Down)
      seen.push_back("edit " + std::to_string(key));
  };
  form.OnKey = [&](Control&, int& key, KeyPhase phase) {
    if (phase != KeyPhase::Down)
      return;
    seen.push_back("form " + std::to_string(key));
    // The key is passed by reference, so zeroing it here is what stops it on its way to the edit.
    // It is recorded first, which is why "form 81" appears with no "edit 81" after it.
    if (key == 'Q')
      key = 0;
  };
  edit.SetFocus();
  TestDriver driver(form);
  driver.Press('A');
  // The first A was pressed without the preview and reached the edit alone. From here the same key
  // gives two entries, the form's before the edit's.
  form.KeyPreview = true;
  driver.Press('A');
  driver.Press('Q');
  EXPECT_EQ(seen, (std::vector<std::string>{"edit 65", "form 65", "edit 65", "form 81"}));
}

// The hook decides per control and key: keys it leaves to the control skip the form's focus
// move and default button; the others keep them.
TEST(ControlsTest, TheDialogKeyHookLeavesTabAndEnterToTheControlsItNames) {
  Form form;
  Control& layout = form.AddControl(form, ControlKind::HostLayout);
  // Tab passes over a HostLayout by default, as it does over the panel in the first test, so this
  // one is made a stop explicitly.
  layout.SetTabStop(true);
  Control& edit = form.AddControl(form, ControlKind::Edit);
  auto& ok = form.Add<PushButton>(form);
  ok.Default = true;
  int presses = 0;
  ok.OnClick = [&](Control&) { ++presses; };
  std::vector<int> asked;
  // True leaves the key to the focused control, false lets the form act on it. The key is recorded
  // before the answer, so the list also holds the keys for which the hook said false.
  form.OnDialogKey = [&](Form&, Control& focused, int key) {
    asked.push_back(key);
    return &focused == &layout;
  };
  TestDriver driver(form);
  layout.SetFocus();
  driver.Press(VkTab);
  driver.Press(VkReturn);
  // Tab moved nothing and Enter pressed nothing, since the hook answered true for the layout both
  // times.
  EXPECT_EQ(form.FocusedControl(), &layout);
  EXPECT_EQ(presses, 0);
  // The hook answers false for the edit. Enter comes first, while the edit still has the focus, so
  // it is the form's default button that is pressed; Tab then moves on to OK.
  edit.SetFocus();
  driver.Press(VkReturn);
  driver.Press(VkTab);
  driver.Press('A'); // not a dialog key: the hook is not asked
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(form.FocusedControl(), &ok);
  EXPECT_EQ(asked, (std::vector<int>{VkTab, VkReturn, VkReturn, VkTab}));
}

TEST(ControlsTest, ListViewNotifiesTheRowThatLosesBeforeTheRowThatGains) {
  Form form;
  auto& list = form.Add<ListView>(form);
  list.CheckBoxes = true;
  // The ids are 2^32 + 1 and 2^32 + 2. An id cut to 32 bits anywhere on the way to the handler
  // would show in the log as 1 or 2.
  list.Add(0x1'0000'0001ull, {"alpha"});
  list.Add(0x1'0000'0002ull, {"beta"});
  std::vector<std::string> log;
  list.OnItemChange = [&](ListView&, const ItemChange& c) {
    log.push_back(std::string(c.notify == ItemNotify::Changing ? "changing " : "changed ") +
                  std::to_string(c.index) + " " + std::to_string(c.oldState) + "->" +
                  std::to_string(c.newState) + " id " + std::to_string(c.id));
    // True lets the change go ahead. The answer matters for Changing, which comes before the row
    // is altered; Changed reports what is already done.
    return true;
  };
  list.SetFocus();
  // Row 0 becomes current here, before any key is pressed, and this gives the first two entries of
  // the log.
  list.SetItemIndex(0);
  TestDriver driver(form);
  // Down makes two changes: row 0 loses the focus and selection, then row 1 gains them. Each
  // change is told as a changing and changed pair.
  driver.Press(VkDown);
  driver.Press(VkSpace);
  // The states are sums. An unmarked row of a list with check boxes has 4096 and a marked one
  // 8192, and a row both focused and selected has 3 more. So 4096->4099 is a row becoming current,
  // 4099->4096 one losing that, and 4099->8195 the current row being marked.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "changing 0 4096->4099 id 4294967297", "changed 0 4096->4099 id 4294967297",
                     "changing 0 4099->4096 id 4294967297", "changed 0 4099->4096 id 4294967297",
                     "changing 1 4096->4099 id 4294967298", "changed 1 4096->4099 id 4294967298",
                     "changing 1 4099->8195 id 4294967298", "changed 1 4099->8195 id 4294967298"}));
  EXPECT_EQ(list.ItemIndex(), 1);
  EXPECT_TRUE(list.Checked(1));
  const std::vector<std::string> lines = form.Log().Lines();
  // The next line counts back two from the end, so a shorter log has to stop the test here.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "focus SysListView32: beta");
  EXPECT_EQ(lines.back(), "state SysListView32 1: checked");
  // The total number of events is compared, so a repeated focus line or any other kind of event
  // would be noticed too.
  const std::size_t events = form.Log().Events().size();
  list.SetItemIndex(1); // already there: nothing to tell
  EXPECT_EQ(form.Log().Events().size(), events);
}

TEST(ControlsTest, ARefusedChangeLeavesTheRowsAsTheyWere) {
  Form form;
  auto& list = form.Add<ListView>(form);
  list.Add(1, {"alpha"});
  list.Add(2, {"beta"});
  list.SetItemIndex(0);
  // Only the Changing of row 0 is refused, which here is the row about to lose the focus. The
  // handler is set after SetItemIndex(0); set earlier, it would also have stopped row 0 from
  // becoming current.
  list.OnItemChange = [](ListView&, const ItemChange& c) {
    return !(c.notify == ItemNotify::Changing && c.index == 0);
  };
  list.SetItemIndex(1);
  // The refusal by the losing row holds back the gaining one as well: row 1 keeps state 0 and the
  // list does not end with two current rows or none.
  EXPECT_EQ(list.ItemIndex(), 0);
  EXPECT_EQ(list.Row(1).state, 0u);
}

TEST(ControlsTest, ListViewRowsAnswerTheMouseAndTheNavigationKeys) {
  Form form;
  auto& list = form.Add<ListView>(form);
  list.CheckBoxes = true;
  list.SetBounds({10, 10, 200, 48}); // three rows of 16 pixels in view
  for (const char* caption : {"alpha", "beta", "gamma", "delta", "epsilon"}) {
    // Count() grows with each Add, so the ids run from 1 to 5 while the row indexes run from 0 to
    // 4.
    list.Add(list.Count() + 1, {caption});
  }
  int clicks = 0;
  list.OnClick = [&](Control&) { ++clicks; };
  std::vector<std::string> changed;
  list.OnItemChange = [&](ListView&, const ItemChange& c) {
    // Changing would repeat each entry with the same new state, so only the completed changes are
    // kept.
    if (c.notify == ItemNotify::Changed) {
      changed.push_back(std::to_string(c.index) + ":" + std::to_string(c.newState));
    }
    return true;
  };
  // A press on the second row's check box: the mark only, and the release is a click.
  list.Mouse({MouseAction::Down, 15, 10 + 20});
  // The point is 20 pixels below the list's top edge, and 20 / 16 gives row 1. It is 5 pixels in
  // from the left edge, which is on the check box.
  list.Mouse({MouseAction::Up, 15, 10 + 20});
  EXPECT_TRUE(list.Checked(1));
  EXPECT_EQ(list.ItemIndex(), -1);
  // The list as a control takes the focus from this press, although no row of it has become
  // current.
  EXPECT_TRUE(list.Focused());
  // A press past the check box focuses and selects the row, keeping its mark.
  TestDriver(form).ClickOn(list); // the middle of the list: the second row's caption
  // The middle of the list is 24 pixels below its top edge, and 24 / 16 again gives row 1, this
  // time far to the right of the check box.
  EXPECT_EQ(list.ItemIndex(), 1);
  EXPECT_EQ(clicks, 2);
  // The first press set the mark alone, 8192. The second added focus and selection, 8192 + 3 =
  // 8195. No row was current before, so there is no entry for a row that loses.
  EXPECT_EQ(changed, (std::vector<std::string>{"1:8192", "1:8195"}));

  TestDriver driver(form);
  // The keys form a chain, each starting from the row the one before it left. With three rows in
  // view a page moves two rows, 0 to 2 and 2 to 4. A letter goes to the row whose caption begins
  // with it: B to beta, E to epsilon. Q matches nothing and leaves row 4 current.
  const struct {
    int key;
    int row;
  } keys[] = {{VkEnd, 4},   {VkHome, 0}, {VkNext, 2}, {VkNext, 4},
              {VkPrior, 2}, {'B', 1},    {'E', 4},    {'Q', 4}};
  for (const auto& k : keys) {
    driver.Press(k.key);
    EXPECT_EQ(list.ItemIndex(), k.row) << k.key;
  }
}

TEST(ControlsTest, ARowsCheckMarkIsToldAsItsStateWheneverItChanges) {
  Form form;
  auto& list = form.Add<ListView>(form);
  list.CheckBoxes = true;
  list.SetBounds({10, 10, 200, 48});
  list.Add(1, {"alpha"});
  list.Add(2, {"beta"});
  list.SetFocus();
  list.SetItemIndex(1);
  // The handler captures this flag by reference, so the last case can switch the refusal on for
  // its own change alone.
  bool refuse = false;
  list.OnItemChange = [&](ListView&, const ItemChange& c) {
    return !(refuse && c.notify == ItemNotify::Changing);
  };
  TestDriver driver(form);
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> told;
  };
  // The cases share one list and depend on their order. Row 1 is marked, unmarked, and later
  // marked again from code. The press marks row 0, and the last case then tries to clear that
  // mark.
  const Case cases[] = {
      {"Space on the focused row",
       [&] { driver.Press(VkSpace); },
       {"state SysListView32 1: checked"}},
      {"Space again", [&] { driver.Press(VkSpace); }, {"state SysListView32 1: not checked"}},
      {"a press on another row's check box",
       [&] {
         // There is a press but no release: the mark changes as the button goes down. The point is
         // 4 pixels below the top edge, so it falls on row 0, though row 1 is the focused one.
         list.Mouse({MouseAction::Down, 15, 10 + 4});
       },
       {"state SysListView32 0: checked"}},
      {"from code", [&] { list.SetChecked(1, true); }, {"state SysListView32 1: checked"}},
      {"from code, to the state it has", [&] { list.SetChecked(1, true); }, {}},
      {"refused by the list's handler",
       [&] {
         refuse = true;
         list.SetChecked(0, false);
         refuse = false;
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.Log().Clear();
    c.act();
    std::vector<std::string> told;
    for (const std::string& line : form.Log().Lines()) {
      // Only the lines about the mark are compared, so whatever else an action writes to the log
      // does not count.
      if (line.starts_with("state ")) {
        told.push_back(line);
      }
    }
    EXPECT_EQ(told, c.told);
  }
}

TEST(ControlsTest, TheAccessibilityLogKeepsEventsInOrderAndTheTreeDumpShowsTheState) {
  Form form;
  form.SetText("Room");
  Control& status = form.AddControl(form, ControlKind::StaticText);
  // Without this setting RaiseLiveRegionChanged logs nothing, as the control named quiet shows
  // further down.
  status.SetLiveSetting(LiveSetting::Polite);
  Control& volume = form.AddControl(form, ControlKind::TrackBar);
  // The name has to be there before SetFocus, as the focus line carries the name the control has
  // at that moment: "Volume", not the later "Master volume".
  volume.SetAccName("Volume", Announce::No);
  volume.SetFocus();
  volume.SetAccValue("50");
  volume.SetAccDescription("master volume", Announce::Yes);
  volume.SetAccName("Master volume", Announce::Yes);
  // Setting the text tells nothing by itself. The call after it does, and reads the text as it
  // then stands, so the order matters.
  status.SetText("Connected");
  status.RaiseLiveRegionChanged();
  Control& quiet = form.AddControl(form, ControlKind::StaticText);
  quiet.SetText("not live");
  quiet.RaiseLiveRegionChanged(); // not a live region: says nothing
  EXPECT_EQ(form.Log().Lines(),
            (std::vector<std::string>{"focus msctls_trackbar32: Volume",
                                      "value msctls_trackbar32: 50",
                                      "description msctls_trackbar32: master volume",
                                      "name msctls_trackbar32: Master volume",
                                      "live Static: Connected"}));
  // The tree shows the state as it is now, the log what was said at the time. The track bar
  // therefore has its new name here, while its focus line above keeps the old one. Children are
  // listed in the order they were made.
  EXPECT_EQ(TestDriver(form).DumpTree(),
            "TQevForm role=10 \"Room\"\n"
            "  Static role=41 \"Connected\"\n"
            "  msctls_trackbar32 role=51 \"Master volume\" value=\"50\" "
            "description=\"master volume\" focused\n"
            "  Static role=41 \"not live\"\n");
}

// A window open for a whole session speaks without end: the log keeps the latest events only,
// and a control freed after that still leaves the recent ones readable.
TEST(ControlsTest, TheAccessibilityLogOfALongLivedWindowStaysBounded) {
  Form form;
  Control& status = form.AddControl(form, ControlKind::StaticText);
  status.SetLiveSetting(LiveSetting::Polite);
  constexpr int kEvents = 20000;
  for (int i = 1; i <= kEvents; ++i) {
    status.SetText("line " + std::to_string(i));
    status.RaiseLiveRegionChanged();
    // Checked after every event, since a check at the end alone could fall just after old events
    // were dropped. The log may grow to twice kKept before it is cut back.
    ASSERT_LE(form.Log().Events().size(), 2 * AccessibilityLog::kKept);
  }
  // At least kKept events must survive a cut. The index counted back from the end below relies on
  // this too.
  ASSERT_GE(form.Log().Events().size(), AccessibilityLog::kKept);
  // The control goes before the lines are read, so they cannot depend on asking it for its name or
  // text.
  form.Destroy(status);
  const std::vector<std::string> lines = form.Log().Lines();
  EXPECT_EQ(lines.back(), "live Static: line " + std::to_string(kEvents));
  // The oldest event sure to be kept. If kKept were 3, the last three lines would be 19998, 19999
  // and 20000, and the first of them is 20000 - 3 + 1.
  EXPECT_EQ(lines[lines.size() - AccessibilityLog::kKept],
            "live Static: line " + std::to_string(kEvents - AccessibilityLog::kKept + 1));
}

TEST(ControlsTest, ShortcutTextsFormatAndParse) {
  struct Case {
    int code;
    const char* text;
  };
  // A code is a key number combined with modifier bits. F1 is 112, so F5 is 116 and F24 is 135.
  // "Ctrl+Num +" has a key name that itself ends in the separator, so the parser cannot simply
  // split at every plus sign.
  const Case cases[] = {
      {ScCtrl | 116, "Ctrl+F5"},       {ScShift | 13, "Shift+Enter"},
      {ScCtrl | ScAlt | ScShift | 'C', "Ctrl+Alt+Shift+C"},
      {'7', "7"},                      {ScAlt | 46, "Alt+Del"},
      {ScCtrl | 135, "Ctrl+F24"},      {0x5B, "Left Windows"},
      {ScCtrl | 0x6B, "Ctrl+Num +"},   {ScShift | 0xBC, "Shift+,"},
      {0x07, ""},                      {0xFF, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortCutToText(c.code), c.text) << c.code;
    // A key without a name gives an empty text, which cannot lead back to its code, so only named
    // keys are tried in both directions.
    if (*c.text != 0) {
      EXPECT_EQ(TextToShortCut(c.text), c.code) << c.text;
    }
  }
  // Parsing takes any letter case and any order of the modifiers, while formatting keeps to Ctrl,
  // Alt, Shift.
  EXPECT_EQ(TextToShortCut("alt+shift+ctrl+c"), ScCtrl | ScAlt | ScShift | 'C');
  // Modifiers without a key, or with an unknown key name, give 0 for the whole text and not the
  // modifiers that were understood.
  EXPECT_EQ(TextToShortCut("ctrl+"), 0);
  EXPECT_EQ(TextToShortCut("Ctrl+Nothing"), 0);
}

TEST(ControlsTest, MenuAndActionShortcutsComeBeforeTheFocusedControl) {
  Form form;
  Control& edit = form.AddControl(form, ControlKind::Edit);
  std::vector<int> editKeys;
  edit.OnKey = [&](Control&, int& key, KeyPhase phase) {
    if (phase == KeyPhase::Down) {
      editKeys.push_back(key);
    }
  };
  edit.SetFocus();
  std::vector<std::string> ran;
  MenuItem& file = form.MainMenu().Add("File");
  MenuItem& newRoom = file.Add("New room", TextToShortCut("Ctrl+N"));
  newRoom.OnClick = [&](MenuItem&) { ran.push_back("new room"); };
  MenuItem& closed = file.Add("Close", TextToShortCut("Ctrl+W"));
  closed.Enabled = false;
  closed.OnClick = [&](MenuItem&) { ran.push_back("close"); };
  form.AddAction({"Save", TextToShortCut("Ctrl+Shift+S"), true,
                  [&](Action&) { ran.push_back("save"); }});
  // The shortcut follows the caption after a tab character. newRoom is read here after "Close" was
  // added beside it, so the reference Add returned has to stay valid when the menu grows.
  EXPECT_EQ(newRoom.DisplayText(), "New room\tCtrl+N");
  EXPECT_EQ(file.DisplayText(), "File");

  TestDriver driver(form);
  driver.Press('N', ScCtrl);
  driver.Press('W', ScCtrl); // disabled: the key goes on to the control
  driver.Press('S', ScCtrl | ScShift);
  driver.Press('N'); // no modifier: an ordinary key
  EXPECT_EQ(ran, (std::vector<std::string>{"new room", "save"}));
  // Ctrl+N and Ctrl+Shift+S were used up by the menu and the action. W arrives because its item is
  // disabled, N because the menu's shortcut needs Ctrl.
  EXPECT_EQ(editKeys, (std::vector<int>{'W', 'N'}));
}

TEST(ControlsTest, TheSidesOfTheModifiersHeldReachTheHandlerAndLeaveShortcutsAlone) {
  Form form;
  Control& edit = form.AddControl(form, ControlKind::Edit);
  struct Seen {
    int key, modifiers, sides;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  // The phase is not looked at, so a key going down and coming up gives two entries. The modifiers
  // and sides are read from the form while the handler runs, when they belong to this key.
  edit.OnKey = [&](Control&, int& key, KeyPhase) {
    seen.push_back({key, form.KeyModifiers(), form.KeySides()});
  };
  edit.SetFocus();
  int refreshed = 0;
  form.AddAction({"Refresh", TextToShortCut("Ctrl+F5"), true, [&](Action&) { ++refreshed; }});

  struct Case {
    const char* what;
    int given, modifiers, sides;
  };
  const Case cases[] = {
      {"no modifier", 0, 0, 0},
      {"a modifier without its side is the left key", ScShift, ScShift, KsLeftShift},
      {"a side alone brings its modifier", KsRightAlt, ScAlt, KsRightAlt},
      {"both keys of one modifier", KsLeftShift | KsRightShift, ScShift,
       KsLeftShift | KsRightShift},
      {"a modifier with its right side stays right", ScCtrl | KsRightCtrl, ScCtrl, KsRightCtrl},
      {"two modifiers on different sides", KsRightCtrl | KsLeftAlt, ScCtrl | ScAlt,
       KsRightCtrl | KsLeftAlt},
      {"all six keys", KsSides, ScModifiers, KsSides},
  };
  // The Qt display cannot tell the sides: it reports the left keys.
  const UiBackend* backend = ActiveBackend();
  // With no active backend the sides are expected as given. The null test comes first, as the name
  // can only be asked of a backend that exists.
  const bool sidesTold = backend == nullptr || backend->Name() != "qt";
  const auto told = [sidesTold](int sides, int modifiers) {
    // Where sides are not told, the expected value is worked out from the modifiers alone. For the
    // right Alt key the modifiers are ScAlt, so KsLeftAlt is expected in place of KsRightAlt.
    return sidesTold ? sides : WithKeySides(modifiers) & KsSides;
  };
  TestDriver driver(form);
  for (const Case& c : cases) {
    seen.clear();
    driver.KeyDown('Q', c.given);
    // The modifiers are still held when the key comes up, so both entries must be equal.
    driver.KeyUp('Q', c.given);
    const Seen expected{'Q', c.modifiers, told(c.sides, c.modifiers)};
    EXPECT_EQ(seen, (std::vector<Seen>{expected, expected})) << c.what;
  }
  // The right Alt key alone, held and let go, as push-to-talk sees it (Qt reports a modifier
  // key's own state after the key, and no side).
  if (sidesTold) {
    seen.clear();
    driver.KeyDown(VkMenu, KsRightAlt);
    // Nothing is held any more once Alt itself is let go, so the release reports no modifier and
    // no side.
    driver.KeyUp(VkMenu, 0);
    EXPECT_EQ(seen, (std::vector<Seen>{{VkMenu, ScAlt, KsRightAlt}, {VkMenu, 0, 0}}));
  }
  // The sides are no part of a shortcut: the right Ctrl presses Ctrl+F5 as the left one does.
  driver.Press(0x74, KsRightCtrl);
  // 0x74 is 116, the key number of F5.
  driver.Press(0x74, ScCtrl);
  EXPECT_EQ(refreshed, 2);
}

} // namespace
} // namespace qev::platform::ui

namespace qev::platform::ui {
namespace {

// The focused and the first selected row are remembered between calls; after any mix of inserts,
// deletions and state changes they must still be what a scan of the rows finds.
TEST(ControlsTest, ListViewCurrentRowsMatchAScanAfterEveryChange) {
  Form form;
  auto& list = form.Add<ListView>(form);
  // The slow but plain answer the remembered rows are measured against: the first row with the
  // given state bit, or -1 if none has it.
  auto scan = [&list](unsigned state) {
    for (int i = 0; i < list.Count(); ++i)
      if (list.Row(i).state & state)
        return i;
    return -1;
  };
  // A fixed start gives the same steps on each run, so a step number in a failure message can be
  // reached again.
  std::uint32_t seed = 7;
  auto next = [&seed](int bound) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after few steps, so the lowest eight are dropped
    // before the remainder is taken. The result lies from 0 to bound - 1, and bound must not be 0.
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(bound));
  };
  for (bool multi : {false, true}) {
    list.Clear();
    list.MultiSelect = multi;
    for (int i = 0; i < 20; ++i)
      list.Add(static_cast<std::uint64_t>(i), {"row"});
    for (int step = 0; step < 2000; ++step) {
      const int count = list.Count();
      switch (next(6)) {
      case 0:
        // count + 1 possible places, so a row can also go in after the last one.
        list.Insert(next(count + 1), 100u + static_cast<std::uint64_t>(step), {"new"});
        break;
      case 1:
        // The last row is never deleted. The selection and focus steps call next(count), which
        // would otherwise divide by zero.
        if (count > 1)
          list.Delete(next(count));
        break;
      case 2:
        // Gives -1 to count - 1, so that taking the current row away is tried as well.
        list.SetItemIndex(next(count + 1) - 1);
        break;
      case 3:
        list.SetSelected(next(count), next(2) == 0);
        break;
      case 4:
        list.SetFocused(next(count), next(2) == 0);
        break;
      default:
        // Two of the six draws, 4 and 5, come here. Once the list has 40 rows they add nothing,
        // which slows its growth.
        if (count < 40)
          list.Add(200u + static_cast<std::uint64_t>(step), {"added"});
        break;
      }
      ASSERT_EQ(list.ItemIndex(), scan(LvisFocused)) << "step " << step;
      ASSERT_EQ(list.SelectedIndex(), scan(LvisSelected)) << "step " << step;
    }
  }
}

} // namespace
} // namespace qev::platform::ui
