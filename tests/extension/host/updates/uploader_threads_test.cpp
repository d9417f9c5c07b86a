// Publishing algorithms against a loopback HTTPS server: the form that arrives, what each reply
// of the service makes the extension say or show on REAPER's UI thread, the update check that
// follows, and the packed file gone on every path.
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/reapersdk.h"
#include "extension/host/screenreader.h"
#include "extension/host/uploader.h"
#include "platform/dynlib.h"
#include "platform/thread.h"
#include "tests/extension/host/updates/update_test_support.h"

#include <thread>

namespace qev::testing {
namespace {

// Runs the uploader on its own thread and checks the form it sent, the speech, message boxes and
// posted messages that the reply led to, and that the file is gone. The upload and the update
// check use the same address, so one scripted reply answers both. The Upload fixture makes the
// results visible: a fake Tolk library logs the speech, and ShowBox passes REAPER's message boxes
// to the simulated system, which records them. RunUpload waits for the upload, then for a check it
// may have started, and then lets the simulated system run until idle.
int ShowBox(const char* text, const char* caption, int type) {
  return platform::Windows().ShowMessageBox(nullptr, text, caption, static_cast<unsigned>(type));
}

class Upload : public TUpdateTest {
protected:
  void SetUp() override {
    TUpdateTest::SetUp();
    // The replies are answered on the UI thread, and in these tests that is the thread running the
    // test.
    ext::RememberUiThread();
    ext::TDirs.Client = QEV_FAKE_SCREENREADERS;
    // Loading a library twice in one process gives the same instance, so this handle reaches the
    // log of the Tolk the extension uses from the same folder.
    fTolk =
        platform::DynamicLibrary::Load(platform::JoinPath(ext::TDirs.Client, ext::TolkLibraryName));
    ASSERT_NE(fTolk, nullptr);
    ext::SetScreenreaderMode(ext::srTolkLibrary);
    // The library may still be loaded from an earlier test, with that test's speech in its log.
    fTolk->Function<void (*)()>("FakeTolk_Clear")();
    Write("Qev/languages/en.lng",
          "[English]\r\n"
          "_app_algorithms_created_and_updated=%d created, %d updated, %d removed\r\n"
          "_app_err_algorithms_busy=the service is busy\r\n"
          "_app_err_no_data_to_upload=nothing to publish\r\n"
          "_app_err_no_rights=not allowed\r\n"
          "_app_err_bad_algorithms_version=old version\r\n"
          "_app_error=error\r\n"
          "_app_publish_algorithms=Publish\r\n");
    // The global language object is replaced for the test and handed back in TearDown. The
    // language file has to be written before LoadList and Init look for it.
    fSavedLang = std::move(ext::lang);
    ext::lang = std::make_unique<ext::TLang>();
    ext::lang->LoadList();
    ASSERT_TRUE(ext::lang->Init(0));
    fSavedBox = ext::ReaperApi.ShowMessageBox;
    ext::ReaperApi.ShowMessageBox = &ShowBox;
  }
  // fTolk is released only with the fixture object, after TearDown, so the library stays loaded
  // while the screen reader is shut down.
  void TearDown() override {
    ext::ScreenreaderDone();
    ext::SetScreenreaderMode(ext::srNone);
    ext::ScreenreaderDone();
    ext::lang = std::move(fSavedLang);
    ext::ReaperApi.ShowMessageBox = fSavedBox;
    TUpdateTest::TearDown();
  }

  std::string Spoken() const { return fTolk->Function<const char* (*)()>("FakeTolk_Log")(); }
  void ClearSpoken() { fTolk->Function<void (*)()>("FakeTolk_Clear")(); }

