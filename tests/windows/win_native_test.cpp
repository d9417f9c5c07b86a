// The platform layer's Windows backend against the real system (under Wine in CI): messages,
// hooks, timers, hot keys, window names, named mutexes, dynamic loading, threads, digests and
// paths. Timers here fire after the system's shortest interval; no test measures time.
#include "common/digest.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "platform/win.h"

#include <atomic>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>
#include <vector>
#include <windows.h>

namespace {

using namespace qev::platform;

// Checks the window system by sending real messages through the thread's own queue and looking at
// what comes out the other end. A recording window notes what its procedure is called with and
// posts a quit carrying the message's wParam, so the value RunMessageLoop returns shows which
// message ended the loop. Hooks and timers are watched through callbacks that write to locals of
// the test. Messages are posted before the loop runs, because the loop blocks until a quit comes.
// The tests after the window ones need no loop and call the platform and digest functions
// directly.
constexpr std::uint32_t WmTest = WmUser + 0x65;

// The arguments of one call of a window procedure, copied so that a test can look at them after
// the loop has ended.
struct Received {
  Hwnd hwnd = nullptr;
  std::uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
};

// Handles put in fWindows and fHooks are given back after the test, even when an ASSERT leaves the
// test body early. A test that destroys or unhooks something itself keeps it out of these lists.
class NativeWindows : public ::testing::Test {
protected:
  void TearDown() override {
    // The callbacks refer to locals of the test body, which has already returned by now, so
    // nothing here may pump messages.
    for (HookHandle hook : fHooks) {
      fSys.Unhook(hook);
    }
    for (Hwnd window : fWindows) {
      fSys.DestroyWindow(window);
    }
  }

  // A window that records what reaches its procedure and ends the loop on `quitOn`.
  Hwnd RecordingWindow(std::vector<Received>& into, std::uint32_t quitOn = WmTest) {
    // The procedure holds `into` by reference, so the vector must outlive every loop that can
    // deliver to this window. The quit code is the wParam: WmTest posted with 7 makes
    // RunMessageLoop return 7.
    Hwnd window = fSys.CreateHiddenWindow(
        "test", [&into, quitOn, this](Hwnd h, std::uint32_t m, WParam w, LParam l) {
          into.push_back({h, m, w, l});
          if (m == quitOn) {
            fSys.PostQuitMessage(static_cast<int>(w));
          }
          return LResult{0};
        });
    fWindows.push_back(window);
    return window;
  }
  // Hands the hook straight back, so an installation can be wrapped in this call and still be
  // compared or stored.
  HookHandle Keep(HookHandle hook) {
    fHooks.push_back(hook);
    return hook;
  }

  WindowSystem& fSys = Windows();
  std::vector<Hwnd> fWindows;
  std::vector<HookHandle> fHooks;
};

TEST_F(NativeWindows, APostedMessageReachesTheWindowProcedureThroughTheLoop) {
  std::vector<Received> received;
  Hwnd window = RecordingWindow(received);
  ASSERT_NE(window, nullptr);
  // The 7 comes back twice, as the recorded wParam and as the loop's exit code; the negative
  // lParam shows that the sign survives the trip.
  ASSERT_TRUE(fSys.PostWindowMessage(window, WmTest, 7, -3));
  EXPECT_EQ(fSys.RunMessageLoop(), 7);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].hwnd, window);
  EXPECT_EQ(received[0].wParam, 7u);
  EXPECT_EQ(received[0].lParam, -3);
}

TEST_F(NativeWindows, PostingToAWindowThatIsGoneFails) {
  std::vector<Received> received;
  Hwnd window = fSys.CreateHiddenWindow("gone", nullptr);
  fSys.DestroyWindow(window);
  EXPECT_FALSE(fSys.PostWindowMessage(window, WmTest, 0, 0));
}

TEST_F(NativeWindows, AWindowMayDestroyItselfFromItsOwnProcedure) {
  std::vector<std::uint32_t> seen;
  Hwnd window =
      fSys.CreateHiddenWindow("short-lived", [&](Hwnd self, std::uint32_t m, WParam, LParam) {
        seen.push_back(m);
        fSys.DestroyWindow(self);
        seen.push_back(m); // still running on what the procedure was called with
        fSys.PostQuitMessage(0);
        return LResult{0};
      });
  ASSERT_NE(window, nullptr);
  fSys.PostWindowMessage(window, WmTest, 0, 0);
  fSys.RunMessageLoop();
  // One message gives two entries, one noted before the window is destroyed and one after. Exact
  // equality also shows that the destruction itself brings the procedure no further message.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{WmTest, WmTest}));
  EXPECT_FALSE(fSys.PostWindowMessage(window, WmTest, 0, 0));
}

