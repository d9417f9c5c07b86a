// The global functions of interfaces' scripts on their hot paths: 10,000 arrayAdd on a script
// variable (target under 2 ms; the array grows where it lies) and explode of a text of 100,000
// fields (target under 5 ms). Each run checks what the script built.
#include "client/scripter/htscriptparse.h"
#include "client/shell/Interf.custom.globals.h"
#include "platform/clock.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace qev::client;

void RegisterOnce() {
  static const bool registered = [] {
    static qev::platform::ManualClock clock;
    RegisterInterfaceGlobals(GetScriptGlobal(), clock);
    return true;
  }();
  (void)registered;
}

void RunChecked(benchmark::State& state, const std::u16string& script, int64_t expected) {
  RegisterOnce();
  THtScriptParser parser(script);
  parser.Compile();
  for (auto _ : state) {
    parser.Run();
    if (parser.GetVar(u"r").AsInt64() != expected) {
      state.SkipWithError("the script built something else");
      return;
    }
  }
}

void ArrayAddOnAVariable(benchmark::State& state) {
  RunChecked(state,
             u"var a: array of integer; i: integer;\n"
             u"begin a := []; for i := 1 to 10000 do arrayAdd(a, i);\n"
             u"r := Length(a) * 100000 + a[9999] - 10000; end;",
             int64_t{10000} * 100000);
}
BENCHMARK(ArrayAddOnAVariable)->Unit(benchmark::kMillisecond);

void ExplodeOfAHundredThousandFields(benchmark::State& state) {
  RegisterOnce();
  std::u16string text;
  for (int i = 0; i < 100000; ++i)
    text += (i ? u"," : u"") + IntToText(i);
  THtScriptParser parser(u"var p: array of string; begin p := explode(',', t);\n"
                         u"r := Length(p) + StrToInt(p[99999]); end;");
  parser.Compile();
  parser.SetVar(u"t", Variant(text));
  for (auto _ : state) {
    parser.Run();
    if (parser.GetVar(u"r").AsInt64() != 199999) {
      state.SkipWithError("explode cut something else");
      return;
    }
  }
}
BENCHMARK(ExplodeOfAHundredThousandFields)->Unit(benchmark::kMillisecond);

} // namespace
