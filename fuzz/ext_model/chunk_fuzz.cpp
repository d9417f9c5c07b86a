// Feeds arbitrary bytes to the chunk reader, to a project load, and to the object model's
// chunk-line helpers: nothing may crash, a refused text must leave the project as it was, and a
// chunk written back must read back the same.
#include "extension/model/reatakes.h"
#include "extension/model/ureaper.h"
#include "fuzz/fuzz_target.h"
#include "sim/reaper/sim_chunk.h"
#include "sim/reaper/sim_project.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace chunk_fuzz {

using namespace qev;

QEV_FUZZ_TARGET(fuzz_ext_model_chunk, const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const sim::ChunkReadResult read = sim::ReadChunk(text);
  if (read.Ok) {
    const std::string written = sim::WriteChunk(read.Node);
    const sim::ChunkReadResult again = sim::ReadChunk(written);
    if (!again.Ok || sim::WriteChunk(again.Node) != written) {
      std::abort();
    }
  }

  static sim::SimProject project;
  const std::string before = project.Save();
  std::string error;
  if (!project.Load(text, error) && project.Save() != before) {
    std::abort();
  }
  for (const auto& track : project.Tracks) {
    if (!track->SetChunk(track->Chunk())) {
      std::abort();
    }
  }

  // The chunk-line helpers with a key and value number taken from the input's first bytes.
  const std::string_view key = text.substr(0, std::min<std::size_t>(size, 8));
  const int n = size > 0 ? data[0] % 6 : 0;
  (void)ext::reaper::GetChunkValue(text, key, n, "default");
  (void)ext::reaper::SetChunkValue(text, key, n, "value", size > 1 ? data[1] : 1);
  for (const ext::TTake::TPart part : ext::TTake::FindTakeParts(text)) {
    if (part.Begin > part.End || part.End > size) {
      std::abort();
    }
  }
  return 0;
}

} // namespace chunk_fuzz
