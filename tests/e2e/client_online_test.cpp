// The community client as it ships, online from inside REAPER: qev-sim loads the real extension,
// F5 starts the real client library through the bridge, and the client finds its service as a
// user's installation points it there: the application settings name the host (with the
// service's port) and the screen-reader library to speak through, a saved key signs the user in
// at once, and the service's authority is trusted
// the way the system trusts one (OpenSSL's default paths, which honour SSL_CERT_FILE). The
// service is the test community service on loopback (a real Prosody from
// scripts/install-deps.sh); what the client says goes through this system's screen-reader library
// to a speech-dispatcher of the test's own. qev-sim runs in real time here, since the session
// talks to a real server; the test waits on what the service and the speech log show, each wait
// bounded, and says when the user closes the window.
#include "client/services/request.h"
#include "client/services/xmpp.h"
#include "sim/service/community/community.h"
#include "tests/common/speechd_daemon.h"
#include "tests/e2e/transcript.h"
#include "tests/sim/qev_sim_run.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace qev {
namespace {

namespace fs = std::filesystem;
using qev::testing::ProgramInstalled;
using qev::testing::ReadTextFile;
using testing::FindFrom;
using testing::WriteFile;

constexpr const char* Alice = "79001234567";
constexpr uint32_t AliceKey = 1'000'000'001;

// Looks every 20 ms until `done` holds, at most half a minute (a bound, not a measure).
template <class Condition> bool WaitFor(Condition done) {
  for (int looks = 0; looks < 1500; ++looks) {
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

TEST(ClientOnline, TheClientStartedFromReaperSignsInAndSpeaksTheRatingAPushChanged) {
#ifndef QEV_TOLK_FOLDER
  FAIL() << "libTolk.so was not built: libspeechd-dev is missing (scripts/install-deps.sh)";
#else
  ASSERT_TRUE(ProgramInstalled("speech-dispatcher") && ProgramInstalled("spd-say"))
      << "speech-dispatcher is not installed (scripts/install-deps.sh installs it)";
  // The service under the client's own domain, with the device number the client sends.
  sim::CommunitySetup setup;
  setup.Domain = std::string(client::ServiceDomain);
  setup.Device = 0;
  setup.Users = {sim::ServiceUser{Alice, AliceKey, 7001, "Alice", 1, 1500, {}, {}, {}}};
  sim::CommunityService service(std::move(setup));
  ASSERT_EQ(service.Error(), "");

  const fs::path resources = testing::TestResources();
  testing::ClearExtensionFolder(resources);
  WriteFile(resources / "Qev" / "algorithms" / "version.qev", "1.0.0.0\n");
  WriteFile(resources / "reaper-kb.ini", "KEY 1 116 _QEV_COMMUNITY_CLIENT 0\n");
  WriteFile(resources / "Qev" / "configurations" / "app.ini",
            "[init]\r\nhost=127.0.0.1:" + std::to_string(service.ClientPort()) +
                "\r\nlastauth=" + Alice + "\r\n[accessibility]\r\nspeech_mode=libTolk\r\n");

  // The user's session: its speech-dispatcher, its saved keys, the authority it trusts (a short
  // path: the daemon's socket lives in it).
  const fs::path user = fs::temp_directory_path() / ("qev-online-" + std::to_string(::getpid()));
  fs::remove_all(user);
  qev::testing::UseSpeechdConfiguration(user);
  setenv("SSL_CERT_FILE", service.CaFile().c_str(), 1);
  setenv("QEV_TOLK_ECHO", "-", 1);
  ASSERT_EQ(std::system("spd-say -w ready > /dev/null 2>&1"), 0);
  ASSERT_TRUE(client::SaveAuthKey(user / "config" / "qevAr", Alice, 0, std::to_string(AliceKey)));

  // REAPER's program in its program folder: the client finds its screen-reader library beside
  // the program it runs in.
  const fs::path program = testing::ProgramFolder(resources);
  const fs::path reaper = program / fs::path(QEV_SIM_PROGRAM).filename();
  std::error_code linked;
  fs::create_hard_link(QEV_SIM_PROGRAM, reaper, linked);
  if (linked) {
    fs::copy_file(QEV_SIM_PROGRAM, reaper, fs::copy_options::overwrite_existing);
  }
  const fs::path closeWhen = resources.string() + ".close";
  fs::remove(closeWhen);
  auto run = std::async(std::launch::async, [&] {
    return sim::testing::RunSimProgram(
        reaper.string(), std::string("--plugin ") + QEV_EXTENSION_LIBRARY + " --resource-path " +
                             resources.string() + " --exe-path " + program.string() +
                             " --real-time --close-when " + closeWhen.string() +
                             " --run-ms 100 --wait 1000 --keys F5 --wait 100");
  });

  // The push goes once the session has its first reply: Prosody's answer to a question asked
  // through the same component comes after the component has sent that reply.
  const bool asked = WaitFor([&] { return service.RequestCount("mwnd/main", "get") >= 1; });
  const bool pushed = asked && service.ServerSide(Alice).has_value() &&
                      service.Push(Alice, "ratingchanged=0|1|2|3|4|5|1505|plus|8");
  // The change and the new rating, in the community's own unit, a second after the push.
  const std::string announcement = "+5 hertz and that 1.50 kilohertz\n";
  const bool spoken =
      pushed && WaitFor([&] {
        return ReadTextFile(user / "spoken.log").find(announcement) != std::string::npos;
      });
  WriteFile(closeWhen, "");
  const sim::testing::TSimRun result = run.get();
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
  EXPECT_TRUE(asked) << "the client never asked for its main window\n" << result.Output;
  EXPECT_TRUE(pushed) << result.Output;
  // What the user heard: the daemon's greeting and the extension's start first, then the client
  // (an announcement cuts short what the one before it left unsaid).
  EXPECT_TRUE(spoken) << result.Output;
  EXPECT_TRUE(ReadTextFile(user / "spoken.log").starts_with("ready\ndone\n"))
      << ReadTextFile(user / "spoken.log");

  const std::string& out = result.Output;
  std::size_t at = 0;
  // The extension's first compile is in force ("done") before the client starts; F5 may be
  // pressed before or after it (REAPER takes the key at its next turn), so only the client's
  // start is ordered after it.
  const std::size_t compiled = out.find("speech: done\n");
  ASSERT_NE(compiled, std::string::npos) << out;
  EXPECT_LT(compiled, out.find("speech: Connecting\n")) << out;
  for (const std::string& expected : std::vector<std::string>{
           "key F5 in \"trackview\"\n",
           "speech silenced\n",
           // The sign-in as it goes, what the user is online as, then the push.
           "Connecting\n",
           "Signing in\n",
           "online\n",
           announcement,
           "  the window in front \"qevAr",
           "  REAPER's main window shown\n",
           "ReaperPluginEntry(instance, null) = 1: unloaded\n",
       }) {
    ASSERT_NE(FindFrom(out, expected, at), std::string::npos) << expected << "\nin:\n" << out;
  }
  // Signed in with the saved key, as the user it names, and asked once for the main window.
  EXPECT_EQ(service.User(Alice)->Key, AliceKey);
  EXPECT_EQ(service.RequestCount("mwnd/main", "get"), 1);
  std::error_code ignored;
  fs::remove_all(user, ignored);
#endif
}

} // namespace
} // namespace qev
