// The community client as it ships, online from inside REAPER: qev-sim loads the real extension,
// F5 starts the real client library through the bridge, and the client finds its service as a
// user's installation points it there: the application settings name the host (with the
// service's port) and the screen-reader library to speak through, and the service's authority is
// trusted the way the system trusts one (OpenSSL's default paths, which honour SSL_CERT_FILE).
// The service is the test community service on loopback (a real Prosody from
// scripts/install-deps.sh); what the client says goes through this system's screen-reader library
// to a speech-dispatcher of the test's own. qev-sim runs in real time here, since the session
// talks to a real server; the test waits on what the service and the speech log show, each wait
// bounded, types into the client's window when its screen is up, and says when the user closes
// the window.
#include "client/services/request.h"
#include "client/services/xmpp.h"
#include "sim/service/community/community.h"
#include "tests/common/speechd_daemon.h"
#include "tests/e2e/transcript.h"
#include "tests/sim/qev_sim_run.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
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

#ifdef QEV_TOLK_FOLDER
// The numbers the client names this machine by: the device number it signs in with, and the
// device file number of its saved keys.
client::TDeviceNumbers ThisMachine() {
  return client::DeviceNumbersOf(client::SystemMachineIdentity());
}
int32_t KeyFileNumber() {
  return ThisMachine().FileNumber;
}

// A service under the client's own domain, taking only the device number of this machine.
sim::CommunitySetup ClientSetup() {
  sim::CommunitySetup setup;
  setup.Domain = std::string(client::ServiceDomain);
  setup.Device = ThisMachine().Number;
  return setup;
}

// Alice, whose key the client has saved.
sim::CommunitySetup AliceSetup() {
  sim::CommunitySetup setup = ClientSetup();
  setup.Users = {sim::ServiceUser{Alice, AliceKey, 7001, "Alice", 1, 1500, {}, {}, {}}};
  return setup;
}

// A user's installation of REAPER with the client, and the user's own session: its
// speech-dispatcher, its saved keys, the authority it trusts (a short path: the daemon's socket
// lives in it). qev-sim runs from REAPER's program folder, where the client finds its
// screen-reader library beside the program it runs in.
class OnlineInstallation {
public:
  // `settings`: lines of the client's "init" section beyond the service's address.
  OnlineInstallation(const sim::CommunityService& service, const std::string& settings,
                     const std::string& englishTexts = {})
      : fResources(testing::TestResources(englishTexts)),
        fUser(fs::temp_directory_path() / ("qev-online-" + std::to_string(::getpid()))),
        fCloseWhen(fResources.string() + ".close") {
    testing::ClearExtensionFolder(fResources);
    WriteFile(fResources / "Qev" / "algorithms" / "version.qev", "1.0.0.0\n");
    WriteFile(fResources / "reaper-kb.ini", "KEY 1 116 _QEV_COMMUNITY_CLIENT 0\n");
    WriteFile(fResources / "Qev" / "configurations" / "app.ini",
              "[init]\r\nhost=127.0.0.1:" + std::to_string(service.ClientPort()) + "\r\n" +
                  settings + "[accessibility]\r\nspeech_mode=libTolk\r\n");
    fs::remove_all(fUser);
    qev::testing::UseSpeechdConfiguration(fUser);
    setenv("SSL_CERT_FILE", service.CaFile().c_str(), 1);
    setenv("QEV_TOLK_ECHO", "-", 1);
    fDaemonReady = std::system("spd-say -w ready > /dev/null 2>&1") == 0 && KeepDaemon();
    const fs::path program = testing::ProgramFolder(fResources);
    fReaper = program / fs::path(QEV_SIM_PROGRAM).filename();
    std::error_code linked;
    fs::create_hard_link(QEV_SIM_PROGRAM, fReaper, linked);
    if (linked) {
      fs::copy_file(QEV_SIM_PROGRAM, fReaper, fs::copy_options::overwrite_existing);
    }
    fProgram = program;
  }
  ~OnlineInstallation() {
    if (fDaemonClient >= 0) {
      ::close(fDaemonClient);
    }
    std::error_code ignored;
    fs::remove_all(fUser, ignored);
  }

