// The peak inspector's tests: the simulated REAPER's peaks, play state, play position and markers
// set from the test's thread, the inspector's settings in a qev.ini of the test's own, its beeps
// kept by the capturing wave output and its messages to REAPER's main window collected.
#pragma once

#include "extension/host/reaper_qev.h"
#include "extension/model/peakwatch.h"
#include "model_fixture.h"
#include "sim/reaper/sim_playback.h"
#include "tests/common/temp_folder.h"

#include <filesystem>

namespace qev::ext {

// One message to the main window. Peaks travel in thousandths, the left side in WParam and the
// right in LParam, so 1500 stands for 1.5. The defaulted comparison lets tests compare whole
// vectors.
struct TPosted {
  std::uint32_t Message = 0;
  platform::WParam WParam = 0;
  platform::LParam LParam = 0;
  bool operator==(const TPosted&) const = default;
};

// A test changes settings with Set(), creates the inspector with Make(), which reads them, and
// then calls Pass() itself, since no thread is started. Posted() shows what the passes reported.
class PeakTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    sim::ResetPlayback();
    MainHwnd = fReaper.MainWindow();
    fTemp = std::make_unique<common::testing::TTempFolder>("qev-peaks-");
    fFolder = fTemp->Path();
    conf = std::make_unique<TConfigManager>("qev", fFolder.string());
    TConfigSection& s = conf->Sections("peak_inspector");
    // The third argument is the default. A setting equal to its default is not written to the ini
    // file, which the test of the setters relies on.
    s.RegisterParam("enabled", cpBool, false);
    s.RegisterParam("hout", cpEnum, -1).addEnums({"default=-1", "Capture=0"});
    s.RegisterParam("master", cpBool, true);
    s.RegisterParam("beep_enabled", cpBool, true);
    s.RegisterParam("speak_enabled", cpBool, false);
    s.RegisterParam("threshold", cpFloat, 1.0);
    s.RegisterParam("track_index", cpInt, 0);
    s.RegisterParam("beep_volume", cpUint, std::uint32_t{100});
    s.RegisterParam("beep_range", cpFloat, 3.0);
    // The low 16 bits are the first channel and the high 16 the second plus one, so this is 0 and
    // 1.
    s.RegisterParam("channels", cpUint, std::uint32_t{131072});
    // The region from 3 to 6 starts between markers A and B, so a marker index that counted
    // regions would be off by one from B on.
    Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n  CURSOR 0\n"
         "  MARKER 1 2 A 0 0 1 B {0} 0\n"
         "  MARKER 2 3 Part 1 0 1 R {1} 0\n"
         "  MARKER 2 6 \"\" 1\n"
         "  MARKER 3 4 B 0 0 1 B {2} 0\n"
         "  MARKER 4 4.3 C 0 0 1 B {3} 0\n"
         "  <TRACK\n    NAME \"One\"\n  >\n  <TRACK\n    NAME \"Two\"\n  >\n>\n");
    // The hook sees a message when it is taken from the queue. It captures this, so it has to be
    // removed before the fixture goes.
    fHook = fWindows.System().SetGetMessageHook(
        [this](platform::Message& m) {
          if (m.message == WmPeakPlayState || m.message == WmPeakMarkerPassed ||
              m.message == WmPeakValues) {
            fPosted.push_back({m.message, m.wParam, m.lParam});
          }
        },
        nullptr);
  }

  void TearDown() override {
    // The inspector goes first, while its settings, audio output and window still exist; the
    // folder goes last, after the settings that live in it.
    fInspector.reset();
    fWindows.System().Unhook(fHook);
    MainHwnd = nullptr;
    sim::ResetPlayback();
    ModelTest::TearDown();
    fTemp.reset();
  }

  void Set(std::string_view name, const TConfigValue& value) {
    conf->Sections("peak_inspector").SetParams(name, value);
  }

  TPeakInspector& Make(platform::AudioOutput* audio = nullptr) {
    fInspector = TPeakInspector::Create(
        ReaperApi, {audio != nullptr ? audio : &fAudio, nullptr, /*StartThread=*/false});
    return *fInspector;
  }

  static MediaTrack* Master() { return ReaperApi.GetMasterTrack(nullptr); }
  static MediaTrack* Track(int index) { return ReaperApi.GetTrack(nullptr, index); }

  // What was posted to REAPER's main window since the last call.
  std::vector<TPosted> Posted() {
    // Without running the queue the hook would not have seen the latest messages.
    fWindows.System().RunUntilIdle();
    return std::exchange(fPosted, {});
  }

  std::string IniText() const {
    std::ifstream in(fFolder / "qev.ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::unique_ptr<common::testing::TTempFolder> fTemp;
  std::filesystem::path fFolder;
  // Declared before fInspector and therefore destroyed after it.
  platform::CapturingAudioOutput fAudio;
  std::unique_ptr<TPeakInspector> fInspector;
  platform::HookHandle fHook = nullptr;
  std::vector<TPosted> fPosted;
};

} // namespace qev::ext
