// The client's HTTPS workers against the loopback server, with a UI thread in virtual time: the
// test's thread is the UI thread, and its pump moves the clock while it waits.
#pragma once

#include "platform/ui/runtime.h"
#include "platform/win_sim.h"
#include "tests/common/loopback_https.h"
#include "tests/common/temp_folder.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace qev::client::testing {

class HttpsWorkerTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(fCerts.Made()) << fCerts.Error; }

  // Serves the UI thread and moves virtual time by a millisecond a turn until `done` holds;
  // false when that took more than a few seconds of real time (a hang, not a timing).
  bool Pump(const std::function<bool()>& done,
            std::chrono::seconds patience = std::chrono::seconds(30)) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    for (;;) {
      fUi.ProcessMessages();
      if (done()) {
        return true;
      }
      if (std::chrono::steady_clock::now() > giveUp) {
        return false;
      }
      fSim.Clock().Advance(std::chrono::milliseconds(1));
    }
  }
  // Serves the UI thread without moving the clock.
  bool Serve(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      fUi.ProcessMessages();
      if (std::chrono::steady_clock::now() > giveUp) {
        return false;
      }
    }
    return true;
  }

  // Waits for another thread without serving the UI thread (a worker's call stays waiting).
  static bool Await(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > giveUp) {
        return false;
      }
      std::this_thread::yield();
    }
    return true;
  }

  common::testing::TTempFolder fTemp{"qev_https_"};
  qev::testing::TTestCertificates fCerts{(fTemp.Path() / "certs").string()};
  qev::testing::TLoopbackHttpsServer fServer{fCerts.CertFile, fCerts.KeyFile};
  platform::ScopedSimWindowSystem fSim;
  platform::ui::UiRuntime fUi{fSim.System()};
};

} // namespace qev::client::testing