  // The installation pointed at another service (one started anew, on another port): the
  // settings the client saved stay, only the service's address changes.
  void PointAt(const sim::CommunityService& service) {
    const fs::path settings = fResources / "Qev" / "configurations" / "app.ini";
    std::string text = ReadTextFile(settings);
    const std::string host = "host=127.0.0.1:";
    const std::size_t at = text.find(host);
    if (at != std::string::npos)
      text.replace(at, text.find('\r', at) - at, host + std::to_string(service.ClientPort()));
    WriteFile(settings, text);
    setenv("SSL_CERT_FILE", service.CaFile().c_str(), 1);
  }

  bool DaemonReady() const { return fDaemonReady; }
  // A sign-in key the client keeps for the number, as a sign-in saved it.
  bool KeepKey(const std::string& login, uint32_t key) const {
    return client::SaveAuthKey(KeyFolder(), login, KeyFileNumber(), std::to_string(key));
  }
  const fs::path& Resources() const { return fResources; }
  // Where the client keeps the user's sign-in keys.
  fs::path KeyFolder() const { return fUser / "config" / "qevAr"; }
  std::string Spoken() const { return ReadTextFile(fUser / "spoken.log"); }
  bool Heard(const std::string& text) const {
    return Spoken().find(text + "\n") != std::string::npos;
  }
  bool WaitToHear(const std::string& text) const {
    return WaitFor([&] { return Heard(text); });
  }

  // REAPER starts with the extension, and F5 starts the client; `options` go to qev-sim too. In
  // real time the user closes the window when the test says so (`Close`), and F5 waits for the
  // extension's command, which its start registers after a time no fixed pause bounds on a busy
  // machine; a client that talks to no service may run in the simulation's own time instead, its
  // keys and close scheduled in `options`.
  void Start(const std::string& options = {}, bool realTime = true) {
    fs::remove(fCloseWhen);
    fRun = std::async(std::launch::async, [this, options, realTime] {
      return sim::testing::RunSimProgram(
          fReaper.string(),
          std::string("--plugin ") + QEV_EXTENSION_LIBRARY + " --resource-path " +
              fResources.string() + " --exe-path " + fProgram.string() +
              (realTime ? " --real-time --close-when " + fCloseWhen.string() : std::string()) +
              " " + options + " --run-ms 100" +
              (realTime ? " --keys wait-for:_QEV_COMMUNITY_CLIENT --keys F5 --wait 100"
                        : " --wait 1000 --keys F5 --wait 100"));
    });
  }
  // Keys typed into the client's window once the test says so (`Type`).
  std::string KeysWhen(const std::string& name, const std::string& keys) const {
    fs::remove(Signal(name));
    return "--keys-when " + Signal(name).string() + "=" + keys;
  }
  void Type(const std::string& name) const { WriteFile(Signal(name), ""); }
  // The user closes the client's window; REAPER then ends.
  sim::testing::TSimRun Close() {
    WriteFile(fCloseWhen, "");
    return fRun.get();
  }
  // The run of a start whose close was scheduled.
  sim::testing::TSimRun Ended() { return fRun.get(); }

private:
  fs::path Signal(const std::string& name) const { return fResources.string() + "." + name; }
  bool KeepDaemon() {
    fDaemonClient = qev::testing::KeepSpeechd(fUser);
    return fDaemonClient >= 0;
  }

  fs::path fResources;
  fs::path fUser;
  fs::path fCloseWhen;
  fs::path fProgram;
  fs::path fReaper;
  bool fDaemonReady = false;
  int fDaemonClient = -1;
  std::future<sim::testing::TSimRun> fRun;
};

// Alice's installation on a service that knows her, with the key she signed in with kept: a
// start signs her in at once.
struct AliceWithHerKey {
  // `settings`: lines of the client's "init" section beyond her number.
  explicit AliceWithHerKey(const std::string& settings = {})
      : installation(service, std::string("lastauth=") + Alice + "\r\n" + settings) {}
  sim::CommunityService service{AliceSetup()};
  OnlineInstallation installation;
  // What keeps the test from starting; empty when nothing does.
  std::string Trouble() const {
    if (!service.Error().empty())
      return service.Error();
    if (!installation.DaemonReady())
      return "the user's speech-dispatcher did not start";
    return installation.KeepKey(Alice, AliceKey) ? "" : "her key could not be kept";
  }
};

