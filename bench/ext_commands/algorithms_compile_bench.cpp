// The compile of a large algorithms tree: 2,000 command scripts, 300 action scripts, 20
// definitions, 200 lists, 100 key-chain files, 50 modules and one keymap folder. Times the full
// compile from source (loaders included), the compile with every digest unchanged, and the
// start-up load of the installed program; the peak resident memory is reported as a counter.
#include "extension/commands/reacommands.algorithms.h"
#include "extension/commands/reacommands.bindings.h"
#include "extension/host/funcs.files.h"
#include "extension/host/glob.h"
#include "extension/host/reapersdk.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_reaper.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

using namespace qev;
using namespace qev::ext;
namespace fs = std::filesystem;

struct TTree {
  TTree() {
    Root = fs::temp_directory_path() / "qev-bench-algorithms";
    fs::remove_all(Root);
    TDirs.Logs = (Root / "logs").string();
    ImportReaperApi(Reaper.PluginInfo());
    const fs::path alg = Root / "base" / "algorithms";
    for (int i = 0; i < 300; ++i) {
      Write(alg / "actions" / "#def" / ("act" + std::to_string(i) + ".qev"),
            "say.text(\"action " + std::to_string(i) + "\");\r\n");
    }
    for (int i = 0; i < 20; ++i) {
      Write(alg / "actions" / "main" / ("act" + std::to_string(i) + ".def"),
            std::to_string(50000 + i * 3) + "-" + std::to_string(50002 + i * 3));
    }
    for (int i = 0; i < 2000; ++i) {
      const bool keymap = i % 10 == 0;
      Write(alg / "actions" / "main" / (keymap ? ".advanced" : "") /
                (std::to_string(40000 + i) + ".qev"),
            "$m\r\nint n = " + std::to_string(i) +
                ";\r\nif (n > 2) say.text(\"command \" + n);\r\n" +
                (i % 50 == 0 ? "say.text(m" + std::to_string(i / 50) + "());\r\n" : ""));
    }
    for (int i = 0; i < 200; ++i) {
      Write(alg / (i % 2 ? "cyclicswitchings" : "multipressing") / "main" /
                ("list" + std::to_string(i) + ".qev"),
            "40001\r\n40002 # second\r\n40003\r\n");
    }
    for (int i = 0; i < 100; ++i) {
      Write(alg / "multipressing" / "main" / ("k" + std::to_string(i) + ".keychains"),
            "40001+40002=40003\r\n40004=40005\r\n");
    }
    std::string includes;
    for (int i = 0; i < 50; ++i) {
      Write(alg / "modules" / "qev" / ("m" + std::to_string(i) + ".qev"),
            "string m" + std::to_string(i) + "() { return \"module " + std::to_string(i) +
                "\"; }\r\n");
      includes += "#include \"m" + std::to_string(i) + "\"\r\n";
    }
    Write(alg / "actions" / "main" / "modules.inc", includes);
    Write(alg / "version.qev", "1.0.0.0");
  }
  ~TTree() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  TAlgorithmsOptions Options(bool developer) const {
    TAlgorithmsOptions options;
    options.Base = (Root / "base").string();
    options.Algorithms = (Root / "base" / "algorithms").string();
    options.Modules = (Root / "base" / "modules").string();
    options.Languages = (Root / "base" / "languages").string();
    options.Configurations = (Root / "configurations").string();
    options.DeveloperMode = developer;
    options.AlgorithmsReady = [] { return true; };
    options.Bindings = [this](script::Engine& engine) {
      engine.AddLibrary(FrameLibrary());
      engine.Own().AddObject("sectionMain", const_cast<int*>(&Dummy), "TSection");
    };
    return options;
  }

  bool Compile(bool developer) const {
    TAlgorithms algorithms(Options(developer));
    TDefCommands definitions(Options(developer).Algorithms);
    TSourceContext context;
    context.DeveloperMode = developer;
    context.Algorithms = Options(developer).Algorithms;
    context.CyclicSwitchings = context.Algorithms + "/cyclicswitchings";
    context.Multipressing = context.Algorithms + "/multipressing";
    context.Keymap = "advanced";
    context.Parts = &algorithms;
    context.Definitions = &definitions;
    LoadActionScripts(context, "#def");
    TSectionSources(context, 0, nullptr).LoadAll("main", "main");
    return algorithms.Compile(developer, developer);
  }
  void ForgetCompiled() const {
    fs::remove_all(Root / "configurations");
    fs::remove_all(Root / "base" / "modules");
    fs::remove(Root / "base" / "qev.algorithms");
    fs::remove(Root / "base" / "advanced.algorithms");
  }

  platform::ScopedSimWindowSystem Windows;
  sim::SimReaper Reaper{{"/opt/reaper", "/res", {}}};
  fs::path Root;
  int Dummy = 0;
};

TTree& Tree() {
  static TTree tree;
  return tree;
}

void ReportPeak(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FullCompile(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Tree().ForgetCompiled();
    state.ResumeTiming();
    if (!Tree().Compile(true)) {
      state.SkipWithError("the compile failed");
      break;
    }
  }
  ReportPeak(state);
}
BENCHMARK(BM_FullCompile)->Unit(benchmark::kMillisecond);

void BM_UnchangedCompile(benchmark::State& state) {
  Tree().ForgetCompiled();
  if (!Tree().Compile(true)) {
    state.SkipWithError("the compile failed");
    return;
  }
  for (auto _ : state) {
    if (!Tree().Compile(true)) {
      state.SkipWithError("the compile failed");
      break;
    }
  }
  ReportPeak(state);
}
BENCHMARK(BM_UnchangedCompile)->Unit(benchmark::kMillisecond);

void BM_StartupLoad(benchmark::State& state) {
  Tree().ForgetCompiled();
  if (!Tree().Compile(true)) {
    state.SkipWithError("the compile failed");
    return;
  }
  for (auto _ : state) {
    if (!Tree().Compile(false)) {
      state.SkipWithError("the load failed");
      break;
    }
  }
  ReportPeak(state);
}
BENCHMARK(BM_StartupLoad)->Unit(benchmark::kMillisecond);

} // namespace
