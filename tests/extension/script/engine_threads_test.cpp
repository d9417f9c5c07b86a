// Engines on several threads: the compile thread builds and runs the next algorithm set while the
// UI thread calls into the current one, and a stop may come from another thread.
#include "tests/extension/script/script_fixture.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qev::ext::script::testing {
namespace {

// A count-down latch over a mutex and a condition variable. Not std::latch: the MinGW GCC 12
// library builds it on atomic waits, which on Windows (no futex) can lose a wake-up, leaving a
// thread asleep after the count reached zero.
class Latch {
public:
  explicit Latch(int count) : fCount(count) {}

  void CountDown() {
    std::lock_guard lock(fMutex);
    if (--fCount == 0)
      fZero.notify_all();
  }

  void Wait() {
    std::unique_lock lock(fMutex);
    fZero.wait(lock, [&] { return fCount <= 0; });
  }

  void ArriveAndWait() {
    CountDown();
    Wait();
  }

private:
  std::mutex fMutex;
  std::condition_variable fZero;
  int fCount;
};

std::string CommandSet(int commands, const std::string& tag) {
  std::string text = "#define script_version \"" + tag + "\"\r";
  for (int i = 0; i < commands; ++i) {
    std::string proc = "____qev" + std::to_string(40000 + i) + "mainevnt";
    text += "void " + proc +
            "(TCommand self, bool &___d) {\r___d = true;\rself.execute;\r"
            "say.text(\"" +
            tag + " \" + IntToStr(" + std::to_string(i) + "));\r}\r";
  }
  // The standard classes and functions are made on first use: both threads get there at once.
  text += "{\rTStringList names = new TStringList();\rnames.Add(Trim(\" x \"));\r";
  for (int i = 0; i < commands; ++i)
    text += "sectionMain.addCmd([\"" + std::to_string(40000 + i) + "\"],&____qev" +
            std::to_string(40000 + i) + "mainevnt);\r";
  return text + "}";
}

// Compiles, loads and runs a set, then calls every command once; returns what was said.
std::string BuildAndCallAll(Engine& engine, FakeHost& host, int commands, const std::string& tag) {
  if (!engine.Compile(CommandSet(commands, tag)) || !engine.Run())
    return "ERROR: " + engine.ErrorMessage();
  const ClassDef* cls = engine.FindClass("TCommand");
  for (int i = 0; i < commands; ++i) {
    EventAdapter adapter(engine,
                         engine.FindRoutine("____qev" + std::to_string(40000 + i) + "mainevnt"));
    Value args[2] = {Value::Object(host.commands[0].get(), cls), Value(false)};
    if (!adapter.Invoke(args) || !args[1].ToBool())
      return "ERROR: " + engine.ErrorMessage();
  }
  return host.transcript;
}

TEST(EngineThreads, TwoEnginesCompileAndRunAtOnce) {
  constexpr int Commands = 200;
  constexpr int Rounds = 5;
  Latch start(2);
  std::string results[2];
  auto work = [&](int which) {
    FakeHost host;
    auto engine = MakeEngine(host);
    std::string tag = which ? "ui" : "compile";
    start.ArriveAndWait();
    for (int round = 0; round < Rounds; ++round) {
      host.transcript.clear();
      host.calls.clear();
      results[which] = BuildAndCallAll(*engine, host, Commands, tag + std::to_string(round));
      if (results[which].rfind("ERROR", 0) == 0 || host.calls.size() != Commands)
        return;
    }
    results[which] += engine->GetValue("script_version").ToString();
  };
  std::thread compileThread(work, 0);
  std::thread uiThread(work, 1);
  compileThread.join();
  uiThread.join();
  for (int which = 0; which < 2; ++which) {
    std::string tag = (which ? "ui" : "compile") + std::to_string(Rounds - 1);
    std::string expected;
    for (int i = 0; i < Commands; ++i)
      expected += "execute cmdA\nsay " + tag + " " + std::to_string(i) + "\n";
    EXPECT_EQ(results[which], expected + tag);
  }
}

TEST(EngineThreads, StopFromAnotherThreadEndsAnEndlessLoop) {
  FakeHost host;
  auto engine = MakeEngine(host);
  Latch looping(1);
  bool signalled = false;
  engine->Own().AddMethod("procedure tick;", [&](Call&) {
    if (!signalled) {
      signalled = true;
      looping.CountDown();
    }
  });
  ASSERT_TRUE(engine->Compile("{ int n = 0; while (true) { tick(); n++; } }"));
  bool ran = true;
  std::thread runner([&] { ran = engine->Run(); });
  looping.Wait();
  engine->Terminate();
  runner.join();
  EXPECT_FALSE(ran);
  EXPECT_EQ(engine->ErrorMessage(), "Terminated");
}

} // namespace
} // namespace qev::ext::script::testing
