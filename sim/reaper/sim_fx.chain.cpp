// An effect chain kept in its owner's chunk text: read again whenever the block's text changed,
// written back one entry at a time, so the lines the simulated REAPER does not model stay as read.
#include "sim/reaper/sim_fx.h"

#include "sim/reaper/sim_chunk.h"
#include "sim/reaper/sim_chunk.lines.h"
#include "sim/reaper/sim_project.h"

#include <algorithm>
#include <cstdlib>

namespace qev::sim {

namespace {

// The name of an effect's opening line in the form the catalogue uses. Insert writes a JS effect
// without its prefix, so it is put back here: `<JS "Volume Adjustment" ""` gives "JS: Volume
// Adjustment". A word that already begins with "JS:" stays as it is.
std::string EntryName(const ChunkLine& line) {
  const std::string word(ChunkLineWord(line.Text, 1).value_or(std::string_view()));
  if (line.Key() == "JS" && word.rfind("JS:", 0) != 0) {
    return "JS: " + word;
  }
  return word;
}

// The entry's line of that key with word `part` replaced, its indentation and line end kept.
void SetEntryWord(std::string& raw, std::string_view key, std::size_t part,
                  std::string_view value) {
  ChunkLineReader reader(raw);
  ChunkLine line;
  while (reader.Next(line)) {
    if (line.Kind != ChunkLineKind::Plain || line.Key() != key) {
      continue;
    }
    std::vector<std::string> words = SplitChunkLine(line.Text);
    // A line that is too short is filled up with zeros first: setting part 2 of "BYPASS 0" to "1"
    // gives "BYPASS 0 1".
    words.resize(std::max(words.size(), part + 1), "0");
    words[part] = std::string(value);
    // line.Text is a view into raw, so its offset must be taken before the replace. The replace
    // may move raw's buffer under the reader, hence the return right after it.
    const std::size_t begin = static_cast<std::size_t>(line.Text.data() - raw.data());
    raw.replace(begin, line.Text.size(), JoinChunkWords(words));
    return;
  }
}

// Empty both when no plain line has the key and when the line has no such word; callers treat the
// two alike.
std::string EntryWord(std::string_view raw, std::string_view key, std::size_t part) {
  ChunkLineReader reader(raw);
  ChunkLine line;
  while (reader.Next(line)) {
    if (line.Kind == ChunkLineKind::Plain && line.Key() == key) {
      return std::string(ChunkLineWord(line.Text, part).value_or(std::string_view()));
    }
  }
  return {};
}

} // namespace

void SimFxChain::Sync() {
  if (Text == nullptr || fSyncedVersion == Text->Version()) {
    return;
  }
  fSyncedVersion = Text->Version();
  const std::optional<ChunkSpan> span = FindOwnBlock(*Text, fKey);
  const std::string_view block =
      span ? std::string_view(*Text).substr(span->Begin, span->End - span->Begin)
           : std::string_view();
  // The text also changes outside this block. If the block itself reads the same, the entries and
  // their effects stand and need no new split.
  if (fHasBlock == span.has_value() && block == fSynced) {
    return;
  }
  fHasBlock = span.has_value();
  fSynced = std::string(block);
  fHead.clear();
  fTail.clear();
  std::vector<TEntry> entries;
  std::vector<std::string> names;
  ChunkLineReader reader(fSynced);
  ChunkLine line;
  int depth = 0;
  while (reader.Next(line)) {
    // Only a BYPASS line directly inside the block starts an entry; one nested deeper belongs to
    // the entry around it.
    if (depth == 1 && line.Kind == ChunkLineKind::Plain && line.Key() == "BYPASS") {
      entries.push_back({});
      names.emplace_back();
    }
    if (line.Kind == ChunkLineKind::Open) {
      if (depth == 1 && !names.empty() && names.back().empty()) {
        names.back() = EntryName(line);
      }
      ++depth;
    }
    // The depth falls on every closing line, but only the one that ends the whole block goes to
    // fTail. An effect's own closing line brings it from 2 to 1 and stays in the entry.
    const bool closing = line.Kind == ChunkLineKind::Close && --depth == 0;
    if (closing || depth <= 0) {
      fTail += line.Raw;
    } else if (entries.empty()) {
      fHead += line.Raw;
    } else {
      entries.back().Raw += line.Raw;
    }
  }
  // Each entry finds the effect it held before by its FXID; one without FXID takes the next
  // effect that had none.
  std::vector<std::unique_ptr<SimFx>> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string id = EntryWord(entries[i].Raw, "FXID", 1);
    auto match = std::find_if(fFx.begin(), fFx.end(), [&](const std::unique_ptr<SimFx>& fx) {
      return fx && (id.empty() ? fx->GuidText.empty() : fx->GuidText == id);
    });
    std::unique_ptr<SimFx> fx;
    if (match != fFx.end()) {
      fx = std::move(*match);
      // A matched effect leaves fFx, so two entries with the same FXID cannot share it. Whatever
      // remains in fFx is destroyed below, and pointers to it end there.
      fFx.erase(match);
    } else {
      fx = std::make_unique<SimFx>(MakeSimFx(names[i]));
      fx->GuidText = id;
      // Without an FXID the effect gets a fresh Guid but keeps GuidText empty, because the next
      // Sync pairs such entries by that emptiness.
      fx->Guid = id.empty() ? NewGuid() : ParseGuid(id);
    }
    entries[i].Fx = fx.get();
    kept.push_back(std::move(fx));
  }
  fFx = std::move(kept);
  fEntries = std::move(entries);
}

int SimFxChain::Count() {
  Sync();
  return static_cast<int>(fEntries.size());
}

