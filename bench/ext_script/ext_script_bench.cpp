// Speed of the algorithms' script engine: micro-benchmarks run side by side with the same work
// in Debian's lua5.4 (timed inside the Lua script, so process start-up is not counted; both sides
// report process CPU time), the cost of one command call through an event adapter, and the
// compile of a 2,000-command algorithm set.
#include "extension/script/engine.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

using namespace qev::ext::script;

namespace {

// Both sides take their sizes from these constants, so changing one here keeps the engine and Lua
// runs on equal work.
constexpr int FibN = 27;
constexpr int LoopN = 10000000;
constexpr int StringN = 100000;

const char* const EngineSource = R"(
int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
int count(int n) { int s = 0; for (int i = 0; i < n; i++) s = s + i; return s; }
string build(int n) { string s = ""; for (int i = 0; i < n; i++) s = s + IntToStr(i) + ","; return s; }
)";

// Compile has to succeed before Run is tried. On either failure the process aborts with the
// engine's message on stderr, so callers need no null check.
std::unique_ptr<Engine> Loaded() {
  auto engine = std::make_unique<Engine>();
  if (!engine->Compile(EngineSource) || !engine->Run()) {
    std::fprintf(stderr, "compile failed: %s\n", engine->ErrorMessage().c_str());
    std::abort();
  }
  return engine;
}

// Process CPU time, the clock that Lua's os.clock reads, so that both sides count the same.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Creating the engine, compiling and looking up the routine happen once, before the loop. Only
// CallRoutine lies between the two clock readings; building the argument and result values does
// not.
void RunRoutine(benchmark::State& state, const char* name, int n) {
  auto engine = Loaded();
  RoutineRef routine = engine->FindRoutine(name);
  for (auto _ : state) {
    Value args[1] = {Value(int64_t{n})};
    Value result;
    double start = CpuSeconds();
    if (!engine->CallRoutine(routine, args, &result))
      state.SkipWithError(engine->ErrorMessage().c_str());
    state.SetIterationTime(CpuSeconds() - start);
    benchmark::DoNotOptimize(result);
  }
}

