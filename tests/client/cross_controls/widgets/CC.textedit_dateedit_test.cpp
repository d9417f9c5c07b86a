// The text, short-cut and date edits: selection and keyboard type from the constructor, the
// default auto-select, Enter with and without a handler, Ctrl+A, onChanged for typed and written
// text, measuring by maximum length, the password character, shortcut texts, dates inside and
// outside the limits, the Unix time, the kept readOnly of the date edit and the owner messages.
#include "platform/ui/datepicker.h"
#include "platform/ui/edit.h"
#include "platform/ui/fontmetrics.h"
#include "tests/client/cross_controls/widgets/widget_fixture.h"

#include <functional>
#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::KeyPhase;

// Adds keyboard helpers to WidgetTest. Keys reach whichever control of the form has the focus, so
// each test calls setFocus before typing. Text and selection are then read from the edit itself,
// change events from Log(), and what a screen reader is told from the form's own log.
class TextEditTest : public WidgetTest {
protected:
  void Press(int key, int modifiers = 0) {
    fWindow.Form.Key(key, KeyPhase::Down, modifiers);
    fWindow.Form.Key(key, KeyPhase::Up, modifiers);
  }
  // Each character is sent as a key code, and the codes of letters are their capitals. Without
  // Shift they type small letters, so Type("AB1") enters "ab1".
  void Type(const char* keys) {
    for (const char* k = keys; *k; ++k)
      Press(*k);
  }
};

// Auto-select is on only in the call that gives no selection. Positions are brought into the text:
// a start of -1 becomes 0 with nothing selected, and 9 in the six letters of "abcdef" becomes 6,
// which leaves no room for a length.
TEST_F(TextEditTest, SelectionAndKeyboardTypeFromTheFactory) {
  struct Case {
    const char16_t* call;
    const char* text;
    bool autoSelect;
    int keyboardType, selStart, selLength;
  } cases[] = {
      {u"e := main.addTextEdit('phone', '+4930123', ktPhonePad, 1, 4);", "+4930123", false,
       ktPhonePad, 1, 4},
      {u"e := main.addTextEdit('code', 'abc', ktNumberPad, 2);", "abc", false, ktNumberPad, 2, 0},
      {u"e := main.addTextEdit('plain', 'hello');", "hello", true, ktDefault, 0, 0},
      {u"e := main.addTextEdit('x', 'q', 'name', 'text', ktURL, -1, 2);", "text", false, ktURL, 0,
       0},
      {u"e := TTextEdit.Create(main, 'made', 'abcdef', ktEmailAddress, 9, 9);", "abcdef", false,
       ktEmailAddress, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.call));
    // The reads are appended to the case's own script, so both run as one program and the results
    // come back in its variables.
    Run(std::u16string(c.call) + u"a := e.autoSelect; k := e.keyboardType; t := e.Text;\n"
                                 u"s := e.selectionStart; l := e.selectionLength;");
    EXPECT_EQ(common::Utf16ToUtf8(fParser->GetVar(u"t").ToText()), c.text);
    EXPECT_EQ(fParser->GetVar(u"a").AsBoolean(), c.autoSelect);
    EXPECT_EQ(fParser->GetVar(u"k").AsInteger(), c.keyboardType);
    EXPECT_EQ(fParser->GetVar(u"s").AsInteger(), c.selStart);
    EXPECT_EQ(fParser->GetVar(u"l").AsInteger(), c.selLength);
  }
}

TEST_F(TextEditTest, TheDefaultEditSelectsItsWholeTextOnEveryFocus) {
  TTextEdit& edit = Make<TTextEdit>(u"e", u"hello world");
  TTextEdit& other = Make<TTextEdit>(u"o", u"x", ktDefault, 0, 0);
  // The second round shows that auto-select is not used up by the first focus. Setting the start
  // to 3 drops the selection, and returning from the other edit selects all 11 characters again.
  for (int round = 0; round < 2; ++round) {
    edit.setFocus();
    EXPECT_EQ(edit.selectionStart(), 0);
    EXPECT_EQ(edit.selectionLength(), 11);
    edit.SetselectionStart(3);
    EXPECT_EQ(edit.selectionLength(), 0);
    other.setFocus();
    EXPECT_EQ(other.selectionLength(), 0) << "made with a selection: no auto-select";
  }
}

