// The single-line edit as a user types into it and a screen reader reads it back: characters as
// the system's text input gives them (any layout, the number pad, Unicode input), keys that a
// shortcut or a handler takes, and pasted text.
#include "platform/ui/clipboard.h"
#include "platform/ui/driver.h"
#include "platform/ui/edit.h"
#include "platform/ui/fontmetrics.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::platform::ui {
namespace {

// The digit n of the number pad is the key VkNumpad0 + n, so 4 is 0x64.
constexpr int VkNumpad0 = 0x60, VkInsert = 0x2D;

// What a screen reader reads of the edit: its value in the accessible tree.
std::string SpokenValue(TestDriver& driver) {
  const std::string tree = driver.DumpTree();
  const std::size_t line = tree.find("Edit ");
  const std::size_t at = tree.find("value=\"", line);
  // Searching from npos finds nothing and does no harm, so both searches can run before either
  // result is looked at. An edit without a value in the tree reads as empty.
  if (line == std::string::npos || at == std::string::npos) {
    return {};
  }
  // Seven is the length of the text value=" including its quotation mark. The value runs to the
  // next quotation mark, so the texts tried with this helper contain none.
  const std::size_t start = at + 7;
  return tree.substr(start, tree.find('"', start) - start);
}

// A form with one named, focused edit, so the keys a test presses go to it straight away. The
// members are built in the order they are declared: the form must come first, as the edit is added
// to it and the driver works on it.
class EditTest : public ::testing::Test {
protected:
  EditTest() {
    fEdit.SetBounds({10, 10, 200, 24});
    fEdit.SetAccName("Message", Announce::No);
    fEdit.SetFocus();
  }

