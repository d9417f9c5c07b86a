// The game window fuzz targets' world: an offline game of the tests' race package, opened again
// whenever an input closed its window or left it unfinished, with its room as it started so that
// each input can start from there.
#pragma once

#include "client/rooms/Interf.gameroom.h"
#include "tests/client/rooms/game_window_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qev::client::fuzzing {

class TOfflineGameWorld : public testing::GameWindowTest {
public:
  void TestBody() override {}

protected:
  [[noreturn]] static void Fail(const std::string& what) {
    fprintf(stderr, "%s\n", what.c_str());
    abort();
  }

  // The window of a running offline game, opened again when needed (fStart then taken anew).
  TGameRoomInterf& Window() {
    if (fWindow != nullptr && IsOpen(fWindow) && fWindow->roomState() == rsDone)
      return *fWindow;
    if (fWindow != nullptr && IsOpen(fWindow))
      fWindow->Close(true);
    Drain();
    windows.clear();
    fWindow = &OpenOffline();
    if (fWindow->roomState() != rsDone)
      Fail("the offline game did not start");
    fStart = fWindow->Room()->Serialize(false, true, false, false, true);
    return *fWindow;
  }

  TGameRoomInterf* fWindow = nullptr;
  std::u16string fStart;
};

} // namespace qev::client::fuzzing
