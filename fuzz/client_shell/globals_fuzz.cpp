// Every global function of interfaces' scripts called with a random number of arguments drawn
// from values of every kind: a call may fail only as a script error, never as a crash or an
// error of the host.
#include "client/scripter/htscriptparse.h"
#include "client/shell/Interf.custom.globals.h"
#include "fuzz/fuzz_target.h"
#include "platform/clipboard.h"
#include "platform/clock.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace globals_fuzz {

using namespace qev::client;

namespace {

const char16_t* const Values[] = {
    u"0",     u"-1",         u"5",           u"2147483647",   u"-2147483648", u"1.5",
    u"'a,b,c'", u"''",       u"','",         u"'..\\x:/y'",   u"'ёЛка'",     u"True",
    u"False", u"Null",       u"nil",         u"[1, 'b', Null]", u"[]",       u"[[1], [2]]",
    u"a",     u"s",          u"n",           u"@F",           u"99999999999", u"-9.9e300",
};

} // namespace

QEV_FUZZ_TARGET(fuzz_client_shell_globals, const uint8_t* data, size_t size) {
  static const bool registered = [] {
    static qev::platform::ManualClock clock;
    static qev::platform::MemoryClipboard clipboard;
    qev::platform::InstallClipboard(&clipboard);
    RegisterInterfaceGlobals(GetScriptGlobal(), clock);
    return true;
  }();
  (void)registered;
  if (size < 2)
    return 0;
  const auto functions = InterfaceGlobalFunctions();
  std::u16string script = u"function F: integer; begin result := 1; end;\n"
                          u"var a: variant; s: string; n: integer;\n"
                          u"begin a := [3, 1, 2]; s := 'x'; n := 4;\n";
  for (size_t at = 0; at + 1 < size && at < 64;) {
    const TGlobalFunctionInfo& f = functions[data[at++] % functions.size()];
    const int wanted = data[at++] % 7;
    const int count = f.MaxCount >= 0 ? std::min(wanted, f.MaxCount) : wanted;
    script += u"try x := " + std::u16string(f.Name) + u"(";
    for (int i = 0; i < count; ++i) {
      const uint8_t pick = at < size ? data[at++] : 0;
      script += (i ? u", " : u"") + std::u16string(Values[pick % std::size(Values)]);
    }
    script += u"); except end;\n";
  }
  script += u"end;";
  THtScriptParser parser(script);
  try {
    parser.Run();
  } catch (const ScriptException&) {
    // A script error is what a bad call may give.
  } catch (...) {
    std::abort();
  }
  return 0;
}

} // namespace globals_fuzz
