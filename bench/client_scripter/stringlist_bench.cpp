// String lists compared without regard to case: every letter folded (the library's lists) against
// A to Z only (the lists before), side by side on the same texts with the same clock. Each pair
// runs the same list code (look-up, binary search, sort) and differs only in the comparison; a
// pair whose two sides find different results fails instead of timing.
#include "client/scripter/htscriptparse.library.classes.h"
#include "common/asciicase.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using namespace qev::client;

// The comparison lists had before: A to Z folded, every other letter compared as it is.
class TAsciiFoldedList : public TStringList {
protected:
  int CompareStrings(const std::u16string& a, const std::u16string& b) const override {
    return qev::common::CompareTextAscii<char16_t>(a, b);
  }
  bool SameStrings(const std::u16string& a, const std::u16string& b) const override {
    return qev::common::SameTextAscii<char16_t>(a, b);
  }
};

enum TFolding { Unicode, AsciiOnly };
enum TScript { Latin, Cyrillic };

std::u16string Name(TScript script, int i) {
  std::u16string digits;
  for (char c : std::to_string(i))
    digits += static_cast<char16_t>(c);
  return (script == Latin ? u"Track name " : u"Дорожка номер ") + digits;
}

// What a query looks like: Latin ones in another case (both foldings find them), Cyrillic ones
// as stored (A to Z folding would miss them in another case).
std::u16string Query(TScript script, int i) {
  const std::u16string name = Name(script, i);
  return script == Latin ? qev::common::UpperAscii<char16_t>(name) : name;
}

std::unique_ptr<TStringList> MakeList(TFolding folding) {
  if (folding == Unicode)
    return std::make_unique<TStringList>();
  return std::make_unique<TAsciiFoldedList>();
}

constexpr int Names = 2000;

// 2,000 look-ups, found and missing, in an unsorted list of 2,000 names (a linear search each).
int64_t LookUps(const TStringList& list, TScript script) {
  int64_t found = 0;
  for (int q = 0; q < Names; ++q)
    found += list.IndexOf(Query(script, q * 7 % 2500));
  return found;
}

void IndexOf(benchmark::State& state, TFolding folding, TScript script) {
  auto list = MakeList(folding);
  auto other = MakeList(folding == Unicode ? AsciiOnly : Unicode);
  for (int i = 0; i < Names; ++i) {
    list->Add(Name(script, i));
    other->Add(Name(script, i));
  }
  if (LookUps(*list, script) != LookUps(*other, script)) {
    state.SkipWithError("the two foldings found different lines");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(LookUps(*list, script));
  state.SetItemsProcessed(state.iterations() * Names);
}

std::vector<std::u16string> Sorted(TStringList& list) {
  std::vector<std::u16string> lines;
  for (int i = 0; i < list.Count(); ++i)
    lines.push_back(list.Get(i));
  return lines;
}

// Sorting 20,000 names given in a scrambled order.
void Sort(benchmark::State& state, TFolding folding, TScript script) {
  constexpr int count = 20000;
  auto fill = [&](TStringList& list) {
    list.Clear();
    for (int i = 0; i < count; ++i)
      list.Add(Name(script, static_cast<int>((i * 7919LL) % count)));
  };
  auto list = MakeList(folding);
  auto other = MakeList(folding == Unicode ? AsciiOnly : Unicode);
  fill(*list);
  fill(*other);
  list->Sort();
  other->Sort();
  if (Sorted(*list) != Sorted(*other)) {
    state.SkipWithError("the two foldings sorted differently");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    fill(*list);
    state.ResumeTiming();
    list->Sort();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK_CAPTURE(IndexOf, LatinUnicode, Unicode, Latin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IndexOf, LatinAsciiOnly, AsciiOnly, Latin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IndexOf, CyrillicUnicode, Unicode, Cyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IndexOf, CyrillicAsciiOnly, AsciiOnly, Cyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sort, LatinUnicode, Unicode, Latin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sort, LatinAsciiOnly, AsciiOnly, Latin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sort, CyrillicUnicode, Unicode, Cyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sort, CyrillicAsciiOnly, AsciiOnly, Cyrillic)->Unit(benchmark::kMillisecond);

} // namespace
