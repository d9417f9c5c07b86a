// Virtual dialogs over the simulated REAPER in virtual time: keys go through the installed
// keyboard hook as the window system delivers them, speech is collected as text, beeps counted,
// and script events are test functions registered by name.
#pragma once

#include "extension/dialogs/keyboardhook.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/dialogs/virtcontrols.support.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/reapersdk.h"
#include "extension/host/screenreader.h"
#include "extension/model/ureaper.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/extension/host/host_test_folder.h"

#include <chrono>
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qev::ext::testing {

using namespace std::chrono_literals;

// Stands in for the desktop: beeps are counted and opened addresses recorded, so a test reaches
// neither the sound device nor a browser. ShellOpen reports success, while StartProcess always
// reports failure.
class TDialogBeeps final : public TDesktopShell {
public:
  int Count = 0;
  std::vector<std::string> Opened;
  bool ShellOpen(const std::string& target) override {
    Opened.push_back(target);
    return true;
  }
  bool StartProcess(const std::string&, const std::vector<std::string>&) override { return false; }
  std::optional<TBrowser> DefaultBrowser() override { return std::nullopt; }
  void MessageBeep() override { ++Count; }
};

// The command system as the dialogs see it: named events, sections as numbers, accelerators
// from a table.
class TTestDialogHost : public TDialogHost {
public:
  // Filled by DialogTest::Event and read by GetEventMethod, so an event has to be registered
  // before something looks it up by name.
  std::map<std::string, TScriptEvent> Events;
  bool Training = false;
  // Keys (virtual-key code, with Ctrl as 0x10000) a section's accelerator table takes.
  std::map<TSection*, std::map<int, std::int32_t>> Accelerators;
  std::map<TSection*, std::vector<TSectionCommandInfo>> SectionCommands;
  // Keyed by command id alone; Shortcuts ignores the section, so one id has the same shortcuts in
  // every section.
  std::map<std::int32_t, std::vector<std::string>> CommandShortcuts;
  std::map<TSection*, std::string> Prefixes;
  std::vector<std::int32_t> Executed;
  // Made-up, distinct addresses with no object behind them: this host uses them only as map keys
  // and must not dereference them.
  TSection* Main = reinterpret_cast<TSection*>(0x1000);
  TSection* Dialogs = reinterpret_cast<TSection*>(0x2000);

  TScriptEvent GetEventMethod(TObject*, const std::string& name) override {
    // An empty name or "0" means no event and gives an empty function; any other unregistered name
    // throws, so a misspelt binding fails the test instead of passing silently.
    if (name.empty() || name == "0") {
      return {};
    }
    const auto found = Events.find(name);
    if (found == Events.end()) {
      throw std::runtime_error("Unknown procedure: " + name);
    }
    return found->second;
  }
  bool TrainingMode() override { return Training; }
  TSection* SectionMain() override { return Main; }
  TSection* SectionVirtualDialogs() override { return Dialogs; }
  // Indexing the map adds an empty entry for an unknown section, so the answer is an empty prefix
  // and not an error. Commands and Shortcuts work the same way.
  std::string CommandPrefix(TSection* section) override { return Prefixes[section]; }
  std::vector<TSectionCommandInfo> Commands(TSection* section) override {
    return SectionCommands[section];
  }
  std::vector<std::string> Shortcuts(TSection*, std::int32_t id) override {
    return CommandShortcuts[id];
  }
  std::string CommandText(TSection*, std::int32_t id) override {
    return id == 0 ? std::string() : "Custom: action " + std::to_string(id);
  }
  // A name matches with or without its leading underscore. Anything else goes through atoi, so
  // "40001" gives 40001 and an unknown name gives 0. Both reference parameters are left as they
  // came.
  std::int32_t ParseCommand(std::string& reference, TSection*& section) override {
    for (const TSectionCommandInfo& command : SectionCommands[section]) {
      if ("_" + command.Name == reference || command.Name == reference) {
        return command.Id;
      }
    }
    return std::atoi(reference.c_str());
  }
  // Executed also receives the commands that TranslateAccelerator takes, so a test sees both
  // routes in one list, in order.
  void CommandExecute(TSection*, std::int32_t id) override { Executed.push_back(id); }
  int TranslateAccelerator(TSection* section, const platform::Message& message) override {
    // GetKeyState is negative while Ctrl is held. Ctrl+S is therefore looked up as 0x53 | 0x10000
    // = 0x10053, and a plain S as 0x53; Shift and Alt make no difference.
    const int ctrl = platform::Windows().GetKeyState(0x11) < 0 ? 0x10000 : 0;
    const auto table = Accelerators.find(section);
    if (table == Accelerators.end()) {
      return 0;
    }
    const auto found = table->second.find(static_cast<int>(message.wParam) | ctrl);
    if (found == table->second.end()) {
      return 0;
    }
    // Only the key-down runs the command. Other messages for the same key still return 1, as
    // taken, so one press is recorded once.
    if (message.message == platform::WmKeyDown) {
      // What the section's action callback does for a menu command while a key is translated.
      MenuAccelerators().PendingCommand = found->second;
      Executed.push_back(found->second);
    }
    return 1;
  }
  void ShowComboBoxDialog(platform::Hwnd window) override { ComboBoxes.push_back(window); }
  bool FocusedListItemPoint(platform::Hwnd, int& x, int& y) override {
    // The point is written even when HasListItem is false; callers have to go by the return value.
    x = ListItemX;
    y = ListItemY;
    return HasListItem;
  }
  bool HasListItem = false;
  int ListItemX = 0;
  int ListItemY = 0;
  std::vector<platform::Hwnd> ComboBoxes;
};

// Builds the globals the dialogs rely on (desktop shell, REAPER API, language, settings, speech
// queue, dialog host) around simulated parts and takes them down again after each test. Tests send
// keys with Press, Down or Up, then read Said, Runs, Beeps or Host for the effects.
class DialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    RememberUiThread();
    fPreviousDesktop = InstallDesktopShell(&Beeps);
    Reaper = std::make_unique<sim::SimReaper>(sim::SimReaper::Options{"/opt/reaper", "/res", {}});
    ASSERT_TRUE(ImportReaperApi(Reaper->PluginInfo()));
    reaper::Initialize();
    lang = std::make_unique<TLang>();
    conf = std::make_unique<TConfigManager>("qev");
    TConfigSection& main = conf->Sections("main");
    main.RegisterParam("screenreader_enabled", cpBool, true);
    main.RegisterParam("beep_enabled", cpBool, true);
    TConfigSection& vd = conf->Sections("virtual_dialogs");
    // The stored value is the index into these names: 0 is "horizontal", 1 "vertical" and 2
    // "none". SetSetting takes that number.
    vd.RegisterParam("navigation_arrow", cpEnum, std::int32_t{0})
        .addEnums({"horizontal", "vertical", "none"});
    vd.RegisterParam("initial_volume_step", cpEnum, std::int32_t{0})
        .addEnums({"0.01 DB", "0.1 DB", "1 DB"});
    vd.RegisterParam("cyclic_movement", cpBool, true);
    vd.RegisterParam("use_quiet_mode", cpBool, false);
    SetScreenreaderMode(srComInterfaces);
    SetScreenreaderMuted(false);
    // Spoken text lands in Spoken instead of a screen reader; the second function does nothing
    // here.
    SpeechQueue = {[this](const std::string& text) { Spoken.push_back(text); }, [] {}};
    SetDialogHost(&Host);
    HostWindow = Sim.System().CreateWindowOfClass("REAPERTrackListWindow", "tracks", {});
    Sim.System().SetFocus(HostWindow);
    // Comes last, when the host, the settings and the focused window that the key handling needs
    // are in place.
    InstallKeyboardHook();
  }

  void TearDown() override {
    // Has to come first: cancelling dialogs may still need the host, the settings and the
    // language, which are released below.
    RemoveKeyboardHook(); // cancels every dialog left open
    SetDialogHost(nullptr);
    // The queue's function captures this fixture, so it must be dropped before the fixture is
    // destroyed.
    SpeechQueue = {};
    ScreenreaderDone();
    SetScreenreaderMode(srNone); // initialises again: its delay window goes with this test
    ScreenreaderDone();
    reaper::Finalize();
    conf.reset();
    lang.reset();
    Reaper.reset();
    // Beeps is a member and dies with the fixture, so the shell found in SetUp is put back.
    InstallDesktopShell(fPreviousDesktop);
  }

  void SetSetting(const std::string& key, const TConfigValue& value) {
    conf->Sections("virtual_dialogs").SetParams(key, value);
  }

  // A key pressed and released with the modifiers held around it, as the keyboard delivers it.
  void Press(int key, std::initializer_list<int> modifiers = {}) {
    for (int m : modifiers) {
      Sim.System().InjectKey(m, true);
    }
    Sim.System().InjectKey(key, true);
    Sim.System().InjectKey(key, false);
    // Released in reverse order, so for {Ctrl, Shift} Shift goes up first and Ctrl last.
    for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m) {
      Sim.System().InjectKey(*m, false);
    }
    // Handles the queued messages, so that a test can check the effects right after the call.
    Sim.System().RunUntilIdle();
  }
  // Leaves the key held until Up is called, for tests that look at the state between the two.
  void Down(int key) {
    Sim.System().InjectKey(key, true);
    Sim.System().RunUntilIdle();
  }
  void Up(int key) {
    Sim.System().InjectKey(key, false);
    Sim.System().RunUntilIdle();
  }
  void Type(const std::string& letters) {
    for (char c : letters) {
      // Virtual-key codes of letters equal their capitals, so 'a' is pressed as 0x41. Digits pass
      // unchanged, and a capital presses the same key as its small letter, without Shift.
      Press(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
  }

  // What was spoken since the last call, once the joining of muffled texts has ended.
  std::vector<std::string> Said() {
    Sim.System().RunFor(200ms);
    std::vector<std::string> said;
    // The swap empties Spoken, so each text is returned once; SaidText consumes it in the same
    // way.
    said.swap(Spoken);
    return said;
  }
  std::string SaidText() {
    std::string text;
    for (const std::string& line : Said()) {
      // Joined (muffled) texts start with the joining blank.
      text += (text.empty() ? "" : " | ") + Trim(line);
    }
    return text;
  }

  // A notify event the dialogs can bind by name; each run is recorded.
  void Event(const std::string& name, std::function<void(TEventCall&)> body = {}) {
    // Name and body are copied into the function, which may run long after Event returned. The run
    // is recorded before the body, so it counts even if the body throws. Registering a name again
    // replaces its event.
    Host.Events[name] = [this, name, body](TEventCall& call) {
      Runs.push_back(name);
      if (body) {
        body(call);
      }
    };
  }

  TDialog* NewDialog(const std::string& name = "test_dialog") {
    return TDialog::Create(nullptr, name);
  }

  TTestFolder Folder;
  // Members are destroyed in reverse order, so the simulated window system outlives Reaper, Host
  // and Beeps declared below it.
  platform::ScopedSimWindowSystem Sim;
  std::unique_ptr<sim::SimReaper> Reaper;
  TTestDialogHost Host;
  TDialogBeeps Beeps;
  platform::Hwnd HostWindow = nullptr;
  std::vector<std::string> Spoken;
  std::vector<std::string> Runs;

private:
  TDesktopShell* fPreviousDesktop = nullptr;
};

} // namespace qev::ext::testing