  Form fForm;
  Edit& fEdit = fForm.Add<Edit>(fForm);
  TestDriver fDriver{fForm};
};

TEST_F(EditTest, TextTypedReachesTheEditAsTheSystemTypesIt) {
  struct Case {
    const char* name;
    std::function<void(TestDriver&)> type;
    std::string expected;
  };
  const Case cases[] = {
      {"the US layout, with Shift",
       [](TestDriver& d) {
         d.Press('H', ScShift);
         d.Press('I');
         d.Press(0xBC); // ","
       },
       "Hi,"},
      {"the number pad",
       [](TestDriver& d) {
         // PressTyping takes the key, the modifiers and the text the system makes of them. The
         // text is what must appear, so the key G with "П" types the Russian letter.
         d.PressTyping(VkNumpad0 + 4, 0, U"4");
         d.PressTyping(VkNumpad0 + 2, 0, U"2");
       },
       "42"},
      {"a Russian layout: its letters on the keys of the Latin ones",
       [](TestDriver& d) {
         d.PressTyping('G', ScShift, U"П");
         d.PressTyping('H', 0, U"р");
         d.PressTyping('B', 0, U"и");
       },
       "При"},
      {"Unicode input with no key, beyond the first plane too",
       [](TestDriver& d) { d.Type(U"né 𝄞"); }, "né 𝄞"},
      {"control characters of a text input are left to their keys",
       [](TestDriver& d) { d.Type(U"a\tb\r\x7F"); }, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fEdit.SetText("");
    c.type(fDriver);
    EXPECT_EQ(fEdit.Text(), c.expected);
    // The edit's own text and what a reader gets are checked separately, as one could be right
    // while the other is stale.
    EXPECT_EQ(SpokenValue(fDriver), c.expected);
  }
}

TEST_F(EditTest, AKeyTakenBeforeTheEditTypesNothingAndAKeyLeftToItTypesOnce) {
  int sent = 0;
  Action& send = fForm.AddAction({});
  send.ShortCut = ScCtrl | 'S';
  send.OnExecute = [&](Action&) { ++sent; };
  fEdit.OnKey = [](Control&, int& key, KeyPhase) {
    if (key == 'Q') {
      key = 0;
    }
  };
  // The key comes with the control character that Ctrl+S produces. The shortcut takes the key, and
  // that character must not end up in the text either.
  fDriver.PressTyping('S', ScCtrl, U"\x13"); // a shortcut
  fDriver.PressTyping('Q', 0, U"й");         // swallowed by the edit's handler
  fDriver.PressTyping('F', 0, U"а");         // typed, and only by its text
  fDriver.PressTyping(VkNumpad0 + 7, 0, U"7");
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(fEdit.Text(), "а7");
  EXPECT_EQ(SpokenValue(fDriver), "а7");
}

TEST_F(EditTest, OnKeyPressSeesEachTypedCharacterAndMaySwallowIt) {
  std::u32string seen;
  fEdit.OnKeyPress = [&](Edit&, char32_t& ch) {
    seen.push_back(ch);
    if (ch == U'-') {
      ch = 0;
    }
  };
  fDriver.Type(U"ё-ж");
  // OnKeyPress gets this as character 1 and lets it through, yet the edit does not insert it. The
  // hyphen is also among the characters seen, since it is recorded before it is zeroed.
  fDriver.Press('A', ScCtrl); // Ctrl+A is the edit's key: its control character
  EXPECT_EQ(seen, U"ё-ж\x01");
  EXPECT_EQ(fEdit.Text(), "ёж");
}

TEST_F(EditTest, PastedTextTakesTheClipboardsFirstLineWithinTheMaximumLength) {
  MemoryClipboard clipboard;
  Clipboard* previous = InstallClipboard(&clipboard);
  struct Case {
    const char* name;
    std::string clipboard;
    bool multiLine;
    int maxLength;
    int modifiers;
    int key;
    std::string expected;
  };
  const Case cases[] = {
      {"Ctrl+V in place of the selection", "Привет", false, 0, ScCtrl, 'V', "<Привет>"},
      {"Shift+Insert, the first line only", "one\r\ntwo", false, 0, ScShift, VkInsert, "<one>"},
      {"a memo keeps the lines", "one\r\ntwo\nthree", true, 0, ScCtrl, 'V', "<one\ntwo\nthree>"},
      {"the maximum length cuts the rest", "12345", false, 5, ScCtrl, 'V', "<123>"},
      {"control characters but the tab are left out", "a\x01\tb", false, 0, ScCtrl, 'V', "<a\tb>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fEdit.MultiLine = c.multiLine;
    fEdit.MaxLength = c.maxLength;
    // Only the x is selected, so the angle brackets show that the paste replaces the selection and
    // nothing around it. With a maximum of 5 the brackets use up 2, leaving room for 3 of the 5
    // digits: "<123>". A maximum of 0 sets no limit.
    fEdit.SetText("<x>");
    fEdit.SetSelStart(1);
    fEdit.SetSelLength(1);
    clipboard.SetText(c.clipboard);
    fDriver.Press(c.key, c.modifiers);
    EXPECT_EQ(fEdit.Text(), c.expected);
  }
  fEdit.ReadOnly = true;
  const std::string before = fEdit.Text();
  fDriver.Press('V', ScCtrl);
  EXPECT_EQ(fEdit.Text(), before);
  // The local clipboard is about to be destroyed, so the earlier one is put back first.
  InstallClipboard(previous);
}

// What the form told readers of the edit's text, caret and selection, in order.
std::vector<std::string> TextEvents(Form& form) {
  std::vector<std::string> lines;
  for (const std::string& line : form.Log().Lines()) {
    // Focus and name lines are left out; the order of the remaining ones is kept, as the cases
    // below compare it.
    if (line.starts_with("value ") || line.starts_with("caret ") ||
        line.starts_with("selection ")) {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST_F(EditTest, EveryMoveOfTheCaretAndChangeOfTheSelectionIsToldOnce) {
  struct Key {
    int key;
    int modifiers = 0;
  };
  struct Case {
    const char* name;
    int selStart, selLength; // before the keys, in "+7900"
    std::vector<Key> keys;
    int caret, selStart2, selLength2;
    std::vector<std::string> told;
  };
  // A selection set from code leaves the caret at its end: start 1 and length 3 put it at 4, so
  // Right has only the selection to tell. With Shift the other end stays fixed. Begun at 2,
  // Shift+Home selects 0-2 and Shift+End then 2-5. Several lines from one key come as text,
  // selection, caret.
  const Case cases[] = {
      {"Left from the end", 5, 0, {{VkLeft}}, 4, 4, 0, {"caret Edit: 4"}},
      {"Home", 3, 0, {{VkHome}}, 0, 0, 0, {"caret Edit: 0"}},
      {"End, and End again where the caret is",
       1,
       0,
       {{VkEnd}, {VkEnd}},
       5,
       5,
       0,
       {"caret Edit: 5"}},
      {"Left at the start moves nothing", 0, 0, {{VkLeft}}, 0, 0, 0, {}},
      {"Shift+Left twice selects back from the caret",
       5,
       0,
       {{VkLeft, ScShift}, {VkLeft, ScShift}},
       3,
       3,
       2,
       {"selection Edit: 4-5", "caret Edit: 4", "selection Edit: 3-5", "caret Edit: 3"}},
      {"Shift+Home, then Shift+End past where the selection was begun",
       2,
       0,
       {{VkHome, ScShift}, {VkEnd, ScShift}},
       5,
       2,
       3,
       {"selection Edit: 0-2", "caret Edit: 0", "selection Edit: 2-5", "caret Edit: 5"}},
      {"Left ends a selection at its start",
       1,
       3,
       {{VkLeft}},
       1,
       1,
       0,
       {"selection Edit: 1-1", "caret Edit: 1"}},
      {"Right ends it at its end, where the caret already is",
       1,
       3,
       {{VkRight}},
       4,
       4,
       0,
       {"selection Edit: 4-4"}},
      {"a character typed: the text, then the caret after it",
       5,
       0,
       {{'1'}},
       6,
       6,
       0,
       {"value Edit: +79001", "caret Edit: 6"}},
      {"Backspace over a selection: the text, the selection gone, the caret",
       1,
       4,
       {{VkBack}},
       1,
       1,
       0,
       {"value Edit: +", "selection Edit: 1-1", "caret Edit: 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fEdit.SetText("+7900");
    fEdit.SetSelStart(c.selStart);
    fEdit.SetSelLength(c.selLength);
    // Setting the text and selection may log lines of its own, so the log is emptied just before
    // the keys.
    fForm.Log().Clear();
    for (const Key& k : c.keys) {
      fDriver.Press(k.key, k.modifiers);
    }
    EXPECT_EQ(fEdit.Caret(), c.caret);
    EXPECT_EQ(fEdit.SelStart(), c.selStart2);
    EXPECT_EQ(fEdit.SelLength(), c.selLength2);
    EXPECT_EQ(TextEvents(fForm), c.told);
  }
}

TEST_F(EditTest, AClickFocusesTheEditWithTheCaretAtTheCharacterClicked) {
  PushButton& other = fForm.Add<PushButton>(fForm);
  other.SetBounds({10, 50, 80, 24});
  fEdit.SetText("+7900");
  // The focus is moved away first, so that the click has to bring it back and the focus line can
  // be seen.
  other.SetFocus();
  fForm.Log().Clear();
  // Just right of "+7", where the edit draws it (a small inset from its left edge).
  const int x = fEdit.Bounds().left + 3 + DefaultFontMetrics().TextWidth("+7", fEdit.FontSize());
  // One pixel past the end of "+7" is nearest to the place between 7 and 9, which is caret
  // position 2.
  fEdit.Mouse({MouseAction::Down, x + 1, fEdit.Bounds().top + 5});
  fEdit.Mouse({MouseAction::Up, x + 1, fEdit.Bounds().top + 5});
  EXPECT_TRUE(fEdit.Focused());
  // A click is no Tab: the whole text is not selected, however the edit selects on focus.
  EXPECT_EQ(fEdit.Caret(), 2);
  EXPECT_EQ(fEdit.SelLength(), 0);
  EXPECT_EQ(fForm.Log().Lines(),
            (std::vector<std::string>{"focus Edit: Message", "caret Edit: 2"}));
  // The form has two stops: the first Tab goes to the button, the second returns to the edit and
  // selects the 5 characters of "+7900".
  fDriver.Tab();
  fDriver.Tab();
  EXPECT_EQ(fEdit.SelLength(), 5) << "focused by Tab, the whole text is selected";
}

} // namespace
} // namespace qev::platform::ui
