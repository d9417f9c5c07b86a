// Timers and asynchronous calls of scripts in virtual time: replacement, cancelling, the
// timer-list text, delivery through the host's hook, and errors that must not end the host.
#include "client/scripter/htscriptparse.async.h"
#include "client/scripter/htscriptparse.hostcalls.h"
#include "common/utf.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

using std::chrono::milliseconds;

// Script text that precedes each test's own: the routines leave one letter or their numbers in
// calls, so its final text shows what ran and in which order. The closing assignment empties calls
// before the test's own statements run.
const char16_t* const Routines =
    u"procedure F();\nbegin\n  calls := calls + 'f';\nend;\n"
    u"procedure G();\nbegin\n  calls := calls + 'g';\nend;\n"
    u"procedure Bad();\nbegin\n  raise Exception.Create('bad');\nend;\n"
    u"function Work(a, b): integer;\nbegin\n  result := a + b;\nend;\n"
    u"function Nothing(a): variant;\nbegin\n  result := Null;\nend;\n"
    u"procedure Done(a, b, r);\nbegin\n"
    u"  calls := calls + IntToStr(a) + IntToStr(b) + IntToStr(r);\n"
    u"end;\n"
    u"procedure Again();\nbegin\n  calls := calls + 'a';\n"
    u"  SetTimeout(@Again, 0);\nend;\n"
    u"calls := '';\n";

// Clock is declared before Parser and so outlives it, and Queue is a reference obtained from
// Parser, which therefore has to be constructed first.
struct Engine {
  explicit Engine(const std::u16string& main = u"")
      : Parser(std::u16string(Routines) + main), Queue(AsyncQueueOf(Parser)) {
    // The manual clock goes in before Run, because the test's script may already set timers there
    // and their delays must count from virtual time.
    Queue.Clock = &Clock;
    GetScriptGlobal().RegisterMagic(u"SetTimeout", -1, DoSetTimeout);
    Parser.Run();
  }
  std::string Calls() { return common::Utf16ToUtf8(Parser.GetVar(u"calls").ToText()); }
  // Moving the clock fires nothing by itself; RunDue then makes one round, so Advance(0) is a
  // round with no time passing.
  void Advance(int ms) {
    Clock.Advance(milliseconds(ms));
    Queue.RunDue();
  }
  platform::ManualClock Clock;
  THtScriptParser Parser;
  THtAsyncQueue& Queue;
};

TEST(ScriptTimers, ASecondTimerOfTheSameRoutineReplacesTheFirst) {
  Engine e;
  e.Parser.Evaluate(u"SetTimeout(@F, 100)");
  e.Parser.Evaluate(u"SetTimeout(@F, 200)");
  // At 150 ms the first timer's 100 would have passed, so an empty text proves it was replaced;
  // the second is due at 200.
  e.Advance(150);
  EXPECT_EQ(e.Calls(), "");
  e.Advance(50);
  EXPECT_EQ(e.Calls(), "f");
  e.Advance(1000);
  EXPECT_EQ(e.Calls(), "f");
}

TEST(ScriptTimers, ClearIntervalCancelsBeforeTheDelayAndIsHarmlessAfter) {
  Engine e(u"t := SetTimeout(@F, 100);\nu := SetTimeout(@G, 50);\nClearInterval(t);\n");
  e.Advance(100);
  EXPECT_EQ(e.Calls(), "g");
  EXPECT_NO_THROW(e.Parser.Evaluate(u"ClearInterval(u)"));
  EXPECT_EQ(e.Queue.Pending(), 0u);
}

TEST(ScriptTimers, TheListTextNamesPendingTimersAndRestartsThem) {
  Engine e(u"SetTimeout(@F, 100);\nSetTimeout(@G, 250);\n");
  EXPECT_EQ(common::Utf16ToUtf8(e.Queue.GetList()), "F/100|G/250");
  Engine fresh;
  // Spaces around the list are tolerated, a delay that is not a number becomes 1000, and entries
  // with an unknown routine or no slash are dropped.
  fresh.Queue.SetList(u" F/100|G/x|Unknown/5|broken ");
  EXPECT_EQ(common::Utf16ToUtf8(fresh.Queue.GetList()), "F/100|G/1000");
  fresh.Advance(100);
  EXPECT_EQ(fresh.Calls(), "f");
  fresh.Advance(900);
  EXPECT_EQ(fresh.Calls(), "fg");
  fresh.Queue.SetList(u"*");
  EXPECT_EQ(common::Utf16ToUtf8(fresh.Queue.GetList()), "*");
}

TEST(ScriptTimers, AsyncCallsDeliverTheirResultAfterTheArgumentsOnTheNextRound) {
  Engine e(u"Async(@Work, @Done, [1, 2]);\nAsync(@Nothing, @G, 7);\n");
  EXPECT_EQ(e.Calls(), ""); // nothing runs inside the script's own call
  e.Advance(0);
  // Work gives 1 + 2 = 3, so Done appends 1, 2 and 3. Nothing returns null, so G is not called and
  // no "g" appears.
  EXPECT_EQ(e.Calls(), "123") << common::Utf16ToUtf8(HostStateOf(e.Parser).LastError);
}

TEST(ScriptTimers, TheHostHookBracketsEveryTimerEvenWhenItFails) {
  Engine e(u"SetTimeout(@Bad, 10);\n");
  std::vector<bool> seen;
  e.Queue.OnInterf = [&](THtScriptParser&) { seen.push_back(e.Queue.BeginTimeout); };
  e.Advance(10);
  // The hook sees BeginTimeout true before the routine and false after it, even though Bad raises.
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_EQ(common::Utf16ToUtf8(HostStateOf(e.Parser).LastError).rfind("bad", 0), 0u);
}

// Each round runs Again once, although its new timer is due at once with a delay of 0; two rounds
// therefore give "aa".
TEST(ScriptTimers, ATimerThatRearmsItselfWaitsForTheNextRound) {
  Engine e(u"SetTimeout(@Again, 0);\n");
  e.Advance(0);
  e.Advance(0);
  EXPECT_EQ(e.Calls(), "aa");
}

} // namespace
} // namespace qev::client
