// The update check end to end against a loopback HTTPS server: when it is due, what it sends,
// the installer and the algorithms pack, the swap and its failures.
#include "extension/host/funcs.log.h"
#include "extension/host/updater.h"
#include "platform/thread.h"
#include "tests/extension/host/updates/update_test_support.h"

#include <chrono>
#include <thread>

namespace qev::testing {
namespace {

using namespace std::chrono_literals;
using ext::TUpdateCheckValues;

// Every test scripts what the server answers, runs the updater on its own thread and compares
// three things: the messages posted, the requests that arrived and the files left in the test
// folder. RunCheck carries one check to its end; tests that must act while a run is going call
// StartJoinable themselves. The runs share global state, such as UpdaterRunning, FirstUpdateCheck,
// Unloading and the simulated clock, so a test with several runs sets what it depends on before
// the next one. AlgorithmsUpdate adds an installed folder with files of the user's, against which
// the merge, the swap and the way back are checked.
constexpr std::uint32_t AppChecked = ext::MSG_APP_CHECKED;
constexpr std::uint32_t AppReady = ext::MSG_APP_UPDATE_READY;
constexpr std::uint32_t AlgChecked = ext::MSG_ALG_CHECKED;
constexpr std::uint32_t AlgUpdated = ext::MSG_ALGORITHMS_UPDATED;
constexpr std::uint32_t NoUpdate = ext::MSG_UPDATE_NONE;

using UpdateCheck = TUpdateTest;

TEST_F(UpdateCheck, TheRequestIsEncodedByteForByte) {
  Server->Reply("/check-updates", {200, ""});
  TUpdateCheckValues values;
  values.AlgVersion = "1.0 beta&x";
  values.KeymapVersion = "5";
  EXPECT_EQ(RunCheck(values, true, {"pt BR&x=1", true}), std::vector<std::uint32_t>{NoUpdate});
  const auto requests = Server->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Headers.at("content-type"), "application/x-www-form-urlencoded");
  // The body is compared as one string, so the order of the fields counts too. A blank becomes +,
  // & becomes %26 and = becomes %3D; left as they are, the & and = in these values would split the
  // form into extra fields.
  EXPECT_EQ(requests[0].Body, "object=reaqev&platform=win32&app_version=3.1.2.1"
                              "&alg_version=1.0+beta%26x&keymap_version=5"
                              "&language=pt+BR%26x%3D1&developer=1");
  // Both flags must be down after a run: UpdaterRunning would refuse the next start, and
  // FirstUpdateCheck would let the "only at start" mode fetch the installer again.
  EXPECT_FALSE(ext::UpdaterRunning);
  EXPECT_FALSE(ext::FirstUpdateCheck);
}

TEST_F(UpdateCheck, TheInstallerIsFetchedOnlyWhenItsCheckIsDue) {
  // The version has blanks around it and a CR LF after it; UpdateVersion must still come out as
  // "3.2".
  Server->Reply("/check-updates",
                {200, "app=" + Server->Url("/files/setup.exe") + "\r\nver_app= 3.2 \r\n"});
  Server->Reply("/files/setup.exe", {200, "MZ installer"});
  const auto now = Sim.Clock().WallNow();
  struct Case {
    const char* Name;
    int Mode;
    std::string Last;
    bool Requested;
    bool First;
    bool Fetched;
  };
  // The daily limit includes its end: 23 hours is too early, exactly 24 hours is due. In the "only
  // at start" mode the First flag decides, and in the "only on request" mode the request alone
  // does, even on a first run.
  const Case cases[] = {
      {"daily, 23 hours ago", ext::daily, ext::FormatCheckDate(now - 23h), false, false, false},
      {"daily, 24 hours ago", ext::daily, ext::FormatCheckDate(now - 24h), false, false, true},
      {"only at start, first run", ext::only_start, "", false, true, true},
      {"only at start, later run", ext::only_start, "", false, false, false},
      {"only on request", ext::only_request, "", false, true, false},
      {"only on request, requested", ext::only_request, "", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The server keeps the requests of all cases, so each case counts from here.
    const size_t before = Server->Requests().size();
    // A run clears this flag, so it has to be set again for each case.
    ext::FirstUpdateCheck = c.First;
    // Without this, an installer fetched by an earlier case could satisfy the file comparison
    // below.
    std::filesystem::remove_all(ext::ToFsPath(Path("Qev/temporaries")));
    TUpdateCheckValues values;
    values.AppMode = c.Mode;
    values.LastAppCheck = c.Last;
    const auto posted = RunCheck(values, c.Requested);
    // The check itself is sent in every case; the second request is the download.
    EXPECT_EQ(Server->Requests().size() - before, c.Fetched ? 2u : 1u);
    if (!c.Fetched) {
      EXPECT_EQ(posted,
                c.Requested ? std::vector<std::uint32_t>{NoUpdate} : std::vector<std::uint32_t>{});
      continue;
    }
    EXPECT_EQ(posted, (std::vector<std::uint32_t>{AppChecked, AppReady}));
    // The file name is the last part of the address, "/files/setup.exe" giving "setup.exe".
    EXPECT_EQ(ext::UpdateFileName, "setup.exe");
    EXPECT_EQ(ext::UpdateVersion, "3.2");
    EXPECT_EQ(Read("Qev/temporaries/setup.exe"), "MZ installer");
  }
}

TEST_F(UpdateCheck, ARunThatSeesAnInstallerLeavesTheAlgorithmsAlone) {
  Server->Reply("/check-updates", {200, "app=" + Server->Url("/files/setup.exe") +
                                            "\nalg=" + Server->Url("/files/pack.zip") + "\n"});
  Server->Reply("/files/setup.exe", {200, "MZ"});
  Server->Reply("/files/pack.zip", {200, Zip({{"algorithms/a.qev", "x"}})});
  TUpdateCheckValues values; // both due in real time
  EXPECT_EQ(RunCheck(values, false), (std::vector<std::uint32_t>{AppChecked, AppReady}));
  // The pack could be downloaded, as its reply is scripted above, so its absence here is the
  // updater's choice and not a failed request.
  EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{"/check-updates", "/files/setup.exe"}));

