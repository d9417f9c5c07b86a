// The client's own sign-in screen with the product's registrations on the simulated window
// system over the scripted session. Targets: a start without a saved key until the sign-in
// screen is shown, its tree complete and the phone edit focused, under 20 ms; and the screen made
// again after a change of the language (as a stand-alone build offers it) until the language
// list has the focus again, under 10 ms. Each run checks what it waited for.
#include "client/cross_controls/CC.combobox.h"
#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/uplatform.h"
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
#include <random>
#include <string>

namespace {

using namespace qev::client;
using Wall = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* Login = "79001112233";

struct TScreensWorld {
  TScreensWorld() {
    Root =
        fs::temp_directory_path() / ("qev_bench_screens" + std::to_string(std::random_device{}()));
    fs::remove_all(Root);
    InitDirs(FromFsPath(Root / "root"), u"", u"", u"",
             TSystemFolders{FromFsPath(Root / "program"), FromFsPath(Root / "appdata"),
                            FromFsPath(Root / "tmp")});
    TConfigManager::SetDefaultFolder(TDirs.Config);
    fs::create_directories(ToFsPath(TDirs.Config));
    std::ofstream(ToFsPath(TDirs.Config) / "app.ini", std::ios::binary)
        << "[init]\r\nversion=" << ClientVersionNumber << "\r\nlastauth=" << Login
        << "\r\naccept_of_privacy=1\r\n";
    Ready = RegisterUnits(MakeClientServices());
    Library().MainInterfaceName = u"main";
    Library().LastLogin = qev::common::Utf8ToUtf16(Login);
    TGlobalsSetup& setup = GlobalsSetup();
    setup.Ui = &Ui;
    setup.MakeSession = [this] {
      auto made = std::make_unique<testing::TFakeSession>(Ui, ShellSessionHost());
      made->KeyFolder = Root / "keys";
      return made;
    };
    setup.MakeMainInterface = [](TMainForm& form) { return MakeMainInterf(form); };
  }
  ~TScreensWorld() {
    GlobalsSetup() = TGlobalsSetup{};
    fs::remove_all(Root);
  }
  void Pump(const std::function<bool()>& done) {
    for (int turn = 0; turn < 10000 && !done(); ++turn)
      Ui.ProcessMessages();
  }
  qev::platform::ScopedSimWindowSystem Sim;
  qev::platform::ui::UiRuntime Ui{Sim.System()};
  fs::path Root;
  bool Ready = false;
};

TScreensWorld& World() {
  static TScreensWorld world;
  return world;
}

TMainInterf* MainOf(TMainForm& form) {
  return dynamic_cast<TMainInterf*>(form.Interf());
}

// The screen's last control made: the tree is complete once it is there.
bool Complete(TMainInterf& main) {
  const auto* terms = dynamic_cast<const TContainer*>(main.find(u"terms"));
  return terms != nullptr && terms->find(u"accept_of_terms") != nullptr;
}

bool Focused(TMainInterf& main, std::u16string_view name) {
  TControl* control = main.find(name);
  if (control == nullptr)
    if (const auto* panel = dynamic_cast<const TContainer*>(main.find(u"content0")))
      control = panel->find(name);
  return control != nullptr && control->Obj() != nullptr && control->Obj()->Focused();
}

bool SignInShown(TMainForm& form, TMainInterf* main) {
  return main != nullptr && main->ICS() == icsDone && main->scriptName() == u"login" &&
         form.qev::platform::ui::Form::Visible() && Complete(*main) &&
         Focused(*main, u"edit_phone");
}

void BM_SignInScreenAfterStart(benchmark::State& state) {
  TScreensWorld& world = World();
  if (!world.Ready) {
    state.SkipWithError("the units did not register");
    return;
  }
  for (auto _ : state) {
    const auto start = Wall::now();
    auto form = std::make_unique<TMainForm>();
    TMainInterf* main = MainOf(*form);
    world.Pump([&] { return SignInShown(*form, main); });
    state.SetIterationTime(std::chrono::duration<double>(Wall::now() - start).count());
    const bool shown = SignInShown(*form, main);
    form.reset();
    DoneGlobals();
    FreeLeftForms();
    if (!shown) {
      state.SkipWithError("the sign-in screen was not shown with the phone edit focused");
      break;
    }
  }
}
BENCHMARK(BM_SignInScreenAfterStart)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SignInRestartAfterLanguageChange(benchmark::State& state) {
  TScreensWorld& world = World();
  if (!world.Ready) {
    state.SkipWithError("the units did not register");
    return;
  }
  auto form = std::make_unique<TMainForm>();
  Globals().Platform->SetLibraryForTesting(false);
  TMainInterf* main = MainOf(*form);
  main->Start(u"login", TVariantDynArray{});
  world.Pump([&] { return SignInShown(*form, main); });
  for (auto _ : state) {
    auto* panel = dynamic_cast<TContainer*>(main->find(u"content0"));
    auto* languages =
        panel != nullptr ? dynamic_cast<TComboBox*>(panel->find(u"languages")) : nullptr;
    if (languages == nullptr) {
      state.SkipWithError("the screen offers no language");
      break;
    }
    const int wanted = languages->ItemIndex() == 0 ? 1 : 0;
    const auto start = Wall::now();
    languages->SetItemIndex(wanted);
    if (main->ICS() == icsDone) {
      state.SkipWithError("the language change did not restart the screen");
      break;
    }
    const auto restarted = [&] {
      auto* box = dynamic_cast<TContainer*>(main->find(u"content0"));
      auto* list = box != nullptr ? dynamic_cast<TComboBox*>(box->find(u"languages")) : nullptr;
      return main->ICS() == icsDone && Complete(*main) && list != nullptr &&
             list->ItemIndex() == wanted && Focused(*main, u"languages");
    };
    world.Pump(restarted);
    state.SetIterationTime(std::chrono::duration<double>(Wall::now() - start).count());
    if (!restarted()) {
      state.SkipWithError("the screen did not come back on the language list");
      break;
    }
  }
  form.reset();
  DoneGlobals();
  FreeLeftForms();
}
BENCHMARK(BM_SignInRestartAfterLanguageChange)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
