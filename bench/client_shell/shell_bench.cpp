// The client library's start, with the product's wiring (the real session thread, the layers'
// registrations) on the simulated window system. Targets: the initialisation under 1 ms, its
// first call in the process included; from qevClientStart to the main window's loop running
// under 5 ms, the first start of the process (which registers every unit's script names) too;
// from the window's close to qevClientStart returning under 5 ms; 1,000 start and close cycles
// leave the process's memory flat.
#include "client/qevAr.services.h"
#include "client/shell/glob.h"
#include "client/shell/lib_qev.h"
#include "client/shell/main.h"
#include "platform/win_sim.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace qev::client;
using Wall = std::chrono::steady_clock;

// The host's folders, below a temporary folder of this run that goes with the run.
struct TFolders {
  TFolders() {
    base = std::filesystem::temp_directory_path() /
           ("qev_bench_shell_" + std::to_string(Wall::now().time_since_epoch().count()));
    std::filesystem::create_directories(base);
    Root = base.u16string();
    Config = (base / "config").u16string();
    Logs = (base / "logs").u16string();
    Temp = (base / "tmp").u16string();
  }
  ~TFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  TFolders(const TFolders&) = delete;
  TFolders& operator=(const TFolders&) = delete;
  std::filesystem::path base;
  std::u16string Root, Config, Logs, Temp;
};

const TFolders& Folders() {
  static const TFolders folders;
  return folders;
}

const TClientLibraryServices& Services() {
  static const TClientLibraryServices services = MakeClientServices();
  return services;
}

bool Initialise() {
  const TFolders& f = Folders();
  return ClientInitialize(Services(), nullptr, f.Root.c_str(), f.Config.c_str(), f.Logs.c_str(),
                          f.Temp.c_str());
}

// The host initialises the library once, at its own start: a second initialisation would wait
// for the first one's preparation.
bool Initialised() {
  return Library().Initialised || Initialise();
}

// One start and close: the wall time from the call to the loop's first message, and from the
// close to the call's return.
struct TCycle {
  double StartToLoop = 0;
  double CloseToReturn = 0;
  // The page faults from the call to the loop's first message: unlike the time, they do not
  // depend on the machine's load, and the first start's are most of what it costs.
  long StartFaults = 0;
  bool Ran = false;
};

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Those of the calling thread alone: the initialisation's, without its preparation thread's.
long ThreadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

TCycle StartAndClose(qev::platform::SimWindowSystem& windows) {
  TCycle cycle;
  Wall::time_point closed;
  long faultsAtLoop = 0;
  windows.SetTimer(nullptr, 0xBE1, std::chrono::milliseconds(1),
                   [&](qev::platform::Hwnd, std::uintptr_t) {
                     windows.KillTimer(nullptr, 0xBE1);
                     cycle.Ran = Library().MainForm != nullptr;
                     closed = Wall::now();
                     faultsAtLoop = MinorFaults();
                     if (Library().MainForm != nullptr) {
                       Library().MainForm->Close();
                     }
                   });
  const long faultsAtStart = MinorFaults();
  const Wall::time_point started = Wall::now();
  const bool returned = ClientStart(u"en", u"main", u"");
  const Wall::time_point ended = Wall::now();
  cycle.Ran = cycle.Ran && returned;
  cycle.StartToLoop = std::chrono::duration<double, std::micro>(closed - started).count();
  cycle.CloseToReturn = std::chrono::duration<double, std::micro>(ended - closed).count();
  cycle.StartFaults = faultsAtLoop - faultsAtStart;
  return cycle;
}

// The process's resident memory in KB (Linux); 0 where it cannot be read.
long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * 4;
}

void BM_FirstInitialisation(benchmark::State& state) {
  qev::platform::ScopedSimWindowSystem sim;
  // The host's folders are the host's: only the library's own work is timed, the wiring of its
  // layers (made by the first initialisation, as the exports make it) included.
  Folders();
  long faults = 0;
  for (auto _ : state) {
    const long before = ThreadMinorFaults();
    if (!Initialise()) {
      state.SkipWithError("the initialisation failed");
    }
    faults = ThreadMinorFaults() - before;
  }
  state.counters["init_minor_faults"] = static_cast<double>(faults);
}
// Once per process: it hands every unit's registration to the script engine's first use and
// starts the thread that prepares the first start.
BENCHMARK(BM_FirstInitialisation)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_Initialisation(benchmark::State& state) {
  qev::platform::ScopedSimWindowSystem sim;
  for (auto _ : state) {
    if (!Initialise()) {
      state.SkipWithError("the initialisation failed");
    }
  }
}
BENCHMARK(BM_Initialisation)->Unit(benchmark::kMicrosecond);