  // An installer that is not due keeps the algorithms from being looked at, too.
  values.AppMode = ext::only_request;
  EXPECT_EQ(RunCheck(values, false), std::vector<std::uint32_t>{});
  // Two requests came from the first run; the second run adds only its check, which makes three.
  EXPECT_EQ(Server->Requests().size(), 3u);
}

TEST_F(UpdateCheck, AnInstallerAddressWithoutAPlainFileNameIsNotUsed) {
  // The three tails stand for an empty name, a name ending in a dot and a device name, which
  // Windows reserves whatever the extension.
  for (const char* tail : {"/files/", "/files/setup.", "/files/con.exe"}) {
    SCOPED_TRACE(tail);
    Server->Reply("/check-updates", {200, "app=" + Server->Url(tail) + "\n"});
    // The run reports that the installer was checked but never that one is ready.
    EXPECT_EQ(RunCheck({}, false), std::vector<std::uint32_t>{AppChecked});
    EXPECT_EQ(ext::UpdateFileName, "");
  }
  // One check per tail and no request for a file: the name is refused before anything is
  // downloaded.
  EXPECT_EQ(RequestedPaths(), std::vector<std::string>(3, "/check-updates"));
}

TEST_F(UpdateCheck, AnUntrustedServerIsANetworkFailure) {
  Server->Reply("/check-updates", {200, "app=" + Server->Url("/files/setup.exe")});
  // The client now trusts a different authority than the one behind the server's certificate, so
  // the handshake fails before any request can be sent.
  ext::UpdateService().CaFile = Certificates->OtherCaFile;
  EXPECT_EQ(RunCheck({}, true), std::vector<std::uint32_t>{NoUpdate});
  EXPECT_TRUE(Server->Requests().empty());
  // An empty request list would also fit a client that never connected; the failed handshake shows
  // that it did.
  EXPECT_TRUE(Server->WaitForFailedHandshakes(1));
}

TEST_F(UpdateCheck, ARequestedCheckThatFindsNothingSaysSo) {
  // None of these replies offers anything: a version without an address is no update, and neither
  // is an empty address.
  for (const std::string reply : {"", "ver_app=3\r\nalg=\r\n", "garbage without lines"}) {
    Server->Reply("/check-updates", {200, reply});
    EXPECT_EQ(RunCheck({}, true), std::vector<std::uint32_t>{NoUpdate}) << reply;
    EXPECT_EQ(RunCheck({}, false), std::vector<std::uint32_t>{}) << reply;
  }
  // The body has an app line, but with status 500 the outcome is that of an empty reply.
  Server->Reply("/check-updates", {500, "app=x"});
  EXPECT_EQ(RunCheck({}, true), std::vector<std::uint32_t>{NoUpdate});
}

