// The client bridge against a stand-in client library and the simulated REAPER's API registry.
#include "extension/host/glob.h"
#include "extension/host/qev_client.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/reapersdk.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_reaper.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qev::ext {
namespace {

using platform::JoinPath;

// A client another extension published in REAPER's registry.
struct TPublished {
  // The answer PublishedInitialize gives. A test that wants the published client to fail sets it
  // before Load.
  bool InitializeResult = true;
  int Initializes = 0;
  int Stops = 0;
};
// The published functions are plain C functions with no context argument, so their counters have
// to be global. SetUp clears them for each test.
TPublished gPublished;

bool QEV_CLIENT_CDECL PublishedInitialize(TClientCallback, const char16_t*, const char16_t*,
                                          const char16_t*, const char16_t*) {
  ++gPublished.Initializes;
  return gPublished.InitializeResult;
}
bool QEV_CLIENT_CDECL PublishedStart(const char16_t*, const char16_t*, const char16_t*) {
  return true;
}
bool QEV_CLIENT_CDECL PublishedStop() {
  ++gPublished.Stops;
  return true;
}

// The bridge works on process-wide state: the folders, the REAPER function table, the main window
// and the client services. SetUp saves the first three before changing them, so TearDown can put
// them back even when an assertion ends SetUp early.
class ClientBridge : public ::testing::Test {
protected:
  void SetUp() override {
    fSavedDirs = TDirs;
    fSavedApi = ReaperApi;
    fSavedMain = MainHwnd;
    Client::ResetForTests();
    gPublished = {};
    TDirs.Client = QEV_FAKE_CLIENT;
    TDirs.Root = "/reaper/Qev";
    TDirs.Configurations = "/reaper/Qev/configurations";
    TDirs.Logs = "/reaper/Qev/logs";
    // Left empty on purpose, so that the log can show how an empty folder reaches the client.
    TDirs.Temporaries = "";
    // This is the same library file the bridge loads from TDirs.Client, and the tests rely on both
    // handles reaching one module with one log. The fixture's own handle also keeps the log
    // readable after Client::Stop has let go of the library.
    fFake = platform::DynamicLibrary::Load(JoinPath(QEV_FAKE_CLIENT, ClientLibraryName));
    ASSERT_NE(fFake, nullptr);
    fFake->Function<void (*)()>("FakeClient_Reset")();
    // The client's start blocks in a message loop until its window closes. Here the simulated
    // window system supplies that loop, and a quit message ends it. The lambdas capture nothing,
    // which is what lets them convert to plain function pointers.
    fFake->Function<void (*)(void (*)(), void (*)())>("FakeClient_SetLoop")(
        [] { platform::Windows().RunMessageLoop(); },
        [] { platform::Windows().PostQuitMessage(0); });
    fReaper = std::make_unique<sim::SimReaper>(sim::SimReaper::Options{"/reaper", "/res", {}});
    // plugin_getapi looks names up in the simulated registry, where Publish puts its functions.
    ReaperApi.plugin_getapi =
        reinterpret_cast<void* (*)(const char*)>(fReaper->PluginInfo()->GetFunc("plugin_getapi"));
    ReaperApi.ShowMessageBox = reinterpret_cast<int (*)(const char*, const char*, int)>(
        fReaper->PluginInfo()->GetFunc("ShowMessageBox"));
    MainHwnd = fReaper->MainWindow();
    ClientServices() = {};
    // The command is noted before it is answered, so a test sees unknown names as well. "40044" is
    // the one command that succeeds.
    ClientServices().CommandExecuteByName = [this](const std::string& command) {
      fCommands.push_back(command);
      return command == "40044";
    };
    ClientServices().ReloadAlgorithms = [this] { ++fReloads; };
    ClientServices().CompileRunning = [this] { return fCompiling; };
  }
  void TearDown() override {
    // The bridge is reset first, while the services and the simulated REAPER it may still use are
    // there.
    Client::ResetForTests();
    ClientServices() = {};
    fReaper.reset();
    ReaperApi = fSavedApi;
    TDirs = fSavedDirs;
    MainHwnd = fSavedMain;
  }

