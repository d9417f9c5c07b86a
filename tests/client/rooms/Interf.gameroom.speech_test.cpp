// What a game window says of a new status, and whom the information keys walk to when teams are
// out of play: decisions without a window.
#include "client/rooms/Interf.gameroom.speech.h"
#include "common/utf.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace qev::client::testing {
namespace {

// Each row is one call of PlanStatusSpeech, which decides from plain values alone. The rows also
// fix how the inputs weigh against each other: a timed text with delay 0 is ended for "Bob
// moves.", but with delay 1500 it is left and the whole new text is planned.
TEST(GameStatusSpeechTest, OnlyWhatChangedIsSpokenWhileTheSpeechIsIdle) {
  using K = TStatusSpeech;
  const struct {
    const char* what;
    // current is what the status bar shows, returnTo what it goes back to after a timed text; a
    // leading ` there is a mark and does not count in the comparison.
    std::u16string text, current, returnTo;
    bool timed, busy;
    int delay;
    TStatusSpeech::TKind kind;
    // Filled for Part only. When current is the whole start of text, the rest keeps its space (" 5
    // stones left."); when they differ after a shared sentence, the rest starts at the next
    // sentence ("4 stones left.").
    std::u16string spoken;
  } cases[] = {
      {"a sentence added to the shown status", u"Ann moves. 5 stones left.", u"Ann moves.", u"",
       false, false, 0, K::Part, u" 5 stones left."},
      {"the same, the speech queue busy: the whole text, delayed", u"Ann moves. 5 stones left.",
       u"Ann moves.", u"", false, true, 0, K::Whole, u""},
      {"a new last sentence after a shared first one", u"Ann moves. 4 stones left.",
       u"Ann moves. 5 stones left.", u"", false, false, 0, K::Part, u"4 stones left."},
      {"nothing shared: the whole text", u"Bob moves.", u"Ann moves.", u"", false, false, 0,
       K::Whole, u""},
      {"a shared start without a sentence end: the whole text", u"Ann took 2", u"Ann took 3", u"",
       false, false, 0, K::Whole, u""},
      {"an empty status bar: all of it, briefly", u"Ann moves.", u"", u"", false, false, 0, K::Part,
       u"Ann moves."},
      {"already shown: silent", u"Ann moves.", u"Ann moves. 5 left.", u"", false, false, 0,
       K::Silent, u""},
      {"what a timed text returns to: silent", u"Ann moves.", u"Time!", u"Ann moves.", false, false,
       1500, K::Silent, u""},
      {"an empty status: silent", u"", u"Ann moves.", u"", false, false, 0, K::Silent, u""},
      {"a timed announcement ends for a new status", u"Bob moves.", u"Time!", u"Ann moves.", true,
       false, 0, K::EndTimed, u""},
      {"a timed announcement returning to this text is left", u"Ann moves.", u"Time!",
       u"Ann moves.", true, false, 0, K::Nothing, u""},
      {"also when the text it returns to is marked", u"Ann moves.", u"Time!", u"`Ann moves.", true,
       false, 0, K::Nothing, u""},
      {"a long delay waits for the timed announcement's end", u"Bob moves.", u"Time!",
       u"Ann moves.", true, false, 1500, K::Whole, u""},
      {"a start while a friend's message shows: weighed against the empty bar it returns to",
       u"White to move.", u"Message from Alice: come and play.", u"", true, false, 1500, K::Part,
       u"White to move."},
      {"the same with a status to go back to: only the new sentence", u"Ann moves. 4 left.",
       u"Message from Alice: hi.", u"`Ann moves. 5 left.", true, false, 1500, K::Part,
       u"4 left."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TStatusSpeech plan =
        PlanStatusSpeech(c.text, c.current, c.returnTo, c.timed, c.busy, c.delay);
    EXPECT_EQ(plan.Kind, c.kind);
    EXPECT_EQ(common::Utf16ToUtf8(plan.Spoken), common::Utf16ToUtf8(c.spoken));
    // Nothing alone stays out of the history; a Silent or EndTimed plan still goes in.
    EXPECT_EQ(plan.ToHistory(), c.kind != K::Nothing);
  }
}

TEST(InfoKeyTeamWalkTest, EndsAfterOneCycleAndNeverPassesATeamInPlay) {
  const struct {
    const char* what;
    // from is the team the walk stands on, -1 for none yet: forward then begins at 0, backward at
    // the last team.
    int from, teams;
    bool forward;
    std::set<int> outOfPlay;
    int expected;
  } cases[] = {
      {"from none forward", -1, 3, true, {}, 0},
      {"from none backward", -1, 3, false, {}, 2},
      {"wraps forward", 2, 3, true, {}, 0},
      {"wraps backward", 0, 3, false, {}, 2},
      {"passes a team out of play", 0, 3, true, {1}, 2},
      {"passes out-of-play teams through the wrap", 1, 4, true, {2, 3}, 0},
      {"stops at the first team in play backward", 2, 4, false, {1, 0}, 3},
      {"every team out of play: the walk ends on the next team", 0, 3, true, {0, 1, 2}, 1},
      {"a single team out of play", 0, 1, true, {0}, 0},
      {"no teams", -1, 0, true, {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Counts the questions put to the callback. At most one per team is allowed, so the walk has
    // to end even when each answer is "out of play"; with no teams it may not ask at all.
    int asked = 0;
    // From team 1 of 4 with 2 and 3 out, the walk passes both and wraps to 0. With all 3 teams out
    // it starts from 0 and ends on 1.
    const int reached = NextInfoTeam(c.from, c.teams, c.forward, [&](int team) {
      ++asked;
      return c.outOfPlay.count(team) != 0;
    });
    EXPECT_EQ(reached, c.expected);
    EXPECT_LE(asked, std::max(c.teams, 0));
  }
}

} // namespace
} // namespace qev::client::testing