TEST_F(UpdateCheck, TwoQuickRequestsStartOneUpdater) {
  Server->Reply("/check-updates", {200, "", true}); // hangs until the run is told to end
  auto first = ext::TUpdater::StartJoinable({}, true, {});
  ASSERT_NE(first, nullptr);
  // The flag is already up when StartJoinable returns, which leaves no gap for a second start to
  // slip through.
  EXPECT_TRUE(ext::UpdaterRunning);
  EXPECT_EQ(ext::TUpdater::StartJoinable({}, true, {}), nullptr);
  EXPECT_FALSE(ext::TUpdater::Create({}, true, {}));
  // The run is told to end only once its request has arrived; ended sooner, it might never send
  // one and the count below would not hold.
  ASSERT_TRUE(Server->WaitForRequests(1));
  ext::Unloading = true; // what the workers watch to end early
  first->Join();
  // Left set, this global would end the updaters of later tests early as well.
  ext::Unloading = false;
  EXPECT_FALSE(ext::UpdaterRunning);
  EXPECT_EQ(Server->Requests().size(), 1u);
}

TEST_F(UpdateCheck, TheAutomaticCheckRunsAtMostOnceInSixMinutes) {
  Server->Reply("/check-updates", {200, ""});
  const auto waitForTheRun = [&](size_t requests) {
    ASSERT_TRUE(Server->WaitForRequests(requests));
    // The server sees the request before the run is over. Waiting for the flag makes sure that the
    // next start is refused because of the interval and not because a run is still going.
    while (ext::UpdaterRunning) {
      std::this_thread::yield();
    }
  };
  TUpdateCheckValues values;
  // A check that starts hands its thread back, for the start-up to join at unload.
  const auto first = ext::CheckUpdatesAuto(values);
  EXPECT_NE(first, nullptr);
  waitForTheRun(1);
  EXPECT_EQ(ext::CheckUpdatesAuto(values), nullptr);
  // 5 min 59 s is still too early; the one second added further down makes it exactly six minutes,
  // and the check starts.
  Sim.Clock().Advance(5min + 59s);
  EXPECT_EQ(ext::CheckUpdatesAuto(values), nullptr);
  EXPECT_FALSE(ext::UpdaterRunning);
  EXPECT_EQ(Server->Requests().size(), 1u);
  Sim.Clock().Advance(1s);
  const auto second = ext::CheckUpdatesAuto(values);
  EXPECT_NE(second, nullptr);
  waitForTheRun(2);
  EXPECT_EQ(Server->Requests().size(), 2u);

  // Nothing due: no updater at all.
  Sim.Clock().Advance(6min);
  // Six more minutes have gone by, so the interval would allow a run; the refusal comes from
  // neither part being due.
  values.AppMode = values.AlgMode = ext::only_request;
  EXPECT_EQ(ext::CheckUpdatesAuto(values), nullptr);
  EXPECT_FALSE(ext::UpdaterRunning);
  EXPECT_EQ(Server->Requests().size(), 2u);
}

class AlgorithmsUpdate : public TUpdateTest {
protected:
  // Lays out an installed folder with one file for each treatment the update must give: replaced
  // by the pack, kept for the user, or dropped. The server's reply offers only a pack, so no
  // installer gets in its way.
  void SetUp() override {
    TUpdateTest::SetUp();
    Write("Qev/languages/en.lng", "old language");
    Write("Qev/algorithms/main.qev", "old main");
    Write("Qev/algorithms/version.qev", "1.0");
    Write("Qev/algorithms/mine.algorithms", "a version marker");
    Write("Qev/algorithms/.local/mine.qev", "the user's local algorithm");
    Write("Qev/keymaps/keymap.local.ini", "the user's keys");
    Write("Qev/configurations/qev.ini", "the user's settings");
    Write("Qev/configurations/cache.ini", "compiled modules");
    Write("Qev/temporaries/client.download", "the client's");
    Write("Qev/temporaries/lilypond/job.ly", "LilyPond's");
    Server->Reply("/check-updates",
                  {200, "alg=" + Server->Url("/files/pack.zip") + "\nver_alg=5.0\n"});
  }
  void ServePack(const std::vector<std::pair<std::string, std::string>>& entries) {
    Server->Reply("/files/pack.zip", {200, Zip(entries)});
  }
  // Beside the old contents, this checks that a failed run leaves no copy, backup, downloaded pack
  // or unpacking folder behind.
  void ExpectTheOldFolderUntouched() {
    EXPECT_EQ(Read("Qev/algorithms/main.qev"), "old main");
    EXPECT_EQ(Read("Qev/algorithms/version.qev"), "1.0");
    EXPECT_EQ(Read("Qev/configurations/cache.ini"), "compiled modules");
    EXPECT_FALSE(Exists("Qev.new"));
    EXPECT_FALSE(Exists("Qev.backup"));
    EXPECT_FALSE(Exists("Qev/temporaries/pack.zip"));
    EXPECT_FALSE(Exists("Qev/temporaries/.new"));
  }
};

