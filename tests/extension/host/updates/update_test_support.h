// What the update and upload tests share: a loopback HTTPS server with test certificates, the
// extension's folders in a scratch folder, REAPER's main window recording what is posted to it,
// the simulated window system on a manual clock, and the update service pointed at the server.
#pragma once

#include "extension/host/funcs.files.h"
#include "extension/host/glob.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/updater.h"
#include "platform/files.h"
#include "platform/win_sim.h"
#include "tests/common/loopback_https.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <zip.h>

namespace qev::testing {

// Runs update checks from start to end against a server on this machine. Set-up saves the global
// folders, service settings and main window, points them at a scratch folder, the server and a
// hidden window, and resets the updater's state as for a first check. A test scripts the server's
// replies, runs a check and gets back the messages posted to the window, while the scratch files
// and the requested paths show what else was done. Tear-down puts the saved globals back.
class TUpdateTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The suite's name is part of the folder name as well, because two fixtures derived from this
    // one may have tests of the same name.
    fFolder = (std::filesystem::temp_directory_path() /
               (std::string("qev_update_") + info->test_suite_name() + "_" + info->name() + "_" +
                qev::common::testing::ProcessTag()))
                  .string();
    std::filesystem::remove_all(fFolder);
    std::filesystem::create_directories(fFolder);
    Certificates = std::make_unique<TTestCertificates>(Path("certs"));
    ASSERT_TRUE(Certificates->Made()) << Certificates->Error;
    Server = std::make_unique<TLoopbackHttpsServer>(Certificates->CertFile, Certificates->KeyFile);
    ASSERT_TRUE(Server->Started());

    fSavedDirs = ext::TDirs;
    ext::TDirs.Root = Path("Qev");
    // Called before the three assignments below, so that theirs are the values that stand.
    ext::SetDirsBase(ext::TDirs, ext::TDirs.Root);
    ext::TDirs.Configurations = Path("Qev/configurations");
    ext::TDirs.Temporaries = Path("Qev/temporaries");
    ext::TDirs.Logs = Path("logs");
    fSavedService = ext::UpdateService();
    ext::UpdateService().Address = Server->Url("/check-updates");
    ext::UpdateService().CaFile = Certificates->CaFile;
    // These globals outlive a test; without the reset, a running mark or the time of an earlier
    // check would carry over into the next one.
    ext::UpdaterRunning = false;
    ext::FirstUpdateCheck = true;
    ext::LastAutoUpdateCheck.reset();
    ext::UpdateFileName.clear();
    ext::UpdateVersion.clear();
    fSavedMain = ext::MainHwnd;
    ext::MainHwnd =
        Sim.System().CreateHiddenWindow("REAPER", [this](platform::Hwnd, std::uint32_t message,
                                                         platform::WParam, platform::LParam) {
          // Only the message number is kept, so a test sees which messages came and in what order,
          // but not their parameters.
          Posted.push_back(message);
          return platform::LResult{0};
        });
  }
  void TearDown() override {
    Server.reset();
    ext::UpdateService() = fSavedService;
    ext::TDirs = fSavedDirs;
    ext::MainHwnd = fSavedMain;
    ext::UpdaterRunning = false;
    std::error_code ignored;
    // With the error code, a file that cannot be deleted leaves the folder behind instead of
    // throwing out of tear-down.
    std::filesystem::remove_all(fFolder, ignored);
  }

  std::string Path(const std::string& relative) const {
    return ext::FromFsPath(ext::ToFsPath(fFolder) / ext::ToFsPath(relative));
  }
  void Write(const std::string& relative, const std::string& bytes) const {
    const auto path = ext::ToFsPath(Path(relative));
    // Opening a stream for writing does not create missing folders, so they are made first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) const {
    // The marker keeps a missing file apart from an empty one in a failed comparison.
    return ext::ReadFileToString(Path(relative)).value_or("<missing>");
  }
  bool Exists(const std::string& relative) const {
    std::error_code ec;
    return std::filesystem::exists(ext::ToFsPath(Path(relative)), ec);
  }
  // A ZIP archive of the entries (names as stored, bytes).
  static std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    const common::testing::TTempFolder folder("qev-update-pack-");
    const std::string path = (folder.Path() / "pack.zip").string();
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : entries) {
      // The last argument, 0, leaves the buffer with the caller. libzip reads it only when the
      // archive is closed, so the entries must stay alive and unchanged until then.
      zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
      zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    // The archive is written to disk by this call, so the file can be read back only afterwards.
    zip_close(archive);
    return ext::ReadFileToString(path).value_or("");
  }
  // Paths the server was asked for, in order.
  std::vector<std::string> RequestedPaths() const {
    std::vector<std::string> paths;
    for (const auto& request : Server->Requests()) {
      paths.push_back(request.Path);
    }
    return paths;
  }
  // Runs one check on its own thread to its end and hands REAPER what it posted.
  std::vector<std::uint32_t> RunCheck(const ext::TUpdateCheckValues& values, bool requested,
                                      const ext::TUpdateContext& context = {}) {
    auto thread = ext::TUpdater::StartJoinable(values, requested, context);
    EXPECT_NE(thread, nullptr);
    // EXPECT_NE records a failure and goes on, so the null thread still has to be kept from being
    // joined.
    if (thread) {
      thread->Join();
    }
    // What the thread posted waits in the simulated system until it is run here; joining alone
    // would leave Posted empty.
    Sim.System().RunUntilIdle();
    // Takes the list and leaves an empty one, so a second check in the same test reports only its
    // own messages.
    return std::exchange(Posted, {});
  }

  platform::ScopedSimWindowSystem Sim;
  std::unique_ptr<TTestCertificates> Certificates;
  std::unique_ptr<TLoopbackHttpsServer> Server;
  std::vector<std::uint32_t> Posted;

private:
  std::string fFolder;
  ext::TDirsRecord fSavedDirs;
  ext::TUpdateService fSavedService;
  platform::Hwnd fSavedMain = nullptr;
};

} // namespace qev::testing
