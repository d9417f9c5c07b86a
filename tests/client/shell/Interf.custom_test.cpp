// The interface base in virtual time: every step of a start, restart and close waits on the UI
// thread's queue, the failures restart "login" or close by the window's kind, the error report's
// exact lines, and an interface whose frame is on the stack is never freed under it, also when a
// nested loop in that frame runs the queue.
#include "tests/client/shell/interf_fixture.h"
#include "tests/client/shell/stand_in_exdata.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

using ::testing::ElementsAre;

// Takes scripted interfaces through start, restart, script errors, close and free, running the
// queue by hand with Drain. Scripts are found by name in the fixture's `scripts`, and the steps,
// notes and messages land in one `trace`, so its order is the order of events. A test usually
// makes an interface, starts it, drains, and clears the trace before the part it checks. Close
// takes an interface off the open list at once but frees it later on the queue, so the reference
// from Make must not be used after the following Drain. Error reports are one string with CR
// between their parts, which the helper here splits.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', start)) {
    lines.push_back(text.substr(start, cr - start));
    start = cr + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

TEST_F(InterfTest, AStartGoesThroughTheQueueOneStepPerTurnToDone) {
  scripts[u"main"] = u"note('run ' + self.params(0));";
  TScriptedInterf& interf = Make(u"dlgs_x");
  interf.Start(u" Main ", Variant(u"p"));
  // Nothing of the start runs inside the call that asked for it.
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(interf.ICS(), icsStart);
  // The name was given as " Main ", so it is trimmed and lowercased before it is kept and before
  // the script is looked up.
  EXPECT_EQ(interf.StartName(), u"main");

  ui.ProcessMessages();
  Drain();
  EXPECT_THAT(trace, ElementsAre("load main", "run p", "initialized", "ready"));
  EXPECT_EQ(interf.ICS(), icsDone);
  EXPECT_EQ(interf.scriptName(), u"main");

  // The same state written twice before the queue runs counts once.
  trace.clear();
  interf.SetICS(icsCompiled);
  interf.SetICS(icsCompiled);
  Drain();
  // Going back to icsCompiled repeats the steps that follow the run, so neither "load main" nor
  // "run p" appears again.
  EXPECT_THAT(trace, ElementsAre("initialized", "ready"));
}

// With a name alone, the script's start clears init/offline and logs a start of "login" without
// running 'x'. A second argument, even null, makes it run 'x' and leaves the flag set.
TEST_F(InterfTest, AScriptsStartWhileOfflineGoesOnlineOnlyUnlessItGivesParameters) {
  struct Case {
    const char16_t* call;
    bool startsX;
  };
  for (const Case& c : {Case{u"self.start('x');", false}, Case{u"self.start('x', null);", true}}) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.call));
    scripts[u"main"] = std::u16string(u"procedure go; begin ") + c.call + u" end;";
    scripts[u"x"] = u"note('run x');";
    TScriptedInterf& interf = Make(u"dlgs_x");
    interf.Start(u"main", TVariantDynArray{});
    Drain();
    // Set after the first start has finished, so the flag affects only the start made from the
    // script.
    AppParam(u"init", u"offline").SetValue(Variant(true));
    trace.clear();
    log.clear();

    interf.Call(u"go", TVariantDynArray{});
    Drain();
    const bool startedX = std::find(trace.begin(), trace.end(), "run x") != trace.end();
    EXPECT_EQ(startedX, c.startsX);
    EXPECT_EQ(AppParam(u"init", u"offline").GetValue().AsBoolean(), c.startsX);
    if (!c.startsX) {
      EXPECT_THAT(log, ElementsAre("main start login"));
    }
    interf.Close(true);
    Drain();
  }
}