// The user's close is the window's to decide, as in the simulation: a form may refuse it or only
// hide. Left to the system, the window would be destroyed under its form.
TEST_F(NativeWindows, TheUsersCloseReachesTheProcedureAndLeavesTheWindowToIt) {
  constexpr std::uint32_t WmClose = 0x0010;
  std::vector<Received> received;
  Hwnd window = RecordingWindow(received);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(fSys.PostWindowMessage(window, WmClose, 0, 0));
  // Posted behind the close to end the loop, since the recorder does not quit on WmClose; two
  // entries in this order are therefore expected.
  ASSERT_TRUE(fSys.PostWindowMessage(window, WmTest, 0, 0));
  fSys.RunMessageLoop();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].message, WmClose);
  // A post succeeds only while the window exists, so this shows that the close did not destroy it.
  EXPECT_TRUE(fSys.PostWindowMessage(window, WmTest, 0, 0));
}

TEST_F(NativeWindows, TheGetMessageHookSeesEachMessageOnceAndCanKeepItFromItsWindow) {
  std::vector<Received> received;
  // Quits on the second message, so that a WmTest slipping past the hook would be recorded and
  // counted instead of ending the loop early.
  Hwnd window = RecordingWindow(received, WmTest + 1);
  int seen = 0;
  Keep(fSys.SetGetMessageHook(
      [&](Message& message) {
        if (message.message == WmTest) {
          ++seen;
          // The hook gets the message by reference, and changing it here changes what is
          // dispatched. The single entry expected below means the recorder sees neither WmTest nor
          // the null message put in its place.
          message.message = WmNull;
        }
      },
      nullptr));
  fSys.PostWindowMessage(window, WmTest, 1, 0);
  fSys.PumpMessages(); // looks at the queue before taking from it: the hook must not count that
  fSys.PostWindowMessage(window, WmTest + 1, 0, 0);
  fSys.RunMessageLoop();
  EXPECT_EQ(seen, 1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, WmTest + 1);
}

TEST_F(NativeWindows, TheHookInstalledLastIsAskedFirstAndAnUnhookedOneNoMore) {
  std::vector<Received> received;
  Hwnd window = RecordingWindow(received);
  std::vector<char> order;
  // Not passed to Keep, because the test unhooks it itself and expects a second Unhook of the same
  // handle to fail.
  HookHandle first = fSys.SetGetMessageHook(
      [&](Message& m) {
        if (m.message == WmTest)
          order.push_back('1');
      },
      nullptr);
  Keep(fSys.SetGetMessageHook(
      [&](Message& m) {
        if (m.message == WmTest)
          order.push_back('2');
      },
      nullptr));
  ASSERT_NE(first, nullptr);
  fSys.PostWindowMessage(window, WmTest, 0, 0);
  fSys.RunMessageLoop();
  EXPECT_EQ(std::string(order.begin(), order.end()), "21");

  EXPECT_TRUE(fSys.Unhook(first));
  EXPECT_FALSE(fSys.Unhook(first));
  order.clear();
  fSys.PostWindowMessage(window, WmTest, 0, 0);
  fSys.RunMessageLoop();
  EXPECT_EQ(std::string(order.begin(), order.end()), "2");
}

TEST_F(NativeWindows, APostToTheNullWindowReachesTheHooksOfTheUiThread) {
  std::vector<Hwnd> targets;
  Keep(fSys.SetGetMessageHook(
      [&](Message& m) {
        if (m.message == WmTest) {
          targets.push_back(m.hwnd);
          // No window procedure gets a message posted to the null window, so the hook has to end
          // the loop itself.
          fSys.PostQuitMessage(0);
        }
      },
      nullptr));
  ASSERT_TRUE(fSys.PostWindowMessage(nullptr, WmTest, 0, 0));
  fSys.RunMessageLoop();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0], nullptr);
}

// For a timer without a window the system picks an id of its own and ignores the one asked for, so
// the handler can see 42 only if the layer maps the id back. KillTimer has to accept the caller's
// id in the same way.
TEST_F(NativeWindows, ANullWindowTimerHandsItsHandlerTheCallersId) {
  std::vector<std::uintptr_t> ticks;
  ASSERT_TRUE(
      fSys.SetTimer(nullptr, 42, std::chrono::milliseconds(1), [&](Hwnd window, std::uintptr_t id) {
        EXPECT_EQ(window, nullptr);
        ticks.push_back(id);
        EXPECT_TRUE(fSys.KillTimer(nullptr, 42));
        fSys.PostQuitMessage(0);
      }));
  fSys.RunMessageLoop();
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0], 42u);
  EXPECT_FALSE(fSys.KillTimer(nullptr, 42));
}

