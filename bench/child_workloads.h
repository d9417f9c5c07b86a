// Workloads run whole-process against Lua 5.4: an engine's runner and lua5.4 each run the same
// program as a child process, both timed by the child's CPU time (user and system, start-up
// included), and every run checks that both printed the same result. Reported: the engine's median
// as the time, Lua's median and the ratio as counters. Shared by the benchmarks of both script
// engines; POSIX only (benchmarks are not built for Windows).
#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <initializer_list>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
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

// `args` follow the program's file name on both command lines.
inline void BM_Workload(benchmark::State& state, const WorkloadSet& set, const std::string& name,
                        const std::vector<std::string>& args = {}) {
  const std::string& dir = set.Dir;
  std::vector<double> engine, lua;
  for (auto _ : state) {
    std::vector<std::string> engineArgv{set.Runner, dir + "/" + name + set.Extension};
    std::vector<std::string> luaArgv{"lua5.4", dir + "/" + name + ".lua"};
    engineArgv.insert(engineArgv.end(), args.begin(), args.end());
    luaArgv.insert(luaArgv.end(), args.begin(), args.end());
    ChildRun a = RunChild(engineArgv);
    ChildRun b = RunChild(luaArgv);
    if (!a.ok) {
      state.SkipWithError(("the engine failed on " + name).c_str());
      return;
    }
    if (!b.ok) {
      state.SkipWithError("lua5.4 is not installed or failed (scripts/install-deps.sh)");
      return;
    }
    if (a.output != b.output) {
      state.SkipWithError(
          (name + ": engine printed \"" + a.output + "\", Lua \"" + b.output + "\"").c_str());
      return;
    }
    engine.push_back(a.cpuSeconds);
    lua.push_back(b.cpuSeconds);
    state.SetIterationTime(a.cpuSeconds);
  }
  double e = Median(engine), l = Median(lua);
  state.counters["engine_ms"] = e * 1e3;
  state.counters["lua_ms"] = l * 1e3;
  state.counters["ratio"] = l > 0 ? e / l : 0;
}
inline void RegisterWorkloads(const WorkloadSet& set, std::initializer_list<const char*> names) {
  for (const char* name : names)
    benchmark::RegisterBenchmark(
        name, [set, n = std::string(name)](benchmark::State& s) { BM_Workload(s, set, n); })
        ->UseManualTime()
        ->Iterations(std::string(name) == "empty" ? ShortRuns : Runs)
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