// Each run sets the window's reading order from the language, so a restart after the user
// changed language mirrors or unmirrors the window.
TEST_F(InterfTest, EachRunSetsTheWindowsReadingOrderFromTheLanguage) {
  scripts[u"main"] = u"note('run');";
  TConfigParam* direction = Globals().Lang->GetConf()->Find(u"main")->Find(u"direction");
  ASSERT_NE(direction, nullptr);
  TScriptedInterf& interf = Make(u"dlgs_x");
  // The window is attached before the start, because the run is what sets its reading order.
  interf.SetForm(form.get());
  direction->SetValue(Variant(1)); // rtl
  interf.Start(u"main", Variant(u"p"));
  Drain();
  EXPECT_TRUE(form->RightToLeft());
  direction->SetValue(Variant(0)); // ltr
  interf.Restart();
  Drain();
  EXPECT_FALSE(form->RightToLeft());
  // The restart must run the script again, since that run is what turns the window back to
  // left-to-right.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "run"), 2);
  interf.Close(true);
  Drain();
}

TEST_F(InterfTest, TwoRestartsBeforeTheQueueRunsRebuildOnceWithTheSecondParameters) {
  scripts[u"main"] = u"note('run ' + self.params(0));";
  TScriptedInterf& interf = Make(u"dlgs_x");
  interf.Start(u"main", Variant(u"first"));
  Drain();
  trace.clear();

  // The rebuild waits on the queue, so by the time the script runs the parameters are those of the
  // later call and "second" is not seen by it.
  interf.Restart(Variant(u"second"));
  interf.Restart(Variant(u"third"));
  EXPECT_TRUE(trace.empty());
  Drain();
  // No source is loaded or compiled again: the parser of the start runs once more.
  EXPECT_THAT(trace, ElementsAre("run third", "initialized", "ready"));
}

// A failing start of the mwnd_ window goes on to "login", while a failing dialog closes. A start
// that was already "login" does neither, which keeps a broken login from starting itself over and
// over.
TEST_F(InterfTest, RunErrorsStartLoginOrCloseByTheWindowAndLoginItselfStays) {
  struct Case {
    const char16_t* id;
    const char16_t* start;
    std::vector<std::string> after; // what follows the report
    bool open;
  };
  const Case cases[] = {
      {u"mwnd_main", u"offline", {"load login", "run login", "initialized", "ready"}, true},
      {u"mwnd_main", u"login", {}, true},
      {u"dlgs_x", u"main", {"freed"}, false},
      {u"dlgs_x", u"login", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(std::u16string(c.id) + u" " + c.start));
    // The failing login writes a note before it raises, so the trace shows that it ran and did not
    // fail while compiling.
    scripts = {{u"offline", u"raise Exception.Create('offline fails');"},
               {u"main", u"raise Exception.Create('main fails');"},
               {u"login", u"note('run login');\nraise Exception.Create('login fails');"}};
    // When another start fails, login gets a script that succeeds. The fallback can then reach
    // "ready" instead of ending in a second error.
    if (std::u16string(c.start) != u"login")
      scripts[u"login"] = u"note('run login');";
    TScriptedInterf& interf = Make(c.id);
    trace.clear();
    interf.Start(c.start, TVariantDynArray{});
    Drain();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0], "load " + common::Utf16ToUtf8(c.start));
    // Walks the trace by position. A "login" start has one more entry, its own note, between the
    // load and the report, so the later entries move from 1 and 2 to 2 and 3.
    size_t next = 1;
    if (std::u16string(c.start) == u"login") {
      EXPECT_EQ(trace[next++], "run login");
    }
    EXPECT_EQ(trace[next++].rfind("message: InterfaceRun\r", 0), 0u) << trace[next - 1];
    EXPECT_EQ(trace[next++], "caches");
    EXPECT_EQ(std::vector<std::string>(trace.begin() + static_cast<long>(next), trace.end()),
              c.after);
    // In the closing case the object has already been freed, so its address is looked up in the
    // list and its members are used only if it is still open.
    EXPECT_EQ(IsOpen(&interf), c.open);
    if (c.open) {
      // After its own failure, login leaves the window without a parser. After a failed "offline"
      // the window has the parser of the login that followed.
      EXPECT_EQ(interf.Scripter() == nullptr, std::u16string(c.start) == u"login");
      interf.Close(true);
      Drain();
    }
  }
}