// The lines of qev-sim's transcript from the client's start until its window closes: what was
// spoken and the keys typed, without times.
std::string ClientTranscript(const std::string& output) {
  // The client's part begins where it silences what was being said: the extension may still
  // speak of its own start-up after F5 on a slow machine.
  std::size_t start = output.find("key F5 in \"trackview\"\n");
  start = output.find("speech silenced\n", start == std::string::npos ? 0 : start);
  std::istringstream lines(start == std::string::npos ? output : output.substr(start));
  std::string transcript;
  for (std::string line; std::getline(lines, line) && !line.starts_with("  the window in front");) {
    // The status names the session's state when the window reads it: a connection made at once
    // on loopback may be signing in already, so "Connecting" is heard only now and then.
    if (line == "speech: Connecting") {
      continue;
    }
    if (line.starts_with("speech") || line.starts_with("  key ")) {
      transcript += line + "\n";
    }
  }
  return transcript;
}
#endif

// The client speaks through this system's screen-reader library to a speech-dispatcher.
class ClientOnline : public ::testing::Test {
protected:
  void SetUp() override {
#ifndef QEV_TOLK_FOLDER
    FAIL() << "libTolk.so was not built: libspeechd-dev is missing (scripts/install-deps.sh)";
#endif
    ASSERT_TRUE(ProgramInstalled("speech-dispatcher") && ProgramInstalled("spd-say"))
        << "speech-dispatcher is not installed (scripts/install-deps.sh installs it)";
  }
};

TEST_F(ClientOnline, TheClientStartedFromReaperSignsInAndSpeaksTheRatingAPushChanged) {
#ifdef QEV_TOLK_FOLDER
  AliceWithHerKey alice;
  ASSERT_EQ(alice.Trouble(), "");
  sim::CommunityService& service = alice.service;
  OnlineInstallation& installation = alice.installation;
  installation.Start();

  // The push goes once the session has its first reply: Prosody's answer to a question asked
  // through the same component comes after the component has sent that reply.
  const bool asked = WaitFor([&] { return service.RequestCount("mwnd/main", "get") >= 1; });
  const bool pushed = asked && service.ServerSide(Alice).has_value() &&
                      service.Push(Alice, "ratingchanged=0|1|2|3|4|5|1505|plus|8");
  // The change and the new rating, in the community's own unit, a second after the push.
  const std::string announcement = "+5 hertz and that 1.50 kilohertz";
  const bool spoken = pushed && installation.WaitToHear(announcement);
  const sim::testing::TSimRun result = installation.Close();
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
  EXPECT_TRUE(asked) << "the client never asked for its main window\n" << result.Output;
  EXPECT_TRUE(pushed) << result.Output;
  // What the user heard: the daemon's greeting and the extension's start first, then the client
  // (an announcement cuts short what the one before it left unsaid).
  EXPECT_TRUE(spoken) << result.Output;
  EXPECT_TRUE(installation.Spoken().starts_with("ready\ndone\n")) << installation.Spoken();

  const std::string& out = result.Output;
  std::size_t at = 0;
  // The extension's first compile is in force ("done") before the client starts; F5 may be
  // pressed before or after it (REAPER takes the key at its next turn), so only the client's
  // start is ordered after it. A key pressed first makes the next announcement interrupt.
  const std::size_t compiled =
      std::min(out.find("speech: done\n"), out.find("speech (interrupting): done\n"));
  ASSERT_NE(compiled, std::string::npos) << out;
  EXPECT_LT(compiled, out.find("speech: Signing in\n")) << out;
  for (const std::string& expected : std::vector<std::string>{
           "key F5 in \"trackview\"\n",
           "speech silenced\n",
           // The sign-in as it goes, what the user is online as, then the push. The status names
           // the session's state when the window reads it: a connection made at once on loopback
           // may be signing in already, so "Connecting" is not always heard.
           "Signing in\n",
           "online\n",
           announcement + "\n",
           "  the window in front \"qevAr",
           "  REAPER's main window shown\n",
           "ReaperPluginEntry(instance, null) = 1: unloaded\n",
       }) {
    ASSERT_NE(FindFrom(out, expected, at), std::string::npos) << expected << "\nin:\n" << out;
  }
  // Signed in with the saved key, as the user it names, and asked once for the main window.
  EXPECT_EQ(service.User(Alice)->Key, AliceKey);
  EXPECT_EQ(service.RequestCount("mwnd/main", "get"), 1);
#endif
}

