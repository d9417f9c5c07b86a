// The object model's tests run against the simulated REAPER: its functions are bound the way
// REAPER's are, and each test starts from a project given as project-file text.
#pragma once

#include "extension/host/configuration.h"
#include "extension/host/reapersdk.h"
#include "extension/model/actioncounter.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace qev::ext {

// One track of a test project: its name, folder depth and compact state, and whether the track
// list shows it.
struct TrackSpec {
  std::string Name;
  int Depth = 0;
  int Compact = 0;
  bool Shown = true;
};

inline std::string TrackText(const TrackSpec& spec, const std::string& items = {}) {
  const int kind = spec.Depth == 1 ? 1 : spec.Depth < 0 ? 2 : 0;
  return "  <TRACK\n    NAME \"" + spec.Name + "\"\n    ISBUS " + std::to_string(kind) + " " +
         std::to_string(spec.Depth > 0 ? 1 : spec.Depth) + "\n    BUSCOMP " +
         std::to_string(spec.Compact) + " 0 0 0 0\n    SHOWINMIX 1 0.6667 0.5 " +
         (spec.Shown ? "1" : "0") + " 0.5 0 0 0\n" + items + "  >\n";
}

inline std::string ProjectText(const std::vector<TrackSpec>& tracks) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n  CURSOR 0\n";
  for (const TrackSpec& track : tracks) {
    text += TrackText(track);
  }
  return text + ">\n";
}

// A project file of the simulated REAPER's test fixtures.
inline std::string FixtureText(const std::string& name) {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  const std::filesystem::path folder =
      root != nullptr
          ? std::filesystem::path(root)
          : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
  std::ifstream in(folder / "tests" / "sim" / "fixtures" / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    sim::ResetSession();
    ASSERT_TRUE(ImportReaperApi(fReaper.PluginInfo()));
    ActionCounter = 0;
    reaper::Initialize();
  }

  void TearDown() override {
    // The seams may hold a test's locals, which are gone by now.
    ModelServices = {};
    reaper::Finalize();
    conf.reset();
    sim::ResetSession();
  }

  void Load(const std::string& text) {
    std::string error;
    ASSERT_TRUE(sim::Session().CurrentProject().Load(text, error)) << error;
  }

  static void SetClosedFolder(bool on) {
    if (!conf) {
      conf = std::make_unique<TConfigManager>("qev-model-test", "/nonexistent");
    }
    conf->Sections("main").RegisterParam("closed_folder", cpBool, false);
    conf->Sections("main").SetParams("closed_folder", on);
  }

  static TProject& Project() { return *reaper::activeProject(); }
  static sim::SimProject& SimProject() { return sim::Session().CurrentProject(); }

  platform::ScopedSimWindowSystem fWindows;
  sim::SimReaper fReaper{{"/opt/reaper", "/res", {}}};
};

} // namespace qev::ext
