// A script-driven interface built by a 300-line script that makes 100 controls, with the
// product's registrations on the simulated window system. Targets: from Start to icsDone (load,
// compile, run, the queued steps) under 3 ms; a restart (the compiled script run again over a
// cleared panel) to icsDone under 1 ms. Both check that the 100 controls are there.
#include "client/cross_controls/qevcontrols.h"
#include "client/qevAr.services.h"
#include "client/shell/Interf.custom.h"
#include "client/shell/glob.h"
#include "client/shell/lib_qev.h"
#include "client/shell/mirel_form.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"

#include <benchmark/benchmark.h>
#include <chrono>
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

} // namespace