TEST_F(AlgorithmsUpdate, ThePackIsMergedIntoACopyAndSwappedIn) {
  // An entry named "file$folder$folder$" goes to that folder: "readme.txt$keymaps$advanced$" ends
  // up as keymaps/advanced/readme.txt. Two entries collide with files of the user's,
  // .local/mine.qev and qev.ini, and must lose; extra.ini has no counterpart and is added.
  ServePack({{"algorithms/main.qev", "new main"},
             {"algorithms/version.qev", "2.0"},
             {"algorithms/.local/mine.qev", "the pack's"},
             {"languages/en.lng", "new language"},
             {"readme.txt$keymaps$advanced$", "read me"},
             {"qev.ini$configurations$", "the pack's settings"},
             {"extra.ini$configurations$", "new settings"}});
  std::vector<std::pair<std::string, std::string>> renames;
  // Records each move and still carries it out, so that the swap really happens and its order can
  // be compared with SwapMoves.
  ext::UpdateService().RenameFolder = [&](const std::string& from, const std::string& to) {
    renames.emplace_back(from, to);
    std::error_code ec;
    std::filesystem::rename(ext::ToFsPath(from), ext::ToFsPath(to), ec);
    return !ec;
  };
  EXPECT_EQ(RunCheck({}, false), (std::vector<std::uint32_t>{AlgChecked, AlgUpdated}));
  EXPECT_EQ(ext::UpdateVersion, "5.0");
  EXPECT_EQ(ext::UpdateFileName, "pack.zip");
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& move : ext::SwapMoves(Path("Qev"))) {
    expected.emplace_back(move.From, move.To);
  }
  EXPECT_EQ(renames, expected) << "the swap is the two renames";

  EXPECT_EQ(Read("Qev/algorithms/main.qev"), "new main");
  EXPECT_EQ(Read("Qev/algorithms/version.qev"), "2.0");
  // The marker is not in the pack and does not outlive the update, unlike the .local folder beside
  // it.
  EXPECT_FALSE(Exists("Qev/algorithms/mine.algorithms"));
  EXPECT_EQ(Read("Qev/languages/en.lng"), "new language");
  EXPECT_EQ(Read("Qev/algorithms/.local/mine.qev"), "the user's local algorithm");
  EXPECT_EQ(Read("Qev/keymaps/keymap.local.ini"), "the user's keys");
  EXPECT_EQ(Read("Qev/keymaps/advanced/readme.txt"), "read me");
  EXPECT_EQ(Read("Qev/configurations/qev.ini"), "the user's settings");
  EXPECT_EQ(Read("Qev/configurations/extra.ini"), "new settings");
  EXPECT_FALSE(Exists("Qev/configurations/cache.ini"));
  EXPECT_EQ(Read("Qev/temporaries/client.download"), "the client's");
  EXPECT_EQ(Read("Qev/temporaries/lilypond/job.ly"), "LilyPond's");
  EXPECT_FALSE(Exists("Qev/temporaries/pack.zip"));
  EXPECT_FALSE(Exists("Qev.new"));
  EXPECT_FALSE(Exists("Qev.backup"));
}