  // Functions are registered with the prefix "API_", and REAPER's lookup finds them by the name
  // without it. This has to run before Client::Load, which is when the bridge looks for them.
  void Publish() {
    auto* rec = fReaper->PluginInfo();
    rec->Register("API_qev_client_initialize", reinterpret_cast<void*>(&PublishedInitialize));
    rec->Register("API_qev_client_start", reinterpret_cast<void*>(&PublishedStart));
    rec->Register("API_qev_client_stop", reinterpret_cast<void*>(&PublishedStop));
  }
  std::string Log() const { return fFake->Function<const char* (*)()>("FakeClient_Log")(); }
  // Makes the client library call the callback it was given at initialise, so the bridge must have
  // been loaded before.
  bool CallBack(int code, const char* text) {
    return fFake->Function<bool (*)(std::int32_t, const char*)>("FakeClient_CallBack")(code, text);
  }
  void CloseClient() { fFake->Function<void (*)()>("FakeClient_Close")(); }
  bool ClientWindowOpen() { return fFake->Function<bool (*)()>("FakeClient_WindowOpen")(); }
  int MainWindowShows() {
    int shows = 0;
    for (const auto& call : fSim.System().ShowCalls()) {
      shows += call.Window == MainHwnd && call.Command == 5 ? 1 : 0;
    }
    return shows;
  }

