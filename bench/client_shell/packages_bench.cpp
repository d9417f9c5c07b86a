// Interface packages on their hot paths. Targets: a cache hit (LoadCachedPackage of a 1 MB,
// 50-file package and its data) under 3 ms; ParsePackage of a 5 MB reply under 15 ms;
// SavePackageCache of 5 MB under 100 ms; a 1,000-file, 20 MB content archive installed under
// 300 ms; GetScriptUnit under 200 ns. Each run checks what it produced.
#include "client/shell/Interf.gui.packages.h"
#include "common/digest.h"
#include "common/utf.h"
#include "tests/client/shell/package_host_stub.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <zip.h>
#include <zlib.h>

namespace {

using namespace qev::client;
namespace fs = std::filesystem;

// The random suffix keeps parallel or repeated runs apart, and the folder is emptied before it is
// made, so a benchmark starts with no leftovers. The caller removes the folder itself once its
// loop is over.
fs::path Root(const char* name) {
  const fs::path root = fs::temp_directory_path() /
                        ("qev_bench_" + std::string(name) + std::to_string(std::random_device{}()));
  fs::remove_all(root);
  fs::create_directories(root);
  return root;
}

// A package text of `files` files of about `bytes` in all; file 0 is main.pas.
std::vector<std::u16string> PackageLines(int files, size_t bytes) {
  const std::u16string line = u"  if a[i] > limit then result := result + 'text of a line';";
  // Sizes are counted in UTF-16 units, with 2 more per line for the CR LF that Joined adds. The
  // filler line has 59 units, so 1 << 20 over 50 files gives 20971 / 61 = 343 lines a file; 5 <<
  // 20 over 250 files gives 343 too. The header lines come on top.
  const size_t perFile = bytes / files / (line.size() + 2);
  std::vector<std::u16string> lines;
  for (int f = 0; f < files; ++f) {
    const std::u16string name = f == 0 ? u"main.pas" : u"units/u" + Variant(f).ToText() + u".pas";
    // A file opens with "name=count", and the count must equal the number of lines pushed after
    // it, since nothing else marks where the next file begins.
    lines.push_back(name + u"=" + Variant(int64_t(perFile)).ToText());
    for (size_t i = 0; i < perFile; ++i)
      lines.push_back(line);
  }
  return lines;
}

// The last line gets its CR LF too: a marker appended to the result starts on a line of its own,
// and the size check in BM_SavePackageCache counts on it.
std::u16string Joined(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (const auto& line : lines) {
    text += line;
    text += u"\r\n";
  }
  return text;
}

void BM_LoadCachedPackage(benchmark::State& state) {
  const fs::path root = Root("load");
  TPackageHostStub writer(root);
  fs::create_directories(writer.UserCacheFolder());
  const std::u16string text = Joined(PackageLines(50, 1 << 20));
  std::u16string data;
  for (int i = 0; i < 500; ++i)
    data += u"item" + Variant(i).ToText() + u"=a value of the interface's data\r\n";
  // An empty result means the file was written. After an error set here the timed loop makes no
  // pass, so control still reaches the removal of the folder.
  if (!WriteCacheFile(writer.UserCacheFolder() / "dlgs_shop.cin", text).empty() ||
      !WriteCacheFile(writer.UserCacheFolder() / "dlgs_shop.cda", data).empty())
    state.SkipWithError("cannot write the cache");
  const std::u16string expected = PackageDigest(text);
  for (auto _ : state) {
    // Host and state are new in each pass, so a pass cannot be served from what the one before
    // left in memory. Making them is part of the measured time.
    TPackageHostStub host(root);
    TPackageState packageState;
    TPackages packages(host, packageState);
    if (packages.LoadCachedPackage(u"main") != expected || host.replies.size() != 1 ||
        host.store.Names().size() != 50) {
      state.SkipWithError("the cached package did not load");
      // SkipWithError does not leave a range-based loop by itself, hence the break.
      break;
    }
  }
  fs::remove_all(root);
}
BENCHMARK(BM_LoadCachedPackage)->Unit(benchmark::kMillisecond);

void BM_ParsePackage(benchmark::State& state) {
  const fs::path root = Root("parse");
  // Text stands on both sides of the package block, so the check can tell that the block was cut
  // out with its markers and the neighbours "a=1" and "b=2" were kept.
  const std::u16string reply =
      u"a=1\r\n[INTERF_BEGIN]\r\n" + Joined(PackageLines(250, 5 << 20)) + u"[INTERF_END]\r\nb=2";
  for (auto _ : state) {
    TPackageHostStub host(root);
    TPackageState packageState;
    TPackages packages(host, packageState);
    // ParsePackage changes its argument in place, so each pass needs a fresh copy of the reply;
    // the copying is timed as well.
    std::u16string text = reply;
    packages.ParsePackage(text);
    if (text != u"a=1\r\nb=2" || host.store.Names().size() != 250) {
      state.SkipWithError("the package was not parsed");
      break;
    }
  }
  fs::remove_all(root);
}
BENCHMARK(BM_ParsePackage)->Unit(benchmark::kMillisecond);

void BM_SavePackageCache(benchmark::State& state) {
  const fs::path root = Root("save");
  TPackageHostStub host(root);
  const std::u16string text = Joined(PackageLines(250, 5 << 20));
  for (auto _ : state) {
    TPackageState packageState;
    // A save leaves KeptText empty, which the check below relies on, so the text is put back for
    // each pass.
    packageState.KeptText = text;
    TPackages packages(host, packageState);
    packages.SavePackageCache();
    if (!packageState.KeptText.empty() || !host.log.empty()) {
      state.SkipWithError("the cache was not written");
      break;
    }
  }
  // The text read back is shorter by 2 units, the CR LF after the last line.
  if (ReadCacheFile(host.UserCacheFolder() / "dlgs_shop.cin").size() + 2 != text.size())
    state.SkipWithError("the cache reads back differently");
  fs::remove_all(root);
}
BENCHMARK(BM_SavePackageCache)->Unit(benchmark::kMillisecond);

void BM_InstallArchive(benchmark::State& state) {
  const fs::path root = Root("install");
  const fs::path source = root / "source.zip";
  // libzip does not copy these buffers (the last argument of zip_source_buffer is 0) and reads
  // them only in zip_close, so they must stay alive and unchanged until then. The check in the
  // loop also takes the expected size from them.
  std::vector<std::string> contents(1000);
  // The fixed seed gives the same archive contents in every run.
  std::mt19937 random(7);
  {
    int error = 0;
    zip_t* archive = zip_open(source.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (int i = 0; i < 1000; ++i) {
      // Sounds and pictures hardly pack: stored entries of random bytes, 20 KB each.
      contents[i].resize(20 * 1024);
      for (char& c : contents[i])
        c = static_cast<char>(random());
      // Odd numbers go to snd and even ones to img, so the last entry, 999, is snd/s999, the one
      // checked after an install.
      const std::string name = (i % 2 ? "snd/s" : "img/p") + std::to_string(i);
      zip_source_t* bytes = zip_source_buffer(archive, contents[i].data(), contents[i].size(), 0);
      const zip_int64_t index = zip_file_add(archive, name.c_str(), bytes, ZIP_FL_ENC_UTF_8);
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // The archive reaches the disk only here, so it can be read for its size and checksums only
    // afterwards.
    zip_close(archive);
  }
  std::ifstream in(source, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Size, CRC-32 and MD5 are taken over the whole zip file, not over its entries.
  THSH record{"https://h/a.zip", static_cast<int64_t>(bytes.size()),
              static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                          static_cast<uInt>(bytes.size()))),
              qev::common::Md5Hex(bytes)};
  const fs::path download = root / "download.zip";
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass gets a full download in place, whatever the install before did with it; the
    // copying is kept out of the time.
    fs::copy_file(source, download, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    const std::string error =
        InstallContentArchive(download, root / "content", u"dlgs_shop", record, nullptr);
    // The file size is asked for only when no error came back, as file_size throws if the file is
    // missing.
    if (!error.empty() ||
        fs::file_size(root / "content" / "dlgs_shop" / "snd" / "s999") != contents[999].size()) {
      state.SkipWithError(error.empty() ? "the archive did not install" : error.c_str());
      break;
    }
  }
  fs::remove_all(root);
}
BENCHMARK(BM_InstallArchive)->Unit(benchmark::kMillisecond);

void BM_GetScriptUnit(benchmark::State& state) {
  TTextManager store;
  std::vector<std::u16string> lines = PackageLines(50, 1 << 20);
  for (const auto& line :
       {u"game/cards/deck.pas=3", u"unit deck;", u"procedure deal;", u"begin end;"})
    lines.emplace_back(line);
  // Unpacking happens once, before the loop, so only the lookup among the 51 files is timed.
  UnpackPackageText(lines, store);
  std::u16string text;
  for (auto _ : state) {
    // The unit's name is its path with underscores for slashes and no extension:
    // game/cards/deck.pas is found as game_cards_deck. Its three lines come back joined by CR LF,
    // with none after the last.
    if (!GetScriptUnit(store, u"game_cards_deck", text) ||
        text != u"unit deck;\r\nprocedure deal;\r\nbegin end;") {
      state.SkipWithError("the unit was not found");
      break;
    }
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_GetScriptUnit);

} // namespace
