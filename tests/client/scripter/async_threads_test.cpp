// Timers and asynchronous calls of scripts on their threads, in virtual time: the wait or the
// call's routine on a worker, the script's routine on the UI thread, delivered inside whatever loop
// runs (a modal one too) without anyone polling; replacement, cancelling, the timer-list text, the
// host's hook; and an engine or the client stopping mid-wait, which joins the workers.
// ThreadSanitizer checks these in CI.
#include "client/scripter/htscriptparse.async.h"
#include "client/scripter/htscriptparse.hostcalls.h"
#include "common/utf.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace qev::client {
namespace {

using namespace std::chrono_literals;

// What the scripts' host routines saw: each note with whether it came on the UI thread.
struct TNotes {
  std::mutex Lock;
  std::vector<std::pair<std::string, bool>> Seen;
  platform::ui::UiRuntime* Ui = nullptr;
  platform::ui::ModalForm* Modal = nullptr;
};

TNotes& Notes() {
  static TNotes notes;
  return notes;
}

// Note(text) records the text and the thread; EndModal(code) ends the test's modal loop;
// SetTimeout as the rooms register it.
const bool Registered = [] {
  THtScriptGlobal& g = GetScriptGlobal();
  g.RegisterMagic(u"SetTimeout", -1, DoSetTimeout,
                  u"function SetTimeout(Proc: procedure; ms: integer): THtAsync");
  g.RegisterMagic(u"Note", 1, [](THtScriptParser&, TSlot* args, int count, Variant&) {
    TNotes& notes = Notes();
    const std::string text = common::Utf16ToUtf8(args[count - 1].Get().ToText());
    std::lock_guard lock(notes.Lock);
    notes.Seen.emplace_back(text, notes.Ui != nullptr && notes.Ui->OnUiThread());
  });
  g.RegisterMagic(u"EndModal", 1, [](THtScriptParser&, TSlot* args, int count, Variant&) {
    if (Notes().Modal)
      Notes().Modal->SetModalResult(static_cast<int>(args[count - 1].Get().AsInteger()));
  });
  return true;
}();

const char16_t* const Routines =
    u"procedure F();\nbegin\n  calls := calls + 'f';\nend;\n"
    u"procedure G();\nbegin\n  calls := calls + 'g';\nend;\n"
    u"procedure Bad();\nbegin\n  raise Exception.Create('bad');\nend;\n"
    u"procedure Tick();\nbegin\n  Note('tick'); EndModal(7);\nend;\n"
    u"function Work(a, b): integer;\nbegin\n  Note('work'); result := a + b;\nend;\n"
    u"function Nothing(a): variant;\nbegin\n  result := Null;\nend;\n"
    u"function Fails(a): integer;\nbegin\n  raise Exception.Create('no');\nend;\n"
    u"function Forever(a): integer;\nbegin\n  while true do a := a + 1;\n  result := a;\nend;\n"
    u"procedure Done(a, b, r);\nbegin\n  Note('done');\n"
    u"  calls := calls + IntToStr(a) + IntToStr(b) + IntToStr(r);\n  EndModal(8);\n"
    u"end;\n"
    u"procedure Again();\nbegin\n  calls := calls + 'a';\n  SetTimeout(@Again, 10);\nend;\n"
    u"calls := '';\n";

class ScriptAsyncTest : public ::testing::Test {
protected:
  ScriptAsyncTest() : fUi(fSim.System()) {
    EXPECT_TRUE(Registered);
    BindScriptAsync(fUi);
    std::lock_guard lock(Notes().Lock);
    Notes().Seen.clear();
    Notes().Ui = &fUi;
  }
  ~ScriptAsyncTest() override {
    StopScriptAsync();
    Notes().Ui = nullptr;
    Notes().Modal = nullptr;
  }