TEST_F(InterfTest, TheRunErrorReportHasTheTagTheMessageTheFailingLineAndTheID) {
  scripts[u"main"] = u"note('first');\n  raise Exception.Create('it broke');  \nnote('never');";
  // Started as "login", the dialog stays after its error.
  scripts[u"login"] = scripts[u"main"];
  TScriptedInterf& interf = Make(u"dlgs_report");
  interf.Start(u"login", TVariantDynArray{});
  Drain();
  ASSERT_GE(trace.size(), 3u);
  // Entry 0 is the load and entry 1 the note 'first', so the report is entry 2.
  const std::string report = trace[2].substr(std::string("message: ").size());
  // The failing source line keeps its two leading spaces but loses the trailing ones. The id of
  // the interface comes last.
  EXPECT_THAT(Lines(report), ElementsAre("InterfaceRun", common::Utf16ToUtf8(interf.Error()),
                                         "  raise Exception.Create('it broke');", "dlgs_report"));
  EXPECT_NE(interf.Error().find(u"it broke"), std::u16string::npos);
  EXPECT_NE(LogText().find(report), std::string::npos);

  // Without a parser the report is the message and the id.
  trace.clear();
  // The tag in the first argument is left out here, and the message is trimmed of its spaces and
  // its CR before the id is joined on.
  interf.fsScriptError(u"anything", u"  bare message \r");
  EXPECT_THAT(trace, ElementsAre("message: bare message\rdlgs_report"));

  // A newer package running: the report is only written to the log.
  trace.clear();
  // With the update flag set no message is shown, so the trace stays empty and the log is the one
  // place to look.
  interf.SetInterfaceUpdated(true);
  interf.fsScriptError(u"anything", u"logged only");
  EXPECT_TRUE(trace.empty());
  EXPECT_NE(LogText().find("logged only\rdlgs_report"), std::string::npos);
}

TEST_F(InterfTest, ADialogsCompileErrorShowsTheMessageThenTheReportThenCloses) {
  scripts[u"main"] = u"note('a');\nnote('b' +;\n";
  TScriptedInterf& interf = Make(u"dlgs_broken");
  interf.Start(u"main", TVariantDynArray{});
  Drain();
  // The entries are the load, the short message, the report and the free. There is no note 'a',
  // because the script does not run in part when a later line fails to compile.
  ASSERT_EQ(trace.size(), 4u) << ::testing::PrintToString(trace);
  EXPECT_EQ(trace[0], "load main");
  const std::string message = trace[1].substr(std::string("message: ").size());
  EXPECT_FALSE(message.empty());
  // The message has to be a single line, since the report is split at CR and its second line is
  // compared with the whole message.
  EXPECT_EQ(message.find('\r'), std::string::npos);
  const std::vector<std::string> report = Lines(trace[2].substr(std::string("message: ").size()));
  ASSERT_EQ(report.size(), 4u);
  EXPECT_EQ(report[0], "compileAndRun");
  EXPECT_EQ(report[1], message);
  // The report quotes the second line of the source, where the error is, and not the first.
  EXPECT_EQ(report[2], "note('b' +;");
  EXPECT_EQ(report[3], "dlgs_broken");
  EXPECT_EQ(trace[3], "freed");
}

TEST_F(InterfTest, ACompileFailureOfTheMainWindowsLoginIsReportedOnceAndTheWindowStays) {
  scripts[u"offline"] = u"note('run offline'";
  scripts[u"login"] = u"note('run login'";
  TScriptedInterf& interf = Make(u"mwnd_main");
  interf.Start(u"offline", TVariantDynArray{});
  Drain();
  // "offline" fails and starts "login", which fails too and is not started again.
  const auto loads = std::count(trace.begin(), trace.end(), "load login");
  EXPECT_EQ(loads, 1);
  const auto reports = std::count_if(trace.begin(), trace.end(), [](const std::string& line) {
    return line.rfind("message: compileAndRun\r", 0) == 0;
  });
  // One report for "offline" and one for "login".
  EXPECT_EQ(reports, 2);
  // An empty queue shows that no further attempt at login is waiting.
  EXPECT_EQ(ui.QueuedCount(), 0u);
  EXPECT_TRUE(IsOpen(&interf));
  EXPECT_EQ(interf.StartName(), u"login");
}

