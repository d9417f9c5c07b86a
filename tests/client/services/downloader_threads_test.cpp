// The download window against the loopback HTTPS server: whole files with and without a size,
// cancels while data flows, while the server stalls and after the transfer completed, the close
// query, the stall measured in virtual time, failures, and a window freed before its worker.
#include "client/services/downloader.h"
#include "common/utf.h"
#include "tests/client/services/https_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace qev::client::testing {
namespace {

using namespace std::chrono_literals;
using qev::testing::TLoopbackHttpsServer;
using qev::testing::TScriptedReply;

// Texts that show which key was asked.
class TKeyLanguage : public TLangTextSource {
public:
  std::u16string ID() const override { return u"en"; }
  std::u16string LanguageName(std::u16string_view) const override { return u"English"; }
  // The key comes back inside T( ), so a caption shows that it went through this method and with
  // which key. The other lookups return the bare name. The check on form fails the test when the
  // window asks for a form other than 0.
  std::u16string Get(std::u16string_view name, int form, bool) override {
    EXPECT_EQ(form, 0);
    return u"T(" + std::u16string(name) + u")";
  }
  std::u16string GetNum(std::u16string_view name, int, int) override {
    return std::u16string(name);
  }
  std::u16string Lookup(std::u16string_view name, int) override { return std::u16string(name); }
};

// Names only a size; the server produces the bytes itself, so a test can ask for hundreds of
// megabytes without building a body.
TScriptedReply Generated(uint64_t size) {
  TScriptedReply reply;
  reply.GeneratedSize = size;
  return reply;
}

// The length is compared first, which also keeps the index inside the string. The whole file is
// read into memory, so this suits the small downloads; the 512 MB case looks at the file size
// alone.
bool HoldsGenerated(const std::filesystem::path& file, uint64_t size) {
  const std::string bytes = common::testing::ReadWholeFile(file);
  if (bytes.size() != size) {
    return false;
  }
  for (uint64_t i = 0; i < size; ++i) {
    if (bytes[i] != TLoopbackHttpsServer::GeneratedByte(i)) {
      return false;
    }
  }
  return true;
}

// fFreed counts the workers that have reported their end, and fStarted is the one worker a window
// has. Tests that open several windows in a loop set fFreed back to 0 before each.
class DownloaderTest : public HttpsWorkerTest {
protected:
  // Building the window is enough to start the transfer. The setup points to members of the
  // fixture and its callback changes fFreed, so a test has to wait for the worker's end before the
  // fixture goes away.
  std::unique_ptr<TDownloaderForm> Open(const std::string& path, std::u16string key = u"",
                                        const std::string& caFile = {}) {
    TDownloaderSetup setup;
    setup.Ui = &fUi;
    setup.Language = &fLanguage;
    setup.CaFile = caFile.empty() ? fCerts.CaFile : caFile;
    setup.OnWorkerFreed = [this] { ++fFreed; };
    THSH record;
    record.url = fServer.Url(path);
    return std::make_unique<TDownloaderForm>(setup, std::move(key), Target().string(), record);
  }
  std::filesystem::path Target() const { return fTemp.Path() / "download.bin"; }
  // A modal result alone is not enough, as the worker may still be running. A late call from it
  // would be counted for the next window or reach a fixture that is gone.
  bool Ended(const TDownloaderForm& form) {
    return Serve([&] { return form.ModalResult() != 0 && fFreed == fStarted; });
  }
  // The error code keeps file_size from throwing: a file that does not exist yet counts as 0
  // bytes.
  uint64_t TargetSize() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(Target(), ec);
    return ec ? 0 : size;
  }

  TKeyLanguage fLanguage;
  int fFreed = 0;
  int fStarted = 1;
};