  platform::ScopedSimWindowSystem fSim;
  std::unique_ptr<sim::SimReaper> fReaper;
  std::unique_ptr<platform::DynamicLibrary> fFake;
  std::vector<std::string> fCommands;
  int fReloads = 0;
  bool fCompiling = false;

private:
  TDirsRecord fSavedDirs;
  TReaperApi fSavedApi;
  platform::Hwnd fSavedMain = nullptr;
};

TEST_F(ClientBridge, APublishedClientThatInitialisesIsUsedAndNeverStoppedHere) {
  Publish();
  EXPECT_TRUE(Client::Load());
  EXPECT_EQ(gPublished.Initializes, 1);
  // IsLoaded speaks for the bridge's own library, so it is false here although Load succeeded.
  EXPECT_FALSE(Client::IsLoaded());
  EXPECT_EQ(Log(), "") << "our own copy was never asked";
  EXPECT_TRUE(Client::Load()) << "a second load finds the bridge ready";
  EXPECT_EQ(gPublished.Initializes, 1);
  // Stop answers false and leaves the published client alone, since the extension that published
  // it may still be using it.
  EXPECT_FALSE(Client::Stop());
  EXPECT_EQ(gPublished.Stops, 0);
}

TEST_F(ClientBridge, APublishedClientThatFailsGivesWayToTheLibraryInReapersProgramFolder) {
  gPublished.InitializeResult = false;
  Publish();
  EXPECT_TRUE(Client::Load());
  // The published client is tried once, and its failure leads straight on to the library within
  // the same Load call.
  EXPECT_EQ(gPublished.Initializes, 1);
  EXPECT_TRUE(Client::IsLoaded());
  const std::string d(1, platform::PathDelim);
  // The client folder is joined by the bridge and so has the platform's delimiter. The other
  // folders arrive just as SetUp wrote them.
  EXPECT_EQ(Log(), "initialize \"/reaper/Qev" + d + "client\" \"/reaper/Qev/configurations\" " +
                       "\"/reaper/Qev/logs\" \"\"\n")
      << "an empty folder arrives as an empty text, never as null";
  EXPECT_TRUE(Client::Stop());
  EXPECT_FALSE(Client::IsLoaded());
  EXPECT_NE(Log().find("stop\n"), std::string::npos);
}

TEST_F(ClientBridge, WithoutALibraryLoadFailsQuietly) {
  TDirs.Client = "/no/such/reaper";
  EXPECT_FALSE(Client::Load());
  EXPECT_FALSE(Client::IsLoaded());
  EXPECT_TRUE(fSim.System().MessageBoxes().empty());
  // Start loads the client itself when that has not happened yet, so it fails for the same reason
  // as Load.
  EXPECT_FALSE(Client::Start("en", "main", ""));
  EXPECT_FALSE(Client::Stop());
}

TEST_F(ClientBridge, AFailedInitialiseKeepsTheLibraryUntilStopAndMayBeRetried) {
  fFake->Function<void (*)(bool)>("FakeClient_SetInitializeResult")(false);
  EXPECT_FALSE(Client::Load());
  // A loaded library is not the same as an initialised client: Load has failed while IsLoaded is
  // true. The next Load calls initialise again and can succeed.
  EXPECT_TRUE(Client::IsLoaded());
  fFake->Function<void (*)(bool)>("FakeClient_SetInitializeResult")(true);
  EXPECT_TRUE(Client::Load());
  EXPECT_TRUE(Client::Stop());
  EXPECT_FALSE(Client::IsLoaded());
}

// Code 3 treats the text as a command and returns that command's result. The other codes tried
// here show the text in a message box with the code as caption and return false, even when the
// text is empty.
TEST_F(ClientBridge, CallbacksRunCommandsOrShowTheirText) {
  ASSERT_TRUE(Client::Load());
  struct Case {
    int Code;
    const char* Text;
    bool Result;
    const char* Command; // run, or none
    const char* Box;     // the message box's text, or none
  };
  const Case cases[] = {
      {3, "40044", true, "40044", nullptr},
      {3, "_QEV_NO_SUCH_COMMAND", false, "_QEV_NO_SUCH_COMMAND", nullptr},
      {7, "Installation finished", false, nullptr, "Installation finished"},
      {0, "", false, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    fCommands.clear();
    // Boxes pile up over the cases, so each case is measured against the number there was before
    // it.
    const size_t boxesBefore = fSim.System().MessageBoxes().size();
    EXPECT_EQ(CallBack(c.Code, c.Text), c.Result);
    EXPECT_EQ(fCommands,
              c.Command ? std::vector<std::string>{c.Command} : std::vector<std::string>{});
    const auto boxes = fSim.System().MessageBoxes();
    if (c.Box == nullptr) {
      EXPECT_EQ(boxes.size(), boxesBefore);
      continue;
    }
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(boxes.back().text, c.Box);
    EXPECT_EQ(boxes.back().caption, std::to_string(c.Code));
    EXPECT_EQ(boxes.back().type, 0u);
  }
}

TEST_F(ClientBridge, ACallbackThatFailsInsideReturnsFalse) {
  ASSERT_TRUE(Client::Load());
  // An exception must not pass through the client library's C functions, so the callback has to
  // turn it into a plain false.
  ClientServices().CommandExecuteByName = [](const std::string&) -> bool {
    throw std::runtime_error("the command system is gone");
  };
  EXPECT_FALSE(CallBack(3, "40044"));
}

TEST_F(ClientBridge, StartRunsTheClientOnTheTimerAndANestedStartFindsItsWindowOpen) {
  auto& sys = fSim.System();
  // No Load comes before this: Start loads and initialises by itself. Its true means that the
  // start has been scheduled, not that the client has run.
  ASSERT_TRUE(Client::Start("de", "main", "a\rb"));
  EXPECT_EQ(Log().find("start"), std::string::npos) << "start waits for the timer";
  // While the client's loop runs, REAPER's timers go on: one asks for the client again, a later
  // one closes its window.
  sys.SetTimer(nullptr, 901, std::chrono::milliseconds(50), [&](platform::Hwnd, std::uintptr_t) {
    // Timers repeat until they are killed, so each handler removes its own first and runs once.
    sys.KillTimer(nullptr, 901);
    EXPECT_TRUE(ClientWindowOpen());
    EXPECT_TRUE(Client::Start("", "", ""));
  });
  sys.SetTimer(nullptr, 902, std::chrono::milliseconds(100), [&](platform::Hwnd, std::uintptr_t) {
    sys.KillTimer(nullptr, 902);
    // The nested start returned at once, leaving the client's window in front: REAPER's is not
    // shown over it, and nothing is reloaded while the client runs.
    EXPECT_EQ(MainWindowShows(), 0);
    EXPECT_EQ(fReloads, 0);
    CloseClient();
  });
  // Long enough for both timers. The outer start returns within this time, once the second timer
  // has closed the window.
  sys.RunFor(std::chrono::milliseconds(200));
  EXPECT_EQ(Log(), "initialize \"/reaper/Qev" + std::string(1, platform::PathDelim) +
                       "client\" \"/reaper/Qev/configurations\" \"/reaper/Qev/logs\" \"\"\n"
                       "start \"de\" \"main\" \"a\rb\"\n"
                       "start \"\" \"\" \"\" (open already)\n"
                       "close\n"
                       "window closed\n");
  // The outer start accounts for the one show and the one reload, both after the window closed.
  // The nested start adds nothing to either count.
  EXPECT_EQ(MainWindowShows(), 1);
  EXPECT_EQ(fReloads, 1);
}

TEST_F(ClientBridge, NoReloadIsRequestedWhileACompileRuns) {
  fCompiling = true;
  auto& sys = fSim.System();
  ASSERT_TRUE(Client::Start("en", "main", ""));
  sys.SetTimer(nullptr, 903, std::chrono::milliseconds(10), [&](platform::Hwnd, std::uintptr_t) {
    sys.KillTimer(nullptr, 903);
    CloseClient();
  });
  sys.RunFor(std::chrono::milliseconds(50));
  // A running compile holds back just the reload; REAPER's window still comes to the front.
  EXPECT_EQ(MainWindowShows(), 1);
  EXPECT_EQ(fReloads, 0);
}

TEST_F(ClientBridge, StopFreesTheStartTimerSoAPendingStartNeverRuns) {
  ASSERT_TRUE(Client::Start("en", "main", ""));
  // Stop returns true because Start had already loaded the library, though the client's own start
  // was still waiting.
  EXPECT_TRUE(Client::Stop());
  fSim.System().RunFor(std::chrono::milliseconds(20));
  EXPECT_EQ(Log().find("start"), std::string::npos);
}

} // namespace
} // namespace qev::ext
