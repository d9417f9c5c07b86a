// A JAWS window that does not answer: the message gives up after its short time-out, the text
// is dropped (or goes to the live region where JAWS stood in for it) and the request counts as
// not reaching a screen reader. The JAWS window's UI thread is hung; only the time moves on.
#include "client/cross_controls/msa.h"
#include "tests/client/cross_controls/speech/speech_fixture.h"
#include "tests/client/cross_controls/toolkit_stubs.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace qev::client::testing {
namespace {

class HungJawsTest : public TSpeechTest {
protected:
  HungJawsTest() {
    fJawsThread = std::thread([this] {
      platform::ui::UiRuntime ui(Window.Sim.System());
      const auto window = platform::ui::DesktopWindows().Register(
          JawsWindowClass, "", ui, [](std::uintptr_t, const std::string&) { return 1; },
          [](std::uint32_t, platform::WParam, platform::LParam) { return 0; });
      fJawsUi = &ui;
      while (!fRelease.load())
        std::this_thread::yield();
      platform::ui::DesktopWindows().Unregister(window);
      fJawsUi = nullptr;
      ui.Stop();
    });
    while (fJawsUi.load() == nullptr)
      std::this_thread::yield();
  }
  ~HungJawsTest() override {
    fRelease = true;
    fJawsThread.join();
  }
  // Runs `request` on this thread while another one moves the clock past the time-out once the
  // message waits; returns how long the request waited in virtual time.
  std::chrono::milliseconds WaitedFor(const std::function<void()>& request) {
    std::atomic<bool> done{false};
    const auto start = Window.Sim.Clock().Now();
    std::thread time([&] {
      platform::ui::UiRuntime& jaws = *fJawsUi.load();
      while (!done.load()) {
        if (jaws.WaitingCalls() > 0) {
          Window.Sim.Clock().Advance(std::chrono::milliseconds(JawsMessageTimeoutMs));
          // One step per message: the sender takes its message back before the next one.
          while (!done.load() && jaws.WaitingCalls() > 0)
            std::this_thread::yield();
        }
        std::this_thread::yield();
      }
    });
    request();
    done = true;
    time.join();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Window.Sim.Clock().Now() - start);
  }

  TStubShellWindow Window;

private:
  std::atomic<platform::ui::UiRuntime*> fJawsUi{nullptr};
  std::atomic<bool> fRelease{false};
  std::thread fJawsThread;
};

TEST_F(HungJawsTest, TheMessageGivesUpAfterItsTimeOutAndTheTextIsDropped) {
  Settings.Mode = 2; // no NVDA library here: JAWS is the only way
  Settings.Folder = std::string(QEV_FAKE_READERS) + "/none";
  EXPECT_EQ(WaitedFor([] { SpeechInit(); }).count(), JawsMessageTimeoutMs);
  EXPECT_FALSE(SpeechActive());
  EXPECT_EQ(WaitedFor([] { SpeechSpeak(u"Hello", false); }).count(), JawsMessageTimeoutMs);
  EXPECT_FALSE(SpeechActive());
}

TEST_F(HungJawsTest, InLiveRegionModeTheRegionTakesTheTextJawsDidNotAnswer) {
  Window.Activate();
  Settings.Mode = 0;
  Settings.JawsWindow = true;
  WaitedFor([] { SpeechInit(); });
  Window.Form.Log().Clear();
  WaitedFor([] { SpeechSpeak(u"Hello", false); });
  EXPECT_FALSE(SpeechActive());
  EXPECT_EQ(Window.Form.Log().Lines(), std::vector<std::string>{"live Static: Hello"});
}

} // namespace
} // namespace qev::client::testing
