// A development room package read from disk into its window, as each of its windows reads it
// when it opens: 200 files (160 program texts of 2 KB, 39 include units, the language texts).
// Target: under 20 ms.
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/text_manager.h"
#include "client/rooms/Dev.customroom.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/customroom.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

using namespace qev::client;

// The window's shell as the tests make it, for one benchmark run.
class TPackageShell : public qev::client::testing::InterfTest {
public:
  TPackageShell() {
    qev::client::testing::RegisterRoomWindowScripts();
    qev::client::testing::SignInForRooms(*session, 1);
  }
  ~TPackageShell() override {
    form.reset();
    DoneGlobals();
  }
  void TestBody() override {}

  // A window to read packages into: an offline room without a program of its own.
  TCustomRoomInterf& OpenWindow() {
    session->Answer("get", "[INTERF_BEGIN]\r\n[INTERF_END]\r\noffline\r\nBench\r\n");
    fForm = std::make_unique<TCustomRoomForm>();
    auto* room = new TCustomRoomInterf(crmOffline, u"bench", *fForm, nullptr, 0, {}, -1, nullptr);
    Drain();
    return *room;
  }

  void Run() { Drain(); }

private:
  std::unique_ptr<TCustomRoomForm> fForm;
};

void WriteText(const std::u16string& path, const std::string& text) {
  std::filesystem::create_directories(ToFsPath(path).parent_path());
  std::ofstream(ToFsPath(path), std::ios::binary) << text;
}

// The package "big" under the development folder; its size in bytes.
size_t WriteBigPackage() {
  const std::u16string root = JoinPathU(JoinPathU(TDirs.Dev, u"rcus"), u"big");
  const std::string line = "self.addglobalparam('p', cpStr, '" + std::string(60, 'x') + "');\r\n";
  std::string text;
  while (text.size() < 2048)
    text += line;
  size_t bytes = 0;
  for (int i = 0; i < 160; ++i) {
    WriteText(JoinPathU(JoinPathU(root, u"source"),
                        u"part" + UIntToText(static_cast<uint64_t>(i)) + u".pas"),
              text);
    bytes += text.size();
  }
  for (int i = 0; i < 39; ++i) {
    WriteText(JoinPathU(JoinPathU(JoinPathU(root, u"source"), u"inc"),
                        u"unit" + UIntToText(static_cast<uint64_t>(i)) + u".pas"),
              text);
    bytes += text.size();
  }
  std::string language;
  for (int i = 0; i < 200; ++i)
    language += "text" + std::to_string(i) + "=A sentence the room says to its users\r\n";
  WriteText(JoinPathU(JoinPathU(root, u"language"), u"en.lng"), language);
  return bytes + language.size();
}

void BM_LoadPackageOf200Files(benchmark::State& state) {
  TPackageShell shell;
  const size_t bytes = WriteBigPackage();
  TCustomRoomInterf& window = shell.OpenWindow();
  TCustomRoomDev dev(&window, u"big");
  if (!dev.Load()) {
    state.SkipWithError("the package did not load");
    return;
  }
  window.Text().fDataPrefix = false;
  const bool complete = window.Text().Exists(u"part159.pas") &&
                        window.Text().Exists(u"inc/unit38.pas") && window.Text().Exists(u"lng");
  window.Text().fDataPrefix = true;
  if (!complete) {
    state.SkipWithError("the package's texts are missing");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(dev.Load());
  state.counters["package_bytes"] = static_cast<double>(bytes);
  window.Close(true);
  shell.Run();
}
BENCHMARK(BM_LoadPackageOf200Files)->Unit(benchmark::kMillisecond);

} // namespace
