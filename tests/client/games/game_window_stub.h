// A game window for the game data panels' tests: beeps go into the same record as the screen
// reader's events, and the transcript reads that record back as lines ("focus: ...", "say: ...",
// "beep"), blanks shown as "_".
#pragma once

#include "client/games/exPanel.custom.h"
#include "tests/client/cross_controls/toolkit_stubs.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qev::client::testing {

class TGameWindowStub : public TStubInterf, public TExPanelHost {
public:
  using TStubInterf::TStubInterf;
  void Beep() override { Beeps.push_back(LogSize()); }
  TControl* ShownActionButton() override { return ActionButton; }
  void StartInterfaceAnimations() override { ++AnimationStarts; }
  THtScriptParser* InterfScript() override { return Script; }
  size_t LogSize() { return InterfForm()->Log().Events().size(); }

  std::vector<size_t> Beeps; // log sizes at which each beep sounded
  TControl* ActionButton = nullptr;
  int AnimationStarts = 0;
  THtScriptParser* Script = nullptr;
};

// What the window's screen reader heard since the last call.
class TTranscript {
public:
  TTranscript(TStubWindow& window, TGameWindowStub& room) : fWindow(window), fRoom(room) {}

  std::vector<std::string> Heard() {
    const auto& events = fWindow.Form.Log().Events();
    std::vector<std::string> heard;
    size_t beep = 0;
    while (beep < fRoom.Beeps.size() && fRoom.Beeps[beep] < fHeardUpTo)
      ++beep;
    for (size_t i = fHeardUpTo; i <= events.size(); ++i) {
      for (; beep < fRoom.Beeps.size() && fRoom.Beeps[beep] == i; ++beep)
        heard.push_back("beep");
      if (i == events.size())
        break;
      const auto& e = events[i];
      std::string text = e.text;
      std::replace(text.begin(), text.end(), ' ', '_');
      if (e.kind == platform::ui::AccEventKind::Focus)
        heard.push_back("focus: " + text);
      else if (e.kind == platform::ui::AccEventKind::NameChange)
        heard.push_back("say: " + text);
    }
    fHeardUpTo = events.size();
    fRoom.Beeps.erase(fRoom.Beeps.begin(), fRoom.Beeps.begin() + static_cast<long>(beep));
    return heard;
  }

private:
  TStubWindow& fWindow;
  TGameWindowStub& fRoom;
  size_t fHeardUpTo = 0;
};

} // namespace qev::client::testing
