// Workloads run whole-process against Lua 5.4 and against LuaJIT's interpreter (its compiler off,
// `luajit -joff`): an engine's runner, lua5.4 and luajit each run the same program as a child
// process, in turn on the one processor the benchmark pins itself to, all timed by the child's CPU
// time (user and system, start-up included), and every run checks that all three printed the same
// result. LuaJIT speaks Lua 5.1: where a workload's Lua text needs 5.4 (integer division, bitwise
// operators, utf8), `name.luajit.lua` beside it is the same program in LuaJIT's dialect. Where the
// set names another engine that has a program of the workload's name, that engine runs it in the
// same turns and must print the same too. Reported: the engine's median as the time; each Lua's
// median (and the other engine's) and the engine's ratio to it as counters.
// Shared by the benchmarks of both script engines; Linux only (benchmarks are not built for
// Windows).
#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <initializer_list>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qev::bench {

// Runs of each side per workload; the empty script lasts a few milliseconds, where the machine's
// other work weighs more, so it runs more often.
inline constexpr int Runs = 5;
inline constexpr int ShortRuns = 21;

struct ChildRun {
  bool ok = false;
  std::string output;
  double cpuSeconds = 0;
};

inline ChildRun RunChild(const std::vector<std::string>& argv) {
  ChildRun run;
  int fds[2];
  if (pipe(fds) != 0)
    return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return run;
  }
  char buf[4096];
  for (;;) {
    ssize_t got = read(fds[0], buf, sizeof buf);
    if (got > 0) {
      run.output.append(buf, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR)
      continue;
    break;
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  while (!run.output.empty() && (run.output.back() == '\n' || run.output.back() == '\r'))
    run.output.pop_back();
  return run;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct WorkloadSet {
  std::string Runner;    // the engine's runner program
  std::string Dir;       // the folder of the workloads
  std::string Extension; // of the engine's programs, dot included
};

// Pins this process, and so every child it starts, to the processor it runs on: the sides of a
// comparison then share one core, its caches and its clock. Done once, at the first workload.
inline void PinToOneCore() {
  static const bool pinned = [] {
    int cpu = sched_getcpu();
    if (cpu < 0)
      return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
  }();
  (void)pinned;
}

inline bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// `args` follow the program's file name on every command line. `other`, when given, is another
// engine whose figure stands beside the engine's where it has a program of the workload's name.
inline void BM_Workload(benchmark::State& state, const WorkloadSet& set, const std::string& name,
                        const std::vector<std::string>& args = {},
                        const WorkloadSet* other = nullptr) {
  PinToOneCore();
  const std::string& dir = set.Dir;
  const std::string jitText = dir + "/" + name + ".luajit.lua";
  std::vector<std::string> engineArgv{set.Runner, dir + "/" + name + set.Extension};
  std::vector<std::string> luaArgv{"lua5.4", dir + "/" + name + ".lua"};
  std::vector<std::string> jitArgv{"luajit", "-joff",
                                   FileExists(jitText) ? jitText : dir + "/" + name + ".lua"};
  const std::string twinText = other ? other->Dir + "/" + name + other->Extension : std::string();
  const bool twinned = other && FileExists(twinText);
  std::vector<std::string> twinArgv{twinned ? other->Runner : std::string(), twinText};
  for (auto* argv : {&engineArgv, &luaArgv, &jitArgv, &twinArgv})
    argv->insert(argv->end(), args.begin(), args.end());
  std::vector<double> engine, lua, jit, twin;
  for (auto _ : state) {
    ChildRun a = RunChild(engineArgv);
    ChildRun b = RunChild(luaArgv);
    ChildRun c = RunChild(jitArgv);
    ChildRun t = twinned ? RunChild(twinArgv) : ChildRun{true, a.output, 0};
    if (!a.ok) {
      state.SkipWithError(("the engine failed on " + name).c_str());
      return;
    }
    if (!b.ok) {
      state.SkipWithError("lua5.4 is not installed or failed (scripts/install-deps.sh)");
      return;
    }
    if (!c.ok) {
      state.SkipWithError("luajit is not installed or failed (scripts/install-deps.sh)");
      return;
    }
    if (!t.ok) {
      state.SkipWithError(("the other engine failed on " + name).c_str());
      return;
    }
    if (a.output != b.output || a.output != c.output || a.output != t.output) {
      state.SkipWithError((name + ": engine printed \"" + a.output + "\", Lua \"" + b.output +
                           "\", LuaJIT \"" + c.output + "\", the other engine \"" + t.output + "\"")
                              .c_str());
      return;
    }
    engine.push_back(a.cpuSeconds);
    lua.push_back(b.cpuSeconds);
    jit.push_back(c.cpuSeconds);
    twin.push_back(t.cpuSeconds);
    state.SetIterationTime(a.cpuSeconds);
  }
  double e = Median(engine), l = Median(lua), j = Median(jit);
  state.counters["engine_ms"] = e * 1e3;
  state.counters["lua_ms"] = l * 1e3;
  state.counters["luajit_ms"] = j * 1e3;
  state.counters["ratio"] = l > 0 ? e / l : 0;
  state.counters["ratio_luajit"] = j > 0 ? e / j : 0;
  if (twinned) {
    const double o = Median(twin);
    state.counters["other_ms"] = o * 1e3;
    state.counters["ratio_other"] = o > 0 ? e / o : 0;
  }
}
inline void RegisterWorkloads(const WorkloadSet& set, std::initializer_list<const char*> names) {
  for (const char* name : names)
    benchmark::RegisterBenchmark(
        name, [set, n = std::string(name)](benchmark::State& s) { BM_Workload(s, set, n); })
        ->UseManualTime()
        ->Iterations(std::string(name) == "empty" ? ShortRuns : Runs)
        ->Unit(benchmark::kMillisecond);
}
// Workloads whose figures stand beside those of `other`, an engine with programs of the same
// names.
inline void RegisterWorkloadsBeside(const WorkloadSet& set, const WorkloadSet& other,
                                    std::initializer_list<const char*> names) {
  for (const char* name : names)
    benchmark::RegisterBenchmark(name,
                                 [set, other, n = std::string(name)](benchmark::State& s) {
                                   BM_Workload(s, set, n, {}, &other);
                                 })
        ->UseManualTime()
        ->Iterations(Runs)
        ->Unit(benchmark::kMillisecond);
}
// One workload run with arguments (both programs get them after their file's name), reported
// as `label`.
inline void RegisterWorkload(const WorkloadSet& set, const std::string& label,
                             const std::string& name, const std::vector<std::string>& args) {
  benchmark::RegisterBenchmark(
      label.c_str(), [set, name, args](benchmark::State& s) { BM_Workload(s, set, name, args); })
      ->UseManualTime()
      ->Iterations(Runs)
      ->Unit(benchmark::kMillisecond);
}

} // namespace qev::bench
