// SHA-1 of texts the size of a window's source and of a large package, with the processor's SHA
// instructions where it has them and without, on the same text; each run checks that both give
// the same digest. Bytes per second in the figures.
#include "common/digest.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

std::string Text(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>(' ' + (i * 2654435761u >> 13) % 95);
  return text;
}

template <std::string (*Digest)(std::string_view)> void BM_Sha1(benchmark::State& state) {
  const std::string text = Text(static_cast<size_t>(state.range(0)));
  if (qev::common::Sha1Hex(text) != qev::common::Sha1HexPortable(text)) {
    state.SkipWithError("the two ways differ");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(Digest(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_TEMPLATE(BM_Sha1, qev::common::Sha1Hex)->Arg(12 << 10)->Arg(1 << 20);
BENCHMARK_TEMPLATE(BM_Sha1, qev::common::Sha1HexPortable)->Arg(12 << 10)->Arg(1 << 20);

} // namespace