TEST_F(NativeWindows, ATimerWithoutAHandlerTicksInItsWindowAndSettingItAgainReplacesIt) {
  std::vector<Received> received;
  Hwnd window = RecordingWindow(received, WmTimer);
  int handled = 0;
  ASSERT_TRUE(fSys.SetTimer(window, 5, std::chrono::milliseconds(1),
                            [&](Hwnd, std::uintptr_t) { ++handled; }));
  // Same window and same id, so this replaces the timer above, handler included. With no handler
  // the tick goes to the window procedure as WmTimer with the id 5 in wParam, which also ends the
  // loop.
  ASSERT_TRUE(fSys.SetTimer(window, 5, std::chrono::milliseconds(1), nullptr));
  fSys.RunMessageLoop();
  // The timer repeats until it is killed, and the recorder does not stop it.
  fSys.KillTimer(window, 5);
  EXPECT_EQ(handled, 0);
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received[0].message, WmTimer);
  EXPECT_EQ(received[0].wParam, 5u);
}

TEST_F(NativeWindows, AFailingCallbackIsReportedAndTheLoopGoesOn) {
  std::vector<Received> received;
  Hwnd window = RecordingWindow(received);
  // Throws for whatever message the hook is shown. The message must still reach the window, whose
  // wParam of 3 then becomes the exit code.
  Keep(fSys.SetGetMessageHook([](Message&) { throw std::runtime_error("hook broke"); }, nullptr));
  fSys.PostWindowMessage(window, WmTest, 3, 0);
  EXPECT_EQ(fSys.RunMessageLoop(), 3);
  EXPECT_EQ(received.size(), 1u);
}

TEST_F(NativeWindows, AQuitPostedFromAWorkerEndsTheUiLoop) {
  std::vector<Received> received;
  // Quitting on WmNull keeps the recorder from ending the loop at the worker's message, so the
  // exit code 11 can come only from the worker's own quit. The message posted before that quit
  // must still be delivered.
  Hwnd window = RecordingWindow(received, WmNull);
  auto worker = Thread::Start(
      [&] {
        fSys.PostWindowMessage(window, WmTest + 2, 9, 0);
        fSys.PostQuitMessage(11);
      },
      WorkerStackSize);
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(fSys.RunMessageLoop(), 11);
  worker->Join();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].wParam, 9u);
}

TEST_F(NativeWindows, WindowNamesKeepTheirUtf8) {
  // Holds a two-byte and a three-byte UTF-8 sequence, so the name must survive the conversion to
  // the system's wide text and back.
  const std::string name = "Mix\xC3\xA9r \xE2\x99\xAA";
  Hwnd window = fSys.CreateHiddenWindow(name, nullptr);
  fWindows.push_back(window);
  EXPECT_EQ(fSys.GetWindowName(window), name);
}

TEST_F(NativeWindows, AWindowsClassIsNotItsTitle) {
  // The text given at creation becomes the title only; the class is the same fixed name whatever
  // the title.
  Hwnd window = fSys.CreateHiddenWindow("REAPERTrackListWindow", nullptr);
  fWindows.push_back(window);
  EXPECT_EQ(fSys.GetWindowClass(window), "QevHiddenWindow");
  EXPECT_EQ(fSys.GetWindowName(window), "REAPERTrackListWindow");
}

TEST_F(NativeWindows, APumpOffersEachMessageToTheShortcutsAndDispatchesItEitherWay) {
  std::vector<Received> received;
  Hwnd window = RecordingWindow(received, WmTest + 1);
  std::vector<WParam> offered;
  fSys.PostWindowMessage(window, WmTest, 1, 0);
  fSys.PostWindowMessage(window, WmTest + 1, 2, 0);
  fSys.PumpMessages([&](const Message& message) {
    if (message.hwnd == window) {
      offered.push_back(message.wParam);
    }
    // True for the first message and false for the second, yet both must reach the procedure: the
    // answer does not hold a message back.
    return message.wParam == 1;
  });
  EXPECT_EQ(offered, (std::vector<WParam>{1, 2}));
  EXPECT_EQ(received.size(), 2u);
  // The window asked for a quit at WmTest + 1; the pump left it for the loop.
  EXPECT_EQ(fSys.RunMessageLoop(), 2);
}

TEST_F(NativeWindows, ANamedMutexCanBeOpenedAgainByItsName) {
  MutexHandle first = fSys.CreateNamedMutex("QevTestMutex_\xC3\xA9");
  MutexHandle second = fSys.CreateNamedMutex("QevTestMutex_\xC3\xA9");
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  // Both handles name one mutex but are separate, so each has to be closed.
  EXPECT_NE(first, second);
  fSys.CloseNamedMutex(first);
  fSys.CloseNamedMutex(second);
}

