// The compile of algorithms trees of several shapes, each with the full compile from source
// (loaders included), the compile with every digest unchanged, and the start-up load of the
// installed program; the peak resident memory is reported as a counter. Every timed compile or
// load is checked: it succeeds and the program it gives has the tree's routines.
//
// Shapes (the benchmark's argument):
//   0  the large tree of the targets: 2,000 command scripts, 300 action scripts, 20 definitions,
//      200 lists, 100 key-chain files, 50 modules and one keymap folder;
//   1  few long scripts: 100 command scripts of 400 lines each, 5 modules;
//   2  many modules: 200 command scripts, 400 modules in chains of ten includes across
//      subfolders, a language file for every fourth.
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
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace qev;
using namespace qev::ext;
namespace fs = std::filesystem;

struct TTree {
  explicit TTree(int shape) : Shape(shape) {
    Root = fs::temp_directory_path() /
           ("qev-bench-algorithms-" + std::to_string(::getpid()) + "-" + std::to_string(shape));
    fs::remove_all(Root);
    TDirs.Logs = (Root / "logs").string();
    ImportReaperApi(Reaper.PluginInfo());
    const fs::path alg = Root / "base" / "algorithms";
    Write(alg / "version.qev", "1.0.0.0");
    if (shape == 1) {
      MakeLongScripts(alg);
    } else if (shape == 2) {
      MakeManyModules(alg);
    } else {
      MakeLargeTree(alg);
    }
  }

  void MakeLargeTree(const fs::path& alg) {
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
    WriteModules(alg, 50);
    Probe = "m49";
  }

  void MakeLongScripts(const fs::path& alg) {
    for (int i = 0; i < 100; ++i) {
      std::string text = "$m\r\nint n = " + std::to_string(i) + ";\r\n";
      for (int line = 0; line < 200; ++line) {
        const std::string v = "v" + std::to_string(line);
        text += "int " + v + " = n * " + std::to_string(line + 1) + " + " + std::to_string(line) +
                ";\r\nif (" + v + " % 7 == 3) say.text(\"line " + std::to_string(line) +
                " of \" + IntToStr(" + v + "));\r\n";
      }
      Write(alg / "actions" / "main" / (std::to_string(40000 + i) + ".qev"), text);
    }
    WriteModules(alg, 5);
    Probe = "m4";
  }

  void MakeManyModules(const fs::path& alg) {
    for (int i = 0; i < 200; ++i) {
      Write(alg / "actions" / "main" / (std::to_string(40000 + i) + ".qev"),
            "$m\r\nsay.text(c" + std::to_string(i % 40) + "_0());\r\n");
    }
    // Chain c, link k: lib/cC/kK.qev includes the next link; the chain's head is included by
    // the main program.
    std::string includes;
    for (int c = 0; c < 40; ++c) {
      const fs::path folder = alg / "modules" / "qev" / "lib" / ("c" + std::to_string(c));
      for (int k = 0; k < 10; ++k) {
        const std::string name = "c" + std::to_string(c) + "_" + std::to_string(k);
        std::string text;
        if (k < 9) {
          text += "#include \"lib/c" + std::to_string(c) + "/k" + std::to_string(k + 1) + "\"\r\n";
        }
        text += "string " + name + "() { return \"" + name + "\"";
        text += k < 9 ? " + c" + std::to_string(c) + "_" + std::to_string(k + 1) + "()" : "";
        text += "; }\r\n";
        Write(folder / ("k" + std::to_string(k) + ".qev"), text);
        if ((c * 10 + k) % 4 == 0) {
          Write(folder / ("k" + std::to_string(k) + ".en.lng"),
                name + " = Link " + std::to_string(k) + "\r\n");
        }
      }
      includes += "#include \"lib/c" + std::to_string(c) + "/k0\"\r\n";
    }
    Write(alg / "actions" / "main" / "modules.inc", includes);
    Probe = "c39_9";
  }

  void WriteModules(const fs::path& alg, int count) {
    std::string includes;
    for (int i = 0; i < count; ++i) {
      Write(alg / "modules" / "qev" / ("m" + std::to_string(i) + ".qev"),
            "string m" + std::to_string(i) + "() { return \"module " + std::to_string(i) +
                "\"; }\r\n");
      includes += "#include \"m" + std::to_string(i) + "\"\r\n";
    }
    Write(alg / "actions" / "main" / "modules.inc", includes);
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

  // True when the compile or load succeeded and gave a program with the tree's routines. The set
  // is freed on return unless `keep` takes it.
  bool Compile(bool developer, std::unique_ptr<TAlgorithms>* keep = nullptr) const {
    auto made = std::make_unique<TAlgorithms>(Options(developer));
    TAlgorithms& algorithms = *made;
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
    const bool ok =
        algorithms.Compile(developer, developer) && algorithms.Script().IsRoutine(Probe);
    if (keep != nullptr) {
      *keep = std::move(made);
    }
    return ok;
  }
  void ForgetCompiled() const {
    fs::remove_all(Root / "configurations");
    fs::remove_all(Root / "base" / "modules");
    fs::remove(Root / "base" / "qev.algorithms");
    fs::remove(Root / "base" / "advanced.algorithms");
  }

  int Shape = 0;
  std::string Probe;
  platform::ScopedSimWindowSystem Windows;
  sim::SimReaper Reaper{{"/opt/reaper", "/res", {}}};
  fs::path Root;
  int Dummy = 0;
};

// One tree at a time: each stands up its own simulated REAPER.
TTree& Tree(benchmark::State& state) {
  static std::unique_ptr<TTree> tree;
  static const char* const Names[] = {"large tree", "long scripts", "many modules"};
  const int shape = static_cast<int>(state.range(0));
  state.SetLabel(Names[shape]);
  if (!tree || tree->Shape != shape) {
    tree.reset();
    tree = std::make_unique<TTree>(shape);
  }
  return *tree;
}

void ReportPeak(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FullCompile(benchmark::State& state) {
  TTree& tree = Tree(state);
  for (auto _ : state) {
    state.PauseTiming();
    tree.ForgetCompiled();
    state.ResumeTiming();
    if (!tree.Compile(true)) {
      state.SkipWithError("the compile failed");
      break;
    }
  }
  ReportPeak(state);
}
BENCHMARK(BM_FullCompile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_UnchangedCompile(benchmark::State& state) {
  TTree& tree = Tree(state);
  tree.ForgetCompiled();
  if (!tree.Compile(true)) {
    state.SkipWithError("the compile failed");
    return;
  }
  for (auto _ : state) {
    if (!tree.Compile(true)) {
      state.SkipWithError("the compile failed");
      break;
    }
  }
  ReportPeak(state);
}
BENCHMARK(BM_UnchangedCompile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_StartupLoad(benchmark::State& state) {
  TTree& tree = Tree(state);
  tree.ForgetCompiled();
  if (!tree.Compile(true)) {
    state.SkipWithError("the compile failed");
    return;
  }
  // A start loads a set; the set is freed only at unload or after the next swap, so freeing
  // the one loaded before is left out of the time.
  std::unique_ptr<TAlgorithms> loaded;
  for (auto _ : state) {
    state.PauseTiming();
    loaded.reset();
    state.ResumeTiming();
    if (!tree.Compile(false, &loaded)) {
      state.SkipWithError("the load failed");
      break;
    }
  }
  ReportPeak(state);
}
BENCHMARK(BM_StartupLoad)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
