// BX4: a dialog of 500 controls driven by its key handler: one navigation key (a focus move with
// its description and position), and a five-letter filter typed and committed (Shift and the
// first letter, four letters, Enter), reported per letter. Speech goes nowhere; the work of
// describing is done all the same.
#include "extension/dialogs/keyboardhook.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/dialogs/virtcontrols.support.h"
#include "extension/host/funcs.desktop.h"
#include "platform/win_sim.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace qev;
using namespace qev::ext;

constexpr int ControlCount = 500;

class TSilentDesktop final : public TDesktopShell {
public:
  bool ShellOpen(const std::string&) override { return false; }
  bool StartProcess(const std::string&, const std::vector<std::string>&) override { return false; }
  std::optional<TBrowser> DefaultBrowser() override { return std::nullopt; }
  void MessageBeep() override {}
};

TDialog* MakeDialog(bool filter) {
  TDialog* dialog = TDialog::Create(nullptr, "");
  dialog->SetFilter(filter);
  for (int i = 0; i < ControlCount; ++i) {
    const std::string kind = i % 3 == 0 ? "Track " : i % 3 == 1 ? "Send " : "Effect ";
    dialog->addLabel("l")->SetCaption(kind + std::to_string(i));
  }
  dialog->Show(false);
  return dialog;
}

// One navigation key: down and up, as the hook delivers them.
void BM_NavigationKey(benchmark::State& state) {
  platform::ScopedSimWindowSystem sim;
  TSilentDesktop desktop;
  TDesktopShell* previous = InstallDesktopShell(&desktop);
  TDialog* dialog = MakeDialog(false);
  std::int64_t keys = 0;
  for (auto _ : state) {
    DialogKeyDown(vk::Right, 0, true);
    DialogKeyDown(vk::Right, platform::KeyFlagReleased, false);
    ++keys;
  }
  benchmark::DoNotOptimize(dialog->indexFocused());
  if (dialog->indexFocused() != static_cast<int>(keys % ControlCount)) {
    state.SkipWithError("the focus did not move once per key");
  }
  state.SetItemsProcessed(keys);
  CancelAllDialogs();
  InstallDesktopShell(previous);
}
BENCHMARK(BM_NavigationKey)->Iterations(1000);

// A five-letter filter level ("track") typed into the dialog and committed, per letter; the
// level is then cancelled outside the timing.
void BM_FilterLetter(benchmark::State& state) {
  platform::ScopedSimWindowSystem sim;
  TSilentDesktop desktop;
  TDesktopShell* previous = InstallDesktopShell(&desktop);
  TDialog* dialog = MakeDialog(true);
  int shown = 0;
  for (auto _ : state) {
    dialog->TypedCharacter("t", true, false, false);
    dialog->TypedCharacter("r", false, false, false);
    dialog->TypedCharacter("a", false, false, false);
    dialog->TypedCharacter("c", false, false, false);
    dialog->TypedCharacter("k", false, false, false);
    dialog->CommitTypedFilter();
    state.PauseTiming();
    shown = dialog->countVisibleControls();
    dialog->cancelFilter(true);
    state.ResumeTiming();
  }
  if (shown != (ControlCount + 2) / 3) {
    state.SkipWithError("the filter kept the wrong controls");
  }
  state.SetItemsProcessed(state.iterations() * 5);
  CancelAllDialogs();
  InstallDesktopShell(previous);
}
BENCHMARK(BM_FilterLetter)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