SimFx* SimFxChain::At(int index) {
  Sync();
  if (index < 0 || index >= static_cast<int>(fEntries.size())) {
    return nullptr;
  }
  return fEntries[static_cast<std::size_t>(index)].Fx;
}

int SimFxChain::IndexOf(const SimFx* fx) {
  Sync();
  for (std::size_t i = 0; i < fEntries.size(); ++i) {
    if (fEntries[i].Fx == fx) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// At must run first: it syncs and checks the range, which makes the direct access to fEntries
// valid. The file stores the opposite sense, so a missing word counts as enabled.
bool SimFxChain::Enabled(int index) {
  return At(index) != nullptr &&
         EntryWord(fEntries[static_cast<std::size_t>(index)].Raw, "BYPASS", 1) != "1";
}

bool SimFxChain::SetEnabled(int index, bool on) {
  if (At(index) == nullptr) {
    return false;
  }
  SetEntryWord(fEntries[static_cast<std::size_t>(index)].Raw, "BYPASS", 1, on ? "0" : "1");
  Write();
  return true;
}

bool SimFxChain::Offline(int index) {
  return At(index) != nullptr &&
         EntryWord(fEntries[static_cast<std::size_t>(index)].Raw, "BYPASS", 2) == "1";
}

bool SimFxChain::SetOffline(int index, bool on) {
  if (At(index) == nullptr) {
    return false;
  }
  SetEntryWord(fEntries[static_cast<std::size_t>(index)].Raw, "BYPASS", 2, on ? "1" : "0");
  Write();
  return true;
}

int SimFxChain::LastSel() {
  Sync();
  const std::string word = EntryWord(fHead, "LASTSEL", 1);
  return word.empty() ? 0 : std::atoi(word.c_str());
}

// Gives the chain an empty block in memory only. A Sync before Write finds no block in the text
// and drops the head again.
std::string& SimFxChain::EnsureBlock() {
  Sync();
  if (!fHasBlock) {
    fHead = "<" + fKey + "\nSHOW 0\nLASTSEL 0\nDOCKED 0\n";
    fTail = ">\n";
    fHasBlock = true;
    fSyncedVersion = 0; // ahead of the text until written
  }
  return fHead;
}

int SimFxChain::Insert(SimFx fx, int index) {
  EnsureBlock();
  if (fx.GuidText.empty()) {
    fx.Guid = NewGuid();
    fx.GuidText = GuidText(fx.Guid);
  }
  const bool js = fx.Name.rfind("JS: ", 0) == 0;
  const std::string entry = "BYPASS 0 0 0\n<" + std::string(js ? "JS " : "VST ") +
                            QuoteChunkWord(js ? fx.Name.substr(4) : fx.Name) +
                            (js ? " \"\"" : " sim.dll 0 \"\"") + "\n>\nFXID " + fx.GuidText +
                            "\nWAK 0 0\n";
  // Count syncs and may so discard the head made above; Put calls EnsureBlock once more before it
  // inserts. An index that is negative or past the end appends.
  const int at = index < 0 || index > Count() ? Count() : index;
  Put(std::make_unique<SimFx>(std::move(fx)), entry, at);
  return at;
}

std::unique_ptr<SimFx> SimFxChain::Remove(int index, std::string* entry) {
  if (At(index) == nullptr) {
    return nullptr;
  }
  // Stays valid only until the next Sync, which replaces fEntries, so nothing up to the erase may
  // sync.
  const auto at = fEntries.begin() + index;
  if (entry != nullptr) {
    *entry = at->Raw;
  }
  // Ownership leaves fFx before Write, whose Sync would otherwise destroy the effect as one
  // without an entry.
  std::unique_ptr<SimFx> fx;
  for (auto& owned : fFx) {
    if (owned.get() == at->Fx) {
      fx = std::move(owned);
    }
  }
  std::erase(fFx, nullptr);
  fEntries.erase(at);
  Write();
  return fx;
}

void SimFxChain::Put(std::unique_ptr<SimFx> fx, std::string entry, int index) {
  EnsureBlock();
  // Uses the size of fEntries and not Count(), whose Sync could drop a block that is not written
  // yet.
  const int at = std::clamp(index, 0, static_cast<int>(fEntries.size()));
  fEntries.insert(fEntries.begin() + at, TEntry{std::move(entry), fx.get()});
  // The effect must be in fFx before Write: its Sync looks there for the owner of the entry's FXID
  // and would make a new effect if it found none.
  fFx.push_back(std::move(fx));
  Write();
}

std::string SimFxChain::Entry(int index) {
  return At(index) != nullptr ? fEntries[static_cast<std::size_t>(index)].Raw : std::string();
}

void SimFxChain::Write() {
  if (Text == nullptr) {
    return;
  }
  std::string block = fHead;
  for (const TEntry& entry : fEntries) {
    block += entry.Raw;
  }
  block += fTail;
  // A block of our own making takes its place's indentation; one read keeps its own.
  const std::optional<ChunkSpan> span = FindOwnBlock(*Text, fKey);
  if (span) {
    Text->replace(span->Begin, span->End - span->Begin, block);
  } else {
    const ChunkLineStyle style = StyleOf(*Text);
    block = IndentChunk(block, style);
    if (!Text->empty() && Text->back() != '\n') {
      Text->push_back('\n');
    }
    Text->append(block);
  }
  // Forgetting the synced state makes Sync split the block again as it now stands in the text,
  // indentation included. The effects survive this through their FXIDs.
  fSynced.clear();
  fHasBlock = false;
  fSyncedVersion = 0;
  Sync();
}

} // namespace qev::sim
