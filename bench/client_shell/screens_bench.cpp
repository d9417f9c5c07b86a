// The client's own sign-in screen with the product's registrations on the simulated window
// system over the scripted session. Targets: a start without a saved key until the sign-in
// screen is shown, its tree complete and the phone edit focused, under 20 ms; and the screen made
// again after a change of the language (as a stand-alone build offers it) until the language
// list has the focus again, under 10 ms. Each run checks what it waited for.
#include "bench/client_shell/shell_world.h"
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

using bench::Login;
using bench::MainOf;

struct TScreensWorld : bench::TShellBenchWorld {
  TScreensWorld() : TShellBenchWorld("qev_bench_screens", "accept_of_privacy=1\r\n") {}
};

TScreensWorld& World() {
  static TScreensWorld world;
  return world;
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
  world.TimeStarts(state, SignInShown, SignInShown,
                   "the sign-in screen was not shown with the phone edit focused");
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
  bench::TShellBenchWorld::EndStart(form);
}
BENCHMARK(BM_SignInRestartAfterLanguageChange)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