TEST_F(InterfTest, CloseAsksTheQueryAndDoesNothingOutsideTheList) {
  TScriptedInterf& interf = Make(u"dlgs_q");
  bool allow = false;
  interf.SetOnCloseQuery([&](TObject*, bool& canClose) { canClose = allow; });
  // The query answers false, so an unforced close leaves the interface open and on the list.
  interf.Close(false);
  Drain();
  EXPECT_TRUE(IsOpen(&interf));
  interf.Close(true); // forced: the query is not asked
  // The interface leaves the list inside Close, although the object itself lives until the queue
  // runs.
  EXPECT_FALSE(IsOpen(&interf));
  EXPECT_TRUE(trace.empty()); // freed later, on the queue
  Drain();
  EXPECT_THAT(trace, ElementsAre("freed"));

  // One that never entered the list (or left it) stays.
  auto* outside = new TScriptedInterf(form.get(), u"dlgs_out", scripts, trace);
  RemoveOpenInterface(*outside);
  trace.clear();
  outside->Close(true);
  Drain();
  EXPECT_TRUE(trace.empty());
  // Close did nothing to an interface outside the list, so the test still owns it and has to
  // delete it.
  delete outside;
}

TEST_F(InterfTest, ParametersAndCallsAtTheirEdges) {
  scripts[u"main"] = uR"(
function twice(v: variant): variant; begin result := v + v; end;
procedure show;
var i: integer;
begin
  for i := 0 to 2 do begin note(VarType(self.params(i))); note(self.params(i)); end;
  if self.params(3) = nil then note('3 is nil');
  if self.params(-1) = nil then note('-1 is nil');
  if VarType(self.call('nothere')) = 0 then note('no function: unassigned');
  note(self.call('twice', 21));
end;
)";
  TScriptedInterf& interf = Make(u"dlgs_p");
  // Before any script is compiled a call gives an unassigned value.
  EXPECT_TRUE(interf.Call(u"show", TVariantDynArray{}).IsEmpty());
  interf.Start(u"main", TVariantDynArray{Variant::OfString(varString, u"narrow"), Variant(7),
                                         Variant(true)});
  Drain();
  trace.clear();
  // The parameters printed are those given to Start. The Null passed here is the argument of the
  // call and does not replace them.
  interf.Call(u"show", Variant::Null());
  // Each parameter prints its type code and then its value: 258 for the narrow string, 3 for the
  // integer, 11 for the boolean. The final 42 is 21 + 21 returned by `twice` through self.call.
  EXPECT_THAT(trace, ElementsAre("258", "narrow", "3", "7", "11", "True", "3 is nil", "-1 is nil",
                                 "no function: unassigned", "42"));

  interf.SetParam(2, Variant(u"changed"));
  EXPECT_EQ(interf.params()[2].ToText(), u"changed");
  // Reading outside the range gives nil in a script, but writing there throws and does not grow
  // the list, so the count stays 3.
  EXPECT_THROW(interf.SetParam(3, Variant(1)), ScriptException);
  EXPECT_THROW(interf.SetParam(-1, Variant(1)), ScriptException);
  EXPECT_EQ(interf.countParams(), 3);
}

TEST_F(InterfTest, ParameterConversionOfScriptValues) {
  VarArray array;
  array.Items = {Variant(1), Variant(u"two")};
  // An array is spread into one parameter per item, Null gives none, and a single value such as 5
  // becomes a list of one.
  EXPECT_EQ(VariantToParams(Variant::OfArray(array)).size(), 2u);
  EXPECT_TRUE(VariantToParams(Variant::Null()).empty());
  ASSERT_EQ(VariantToParams(Variant(5)).size(), 1u);
  // Unassigned is a value like any other: one parameter.
  EXPECT_EQ(VariantToParams(Variant()).size(), 1u);
}

