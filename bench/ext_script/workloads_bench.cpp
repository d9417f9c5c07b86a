// The engine against Lua 5.4 on each workload class: both run the same program as a child
// process (qev-script-run for the algorithm, lua5.4 for the Lua text), both timed by the child's
// CPU time (user and system, start-up included), and every run checks that both printed the same
// result. Reported: the engine's median as the time, Lua's median and the ratio as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Runs of each side per workload; the empty script lasts a few milliseconds, where the machine's
// other work weighs more, so it runs more often.
constexpr int Runs = 5;
constexpr int ShortRuns = 21;

struct ChildRun {
  bool ok = false;
  std::string output;
  double cpuSeconds = 0;
};

ChildRun RunChild(const std::vector<std::string>& argv) {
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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_Workload(benchmark::State& state, const std::string& name) {
  const std::string dir = QEV_WORKLOADS_DIR;
  std::vector<double> engine, lua;
  for (auto _ : state) {
    ChildRun a = RunChild({QEV_SCRIPT_RUN, dir + "/" + name + ".alg"});
    ChildRun b = RunChild({"lua5.4", dir + "/" + name + ".lua"});
    if (!a.ok) {
      state.SkipWithError(("the engine failed on " + name).c_str());
      return;
    }
    if (!b.ok) {
      state.SkipWithError("lua5.4 is not installed or failed (scripts/install-deps.sh)");
      return;
    }
    if (a.output != b.output) {
      state.SkipWithError((name + ": engine printed \"" + a.output + "\", Lua \"" + b.output +
                           "\"")
                              .c_str());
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

const int Registered = [] {
  for (const char* name : {"modulo", "arrayfill", "quicksort", "sieve", "strings", "stringlist",
                           "calls", "recursion", "stringbuild", "empty"})
    benchmark::RegisterBenchmark(name, BM_Workload, std::string(name))
        ->UseManualTime()
        ->Iterations(std::string(name) == "empty" ? ShortRuns : Runs)
        ->Unit(benchmark::kMillisecond);
  return 0;
}();

} // namespace