TEST_F(NativeWindows, KeyboardAndFocusHooksAreInstalledAndTakenBack) {
  HookHandle keyboard = fSys.SetKeyboardHook([](WParam, LParam) { return false; }, nullptr);
  HookHandle focus = fSys.SetFocusEventHook([](Hwnd) {});
  EXPECT_NE(keyboard, nullptr);
  EXPECT_NE(focus, nullptr);
  EXPECT_TRUE(fSys.Unhook(keyboard));
  EXPECT_TRUE(fSys.Unhook(focus));
  // Without a function there is nothing to install, and the answer is a null handle.
  EXPECT_EQ(fSys.SetKeyboardHook(nullptr, nullptr), nullptr);
}

// The system's hot keys through the window system: the keys pressed with the system's input
// while no window of ours has the focus come to the holder as WM_HOTKEY, with the id, and the
// modifiers and the key in the low and high words (Wine's server turns them so, with its null
// display driver too); a combination held by one window is refused to another.
TEST_F(NativeWindows, AHotKeyComesToItsHolderAsWmHotKeyAndHasOneHolder) {
  std::vector<Received> received;
  Hwnd holder = RecordingWindow(received, WmHotKey);
  Hwnd other = RecordingWindow(received);
  constexpr unsigned VkF1 = 0x70;
  ASSERT_TRUE(fSys.RegisterHotKey(holder, 0x2A, ModControl | ModShift, VkF1));
  EXPECT_FALSE(fSys.RegisterHotKey(other, 1, ModControl | ModShift, VkF1));
  // Pressed in this order and released in reverse: with three keys, i = 0 on the way up picks
  // keys[2], the F1 key. The modifiers are thus down before F1 and stay down until it is up, and
  // no key is left pressed for later tests.
  const WORD keys[] = {VK_CONTROL, VK_SHIFT, static_cast<WORD>(VkF1)};
  std::vector<INPUT> inputs;
  for (const bool up : {false, true}) {
    for (std::size_t i = 0; i < std::size(keys); ++i) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = up ? keys[std::size(keys) - 1 - i] : keys[i];
      input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      inputs.push_back(input);
    }
  }
  ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
            inputs.size());
  // The hot key's id arrives as the wParam, which the recorder turns into the exit code.
  EXPECT_EQ(fSys.RunMessageLoop(), 0x2A);
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back().hwnd, holder);
  EXPECT_EQ(received.back().lParam, static_cast<LParam>((ModControl | ModShift) | (VkF1 << 16)));
  EXPECT_TRUE(fSys.UnregisterHotKey(holder, 0x2A));
  EXPECT_FALSE(fSys.UnregisterHotKey(holder, 0x2A));
  // The combination refused to this window above is free once its holder has given it up.
  EXPECT_TRUE(fSys.RegisterHotKey(other, 1, ModControl | ModShift, VkF1));
  EXPECT_TRUE(fSys.UnregisterHotKey(other, 1));
}

TEST(NativeLoading, ASystemLibraryLoadsAndGivesItsFunctions) {
  auto library = DynamicLibrary::Load("kernel32.dll");
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library->Handle(), nullptr);
  EXPECT_NE(library->Symbol("GetTickCount"), nullptr);
  EXPECT_EQ(library->Symbol("NoSuchFunction"), nullptr);
}

TEST(NativeLoading, AMissingLibraryIsNullWithAReason) {
  std::string error;
  EXPECT_EQ(DynamicLibrary::Load("C:/no/such/library.dll", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(NativeThreads, ABodyRunsWithTheStackItAskedForAndAnErrorStaysInside) {
  std::atomic<int> ran{0};
  auto deep = Thread::Start(
      [&] {
        // Volatile keeps the compiler from dropping the writes, and touching both ends makes the
        // thread really use the 2,097,152 bytes.
        volatile char big[2 * 1024 * 1024]; // more than the system's default 1 MB stack
        big[0] = 1;
        big[sizeof(big) - 1] = 1;
        ++ran;
      },
      WorkerStackSize);
  // An exception leaving a thread's body would normally end the whole process; reaching the Join
  // calls and the last check shows that it was held inside.
  auto failing = Thread::Start([] { throw std::runtime_error("worker broke"); }, WorkerStackSize);
  ASSERT_NE(deep, nullptr);
  ASSERT_NE(failing, nullptr);
  deep->Join();
  failing->Join();
  EXPECT_EQ(ran.load(), 1);
}

TEST(NativeDigests, TheSystemProviderGivesTheKnownDigests) {
  using namespace qev::common;
  EXPECT_EQ(Md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(Md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(Sha1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(Sha256Hex("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  // The raw digest has 32 bytes, so index 31 is the last one and matches the closing "AD" of the
  // hex text above.
  EXPECT_EQ(Sha256("abc")[31], 0xAD);
}

TEST(NativePaths, TheProgramFolderExistsAndUsesTheSystemSeparator) {
  const std::string folder = ProgramFolder();
  EXPECT_TRUE(FolderExists(folder)) << folder;
  EXPECT_NE(folder.find(PathDelim), std::string::npos) << folder;
}

} // namespace