TEST_F(TextEditTest, KeysEnterCtrlAAndOnChanged) {
  struct Case {
    const char* name;
    bool returnHandler;
    std::function<void()> keys;
    std::string text;
    std::string log;
  } cases[] = {
      {"typing raises onChanged per character", false, [this] { Type("AB1"); }, "ab1",
       "changed changed changed "},
      {"Enter without a handler is left to the edit", false, [this] { Press(0x0D); }, "", ""},
      {"Enter with a handler runs it and goes no further", true, [this] { Press(0x0D); }, "",
       "select "},
      {"Ctrl+A selects the whole text and is consumed", false,
       [this] {
         // Z replaces the selected "xy", which leaves "z". Three changes are logged for X, Y and
         // Z, so Ctrl+A itself raises none and types nothing.
         Type("XY");
         Press('A', platform::ui::ScCtrl);
         Type("Z");
       },
       "z", "changed changed changed "},
      {"Shift types capitals; BkSp deletes", false,
       [this] {
         // The text goes from "Q" to "Qw" and back to "Q". Deleting is a change as well, hence
         // three events.
         Press('Q', platform::ui::ScShift);
         Type("W");
         Press(platform::ui::VkBack);
       },
       "Q", "changed changed changed "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The explicit selection 0, 0 turns auto-select off, so the focus leaves typed text alone.
    TTextEdit& edit = Make<TTextEdit>(u"e", u"", ktDefault, 0, 0);
    edit.onChanged = Event(u"Changed");
    // The shared Selected handler stands in for a return handler, so "select " in the log means
    // that Enter was handled.
    if (c.returnHandler)
      edit.OnReturnKeyPressed = Event(u"Selected");
    ClearLog();
    edit.setFocus();
    c.keys();
    EXPECT_EQ(common::Utf16ToUtf8(edit.Text()), c.text);
    EXPECT_EQ(Log(), c.log);
    fInterf.Clear();
  }
}

// Ctrl+A is the user's selection, told to screen readers as the edit's own keys are; a script's
// selectAll is a program's, which readers read when they next look.
TEST_F(TextEditTest, TheSelectionCtrlAMakesIsToldAndAScriptsIsNot) {
  TTextEdit& edit = Make<TTextEdit>(u"e", u"", ktDefault, 0, 0);
  edit.setFocus();
  Type("XY");
  fWindow.Form.Log().Clear();
  // The whole text gets selected, yet no line may appear in the accessibility log, because the
  // call comes from code.
  edit.selectAll();
  EXPECT_TRUE(fWindow.Form.Log().Lines().empty());
  edit.SetText(u"XY"); // the caret back at the start
  fWindow.Form.Log().Clear();
  // The same selection made by the user gives two lines: the caret at 2, the end of "XY", and the
  // range 0-2.
  Press('A', platform::ui::ScCtrl);
  EXPECT_EQ(fWindow.Form.Log().Lines(),
            (std::vector<std::string>{"caret Edit: 2", "selection Edit: 0-2"}));
}

TEST_F(TextEditTest, TextWritesRaiseOnChangedButTheConstructorsTextDoesNot) {
  // n counts the handler's calls and is copied after each step. It is 0 once the edit exists, 1
  // after the first write of 'second', and still 1 after the same text is written again.
  Run(u"procedure Changed(Sender: TObject); begin n := n + 1; end;\n"
      u"n := 0; e := main.addTextEdit('e', 'first'); e.onChanged := @Changed;\n"
      u"a := n; e.Text := 'second'; b := n; e.Text := 'second'; c := n;");
  EXPECT_EQ(fParser->GetVar(u"a").AsInteger(), 0);
  EXPECT_EQ(fParser->GetVar(u"b").AsInteger(), 1);
  EXPECT_EQ(fParser->GetVar(u"c").AsInteger(), 1) << "the same text is no change";
}

TEST_F(TextEditTest, MaxLengthReadOnlyAndPassword) {
  TTextEdit& edit = Make<TTextEdit>(u"e", u"", ktDefault, 0, 0);
  // The limit of 3 holds for typing, so D and E are dropped.
  edit.SetmaxLength(3);
  edit.setFocus();
  Type("ABCDE");
  EXPECT_EQ(edit.Text(), u"abc");
  edit.SetText(u"a longer text from code");
  EXPECT_EQ(edit.Text(), u"a longer text from code") << "code is not limited";
  // Read-only stops both the typed letter and the deletion, but not code: the later
  // SetText("pin1") still takes effect.
  edit.SetreadOnly(true);
  Type("Z");
  Press(platform::ui::VkBack);
  EXPECT_EQ(edit.Text(), u"a longer text from code");
  edit.SetText(u"pin1");
  // The mask also covers what assistive technology reads, one asterisk for each of the four
  // characters. Switching it off brings the text back.
  edit.SetPassword(true);
  EXPECT_TRUE(edit.Password());
  EXPECT_EQ(edit.Obj()->Accessible().value, "****");
  edit.SetPassword(false);
  EXPECT_FALSE(edit.Password());
  EXPECT_EQ(edit.Obj()->Accessible().value, "pin1");
}

TEST_F(TextEditTest, MeasuringFollowsTheMaximumLength) {
  const auto& metrics = platform::ui::DefaultFontMetrics();
  struct Case {
    int maxLength;
    // A positive maximum is measured with five letters to spare: 4 gives 9 and 1 gives 6. Zero and
    // negative values mean no limit and are measured as 32.
    size_t letters;
  } cases[] = {{4, 9}, {0, 32}, {-3, 32}, {1, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLength);
    TTextEdit& edit = Make<TTextEdit>(u"e");
    // The field of the platform edit is set directly, so UpdateSize has to be called for the new
    // width. It comes to that many letters O plus 16, and the height is one line of text plus 10.
    edit.EditObj().MaxLength = c.maxLength;
    edit.UpdateSize();
    const int size = edit.GetfontSize();
    EXPECT_EQ(edit.MinWidth(), metrics.TextWidth(std::string(c.letters, 'O'), size) + 16);
    EXPECT_EQ(edit.MinHeight(), metrics.TextHeight(size) + 10);
    fInterf.Clear();
  }
}

TEST_F(TextEditTest, CaptionNamesTheEditSilentlyAndDescriptionIsAnnounced) {
  TTextEdit& edit = Make<TTextEdit>(u"e");
  // The caption must leave this count unchanged, while the description must raise it. The ASSERT
  // also makes sure that the log has a last entry before back() is called.
  const size_t before = fWindow.Form.Log().Events().size();
  edit.SetCaption(u"Phone number");
  EXPECT_EQ(edit.Obj()->Accessible().name, "Phone number");
  EXPECT_EQ(fWindow.Form.Log().Events().size(), before);
  edit.SetDescription(u"digits only");
  EXPECT_EQ(edit.Obj()->Accessible().description, "digits only");
  ASSERT_GT(fWindow.Form.Log().Events().size(), before);
  EXPECT_EQ(fWindow.Form.Log().Events().back().kind, platform::ui::AccEventKind::DescriptionChange);
}

// The low byte is the key, and 0x2000, 0x4000 and 0x8000 stand for Shift, Ctrl and Alt. Thus 24659
// is 0x6053: Ctrl, Shift and the key S. Only the low 16 bits are kept, so 65536 + 32768 + 116
// becomes 0x8074, Alt+F5. Code 7 has no name: it is kept, but the text is empty.
TEST_F(TextEditTest, ShortCutEditShowsTheCodesText) {
  struct Case {
    const char16_t* script;
    const char* text;
    int code;
  } cases[] = {
      {u"s := main.addShortCutEdit('k', 24659);", "Ctrl+Shift+S", 0x6053},
      {u"s := main.addShortCutEdit('k', 0);", "", 0},
      {u"s := main.addShortCutEdit('k');", "", 0},
      {u"s := main.addShortCutEdit('k', 0); s.shortcut := 65536 + 32768 + 116;", "Alt+F5", 0x8074},
      {u"s := main.addShortCutEdit('k', 4294967295 + 1 + 46);", "Del", 46},
      {u"s := TShortCutEdit.Create(main, 'k', 16384 + 32768 + 8192 + 188);", "Ctrl+Alt+Shift+,",
       0xE0BC},
      {u"s := main.addShortCutEdit('k', 7);", "", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.script));
    Run(std::u16string(c.script) + u"t := s.Text; c := s.shortcut; r := s.readOnly;"
                                   u"m := s.maxLength; a := s.autoSelect;");
    EXPECT_EQ(common::Utf16ToUtf8(fParser->GetVar(u"t").ToText()), c.text);
    EXPECT_EQ(fParser->GetVar(u"c").AsInteger(), c.code);
    // These settings hold however the edit was made: read-only, a maximum length of 30 and no
    // auto-select.
    EXPECT_TRUE(fParser->GetVar(u"r").AsBoolean());
    EXPECT_EQ(fParser->GetVar(u"m").AsInteger(), 30);
    EXPECT_FALSE(fParser->GetVar(u"a").AsBoolean());
  }
  TShortCutEdit& edit = Make<TShortCutEdit>(u"k", 0x4041);
  edit.onChanged = Event(u"Changed");
  edit.setFocus();
  Type("XY");
  EXPECT_EQ(edit.Text(), u"Ctrl+A") << "the user cannot type into it";
  // The new code changes the shown text from Ctrl+A, which raises onChanged once. The typing
  // before it raised nothing.
  edit.Setshortcut(0x2041);
  EXPECT_EQ(Log(), "changed ");
}

