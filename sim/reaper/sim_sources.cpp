/*
 * Makes MIDI sources that stand outside any take, swaps them with a take's source and frees them.
 * The session's OwnSources list owns each such source, and being in that list is what allows a
 * source to be set or destroyed. Setting one moves it from the list into the take and writes its
 * block into the take's text, while a former source that was handed out goes into the list with
 * the block cut from that text. Both places hold sources by pointer, so a handle keeps its address
 * through these moves.
 */
#include "sim/reaper/sim_sources.h"

#include "common/filebytes.h"
#include "extension/host/reapersdk.h"
#include "sim/reaper/sim_chunk.lines.h"
#include "sim/reaper/sim_midifile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

namespace qev::sim {

namespace {

// 64 * 1,048,576 = 67,108,864 bytes, passed as the limit when a MIDI file is read.
constexpr std::size_t MaxMidiFileBytes = 64u << 20;

// Matches by address, not by content. An end() result means the list does not own the source, and
// the callers turn that into a refusal.
std::vector<std::unique_ptr<SimSource>>::iterator FindOwn(const SimSource& source) {
  auto& own = Session().OwnSources;
  return std::find_if(own.begin(), own.end(), [&](const auto& s) { return s.get() == &source; });
}

// The block's lines, each put at `indent` more and ended with `eol`.
std::string Indented(std::string_view block, std::string_view indent, std::string_view eol) {
  std::string out;
  // The last line gets a line end even if the block has none: "a\r\nb" with an indent of two
  // spaces and "\n" becomes "  a\n  b\n".
  while (!block.empty()) {
    const std::size_t feed = block.find('\n');
    std::string_view line = block.substr(0, feed);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    out.append(indent).append(line).append(eol);
    block = feed == std::string_view::npos ? std::string_view() : block.substr(feed + 1);
  }
  return out;
}

// A MIDI source's block holding `events`.
std::string MidiBlock(const SimMidiEvents& events) {
  return "<SOURCE MIDI\n  HASDATA 1 " + std::to_string(events.Ticks) + " QN\n" +
         WriteMidiEvents(events, "  ") + ">\n";
}

ext::PCM_source* CreateFromType(const char* type) {
  // Null is caught here because a string_view must not be built from a null pointer.
  SimSource* source = type != nullptr ? SimSources::CreateFromType(type) : nullptr;
  return reinterpret_cast<ext::PCM_source*>(source);
}

ext::PCM_source* CreateFromFileEx(const char* path, bool noMidiImport) {
  SimSource* source = path != nullptr ? SimSources::CreateFromFile(path, noMidiImport) : nullptr;
  return reinterpret_cast<ext::PCM_source*>(source);
}

void DestroySource(ext::PCM_source* handle) {
  auto* source = reinterpret_cast<SimSource*>(handle);
  if (handle != nullptr && IsLive(source, SimKind::Source) && !SimSources::Destroy(*source)) {
    std::fprintf(stderr, "qev-sim: PCM_Source_Destroy of a take's current source refused\n");
  }
}

} // namespace

SimSource* SimSources::CreateFromFile(const std::string& path, bool noMidiImport) {
  const std::filesystem::path file = std::filesystem::u8path(path);
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The extension is compared in lower case, so "A.MID" passes. With noMidiImport the answer is
  // null before the file is read.
  if (noMidiImport || (extension != ".mid" && extension != ".midi")) {
    return nullptr;
  }
  const std::optional<std::string> bytes = common::ReadFileBytes(file, MaxMidiFileBytes);
  SimMidiFile midi;
  std::string error;
  if (!bytes || !ReadMidiFile(*bytes, midi, error)) {
    // Only a file that was read but could not be parsed is reported here.
    if (bytes) {
      std::fprintf(stderr, "qev-sim: %s: %s\n", path.c_str(), error.c_str());
    }
    return nullptr;
  }
  auto& own = Session().OwnSources;
  own.push_back(std::make_unique<SimSource>(MidiBlock(midi.Events), midi.Seconds));
  return own.back().get();
}

SimSource* SimSources::CreateFromType(std::string_view type) {
  if (type != "MIDI") {
    return nullptr;
  }
  auto& own = Session().OwnSources;
  own.push_back(std::make_unique<SimSource>(MidiBlock(SimMidiEvents{}), std::nullopt));
  return own.back().get();
}

bool SimSources::SetTakeSource(SimTake& take, SimSource& source) {
  auto& own = Session().OwnSources;
  const auto found = FindOwn(source);
  if (found == own.end()) {
    return false;
  }
  // Ownership leaves the list before the entry is erased; otherwise the erase would free the
  // source about to be set.
  std::unique_ptr<SimSource> incoming = std::move(*found);
  own.erase(found);
  // The events kept apart reach the text before the old block is taken out.
  FlushMidi(take);
  // A take without a readable block never handed its source out: nobody could destroy it.
  const bool handedOut = take.Source().Readable();
  // handedOut has to be settled before this edit, since the block it asks about is replaced below.
  std::string& text = take.Text.Edit();
  const std::optional<ChunkSpan> span = FindOwnBlock(text, "SOURCE");
  std::string oldBlock;
  // The take's own style serves only when there is no block to replace; otherwise the old block's
  // indent and line ends carry over.
  ChunkLineStyle style = StyleOf(text);
  if (span) {
    oldBlock = text.substr(span->Begin, span->End - span->Begin);
    style = StyleOf(oldBlock);
    text.replace(span->Begin, span->End - span->Begin,
                 Indented(incoming->fBlock, style.Indent, style.Eol));
  } else {
    text += Indented(incoming->fBlock, style.Indent, style.Eol);
  }
  take.Text.Edit(); // a new version for what was derived from the old text
  take.Midi.reset();
  // The previous source keeps its block and now belongs to the caller.
  std::unique_ptr<SimSource> previous = std::move(take.fSource);
  // If this is skipped, `previous` still owns the old source and frees it on return.
  if (handedOut) {
    previous->fOwner = nullptr;
    previous->fBlock = std::move(oldBlock);
    previous->fDerived = {};
    own.push_back(std::move(previous));
  }
  incoming->fOwner = &take;
  // The block now lives in the take's text, so the source's own copy is dropped.
  incoming->fBlock.clear();
  incoming->fDerived = {};
  take.fSource = std::move(incoming);
  return true;
}

bool SimSources::Destroy(SimSource& source) {
  auto& own = Session().OwnSources;
  const auto found = FindOwn(source);
  if (found == own.end()) {
    return false;
  }
  own.erase(found);
  return true;
}

void* SourceFunction(std::string_view name) {
  if (name == "PCM_Source_CreateFromFileEx") {
    return reinterpret_cast<void*>(
        static_cast<decltype(ext::TReaperApi::PCM_Source_CreateFromFileEx)>(&CreateFromFileEx));
  }
  if (name == "PCM_Source_CreateFromType") {
    return reinterpret_cast<void*>(
        static_cast<decltype(ext::TReaperApi::PCM_Source_CreateFromType)>(&CreateFromType));
  }
  if (name == "PCM_Source_Destroy") {
    return reinterpret_cast<void*>(
        static_cast<decltype(ext::TReaperApi::PCM_Source_Destroy)>(&DestroySource));
  }
  return nullptr;
}

} // namespace qev::sim
