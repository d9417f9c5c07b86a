// The shell in a test: a simulated window system in virtual time, the client's runtime on the
// test's thread, folders of its own, the scripted session, a recording main interface and a
// desktop double. The library's state is process-wide; each test starts and leaves it empty.
#pragma once

#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/shell/glob.h"
#include "client/shell/glob.session.h"
#include "client/shell/main.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"
#include "tests/client/shell/fake_session.h"
#include "tests/client/shell/fake_shell_system.h"
#include "tests/client/shell/shell_state.h"
#include "tests/client/shell/stand_in_interface.h"
#include "tests/common/temp_folder.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qev::client::testing {

namespace fs = std::filesystem;

class ShellTest : public ::testing::Test {
protected:
  ShellTest() {
    StartShellState(fTemp.Path());
    SetLogClock(&sim.Clock());
    TGlobalsSetup& setup = GlobalsSetup();
    setup.Ui = &ui;
    setup.MakeSession = [this] {
      auto made = std::make_unique<TFakeSession>(ui, ShellSessionHost());
      made->KeyFolder = fTemp.Path() / "keys";
      made->StopsSeen = &sessionStops;
      session = made.get();
      if (OnSessionMade) {
        OnSessionMade();
      }
      return made;
    };
    setup.MakeMainInterface = [this](TMainForm& made) -> TShellMainInterface* {
      if (!WithMainInterface) {
        return nullptr;
      }
      main = new TStandInInterface("main", log, &made);
      return main;
    };
    setup.Trace = [this](std::string_view step) { steps.emplace_back(step); };
  }

  ~ShellTest() override {
    form.reset();
    EndShellState();
    SetLogClock(nullptr);
  }

  // The main window, with the globals it makes.
  TMainForm& MakeMainForm() {
    form = std::make_unique<TMainForm>();
    return *form;
  }

  // Runs the UI thread's queue until nothing waits in it (a bounded number of turns).
  void Drain() {
    for (int turn = 0; turn < 100 && ui.QueuedCount() > 0; ++turn)
      ui.ProcessMessages();
  }

  // Serves the UI thread and moves virtual time by a millisecond a turn until `done` holds, for
  // work of other threads (a transfer, a sign-in's poll); false after half a minute of real time
  // (a hang, not a timing).
  bool Pump(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      ui.ProcessMessages();
      if (done())
        return true;
      if (std::chrono::steady_clock::now() > giveUp)
        return false;
      sim.Clock().Advance(std::chrono::milliseconds(1));
    }
  }

  // Writes app.ini before the globals read it.
  void WriteAppIni(const std::string& text) {
    fs::create_directories(ToFsPath(TDirs.Config));
    std::ofstream(ToFsPath(TDirs.Config) / "app.ini", std::ios::binary) << text;
  }

  TConfigParam& AppParam(std::u16string_view section, std::u16string_view name) {
    return Globals().App->get(section).Get(name);
  }

  std::string LogText() const {
    return common::testing::ReadWholeFile(ToFsPath(TDirs.Log) / "qev.log");
  }

  common::testing::TTempFolder fTemp{"qev_shell_"};
  platform::ScopedSimWindowSystem sim;
  platform::ui::UiRuntime ui{sim.System()};
  TFakeShellSystem desktop;
  bool WithMainInterface = true;
  std::function<void()> OnSessionMade;
  // The last session made; gone once the main window's close has freed it.
  TFakeSession* session = nullptr;
  int sessionStops = 0;
  TStandInInterface* main = nullptr;
  std::vector<std::string> log;
  std::vector<std::string> steps;
  std::unique_ptr<TMainForm> form;
};

} // namespace qev::client::testing
