// The focus hook over the simulated window system: roles and names REAPER's windows get when the
// focus moves, and the accessible name that carried spoken text handed over between main views.
#include "extension/commands/reacommands.hooks.h"
#include "extension/host/screenreader.windows.h"
#include "tests/extension/commands/command_model_fixture.h"

namespace qev::ext::testing {
namespace {

// Records the names the accessible-name route of speech gives.
class TNameRecorder final : public TScreenReaderWindows {
public:
  std::vector<std::string> Log;
  platform::Hwnd FindJAWSWindow() override { return nullptr; }
  void SendCopyData(platform::Hwnd, platform::WParam, const std::string&) override {}
  void SendWindowMessage(platform::Hwnd, std::uint32_t, platform::WParam,
                         platform::LParam) override {}
  std::string ToAnsi(std::string_view utf8) override { return std::string(utf8); }
  // Only writes to the log and sets nothing on the simulated window. A name that
  // Sim.System().AccessibleName() reports in these tests was therefore put there by another route
  // than this recorder.
  void SetAccessibleName(platform::Hwnd window, const std::string& name) override {
    Log.push_back("accessible name of " + platform::Windows().GetWindowName(window) + ": \"" +
                  name + "\"");
  }
};

class FocusHook : public CommandModel {
protected:
  // The base fixture comes first, then the recorder replaces the installed screen reader windows
  // object; the one it replaces is kept so that TearDown can put it back.
  void SetUp() override {
    CommandModel::SetUp();
    fPrevious = SetScreenReaderWindows(&Names);
  }
  // Undoes SetUp in reverse, with the hooks removed while the recorder is still in place.
  // SpeechNameWindow lives outside the fixture, so a handle left in it would be carried into the
  // next test.
  void TearDown() override {
    RemoveHooks();
    SpeechNameWindow = nullptr;
    SetScreenReaderWindows(fPrevious);
    CommandModel::TearDown();
  }
  // Without a parent the window is a top-level one. Children are made in call order, and the tests
  // on button names rely on that order to put labels before their button.
  platform::Hwnd Window(std::string_view className, std::string_view title = {},
                        platform::Hwnd parent = nullptr) {
    return parent != nullptr ? Sim.System().CreateChildWindow(parent, className, title, {})
                             : Sim.System().CreateWindowOfClass(className, title, {});
  }

