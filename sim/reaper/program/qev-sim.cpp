// qev-sim: the simulated REAPER as a program. It loads the extension library the way REAPER
// does, lets its UI loop run for a while in virtual time, unloads it, and tells what happened.
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace qev;

constexpr int ExitLoaded = 0;
constexpr int ExitUsage = 1;
constexpr int ExitCannotLoad = 2;
constexpr int ExitRefused = 3;

struct Arguments {
  std::string Plugin;
  std::string Project; // opened in the first project tab before the extension loads
  sim::SimReaper::Options Reaper;
  long RunMilliseconds = 1000;
};

void PrintUsage() {
  std::puts("usage: qev-sim --plugin PATH [--resource-path DIR] [--exe-path DIR] [--hide NAME]...\n"
            "               [--run-ms N] [--project FILE]\n"
            "Loads a REAPER extension as REAPER does, runs its UI loop for N milliseconds of\n"
            "virtual time (default 1000), unloads it and reports what it did.\n"
            "  --hide NAME   REAPER lacks the function NAME (may be given again)\n"
            "  --project FILE  opens the REAPER project FILE (.RPP) in the first tab");
}

bool ParseArguments(int argc, char** argv, Arguments& out) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--help" || option == "-h") {
      return false;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "qev-sim: %s needs a value\n", option.c_str());
      return false;
    }
    const std::string& value = args[++i];
    if (option == "--plugin") {
      out.Plugin = value;
    } else if (option == "--resource-path") {
      out.Reaper.ResourcePath = value;
    } else if (option == "--exe-path") {
      out.Reaper.ExePath = value;
    } else if (option == "--project") {
      out.Project = value;
    } else if (option == "--hide") {
      out.Reaper.Hidden.insert(value);
    } else if (option == "--run-ms") {
      try {
        out.RunMilliseconds = std::stol(value);
      } catch (...) {
        std::fprintf(stderr, "qev-sim: --run-ms wants a number, not \"%s\"\n", value.c_str());
        return false;
      }
    } else {
      std::fprintf(stderr, "qev-sim: unknown option %s\n", option.c_str());
      return false;
    }
  }
  if (out.Plugin.empty()) {
    std::fprintf(stderr, "qev-sim: --plugin is required\n");
    return false;
  }
  return true;
}

std::string DefaultResourcePath() {
  std::error_code error;
  const auto path = std::filesystem::temp_directory_path(error) / "qev-sim-resources";
  std::filesystem::create_directories(path, error);
  return path.string();
}

std::string ProgramFolder() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
}

void ReportNewRegistrations(const sim::SimReaper& reaper, std::size_t from) {
  const auto& all = reaper.Registrations();
  for (std::size_t i = from; i < all.size(); ++i) {
    std::printf("  registered \"%s\"\n", all[i].Key.c_str());
  }
}

void ReportMessageBoxes(const platform::SimWindowSystem& system) {
  const auto boxes = system.MessageBoxes();
  std::printf("message boxes: %zu\n", boxes.size());
  for (const auto& box : boxes) {
    std::printf("  [%s] %s -> %d\n", box.caption.c_str(), box.text.c_str(), box.answer);
  }
}

void ReportMutexes(const platform::SimWindowSystem& system) {
  const auto names = system.MutexNames();
  if (names.empty()) {
    std::puts("  named mutexes: none");
  }
  for (const auto& name : names) {
    std::printf("  named mutex \"%s\"\n", name.c_str());
  }
}

int Simulate(Arguments& args) {
  platform::ManualClock clock;
  platform::SimWindowSystem system(&clock);
  platform::InstallWindowSystem(&system);
  struct Restore {
    ~Restore() { platform::InstallWindowSystem(nullptr); }
  } restore;

  if (args.Reaper.ResourcePath.empty()) {
    args.Reaper.ResourcePath = DefaultResourcePath();
  }
  if (args.Reaper.ExePath.empty()) {
    args.Reaper.ExePath = ProgramFolder();
  }
  sim::SimReaper reaper(args.Reaper);
  if (!args.Project.empty()) {
    std::string projectError;
    sim::SimProject& project = sim::Session().CurrentProject();
    if (!project.LoadFile(args.Project, projectError)) {
      std::fprintf(stderr, "qev-sim: cannot open the project %s\n", projectError.c_str());
      return ExitCannotLoad;
    }
    std::printf("project %s: %zu tracks\n", args.Project.c_str(), project.Tracks.size());
  }

  std::string error;
  auto library = platform::DynamicLibrary::Load(args.Plugin, &error);
  if (library == nullptr) {
    std::fprintf(stderr, "qev-sim: cannot load %s: %s\n", args.Plugin.c_str(), error.c_str());
    return ExitCannotLoad;
  }
  const auto entry = library->Function<ext::TReaperPluginEntryProc>("ReaperPluginEntry");
  if (entry == nullptr) {
    std::fprintf(stderr, "qev-sim: %s exports no ReaperPluginEntry\n", args.Plugin.c_str());
    return ExitCannotLoad;
  }

  std::printf("REAPER (simulated): resource path %s, program folder %s\n",
              args.Reaper.ResourcePath.c_str(), args.Reaper.ExePath.c_str());
  for (const auto& hidden : args.Reaper.Hidden) {
    std::printf("  lacking %s\n", hidden.c_str());
  }
  std::printf("loading %s\n", args.Plugin.c_str());
  const int loaded = entry(library->Handle(), reaper.PluginInfo());
  std::printf("ReaperPluginEntry(instance, record) = %d: %s\n", loaded,
              loaded == 1 ? "loaded" : "refused");
  std::printf("  functions looked up: %zu, found: %zu\n", reaper.Lookups().size(),
              reaper.Answered());
  ReportNewRegistrations(reaper, 0);
  ReportMutexes(system);
  if (loaded != 1) {
    ReportMessageBoxes(system);
    return ExitRefused;
  }

  system.RunFor(std::chrono::milliseconds(args.RunMilliseconds));
  std::printf("ran the UI loop for %ld ms of virtual time\n", args.RunMilliseconds);

  const std::size_t before = reaper.Registrations().size();
  const int unloaded = entry(library->Handle(), nullptr);
  system.RunUntilIdle();
  std::printf("ReaperPluginEntry(instance, null) = %d: %s\n", unloaded,
              unloaded == 1 ? "unloaded" : "unexpected result");
  ReportNewRegistrations(reaper, before);
  ReportMutexes(system);
  ReportMessageBoxes(system);
  return unloaded == 1 ? ExitLoaded : ExitCannotLoad;
}

} // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments(argc, argv, args)) {
    PrintUsage();
    return ExitUsage;
  }
  try {
    return Simulate(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qev-sim: %s\n", e.what());
    return ExitCannotLoad;
  }
}
