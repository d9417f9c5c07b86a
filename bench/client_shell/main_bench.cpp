// The main window with the product's registrations on the simulated window system over the
// scripted session. Targets: a start with a lasting sign-in key and the main package cached
// (200 lines that make 50 controls) until the cached main has run and its window is shown,
// under 30 ms, checked by what the script computed; and the friend filter written with 1,000
// friends, under 20 ms, checked by the filter read back. The friend rows are filled by the
// session's roster pass, which the scripted session does not run: the refilter measures the
// main window's part (the flags, the setting, the request to rebuild), not the roster's.
#include "bench/client_shell/shell_world.h"
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/qevAr.services.h"
#include "client/services/config_manager.h"
#include "client/services/request.h"
#include "client/shell/Interf.gui.packages.h"
#include "client/shell/Interf.main.h"
#include "client/shell/glob.session.h"
#include "client/shell/lib_qev.h"
#include "client/shell/main.h"
#include "common/utf.h"
#include "client/shell/mirel_form.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

using namespace qev::client;
using Wall = std::chrono::steady_clock;
namespace fs = std::filesystem;

using bench::Login;
using bench::MainOf;
constexpr int Groups = 50; // four lines each

std::u16string MainScript() {
  std::u16string text = u"made := 0;\r\n";
  for (int i = 1; i <= Groups; ++i) {
    const std::u16string n = Variant(i).ToText();
    text += u"p" + n + u" := self.addPanel('p" + n + u"');\r\n";
    text += u"p" + n + u".Caption := 'Panel " + n + u"';\r\n";
    text += u"made := made + 1;\r\n";
    text += u"// panel " + n + u"\r\n";
  }
  return text + u"self.Title := 'made ' + IntToStr(made);";
}

struct TMainWorld : bench::TShellBenchWorld {
  TMainWorld() : TShellBenchWorld("qev_bench_main", "") {
    Ready = Ready && SaveAuthKey(Root / "keys", Login, 0, "1000000000");
    const fs::path folder = ToFsPath(JoinPathU(
        TDirs.Cache, JoinPathU(UserCacheSubPath(ShellClientContext(), u""), u"en")));
    fs::create_directories(folder);
    const std::u16string script = MainScript();
    int lines = 1;
    for (char16_t c : script)
      lines += c == u'\n';
    Ready = Ready &&
            WriteCacheFile(folder / "mwnd_main.cin",
                           u"main.pas=" + Variant(lines).ToText() + u"\r\n" + script)
                .empty() &&
            WriteCacheFile(folder / "mwnd_main.cda", u"$ni$=Nick\r\nitem=1").empty();
  }
};

TMainWorld& World() {
  static TMainWorld world;
  return world;
}

void BM_CachedMainShownAfterStart(benchmark::State& state) {
  TMainWorld& world = World();
  if (!world.Ready) {
    state.SkipWithError("the cached main could not be written");
    return;
  }
  const std::u16string expected = u"made " + Variant(Groups).ToText();
  world.TimeStarts(
      state,
      [](TMainForm& form, TMainInterf* main) {
        return main != nullptr && main->ICS() == icsDone &&
               form.qev::platform::ui::Form::Visible();
      },
      [&expected](TMainForm&, TMainInterf* main) {
        return main != nullptr && main->Title() == expected && main->IWM() == iwmOnline;
      },
      "the cached main did not run online");
}
BENCHMARK(BM_CachedMainShownAfterStart)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ThousandFriendsRefiltered(benchmark::State& state) {
  World();
  auto form = std::make_unique<TMainForm>();
  TMainInterf* main = MainOf(*form);
  auto* session = dynamic_cast<testing::TFakeSession*>(Globals().Session.get());
  if (main == nullptr || session == nullptr) {
    state.SkipWithError("no main interface");
    return;
  }
  session->SignedIn(Login);
  auto& view = *new TListView(main, u"friends");
  main->addChild(view); // the window owns its controls
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "Friend " + std::to_string(i);
    session->Roster.push_back(TRosterInfo{"7900" + std::to_string(1000000 + i) + "@qevar.example",
                                          name, "", "lib", psChat, csBoth, false, i + 1});
    view.addValues({Variant(qev::common::Utf8ToUtf16(name)), Variant(u"online")}, nullptr);
  }
  main->friendList(&view);
  int64_t value = 0;
  for (auto _ : state) {
    value = value == 3 ? 37 : 3;
    const auto start = Wall::now();
    main->SetfriendFilters(value);
    state.SetIterationTime(std::chrono::duration<double>(Wall::now() - start).count());
    if (main->friendFilters() != (value & FriendFilterMask)) {
      state.SkipWithError("the filter did not take");
      break;
    }
  }
  bench::TShellBenchWorld::EndStart(form);
}
BENCHMARK(BM_ThousandFriendsRefiltered)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