TEST_F(AlgorithmsUpdate, APackThatWouldWriteOutsideTheFolderIsRefusedWhole) {
  // Each pack starts with a harmless entry, which must not be applied either. The second one tries
  // to leave the folder by parent steps in the $ form, by a parent step in the archive path, and
  // by a drive letter.
  const std::vector<std::vector<std::pair<std::string, std::string>>> packs = {
      {{"algorithms/main.qev", "new"}, {"evil.dll$..$..$", "x"}},
      {{"algorithms/main.qev", "new"}, {"../evil.dll", "x"}},
      {{"algorithms/main.qev", "new"}, {"evil.dll$C:$Windows$", "x"}},
  };
  for (const auto& pack : packs) {
    SCOPED_TRACE(pack[1].first);
    ServePack(pack);
    // The pack was looked at but not installed, so MSG_ALGORITHMS_UPDATED is missing.
    EXPECT_EQ(RunCheck({}, true), std::vector<std::uint32_t>{AlgChecked});
    ExpectTheOldFolderUntouched();
    EXPECT_FALSE(Exists("evil.dll"));
    EXPECT_FALSE(Exists("Qev/evil.dll"));
    EXPECT_FALSE(Exists("Qev/temporaries/evil.dll"));
  }
}

TEST_F(AlgorithmsUpdate, AFailedDownloadLeavesEverythingAsItWas) {
  // First the download itself fails, then one succeeds but its content cannot be unpacked; both
  // must end the same way.
  Server->Reply("/files/pack.zip", {404, "gone"});
  EXPECT_EQ(RunCheck({}, true), std::vector<std::uint32_t>{AlgChecked});
  ExpectTheOldFolderUntouched();
  ServePack({});
  Server->Reply("/files/pack.zip", {200, "not a zip archive"});
  EXPECT_EQ(RunCheck({}, true), std::vector<std::uint32_t>{AlgChecked});
  ExpectTheOldFolderUntouched();
}

TEST_F(AlgorithmsUpdate, AnOldFolderStillThereAfterThirtySecondsStopsTheSwap) {
  ServePack({{"algorithms/main.qev", "new main"}, {"languages/en.lng", "new language"}});
  // Something holds the folder: it is back as soon as it was moved away.
  ext::UpdateService().RenameFolder = [&](const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(ext::ToFsPath(from), ext::ToFsPath(to), ec);
    // Only the move of Qev to its backup is followed by a new, empty Qev, which then blocks the
    // place the merged copy should take.
    if (from == Path("Qev")) {
      std::filesystem::create_directories(ext::ToFsPath(from));
    }
    return !ec;
  };
  const auto start = Sim.Clock().Now();
  auto thread = ext::TUpdater::StartJoinable({}, false, {});
  ASSERT_NE(thread, nullptr);
  // The updater waits by the simulated clock, which stands still unless it is advanced here;
  // RunCheck could not do that during the run.
  while (ext::UpdaterRunning) {
    Sim.Clock().Advance(100ms);
    std::this_thread::yield();
  }
  thread->Join();
  Sim.System().RunUntilIdle();
  // Thirty seconds less one 100 ms step of the loop above.
  EXPECT_GE(Sim.Clock().Now() - start, 29900ms);
  EXPECT_EQ(Posted, std::vector<std::uint32_t>{AlgChecked});
  EXPECT_EQ(Read("Qev.new/algorithms/main.qev"), "new main") << ".new stays beside it";
  EXPECT_EQ(Read("Qev.backup/algorithms/main.qev"), "old main");
  // The next start-up puts the old folder back.
  EXPECT_TRUE(ext::RecoverInterruptedSwap(Path("Qev")));
  EXPECT_EQ(Read("Qev/algorithms/main.qev"), "old main");
  EXPECT_EQ(Read("Qev/languages/en.lng"), "old language");
}

TEST_F(AlgorithmsUpdate, ASecondRenameThatFailsPutsTheOldFolderBack) {
  ServePack({{"algorithms/main.qev", "new main"}});
  int renames = 0;
  ext::UpdateService().RenameFolder = [&](const std::string& from, const std::string& to) {
    // The first rename moves Qev to the backup, the second should bring in the new folder and
    // fails, and the third moves the backup back, hence the count of three below.
    if (++renames == 2) {
      return false;
    }
    std::error_code ec;
    std::filesystem::rename(ext::ToFsPath(from), ext::ToFsPath(to), ec);
    return !ec;
  };
  EXPECT_EQ(RunCheck({}, false), std::vector<std::uint32_t>{AlgChecked});
  EXPECT_EQ(renames, 3);
  EXPECT_EQ(Read("Qev/algorithms/main.qev"), "old main");
  EXPECT_EQ(Read("Qev.new/algorithms/main.qev"), "new main");
}

} // namespace
} // namespace qev::testing