// A script handler that closes or restarts its own interface and then runs a nested loop (a
// message box) keeps its interface, its parser and its controls until it has returned. Handlers
// run through the interface's Call, or straight on the parser as a control's event runs them.
TEST_F(InterfTest, NoFreeOrRebuildRunsUnderAHandlersFrameEvenInANestedLoop) {
  struct Case {
    const char* name;
    const char16_t* action;
    bool throughCall;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"close via call", u"self.Close()", true, {"nested loop", "after loop", "False", "freed"}},
      {"close as an event",
       u"self.Close()",
       false,
       {"nested loop", "after loop", "False", "freed"}},
      {"restart via call",
       u"self.restart()",
       true,
       {"nested loop", "after loop", "False", "run", "initialized", "ready"}},
      {"restart as an event",
       u"self.restart()",
       false,
       {"nested loop", "after loop", "False", "run", "initialized", "ready"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler asks for the close or restart first and then runs the nested loop, where a
    // queued free or rebuild could get in. The note of self.destroyed and the call on the box come
    // after it, so they use the interface and its control at the moment when either would be gone.
    scripts[u"main"] = std::u16string(u"procedure handler;\nbegin\n  ") + c.action +
                       u";\n  nestedloop();\n  note('after loop');\n  note(self.destroyed);\n"
                       u"  self.box.Realign();\nend;\naddbox('box');\nnote('run');";
    TScriptedInterf& interf = Make(u"dlgs_h");
    interf.Start(u"main", TVariantDynArray{});
    Drain();
    trace.clear();
    if (c.throughCall)
      interf.Call(u"handler", TVariantDynArray{});
    else
      interf.Scripter()->RunFunction(u"handler", {});
    Drain();
    // Virtual time moves on 50 ms and the queue is run again, so work put off by a timer also
    // shows in the trace before it is compared.
    sim.System().RunFor(std::chrono::milliseconds(50));
    Drain();
    // "False" is self.destroyed read after the nested loop. The "freed" entry, or the second
    // "run", must come after it, once the handler has returned.
    EXPECT_EQ(trace, c.expected);
    if (IsOpen(&interf)) {
      interf.Close(true);
      Drain();
    }
  }
}

TEST_F(InterfTest, TheShellsFreeOfAnInterfaceWithAFrameOnTheStackWaitsForTheFrame) {
  scripts[u"main"] = u"procedure handler; begin note('in'); nestedloop(); note('out'); end;";
  TScriptedInterf& interf = Make(u"dlgs_f");
  interf.Start(u"main", TVariantDynArray{});
  Drain();
  trace.clear();
  // Queued before the call, so the free comes up inside the nested loop while the handler is still
  // on the stack.
  ui.Queue([&] { interf.Free(); });
  interf.Call(u"handler", TVariantDynArray{});
  // The handler reaches 'out' and nothing is freed yet. The interface is already off the open
  // list, and the object goes at the next Drain.
  EXPECT_THAT(trace, ElementsAre("in", "nested loop", "out"));
  EXPECT_FALSE(IsOpen(&interf));
  Drain();
  EXPECT_THAT(trace, ElementsAre("in", "nested loop", "out", "freed"));
}


TEST_F(InterfTest, TheGameDataListFindsByTrimmedLowerNameAndWalksInOrder) {
  TScriptedInterf& interf = Make(u"dlgs_g");
  std::vector<std::string> data;
  // The interface takes ownership. The reference stays good for the later search and change
  // because the interface keeps this same object until it is freed.
  auto& deck = interf.AddExData(std::make_unique<TStandInExData>(u"deck", data, true));
  interf.AddExData(std::make_unique<TStandInExData>(u"board", data, false));
  EXPECT_EQ(interf.findExData(u"  DECK "), &deck);
  EXPECT_EQ(interf.findExData(u"dice"), nullptr);

  EXPECT_FALSE(interf.updateExData(false));
  static_cast<TStandInExData&>(deck).fChanged = true;
  // One changed item is enough for true, yet the walk does not stop there: "board update" follows
  // "deck update" in each of the three calls.
  EXPECT_TRUE(interf.updateExData(false));
  EXPECT_TRUE(interf.updateExData(true));
  interf.registerExDataParams();
  interf.doneExData();
  interf.overExData();
  interf.statusExDataReset();
  // The entries are in the order the items were added. Only the deck, made with true, records a
  // status reset.
  EXPECT_THAT(data,
              ElementsAre("deck update", "board update", "deck update", "board update",
                          "deck update", "board update", "deck register", "board register",
                          "deck done", "board done", "deck over", "board over", "deck status 0"));
  data.clear();
  // The items write into the local `data` when they are freed, so the interface has to go before
  // the test returns.
  interf.Close(true);
  Drain();
  EXPECT_THAT(data, ElementsAre("deck freed", "board freed"));
}

TEST_F(InterfTest, FreeingTheScriptTearsDownInOrderAndIgnoresLaterStates) {
  scripts[u"main"] = u"addbox('box');";
  TScriptedInterf& interf = Make(u"dlgs_t");
  std::vector<std::string> data;
  interf.AddExData(std::make_unique<TStandInExData>(u"deck", data, true));
  interf.Start(u"main", TVariantDynArray{});
  Drain();
  ASSERT_EQ(interf.Count(), 1);
  interf.SetOnClose([&](TObject*) { data.push_back("on close"); });
  interf.FreeScript();
  // The close handler runs first, while the game data is not yet cleared, and is dropped
  // afterwards.
  EXPECT_THAT(data, ElementsAre("on close", "deck clear"));
  EXPECT_EQ(interf.Count(), 0);
  EXPECT_EQ(interf.Scripter(), nullptr);
  EXPECT_TRUE(interf.Destroyed());
  EXPECT_FALSE(interf.OnClose());
  trace.clear();
  // After FreeScript a restart is ignored: nothing runs and the state stays at icsDone.
  interf.Restart();
  Drain();
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(interf.ICS(), icsDone);
  interf.Close(true); // its game data records into `data`, which goes with the test
  Drain();
}

TEST_F(InterfTest, TheScriptClassAnswersItsMembersAndPassesOthersToThePanel) {
  scripts[u"main"] = uR"(
addbox('child');
note(self.child = self.find('child'));
note(self.destroyed);
note(self.lang = self.Lang());
note(self.countParams);
note(self.fullID);
)";
  TScriptedInterf& interf = Make(u"dlgs_s");
  interf.Start(u"main", TVariantDynArray{});
  Drain();
  const std::string number = std::to_string(interf.InterfIDNum());
  // The child box is reached both as a property of self and through find, and both give the same
  // control. The parameter count is 0 because the start passed an empty list, and the full id is
  // the id, "_" and the interface's number.
  EXPECT_THAT(trace, ElementsAre("load main", "True", "False", "True", "0", "dlgs_s_" + number,
                                 "initialized", "ready"));
}

#ifndef _WIN32
TEST(InterfBias, TheBiasIsTheWholeHoursOfTheLocalOffset) {
  const char* saved = std::getenv("TZ");
  // The old value is copied, because the pointer from getenv may no longer hold it once setenv
  // changes the variable.
  const std::string restore = saved != nullptr ? saved : "";
  struct Case {
    const char* zone;
    int bias;
  };
  // The sign in a TZ string is the reverse of the usual offset: "XST-3" is three hours east of UTC
  // and gives 3. Part hours are cut toward zero, so 5:30 west gives -5 and not -6, and 12:45 east
  // gives 12.
  for (const Case& c :
       {Case{"UTC0", 0}, Case{"XST-3", 3}, Case{"XST+5:30", -5}, Case{"XST-12:45", 12}}) {
    setenv("TZ", c.zone, 1);
    // The C library takes up the changed variable through tzset, so it is called after each change
    // and again after the old zone is put back.
    tzset();
    EXPECT_EQ(TCustomInterf::getBias(), c.bias) << c.zone;
  }
  // A variable that was not set before is removed again rather than left as an empty string, so
  // later tests see the environment as it was.
  if (saved != nullptr)
    setenv("TZ", restore.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
#endif

} // namespace
} // namespace qev::client::testing