// Needs nothing beyond WidgetTest. Dates are written as day numbers throughout, with 45306 as the
// usual start and 45292 to 45657 as the limits.
class DateEditTest : public WidgetTest {};

TEST_F(DateEditTest, DatesInsideAndOutsideTheLimits) {
  // A refused date's error names the limit as the user's locale writes dates.
  struct Case {
    const char16_t* script;
    const char* error; // followed by the limit's text, when there is a limit
    // Zero means that the message names no limit.
    double limit;
    double date;
  } cases[] = {
      {u"d := main.addDateEdit('d', 45306, 45292, 45657);", "no error", 0, 45306},
      {u"d := main.addDateEdit('d', 45306, 45292, 45657); d.Date := 45809;",
       "Date exceeds maximum of ", 45657, 45306},
      {u"d := main.addDateEdit('d', 45306, 45292, 45657); d.Date := 45000;",
       "Date is less than minimum of ", 45292, 45306},
      {u"d := main.addDateEdit('d', 45306); d.Unix := 0;", "no error", 0, 25569},
      {u"d := main.addDateEdit('d', 45306, 45292, 45657); d.Unix := 0;",
       "Date is less than minimum of ", 45292, 45306},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.script));
    // The script assigns d before the line that may fail, so the edit can be fetched even after an
    // error, and a refused write must leave 45306 in place.
    const std::string error = RunError(c.script);
    auto* edit = dynamic_cast<TDateEdit*>(fParser->GetVar(u"d").AsObject());
    ASSERT_NE(edit, nullptr);
    // The limit's text comes from the edit's own picker, so the comparison holds under any locale.
    EXPECT_EQ(error, c.error + (c.limit > 0 ? edit->Picker().Text(c.limit) : std::string()));
    EXPECT_EQ(edit->Date(), c.date);
    fInterf.Clear();
  }
  EXPECT_NE(RunError(u"d := main.addDateEdit('d', 45809, 45292, 45657);"), "no error")
      << "a date past the factory's own limits";
  // Unix time is the number of days since 25569 times 86400: 45306 - 25569 = 19737 days, which
  // gives 1705276800. Setting Unix to 0 therefore gave the date 25569 above.
  Run(u"d := main.addDateEdit('d', 45306); u := d.Unix; x := d.minDate;");
  EXPECT_EQ(fParser->GetVar(u"u").AsInt64(), 1705276800);
  EXPECT_EQ(fParser->GetVar(u"x").AsDouble(), 0) << "no limit";
}

