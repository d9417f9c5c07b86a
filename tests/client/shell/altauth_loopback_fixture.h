// A shell fixture whose outside sign-in asks the loopback HTTPS server, in virtual time: the
// sign-in's workers are counted as they start and as they are freed, and a test ends only once
// every one of them is gone.
#pragma once

#include "client/services/alterauth.h"
#include "client/shell/Interf.main.h"
#include "client/shell/glob.h"
#include "tests/common/loopback_https.h"

#include <gtest/gtest.h>

namespace qev::client::testing {

template <class Fixture>
class AltAuthLoopbackTest : public Fixture {
protected:
  AltAuthLoopbackTest() {
    SetAltAuthSetupHook([this](TAltAuthSetup& setup) {
      if (!fEndpointFromSettings)
        setup.Endpoint = fServer.Url("/aa");
      setup.CaFile = fCerts.CaFile;
      setup.OnFreed = [this] { ++freed; };
    });
  }
  ~AltAuthLoopbackTest() override { SetAltAuthSetupHook(nullptr); }
  void SetUp() override { ASSERT_TRUE(fCerts.Made()) << fCerts.Error; }
  void TearDown() override {
    // The window goes first: its workers are told to stop and free themselves on the UI thread.
    this->form.reset();
    DoneGlobals();
    EXPECT_TRUE(this->Pump([this] { return freed == started; }));
  }

  qev::testing::TTestCertificates fCerts{(this->fTemp.Path() / "certs").string()};
  qev::testing::TLoopbackHttpsServer fServer{fCerts.CertFile, fCerts.KeyFile};
  int started = 0;
  int freed = 0;
  // The address the client builds itself (from init.host) is asked, not the server's own.
  bool fEndpointFromSettings = false;
};

} // namespace qev::client::testing
