// `make try-client` as people run it (scripts/try-client.sh), without a window: the test service,
// and each user's simulated REAPER in an installation of its own, whose client speaks through
// this system's screen-reader library beside the program it runs in, as the product finds it; a
// second user's REAPER beside the first against the same service; Ctrl+C ends each. What the
// clients say comes back as the library's echo on the script's output.
#include "sim/driver/line_process.h"
#include "tests/common/temp_folder.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <string>
#include <vector>

#if !defined(_WIN32) && defined(QEV_TOLK_FOLDER)
namespace qev {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using common::testing::ReadWholeFile;
using sim::LineProcess;

// Bounds on what the programs do in real time (a sanitized build on a busy machine), not measures.
constexpr auto StartBound = std::chrono::seconds(180);
constexpr auto EndBound = std::chrono::seconds(60);

// What the client's sign-in screen says as it opens: only the client speaks it.
constexpr const char* ClientFirstWords = "speech (interrupting): Sign in with your phone number";

// The script in a session of its own, as a terminal runs it: Ctrl+C reaches its whole group.
class TryClient {
public:
  TryClient(const fs::path& folder, const std::string& name, std::vector<std::string> options)
      : fErrors(folder / (name + ".errors")) {
    std::vector<std::string> arguments = {"/usr/bin/setsid",
                                          QEV_SOURCE_DIR "/scripts/try-client.sh"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The run lasts as long as the test waits for it: it never ends before the test gives up.
    const auto minutes = std::chrono::ceil<std::chrono::minutes>(StartBound).count();
    arguments.insert(arguments.end(), {QEV_BUILD_FOLDER, std::to_string(minutes)});
    fProcess = std::make_unique<LineProcess>(
        arguments, fErrors,
        std::vector<std::string>{"TRY_FOLDER=" + (folder / "try").string(),
                                 "QEV_UI_BACKEND=headless", "DISPLAY=", "QEV_TOLK_ECHO=-",
                                 // No user's speech-dispatcher is talked to, nor one started.
                                 "SPEECHD_ADDRESS=unix_socket:/nonexistent/qev-try-client.sock"});
  }
  // Reads the output until a line holds `text`; false at the end of the output or the bound.
  bool Says(const std::string& text) {
    const Clock::time_point deadline = Clock::now() + StartBound;
    for (std::string line; fProcess->ReadLine(line, deadline);) {
      fSaid += line + "\n";
      if (line.find(text) != std::string::npos)
        return true;
    }
    return false;
  }
  // The user presses Ctrl+C: the terminal interrupts the script's whole group (the script leads
  // it: setsid started it in a session of its own). The script's exit status.
  int Interrupt() {
    ::kill(-fProcess->Pid(), SIGINT);
    std::string line;
    while (fProcess->ReadLine(line, Clock::now() + EndBound))
      fSaid += line + "\n";
    return fProcess->WaitForExit(EndBound);
  }
  // Waits for the script to end by itself; its exit status.
  int Ends() { return fProcess->WaitForExit(EndBound); }
  std::string Errors() const { return ReadWholeFile(fErrors); }
  ~TryClient() {
    // A run the test did not end leaves nothing of its group behind.
    if (fProcess->Pid() > 0)
      ::kill(-fProcess->Pid(), SIGKILL);
  }
  std::string Diagnostics() const { return fSaid + "--- errors:\n" + ReadWholeFile(fErrors); }
  // The port the service said its clients reach it on ("service: xmpp port <port>").
  std::string Port() const {
    const std::string said = "service: xmpp port ";
    const size_t at = fSaid.find(said);
    return at == std::string::npos
               ? std::string()
               : fSaid.substr(at + said.size(), fSaid.find('\n', at) - at - said.size());
  }
  // The folder the service keeps its server's files in, as it said ("service: ca <folder>/ca.pem").
  fs::path ServiceFolder() const {
    const std::string said = "service: ca ";
    const size_t at = fSaid.find(said);
    if (at == std::string::npos)
      return {};
    const size_t end = fSaid.find('\n', at);
    return fs::path(fSaid.substr(at + said.size(), end - at - said.size())).parent_path();
  }

private:
  fs::path fErrors;
  std::unique_ptr<LineProcess> fProcess;
  std::string fSaid;
};

// Alice's REAPER from the first run, Bob's from a second run beside it: each client is heard as it
// opens, the first through the first installation's library, the second through its own; Ctrl+C
// ends Bob's REAPER and leaves the service to Alice, then ends hers and the service.
TEST(TryClient, EachUsersClientSpeaksThroughTheLibraryBesideItsOwnProgram) {
  // As a terminal's programs, the script's take Ctrl+C (a test runner started in the background
  // may pass its own programs an ignored SIGINT).
  std::signal(SIGINT, SIG_DFL);
  common::testing::TTempFolder temp{"qev_try_client_"};
  const fs::path service = temp.Path() / "try" / "service";

  // Bob first: there is nothing to join yet.
  TryClient lonely(temp.Path(), "lonely", {"--second"});
  EXPECT_EQ(lonely.Ends(), 1);
  EXPECT_NE(lonely.Errors().find("no service runs"), std::string::npos) << lonely.Errors();

  TryClient alice(temp.Path(), "alice", {});
  ASSERT_TRUE(alice.Says(ClientFirstWords)) << alice.Diagnostics();
  // Its rooms time out, move their bots and end their users' grace as time goes.
  EXPECT_NE(alice.Diagnostics().find("service: rooms' clock real time\n"), std::string::npos)
      << alice.Diagnostics();
  EXPECT_TRUE(fs::exists(service));
  TryClient bob(temp.Path(), "bob", {"--second"});
  ASSERT_TRUE(bob.Says(ClientFirstWords)) << bob.Diagnostics();
  // Each REAPER's program folder holds its files, not links to the build's.
  for (const char* user : {"first", "second"})
    for (const char* file : {"qev-sim", "libTolk32.so"})
      EXPECT_EQ(fs::symlink_status(temp.Path() / "try" / user / "program" / file).type(),
                fs::file_type::regular)
          << user << " " << file;

  EXPECT_EQ(bob.Interrupt(), 130) << bob.Diagnostics();
  EXPECT_TRUE(fs::exists(service)) << "Bob's end leaves Alice's service running";
  const fs::path serviceFolder = alice.ServiceFolder();
  ASSERT_FALSE(serviceFolder.empty()) << alice.Diagnostics();
  EXPECT_TRUE(fs::exists(serviceFolder));
  EXPECT_EQ(alice.Interrupt(), 130) << alice.Diagnostics();
  EXPECT_FALSE(fs::exists(service));
  EXPECT_FALSE(fs::exists(serviceFolder)) << "the service was stopped, not interrupted";
}

// Alice quits and comes back: her installation is the one she left, with what her client kept in
// it (her sign-in key, her settings), its program files refreshed and its client pointed at the
// new service.
TEST(TryClient, AUserWhoComesBackFindsHerInstallationAsSheLeftIt) {
  std::signal(SIGINT, SIG_DFL);
  common::testing::TTempFolder temp{"qev_try_client_again_"};
  const fs::path home = temp.Path() / "try" / "first";
  const fs::path settings = home / "resources" / "Qev" / "configurations" / "app.ini";
  const fs::path key = home / "config" / "qevAr" / "signin" / "kept.key";

  {
    TryClient first(temp.Path(), "first", {});
    ASSERT_TRUE(first.Says(ClientFirstWords)) << first.Diagnostics();
    EXPECT_EQ(first.Interrupt(), 130) << first.Diagnostics();
  }
  // What her client would have kept: a key, and a setting of its own beside the service's host.
  fs::create_directories(key.parent_path());
  std::ofstream(key) << "1000000001";
  std::ofstream(settings, std::ios::app) << "[speech]\r\nrate=7\r\n";
  fs::remove(home / "program" / "qev-sim");

  TryClient again(temp.Path(), "again", {});
  ASSERT_TRUE(again.Says(ClientFirstWords)) << again.Diagnostics();
  EXPECT_EQ(ReadWholeFile(key), "1000000001");
  const std::string kept = ReadWholeFile(settings);
  EXPECT_NE(kept.find("[speech]\r\nrate=7\r\n"), std::string::npos) << kept;
  ASSERT_FALSE(again.Port().empty()) << again.Diagnostics();
  EXPECT_NE(kept.find("[init]\r\nhost=127.0.0.1:" + again.Port() + "\r\n"), std::string::npos)
      << kept;
  EXPECT_EQ(kept.find("host=", kept.find("host=") + 1), std::string::npos) << kept;
  EXPECT_EQ(fs::symlink_status(home / "program" / "qev-sim").type(), fs::file_type::regular);
  EXPECT_EQ(again.Interrupt(), 130) << again.Diagnostics();
}

} // namespace
} // namespace qev
#endif