  TNameRecorder Names;

private:
  TScreenReaderWindows* fPrevious = nullptr;
};

TEST_F(FocusHook, MainViewsArePanesAndTheSpeechNameMovesBetweenThem) {
  const platform::Hwnd tracks = Window("REAPERTCPDisplay", "tracks");
  const platform::Hwnd time = Window("REAPERTimeDisplay", "time");
  const platform::Hwnd edit = Window("Edit", "edit");
  InstallHooks();
  Sim.System().SetFocus(tracks);
  EXPECT_EQ(Sim.System().AccessibleRole(tracks), platform::RolePane);
  // The text goes to the window that has the focus, which SpeechNameWindow then records; the hook
  // needs that record to know which window to blank at the next focus change.
  SpeakByAccessibleName("Track 1");
  ASSERT_EQ(SpeechNameWindow, tracks);

  Sim.System().SetFocus(time);
  EXPECT_EQ(Sim.System().AccessibleRole(time), platform::RolePane);
  // The old window keeps a blank, and the text is given again (as a repeat) to the new one.
  EXPECT_EQ(Sim.System().AccessibleName(tracks), std::optional<std::string>(" "));
  EXPECT_EQ(SpeechNameWindow, time);
  // The trailing space makes the repeated text differ from the "Track 1" given before.
  EXPECT_EQ(Names.Log.back(), "accessible name of time: \"Track 1 \"");

  // Leaving the main views: the name goes and the window is forgotten.
  Sim.System().SetFocus(edit);
  EXPECT_EQ(Sim.System().AccessibleRole(edit), std::nullopt);
  EXPECT_EQ(Sim.System().AccessibleName(time), std::optional<std::string>(" "));
  EXPECT_EQ(SpeechNameWindow, nullptr);

  // A window that is no main view loses the name property altogether.
  SpeakByAccessibleName("hello");
  // The recorder sets no property, so the next step puts the name on the window directly. Without
  // it the name would already be absent and the check after the focus change would prove nothing.
  ASSERT_EQ(SpeechNameWindow, edit);
  (void)Sim.System().CreateAccessibleProperties()->SetName(edit, "hello");
  Sim.System().SetFocus(tracks);
  EXPECT_EQ(Sim.System().AccessibleName(edit), std::nullopt);
  EXPECT_EQ(SpeechNameWindow, nullptr);
}

// A button gets a group name when two labels stand before it in a REAPERVirtWndDlgHost. The first
// label is the one used: "Metronome" and "Count-in" before "Off" give "Metronome: Off".
TEST_F(FocusHook, ButtonsOfVirtualWindowDialogsAreNamedAfterTheirGroup) {
  const platform::Hwnd host = Window("REAPERVirtWndDlgHost");
  Window("Static", "Metronome", host);
  Window("Static", "Count-in", host);
  const platform::Hwnd button = Window("Button", "Off", host);
  const platform::Hwnd lone = Window("Button", "Lone", host); // after a button, not a label
  const platform::Hwnd other = Window("Dialog");
  Window("Static", "Label", other);
  const platform::Hwnd elsewhere = Window("Button", "On", other);
  const platform::Hwnd longHost = Window("REAPERVirtWndDlgHost");
  // The label has 30 + 2 + 30 = 62 bytes, since the accented letter takes two. The cut at 49 bytes
  // leaves 30 + 2 + 17, so 17 of the closing letters remain; counting characters instead would
  // leave 18.
  Window("Static", std::string(30, 'g') + "\xC3\xA9" + std::string(30, 'h'), longHost);
  Window("Static", "x", longHost);
  const platform::Hwnd longButton = Window("Button", "OK", longHost);
  InstallHooks();

  EXPECT_EQ(FindVirtWndDlgHost(button), host);
  EXPECT_EQ(FindVirtWndDlgHost(lone), nullptr);
  EXPECT_EQ(FindVirtWndDlgHost(elsewhere), nullptr);
  // The names are read after the loop, when the focus has moved on, so this also shows that a
  // button keeps its name after losing the focus.
  for (const platform::Hwnd focused : {button, lone, elsewhere, longButton}) {
    Sim.System().SetFocus(focused);
  }
  EXPECT_EQ(Sim.System().AccessibleName(button), std::optional<std::string>("Metronome: Off"));
  EXPECT_EQ(Sim.System().AccessibleName(lone), std::nullopt);
  EXPECT_EQ(Sim.System().AccessibleName(elsewhere), std::nullopt);
  // At most 49 bytes of each text, never half a character.
  EXPECT_EQ(Sim.System().AccessibleName(longButton),
            std::optional<std::string>(std::string(30, 'g') + "\xC3\xA9" + std::string(17, 'h') +
                                       ": OK"));
}

TEST_F(FocusHook, UntitledDialogsAreNamedRecursivelyAndTheHooksInstallOnce) {
  const platform::Hwnd untitled = Window("#32770", "", MainHwnd);
  const platform::Hwnd inner = Window("#32770", "", untitled);
  const platform::Hwnd titled = Window("#32770", "Mixer", MainHwnd);
  const platform::Hwnd notDialog = Window("Edit", "", MainHwnd);
  const std::size_t before = Sim.System().HookCount();
  InstallHooks();
  InstallHooks();
  // Two hooks are added, one for messages and one for the focus, and the second InstallHooks call
  // adds none.
  EXPECT_EQ(Sim.System().HookCount(), before + 2);
  EXPECT_TRUE(FocusHookInstalled());
  EXPECT_EQ(Sim.System().AccessibleRole(MainHwnd), platform::RoleClient);
  EXPECT_EQ(Sim.System().AccessibleName(MainHwnd), std::nullopt);
  // An empty name is a value that was set, unlike std::nullopt, which means that no name was set
  // at all. The inner dialog shows that the walk goes below the first level of children.
  for (const platform::Hwnd dialog : {untitled, inner}) {
    EXPECT_EQ(Sim.System().AccessibleRole(dialog), platform::RoleGrouping);
    EXPECT_EQ(Sim.System().AccessibleName(dialog), std::optional<std::string>(""));
  }
  EXPECT_EQ(Sim.System().AccessibleRole(titled), platform::RoleGrouping);
  EXPECT_EQ(Sim.System().AccessibleName(titled), std::nullopt);
  EXPECT_EQ(Sim.System().AccessibleRole(notDialog), std::nullopt);
  RemoveHooks();
  EXPECT_EQ(Sim.System().HookCount(), before);
  EXPECT_FALSE(FocusHookInstalled());
}

// The message hook is in place before the accessibility object is needed, so it survives the
// exception: one hook is added instead of two, and posted messages still arrive.
TEST_F(FocusHook, AFailingAccessibilityObjectReachesInstallHooksAsAnErrorButMessagesAreHandled) {
  Sim.System().SetAccessibilityFails(true);
  const std::size_t before = Sim.System().HookCount();
  EXPECT_THROW(InstallHooks(), std::runtime_error);
  EXPECT_TRUE(MessageHookInstalled());
  EXPECT_FALSE(FocusHookInstalled());
  EXPECT_EQ(Sim.System().HookCount(), before + 1);
  // The peak travels as an integer in thousandths, so 750 arrives as 0.75.
  ASSERT_TRUE(platform::PostWindowMessage(MainHwnd, MsgPeakValues, 750, 0));
  Sim.System().RunUntilIdle();
  EXPECT_DOUBLE_EQ(TSectionCommon::PendingPeakLeft, 0.75);
  Sim.System().SetAccessibilityFails(false);
  // A later call adds just the missing focus hook, which brings the total to two and not three.
  InstallHooks();
  EXPECT_EQ(Sim.System().HookCount(), before + 2);
}

} // namespace
} // namespace qev::ext::testing
