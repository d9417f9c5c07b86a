// A script paused by the debugger on a thread other than the client's UI thread: it waits (the
// debugger's message processing is the UI thread's alone) until the debugger, from the UI thread,
// lets it go on. The wait is on the process's clock, which a test drives; nothing sleeps.
// ThreadSanitizer checks this in CI.
#include "client/scripter/htscriptparse.async.h"
#include "common/utf.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>

namespace qev::client {
namespace {

// Notes each pause and resume, and whether its message processing ever ran on the paused thread.
class WatchingDebugger : public THtScriptDebugger {
public:
  void OnPause(THtScriptParser& engine) override {
    TExVariable* i = engine.GetDebugVariable(u"i");
    std::lock_guard lock(Lock);
    Seen.push_back(i ? common::Utf16ToUtf8(i->FValue.ToText()) : "?");
    Changed.notify_all();
  }
  void OnResume(THtScriptParser&) override {
    std::lock_guard lock(Lock);
    ++Resumes;
  }
  void ProcessMessages() override {
    std::lock_guard lock(Lock);
    ++Processed;
  }
  // Waits for the count of pauses to reach `count`.
  void AwaitPauses(size_t count) {
    std::unique_lock lock(Lock);
    Changed.wait(lock, [&] { return Seen.size() >= count; });
  }
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::string> Seen;
  int Resumes = 0;
  int Processed = 0;
};

TEST(DebuggerOnAWorker, APausedWorkerWaitsUntilTheUiThreadLetsItGoOn) {
  platform::ScopedSimWindowSystem sim;
  platform::ui::UiRuntime ui(sim.System());
  BindScriptAsync(ui);
  WatchingDebugger debugger;
  THtScriptParser engine(u"function Sum(n: integer): integer;\nvar i, s: integer;\nbegin\n"
                         u"  s := 0;\n  for i := 1 to n do\n    s := s + i;\n  result := s;\n"
                         u"end;\ntotal := Sum(4);\n");
  engine.Parse();
  engine.Compile();
  engine.InstanceDebugger = &debugger;
  ASSERT_NE(engine.AddBreakPoint(u"Program", 5, 3), nullptr);
  std::thread worker([&] { engine.Run(); });
  for (size_t pause = 1; pause <= 2; ++pause) {
    debugger.AwaitPauses(pause);
    EXPECT_TRUE(engine.Paused());
    engine.Continue();
  }
  worker.join();
  StopScriptAsync();
  EXPECT_EQ(debugger.Seen, (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(debugger.Resumes, 2);
  EXPECT_EQ(debugger.Processed, 0);
  EXPECT_EQ(common::Utf16ToUtf8(engine.GetVar(u"total").ToText()), "10");
}

} // namespace
} // namespace qev::client