// A number the service has never seen, typed into the sign-in screen: the service phones it a
// code, the screen asks for the code, the code typed signs the user in with a key of the
// number's own, and the main window comes online. What was spoken and typed, from the client's
// start on, matches the transcript beside this test. The next start goes through the wait
// screen, signed in by the key.
TEST_F(ClientOnline, ANewNumberTypedIntoTheSignInScreenIsAskedForItsCodeAndSignsInWithIt) {
#ifdef QEV_TOLK_FOLDER
  constexpr const char* Number = "79005551234";
  sim::CommunitySetup setup = ClientSetup();
  setup.ConfirmationCode = [](const std::string&) { return std::string("4821"); };
  sim::CommunityService service(std::move(setup));
  ASSERT_EQ(service.Error(), "");
  // The user agreed to the privacy terms at an earlier start; no number was signed in yet.
  OnlineInstallation installation(service, "accept_of_privacy=1\r\n");
  ASSERT_TRUE(installation.DaemonReady());
  installation.Start(installation.KeysWhen("phone", "7,9,0,0,5,5,5,1,2,3,4,Enter") + " " +
                     installation.KeysWhen("code", "4,8,2,1,Enter"));

  // The screen's description is spoken a second after it shows: the number goes in then.
  const bool signInShown = installation.WaitToHear("Sign in with your phone number");
  if (signInShown) {
    installation.Type("phone");
  }
  const bool codeAsked =
      signInShown && installation.WaitToHear("We have sent you a confirmation code");
  if (codeAsked) {
    installation.Type("code");
  }
  const auto keySaved = [&] {
    const std::optional<sim::ServiceUser> user = service.User(Number);
    return user && user->Key >= sim::FirstServiceKey &&
           client::ReadAuthKey(installation.KeyFolder(), Number, KeyFileNumber()) == user->Key;
  };
  const bool signedIn = codeAsked && WaitFor(keySaved) && installation.WaitToHear("online");
  const sim::testing::TSimRun result = installation.Close();
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
  EXPECT_TRUE(signInShown) << installation.Spoken() << result.Output;
  EXPECT_TRUE(codeAsked) << installation.Spoken() << result.Output;
  EXPECT_TRUE(signedIn) << installation.Spoken() << result.Output;

  EXPECT_EQ(service.CodesSent(), (std::vector<sim::SentCode>{{Number, "4821"}}));
  // The keyless session asked for the main window as the guest with the number, the code's
  // session as the number itself.
  std::vector<std::string> askers;
  for (const sim::ServedRequest& served : service.Requests()) {
    askers.push_back(served.Request.Login + "/" + served.Request.Resource + " " +
                     served.Request.Path + " " + served.Request.Name);
  }
  EXPECT_EQ(askers, (std::vector<std::string>{std::string(client::GuestAccount) + "/" + Number +
                                                  " mwnd/main get",
                                              std::string(Number) + "/lib mwnd/main get"}));
  const std::string expected =
      ReadTextFile(testing::SourceFolder() / "tests" / "e2e" / "client_signin_transcript.txt");
  EXPECT_EQ(ClientTranscript(result.Output), expected) << result.Output;

  // The next start: the saved key signs the number in while the wait screen shows (the number
  // has no name yet that would let the main window it keeps start online at once).
  installation.Start();
  const auto onlineHeard = [&] {
    const std::string spoken = installation.Spoken();
    return spoken.find("online\n") != spoken.rfind("online\n");
  };
  const bool again = WaitFor(onlineHeard);
  const sim::testing::TSimRun next = installation.Close();
  ASSERT_EQ(next.ExitCode, 0) << next.Output;
  EXPECT_TRUE(again) << installation.Spoken() << next.Output;
  EXPECT_EQ(ClientTranscript(next.Output), "speech silenced\n"
                                           "speech (interrupting): Please wait\n"
                                           "speech: Signing in\n"
                                           "speech: online\n")
      << next.Output;
  EXPECT_EQ(service.Requests().back().Request.Login, Number);
  EXPECT_EQ(service.CodesSent().size(), 1u);
#endif
}

