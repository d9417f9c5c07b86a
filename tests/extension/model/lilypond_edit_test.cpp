// The LilyPond editor's model over a MIDI take of the simulated REAPER: the caret it restores,
// what F5 and closing do with and without changes, its caption and the undo point of its opening.
#include "extension/host/funcs.desktop.h"
#include "extension/model/lilypond.app.h"
#include "extension/model/lilypond.edit.h"
#include "platform/ui/driver.h"
#include "platform/ui/edit.h"
#include "model_fixture.h"

namespace qev::ext {
namespace {

class BeepCounter final : public TDesktopShell {
public:
  bool ShellOpen(const std::string&) override { return false; }
  bool StartProcess(const std::string&, const std::vector<std::string>&) override { return false; }
  std::optional<TBrowser> DefaultBrowser() override { return std::nullopt; }
  void MessageBeep() override { ++Beeps; }
  int Beeps = 0;
};

class LilypondEditorTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    fPrevious = InstallDesktopShell(&fShell);
  }
  void TearDown() override {
    InstallDesktopShell(fPrevious);
    LilypondApp.reset();
    ModelTest::TearDown();
  }

  void LoadTake(const std::string& name) {
    Load("<REAPER_PROJECT 0.1\n" +
         TrackText({"A"}, "    <ITEM\n      POSITION 0\n      LENGTH 4\n" +
                              (name.empty() ? std::string() : "      NAME " + name + "\n") +
                              "      <SOURCE MIDI\n        HASDATA 1 960 QN\n      >\n    >\n") +
         ">\n");
  }
  TTake& Take() { return *Project().tracks(0)->items(0)->takes(0); }

  TLilypondForm& Open(const std::string& stored) {
    if (!stored.empty()) {
      Take().SetLilyPondData(stored);
    }
    Take().showLilypondEditor();
    return *Take().LilypondEditor();
  }

  BeepCounter fShell;
  TDesktopShell* fPrevious = nullptr;
};

TEST_F(LilypondEditorTest, TheStoredCaretIsRestoredOnlyFromTwoNumbers) {
  LoadTake("song");
  struct Case {
    std::string Caret;
    int Column, Line;
  };
  const Case cases[] = {{"3:2", 3, 2}, {":5", 0, 0}, {"7", 0, 0}, {"a:2", 0, 0}, {"1:x", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Caret);
    Take().SetLilyPondData("2.24.1.0|english|h|d|" + c.Caret + "\r{ c }");
    TLilypondForm form(Take());
    EXPECT_EQ(form.CaretColumn(), c.Column);
    EXPECT_EQ(form.CaretLine(), c.Line);
    form.ReleaseTake();
  }
}

TEST_F(LilypondEditorTest, F5WithoutChangesTogglesPlaybackAndCompilesNothing) {
  LoadTake("song");
  TLilypondForm& form = Open("2.24.1.0|english|h|d|0:1\r\\relative { c' }");
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(form.Text(), "\\relative { c' }");
  EXPECT_TRUE(form.ShortcutPressed(TLilypondForm::ShortcutPlay));
  EXPECT_EQ(SimProject().PlayState, 1);
  EXPECT_TRUE(form.ShortcutPressed(TLilypondForm::ShortcutPlay));
  EXPECT_EQ(SimProject().PlayState, 0);
  ASSERT_EQ(fReaper.ActionsRun().size(), 2u);
  EXPECT_EQ(fReaper.ActionsRun()[0].Command, 40044);
  EXPECT_EQ(fShell.Beeps, 0);
  EXPECT_FALSE(form.ShortcutPressed(0x41));
}

// The window as the user meets it: the memo shows the notation's lines with the stored caret,
// typing reaches the text and marks it changed, F5 plays and Escape closes through the menu.
TEST_F(LilypondEditorTest, TheWindowsKeysEditPlayAndClose) {
  LoadTake("song");
  TLilypondForm& form = Open("2.24.1.0|english|h|d|1:1\r{\r}");
  auto* memo = dynamic_cast<platform::ui::Edit*>(form.Window().FocusedControl());
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->Text(), "{\n}");
  EXPECT_EQ(memo->SelStart(), 3); // the end of the second line
  EXPECT_EQ(form.Window().Text(), "song - LilyPond 2.24.1.0");
  platform::ui::TestDriver driver(form.Window());
  driver.Press(platform::ui::VkHome);
  driver.Press('C');
  driver.Press(platform::ui::VkReturn);
  EXPECT_EQ(form.Text(), "{\rc\r}");
  EXPECT_TRUE(form.Modified());
  EXPECT_EQ(form.CaretLine(), 2);
  EXPECT_EQ(form.CaretColumn(), 0);
  driver.Press(0x74); // F5: the changed text is compiled (a beep without LilyPond), then saved
  EXPECT_EQ(fShell.Beeps, 1);
  EXPECT_FALSE(form.Modified());
  driver.Press(0x74); // unchanged: REAPER plays
  ASSERT_EQ(fReaper.ActionsRun().size(), 1u);
  EXPECT_EQ(fReaper.ActionsRun()[0].Command, 40044);
  driver.Press(platform::ui::VkEscape);
  EXPECT_FALSE(form.Visible());
}

