// The language and user hot paths: a hundred thousand text lookups by key (every interface speaks
// through them), selecting a language, and reading one user record as rooms receive them.
// Targets: 100,000 Get calls under 20 ms, a selection under 1 ms, a record under 5 us.
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/services/userinfo.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qev::client;

class TBenchInterface : public TLangInterface {
public:
  std::u16string InterfaceIDText() const override { return u"main_bench"; }
  std::optional<std::u16string> LangText(std::u16string_view key) const override {
    if (key == u"deal")
      return u"Deal the cards";
    return std::nullopt;
  }
  void SetLangText(std::u16string, std::u16string) override {}
  bool IsRoomInterface() const override { return false; }
  std::u16string ControlName() const override { return {}; }
  std::u16string Title() const override { return {}; }
};

std::unique_ptr<TCustomLang> EnglishLang() {
  TConfigManager::SetDefaultFolder(u"");
  auto lang = std::make_unique<TCustomLang>(TLangPlace{});
  lang->SelectLanguage(lang->IndexOfCode(u"en"));
  return lang;
}

// One iteration is 100,000 lookups through an interface's view, of keys of every kind: the
// view's own text, table keys with and without their prefix, a compound and a missing key.
void BM_Get100k(benchmark::State& state) {
  auto lang = EnglishLang();
  TBenchInterface intf;
  TLang view(*lang, intf);
  const std::u16string keys[] = {u"close",
                                 u"_app_title",
                                 u"deal",
                                 u"user_joins",
                                 u"cancel#ok",
                                 u"_app_player_deal_cards",
                                 u"no_such_key_at_all",
                                 u"userstatus_online"};
  size_t total = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i)
      total += view.Get(keys[i & 7], 0, false).size();
  }
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_Get100k)->Unit(benchmark::kMillisecond);

void BM_SelectLanguage(benchmark::State& state) {
  auto lang = EnglishLang();
  const int english = lang->IndexOfCode(u"en");
  const int russian = lang->IndexOfCode(u"ru");
  bool flip = false;
  for (auto _ : state) {
    lang->SelectLanguage(flip ? english : russian);
    flip = !flip;
  }
}
BENCHMARK(BM_SelectLanguage)->Unit(benchmark::kMicrosecond);

void BM_ReadUserRecord(benchmark::State& state) {
  TUser source(false);
  source.SetID(123456);
  source.SetName(u"Somebody with a name");
  source.SetRatingText(u"1234567");
  source.SetResources(u"1.2.3.4.5");
  for (uint32_t id = 1; id <= 20; ++id)
    source.AddBlocked(id * 7);
  const std::u16string text = source.Serialize();
  TUser reader(false);
  for (auto _ : state)
    benchmark::DoNotOptimize(reader.Unserialize(text));
}
BENCHMARK(BM_ReadUserRecord)->Unit(benchmark::kMicrosecond);

} // namespace