  std::unique_ptr<THtScriptParser> Engine(const std::u16string& main = u"") {
    auto engine = std::make_unique<THtScriptParser>(std::u16string(Routines) + main);
    engine->Run();
    return engine;
  }
  static std::string Calls(THtScriptParser& engine) {
    return common::Utf16ToUtf8(engine.GetVar(u"calls").ToText());
  }
  void RunFor(std::chrono::milliseconds span) { fSim.System().RunFor(span); }
  std::chrono::milliseconds Elapsed() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        fSim.Clock().Now().time_since_epoch() - fStart);
  }
  // A modal loop as a dialog runs it, given up after ten virtual seconds.
  int RunModal() {
    platform::ui::ModalForm form;
    Notes().Modal = &form;
    const auto guard = fUi.SetTimer(10s, [&form] { form.SetModalResult(-1); });
    const int result = fUi.RunModal(form);
    fUi.KillTimer(guard);
    Notes().Modal = nullptr;
    return result;
  }
  std::vector<std::pair<std::string, bool>> Seen() {
    std::lock_guard lock(Notes().Lock);
    return Notes().Seen;
  }

  platform::ScopedSimWindowSystem fSim;
  platform::ui::UiRuntime fUi;
  platform::Duration fStart = fSim.Clock().Now().time_since_epoch();
};

using TSeen = std::vector<std::pair<std::string, bool>>;

TEST_F(ScriptAsyncTest, ATimerFiresInsideAModalLoopOnTheUiThreadAtItsMoment) {
  auto engine = Engine(u"SetTimeout(@Tick, 250);\n");
  EXPECT_EQ(RunModal(), 7);
  EXPECT_EQ(Elapsed(), 250ms);
  EXPECT_EQ(Seen(), (TSeen{{"tick", true}}));
  EXPECT_EQ(AsyncQueueOf(*engine).Pending(), 0u);
}

TEST_F(ScriptAsyncTest, AnAsyncCallRunsItsRoutineOnAWorkerAndItsAfterInsideAModalLoop) {
  auto engine = Engine(u"Async(@Work, @Done, [1, 2]);\n");
  EXPECT_EQ(Calls(*engine), ""); // nothing runs inside the script's own call
  EXPECT_EQ(RunModal(), 8);
  EXPECT_EQ(Calls(*engine), "123");
  EXPECT_EQ(Seen(), (TSeen{{"work", false}, {"done", true}}));
  EXPECT_EQ(Elapsed(), 0ms); // the call's routine takes no virtual time
}

TEST_F(ScriptAsyncTest, ASecondTimerOfTheSameRoutineReplacesTheFirst) {
  auto engine = Engine();
  engine->Evaluate(u"SetTimeout(@F, 100)");
  RunFor(50ms);
  engine->Evaluate(u"SetTimeout(@F, 200)");
  RunFor(190ms); // past the first one's moment
  EXPECT_EQ(Calls(*engine), "");
  RunFor(20ms); // past 200 ms after the second
  EXPECT_EQ(Calls(*engine), "f");
  RunFor(1000ms);
  EXPECT_EQ(Calls(*engine), "f");
}

TEST_F(ScriptAsyncTest, ClearIntervalCancelsBeforeTheDelayAndIsHarmlessAfter) {
  auto engine = Engine(u"t := SetTimeout(@F, 100);\nu := SetTimeout(@G, 50);\nClearInterval(t);\n");
  // A cancelled timer stays listed until its worker has handed over, at the cancel's moment.
  EXPECT_EQ(common::Utf16ToUtf8(AsyncQueueOf(*engine).GetList()), "F/100|G/50");
  RunFor(10ms);
  EXPECT_EQ(common::Utf16ToUtf8(AsyncQueueOf(*engine).GetList()), "G/50");
  RunFor(140ms);
  EXPECT_EQ(Calls(*engine), "g");
  EXPECT_NO_THROW(engine->Evaluate(u"ClearInterval(u)"));
  EXPECT_NO_THROW(engine->Evaluate(u"ClearInterval(t)"));
  EXPECT_EQ(AsyncQueueOf(*engine).Pending(), 0u);
  EXPECT_THROW(engine->Evaluate(u"ClearInterval(5)"), ScriptException);
}

TEST_F(ScriptAsyncTest, TheListTextNamesPendingTimersAndRestartsThem) {
  auto engine = Engine(u"SetTimeout(@F, 100);\nSetTimeout(@G, 250);\n");
  EXPECT_EQ(common::Utf16ToUtf8(AsyncQueueOf(*engine).GetList()), "F/100|G/250");
  auto fresh = Engine();
  THtAsyncQueue& queue = AsyncQueueOf(*fresh);
  queue.SetList(u" F/100|G/x|Unknown/5|broken ");
  EXPECT_EQ(common::Utf16ToUtf8(queue.GetList()), "F/100|G/1000");
  RunFor(110ms);
  EXPECT_EQ(Calls(*fresh), "f");
  RunFor(900ms);
  EXPECT_EQ(Calls(*fresh), "fg");
  queue.SetList(u"*");
  EXPECT_EQ(common::Utf16ToUtf8(queue.GetList()), "*");
}

