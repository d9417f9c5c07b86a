// The script interpreter's hot paths against Lua 5.4 on the same workloads: recursive calls,
// a counting loop, string building and filling an array. Each workload runs in our engine (one
// compiled script, its function called per iteration) and in Debian's lua5.4, which reports its
// own time for the workload alone so that process start-up is not counted.
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace qev::client;

std::string ReadScript(const std::string& name) {
  std::ifstream in(std::string(QEV_BENCH_SCRIPTS) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void RunOurs(benchmark::State& state, const std::string& name) {
  THtScriptParser parser(qev::common::Utf8ToUtf16(ReadScript(name + ".pas")));
  parser.Compile();
  parser.Run();
  TScriptFunc* bench = parser.FindFunction(u"Bench");
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    Variant result = parser.RunFunction(*bench, {});
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// Lua times the workload itself (os.clock) and prints the seconds; a warm-up run comes first.
void RunLua(benchmark::State& state, const std::string& name) {
  std::string program = ReadScript(name + ".lua") +
                        "\nbench()\nlocal t = os.clock()\nbench()\n"
                        "io.write(string.format('%.9f', os.clock() - t))\n";
  std::string file = "/tmp/qev_bench_" + name + ".lua";
  std::ofstream(file) << program;
  for (auto _ : state) {
    FILE* pipe = popen(("lua5.4 " + file).c_str(), "r");
    if (!pipe) {
      state.SkipWithError("lua5.4 could not be started");
      return;
    }
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1)
      seconds = -1;
    if (pclose(pipe) != 0 || seconds < 0) {
      state.SkipWithError("lua5.4 is missing or failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void Register(const std::string& name) {
  benchmark::RegisterBenchmark(("BM_" + name + "/qev").c_str(),
                               [name](benchmark::State& s) { RunOurs(s, name); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BM_" + name + "/lua").c_str(),
                               [name](benchmark::State& s) { RunLua(s, name); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

const int registered = [] {
  for (const char* name : {"fib", "loop", "strings", "arrays"})
    Register(name);
  return 0;
}();

} // namespace
