// What a game window says and about whom: the part of a new game status that is spoken (only
// what changed, whole while the speech queue is busy) and the walk of the information keys from
// team to team. Pure decisions, so that the window only carries them out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qev::client {

// How a new game status reaches the status bar and the speech.
struct TStatusSpeech {
  enum TKind : uint8_t {
    // The status bar takes the text without a word (it says nothing new).
    Silent,
    // A timed announcement is showing: the text ends it at once (lifetime 0, not interrupting).
    EndTimed,
    // Nothing at all: the timed announcement returns to this very text.
    Nothing,
    // The whole text is announced, its speech delayed by the status update's delay.
    Whole,
    // The status bar takes the whole text and only `Spoken` is announced (briefly).
    Part,
  };
  TKind Kind = Silent;
  // The text for Part; empty for the others.
  std::u16string Spoken;
  // The text goes to the status history.
  bool ToHistory() const { return Kind != Nothing; }
};

// The status `text` against what is shown: `current` (the status bar), `returnTo` (the text the
// bar goes back to after a timed announcement, empty without one), whether such an announcement
// `timedShowing`, whether the speech queue is busy, and the update's delay in milliseconds.
TStatusSpeech PlanStatusSpeech(std::u16string_view text, std::u16string_view current,
                               std::u16string_view returnTo, bool timedShowing, bool speechBusy,
                               int delay);

// The information keys' next team from `team` (-1: none yet) among `teams`, one step forward or
// back, wrapping. While `passOver(t)` holds for the team reached (its first player is out of play
// while mine is not) the walk goes on, but for one full cycle at most: when every team would be
// passed over it ends on the first step's team. No team whose first player is in play is passed.
int NextInfoTeam(int team, int teams, bool forward, const std::function<bool(int team)>& passOver);

} // namespace qev::client
