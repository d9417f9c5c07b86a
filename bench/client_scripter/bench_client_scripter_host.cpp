// Scripts reaching host objects: a million reads of a member through a registered property,
// through a generic handler and through a registered method found by its metadata, and a
// hundred thousand calls of a host method with an argument. Each loop is one script routine. And
// the start of an engine.
#include "client/scripter/htscriptparse.registry.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qev::client;

class TBenchThing : public TObject {
public:
  std::u16string ClassName() const override { return u"TBenchThing"; }
  int32_t GetValue() const { return fValue; }
  int32_t Add(int32_t step) { return fValue += step; }

private:
  int32_t fValue = 1;
};

void RegisterBenchThing() {
  static const bool registered = [] {
    RegisterScriptClass<TBenchThing>(u"TBenchThing")
        .Constructor(u"Create()", [] { return std::make_unique<TBenchThing>(); })
        .Property(u"Value", u"integer", &TBenchThing::GetValue)
        .Method(u"ReadValue(): integer", &TBenchThing::GetValue)
        .Method(u"Add(step: integer): integer", &TBenchThing::Add)
        .Handler([](THtScriptParser&, TObject* instance, const std::u16string& member, TSlot*, int,
                    Variant& result) {
          if (member.size() != 3 || !SameText(member, u"Dyn"))
            return false;
          result = Variant(static_cast<TBenchThing*>(instance)->GetValue());
          return true;
        });
    return true;
  }();
  (void)registered;
}

void RunLoop(benchmark::State& state, const std::u16string& body, int64_t passes) {
  RegisterBenchThing();
  THtScriptParser parser(u"function Bench(): integer;\nvar t: TBenchThing; s, i: integer;\n"
                         u"begin\n  t := TBenchThing.Create();\n  s := 0;\n  for i := 1 to " +
                         IntToText(passes) + u" do\n    " + body +
                         u";\n  result := s;\n  t.free;\nend;\n");
  parser.Run();
  TScriptFunc* bench = parser.FindFunction(u"Bench");
  for (auto _ : state) {
    Variant result = parser.RunFunction(*bench, {});
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * passes);
}

void PropertyReads(benchmark::State& state) {
  RunLoop(state, u"s := s + t.Value", 1000000);
}
void GenericHandlerReads(benchmark::State& state) {
  RunLoop(state, u"s := s + t.Dyn", 1000000);
}
void MethodReads(benchmark::State& state) {
  RunLoop(state, u"s := s + t.ReadValue()", 1000000);
}
void HostMethodCalls(benchmark::State& state) {
  RunLoop(state, u"s := t.Add(i)", 100000);
}

// An engine made, given a one-line script and run, with the library registered: what each room's
// or game's engine costs to start once the process has registered the library.
void EngineStart(benchmark::State& state) {
  (void)GetScriptGlobal();
  for (auto _ : state) {
    THtScriptParser parser(u"x := IntToStr(1) + '0';\n");
    parser.Compile();
    parser.Run();
    benchmark::DoNotOptimize(parser);
  }
}

BENCHMARK(EngineStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(PropertyReads)->Unit(benchmark::kMillisecond);
BENCHMARK(GenericHandlerReads)->Unit(benchmark::kMillisecond);
BENCHMARK(MethodReads)->Unit(benchmark::kMillisecond);
BENCHMARK(HostMethodCalls)->Unit(benchmark::kMillisecond);

} // namespace