// The service as `make try-client` starts it, and the client as it ships pointed at it by its
// settings: a new number's wrong code is refused, the client says so and asks for the code again
// (nothing says "online" meanwhile), and the code typed into the same field signs the number in.
TEST_F(ClientOnline, AWrongCodeIsSaidToBeWrongAndTheCodeTypedAgainSignsIn) {
#ifdef QEV_TOLK_FOLDER
  constexpr const char* Number = "79005551234";
  sim::CommunityService service(sim::ShippedClientSetup("4821"));
  ASSERT_EQ(service.Error(), "");
  OnlineInstallation installation(service, "accept_of_privacy=1\r\n");
  ASSERT_TRUE(installation.DaemonReady());
  installation.Start(installation.KeysWhen("phone", "7,9,0,0,5,5,5,1,2,3,4,Enter") + " " +
                     installation.KeysWhen("wrong", "1,1,1,1,Enter") + " " +
                     installation.KeysWhen("code", "4,8,2,1,Enter"));

  const std::string signIn = "Sign in with your phone number";
  const bool signInShown = installation.WaitToHear(signIn);
  if (signInShown) {
    installation.Type("phone");
  }
  const bool codeAsked =
      signInShown && installation.WaitToHear("We have sent you a confirmation code");
  if (codeAsked) {
    installation.Type("wrong");
  }
  const std::string wrong = "The confirmation code is incorrect";
  const bool saidWrong = codeAsked && installation.WaitToHear(wrong);
  if (saidWrong) {
    installation.Type("code");
  }
  const bool signedIn = saidWrong && installation.WaitToHear("online");
  const sim::testing::TSimRun result = installation.Close();
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
  EXPECT_TRUE(signInShown) << installation.Spoken() << result.Output;
  EXPECT_TRUE(codeAsked) << installation.Spoken() << result.Output;
  EXPECT_TRUE(saidWrong) << installation.Spoken() << result.Output;
  EXPECT_TRUE(signedIn) << installation.Spoken() << result.Output;
  // "online" once, after the right code; the wrong one earned the number a new code.
  const std::string spoken = installation.Spoken();
  EXPECT_EQ(spoken.find("online\n"), spoken.rfind("online\n")) << spoken;
  EXPECT_LT(spoken.find(wrong), spoken.find("online\n")) << spoken;
  EXPECT_EQ(service.CodesSent(), (std::vector<sim::SentCode>{{Number, "4821"}, {Number, "4821"}}));
  // The code was typed where the screen put the focus: the code field of the code step.
  const std::string& out = result.Output;
  std::size_t at = out.find("speech: " + wrong);
  ASSERT_NE(at, std::string::npos) << out;
  for (const char* key : {"key 4 pressed", "key 8 pressed", "key 2 pressed", "key 1 pressed",
                          "key Enter pressed", "speech: online"}) {
    ASSERT_NE(FindFrom(out, key, at), std::string::npos) << key << "\nin:\n" << out;
  }
  EXPECT_EQ(service.Requests().back().Request.Login, Number);
#endif
}