// `prepared`: the first start comes once the initialisation's preparation has ended, as when the
// user opens the client some time after the host loaded the library; otherwise right after the
// initialisation, and waits for the rest of it.
void StartAndCloseCycles(benchmark::State& state, bool prepared = false) {
  qev::platform::ScopedSimWindowSystem sim;
  if (!Initialised()) {
    state.SkipWithError("the initialisation failed");
    return;
  }
  if (prepared) {
    AwaitPreparation();
  }
  double startToLoop = 0, closeToReturn = 0, startFaults = 0;
  for (auto _ : state) {
    const TCycle cycle = StartAndClose(sim.System());
    if (!cycle.Ran) {
      state.SkipWithError("the main window's loop did not run");
      break;
    }
    startToLoop += cycle.StartToLoop;
    closeToReturn += cycle.CloseToReturn;
    startFaults += static_cast<double>(cycle.StartFaults);
  }
  state.counters["start_to_loop_us"] =
      benchmark::Counter(startToLoop, benchmark::Counter::kAvgIterations);
  state.counters["close_to_return_us"] =
      benchmark::Counter(closeToReturn, benchmark::Counter::kAvgIterations);
  state.counters["start_minor_faults"] =
      benchmark::Counter(startFaults, benchmark::Counter::kAvgIterations);
}

// The first start of the process (run before the others), right after the initialisation: it
// waits for the rest of the initialisation's preparation (the script engine's library and every
// unit's script names, a class's members recorded to be read when a script first uses it; the
// font).
void BM_FirstStartAndClose(benchmark::State& state) {
  StartAndCloseCycles(state);
}
BENCHMARK(BM_FirstStartAndClose)->Iterations(1)->Unit(benchmark::kMicrosecond);

// The first start of a process that initialised the library some time before, as REAPER does at
// its own start: the preparation has ended. The data folder is new: the client's first run. Run
// it alone, in a process of its own (--benchmark_filter=OpenedLater).
void BM_StartOpenedLater(benchmark::State& state) {
  StartAndCloseCycles(state, true);
}
BENCHMARK(BM_StartOpenedLater)->Iterations(1)->Unit(benchmark::kMicrosecond);

// The data folder as an earlier run of the client left it (its settings, cache and registry): a
// start and close in a child process, so that this process's start is still its first.
bool LeaveAnEarlierRun() {
  Folders();
  const pid_t child = fork();
  if (child == 0) {
    bool ran = false;
    {
      qev::platform::ScopedSimWindowSystem sim;
      if (Initialise()) {
        AwaitPreparation();
        ran = StartAndClose(sim.System()).Ran;
      }
    }
    // The folders are the parent's to remove.
    _exit(ran ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The first start of a process, opened later, by a user who has run the client before, which is
// how REAPER's users mostly open it: the start that `OpenedLater` measures also makes the data
// folder's settings (the first run's writes). Run it alone (--benchmark_filter=ReturningUser).
void BM_ReturningUserStart(benchmark::State& state) {
  if (!LeaveAnEarlierRun()) {
    state.SkipWithError("the earlier run failed");
    return;
  }
  StartAndCloseCycles(state, true);
}
BENCHMARK(BM_ReturningUserStart)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_StartAndClose(benchmark::State& state) {
  StartAndCloseCycles(state);
}
BENCHMARK(BM_StartAndClose)->Unit(benchmark::kMicrosecond);

// 1,000 cycles after 100 that warm the caches up: the resident memory grown over them.
void BM_ThousandCyclesMemory(benchmark::State& state) {
  qev::platform::ScopedSimWindowSystem sim;
  if (!Initialised()) {
    state.SkipWithError("the initialisation failed");
    return;
  }
  long grown = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      StartAndClose(sim.System());
    }
    const long before = ResidentKilobytes();
    for (int i = 0; i < 1000; ++i) {
      if (!StartAndClose(sim.System()).Ran) {
        state.SkipWithError("the main window's loop did not run");
        return;
      }
    }
    grown = ResidentKilobytes() - before;
  }
  state.counters["rss_grown_kb"] = static_cast<double>(grown);
}
BENCHMARK(BM_ThousandCyclesMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