TEST_F(ScriptAsyncTest, AnAfterRunsOnlyForAResultWhichFollowsTheArguments) {
  auto engine = Engine(u"Async(@Nothing, @G, 7);\n"
                       u"Async(function(x: integer): integer begin result := x * 5 end, @Done,"
                       u" [1, 2]);\n");
  EXPECT_EQ(RunModal(), 8);
  EXPECT_EQ(Calls(*engine), "125"); // G never ran: its call gave null
  // The worker runs routines of the script, never a host's, nor one made after the parse.
  EXPECT_THROW(engine->Evaluate(u"Async(@IntToStr, @Done, 1)"), ScriptException);
  EXPECT_THROW(engine->Evaluate(u"Async(function(x): integer begin result := x end, @Done, 1)"),
               ScriptException);
}

TEST_F(ScriptAsyncTest, AnErrorOfTheCallsRoutineIsReportedAndSkipsItsAfter) {
  auto engine = Engine(u"Async(@Fails, @F, 1);\n");
  RunFor(10ms);
  EXPECT_EQ(Calls(*engine), "");
  EXPECT_EQ(common::Utf16ToUtf8(HostStateOf(*engine).LastError).rfind("no", 0), 0u);
}

TEST_F(ScriptAsyncTest, TheHostHookBracketsEveryTimerEvenWhenItFails) {
  auto engine = Engine(u"SetTimeout(@Bad, 10);\n");
  THtAsyncQueue& queue = AsyncQueueOf(*engine);
  std::vector<bool> seen;
  queue.OnInterf = [&](THtScriptParser&) { seen.push_back(queue.BeginTimeout); };
  RunFor(20ms);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_EQ(common::Utf16ToUtf8(HostStateOf(*engine).LastError).rfind("bad", 0), 0u);
}

TEST_F(ScriptAsyncTest, ATimerSetByItsOwnRoutineIsNotTakenForTheOneRunning) {
  auto engine = Engine(u"SetTimeout(@Again, 10);\n");
  RunFor(35ms);
  EXPECT_EQ(Calls(*engine), "aaa");
  EXPECT_EQ(AsyncQueueOf(*engine).Pending(), 1u);
}

TEST_F(ScriptAsyncTest, DestroyingAnEngineMidWaitJoinsItsWorkersAndDeliversNothing) {
  auto waiting = Engine(u"SetTimeout(@F, 1000);\n");
  RunFor(100ms);
  waiting.reset(); // the timer mid-wait: its wait ends and its worker is joined
  // A call's routine holds virtual time still while it runs: this one never ends by itself.
  auto looping = Engine(u"Async(@Forever, @G, 1);\n");
  looping.reset(); // halted mid-loop and joined
  EXPECT_EQ(fUi.QueuedCount(), 0u);
  RunFor(2000ms);
  EXPECT_EQ(Elapsed(), 2100ms);
}

TEST_F(ScriptAsyncTest, StoppingTheClientJoinsEveryEnginesWorkersAndRefusesNewOnes) {
  auto one = Engine(u"SetTimeout(@F, 500);\n");
  auto two = Engine(u"SetTimeout(@G, 500);\nAsync(@Forever, @F, 1);\n");
  StopScriptAsync();
  EXPECT_EQ(AsyncQueueOf(*one).Pending(), 0u);
  EXPECT_EQ(AsyncQueueOf(*two).Pending(), 0u);
  RunFor(1000ms);
  EXPECT_EQ(Calls(*one) + Calls(*two), "");
  try {
    one->Evaluate(u"SetTimeout(@F, 10)");
    ADD_FAILURE() << "a timer after the stop";
  } catch (const ScriptException& e) {
    EXPECT_NE(common::Utf16ToUtf8(e.Message()).find("UI thread"), std::string::npos);
  }
}

} // namespace
} // namespace qev::client