// Alice signed in with her key at her last start, and the service has since started anew: it
// knows her number, but not the key her client kept. Her client starts the main window it kept,
// is refused, and asks for a code: she hears the code step, never "online" nor a raw refusal
// before it, and the code typed signs her in.
TEST_F(ClientOnline, AKeyTheServiceNoLongerKnowsTakesTheUserToTheCodeStep) {
#ifdef QEV_TOLK_FOLDER
  // Her installation outlives the first service.
  std::unique_ptr<OnlineInstallation> kept;
  {
    sim::CommunitySetup setup = sim::ShippedClientSetup("4821");
    setup.Users = {sim::ServiceUser{Alice, AliceKey, 7001, "Alice", 1, 1500, {}, {}, {}}};
    sim::CommunityService first(std::move(setup));
    ASSERT_EQ(first.Error(), "");
    kept = std::make_unique<OnlineInstallation>(
        first, std::string("lastauth=") + Alice + "\r\naccept_of_privacy=1\r\n");
    ASSERT_TRUE(kept->DaemonReady());
    ASSERT_TRUE(kept->KeepKey(Alice, AliceKey));
    kept->Start();
    const bool online = kept->WaitToHear("online");
    const sim::testing::TSimRun result = kept->Close();
    ASSERT_EQ(result.ExitCode, 0) << result.Output;
    ASSERT_TRUE(online) << kept->Spoken() << result.Output;
  }
  // The service anew: Alice's key is another one now.
  sim::CommunitySetup setup = sim::ShippedClientSetup("4821");
  setup.Users = {sim::ServiceUser{Alice, AliceKey + 7, 7001, "Alice", 1, 1500, {}, {}, {}}};
  sim::CommunityService service(std::move(setup));
  ASSERT_EQ(service.Error(), "");
  kept->PointAt(service);
  const std::size_t before = kept->Spoken().size();
  kept->Start(kept->KeysWhen("code", "4,8,2,1,Enter"));
  const bool codeAsked = kept->WaitToHear("We have sent you a confirmation code");
  if (codeAsked)
    kept->Type("code");
  const bool signedIn = codeAsked && WaitFor([&] {
                          return kept->Spoken().find("online\n", before) != std::string::npos;
                        });
  const sim::testing::TSimRun result = kept->Close();
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
  const std::string spoken = kept->Spoken().substr(before);
  EXPECT_TRUE(codeAsked) << spoken << result.Output;
  EXPECT_TRUE(signedIn) << spoken << result.Output;
  // "Connecting" is heard or not as the connection comes; then the code step, and "online" only
  // once the code has signed her in.
  std::string heard = spoken;
  if (heard.starts_with("Connecting\n"))
    heard.erase(0, std::string("Connecting\n").size());
  EXPECT_TRUE(heard.starts_with("We have sent you a confirmation code\n")) << spoken;
  EXPECT_EQ(spoken.find("online\n"), spoken.rfind("online\n")) << spoken;
  EXPECT_NE(result.Output.find("message boxes: 0\n"), std::string::npos) << result.Output;
  // The refused key's keyless session asked for nothing but its first reply and the list of
  // open rooms that the main window reads as it shows (which any guest may read): no window of
  // hers sent a request that needs a signed-in user. The code earned her a key of her own again.
  std::vector<std::string> askers;
  for (const sim::ServedRequest& served : service.Requests()) {
    if (served.Request.Login == client::GuestAccount && served.Request.Path == "mwnd/main" &&
        served.Request.Name == "rooms")
      continue;
    askers.push_back(served.Request.Login + "/" + served.Request.Resource + " " +
                     served.Request.Path + " " + served.Request.Name);
  }
  EXPECT_EQ(askers, (std::vector<std::string>{
                        std::string(client::GuestAccount) + "/" + Alice + " mwnd/main get",
                        std::string(Alice) + "/lib mwnd/main get"}));
  EXPECT_EQ(client::ReadAuthKey(kept->KeyFolder(), Alice, KeyFileNumber()),
            service.User(Alice)->Key);
#endif
}

// Log out keeps the user's key: the sign-in screen shows, Enter there signs her number in again
// with no code, and so does the next start (the sign-in screen's "Forget me" is what forgets it).
TEST_F(ClientOnline, LogOutShowsTheSignInScreenAndTheNextStartSignsInAgainWithTheKey) {
#ifdef QEV_TOLK_FOLDER
  // She agreed to the privacy terms when she first signed in.
  AliceWithHerKey alice("accept_of_privacy=1\r\n");
  ASSERT_EQ(alice.Trouble(), "");
  sim::CommunityService& service = alice.service;
  OnlineInstallation& installation = alice.installation;
  installation.Start(installation.KeysWhen("logout", "Shift+Escape") + " " +
                     installation.KeysWhen("enter", "Enter"));
  const bool online = installation.WaitToHear("online");
  if (online)
    installation.Type("logout");
  const bool signInShown = online && installation.WaitToHear("Sign in with your phone number");
  if (signInShown)
    installation.Type("enter");
  const bool onlineAgain = signInShown && WaitFor([&] {
                             const std::string spoken = installation.Spoken();
                             return spoken.find("online\n", spoken.find("Sign in with")) !=
                                    std::string::npos;
                           });
  const sim::testing::TSimRun result = installation.Close();
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
  EXPECT_TRUE(online) << installation.Spoken() << result.Output;
  EXPECT_TRUE(signInShown) << installation.Spoken() << result.Output;
  EXPECT_TRUE(onlineAgain) << installation.Spoken() << result.Output;
  EXPECT_EQ(client::ReadAuthKey(installation.KeyFolder(), Alice, KeyFileNumber()), AliceKey);

  const std::size_t before = installation.Spoken().size();
  installation.Start();
  const bool again = WaitFor([&] {
    return installation.Spoken().find("online\n", before) != std::string::npos;
  });
  const sim::testing::TSimRun next = installation.Close();
  ASSERT_EQ(next.ExitCode, 0) << next.Output;
  EXPECT_TRUE(again) << installation.Spoken() << next.Output;
  EXPECT_EQ(installation.Spoken().find("confirmation code", before), std::string::npos)
      << installation.Spoken();
  EXPECT_TRUE(service.CodesSent().empty());
#endif
}