  // Uploads the file to its end; a check it started is waited for too.
  void RunUpload(const std::string& file, const ext::TUpdateCheckValues& values = {}) {
    auto thread = ext::TUploader::StartJoinable(file, values, {});
    ASSERT_NE(thread, nullptr);
    thread->Join();
    // Relies on the uploader starting its follow-up check before its own thread ends; after Join
    // the flag is then already up if there is a check to wait for.
    while (ext::UpdaterRunning) {
      std::this_thread::yield();
    }
    // Speech and message boxes are left to the UI thread, so they appear only once its queue has
    // run.
    Sim.System().RunUntilIdle();
  }

private:
  std::unique_ptr<platform::DynamicLibrary> fTolk;
  std::unique_ptr<ext::TLang> fSavedLang;
  int (*fSavedBox)(const char*, const char*, int) = nullptr;
};

TEST_F(Upload, TheFormArrivesWithTheFileUnderItsOwnName) {
  Server->Reply("/check-updates", {200, "norights"});
  // The content has a zero byte, so its length of 5 is given; as a plain C string it would end
  // after four bytes.
  Write("a\"b.zip", std::string("PK\x03\x04\0", 5));
  ext::TUpdateCheckValues values;
  values.KeymapVersion = "17";
  RunUpload(Path("a\"b.zip"), values);
  const auto requests = Server->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string type = requests[0].Headers.at("content-type");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(type.substr(0, prefix.size()), prefix);
  const std::string boundary = type.substr(prefix.size());
  ASSERT_EQ(boundary.size(), 8u + std::string("_Synapse_boundary").size());
  // The first character that is no upper-case hex digit is at index 8, so exactly eight digits
  // stand before the "_Synapse_boundary" ending.
  EXPECT_EQ(boundary.find_first_not_of("0123456789ABCDEF"), 8u);
  EXPECT_EQ(requests[0].Body,
            ext::UploadBody(boundary, "17", "a\"b.zip", std::string("PK\x03\x04\0", 5)));
  // A quote inside the file name is doubled, so it does not end the quoted value.
  EXPECT_NE(requests[0].Body.find("filename=\"a\"\"b.zip\""), std::string::npos);
  // The service refused this upload, and the file is removed all the same.
  EXPECT_FALSE(Exists("a\"b.zip"));
}

TEST_F(Upload, EachReplyIsAnsweredOnTheUiThread) {
  struct Case {
    const char* Reply;
    const char* Spoken; // what Tolk was given
    const char* Box;    // the message box's text, or none
    bool Recompile;     // MSG_RECOMPILE posted
    bool CheckFollows;  // a requested update check ran
  };
  // A success whose numbers cannot be read says nothing but is still followed by a check. A short
  // unknown reply is shown in a box after "ERR:", while a long one, such as an HTML page, is only
  // spoken as the general error text.
  const Case cases[] = {
      {"busy", "output \"the service is busy\"\n", nullptr, false, true},
      {"nodataupl", "output \"nothing to publish\"\n", nullptr, true, false},
      {"norights", "output \"not allowed\"\n", nullptr, false, false},
      {"badver", "output \"old version\"\n", nullptr, false, true},
      {"success=2/5/0", "output \"2 created, 5 updated, 0 removed\"\n", nullptr, false, true},
      {"success=two/5/0", "", nullptr, false, true},
      {"success=", "", "ERR:success=", false, false},
      {"denied", "", "ERR:denied", false, false},
      {"<html><body>Internal error</body></html>", "output \"error\"\n", nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Reply);
    Server->Reply("/check-updates", {200, c.Reply});
    Write("pack.algorithms", "packed");
    const size_t requestsBefore = Server->Requests().size();
    const size_t boxesBefore = Sim.System().MessageBoxes().size();
    ClearSpoken();
    RunUpload(Path("pack.algorithms"));
    EXPECT_EQ(Spoken(), c.Spoken);
    const auto boxes = Sim.System().MessageBoxes();
    // This must be an ASSERT: boxes.back() below has no meaning on an empty list.
    ASSERT_EQ(boxes.size(), boxesBefore + (c.Box ? 1 : 0));
    if (c.Box) {
      EXPECT_EQ(boxes.back().text, c.Box);
      EXPECT_EQ(boxes.back().caption, "Publish");
      EXPECT_EQ(boxes.back().type, 0u);
    }
    // Takes the messages out of Posted, so the next case counts only its own.
    const auto posted = std::exchange(Posted, {});
    EXPECT_EQ(std::count(posted.begin(), posted.end(), ext::MSG_RECOMPILE), c.Recompile ? 1 : 0);
    // One request is the upload, the second is the check that follows it.
    EXPECT_EQ(Server->Requests().size() - requestsBefore, c.CheckFollows ? 2u : 1u);
    // The check that follows finds nothing in these replies and, being requested, says so.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), ext::MSG_UPDATE_NONE),
              c.CheckFollows ? 1 : 0);
    EXPECT_FALSE(Exists("pack.algorithms"));
  }
}

TEST_F(Upload, NoSecondCheckStartsWhileOneRuns) {
  // "busy" is a reply that normally leads to a check, so the single request below is due to the
  // running flag alone.
  Server->Reply("/check-updates", {200, "busy"});
  Write("pack.algorithms", "packed");
  ext::UpdaterRunning = true; // a check of its own is under way
  // RunUpload cannot be used here: it waits for UpdaterRunning to go down, and no thread would
  // ever clear the flag set by hand.
  auto thread = ext::TUploader::StartJoinable(Path("pack.algorithms"), {}, {});
  ASSERT_NE(thread, nullptr);
  thread->Join();
  ext::UpdaterRunning = false;
  EXPECT_EQ(Server->Requests().size(), 1u);
}

TEST_F(Upload, ANetworkFailureIsOnlyLoggedAndTheFileStillGoes) {
  // With the wrong authority the handshake fails, so there is no reply to interpret and nothing to
  // tell the user.
  ext::UpdateService().CaFile = Certificates->OtherCaFile;
  Write("pack.algorithms", "packed");
  RunUpload(Path("pack.algorithms"));
  EXPECT_TRUE(Server->Requests().empty());
  EXPECT_EQ(Spoken(), "");
  EXPECT_TRUE(Sim.System().MessageBoxes().empty());
  EXPECT_NE(Read("logs/qev.log").find(" #0"), std::string::npos);
  EXPECT_FALSE(Exists("pack.algorithms"));
}

TEST_F(Upload, AFileThatCannotBeReadSendsNothing) {
  // The file was never written, so the upload must stop before it connects.
  RunUpload(Path("missing.algorithms"));
  EXPECT_TRUE(Server->Requests().empty());
  EXPECT_EQ(Spoken(), "");
}

} // namespace
} // namespace qev::testing
