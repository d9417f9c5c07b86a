// The HTTP layer against a loopback HTTPS server: what goes out, what comes back, where a
// download lands, and the requests that must fail: an untrusted server, a cancelled transfer.
#include "platform/http.h"
#include "tests/common/loopback_https.h"
#include "tests/common/temp_folder.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace qev::testing {
namespace {

namespace fs = std::filesystem;
using platform::HttpOptions;
using platform::HttpOutcome;

// Sends real requests through the HTTP layer to a server on this machine and compares both ends,
// the outcome the client reports and the requests the server recorded. A test scripts the reply
// for a path before it makes the request. The shared options name the test authority's certificate
// file; a test that needs another authority or a stop function changes a copy of them. The
// download test also looks at the target file and at the .part file beside it.
class HttpLayer : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fFolder = fs::temp_directory_path() /
              (std::string("qev_http_") + info->name() + "_" + qev::common::testing::ProcessTag());
    fs::remove_all(fFolder);
    fs::create_directories(fFolder);
    fCertificates = std::make_unique<TTestCertificates>((fFolder / "certs").string());
    // A fatal failure here skips the test body, but tear-down still runs, so it has to cope with a
    // server that was never created.
    ASSERT_TRUE(fCertificates->Made()) << fCertificates->Error;
    fServer =
        std::make_unique<TLoopbackHttpsServer>(fCertificates->CertFile, fCertificates->KeyFile);
    ASSERT_TRUE(fServer->Started());
    fOptions.CaFile = fCertificates->CaFile;
  }
  void TearDown() override {
    fServer.reset();
    fs::remove_all(fFolder);
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  fs::path fFolder;
  std::unique_ptr<TTestCertificates> fCertificates;
  std::unique_ptr<TLoopbackHttpsServer> fServer;
  HttpOptions fOptions;
};

TEST_F(HttpLayer, AFormIsSentEncodedAndTheReplyComesBack) {
  fServer->Reply("/form", {200, "ok=1\n"});
  // The values need the encoding: a raw & or = would read as a separator, the space becomes a plus
  // sign, and ü goes out as its two UTF-8 bytes, C3 and BC.
  const auto result = platform::HttpPostForm(fServer->Url("/form"),
                                             {{"name", "a b&c=d"}, {"text", "ü/%"}}, fOptions);
  EXPECT_TRUE(result.Succeeded()) << result.Error;
  EXPECT_EQ(result.Body, "ok=1\n");
  const auto requests = fServer->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].Body, "name=a+b%26c%3Dd&text=%C3%BC%2F%25");
}

TEST_F(HttpLayer, AMultipartFormArrivesAsBuilt) {
  fServer->Reply("/upload", {200, "done"});
  // The length 3 keeps the zero byte and the b after it; without it the string would end at a.
  const std::vector<platform::MultipartField> parts = {{"object", "x", {}},
                                                       {"file", std::string("a\0b", 3), "f.zip"}};
  const auto result = platform::HttpPostMultipart(fServer->Url("/upload"), parts, "B0", fOptions);
  EXPECT_TRUE(result.Succeeded()) << result.Error;
  const auto requests = fServer->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Headers.at("content-type"), "multipart/form-data; boundary=B0");
  EXPECT_EQ(requests[0].Body, platform::EncodeMultipart(parts, "B0"));
}

TEST_F(HttpLayer, StatusesOtherThanSuccessAreFailures) {
  fServer->Reply("/gone", {410, "gone"});
  const auto result = platform::HttpGet(fServer->Url("/gone"), fOptions);
  // Ok says only that an answer came back. Whether it was a good one depends on the status, so
  // Succeeded is false for 410.
  EXPECT_EQ(result.Outcome, HttpOutcome::Ok);
  EXPECT_EQ(result.Status, 410);
  EXPECT_FALSE(result.Succeeded());
}

TEST_F(HttpLayer, ADownloadReplacesTheFileOnlyWhenItCameWhole) {
  const fs::path target = fFolder / "setup.exe";
  // The unnamed stream closes at the end of this statement, so the old content is on disk before
  // the download starts.
  std::ofstream(target, std::ios::binary) << "previous";
  fServer->Reply("/missing", {404, "no"});
  EXPECT_FALSE(
      platform::HttpGetToFile(fServer->Url("/missing"), target.string(), fOptions).Succeeded());
  EXPECT_EQ(Read(target), "previous");
  EXPECT_FALSE(fs::exists(fFolder / "setup.exe.part"));

  // A TLS record carries at most 16384 bytes, so this body takes at least 19 records and cannot
  // arrive in one piece.
  const std::string bytes(300000, 'x');
  fServer->Reply("/setup.exe", {200, bytes});
  const auto result =
      platform::HttpGetToFile(fServer->Url("/setup.exe"), target.string(), fOptions);
  EXPECT_TRUE(result.Succeeded()) << result.Error;
  EXPECT_EQ(Read(target), bytes);
  // The bytes went to the file, and the result does not hold them a second time.
  EXPECT_TRUE(result.Body.empty());
  EXPECT_FALSE(fs::exists(fFolder / "setup.exe.part"));
}

TEST_F(HttpLayer, AServerTheAuthoritiesDoNotVouchForIsRefused) {
  fServer->Reply("/check", {200, "app=x"});
  HttpOptions other = fOptions;
  other.CaFile = fCertificates->OtherCaFile;
  const auto result = platform::HttpPostForm(fServer->Url("/check"), {{"a", "b"}}, other);
  EXPECT_EQ(result.Outcome, HttpOutcome::Failed);
  EXPECT_FALSE(result.Error.empty());
  EXPECT_TRUE(fServer->Requests().empty()) << "nothing was sent to an unproven server";
}

TEST_F(HttpLayer, AStopRequestEndsATransferThatHangs) {
  fServer->Reply("/hang", {200, "", true});
  std::atomic<bool> stop{false};
  HttpOptions options = fOptions;
  options.StopRequested = [&] { return stop.load(); };
  // The flag is raised only after the request has arrived, so the transfer is stopped while it
  // hangs and not before it begins, which is the next test's case.
  std::thread stopper([&] {
    fServer->WaitForRequests(1);
    stop = true;
  });
  const auto result = platform::HttpGet(fServer->Url("/hang"), options);
  // Joined before the checks, since destroying a thread object that is still joinable ends the
  // program.
  stopper.join();
  EXPECT_EQ(result.Outcome, HttpOutcome::Cancelled);
  EXPECT_FALSE(result.Succeeded());
}

TEST_F(HttpLayer, ARequestStoppedBeforeItBeginsSendsNothing) {
  HttpOptions options = fOptions;
  options.StopRequested = [] { return true; };
  EXPECT_EQ(platform::HttpGet(fServer->Url("/x"), options).Outcome, HttpOutcome::Cancelled);
  EXPECT_TRUE(fServer->Requests().empty());
}

} // namespace
} // namespace qev::testing
