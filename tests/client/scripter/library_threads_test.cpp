// The library registered on first need, while engines on other threads look up names of the
// core: they wait for the registration instead of reading tables being filled (ThreadSanitizer
// checks this test in CI).
#include "client/scripter/htscriptparse.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace qev::client {
namespace {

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

} // namespace
} // namespace qev::client