// The client as it ships at its offline screen, started from REAPER as the README says: Esc hides
// its window and gives the keys back to REAPER (the window system's focus goes to the track view
// again), so that the extension's command (F5) reaches REAPER and shows the window again, with
// the keys going to it. The offline screen talks to no service: the keys come in the
// simulation's own time. (A wrong code said to be wrong is
// AWrongCodeIsSaidToBeWrongAndTheCodeTypedAgainSignsIn above, against the service as
// `make try-client` starts it.)
TEST_F(ClientOnline, EscHidesTheClientAndTheCommandShowsItAgain) {
#ifdef QEV_TOLK_FOLDER
  sim::CommunityService service(sim::ShippedClientSetup("4821"));
  ASSERT_EQ(service.Error(), "");
  OnlineInstallation installation(service, "offline=1\r\n");
  ASSERT_TRUE(installation.DaemonReady());
  // Esc (0x1B), the command's F5 (0x74), then Tab (0x09) in the window shown again.
  installation.Start("--press-after 2000:0x1B --press-after 3000:0x74 --press-after 4000:0x09"
                     " --close-after 5000",
                     false);
  const sim::testing::TSimRun result = installation.Ended();
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
  const std::string& out = result.Output;
  std::size_t at = out.find("key F5 in \"trackview\"\n");
  for (const char* expected :
       {"  window \"qevAr offline\" shown\n", "  key 0x1B pressed in \"qevAr offline\"\n",
        "  window \"qevAr offline\" hidden\n", "  key 0x74 pressed in \"trackview\"\n",
        "  window \"qevAr offline\" shown\n", "  key 0x9 pressed in \"qevAr offline\"\n",
        "  the window in front \"qevAr offline\" closed\n"}) {
    ASSERT_NE(FindFrom(out, expected, at), std::string::npos) << expected << "\nin:\n" << out;
  }
#endif
}

// The main window's script asks REAPER, through the bridge, to run two commands by name: the
// extension's own switch, which the extension runs (and says so), and a name REAPER does not
// know, which runs nothing. The script tells what it was answered.
TEST_F(ClientOnline, TheClientsScriptRunsAReaperCommandThroughTheExtension) {
#ifdef QEV_TOLK_FOLDER
  sim::CommunityService service(AliceSetup());
  ASSERT_EQ(service.Error(), "");
  std::string script;
  const std::map<std::string, sim::ServicePackage> packages = service.Packages();
  for (const auto& [name, text] : packages.at("mwnd/main").Files) {
    if (name == "main.pas") {
      script = text;
    }
  }
  const std::string body = "friends := TListView.Create(self, 'friends');";
  const std::size_t at = script.find(body);
  ASSERT_NE(at, std::string::npos) << script;
  script.insert(at, "procedure AskReaper;\n"
                    "var\n"
                    "  said: string;\n"
                    "begin\n"
                    "  said := 'REAPER refused';\n"
                    "  if self.REAPER.mainCommand('_QEV_QEV_ENABLED') then\n"
                    "    said := 'REAPER ran';\n"
                    "  if self.REAPER.mainCommand('_QEV_NO_SUCH_COMMAND') then\n"
                    "    said := said + ' and ran'\n"
                    "  else\n"
                    "    said := said + ' and refused';\n"
                    "  self.announcement(said);\n"
                    "end;\n\n");
  script += "\nAskReaper();\n";
  ASSERT_TRUE(service.ChangePackageFile("mwnd/main", "main.pas", script));
  OnlineInstallation installation(service, std::string("lastauth=") + Alice + "\r\n",
                                  "_app_on=on\n_app_off=off\n");
  ASSERT_TRUE(installation.DaemonReady());
  ASSERT_TRUE(installation.KeepKey(Alice, AliceKey));
  installation.Start();
  const bool answered = installation.WaitToHear("REAPER ran and refused");
  const sim::testing::TSimRun result = installation.Close();
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
  EXPECT_TRUE(answered) << installation.Spoken() << result.Output;
  // The extension switched itself off while the client's script waited for the answer.
  const std::string& out = result.Output;
  std::size_t from = out.find("key F5 in \"trackview\"\n");
  for (const char* expected : {"off qev enabled\n", "REAPER ran and refused\n"}) {
    ASSERT_NE(FindFrom(out, expected, from), std::string::npos) << expected << "\nin:\n" << out;
  }
#endif
}

} // namespace
} // namespace qev
