// A script-driven interface built by a 300-line script that makes 100 controls, with the
// product's registrations on the simulated window system. Targets: from Start to icsDone (load,
// compile, run, the queued steps) under 3 ms; a restart (the compiled script run again over a
// cleared panel) to icsDone under 1 ms. Both check that the 100 controls are there. And a window
// opened from its cached package (1 MB, 50 files, a 2,000-line main script) to the main
// script's first run done under 10 ms, checked by what the script computed.
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/qevcontrols.h"
#include "client/cross_controls/text_manager.h"
#include "client/qevAr.services.h"
#include "client/shell/Interf.custom.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/Interf.gui.packages.h"
#include "client/shell/glob.session.h"
#include "client/shell/glob.h"
#include "client/shell/lib_qev.h"
#include "client/shell/mirel_form.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <random>
#include <memory>
#include <string>

namespace {

using namespace qev::client;
using Wall = std::chrono::steady_clock;

constexpr int Groups = 25; // a panel with a label, a button and a check box each

// Twelve lines per group: 300 lines.
std::u16string BuildingScript() {
  std::u16string text;
  for (int i = 1; i <= Groups; ++i) {
    const std::u16string n = qev::client::Variant(i).ToText();
    // The first group's comment line starts the totals instead.
    text += i == 1 ? u"made := 0; names := '';\n" : u"// group " + n + u"\n";
    text += u"g" + n + u" := self.addPanel('g" + n + u"');\n";
    text += u"g" + n + u".Caption := 'Group " + n + u"';\n";
    text += u"l" + n + u" := g" + n + u".addLabel('l" + n + u"');\n";
    text += u"l" + n + u".Caption := 'Label " + n + u"';\n";
    text += u"b" + n + u" := g" + n + u".addButton('b" + n + u"');\n";
    text += u"b" + n + u".Caption := 'Button " + n + u"';\n";
    text += u"c" + n + u" := g" + n + u".addCheckBox('c" + n + u"', true);\n";
    text += u"c" + n + u".Caption := 'Check " + n + u"';\n";
    text += u"c" + n + u".Checked := false;\n";
    text += u"made := made + 4;\n";
    text += u"names := names + 'g" + n + u" ';\n";
  }
  return text;
}

// A window whose content host is a layout control, as the client's windows have.
class TBenchForm : public TMirelForm {
public:
  TBenchForm() : fHost(&Add<TQevLayout>(*this)) { fHost->SetBounds({0, 0, 400, 300}); }
  qev::platform::ui::Control* Container() override { return fHost; }

private:
  qev::platform::ui::Control* fHost;
};

class TBenchInterf : public TCustomInterf {
public:
  TBenchInterf(TBenchForm& form, const std::u16string& source)
      : TCustomInterf(&form, u"dlgs_bench"), fText(source) {}
  bool LoadSource(const std::u16string& aName, bool aReset) override {
    TCustomInterf::LoadSource(aName, aReset);
    SetSource(fText);
    return true;
  }
  void BindScriptGlobals(THtScriptParser& aParser) override {
    TCustomInterf::BindScriptGlobals(aParser);
    aParser.SetObj(u"self", this);
  }

private:
  std::u16string fText;
};

struct TBenchWorld {
  TBenchWorld() {
    RegisterUnits(MakeClientServices());
    GlobalsSetup().Ui = &Ui;
  }
  ~TBenchWorld() { GlobalsSetup().Ui = nullptr; }
  // The headless form keeps a record of every accessibility event, and every control's free
  // scans it: left to grow over thousands of rebuilds, the record would be measured instead of
  // the interface. Emptied between rounds, outside the measured time.
  void ForgetAccessibilityEvents() { Form.Log().Clear(); }
  void RunToDone(TCustomInterf& interf) {
    while (interf.ICS() != icsDone || Ui.QueuedCount() > 0)
      Ui.ProcessMessages();
  }
  qev::platform::ScopedSimWindowSystem Sim;
  qev::platform::ui::UiRuntime Ui{Sim.System()};
  TBenchForm Form;
};

TBenchWorld& World() {
  static TBenchWorld world;
  return world;
}

// Kept apart so that an instruction count can be taken of exactly these.
[[gnu::noinline]] void StartToDone(TBenchWorld& world, TCustomInterf& interf) {
  interf.Start(u"main", TVariantDynArray{});
  world.RunToDone(interf);
}

[[gnu::noinline]] void RestartToDone(TBenchWorld& world, TCustomInterf& interf) {
  interf.Restart();
  world.RunToDone(interf);
}

int CountControls(const TContainer& box) {
  int count = box.Count();
  for (int i = 0; i < box.Count(); ++i)
    if (const auto* child = dynamic_cast<const TContainer*>(box.Child(i)))
      count += CountControls(*child);
  return count;
}

void BM_InterfaceStartToDone(benchmark::State& state) {
  TBenchWorld& world = World();
  const std::u16string script = BuildingScript();
  for (auto _ : state) {
    world.ForgetAccessibilityEvents();
    auto interf = std::make_unique<TBenchInterf>(world.Form, script);
    const auto start = Wall::now();
    StartToDone(world, *interf);
    state.SetIterationTime(std::chrono::duration<double>(Wall::now() - start).count());
    if (CountControls(*interf) != Groups * 4) {
      state.SkipWithError("the script did not build its 100 controls");
      break;
    }
  }
}
BENCHMARK(BM_InterfaceStartToDone)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_InterfaceRestartToDone(benchmark::State& state) {
  TBenchWorld& world = World();
  TBenchInterf interf(world.Form, BuildingScript());
  StartToDone(world, interf);
  for (auto _ : state) {
    world.ForgetAccessibilityEvents();
    const auto start = Wall::now();
    RestartToDone(world, interf);
    state.SetIterationTime(std::chrono::duration<double>(Wall::now() - start).count());
    if (CountControls(interf) != Groups * 4) {
      state.SkipWithError("the restart did not build its 100 controls");
      break;
    }
  }
}
BENCHMARK(BM_InterfaceRestartToDone)->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- A window from its cached package --------------------------------------------------------

constexpr int MainGroups = 500; // four lines each: a 2,000-line main script

// Four lines per group; the script leaves its total in the window's title.
std::u16string CachedMainScript() {
  std::u16string text = u"total := 0; names := '';\r\n";
  for (int i = 1; i <= MainGroups; ++i) {
    const std::u16string n = qev::client::Variant(i).ToText();
    if (i > 1)
      text += u"// group " + n + u"\r\n";
    text += u"v" + n + u" := " + n + u" * 3 + 1;\r\n";
    text += u"if v" + n + u" mod 2 = 0 then total := total + v" + n + u" else total := total - 1;\r\n";
    text += u"names := names + 'n';\r\n";
  }
  text += u"self.Title := IntToStr(total) + ' ' + IntToStr(Length(names));";
  return text;
}

int64_t CachedMainTotal() {
  int64_t total = 0;
  for (int64_t i = 1; i <= MainGroups; ++i)
    total += (i * 3 + 1) % 2 == 0 ? i * 3 + 1 : -1;
  return total;
}

// The package text: main.pas, then 49 units of filler to about a megabyte.
std::u16string CachedPackageText() {
  const std::u16string main = CachedMainScript();
  int mainLines = 1;
  for (char16_t c : main)
    mainLines += c == u'\n';
  std::u16string text = u"main.pas=" + qev::client::Variant(mainLines).ToText() + u"\r\n" + main;
  const std::u16string line = u"  if a[i] > limit then result := result + 'text of a line';";
  const size_t perUnit = ((1u << 20) - text.size()) / 49 / (line.size() + 2);
  for (int f = 1; f < 50; ++f) {
    text += u"\r\nunits/u" + qev::client::Variant(f).ToText() + u".pas=" +
            qev::client::Variant(int64_t(perUnit)).ToText();
    for (size_t i = 0; i < perUnit; ++i)
      text += u"\r\n" + line;
  }
  return text;
}

// The client's folders below a root of the run, and the package cached for the last sign-in.
struct TCachedPackage {
  TCachedPackage() {
    Root = std::filesystem::temp_directory_path() /
           ("qev_bench_cached" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(Root);
    InitDirs(FromFsPath(Root / "root"), u"", u"", u"",
             TSystemFolders{FromFsPath(Root / "program"), FromFsPath(Root / "appdata"),
                            FromFsPath(Root / "tmp")});
    Library().LastLogin = u"79001112233";
    const std::filesystem::path folder =
        ToFsPath(JoinPathU(TDirs.Cache, UserCacheSubPath(ShellClientContext(), u"")));
    std::filesystem::create_directories(folder);
    Ready = WriteCacheFile(folder / "dlgs_cached.cin", CachedPackageText()).empty() &&
            WriteCacheFile(folder / "dlgs_cached.cda", u"item=1\r\nother=2").empty();
    // A window's close frees it only from the client's list of open windows.
    Globals().Interfaces = std::make_unique<TOpenInterfaceList>();
  }
  ~TCachedPackage() {
    Globals().Interfaces.reset();
    std::filesystem::remove_all(Root);
  }
  std::filesystem::path Root;
  bool Ready = false;
};

// Kept apart so that an instruction count can be taken of exactly these.
[[gnu::noinline]] void CacheHitToFirstRun(TBenchWorld& world, TGuiInterf& interf) {
  interf.Packages().LoadCachedPackage(u"main");
  world.RunToDone(interf);
}

void BM_CacheHitToFirstRun(benchmark::State& state) {
  TBenchWorld& world = World();
  TCachedPackage cached;
  if (!cached.Ready) {
    state.SkipWithError("the cache could not be written");
    return;
  }
  const std::u16string expected = qev::client::Variant(CachedMainTotal()).ToText() + u" " +
                                  qev::client::Variant(int64_t{MainGroups}).ToText();
  for (auto _ : state) {
    world.ForgetAccessibilityEvents();
    auto* interf = new TGuiInterf(world.Form, u"dlgs_cached");
    const auto start = Wall::now();
    CacheHitToFirstRun(world, *interf);
    state.SetIterationTime(std::chrono::duration<double>(Wall::now() - start).count());
    const bool ran = interf->FromCache() && interf->Title() == expected &&
                     interf->Text().Names().size() == 50 && interf->Data() == u"item=1\r\nother=2";
    interf->Close(true);
    while (world.Ui.QueuedCount() > 0)
      world.Ui.ProcessMessages();
    if (!Globals().Interfaces->empty()) {
      state.SkipWithError("the window was not freed");
      break;
    }
    if (!ran) {
      state.SkipWithError("the cached package did not run its main script");
      break;
    }
  }
}
BENCHMARK(BM_CacheHitToFirstRun)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