TEST_F(DownloaderTest, AWholeFileEndsWithOkAndTheBarMovesOnlyWhenTheSizeIsKnown) {
  // The 17 bytes over 3 MB leave a last piece that is no round block, so a lost tail would show in
  // the size.
  constexpr uint64_t Size = 3 * 1024 * 1024 + 17;
  struct Case {
    const char* name;
    bool omitSize;
    bool redirect;
  } cases[] = {{"with a size", false, false},
               {"without a size", true, false},
               {"after a redirect", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fFreed = 0;
    TScriptedReply reply = Generated(Size);
    reply.OmitSize = c.omitSize;
    fServer.Reply("/file.bin", reply);
    TScriptedReply moved(302, "");
    moved.Location = fServer.Url("/file.bin");
    fServer.Reply("/moved", moved);
    // The server keeps its requests over all cases, so each case counts from here. A redirect adds
    // two, and the last must be for the final address.
    const size_t before = fServer.Requests().size();
    auto form = Open(c.redirect ? "/moved" : "/file.bin");
    EXPECT_EQ(fUi.RunModal(*form), mrOk);
    ASSERT_TRUE(Ended(*form));
    EXPECT_TRUE(HoldsGenerated(Target(), Size));
    if (c.omitSize) {
      // With no size there is nothing to take a percentage of, so the bar stays at its start. With
      // a size it need only pass 90, since the last report may come shortly before the end.
      EXPECT_EQ(form->Progress.Position(), 0);
    } else {
      EXPECT_GT(form->Progress.Position(), 90);
    }
    EXPECT_FALSE(form->HasWorker());
    const auto requests = fServer.Requests();
    ASSERT_EQ(requests.size(), before + (c.redirect ? 2 : 1));
    EXPECT_TRUE(requests.back().Raw.starts_with("GET /file.bin HTTP/1.1\r\n"));
    EXPECT_EQ(requests.back().Headers.at("user-agent"), DownloadUserAgent);
  }
}

TEST_F(DownloaderTest, TheAddressGoesToTheHostTheSettingsName) {
  fServer.Reply("/pkg.zip", Generated(2000));
  TConfigManager settings(u"app");
  // Cuts off the scheme, which leaves the host part of the loopback server's address for the
  // setting.
  const std::string host = fServer.Url("").substr(std::string("https://").size());
  settings.get(u"init").addLocalParam(u"host", cpStr, common::Utf8ToUtf16(host));
  TDownloaderSetup setup;
  setup.Ui = &fUi;
  setup.CaFile = fCerts.CaFile;
  setup.AppSettings = &settings;
  setup.ServiceWebPrefix = u"https://web.service.example";
  setup.OnWorkerFreed = [this] { ++fFreed; };
  THSH record;
  // The address starts with ServiceWebPrefix, which the window replaces by the host from the
  // settings. The reply can only come from the loopback server if that replacement took place.
  record.url = "https://web.service.example/pkg.zip";
  TDownloaderForm form(setup, u"", Target().string(), record);
  ASSERT_TRUE(Ended(form));
  EXPECT_EQ(form.ModalResult(), mrOk);
  EXPECT_TRUE(HoldsGenerated(Target(), 2000));
}

TEST_F(DownloaderTest, ACancelEndsWithCancelAtOnceWhetherDataFlowsOrTheServerStalls) {
  constexpr uint64_t Size = 512ull * 1024 * 1024;
  for (const bool stall : {false, true}) {
    SCOPED_TRACE(stall ? "stalled" : "flowing");
    fFreed = 0;
    // The stalled reply stops after 300000 of 1048576 bytes, enough for the bar to move. The
    // flowing one sends 16 KB per millisecond at most, so its 32768 chunks take over half a minute
    // and the cancel falls in the middle.
    TScriptedReply reply = Generated(stall ? 1024 * 1024 : Size);
    if (stall) {
      reply.StallAfter = 300000;
    } else {
      reply.ChunkSize = 16384;
      reply.ChunkDelay = 1ms;
    }
    fServer.Reply("/big.bin", reply);
    auto form = Open("/big.bin");
    ASSERT_TRUE(Serve([&] { return form->Progress.Position() > 0; }));
    form->Key(platform::ui::VkEscape, platform::ui::KeyPhase::Down); // presses Cancel
    EXPECT_TRUE(form->Aborted());
    ASSERT_TRUE(Ended(*form)); // no virtual time passed, and the server sent nothing more
    EXPECT_EQ(form->ModalResult(), mrCancel);
    EXPECT_GT(TargetSize(), 0u); // the partial file stays for the caller
    EXPECT_LT(TargetSize(), Size);
  }
}

TEST_F(DownloaderTest, ATransferThatReceivesNothingForAMinuteOnTheClockEndsWithCancel) {
  TScriptedReply reply = Generated(1024 * 1024);
  reply.StallAfter = 1000;
  fServer.Reply("/stuck.bin", reply);
  // Taken before the window opens, so the time checked below covers the whole transfer, of which
  // only the first 1000 bytes arrive. The wait uses Pump because virtual time has to pass here.
  const platform::TimePoint start = fSim.Clock().Now();
  auto form = Open("/stuck.bin");
  ASSERT_TRUE(Pump([&] { return form->ModalResult() != 0; }));
  EXPECT_EQ(form->ModalResult(), mrCancel);
  EXPECT_GE(fSim.Clock().Now() - start, 60s);
  ASSERT_TRUE(Ended(*form));
}

TEST_F(DownloaderTest, ACompletionAfterACancelStillEndsWithCancel) {
  fServer.Reply("/small.bin", Generated(5000)); // below one report: the result is the only call
  auto form = Open("/small.bin");
  ASSERT_TRUE(Await([&] { return fUi.WaitingCalls() == 1; })); // the worker waits to report
  // The cancel falls between the end of the transfer and the delivery of its result. The file is
  // therefore complete, and the window must still end with mrCancel.
  form->Cancel();
  ASSERT_TRUE(Ended(*form));
  EXPECT_EQ(form->ModalResult(), mrCancel);
  EXPECT_TRUE(HoldsGenerated(Target(), 5000));
}

TEST_F(DownloaderTest, TheFirstCloseIsRefusedAndAWindowFreedFirstIsNeverTouchedByItsWorker) {
  TScriptedReply reply = Generated(1024 * 1024);
  reply.StallAfter = 200000;
  fServer.Reply("/slow.bin", reply);
  auto form = Open("/slow.bin");
  ASSERT_TRUE(Serve([&] { return form->Progress.Position() > 0; }));
  // The first Close only asks the transfer to stop and keeps the window open; the second, with the
  // cancel already set, is let through.
  EXPECT_FALSE(form->Close());
  EXPECT_TRUE(form->Aborted());
  EXPECT_TRUE(form->Close());
  EXPECT_EQ(form->ModalResult(), mrCancel);
  form.reset(); // the caller frees the window; the worker may still be in its transfer
  // Only the counter can be watched now: Ended would read the modal result of a window that no
  // longer exists.
  ASSERT_TRUE(Serve([&] { return fFreed == 1; }));
}

TEST_F(DownloaderTest, TheWindowIsLaidOutAndNamedFromItsCaptionKey) {
  // The error status ends each window by itself, so the layout can be checked without a download.
  // An empty key selects the standard caption.
  fServer.Reply("/none", {404, "missing"});
  for (const std::u16string key : {u"", u"downloader"}) {
    fFreed = 0;
    auto form = Open("/none", key);
    EXPECT_EQ(form->Text(), key.empty() ? "T(_app_synchronizer)" : "T(downloader)");
    EXPECT_EQ(form->bCancel.Text(), "T(_app_cancel)");
    EXPECT_EQ(form->Bounds(), (platform::ui::Rect{0, 0, 144, 41}));
    EXPECT_EQ(form->Progress.Bounds(), (platform::ui::Rect{25, 4, 110, 17}));
    EXPECT_EQ(form->Progress.Max(), 100);
    EXPECT_EQ(form->bCancel.Bounds(), (platform::ui::Rect{50, 25, 60, 25}));
    ASSERT_TRUE(Ended(*form));
    EXPECT_EQ(form->ModalResult(), mrCancel); // an HTTP error status
  }
}

// Each case breaks one thing and leaves the rest in order: the connection closes after 150000 of
// 400000 bytes, the client is given another CA file, the target's folder does not exist, or the
// server has no reply set for the path. All four look the same to the caller, mrCancel.
TEST_F(DownloaderTest, FailuresEndWithCancel) {
  TScriptedReply dropped = Generated(400000);
  dropped.DropAfter = 150000;
  fServer.Reply("/dropped", dropped);
  fServer.Reply("/fine", Generated(1000));
  struct Case {
    const char* name;
    const char* path;
    bool untrusted;
    bool unwritable;
  } cases[] = {{"a dropped connection", "/dropped", false, false},
               {"an untrusted certificate", "/fine", true, false},
               {"a target that cannot be created", "/fine", false, true},
               {"a server error", "/missing", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fFreed = 0;
    TDownloaderSetup setup;
    setup.Ui = &fUi;
    setup.CaFile = c.untrusted ? fCerts.OtherCaFile : fCerts.CaFile;
    setup.OnWorkerFreed = [this] { ++fFreed; };
    THSH record;
    record.url = fServer.Url(c.path);
    const std::string target =
        c.unwritable ? (fTemp.Path() / "no-such-folder" / "x.bin").string() : Target().string();
    TDownloaderForm form(setup, u"", target, record);
    ASSERT_TRUE(Ended(form));
    EXPECT_EQ(form.ModalResult(), mrCancel);
  }
}

} // namespace
} // namespace qev::client::testing
