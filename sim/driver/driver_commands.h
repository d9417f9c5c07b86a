// What the driver does for each command of the test, on the client's UI thread: keys into the
// focused window, the accessible trees of the client's windows, the stand-in screen reader's
// record, the clock moved on, and bounded waits for what arrives over the network.
#pragma once

#include "sim/driver/held_clock.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {
class TMirelForm;
}
namespace qev::platform {
class SimWindowSystem;
}
namespace qev::platform::ui {
class PopupMenu;
}

namespace qev::sim {

// The stand-in screen reader beside the driver: its record of what it was told, and a way to
// empty it. Both empty when there is none.
struct SpeechRecord {
  std::function<std::string()> Read;
  std::function<void()> Clear;
};

// The longest wait a command may ask for, and the longest move of the clock.
inline constexpr std::chrono::milliseconds LongestWait{600'000};
inline constexpr std::chrono::milliseconds LongestAdvance{3'600'000};

class DriverCommands {
public:
  DriverCommands(HeldClock& clock, platform::SimWindowSystem& windows, SpeechRecord speech);

  // The UI thread: runs one command line and gives its whole answer, each line ending in "\n".
  std::string Run(std::string_view line);
  // The client's main window was shown: commands other than "quit" are taken from now on.
  void WindowCameUp() { fWindowCameUp = true; }
  // The test asked to quit; the client's main window was asked to close.
  bool QuitAsked() const { return fQuitAsked; }
  // How long a command line may take in real time: its own wait and some slack.
  static std::chrono::milliseconds RealBound(std::string_view line);

private:
  using Handler = std::string (DriverCommands::*)(const std::string& rest);
  std::string Keys(const std::string& rest);
  std::string Tree(const std::string& rest);
  std::string Spoken(const std::string& rest);
  std::string Events(const std::string& rest);
  std::string Advance(const std::string& rest);
  std::string UntilSpoken(const std::string& rest);
  std::string UntilTree(const std::string& rest);
  std::string Menu(const std::string& rest);
  std::string Menus(const std::string& rest);
  std::string Quit(const std::string& rest);

  // Moves the clock on by `span`, running the timers that come due on the way.
  void RunClock(std::chrono::milliseconds span);
  // Serves the UI thread's messages until `done` holds or `bound` passes in real time, the
  // clock standing still.
  bool ServeUntil(std::chrono::milliseconds bound, const std::function<bool()>& done);
  // The window in front (the client's active window, else its main window), or the main window
  // and every open window of the client.
  static std::vector<client::TMirelForm*> ClientForms(bool all);
  // The accessible tree of the window in front (or of every window of the client), with a
  // header line for each window; empty without a window.
  static std::string Trees(bool all);

  HeldClock& fClock;
  platform::SimWindowSystem& fWindows;
  SpeechRecord fSpeech;
  bool fQuitAsked = false;
  bool fWindowCameUp = false;
  // How often each pop-up menu had been shown when an item of it was last chosen.
  std::map<const platform::ui::PopupMenu*, int> fMenusChosenFrom;
  const std::map<std::string, Handler, std::less<>> fHandlers;
};

} // namespace qev::sim
