// What the speech tests share: settings the test sets, the stand-in screen-reader libraries
// (opened by the test too, to read their records and tell them how to answer), a JAWS window that
// records what it is sent, and a fixture that leaves the speech output as it found it.
#pragma once

#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/msa.h"
#include "platform/ui/registry.h"
#include "platform/ui/runtime.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client::testing {

class TTestSpeechSettings final : public TSpeechSettings {
public:
  int32_t SpeechModeSetting() override { return Mode; }
  bool JawsWindowSetting() override { return JawsWindow; }
  bool BlindMode() override { return Blind; }
  std::string ProgramFolder() override { return Folder; }

  int32_t Mode = 0;
  bool JawsWindow = false;
  bool Blind = true;
  std::string Folder = std::string(QEV_FAKE_READERS) + "/full";
};

// One stand-in library, opened from a variant's folder; it stays open for the test, so that its
// record outlives the output's unloading.
class TFakeReader {
public:
  TFakeReader(const std::string& folder, const char* file, const char* prefix)
      : fHandle(
            dlopen((std::string(QEV_FAKE_READERS) + "/" + folder + "/" + file).c_str(), RTLD_NOW)),
        fPrefix(prefix) {
    EXPECT_NE(fHandle, nullptr) << dlerror();
    Call<void (*)()>("_Reset")();
  }
  ~TFakeReader() {
    if (fHandle)
      dlclose(fHandle);
  }
  TFakeReader(const TFakeReader&) = delete;
  TFakeReader& operator=(const TFakeReader&) = delete;

  std::string Log() { return Call<const char* (*)()>("_Log")(); }
  // The record so far, emptied.
  std::string Take() {
    std::string log = Log();
    Call<void (*)()>("_Reset")();
    return log;
  }
  template <typename F> F Call(const std::string& suffix) {
    return reinterpret_cast<F>(dlsym(fHandle, (fPrefix + suffix).c_str()));
  }

private:
  void* fHandle;
  std::string fPrefix;
};

struct TFakeTolk : TFakeReader {
  explicit TFakeTolk(const std::string& folder = "full")
      : TFakeReader(folder, "libTolk32.so", "FakeTolk") {}
  // The log is kept, the answers reset: Take() also restores speech.
  void SetSpeech(bool speech) { Call<void (*)(bool)>("_SetSpeech")(speech); }
};

struct TFakeNvda : TFakeReader {
  TFakeNvda() : TFakeReader("full", "libNVDAControllerClient32.so", "FakeNvda") {}
  void SetRunning(bool running) { Call<void (*)(bool)>("_SetRunning")(running); }
};

// The JAWS main window: every copy-data message as "<command> <bytes>" (the NUL shown as "\0")
// and every plain message as "message <number>".
class TJawsStandIn {
public:
  explicit TJawsStandIn(platform::ui::UiRuntime& ui) {
    Window = platform::ui::DesktopWindows().Register(
        JawsWindowClass, "", ui,
        [this](std::uintptr_t command, const std::string& data) {
          std::string shown;
          for (const char c : data)
            shown += c == '\0' ? std::string("\\0") : std::string(1, c);
          Received.push_back(std::to_string(command) + " " + shown + " (" +
                             std::to_string(data.size()) + " bytes)");
          return platform::LResult{1};
        },
        [this](std::uint32_t message, platform::WParam, platform::LParam) {
          Received.push_back("message " + std::to_string(message));
          return platform::LResult{0};
        });
  }
  ~TJawsStandIn() { platform::ui::DesktopWindows().Unregister(Window); }
  TJawsStandIn(const TJawsStandIn&) = delete;
  TJawsStandIn& operator=(const TJawsStandIn&) = delete;
  std::vector<std::string> Take() { return std::exchange(Received, {}); }

  platform::ui::WindowRegistry::WindowId Window = 0;
  std::vector<std::string> Received;
};

// Installs the settings; at the end unloads the libraries, forgets the live regions and puts the
// animation count back.
class TSpeechTest : public ::testing::Test {
protected:
  TSpeechTest() { fOld = SetSpeechSettings(&Settings); }
  ~TSpeechTest() override {
    SpeechDone();
    SetLiveRegions(nullptr, nullptr);
    // The mode and the pending interruption go back to their start.
    Settings.Mode = 0;
    SpeechInit();
    SpeechSpeak(u"", false);
    while (AnimationManagerCount.load() > 0)
      AnimationManagerDestroyed();
    SetSpeechSettings(fOld);
  }
  TTestSpeechSettings Settings;

private:
  TSpeechSettings* fOld = nullptr;
};

} // namespace qev::client::testing