// Runs the Lua text once per iteration; the text prints the seconds its own work took.
void RunLua(benchmark::State& state, const std::string& body) {
  // The Lua text uses single quotes throughout because the shell command wraps it in double
  // quotes. A body containing a double quote, a dollar sign or a backtick would be altered by the
  // shell.
  std::string script =
      "local t0 = os.clock() " + body + " io.write(string.format('%.9f', os.clock() - t0))";
  std::string command = "lua5.4 -e \"" + script + "\" 2>/dev/null";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("lua5.4 could not be started");
      return;
    }
    // Zero filling and reading one byte less than the buffer holds keep the text terminated for
    // sscanf.
    char buf[64] = {};
    size_t got = std::fread(buf, 1, sizeof buf - 1, pipe);
    // The pipe is closed before the output is judged, so the child is reaped on the error path
    // too. A missing interpreter shows up here as a non-zero shell status, since popen itself
    // still succeeds.
    int status = pclose(pipe);
    double seconds = 0;
    if (status != 0 || got == 0 || std::sscanf(buf, "%lf", &seconds) != 1) {
      state.SkipWithError("lua5.4 is not installed or failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_Fib_Engine(benchmark::State& state) {
  RunRoutine(state, "fib", FibN);
}
void BM_Fib_Lua(benchmark::State& state) {
  RunLua(state, "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) "
                "end local r = fib(" +
                    std::to_string(FibN) + ")");
}
void BM_CountingLoop_Engine(benchmark::State& state) {
  RunRoutine(state, "count", LoopN);
}
void BM_CountingLoop_Lua(benchmark::State& state) {
  // Lua's upper bound is inclusive, hence LoopN - 1: 0 to 9999999 is the same 10,000,000 passes as
  // the engine's i < n.
  RunLua(state, "local s = 0 for i = 0, " + std::to_string(LoopN - 1) + " do s = s + i end");
}
void BM_StringBuilding_Engine(benchmark::State& state) {
  RunRoutine(state, "build", StringN);
}
void BM_StringBuilding_Lua(benchmark::State& state) {
  // For 100,000 numbers the finished text has 488,890 digits and 100,000 commas, 588,890 bytes.
  // Lua strings are immutable, so each step creates a new, longer one.
  RunLua(state, "local s = '' for i = 0, " + std::to_string(StringN - 1) +
                    " do s = s .. tostring(i) .. ',' end");
}
// Lua's own idiom for the same text, for comparison.
void BM_StringBuilding_LuaTableConcat(benchmark::State& state) {
  // Pieces are appended at #t + 1, starting from index 1, and joined once at the end; the join is
  // inside the timed part.
  RunLua(state, "local t = {} for i = 0, " + std::to_string(StringN - 1) +
                    " do t[#t + 1] = tostring(i) .. ',' end local s = table.concat(t)");
}

// A command as the command system calls it: the event adapter calls the generated procedure,
// which calls one host method.
void BM_CommandCall(benchmark::State& state) {
  auto lib = std::make_shared<Library>();
  int executed = 0;
  // The default for gag lets the script write self.execute without arguments. The handler holds a
  // reference to executed, which is declared before the engine and so outlives it.
  lib->AddClass("TCommand", "TObject")
      .AddMethod("procedure execute(const gag: boolean=false);",
                 [&executed](Call&) { ++executed; });
  Engine engine;
  engine.AddLibrary(lib);
  if (!engine.Compile("void ___qev40001mainevnt(TCommand self, bool &___d) {\r"
                      "___d = true;\rself.execute;\r}\r{ }") ||
      !engine.Run()) {
    state.SkipWithError(engine.ErrorMessage().c_str());
    return;
  }
  // Only the address of this int serves as the host object; the execute handler never looks at it.
  int command = 0;
  EventAdapter adapter(engine, engine.FindRoutine("___qev40001mainevnt"));
  const ClassDef* cls = engine.FindClass("TCommand");
  for (auto _ : state) {
    // Built anew for each call, so the by-reference flag starts as false every time before the
    // procedure sets it to true.
    Value args[2] = {Value::Object(&command, cls), Value(false)};
    adapter.Invoke(args);
    benchmark::DoNotOptimize(args[1].ToBool());
  }
  state.counters["executed"] = executed;
}

// Procedures and their registrations are gathered separately, because all procedures come before
// the main block that takes their addresses. For i = 5 the id is 40005, the procedure is
// ____qev40005mainevnt, its else branch says IntToStr(5), and the main block gets
// sectionMain.addCmd(["40005"],&____qev40005mainevnt).
std::string AlgorithmSet(int commands) {
  std::string iface, impl;
  for (int i = 0; i < commands; ++i) {
    std::string id = std::to_string(40000 + i);
    std::string proc = "____qev" + id + "mainevnt";
    iface += "void " + proc + "(TCommand self, bool &___d) {\r___d = true;\rself.execute;\r";
    iface += "if (self.name == \"x\") say.text(\"" + id + "\"); else say.text(IntToStr(" +
             std::to_string(i) + "));\r}\r";
    impl += "sectionMain.addCmd([\"" + id + "\"],&" + proc + ");\r";
  }
  return "/* generated */\r#include \"qev\"\r/* include */\r" + iface +
         "void ___mainreaqevinitializedevent(reaper sender) {\r\r}\r{\r"
         "reaper.onInitialized=&___mainreaqevinitializedevent;\r" +
         impl + "}";
}

void BM_Compile2000Commands(benchmark::State& state) {
  auto lib = std::make_shared<Library>();
  // Empty handlers are enough, since this benchmark compiles and loads the program but never calls
  // Run.
  auto nothing = [](Call&) {};
  ClassDef& command = lib->AddClass("TCommand", "TObject");
  command.AddMethod("procedure execute(const gag: boolean=false);", nothing);
  command.AddProperty("name", "string", nothing);
  lib->AddClass("TSection", "TObject")
      .AddMethod("procedure addCmd(aCmds : array of string; aOnExecute : TEvent);", nothing);
  lib->AddClass("reaper", "TObject").AddEvent("onInitialized", "TNotifyEvent", nothing);
  lib->AddClass("say", "TObject")
      .AddMethod("procedure text(const str : String; const flag : boolean = false);", nothing);
  std::string text = AlgorithmSet(2000);
  int section = 0;
  for (auto _ : state) {
    // A fresh engine per iteration keeps earlier compiles from affecting the next; its set-up and
    // destruction count in the time, while the library and source text are shared.
    Engine engine;
    engine.AddLibrary(lib);
    engine.Own().AddObject("sectionMain", &section, "TSection");
    // Whatever unit is requested, such as the included "qev", gets empty text, so the measured
    // source is the generated set alone.
    engine.OnGetUnit = [](Engine&, std::string&, std::string& unitText) { unitText.clear(); };
    std::string code;
    if (!engine.CompileProgram(text, code) || !engine.Load(code)) {
      state.SkipWithError(engine.ErrorMessage().c_str());
      return;
    }
    benchmark::DoNotOptimize(code.size());
  }
  state.counters["source_kb"] = static_cast<double>(text.size()) / 1024;
}

} // namespace

// UseManualTime makes the library report what SetIterationTime was given, so a routine registered
// this way must set it in each iteration.
BENCHMARK(BM_Fib_Engine)->UseManualTime()->Unit(benchmark::kMillisecond);
// The fixed count limits how many Lua processes are started, one per iteration.
BENCHMARK(BM_Fib_Lua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CountingLoop_Engine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountingLoop_Lua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StringBuilding_Engine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringBuilding_Lua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StringBuilding_LuaTableConcat)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// No manual time here: the library's own timer covers the whole loop body, including building the
// arguments.
BENCHMARK(BM_CommandCall)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Compile2000Commands)->Unit(benchmark::kMillisecond);
