// The library's start and stop as the host calls them: refused before an initialisation, the
// main window's loop on the caller's thread until the window closes, a start made meanwhile that
// changes nothing, a start that returns only once the threads the client started have ended, and a
// stop that ends the display the client started.
#include "client/cross_controls/CC.animation.h"
#include "client/shell/lib_qev.h"
#include "platform/dynlib.h"
#include "platform/thread.h"
#include "platform/ui/backend.h"
#include "tests/client/shell/shell_fixture.h"
#include "tests/client/shell/stand_in_interface.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <thread>

namespace qev::client::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class StartTest : public ShellTest {
protected:
  // The host's initialisation, with every folder given (the host always gives them).
  bool Initialise() {
    const std::u16string root = FromFsPath(fTemp.Path() / "root");
    const std::u16string config = JoinPathU(root, u"config");
    const std::u16string logs = JoinPathU(root, u"logs");
    const std::u16string temp = JoinPathU(root, u"tmp");
    return ClientInitialize(TClientLibraryServices{}, nullptr, root.c_str(), config.c_str(),
                            logs.c_str(), temp.c_str());
  }

  // Runs `call` on the host's UI thread `after` into the client's run, as a REAPER timer would.
  void AtHostTimer(std::uintptr_t id, std::chrono::milliseconds after, std::function<void()> call) {
    sim.System().SetTimer(nullptr, id, after,
                          [this, id, call = std::move(call)](platform::Hwnd, std::uintptr_t) {
                            sim.System().KillTimer(nullptr, id);
                            call();
                          });
  }

  static void CloseMainWindow() {
    ASSERT_NE(Library().MainForm, nullptr);
    Library().MainForm->Close();
  }
};

// The host never starts before initialising; when it does, the refusal is logged and nothing of
// the client is made. Stop only tells whether the library was initialised, and leaves no thread
// of the library running (the initialisation's preparation of the first start, the first in
// this process, has just begun).
TEST_F(StartTest, AStartBeforeTheInitialisationIsRefusedAndLogged) {
  EXPECT_FALSE(ClientStart(u"de", u"main", u""));
  EXPECT_THAT(LogText(), HasSubstr("Qev library not initialized..."));
  EXPECT_EQ(session, nullptr);
  EXPECT_FALSE(Library().GlobalsMade);
  EXPECT_TRUE(Library().MainInterfaceName.empty());
  EXPECT_FALSE(ClientStop());

  // A thread sanitizer starts a helper thread of its own with the process's first thread: one
  // made and joined first keeps it out of the count.
  std::thread([] {}).join();
  const std::optional<std::size_t> threadsBefore = platform::ProcessThreadCount();
  ASSERT_TRUE(threadsBefore.has_value());
  ASSERT_TRUE(Initialise());
  EXPECT_TRUE(ClientStop());
  EXPECT_EQ(platform::ProcessThreadCount(), threadsBefore);
  EXPECT_TRUE(ClientStop()) << "stop changes nothing";
  EXPECT_TRUE(Library().Initialised);
}

// The user hid the client (its "hide", or its close with close_on_back off) or went on in a
// room's window, which hid the main window: the host's command that opens the client starts it
// again, and the running client shows its main window. A main window already shown only comes
// to the front.
TEST_F(StartTest, AStartWhileTheClientIsHiddenShowsItsMainWindowAgain) {
  ASSERT_TRUE(Initialise());
  std::vector<std::string> shown;
  AtHostTimer(711, std::chrono::milliseconds(50), [&] {
    const auto start = [&] {
      log.clear();
      EXPECT_TRUE(ClientStart(u"", u"", u""));
      shown.push_back(std::to_string(std::ranges::count(log, std::string("main show"))));
    };
    Library().MainForm->Show();
    start();
    Library().MainForm->Hide();
    start();
    Library().MainForm->Hide();
    // The client frees its windows and interfaces at its end.
    auto* roomForm = new TMirelForm;
    new TStandInInterface("rcha_meeting", log, roomForm);
    roomForm->Show();
    start();
  });
  AtHostTimer(712, std::chrono::milliseconds(100), [&] { CloseMainWindow(); });
  EXPECT_TRUE(ClientStart(u"fr", u"main", u""));
  EXPECT_EQ(shown, (std::vector<std::string>{"0", "1", "1"}));
}

