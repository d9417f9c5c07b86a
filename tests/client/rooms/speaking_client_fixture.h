// The client signed in over the main window's fixture, its room windows real ones and what it
// says heard through the stand-in screen reader (the Tolk library of the speech tests that
// records what it is given). The end-to-end tests of game rooms and room packages start here.
#pragma once

#include "client/rooms/Interf.gameroom.h"
#include "client/shell/Interf.main.h"
#include "tests/client/cross_controls/speech/speech_fixture.h"
#include "tests/client/rooms/game_window_fixture.h"
#include "tests/client/rooms/transcript_record.h"
#include "tests/client/shell/main_interf_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client::testing {

class SpeakingClientTest : public MainInterfTest {
protected:
  // The test's own windows go first (in its destructor); the speech then stops.
  ~SpeakingClientTest() override {
    Drain();
    SpeechDone();
    SetSpeechSettings(fOldSettings);
  }

  // The client signed in (as the account the service gives, user 1 unless told) and speaking
  // through the stand-in reader; game windows are real ones.
  void StartClient(uint32_t userId = 1) {
    Start();
    Drain();
    SignInForRooms(*session, userId);
    RegisterGameRoomConstructor();
    AppParam(u"accessibility", u"blind_mode").SetValue(Variant(true));
    fReader.Mode = 1;
    fReader.Folder = std::string(QEV_FAKE_READERS) + "/full";
    fOldSettings = SetSpeechSettings(&fReader);
    SpeechInit();
    ASSERT_TRUE(TolkLibraryLoaded());
    fTolk.Take();
  }

  static bool IsOpen(const TShellInterface* interf) {
    for (TShellInterface* open : OpenInterfaces())
      if (open == interf)
        return true;
    return false;
  }

  // What the reader said since the last look.
  std::vector<std::string> Said() { return SpokenTexts(fTolk.Take()); }
  // The sounds the client played since the last look, in lower case.
  std::string Sounds() { return PlayedSounds(Main().Audio()); }

  TTestSpeechSettings fReader;
  TSpeechSettings* fOldSettings = nullptr;
  TFakeTolk fTolk;
};

} // namespace qev::client::testing
