// The developer's publish over the whole start-up: a compile asked to publish swaps its set in
// without announcing itself, then REAPER's thread packs the algorithms and the uploader sends
// them to a loopback HTTPS service (whose certificates the openssl program makes here).
#include "extension/commands/reacommands.startup.h"
#include "extension/host/updater.h"
#include "extension/model/modelbase.h"
#include "extension/model/ureaper.h"
#include "platform/files.h"
#include "tests/common/loopback_https.h"
#include "tests/extension/commands/command_model_fixture.h"

#include <filesystem>
#include <thread>

namespace qev::ext::testing {
namespace {

class TMenuStub final : public TObject {};

class Publish : public CommandModel {
protected:
  void SetUp() override {
    CommandModel::SetUp();
    fDirs = TDirs;
    SetDirsBase(TDirs, Folder.Path("base"));
    TDirs.Configurations = Folder.Path("configurations");
    ModelServices.MakeMainMenu = [] { return std::make_unique<TMenuStub>(); };
    Folder.Write("base/algorithms/actions/main/40001.qev", "$m\r\nsay.text(\"one\");");
    Certificates = std::make_unique<qev::testing::TTestCertificates>(Folder.Path("certs"));
    ASSERT_TRUE(Certificates->Made()) << Certificates->Error;
    Server = std::make_unique<qev::testing::TLoopbackHttpsServer>(Certificates->CertFile,
                                                                  Certificates->KeyFile);
    ASSERT_TRUE(Server->Started());
    fService = UpdateService();
    UpdateService().Address = Server->Url("/check-updates");
    UpdateService().CaFile = Certificates->CaFile;
  }
  void TearDown() override {
    TSectionCommon::StopCompileThread();
    ModelServices.MakeMainMenu = nullptr;
    DeveloperMode = false;
    UpdateService() = fService;
    TDirs = fDirs;
    Server.reset();
    CommandModel::TearDown();
  }

  void Settle() {
    Wait(5ms);
    while (TSectionCommon::CompileRunning()) {
      std::this_thread::yield();
      Wait(1ms);
    }
  }
  bool PackLeft() {
    for (const auto& entry : std::filesystem::directory_iterator(Folder.Path("base"))) {
      if (entry.path().filename().string().rfind("qev.algorithms-", 0) == 0) {
        return true;
      }
    }
    return false;
  }

  std::unique_ptr<qev::testing::TTestCertificates> Certificates;
  std::unique_ptr<qev::testing::TLoopbackHttpsServer> Server;

private:
  TDirsRecord fDirs;
  TUpdateService fService;
};

TEST_F(Publish, APublishingCompileUploadsThePackedAlgorithmsInsteadOfSayingDone) {
  Server->Reply("/check-updates", {200, "norights"});
  TSectionCommon::InitStart();
  Settle();
  ASSERT_TRUE(CommandState.AlgorithmsReady);
  ASSERT_TRUE(DeveloperMode);
  Wait(5ms);
  EXPECT_NE(std::find(Spoken.begin(), Spoken.end(), "done"), Spoken.end());
  EXPECT_TRUE(Server->Requests().empty());

  Spoken.clear();
  TSectionCommon::PublishAfterCompile = true;
  TSectionCommon::ReloadAlgorithms();
  Settle();
  // The upload was handed to REAPER's thread before the compile ended: it runs now.
  Wait(5ms);
  ASSERT_TRUE(Server->WaitForRequests(1));
  const auto requests = Server->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].Body.find("filename=\"qev.algorithms-"), std::string::npos);
  // The uploader deletes its pack as its last step.
  while (PackLeft()) {
    std::this_thread::yield();
  }
  Wait(5ms);
  EXPECT_EQ(std::find(Spoken.begin(), Spoken.end(), "done"), Spoken.end());
  EXPECT_FALSE(TSectionCommon::PublishAfterCompile);
  EXPECT_EQ(Server->Requests().size(), 1u);
}

} // namespace
} // namespace qev::ext::testing
