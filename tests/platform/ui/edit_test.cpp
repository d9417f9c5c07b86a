// The single-line edit as a user types into it and a screen reader reads it back: characters as
// the system's text input gives them (any layout, the number pad, Unicode input), keys that a
// shortcut or a handler takes, and pasted text.
#include "platform/ui/clipboard.h"
#include "platform/ui/driver.h"
#include "platform/ui/edit.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace qev::platform::ui {
namespace {

constexpr int VkNumpad0 = 0x60, VkInsert = 0x2D;

// What a screen reader reads of the edit: its value in the accessible tree.
std::string SpokenValue(TestDriver& driver) {
  const std::string tree = driver.DumpTree();
  const std::size_t line = tree.find("Edit ");
  const std::size_t at = tree.find("value=\"", line);
  if (line == std::string::npos || at == std::string::npos) {
    return {};
  }
  const std::size_t start = at + 7;
  return tree.substr(start, tree.find('"', start) - start);
}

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
  InstallClipboard(previous);
}

} // namespace
} // namespace qev::platform::ui