TEST_F(LilypondEditorTest, ChangesAreCompiledWithoutPlaybackOnCloseAndSaved) {
  LoadTake("song");
  TLilypondForm& form = Open("2.24.1.0|english|h|d|0:1\r{ c }");
  form.EditorChange("{ c d }");
  form.SetCaret(4, 0);
  // No LilyPond program: the compile is a beep, the notation is saved all the same.
  EXPECT_TRUE(form.ShortcutPressed(TLilypondForm::ShortcutCloseAlt));
  EXPECT_EQ(fShell.Beeps, 1);
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.Modified());
  EXPECT_TRUE(fReaper.ActionsRun().empty());
  TLilypondData data;
  ASSERT_TRUE(UnpackLilypondData(Take().lilyPondData(), data));
  EXPECT_EQ(data.Text, "{ c d }");
  EXPECT_EQ(data.Caret, "4:0");
  EXPECT_EQ(data.Version, "2.24.1.0");
  EXPECT_EQ(data.Date, LilypondDateText());
  // Closing again without changes compiles nothing.
  form.ShortcutPressed(TLilypondForm::ShortcutClose);
  EXPECT_EQ(fShell.Beeps, 1);
  // Showing it again keeps text and caret; an error's place moves the caret.
  EXPECT_EQ(Take().showLilypondEditor(3, 2), form.WindowHandle());
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(form.CaretColumn(), 2);
  EXPECT_EQ(form.CaretLine(), 1);
}

// Without a display the handle given out is the window system's window of the editor: it carries
// the caption, is shown and hidden with the editor, takes the user's close and goes with the take.
TEST_F(LilypondEditorTest, WithoutADisplayTheHandleIsTheWindowSystemsWindowOfTheEditor) {
  LoadTake("song");
  platform::SimWindowSystem& windows = fWindows.System();
  const std::uintptr_t handle = Take().showLilypondEditor();
  TLilypondForm& form = *Take().LilypondEditor();
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(form.WindowHandle(), handle);
  const auto window = reinterpret_cast<platform::Hwnd>(handle);
  EXPECT_EQ(windows.GetWindowName(window), form.Caption());
  ASSERT_FALSE(windows.ShowCalls().empty());
  EXPECT_EQ(windows.ShowCalls().back().Window, window);
  EXPECT_EQ(windows.ShowCalls().back().Command, 5);

  ASSERT_TRUE(windows.PostWindowMessage(window, 0x0010 /* the user's close */, 0, 0));
  windows.RunUntilIdle();
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(windows.ShowCalls().back().Command, 0);
  // Shown again: the same window.
  EXPECT_EQ(Take().showLilypondEditor(), handle);
  EXPECT_EQ(windows.ShowCalls().back().Command, 5);

  reaper::Finalize(); // the wrappers go, and the editor with its take's
  EXPECT_EQ(windows.GetWindowName(window), "");
  reaper::Initialize();
}

TEST_F(LilypondEditorTest, AnUntitledTakeWithoutNotationGetsAFreshHeaderInOneUndoPoint) {
  LoadTake("");
  const std::size_t points = SimProject().UndoPoints().size();
  TLilypondForm& form = Open("");
  EXPECT_EQ(form.Text(), "% Error parse data!");
  // No LilyPond program is set: the new notation has no version.
  EXPECT_EQ(form.Version(), "");
  EXPECT_EQ(form.Caption(), "_app_noname #1 - LilyPond ");
  EXPECT_EQ(SimProject().UndoPoints().size(), points + 1);
  TLilypondData data;
  ASSERT_TRUE(UnpackLilypondData(Take().lilyPondData(), data));
  EXPECT_EQ(data.Text, "% Error parse data!");
  EXPECT_EQ(data.Language, "english");
}

TEST_F(LilypondEditorTest, ANamedTakesCaptionCarriesTheStoredVersion) {
  LoadTake("song");
  TLilypondForm& form = Open("2.22.0.0|deutsch|h|d|0:0\r{ c }");
  EXPECT_EQ(form.Caption(), "song - LilyPond 2.22.0.0");
  EXPECT_EQ(form.Language(), "deutsch");
  EXPECT_EQ(form.Name().size(), 32u);
  EXPECT_EQ(form.CloseCaption(), "_app_close");
}

} // namespace
} // namespace qev::ext
