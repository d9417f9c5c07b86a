// Message boxes and the clipboard as the client reaches them through the control layer.
#include "platform/ui/clipboard.h"
#include "platform/ui/dialogs.h"
#include "platform/win_sim.h"

#include <gtest/gtest.h>

namespace qev::platform::ui {
namespace {

TEST(DialogsTest, AMessageBoxShowsItsKindAndButtonsAndGivesTheAnswer) {
  ScopedSimWindowSystem scoped;
  // The cast holds because the scoped object above has put the simulated window system in place;
  // it gives access to the queued answers and the recorded boxes.
  auto& windows = static_cast<SimWindowSystem&>(Windows());
  struct Case {
    MessageIcon icon;
    MessageButtons buttons;
    unsigned type;
    int answer;
  };
  // The type is the sum of an icon part and a button part: a warning, 0x30, with OK and Cancel,
  // 0x01, makes 0x31.
  const Case cases[] = {
      {MessageIcon::Information, MessageButtons::Ok, 0x40, IdOk},
      {MessageIcon::Error, MessageButtons::Ok, 0x10, IdOk},
      {MessageIcon::Warning, MessageButtons::OkCancel, 0x31, IdCancel},
      {MessageIcon::Question, MessageButtons::YesNo, 0x24, IdNo},
      {MessageIcon::Question, MessageButtons::YesNoCancel, 0x23, IdYes},
      {MessageIcon::None, MessageButtons::Ok, 0x00, IdOk},
  };
  for (const Case& c : cases) {
    // The answer is queued before the box is shown, because ShowMessageBox returns only with an
    // answer.
    windows.QueueMessageBoxAnswer(c.answer);
    EXPECT_EQ(ShowMessageBox(nullptr, "Leave the room?", "Qev", c.icon, c.buttons), c.answer);
    const RecordedMessageBox shown = windows.MessageBoxes().back();
    EXPECT_EQ(shown.type, c.type);
    EXPECT_EQ(shown.text, "Leave the room?");
    EXPECT_EQ(shown.caption, "Qev");
  }
}

TEST(DialogsTest, TheClipboardKeepsTheLastTextAndAnInstalledOneTakesOver) {
  MemoryClipboard mine;
  Clipboard* const previous = InstallClipboard(&mine);
  EXPECT_FALSE(SystemClipboard().Text().has_value());
  EXPECT_TRUE(SystemClipboard().SetText("first"));
  EXPECT_TRUE(SystemClipboard().SetText("Привет, qev"));
  EXPECT_EQ(mine.Text(), "Привет, qev");
  // Installing returns the clipboard that was replaced. The earlier one must be back before mine
  // goes out of scope, or the system clipboard would refer to a dead object.
  EXPECT_EQ(InstallClipboard(previous), &mine);
  EXPECT_NE(&SystemClipboard(), &mine);
}

} // namespace
} // namespace qev::platform::ui
