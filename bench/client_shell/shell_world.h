// The client's world for the shell's benchmarks: its folders under a temporary root with an
// app.ini, the product's registrations, the simulated window system and the scripted session.
// The root goes when the world ends.
#pragma once

#include "client/cross_controls/funcs.iou.h"
#include "client/qevAr.services.h"
#include "client/services/config_manager.h"
#include "client/shell/Interf.main.h"
#include "client/shell/glob.session.h"
#include "client/shell/lib_qev.h"
#include "client/shell/main.h"
#include "common/utf.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"
#include "tests/client/shell/fake_session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace qev::client::bench {

inline constexpr const char* Login = "79001112233";

struct TShellBenchWorld {
  // `init` is more of app.ini's [init] section, each line ending in CR LF.
  TShellBenchWorld(const std::string& name, const std::string& init) {
    namespace fs = std::filesystem;
    Root = fs::temp_directory_path() / (name + std::to_string(std::random_device{}()));
    fs::remove_all(Root);
    InitDirs(FromFsPath(Root / "root"), u"", u"", u"",
             TSystemFolders{FromFsPath(Root / "program"), FromFsPath(Root / "appdata"),
                            FromFsPath(Root / "tmp")});
    TConfigManager::SetDefaultFolder(TDirs.Config);
    fs::create_directories(ToFsPath(TDirs.Config));
    std::ofstream(ToFsPath(TDirs.Config) / "app.ini", std::ios::binary)
        << "[init]\r\nversion=" << ClientVersionNumber << "\r\nlastauth=" << Login << "\r\n"
        << init;
    Ready = RegisterUnits(MakeClientServices());
    Library().MainInterfaceName = u"main";
    Library().LastLogin = common::Utf8ToUtf16(Login);
    TGlobalsSetup& setup = GlobalsSetup();
    setup.Ui = &Ui;
    setup.MakeSession = [this] {
      auto made = std::make_unique<testing::TFakeSession>(Ui, ShellSessionHost());
      made->KeyFolder = Root / "keys";
      return made;
    };
    setup.MakeMainInterface = [](TMainForm& form) { return MakeMainInterf(form); };
  }
  ~TShellBenchWorld() {
    GlobalsSetup() = TGlobalsSetup{};
    std::filesystem::remove_all(Root);
  }
  TShellBenchWorld(const TShellBenchWorld&) = delete;
  TShellBenchWorld& operator=(const TShellBenchWorld&) = delete;

  // Ends a start: the main window and the globals go, as the library's close leaves them.
  static void EndStart(std::unique_ptr<TMainForm>& form) {
    form.reset();
    DoneGlobals();
    FreeLeftForms();
  }

  void Pump(const std::function<bool()>& done) {
    for (int turn = 0; turn < 10000 && !done(); ++turn)
      Ui.ProcessMessages();
  }

  // Times starts of the main window up to `shown`; each start is then checked by `ran` (outside
  // the time) and ended. A start that fails the check ends the benchmark with `error`.
  using TStartCheck = std::function<bool(TMainForm&, TMainInterf*)>;
  void TimeStarts(benchmark::State& state, const TStartCheck& shown, const TStartCheck& ran,
                  const char* error) {
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      auto form = std::make_unique<TMainForm>();
      TMainInterf* main = dynamic_cast<TMainInterf*>(form->Interf());
      Pump([&] { return shown(*form, main); });
      state.SetIterationTime(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      const bool ok = ran(*form, main);
      EndStart(form);
      if (!ok) {
        state.SkipWithError(error);
        break;
      }
    }
  }

  platform::ScopedSimWindowSystem Sim;
  platform::ui::UiRuntime Ui{Sim.System()};
  std::filesystem::path Root;
  bool Ready = false;
};

inline TMainInterf* MainOf(TMainForm& form) {
  return dynamic_cast<TMainInterf*>(form.Interf());
}

} // namespace qev::client::bench
