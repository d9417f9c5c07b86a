// The installer fetched as the product fetches it: the client's own download window over
// loopback HTTPS from a server whose authority only the test trusts, then started through the
// shell's "open" with the command line the service's flag asks for.
#include "client/cross_controls/funcs.iou.h"
#include "client/services/downloader.h"
#include "client/services/lang.h"
#include "common/utf.h"
#include "tests/client/shell/main_interf_fixture.h"
#include "tests/common/loopback_https.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client::testing {
namespace {

class MainUpdateHttpsTest : public MainInterfTest {
protected:
  MainUpdateHttpsTest() {
    TGuiInterf::SetArchiveDownload(
        [this](TGuiInterf&, const std::u16string& url, const std::u16string& target) {
          TDownloaderSetup setup;
          setup.Ui = ClientUi();
          setup.Language = Globals().Lang.get();
          setup.AppSettings = Globals().App.get();
          setup.CaFile = fCerts.CaFile;
          setup.OnWorkerFreed = [this] { ++freed; };
          ++started;
          THSH record;
          record.url = common::Utf16ToUtf8(url);
          TDownloaderForm window(setup, u"downloader", common::Utf16ToUtf8(target), record);
          return setup.Ui != nullptr && setup.Ui->RunModal(window) == mrOk;
        });
  }
  ~MainUpdateHttpsTest() override { TGuiInterf::SetArchiveDownload(nullptr); }
  void SetUp() override {
    ASSERT_TRUE(fCerts.Made()) << fCerts.Error;
    ASSERT_TRUE(fServer.Started());
  }
  // A transfer's worker frees itself on the UI thread after it ends: the test ends once each is
  // gone.
  void TearDown() override {
    form.reset();
    DoneGlobals();
    EXPECT_TRUE(Pump([this] { return freed == started; }));
  }

  qev::testing::TTestCertificates fCerts{(fTemp.Path() / "certs").string()};
  qev::testing::TLoopbackHttpsServer fServer{fCerts.CertFile, fCerts.KeyFile};
  int started = 0;
  int freed = 0;
};

TEST_F(MainUpdateHttpsTest, TheInstallerComesOverHttpsAndRunsOrTheClientCloses) {
  const std::string installer(40000, 'i');
  fServer.Reply("/get/setup.exe", {200, installer});
  fServer.Reply("/get/missing.exe", {404, "no"});
  const std::string folder = "\"" + common::Utf16ToUtf8(GetParentFolder(TDirs.App)) + "\"";
  struct Case {
    const char* what;
    const char* path;
    bool silentFlag;
    const char* params; // nil: the fetch fails and nothing runs
  };
  const Case cases[] = {
      {"the flag set", "/get/setup.exe", true, "/SILENT /DIR="},
      {"the flag clear", "/get/setup.exe", false, "/DIR="},
      {"the server has no such file", "/get/missing.exe", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseClient();
    desktop.Opened.clear();
    const std::u16string url = common::Utf8ToUtf16(fServer.Url(c.path));
    SaveKey(1000000000);
    CacheMain(u"$ni$=Nick\r\n$ve$=1.1.5.0\r\n$uu$=" + url + u"\r\n$us$=40000\r\n" +
              (c.silentFlag ? u"$ns$=yes\r\n" : u""));
    TMainInterf& main = Start();
    Drain();
    ASSERT_TRUE(main.applicationUpdateExists());
    main.applicationUpdate();
    Drain();
    EXPECT_TRUE(Library().MainInterfaceClosing);
    const std::u16string name = LastPathElement(url);
    const std::u16string target = JoinPathU(TDirs.Temp, name);
    if (c.params == nullptr) {
      EXPECT_TRUE(desktop.Opened.empty());
      continue;
    }
    EXPECT_EQ(desktop.Opened, (std::vector<std::u16string>{
                                  target + u" " + common::Utf8ToUtf16(c.params + folder)}));
    std::ifstream file(ToFsPath(target), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), {}), installer);
  }
}

} // namespace
} // namespace qev::client::testing
