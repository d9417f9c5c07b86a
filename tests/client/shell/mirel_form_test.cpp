// The client's windows in virtual time: the main window's close with and without close_on_back,
// the main window coming back when the last other window closes, the keys that reach the
// interface's shortcut handler, the dialog keys left to a layout host, the centring in the work
// area, the status bar's click, activation and the keys the system sends a window.
#include "platform/files.h"
#include "platform/ui/driver.h"
#include "tests/client/shell/shell_fixture.h"

#include <gmock/gmock.h>

namespace qev::client::testing {
namespace {

using platform::ui::KeyPhase;
using platform::ui::TestDriver;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

constexpr int VkControl = 0x11, VkMenu = 0x12, VkF4 = 0x73;

class WindowsTest : public ShellTest {
protected:
  // An edit on the main window, with the focus, that records the keys that reach it.
  void FocusEditRecordingKeys(std::vector<int>& reached) {
    platform::ui::Control& edit =
        form->AddControl(form->MainPanel(), platform::ui::ControlKind::Edit);
    edit.OnKey = [&reached](platform::ui::Control&, int& key, KeyPhase phase) {
      if (phase == KeyPhase::Down)
        reached.push_back(key);
    };
    edit.SetFocus();
  }
};

// close_on_back off: signed in, the visible main window only hides its interface; on: the close
// runs the main interface's close, which ends the window's loop and frees the globals.
TEST_F(WindowsTest, TheMainWindowsCloseHidesOrEndsTheLoopByCloseOnBack) {
  MakeMainForm();
  session->SignedIn("someone");
  form->Show();
  AppParam(u"init", u"close_on_back").SetValue(Variant(false));
  ui.Queue([&] {
    form->Close();
    EXPECT_EQ(form->ModalResult(), 0);
    EXPECT_TRUE(Library().GlobalsMade);
    AppParam(u"init", u"close_on_back").SetValue(Variant(true));
    ui.Queue([&] { form->Close(); });
  });
  log.clear();
  form->RunAndShow();
  EXPECT_EQ(form->ModalResult(), 2);
  EXPECT_FALSE(Library().GlobalsMade);
  EXPECT_THAT(log, ElementsAre("main hide", "main close", "main detached", "main freed"));
}

// Not signed in, the close goes through whatever close_on_back says.
TEST_F(WindowsTest, WithoutASignInTheMainWindowClosesWhateverCloseOnBackSays) {
  MakeMainForm();
  form->Show();
  AppParam(u"init", u"close_on_back").SetValue(Variant(false));
  form->Close();
  EXPECT_EQ(form->ModalResult(), 2);
  EXPECT_FALSE(Library().GlobalsMade);
}

TEST_F(WindowsTest, ClosingTheLastVisibleOtherWindowBringsTheMainWindowBack) {
  MakeMainForm(); // made, not shown
  auto* first = new TMirelForm;
  auto* second = new TMirelForm;
  new TStandInInterface("first", log, first);
  new TStandInInterface("second", log, second);
  first->Show();
  second->Show();
  log.clear();
  first->Close();
  EXPECT_THAT(log, ElementsAre("first close", "first detached", "first close", "first freed"));
  log.clear();
  second->Close();
  EXPECT_THAT(log, ElementsAre("second close", "second detached", "second close", "main show",
                               "second freed"));
  ui.ProcessMessages(); // the windows' queued frees
}

TEST_F(WindowsTest, HidingAnotherWindowBringsTheMainWindowBackWhenNoneIsLeftVisible) {
  MakeMainForm();
  auto* dialog = new TMirelForm;
  new TStandInInterface("dialog", log, dialog);
  dialog->Show();
  log.clear();
  dialog->Hide();
  form->Show();
  form->Hide(); // the main window's own hide brings nothing back
  EXPECT_THAT(log, ElementsAre("main show", "main ready", "main show"));
}

// Activation: the main window shows its interface, and the active window's texts are the live
// regions announcements go to.
TEST_F(WindowsTest, TheActivatedWindowsTextsBecomeTheLiveRegions) {
  MakeMainForm();
  auto* dialog = new TMirelForm;
  new TStandInInterface("dialog", log, dialog);
  log.clear();
  form->Show();
  EXPECT_TRUE(form->Activated());
  dialog->Show();
  EXPECT_FALSE(form->Activated());
  EXPECT_TRUE(dialog->Activated());
  EXPECT_EQ(desktop.ForegroundForm(), dialog);
  EXPECT_THAT(log, ElementsAre("main ready", "main show"));
  dialog->accessibilityPolite().SetText("polite");
  ClientSpeech()->Text(u"hello", false, 0);
  EXPECT_EQ(dialog->accessibilityPolite().Text(), "hello");
}

TEST_F(WindowsTest, AModifierAloneNeverReachesTheShortcutHandlerAndATakenKeyGoesNoFurther) {
  MakeMainForm();
  form->Show();
  std::vector<int> reached;
  FocusEditRecordingKeys(reached);
  TestDriver driver(*form);
  log.clear();
  driver.Press(VkControl, platform::ui::ScCtrl);
  driver.Press(VkMenu, platform::ui::ScAlt);
  driver.Press('S', platform::ui::ScCtrl);
  main->TakesShortCuts = true;
  driver.Press('S', platform::ui::ScCtrl | platform::ui::ScShift);
  EXPECT_THAT(log, ElementsAre("main shortcut 16467 Ctrl+S", "main shortcut 24659 Ctrl+Shift+S"));
  EXPECT_THAT(reached, ElementsAre(VkControl, VkMenu, 'S'));
}

// A layout host that handles keys keeps Tab, the arrows and Enter; any other control leaves them
// to the form (Tab moves the focus, Enter presses the default button).
TEST_F(WindowsTest, TabAndEnterStayInALayoutHostThatHandlesKeys) {
  MakeMainForm();
  form->Show();
  platform::ui::Control& layout =
      form->AddControl(form->MainPanel(), platform::ui::ControlKind::HostLayout);
  layout.SetTabStop(true);
  std::vector<int> keys;
  layout.OnKey = [&](platform::ui::Control&, int& key, KeyPhase phase) {
    if (phase == KeyPhase::Down)
      keys.push_back(key);
  };
  platform::ui::Control& plain =
      form->AddControl(form->MainPanel(), platform::ui::ControlKind::HostLayout);
  plain.SetTabStop(true);
  auto& ok = form->Add<platform::ui::PushButton>(form->MainPanel());
  ok.Default = true;
  int pressed = 0;
  ok.OnClick = [&](platform::ui::Control&) { ++pressed; };
  TestDriver driver(*form);
  layout.SetFocus();
  driver.Press(platform::ui::VkTab);
  driver.Press(platform::ui::VkDown);
  driver.Press(platform::ui::VkReturn);
  EXPECT_EQ(form->FocusedControl(), &layout);
  EXPECT_EQ(pressed, 0);
  EXPECT_THAT(keys, ElementsAre(platform::ui::VkTab, platform::ui::VkDown, platform::ui::VkReturn));
  plain.SetFocus();
  driver.Press(platform::ui::VkTab);
  EXPECT_EQ(form->FocusedControl(), &ok);
  driver.Press(platform::ui::VkReturn);
  EXPECT_EQ(pressed, 1);
}

TEST_F(WindowsTest, AResizedWindowIsCentredInTheWorkAreaAndNeverPlacedOffItsLeftOrTop) {
  MakeMainForm();
  desktop.Area = {0, 0, 800, 600};
  log.clear();
  struct Case {
    int width, height, left, top;
  };
  for (const Case& c :
       {Case{400, 300, 200, 150}, Case{1000, 300, 0, 150}, Case{400, 700, 200, 0}}) {
    form->SetBounds({5, 5, c.width, c.height});
    EXPECT_EQ(form->Bounds(), (platform::ui::Rect{c.left, c.top, c.width, c.height}));
  }
  // Only a change of size lays the interface out again.
  form->SetBounds({9, 9, 400, 700});
  EXPECT_EQ(std::count(log.begin(), log.end(), "main relayout"), 3);
  AppParam(u"init", u"auto_centering_windows").SetValue(Variant(false));
  form->SetBounds({7, 8, 300, 200});
  EXPECT_EQ(form->Bounds(), (platform::ui::Rect{7, 8, 300, 200}));
}

TEST_F(WindowsTest, AClickOnTheStatusBarReportsItsPanelAndRightOfTheLastOneTheLastPanel) {
  MakeMainForm();
  form->Show();
  log.clear();
  for (const int x : {0, 49, 50, 149, 150, 175}) {
    form->statusBar().Mouse({platform::ui::MouseAction::Up, x, 5});
  }
  EXPECT_THAT(log, ElementsAre("main status bar 0", "main status bar 0", "main status bar 1",
                               "main status bar 2", "main status bar 2", "main status bar 2"));
  EXPECT_EQ(form->statusBar().FontSize(), 4);
}

// The keys the system sends a window reach its form; Alt+F4 is the system's close.
TEST_F(WindowsTest, KeysTheSystemSendsTheWindowReachItAndAltF4ClosesIt) {
  WithMainInterface = false;
  MakeMainForm();
  form->Show();
  EXPECT_EQ(form->Caption(), u"qevAr");
  std::vector<int> reached;
  FocusEditRecordingKeys(reached);
  platform::SimWindowSystem& system = sim.System();
  EXPECT_EQ(system.GetFocus(), form->WindowHandle());
  ui.Queue([&] {
    system.InjectKey('Q', true);
    system.InjectKey('Q', false);
    system.InjectKey(VkMenu, true);
    system.InjectKey(VkF4, true);
  });
  form->RunAndShow();
  EXPECT_EQ(form->ModalResult(), 2);
  EXPECT_THAT(reached, ElementsAre('Q', VkMenu));
  EXPECT_FALSE(Library().GlobalsMade);
}

// The display's close of the window (its close button, the window manager) is the window's own
// close: the main window's ends the loop, another window's brings the main window back.
TEST_F(WindowsTest, TheDisplaysCloseOfAWindowClosesItAsTheSystemsCloseDoes) {
  MakeMainForm();
  form->Show();
  auto* other = new TMirelForm();
  other->Show();
  ASSERT_TRUE(other->OnCloseRequest);
  ui.Queue([&] {
    other->OnCloseRequest(*other);
    EXPECT_FALSE(other->Visible());
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->ModalResult(), 0);
    ASSERT_TRUE(form->OnCloseRequest);
    form->OnCloseRequest(*form);
  });
  form->RunAndShow();
  EXPECT_EQ(form->ModalResult(), 2);
  EXPECT_FALSE(Library().GlobalsMade);
}

// The host program's browser emulation is set under the user's hive once; a value that already
// holds it is left alone.
TEST_F(WindowsTest, TheMainWindowSetsTheHostProgramsBrowserEmulationOnce) {
  const std::string key =
      "SOFTWARE\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION\\";
  const std::string program = std::filesystem::path(platform::ProgramFile()).filename().string();
  MakeMainForm();
  EXPECT_EQ(desktop.CurrentUser.ReadInteger(key, program), std::optional<uint32_t>(11001));
  EXPECT_EQ(desktop.CurrentUser.NumberWrites, 1);
  form.reset();
  MakeMainForm();
  EXPECT_EQ(desktop.CurrentUser.NumberWrites, 1);
}

} // namespace
} // namespace qev::client::testing
