// The library registered on first need, while engines on other threads look up names of the
// core: they wait for the registration instead of reading tables being filled (ThreadSanitizer
// checks this test in CI).
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace qev::client {
namespace {

// Runs the script on `count` threads at once, each in an engine of its own; what each left in
// `got`. The threads start their scripts together, so that their first look-ups meet.
std::vector<std::u16string> RunAtOnce(THtScriptGlobal& global, const char16_t* script,
                                      size_t count) {
  std::vector<std::u16string> results(count);
  std::vector<std::thread> threads;
  std::atomic<size_t> waiting{count};
  for (auto& result : results)
    threads.emplace_back([&global, &result, &waiting, script] {
      THtScriptParser p(script);
      waiting.fetch_sub(1);
      while (waiting.load() > 0)
        std::this_thread::yield();
      p.ScriptGlobal = &global;
      p.Run();
      result = p.GetVar(u"got").ToText();
    });
  for (auto& t : threads)
    t.join();
  return results;
}

TEST(LibraryThreads, EnginesOnOtherThreadsRunWhileOneRegistersTheLibrary) {
  THtScriptGlobal global;
  global.RegisterCore();
  auto run = [&global](const char16_t* script) {
    THtScriptParser p(script);
    p.ScriptGlobal = &global;
    p.Run();
    return p.GetVar(u"got").ToText();
  };
  std::vector<std::u16string> plain(8);
  std::u16string library;
  std::thread others([&] {
    for (auto& result : plain)
      result = run(u"function F(a: integer): integer; begin result := a * 2; end; got := F(21);");
  });
  library = run(u"got := IntToStr(12) + scripter.ClassName();");
  others.join();
  EXPECT_TRUE(global.LibraryRegistered());
  EXPECT_EQ(library, u"12THtScriptParser");
  for (const auto& result : plain)
    EXPECT_EQ(result, u"42");
}

// A host's waiting registrations run once, on whichever thread first looks a name up; engines on
// the other threads wait for them and then find their names.
TEST(LibraryThreads, EnginesOnSeveralThreadsFindTheHostsRegistrationsMadeOnce) {
  THtScriptGlobal global;
  global.RegisterCore();
  std::atomic<int> registered{0};
  global.RegisterOnFirstUse([&registered](THtScriptGlobal& g) {
    ++registered;
    RegisterFunction(g, u"HostTwice(a: integer): integer", [](int32_t a) { return a * 2; });
  });
  const std::vector<std::u16string> results = RunAtOnce(global, u"got := HostTwice(21);", 4);
  EXPECT_EQ(registered.load(), 1);
  for (const auto& result : results)
    EXPECT_EQ(result, u"42");
}

class TCounter : public TObject {
public:
  explicit TCounter(int32_t start) : Start(start) {}
  int32_t Twice() const { return Start * 2; }
  int32_t GetStart() const { return Start; }
  int32_t Start;
};

// A host class's members are read on the first look-up of any thread; engines on the other
// threads wait for them instead of reading tables being filled.
TEST(LibraryThreads, EnginesOnSeveralThreadsUseAHostClassWhoseMembersAreReadOnce) {
  THtScriptGlobal global;
  global.RegisterCore();
  TScriptClass& counter =
      RegisterScriptClass<TCounter>(u"TCounter", global)
          .Constructor(u"Create(a: integer)",
                       [](int32_t a) { return std::make_unique<TCounter>(a); })
          .Method(u"Twice(): integer", &TCounter::Twice)
          .Property(u"Start", u"integer", &TCounter::GetStart)
          .Class();
  ASSERT_TRUE(counter.MembersPending.load());
  const std::vector<std::u16string> results =
      RunAtOnce(global, u"c := TCounter.Create(7); got := c.Twice() * 100 + c.Start;", 6);
  EXPECT_FALSE(counter.MembersPending.load());
  for (const auto& result : results)
    EXPECT_EQ(result, u"1407");
}

// The library's routines wait unread; engines on several threads naming one first all get the
// one host function read for it.
TEST(LibraryThreads, EnginesOnSeveralThreadsCallALibraryRoutineReadOnce) {
  THtScriptGlobal global;
  global.RegisterCore();
  global.EnsureLibrary();
  const THtWaitingRoutine& entry = *global.WaitingRoutines->Find(u"roundto");
  ASSERT_EQ(entry.Read.load(), nullptr);
  const std::vector<std::u16string> results =
      RunAtOnce(global, u"got := RoundTo(1.2345) + RoundTo(2.5, 0);", 6);
  EXPECT_NE(entry.Read.load(), nullptr);
  EXPECT_EQ(global.FindFunction(u"RoundTo"), entry.Read.load());
  for (const auto& result : results)
    EXPECT_EQ(result, u"3.23"); // 1.23 + 2 (a half rounds to even)
}

} // namespace
} // namespace qev::client