// The start runs the client on the caller's thread: the host's own timers go on inside its
// loop, a start made from one of them returns true at once and changes nothing, and the close of
// the main window returns the first start with the globals freed.
TEST_F(StartTest, AStartRunsTheMainWindowUntilItClosesAndAStartMeanwhileChangesNothing) {
  ASSERT_TRUE(Initialise());
  int hostTicks = 0;
  sim.System().SetTimer(nullptr, 700, std::chrono::milliseconds(10),
                        [&](platform::Hwnd, std::uintptr_t) { ++hostTicks; });
  bool nestedResult = false;
  AtHostTimer(701, std::chrono::milliseconds(50), [&] {
    EXPECT_TRUE(Library().GlobalsMade);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->Started());
    nestedResult = ClientStart(u"de", u"other", u"x");
    EXPECT_EQ(Library().MainInterfaceName, u"main");
    EXPECT_EQ(Library().StartParameters, u"a\rb");
    EXPECT_EQ(DefaultLanguageCode, u"fr");
  });
  AtHostTimer(702, std::chrono::milliseconds(100), [&] { CloseMainWindow(); });

  EXPECT_TRUE(ClientStart(u"fr", u"main", u"a\rb"));
  sim.System().KillTimer(nullptr, 700);
  EXPECT_TRUE(nestedResult);
  EXPECT_GE(hostTicks, 5) << "the host's timers ran while the client's window was open";
  EXPECT_EQ(Library().MainForm, nullptr);
  EXPECT_FALSE(Library().GlobalsMade);
  EXPECT_EQ(ClientUi(), nullptr);
  EXPECT_TRUE(LastStartReport().ThreadsEnded);

  // An empty language keeps the last one; the next start makes everything afresh.
  AtHostTimer(703, std::chrono::milliseconds(20), [&] {
    EXPECT_TRUE(Library().GlobalsMade);
    EXPECT_EQ(Library().MainInterfaceName, u"second");
    CloseMainWindow();
  });
  EXPECT_TRUE(ClientStart(u"", u"second", u""));
  EXPECT_EQ(DefaultLanguageCode, u"fr");
  EXPECT_FALSE(Library().GlobalsMade);
}

#if !defined(_WIN32)
// The display the client started (a window shown, a beep) is the client's to end: the host frees
// the library after its stop, and a display left running (Qt's application, its web engine and
// their threads) would outlive it in the host. A stop made while the start still runs (from the
// host's own messages) leaves the display to the windows that are up.
TEST_F(StartTest, TheStopEndsTheDisplayTheClientStartedOnceNoStartRuns) {
  struct CountedDisplay {
    CountedDisplay() {
      setenv("QEV_UI_QT_MODULE", QEV_COUNTED_DISPLAY_MODULE, 1);
      module = platform::DynamicLibrary::Load(QEV_COUNTED_DISPLAY_MODULE);
    }
    ~CountedDisplay() {
      platform::ui::StopBackend();
      platform::ui::ChooseBackend(platform::ui::BackendChoice::Headless);
      unsetenv("QEV_UI_QT_MODULE");
    }
    int Users() const { return module->Function<int (*)()>("counted_display_users")(); }
    std::unique_ptr<platform::DynamicLibrary> module;
  } display;
  ASSERT_NE(display.module, nullptr);
  ASSERT_TRUE(Initialise());
  std::vector<int> usersMeanwhile;
  AtHostTimer(721, std::chrono::milliseconds(30), [&] {
    // The display comes up while the client runs, as it does for its first window.
    ASSERT_TRUE(platform::ui::ChooseBackend(platform::ui::BackendChoice::Qt));
    ASSERT_NE(platform::ui::ActiveBackend(), nullptr) << platform::ui::BackendError();
    usersMeanwhile.push_back(display.Users());
    EXPECT_TRUE(ClientStop());
    usersMeanwhile.push_back(display.Users());
    CloseMainWindow();
  });
  EXPECT_TRUE(ClientStart(u"en", u"main", u""));
  EXPECT_EQ(usersMeanwhile, (std::vector<int>{1, 1}));
  EXPECT_EQ(display.Users(), 1) << "the start's end leaves the display for a start to come";

  EXPECT_TRUE(ClientStop());
  EXPECT_EQ(display.Users(), 0);
  EXPECT_TRUE(ClientStop()) << "a second stop ends nothing more";
  EXPECT_EQ(display.Users(), 0);
}
#endif

// A thread of the client still running when the window closes (an animation winding down) may
// ask the UI thread for a synchronous call: the start serves it and returns after the thread.
// One that never ends holds the start only for the bound, in virtual time, and is logged.
TEST_F(StartTest, AStartReturnsOnlyOnceTheClientsThreadsHaveEndedOrTheBoundHasPassed) {
  ASSERT_TRUE(Initialise());
  platform::Clock& clock = sim.Clock();
  std::thread worker;
  std::atomic<bool> served{false};
  std::atomic<bool> ended{false};
  AtHostTimer(710, std::chrono::milliseconds(10), [&] {
    platform::ui::UiRuntime* clientUi = ClientUi();
    ASSERT_NE(clientUi, nullptr);
    AnimationManagerCount.fetch_add(1);
    clock.BeginWork();
    CloseMainWindow();
    worker = std::thread([&, clientUi] {
      clientUi->Synchronize([&] { served = true; });
      ended = true;
      AnimationManagerCount.fetch_sub(1);
      clock.EndWork();
    });
  });
  EXPECT_TRUE(ClientStart(u"en", u"main", u""));
  EXPECT_TRUE(served);
  EXPECT_TRUE(ended) << "the start returned before the client's thread ended";
  EXPECT_TRUE(LastStartReport().ThreadsEnded);
  worker.join();
  EXPECT_THAT(LogText(), Not(HasSubstr("still running")));

  AtHostTimer(711, std::chrono::milliseconds(10), [&] {
    AnimationManagerCount.fetch_add(1);
    CloseMainWindow();
  });
  const platform::TimePoint before = clock.Now();
  EXPECT_TRUE(ClientStart(u"en", u"main", u""));
  AnimationManagerCount.fetch_sub(1);
  EXPECT_FALSE(LastStartReport().ThreadsEnded);
  EXPECT_GE(clock.Now() - before, ThreadsEndBound);
  EXPECT_THAT(LogText(), HasSubstr("Threads of the client were still running"));
}

} // namespace
} // namespace qev::client::testing