TEST_F(DateEditTest, UserChangesRaiseOnChangedAndReadOnlyKeepsItsOldMeaning) {
  TDateEdit& edit = Make<TDateEdit>(u"d", 45306, 45292, 45657);
  edit.onChanged = Event(u"Changed");
  edit.SetDate(45307);
  EXPECT_EQ(Log(), "") << "a write from code";
  edit.setFocus();
  // The Up key changes the date as a user would and raises onChanged once, unlike the SetDate
  // before it.
  fWindow.Form.Key(platform::ui::VkUp, KeyPhase::Down);
  EXPECT_EQ(Log(), "changed ");
  // readOnly reads true while the edit is enabled, even after false was written to it, and false
  // once the edit is disabled.
  Run(u"d := TDateEdit.Create(main, 'x'); d.readOnly := false; a := d.readOnly;"
      u"d.enabled := false; b := d.readOnly;");
  EXPECT_TRUE(fParser->GetVar(u"a").AsBoolean()) << "writes change nothing";
  EXPECT_FALSE(fParser->GetVar(u"b").AsBoolean()) << "reads give the enabled state";
}

TEST_F(DateEditTest, TheDateIsShownAndMeasuredInTheUsersLocaleFormat) {
  TDateEdit& edit = Make<TDateEdit>(u"d", 45306);
  EXPECT_EQ(edit.Picker().DateFormat, platform::ui::UserShortDateFormat());
  // A fixed format makes the expected text the same on any machine. It is set directly on the
  // picker, so UpdateSize must be called before measuring.
  edit.Picker().DateFormat = platform::ui::DateFormatFromPosix("%d.%m.%Y");
  EXPECT_EQ(edit.Picker().DateText(), "15.01.2024");
  edit.UpdateSize();
  const auto& metrics = platform::ui::DefaultFontMetrics();
  const int size = edit.Picker().FontSize();
  // The width is that of the date text with five more digits, plus 10; the height is one line plus
  // 8.
  EXPECT_EQ(edit.MinWidth(), metrics.TextWidth("15.01.202412345", size) + 10);
  EXPECT_EQ(edit.MinHeight(), metrics.TextHeight(size) + 8);
}

TEST_F(DateEditTest, OwnerMessages) {
  // An image stands for an owner that can hold no controls.
  TStubWidget& image = AddWidget(fInterf, u"img", platform::ui::ControlKind::Image);
  struct Case {
    // Each constructor is wrapped in a function, so it runs inside HostError, where its exception
    // is turned into text. The short-cut edit reports the message of TTextEdit. The scroll box is
    // tried with a null owner too and gives the same message.
    std::function<void()> make;
    const char* error;
  } cases[] = {
      {[&] { TTextEdit e(&image, u"x"); }, "Invalid aOwner parameter for TTextEdit constructor!"},
      {[&] { TShortCutEdit e(&image, u"x"); },
       "Invalid aOwner parameter for TTextEdit constructor!"},
      {[&] { TDateEdit e(&image, u"x"); }, "Invalid aOwner parameter for TDateEdit constructor!"},
      {[&] { TScrollBox e(&image, u"x"); }, "Invalid aOwner parameter for TScrollBox constructor!"},
      {[&] { TScrollBox e(nullptr, u"x"); },
       "Invalid aOwner parameter for TScrollBox constructor!"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HostError(c.make), c.error);
}

} // namespace
} // namespace qev::client
