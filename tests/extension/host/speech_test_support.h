// What the speech tests share: the fake screen-reader libraries loaded from their folder (used as
// REAPER's program folder), a recording JAWS window and accessible-name seam, and the simulated
// window system on a manual clock.
#pragma once

#include "extension/host/funcs.timing.h"
#include "extension/host/glob.h"
#include "extension/host/screenreader.h"
#include "extension/host/screenreader.windows.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/win_sim.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qev::ext::testing {

// Gives a speech test fake screen-reader libraries, a seam that logs window messages instead of
// sending them, and a simulated window system. The fixture saves the global folders and the
// previous seam, installs its own, and puts both back at the end. A derived fixture that overrides
// set-up or tear-down has to call these versions too, set-up before its own work and tear-down
// after it.
class TRecordingScreenReaderWindows final : public TScreenReaderWindows {
public:
  platform::Hwnd Jaws = nullptr;
  std::vector<std::string> Log;

  platform::Hwnd FindJAWSWindow() override { return Jaws; }
  void SendCopyData(platform::Hwnd, platform::WParam wParam, const std::string& data) override {
    std::string shown;
    // A zero byte is shown as a backslash and a 0, so a terminator is visible in the log. The
    // count is taken from the raw data: "hi" with its terminator is logged as 3 bytes.
    for (char c : data) {
      shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    }
    Log.push_back("copy data " + std::to_string(wParam) + " \"" + shown + "\" (" +
                  std::to_string(data.size()) + " bytes)");
  }
  void SendWindowMessage(platform::Hwnd, std::uint32_t message, platform::WParam wParam,
                         platform::LParam lParam) override {
    Log.push_back("message " + std::to_string(message) + " " + std::to_string(wParam) + " " +
                  std::to_string(lParam));
  }
  std::string ToAnsi(std::string_view utf8) override { return fSystem->ToAnsi(utf8); }
  void SetAccessibleName(platform::Hwnd window, const std::string& name) override {
    Log.push_back("accessible name of " + platform::Windows().GetWindowName(window) + ": \"" +
                  name + "\"");
  }

private:
  std::unique_ptr<TScreenReaderWindows> fSystem = CreateSystemScreenReaderWindows();
};

class TSpeechTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Speech asked for on another thread is handed to the UI thread, so the thread that runs the
    // test has to be known as that one before anything is spoken.
    RememberUiThread();
    fSavedDirs = TDirs;
    TDirs.Client = QEV_FAKE_SCREENREADERS;
    fPrevious = SetScreenReaderWindows(&Windows);
    // A library loaded twice from one path is a single module in the process, so the logs read
    // through these handles are the ones that the speech code's own calls fill.
    fTolk = platform::DynamicLibrary::Load(platform::JoinPath(TDirs.Client, TolkLibraryName));
    fNvda =
        platform::DynamicLibrary::Load(platform::JoinPath(TDirs.Client, NVDAControllerLibraryName));
    ASSERT_NE(fTolk, nullptr);
    ASSERT_NE(fNvda, nullptr);
    fTolk->Function<void (*)()>("FakeTolk_Clear")();
    fNvda->Function<void (*)()>("FakeNvda_Clear")();
    SpeechContexts = {};
    SetScreenreaderMuted(false);
  }
  void TearDown() override {
    // The first call ends the mode the test left selected, the second runs with the mode back at
    // none. Both come before the seam is restored, while the recording window object is still the
    // one in use.
    ScreenreaderDone();
    SetScreenreaderMode(srNone);
    ScreenreaderDone();
    SpeechQueue = {};
    SetScreenReaderWindows(fPrevious);
    TDirs = fSavedDirs;
  }

  std::string TolkLog() const { return fTolk->Function<const char* (*)()>("FakeTolk_Log")(); }
  std::string NvdaLog() const { return fNvda->Function<const char* (*)()>("FakeNvda_Log")(); }
  void SetNvdaRunning(bool running) {
    fNvda->Function<void (*)(bool)>("FakeNvda_SetRunning")(running);
  }
  // Tolk mode with the fake loaded and its loading calls forgotten.
  void UseTolk() {
    SetScreenreaderMode(srTolkLibrary);
    fTolk->Function<void (*)()>("FakeTolk_Clear")();
  }

  platform::ScopedSimWindowSystem Sim;
  TRecordingScreenReaderWindows Windows;

private:
  TDirsRecord fSavedDirs;
  TScreenReaderWindows* fPrevious = nullptr;
  std::unique_ptr<platform::DynamicLibrary> fTolk;
  std::unique_ptr<platform::DynamicLibrary> fNvda;
};

} // namespace qev::ext::testing
