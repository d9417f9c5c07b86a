// Envelopes read from and written to their blocks in the owner's lines, and REAPER's envelope,
// point and automation-item functions over them.
#include "sim/reaper/sim_envelopes.h"

#include "sim/reaper/sim_chunk.h"
#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_handles.h"
#include "sim/reaper/sim_sends.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qev::sim {

namespace {

// Ties the key that opens an envelope's block, without its "<", to the name the API shows and
// accepts.
struct EnvelopeName {
  std::string_view Key;
  std::string_view Name;
};

constexpr EnvelopeName TrackEnvelopeNames[] = {
    {"VOLENV2", "Volume"},      {"VOLENV", "Volume (Pre-FX)"}, {"PANENV2", "Pan"},
    {"PANENV", "Pan (Pre-FX)"}, {"WIDTHENV2", "Width"},        {"WIDTHENV", "Width (Pre-FX)"},
    {"VOLENV3", "Trim Volume"}, {"MUTEENV", "Mute"},
};

constexpr EnvelopeName TakeEnvelopeNames[] = {
    {"VOLENV", "Volume"},
    {"PANENV", "Pan"},
    {"MUTEENV", "Mute"},
    {"PITCHENV", "Pitch"},
};

// A send's envelopes stand in the receiving track, after the send's AUXRECV line.
constexpr EnvelopeName SendEnvelopeNames[] = {
    {"AUXVOLENV", "Send Volume"},
    {"AUXPANENV", "Send Pan"},
    {"AUXMUTEENV", "Send Mute"},
};

// Takes a block key with or without its "<", or a display name: "<VOLENV2", "VOLENV2" and "Volume"
// all give the first track entry. Gives null when the table has neither. Callers that must accept
// only keys, or only one of the two spellings, have to check that themselves.
template <std::size_t N>
const EnvelopeName* FindEnvelopeName(const EnvelopeName (&table)[N], std::string_view name) {
  const std::string_view key = name.starts_with('<') ? name.substr(1) : name;
  for (const EnvelopeName& entry : table) {
    if (entry.Key == key || entry.Name == name) {
      return &entry;
    }
  }
  return nullptr;
}

// Where a POOLEDENVINST word stands (after the key): what GetSetAutomationItemInfo reads.
struct ItemField {
  // Desc is the attribute name the API is asked for. Part counts the words of the line from the
  // key as word 0, so D_POSITION is word 2 of ItemTemplate, the second 0-based number after the
  // pool id.
  std::string_view Desc;
  std::size_t Part;
};
constexpr ItemField ItemFields[] = {
    {"D_POOL_ID", 1},  {"D_POSITION", 2},    {"D_LENGTH", 3},   {"D_STARTOFFS", 4},
    {"D_PLAYRATE", 5}, {"D_UISEL", 6},       {"D_BASELINE", 7}, {"D_AMPLITUDE", 8},
    {"D_LOOPSRC", 9},  {"D_POOL_QNLEN", 12},
};
// A new automation item's line; word 13 is its mute.
constexpr std::string_view ItemTemplate = "POOLEDENVINST 1 0 1 0 1 0 0 1 1 0 0 1 0";

std::string NumberWord(double value) {
  return ChunkNumberText(value);
}

// The spans are offsets into `lines`, so they hold only until that text changes; look the blocks
// up again after an edit.
std::vector<SimOwnEntry> OwnBlocks(std::string_view lines) {
  std::vector<SimOwnEntry> blocks = OwnEntries(lines);
  std::erase_if(blocks, [](const SimOwnEntry& entry) { return !entry.Block; });
  return blocks;
}

// The own lines (depth 1) of an unindented block, each with its text.
std::vector<std::string_view> BlockLines(std::string_view block, std::string_view key) {
  // The opening line takes the depth to 1, so the block's own lines are those seen at depth 1 and
  // a nested block's lines, at depth 2 or more, are passed over. The results are views, so a
  // caller that reads them must keep the block's text in a variable for as long.
  std::vector<std::string_view> found;
  ChunkLineReader reader(block);
  ChunkLine line;
  int depth = 0;
  while (reader.Next(line)) {
    if (line.Kind == ChunkLineKind::Open) {
      ++depth;
    } else if (line.Kind == ChunkLineKind::Close) {
      --depth;
    } else if (depth == 1 && line.Kind == ChunkLineKind::Plain && line.Key() == key) {
      found.push_back(line.Text);
    }
  }
  return found;
}

// The block with its own lines of key `key` replaced by `lines` (where the first of them stood,
// or before the closing line). The block is unindented, with LF line ends.
std::string ReplaceBlockLines(std::string_view block, std::string_view key,
                              const std::vector<std::string>& lines) {
  // The new lines are written once, at the first line with the key, and later lines with that key
  // are dropped. With two PT lines and three new ones, the three stand where the first was and the
  // second is gone. An empty `lines` therefore removes the key from the block, and callers that
  // change one line of several must pass the others as well.
  std::string out;
  ChunkLineReader reader(block);
  ChunkLine line;
  int depth = 0;
  bool written = false;
  const auto writeNew = [&] {
    if (!written) {
      for (const std::string& text : lines) {
        out.append(text).append(1, '\n');
      }
      written = true;
    }
  };
  while (reader.Next(line)) {
    if (line.Kind == ChunkLineKind::Open) {
      // The count goes down only for a closing line, since the kind is tested first. The close of
      // a nested block takes it from 2 to 1, fails the test for 0 and is copied below like an
      // ordinary line. At the block's own close the new lines go in first, unless they were
      // written already.
      ++depth;
    } else if (line.Kind == ChunkLineKind::Close && --depth == 0) {
      writeNew();
    } else if (depth == 1 && line.Kind == ChunkLineKind::Plain && line.Key() == key) {
      writeNew();
      continue;
    }
    out.append(line.Raw);
    // A last line without a line end gets one, so that text put after the result starts on a line
    // of its own.
    if (!line.Raw.ends_with('\n')) {
      out.append(1, '\n');
    }
  }
  return out;
}

// Words 1 to 3 are time, value and shape, word 5 the selection and word 7 the tension, which is
// where ReadPoints looks for them. The tail is left out as far as it says nothing: a plain point
// has 4 words, a selected one without tension 6, and one with tension 8. Tension alone still needs
// words 4 to 6, or it would be read as something else.
std::string PointLine(const SimEnvelopePoint& point) {
  std::vector<std::string> words = {"PT", NumberWord(point.Time), NumberWord(point.Value),
                                    std::to_string(point.Shape)};
  if (point.Selected || point.Tension != 0) {
    words.insert(words.end(), {"0", point.Selected ? "1" : "0"});
  }
  if (point.Tension != 0) {
    words.insert(words.end(), {"0", NumberWord(point.Tension)});
  }
  return JoinChunkWords(words);
}

std::vector<SimEnvelopePoint> ReadPoints(std::string_view block, double offset) {
  std::vector<SimEnvelopePoint> points;
  for (const std::string_view line : BlockLines(block, "PT")) {
    // The braces fill the point in the order of its fields, tension before selection, so word 7 is
    // read ahead of word 5. `offset` moves times that are stored relative to an automation item
    // onto the project's time line.
    points.push_back({ChunkWordNumber(line, 1) + offset, ChunkWordNumber(line, 2),
                      ChunkWordInt(line, 3), ChunkWordNumber(line, 7),
                      ChunkWordNumber(line, 5) != 0});
  }
  return points;
}

std::vector<std::string> PointLines(const std::vector<SimEnvelopePoint>& points, double offset) {
  std::vector<std::string> lines;
  lines.reserve(points.size());
  // Each point is taken by value, so that moving its time leaves the caller's list alone. This
  // undoes the offset ReadPoints adds: for an item at 2, a stored time of 0.5 is read as 2.5 and
  // written as 0.5 again.
  for (SimEnvelopePoint point : points) {
    point.Time -= offset;
    lines.push_back(PointLine(point));
  }
  return lines;
}

// A chunk from an extension with its line ends made LF: a lone CR ends a line too, and the
// empty lines that leaves are dropped.
std::string NormalizeLines(std::string_view chunk) {
  // A CRLF flushes twice, at the CR with the line's text and at the LF with nothing, and the
  // second is dropped. Thus "a", CR, LF, "b" becomes two lines that both end with LF, the last one
  // included. Lines of only blanks and tabs go the same way.
  std::string out;
  std::string line;
  const auto flush = [&] {
    if (line.find_first_not_of(" \t") != std::string::npos) {
      out.append(line).append(1, '\n');
    }
    line.clear();
  };
  for (const char c : chunk) {
    if (c == '\r' || c == '\n') {
      flush();
    } else {
      line.push_back(c);
    }
  }
  flush();
  return out;
}

// An envelope has either a track or a take. From a take the project is three owners up, so the
// take's envelope relies on that whole chain being in place.
SimProject& ProjectOf(const SimEnvelope& envelope) {
  return envelope.Track() != nullptr ? envelope.Track()->Owner()
                                     : envelope.Take()->Owner().Owner().Owner();
}

// The project's pool block of automation items with that id.
std::optional<ChunkSpan> PoolBlock(SimProject& project, int poolId) {
  // Looks through the project's own lines anew on each call and compares the ID line inside each
  // pool block. A block without an ID line is passed over, and of two with the same id the first
  // counts. The span is of the raw, still indented text and is void once the project's lines
  // change.
  const std::string& lines = project.Lines().Own;
  for (const SimOwnEntry& block : OwnBlocks(lines)) {
    if (block.Key != "POOLEDENV") {
      continue;
    }
    const std::string_view text =
        std::string_view(lines).substr(block.Span.Begin, block.Span.End - block.Span.Begin);
    const std::string chunk = UnindentChunk(text);
    const std::vector<std::string_view> id = BlockLines(chunk, "ID");
    if (!id.empty() && ChunkWordInt(id.front(), 1, -1) == poolId) {
      return block.Span;
    }
  }
  return std::nullopt;
}

// A pool that the project does not have reads as an empty, unnamed one. Nothing is added to the
// project by that; the block comes into being only when the text is handed to SetPoolChunk.
std::string PoolChunk(SimProject& project, int poolId) {
  const std::optional<ChunkSpan> span = PoolBlock(project, poolId);
  if (!span) {
    return "<POOLEDENV\nID " + std::to_string(poolId) + "\nNAME \"\"\n>\n";
  }
  return UnindentChunk(
      std::string_view(project.Lines().Own).substr(span->Begin, span->End - span->Begin));
}

// Replaces the pool's block where it stands, or adds one at the end of the project's own lines, a
// step deeper than the project's opening line. The pool id is not checked against the ID line in
// `chunk`, so callers must pass text that belongs to that id.
void SetPoolChunk(SimProject& project, int poolId, std::string_view chunk) {
  SimLines& lines = project.Lines().Own;
  if (const std::optional<ChunkSpan> span = PoolBlock(project, poolId)) {
    // Taken before the replacement, as the span and the block's own indentation and line end can
    // only be read from the old text.
    const ChunkLineStyle style = StyleOf(std::string_view(lines).substr(span->Begin));
    lines.replace(span->Begin, span->End - span->Begin, IndentChunk(chunk, style));
    return;
  }
  lines += IndentChunk(chunk, StyleInside(project.Lines().Open));
}

// One more than the highest id in the project: pools 1 and 4 give 5, and a project without pools
// gives 1. Gaps are not filled.
int NewPoolId(SimProject& project) {
  int id = 0;
  const std::string& lines = project.Lines().Own;
  for (const SimOwnEntry& block : OwnBlocks(lines)) {
    if (block.Key == "POOLEDENV") {
      const std::string chunk = UnindentChunk(
          std::string_view(lines).substr(block.Span.Begin, block.Span.End - block.Span.Begin));
      for (const std::string_view line : BlockLines(chunk, "ID")) {
        id = std::max(id, ChunkWordInt(line, 1));
      }
    }
  }
  return id + 1;
}

} // namespace

// Gives an envelope that has no block in the text one that is active and visible, where the
// default chunk has both switched off. One that has a block is left alone, so its own ACT and VIS
// settings stay. Both lines are changed in the text first, so the owner's lines are written once.
void MakeEnvelopeReal(SimEnvelope& envelope) {
  if (!envelope.IsReal()) {
    std::string chunk = envelope.Chunk();
    chunk = ReplaceBlockLines(chunk, "ACT", {"ACT 1 -1"});
    envelope.SetChunk(ReplaceBlockLines(chunk, "VIS", {"VIS 1 1 1"}));
  }
}

SimEnvelopeHandles::SimEnvelopeHandles() = default;
SimEnvelopeHandles::~SimEnvelopeHandles() = default;

// For envelopes of a track or a take itself: callers pass one of the two pointers and null for the
// other, and other methods tell the two kinds apart by whether fTrack is null.
SimEnvelope::SimEnvelope(SimTrack* track, SimTake* take, std::string key)
    : SimLive(SimKind::Envelope), fTrack(track), fTake(take), fKey(std::move(key)) {}

// fTrack is the receiver because its lines hold the block, while the sending track is kept in
// fSource. The two must not be mixed up: Holder edits the receiver's text, but FindSendEnvelope
// and the parent track function go by Track(), which is the sender here.
SimEnvelope::SimEnvelope(SimTrack& receiver, int receive, SimTrack& source, std::string key)
    : SimLive(SimKind::Envelope), fTrack(&receiver), fTake(nullptr), fKey(std::move(key)),
      fReceive(receive), fSource(&source) {}

std::string SimEnvelope::Name() const {
  if (fChain != nullptr) {
    // The low 24 bits are the place in the chain and the bits above are left out of the lookup, so
    // 0x1000002 asks this chain for effect 2. If the effect or the parameter is no longer there,
    // the key serves as the name.
    const int number = FxNumber();
    const SimFx* fx = number >= 0 ? fChain->At(number & 0xFFFFFF) : nullptr;
    if (fx == nullptr || fParam < 0 || fParam >= static_cast<int>(fx->Params.size())) {
      return fKey;
    }
    return fx->Params[static_cast<std::size_t>(fParam)].Name + " / " + fx->Name;
  }
  if (fReceive >= 0) {
    const EnvelopeName* entry = FindEnvelopeName(SendEnvelopeNames, fKey);
    return entry != nullptr ? std::string(entry->Name) : fKey;
  }
  const EnvelopeName* entry = fTrack != nullptr ? FindEnvelopeName(TrackEnvelopeNames, fKey)
                                                : FindEnvelopeName(TakeEnvelopeNames, fKey);
  return entry != nullptr ? std::string(entry->Name) : fKey;
}

// The text that the block is found in and written to: a track's own lines, for a send those of the
// receiving track, or the take's text. Offsets from Block and InsertAt are offsets into this text.
SimLines& SimEnvelope::Holder() const {
  return fTrack != nullptr ? fTrack->Lines.Own : fTake->Text;
}

// The style for a block that is not there yet; one that is there is replaced in its own style.
// When the effect is gone this gives a default style, but SetChunk asks InsertAt first and does
// not come here in that case.
ChunkLineStyle SimEnvelope::HolderStyle() const {
  if (fChain != nullptr) {
    const std::optional<SimFxEnvelopePlace> place =
        FindFxEnvelopePlace(Holder(), fChain->Key(), fFxGuid);
    return place ? place->Style : ChunkLineStyle{};
  }
  return StyleInside(fTrack != nullptr ? fTrack->Lines.Open : fTake->Owner().Lines.Open);
}

namespace {

// Takes the first block with the key. Should the text hold a second one, it is neither read nor
// changed through the envelope.
std::optional<ChunkSpan> FindBlock(std::string_view lines, std::string_view key) {
  for (const SimOwnEntry& block : OwnBlocks(lines)) {
    if (block.Key == key) {
      return block.Span;
    }
  }
  return std::nullopt;
}

} // namespace

// Finds the block in the text as it is now, in one of three ways: by parameter number within its
// effect, by key among the owner's own blocks, or by key among the blocks that follow its receive.
// No place is remembered in the envelope, because an edit elsewhere in the same text may move the
// block.
std::optional<ChunkSpan> SimEnvelope::Block() const {
  if (fChain != nullptr) {
    fChain->Count(); // brings the chain up to date with its text
    const std::optional<SimFxEnvelopePlace> place =
        FindFxEnvelopePlace(Holder(), fChain->Key(), fFxGuid);
    // The conditional makes a list of its own, which the loop keeps alive. It is empty when the
    // effect is not found, so that case also ends in nothing.
    for (const auto& [param, span] : place ? place->Blocks : decltype(place->Blocks)()) {
      if (param == fParam) {
        return span;
      }
    }
    return std::nullopt;
  }
  if (fReceive < 0) {
    return FindBlock(Holder(), fKey);
  }
  const std::optional<SimReceivePlace> place = FindReceivePlace(Holder(), fReceive);
  if (!place) {
    return std::nullopt;
  }
  // Only this receive's blocks are searched. Another receive of the same track can have a block
  // with the same key, and a search of all the track's lines could take that one.
  for (const SimOwnEntry& block : place->Envelopes) {
    if (block.Key == fKey) {
      return block.Span;
    }
  }
  return std::nullopt;
}

// A new block goes to the end of the owner's lines, or to the end of its receive's part, so that
// it still belongs to that send. The two failures differ: a lost effect gives npos, but a lost
// receive gives the end of the lines, which looks like a valid place, so SetChunk tests for the
// receive itself.
std::size_t SimEnvelope::InsertAt() const {
  if (fChain != nullptr) {
    const std::optional<SimFxEnvelopePlace> place =
        FindFxEnvelopePlace(Holder(), fChain->Key(), fFxGuid);
    return place ? place->InsertAt : std::string::npos;
  }
  if (fReceive < 0) {
    return Holder().size();
  }
  const std::optional<SimReceivePlace> place = FindReceivePlace(Holder(), fReceive);
  return place ? place->End : Holder().size();
}

// A handle can exist without a block in the text. Such an envelope reads as its default chunk and
// can become real through SetChunk or MakeEnvelopeReal.
bool SimEnvelope::IsReal() const {
  return Block().has_value();
}

// What an envelope without a block reads as: inactive, hidden and without points. For an effect's
// parameter the opening line also gives the parameter number with its minimum, maximum and middle
// value. If the parameter cannot be found, these come from a default SimFxParam.
std::string SimEnvelope::DefaultChunk() const {
  if (fChain != nullptr) {
    const int number = FxNumber();
    const SimFx* fx = number >= 0 ? fChain->At(number & 0xFFFFFF) : nullptr;
    SimFxParam range;
    if (fx != nullptr && fParam >= 0 && fParam < static_cast<int>(fx->Params.size())) {
      range = fx->Params[static_cast<std::size_t>(fParam)];
    }
    return "<PARMENV " + std::to_string(fParam) + " " + NumberWord(range.Min) + " " +
           NumberWord(range.Max) + " " + NumberWord(range.Mid) +
           "\nACT 0 -1\nVIS 0 1 1\nLANEHEIGHT 0 0\nARM 0\nDEFSHAPE 0 -1 -1\n>\n";
  }
  return "<" + fKey + "\nACT 0 -1\nVIS 0 1 1\nLANEHEIGHT 0 0\nARM 0\nDEFSHAPE 0 -1 -1\n>\n";
}

// Unindented text with LF line ends, as ReplaceBlockLines needs it. Reading an envelope that has
// no block gives the default text and leaves the owner's lines as they are.
std::string SimEnvelope::Chunk() const {
  const std::string& holder = Holder();
  const std::optional<ChunkSpan> span = Block();
  if (!span) {
    return DefaultChunk();
  }
  return UnindentChunk(std::string_view(holder).substr(span->Begin, span->End - span->Begin));
}

// The tests that can refuse a chunk come before the edits, so false means the owner's text is
// unchanged. Afterwards there are three outcomes: a chunk with nothing inside removes the block,
// one for an existing block replaces it in place, and otherwise a new block is inserted.
bool SimEnvelope::SetChunk(std::string_view chunk) {
  const std::string text = NormalizeLines(chunk);
  // An empty answer from CheckChunk means that it found nothing wrong.
  if (!CheckChunk(text).empty()) {
    return false;
  }
  ChunkLineReader reader(text);
  ChunkLine line;
  int lines = 0;
  bool keyMatches = false;
  while (reader.Next(line)) {
    // The key is compared on the first line only, but the loop goes on to count the lines. An
    // envelope cannot be turned into one of another key by its chunk.
    if (lines++ == 0) {
      keyMatches = line.Kind == ChunkLineKind::Open && line.Key() == fKey;
    }
  }
  if (!keyMatches) {
    return false;
  }
  SimLines& holder = Holder();
  const std::optional<ChunkSpan> span = Block();
  // Two lines are just the opening and the closing one, such as "<VOLENV2" and ">". Without a
  // block there is nothing to erase and the call still succeeds. The handle stays usable and reads
  // as the default chunk from then on.
  if (lines <= 2) {
    // Nothing of its own: the envelope leaves the list.
    if (span) {
      holder.erase(span->Begin, span->End - span->Begin);
    }
    return true;
  }
  if (span) {
    const ChunkLineStyle style = StyleOf(std::string_view(holder).substr(span->Begin));
    holder.replace(span->Begin, span->End - span->Begin, IndentChunk(text, style));
    return true;
  }
  // Has to be asked here, as InsertAt answers with the end of the lines for a receive it cannot
  // find, and the block would then be added to a track that no longer has the send.
  if (fReceive >= 0 && !FindReceivePlace(holder, fReceive)) {
    return false; // the send is gone
  }
  if (InsertAt() == std::string::npos) {
    return false; // the effect is gone
  }
  holder.insert(InsertAt(), IndentChunk(text, HolderStyle()));
  return true;
}

// The list returned belongs to the envelope and a later call may fill it anew, so callers that
// change points copy it first. A negative `autoItem` means the envelope's own points; otherwise it
// is the place among the POOLEDENVINST lines, and one past the last gives an empty list.
const std::vector<SimEnvelopePoint>& SimEnvelope::Points(int autoItem) const {
  if (autoItem >= 0) {
    const std::string chunk = Chunk();
    const std::vector<std::string_view> items = BlockLines(chunk, "POOLEDENVINST");
    if (autoItem >= static_cast<int>(items.size())) {
      fItemPoints.clear();
      return fItemPoints;
    }
    const std::string_view item = items[static_cast<std::size_t>(autoItem)];
    SimProject& project = ProjectOf(*this);
    // The item's line names the pool (word 1) and the position (word 2), and the points come from
    // the pool. A pool point at 1 in an item at 4 is therefore read as 5. These points are read
    // again on each call, since the pool's block is in the project's lines and not in the holder.
    fItemPoints = ReadPoints(PoolChunk(project, ChunkWordInt(item, 1)), ChunkWordNumber(item, 2));
    return fItemPoints;
  }
  // Reading point after point must not read the whole block each time: the points are kept
  // with the block's text and place, and read again only when the text there is another. (The
  // points are what that text says, wherever it came from.)
  const std::string& holder = Holder();
  // The order of the tests matters: npos marks an empty cache and must not enter the sum, and
  // compare throws if its start lies past the end of the text. When lines in front of the block
  // grow or shrink, the text at the old place no longer matches and the block is looked up again.
  if (fPointsAt != std::string::npos && fPointsAt + fPointsText.size() <= holder.size() &&
      holder.compare(fPointsAt, fPointsText.size(), fPointsText) == 0) {
    return fPoints;
  }
  const std::optional<ChunkSpan> span = Block();
  if (!span) {
    // Marks the cache as empty, so the next call searches again and sees a block that was added
    // meanwhile.
    fPointsAt = std::string::npos;
    fPoints = ReadPoints(DefaultChunk(), 0);
    return fPoints;
  }
  fPointsAt = span->Begin;
  fPointsText = holder.substr(span->Begin, span->End - span->Begin);
  fPoints = ReadPoints(UnindentChunk(fPointsText), 0);
  return fPoints;
}

// Writes the whole list in the order given; sorting is up to the caller. For an automation item
// the points go into its pool, so other items of the same pool show the change too. Times are made
// relative to the item: for an item at 4, a point at 5 is stored as 1.
bool SimEnvelope::SetPoints(int autoItem, const std::vector<SimEnvelopePoint>& points) {
  const std::string chunk = Chunk();
  if (autoItem < 0) {
    return SetChunk(ReplaceBlockLines(chunk, "PT", PointLines(points, 0)));
  }
  const std::vector<std::string_view> items = BlockLines(chunk, "POOLEDENVINST");
  if (autoItem >= static_cast<int>(items.size())) {
    return false;
  }
  const std::string_view item = items[static_cast<std::size_t>(autoItem)];
  SimProject& project = ProjectOf(*this);
  const int poolId = ChunkWordInt(item, 1);
  SetPoolChunk(project, poolId,
               ReplaceBlockLines(PoolChunk(project, poolId), "PT",
                                 PointLines(points, ChunkWordNumber(item, 2))));
  return true;
}

int SimEnvelope::CountAutomationItems() const {
  return static_cast<int>(BlockLines(Chunk(), "POOLEDENVINST").size());
}

namespace {

// Makes the handle at the first request and gives the same one afterwards, whether or not the text
// has a block for it. The list owns the envelopes through unique_ptr, so a pointer handed to an
// extension stays good while the list grows. The receive test leaves out the send envelopes that a
// receiving track keeps in the same list.
template <std::size_t N>
SimEnvelope* EnvelopeOf(SimEnvelopeHandles& handles, SimTrack* track, SimTake* take,
                        const EnvelopeName (&table)[N], std::string_view name) {
  const EnvelopeName* entry = FindEnvelopeName(table, name);
  if (entry == nullptr) {
    return nullptr;
  }
  for (const auto& envelope : handles.List) {
    if (envelope->Key() == entry->Key && envelope->Receive() < 0) {
      return envelope.get();
    }
  }
  handles.List.push_back(std::make_unique<SimEnvelope>(track, take, std::string(entry->Key)));
  return handles.List.back().get();
}

// Lists the envelopes in the order of their blocks in the text. That order is what the index of
// the API functions counts, so it changes when blocks are moved.
template <std::size_t N>
std::vector<SimEnvelope*> ListedEnvelopes(std::string_view lines, SimEnvelopeHandles& handles,
                                          SimTrack* track, SimTake* take,
                                          const EnvelopeName (&table)[N]) {
  std::vector<SimEnvelope*> listed;
  for (const SimOwnEntry& block : OwnBlocks(lines)) {
    const EnvelopeName* entry = FindEnvelopeName(table, block.Key);
    // FindEnvelopeName also matches display names; this makes sure that a block is listed by its
    // key only.
    if (entry != nullptr && entry->Key == block.Key) {
      listed.push_back(EnvelopeOf(handles, track, take, table, block.Key));
    }
  }
  return listed;
}

} // namespace

// The handle lives in the receiver's list and is told apart by key, receive number and sending
// track. If receive 0 came from one track and later comes from another, the second gets a new
// handle instead of taking over the first one's. An unknown name or a negative receive gives null.
SimEnvelope* FindSendEnvelope(SimTrack& receiver, int receive, SimTrack& source,
                              std::string_view name) {
  const EnvelopeName* entry = FindEnvelopeName(SendEnvelopeNames, name);
  if (entry == nullptr || receive < 0) {
    return nullptr;
  }
  for (const auto& envelope : receiver.Envelopes.List) {
    if (envelope->Key() == entry->Key && envelope->Receive() == receive &&
        envelope->Track() == &source) {
      return envelope.get();
    }
  }
  receiver.Envelopes.List.push_back(
      std::make_unique<SimEnvelope>(receiver, receive, source, std::string(entry->Key)));
  return receiver.Envelopes.List.back().get();
}

SimEnvelope* FindTrackEnvelope(SimTrack& track, std::string_view name) {
  return EnvelopeOf(track.Envelopes, &track, nullptr, TrackEnvelopeNames, name);
}

SimEnvelope* FindTakeEnvelope(SimTake& take, std::string_view name) {
  return EnvelopeOf(take.Envelopes, nullptr, &take, TakeEnvelopeNames, name);
}

std::vector<SimEnvelope*> TrackEnvelopes(SimTrack& track) {
  // Derived again when the track's lines or any track's sends change; the handles listed live as
  // long as their owners, and a receiver that goes changes the project's sends.
  SimTrackDerived& derived = track.Derived;
  const std::uint64_t sends = ProjectSends(track.Owner()).Generation;
  // The track's version alone is not enough: its sends' envelopes stand in the receiving tracks'
  // lines, and a change there leaves this version as it was.
  if (derived.EnvelopesVersion == track.Lines.Own.Version() && derived.EnvelopesSends == sends) {
    return derived.Envelopes;
  }
  std::vector<SimEnvelope*> listed =
      ListedEnvelopes(track.Lines.Own, track.Envelopes, &track, nullptr, TrackEnvelopeNames);
  // The order is part of the result, as extensions ask by index: own envelopes, those of the Fx
  // chain, those of RecFx, then the sends' envelopes.
  for (SimFxChain* chain : {&track.Fx, &track.RecFx}) {
    const std::vector<SimEnvelope*> fx =
        FxEnvelopes(track.Envelopes, &track, nullptr, *chain, track.Lines.Own);
    listed.insert(listed.end(), fx.begin(), fx.end());
  }
  // The envelopes of the track's sends follow its own.
  const std::vector<SimSendPlace> places = TrackSends(track);
  for (const SimSendPlace& send : places) {
    const std::optional<SimReceivePlace> place =
        FindReceivePlace(send.Receiver->Lines.Own, send.Receive);
    for (const SimOwnEntry& block : place ? place->Envelopes : std::vector<SimOwnEntry>()) {
      // A block after the receive whose name is no send envelope's is kept as written, unlisted.
      if (SimEnvelope* envelope =
              FindSendEnvelope(*send.Receiver, send.Receive, track, block.Key)) {
        listed.push_back(envelope);
      }
    }
  }
  derived.Envelopes = listed;
  // Both marks are taken after the list is built. If building it moved either of them on, marks
  // from before would never match and the list would be derived again on the next call.
  derived.EnvelopesVersion = track.Lines.Own.Version();
  derived.EnvelopesSends = ProjectSends(track.Owner()).Generation;
  return listed;
}

// One version is enough here, unlike for a track: the take's own envelopes and those of its
// effects are both read from the take's text.
std::vector<SimEnvelope*> TakeEnvelopes(SimTake& take) {
  if (take.EnvelopesVersion == take.Text.Version()) {
    return take.DerivedEnvelopes;
  }
  std::vector<SimEnvelope*> listed =
      ListedEnvelopes(take.Text, take.Envelopes, nullptr, &take, TakeEnvelopeNames);
  const std::vector<SimEnvelope*> fx =
      FxEnvelopes(take.Envelopes, nullptr, &take, take.Fx, take.Text);
  listed.insert(listed.end(), fx.begin(), fx.end());
  take.DerivedEnvelopes = listed;
  take.EnvelopesVersion = take.Text.Version();
  return listed;
}

namespace {

using ext::MediaItem_Take;
using ext::MediaTrack;
using ext::ReaProject;
using ext::TrackEnvelope;

// Handles from extensions come through here before they are used. One that is not a live envelope
// turns into null, so the functions below need only a null test to refuse it.
SimEnvelope* AsEnvelope(TrackEnvelope* env) {
  auto* envelope = reinterpret_cast<SimEnvelope*>(env);
  return IsLive(envelope, SimKind::Envelope) ? envelope : nullptr;
}
TrackEnvelope* Handle(SimEnvelope* envelope) {
  return reinterpret_cast<TrackEnvelope*>(envelope);
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned one.
// Outside the list the answer is null.
TrackEnvelope* AtIndex(const std::vector<SimEnvelope*>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size())
             ? Handle(list[static_cast<std::size_t>(index)])
             : nullptr;
}

int CountTrackEnvelopesApi(MediaTrack* tr) {
  SimTrack* track = AsTrack(tr);
  return track != nullptr ? static_cast<int>(TrackEnvelopes(*track).size()) : 0;
}

TrackEnvelope* GetTrackEnvelopeApi(MediaTrack* tr, int index) {
  SimTrack* track = AsTrack(tr);
  return track != nullptr ? AtIndex(TrackEnvelopes(*track), index) : nullptr;
}

TrackEnvelope* GetTrackEnvelopeByNameApi(MediaTrack* tr, const char* name) {
  SimTrack* track = AsTrack(tr);
  // Names with "<" are refused because FindTrackEnvelope would accept them, and they are for the
  // chunk name function below. A known name gives a handle even if the track has no such envelope
  // in its text yet.
  if (track == nullptr || name == nullptr || name[0] == '<') {
    return nullptr;
  }
  return Handle(FindTrackEnvelope(*track, name));
}

TrackEnvelope* GetTrackEnvelopeByChunkNameApi(MediaTrack* tr, const char* name) {
  SimTrack* track = AsTrack(tr);
  // The other way round: only names such as "<VOLENV2" are taken here, and a plain "Volume" gives
  // null.
  if (track == nullptr || name == nullptr || name[0] != '<') {
    return nullptr;
  }
  return Handle(FindTrackEnvelope(*track, name));
}

int CountTakeEnvelopesApi(MediaItem_Take* tk) {
  SimTake* take = AsTake(tk);
  return take != nullptr ? static_cast<int>(TakeEnvelopes(*take).size()) : 0;
}

TrackEnvelope* GetTakeEnvelopeApi(MediaItem_Take* tk, int index) {
  SimTake* take = AsTake(tk);
  return take != nullptr ? AtIndex(TakeEnvelopes(*take), index) : nullptr;
}

TrackEnvelope* GetTakeEnvelopeByNameApi(MediaItem_Take* tk, const char* name) {
  SimTake* take = AsTake(tk);
  if (take == nullptr || name == nullptr || name[0] == '<') {
    return nullptr;
  }
  return Handle(FindTakeEnvelope(*take, name));
}

int CountEnvelopePointsExApi(TrackEnvelope* env, int autoItem) {
  SimEnvelope* envelope = AsEnvelope(env);
  return envelope != nullptr ? static_cast<int>(envelope->Points(autoItem).size()) : 0;
}

int CountEnvelopePointsApi(TrackEnvelope* env) {
  // -1 stands for the envelope's own points, not those of an automation item.
  return CountEnvelopePointsExApi(env, -1);
}

bool GetEnvelopePointExApi(TrackEnvelope* env, int autoItem, int index, double* time, double* value,
                           int* shape, double* tension, bool* selected) {
  SimEnvelope* envelope = AsEnvelope(env);
  if (envelope == nullptr || index < 0) {
    return false;
  }
  // Bound to the envelope's own list without a copy, which is fine as nothing here reads or
  // changes points again. Results the caller does not want may be null.
  const std::vector<SimEnvelopePoint>& points = envelope->Points(autoItem);
  if (index >= static_cast<int>(points.size())) {
    return false;
  }
  const SimEnvelopePoint& point = points[static_cast<std::size_t>(index)];
  if (time != nullptr) {
    *time = point.Time;
  }
  if (value != nullptr) {
    *value = point.Value;
  }
  if (shape != nullptr) {
    *shape = point.Shape;
  }
  if (tension != nullptr) {
    *tension = point.Tension;
  }
  if (selected != nullptr) {
    *selected = point.Selected;
  }
  return true;
}

// Stable, so that points at the same time keep their order. Two points at 1.0 with values 0 and 1
// make a jump upwards, and swapping them would make it a jump downwards.
void SortPoints(std::vector<SimEnvelopePoint>& points) {
  std::stable_sort(
      points.begin(), points.end(),
      [](const SimEnvelopePoint& a, const SimEnvelopePoint& b) { return a.Time < b.Time; });
}

bool SetEnvelopePointExApi(TrackEnvelope* env, int autoItem, int index, double* time, double* value,
                           int* shape, double* tension, bool* selected, bool* noSort) {
  SimEnvelope* envelope = AsEnvelope(env);
  if (envelope == nullptr || index < 0) {
    return false;
  }
  // A copy, since the list in the envelope must go on matching the text until SetPoints has
  // written the new one.
  std::vector<SimEnvelopePoint> points = envelope->Points(autoItem);
  if (index >= static_cast<int>(points.size())) {
    return false;
  }
  // Refers to a place in the vector, not to the point itself, so it must not be used after the
  // sort. A null argument leaves that value of the point as it was.
  SimEnvelopePoint& point = points[static_cast<std::size_t>(index)];
  if (time != nullptr) {
    point.Time = *time;
  }
  if (value != nullptr) {
    point.Value = *value;
  }
  if (shape != nullptr) {
    point.Shape = *shape;
  }
  if (tension != nullptr) {
    point.Tension = *tension;
  }
  if (selected != nullptr) {
    point.Selected = *selected;
  }
  // A null `noSort` counts as false. After the sort the point may have another index: with points
  // at 1, 2 and 3, moving the first to 5 makes it the last.
  if (noSort == nullptr || !*noSort) {
    SortPoints(points);
  }
  return envelope->SetPoints(autoItem, points);
}

bool InsertEnvelopePointExApi(TrackEnvelope* env, int autoItem, double time, double value,
                              int shape, double tension, bool selected, bool* noSort) {
  SimEnvelope* envelope = AsEnvelope(env);
  // A time that is not a number would also break the sort, which needs times that can be put in
  // order.
  if (envelope == nullptr || !std::isfinite(time) || !std::isfinite(value)) {
    return false;
  }
  // Tested before the envelope is made real, so that a refused call leaves the text alone. A
  // negative `autoItem` passes, as the count is never below 0.
  if (autoItem >= envelope->CountAutomationItems()) {
    return false;
  }
  // Must come before the points are written. SetPoints on an envelope without a block would start
  // from the default chunk and leave the new envelope inactive and hidden.
  MakeEnvelopeReal(*envelope);
  std::vector<SimEnvelopePoint> points = envelope->Points(autoItem);
  points.push_back({time, value, shape, tension, selected});
  if (noSort == nullptr || !*noSort) {
    SortPoints(points);
  }
  return envelope->SetPoints(autoItem, points);
}

bool Envelope_SortPointsExApi(TrackEnvelope* env, int autoItem) {
  SimEnvelope* envelope = AsEnvelope(env);
  if (envelope == nullptr) {
    return false;
  }
  std::vector<SimEnvelopePoint> points = envelope->Points(autoItem);
  // Points already in order are not written back, so the lines keep their version and what was
  // derived from them stays valid.
  if (std::is_sorted(points.begin(), points.end(),
                     [](const auto& a, const auto& b) { return a.Time < b.Time; })) {
    return true;
  }
  SortPoints(points);
  return envelope->SetPoints(autoItem, points);
}

int CountAutomationItemsApi(TrackEnvelope* env) {
  SimEnvelope* envelope = AsEnvelope(env);
  return envelope != nullptr ? envelope->CountAutomationItems() : 0;
}

double GetSetAutomationItemInfoApi(TrackEnvelope* env, int index, const char* desc, double value,
                                   bool isSet) {
  SimEnvelope* envelope = AsEnvelope(env);
  if (envelope == nullptr || desc == nullptr || index < 0) {
    return 0;
  }
  const auto field = std::find_if(std::begin(ItemFields), std::end(ItemFields),
                                  [&](const ItemField& f) { return f.Desc == desc; });
  if (field == std::end(ItemFields)) {
    return 0;
  }
  const std::string chunk = envelope->Chunk();
  const std::vector<std::string_view> items = BlockLines(chunk, "POOLEDENVINST");
  if (index >= static_cast<int>(items.size())) {
    return 0;
  }
  const std::string_view line = items[static_cast<std::size_t>(index)];
  if (!isSet) {
    return ChunkWordNumber(line, field->Part);
  }
  // ReplaceBlockLines swaps out the whole set of lines with the key, so the unchanged items have
  // to be passed along with the changed one or they would be lost.
  std::vector<std::string> lines(items.begin(), items.end());
  std::vector<std::string> words = SplitChunkLine(line);
  // A shorter line is filled up with "0" as far as the field. Setting D_POOL_QNLEN, word 12, on a
  // line of 10 words makes it 13 words long, with words 10 and 11 as "0".
  if (words.size() <= field->Part) {
    words.resize(field->Part + 1, "0");
  }
  words[field->Part] = NumberWord(value);
  lines[static_cast<std::size_t>(index)] = JoinChunkWords(words);
  envelope->SetChunk(ReplaceBlockLines(chunk, "POOLEDENVINST", lines));
  return value;
}

bool GetSetAutomationItemInfo_StringApi(TrackEnvelope* env, int index, const char* desc,
                                        char* value, bool isSet) {
  SimEnvelope* envelope = AsEnvelope(env);
  if (envelope == nullptr || desc == nullptr || value == nullptr || index < 0 ||
      std::string_view(desc) != "P_POOL_NAME") {
    return false;
  }
  const std::string chunk = envelope->Chunk();
  const std::vector<std::string_view> items = BlockLines(chunk, "POOLEDENVINST");
  if (index >= static_cast<int>(items.size())) {
    return false;
  }
  // The name belongs to the pool, not to the item, so setting it renames it for the other items of
  // that pool as well. `value` is the text to store when setting and the buffer to fill when
  // reading.
  SimProject& project = ProjectOf(*envelope);
  const int poolId = ChunkWordInt(items[static_cast<std::size_t>(index)], 1);
  const std::string pool = PoolChunk(project, poolId);
  if (isSet) {
    SetPoolChunk(project, poolId,
                 ReplaceBlockLines(pool, "NAME", {JoinChunkWords({"NAME", value})}));
    return true;
  }
  const std::vector<std::string_view> name = BlockLines(pool, "NAME");
  const std::optional<std::string_view> word =
      name.empty() ? std::nullopt : ChunkLineWord(name.front(), 1);
  // REAPER's buffer for this text is at least 1024 bytes.
  CopyText(word.value_or(std::string_view()), value, 1024);
  return true;
}

int InsertAutomationItemApi(TrackEnvelope* env, int poolId, double position, double length) {
  SimEnvelope* envelope = AsEnvelope(env);
  // Written as a negation so that a length that is not a number is refused together with zero and
  // negative ones.
  if (envelope == nullptr || !std::isfinite(position) || !(length > 0)) {
    return -1;
  }
  SimProject& project = ProjectOf(*envelope);
  // A negative id asks for a new pool. An id that the project has is shared with the items already
  // using it, points included, and one it does not have gets an empty pool under that very id.
  // Writing PoolChunk's text back is what creates the block.
  if (poolId < 0 || !PoolBlock(project, poolId)) {
    poolId = poolId < 0 ? NewPoolId(project) : poolId;
    SetPoolChunk(project, poolId, PoolChunk(project, poolId));
  }
  // Has to happen before the chunk is read, as the text written below is built from that reading
  // and would otherwise bring back the inactive, hidden default.
  MakeEnvelopeReal(*envelope);
  const std::string chunk = envelope->Chunk();
  const std::vector<std::string_view> items = BlockLines(chunk, "POOLEDENVINST");
  std::vector<std::string> words = SplitChunkLine(ItemTemplate);
  words[1] = std::to_string(poolId);
  words[2] = NumberWord(std::max(position, 0.0));
  words[3] = NumberWord(length);
  std::vector<std::string> lines(items.begin(), items.end());
  // Items stay in order of position.
  std::size_t at = 0;
  // Stops at the first item that starts later, so a new item goes after those at the same
  // position. With items at 0, 4 and 8, one inserted at 4 gets index 2, and the item at 8 moves
  // from 2 to 3. The index returned is the one the other item functions take as `autoItem`.
  while (at < items.size() && ChunkWordNumber(items[at], 2) <= position) {
    ++at;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), JoinChunkWords(words));
  if (!envelope->SetChunk(ReplaceBlockLines(chunk, "POOLEDENVINST", lines))) {
    return -1;
  }
  return static_cast<int>(at);
}

bool GetEnvelopeStateChunkApi(TrackEnvelope* env, char* buffer, int size, bool) {
  SimEnvelope* envelope = AsEnvelope(env);
  if (envelope == nullptr || buffer == nullptr || size <= 0) {
    return false;
  }
  CopyText(envelope->Chunk(), buffer, size);
  return true;
}

bool SetEnvelopeStateChunkApi(TrackEnvelope* env, const char* chunk, bool) {
  SimEnvelope* envelope = AsEnvelope(env);
  // The null test has to come first, since SetChunk takes a string_view, which cannot be made from
  // a null pointer.
  return envelope != nullptr && chunk != nullptr && envelope->SetChunk(chunk);
}

bool GetEnvelopeNameApi(TrackEnvelope* env, char* buffer, int size) {
  SimEnvelope* envelope = AsEnvelope(env);
  if (envelope == nullptr) {
    CopyText("", buffer, size);
    return false;
  }
  CopyText(envelope->Name(), buffer, size);
  return true;
}

void NoIndexes(int* index, int* index2) {
  if (index != nullptr) {
    *index = -1;
  }
  if (index2 != nullptr) {
    *index2 = -1;
  }
}

// An effect's parameter envelope also names the effect and the parameter.
void FxIndexes(const SimEnvelope* envelope, int* index, int* index2) {
  // Both are set to -1 first, so that a dead handle or an envelope that is not an effect's leaves
  // no stale numbers with the caller.
  NoIndexes(index, index2);
  const int fx = envelope != nullptr ? envelope->FxNumber() : -1;
  if (fx < 0) {
    return;
  }
  if (index != nullptr) {
    *index = fx;
  }
  if (index2 != nullptr) {
    *index2 = envelope->Param();
  }
}

// For a send's envelope this is the sending track, although the block stands in the receiver's
// lines. For a take's envelope it is null.
MediaTrack* Envelope_GetParentTrackApi(TrackEnvelope* env, int* index, int* index2) {
  SimEnvelope* envelope = AsEnvelope(env);
  FxIndexes(envelope, index, index2);
  return envelope != nullptr ? reinterpret_cast<MediaTrack*>(envelope->Track()) : nullptr;
}

MediaItem_Take* Envelope_GetParentTakeApi(TrackEnvelope* env, int* index, int* index2) {
  SimEnvelope* envelope = AsEnvelope(env);
  FxIndexes(envelope, index, index2);
  return envelope != nullptr ? reinterpret_cast<MediaItem_Take*>(envelope->Take()) : nullptr;
}

// Volume envelopes read in decibels; the others give no text of their own.
void Envelope_FormatValueApi(TrackEnvelope* env, double value, char* buffer, int size) {
  SimEnvelope* envelope = AsEnvelope(env);
  // Goes by the key, so VOLENV, VOLENV2, VOLENV3 and AUXVOLENV are formatted.
  if (envelope == nullptr || envelope->Key().find("VOL") == std::string::npos) {
    CopyText("", buffer, size);
    return;
  }
  char text[40];
  // The logarithm has no finite value at zero and none at all below it. Above zero the value is an
  // amplitude: 1 gives "+0.00 dB" and 0.5 gives "-6.02 dB".
  if (value <= 0) {
    std::snprintf(text, sizeof text, "-inf dB");
  } else {
    std::snprintf(text, sizeof text, "%+.2f dB", 20 * std::log10(value));
  }
  CopyText(text, buffer, size);
}

SimEnvelope* Selected(ReaProject* proj, bool trackOnly) {
  // The session keeps a bare pointer, and its envelope may have gone with its owner since it was
  // selected. Passing it through AsEnvelope turns such a pointer into null before it is used.
  SimEnvelope* envelope = AsEnvelope(Handle(Session().SelectedEnvelope));
  if (envelope == nullptr || (trackOnly && envelope->Track() == nullptr)) {
    return nullptr;
  }
  SimProject* project =
      proj != nullptr ? reinterpret_cast<SimProject*>(proj) : &Session().CurrentProject();
  // The session has one selected envelope for all projects, so it counts only for the project it
  // belongs to. A null `proj` means the current project.
  return &ProjectOf(*envelope) == project ? envelope : nullptr;
}

TrackEnvelope* GetSelectedEnvelopeApi(ReaProject* proj) {
  return Handle(Selected(proj, false));
}

TrackEnvelope* GetSelectedTrackEnvelopeApi(ReaProject* proj) {
  return Handle(Selected(proj, true));
}

void SetCursorContextApi(int mode, TrackEnvelope* env) {
  // Only mode 2 touches the selected envelope; a null or dead handle then clears the selection.
  // Modes 0 and 1 change the context and keep the selection, and other modes change nothing.
  if (mode == 2) {
    Session().SelectedEnvelope = AsEnvelope(env);
  }
  if (mode >= 0 && mode <= 2) {
    Session().CursorContext = mode;
  }
}

int GetCursorContextApi() {
  return Session().CursorContext;
}

// The simulated REAPER speaks English only.
const char* LocalizeStringApi(const char* text, const char*, int) {
  return text;
}

} // namespace

void* EnvelopeFunction(std::string_view name) {
  static const SimFunction table[] = {
      QEV_SIM_FUNCTION(CountTrackEnvelopes, CountTrackEnvelopesApi),
      QEV_SIM_FUNCTION(GetTrackEnvelope, GetTrackEnvelopeApi),
      QEV_SIM_FUNCTION(GetTrackEnvelopeByName, GetTrackEnvelopeByNameApi),
      QEV_SIM_FUNCTION(GetTrackEnvelopeByChunkName, GetTrackEnvelopeByChunkNameApi),
      QEV_SIM_FUNCTION(CountTakeEnvelopes, CountTakeEnvelopesApi),
      QEV_SIM_FUNCTION(GetTakeEnvelope, GetTakeEnvelopeApi),
      QEV_SIM_FUNCTION(GetTakeEnvelopeByName, GetTakeEnvelopeByNameApi),
      QEV_SIM_FUNCTION(CountEnvelopePoints, CountEnvelopePointsApi),
      QEV_SIM_FUNCTION(CountEnvelopePointsEx, CountEnvelopePointsExApi),
      QEV_SIM_FUNCTION(GetEnvelopePointEx, GetEnvelopePointExApi),
      QEV_SIM_FUNCTION(SetEnvelopePointEx, SetEnvelopePointExApi),
      QEV_SIM_FUNCTION(InsertEnvelopePointEx, InsertEnvelopePointExApi),
      QEV_SIM_FUNCTION(Envelope_SortPointsEx, Envelope_SortPointsExApi),
      QEV_SIM_FUNCTION(CountAutomationItems, CountAutomationItemsApi),
      QEV_SIM_FUNCTION(GetSetAutomationItemInfo, GetSetAutomationItemInfoApi),
      QEV_SIM_FUNCTION(GetSetAutomationItemInfo_String, GetSetAutomationItemInfo_StringApi),
      QEV_SIM_FUNCTION(InsertAutomationItem, InsertAutomationItemApi),
      QEV_SIM_FUNCTION(GetEnvelopeStateChunk, GetEnvelopeStateChunkApi),
      QEV_SIM_FUNCTION(SetEnvelopeStateChunk, SetEnvelopeStateChunkApi),
      QEV_SIM_FUNCTION(GetEnvelopeName, GetEnvelopeNameApi),
      QEV_SIM_FUNCTION(Envelope_GetParentTrack, Envelope_GetParentTrackApi),
      QEV_SIM_FUNCTION(Envelope_GetParentTake, Envelope_GetParentTakeApi),
      QEV_SIM_FUNCTION(Envelope_FormatValue, Envelope_FormatValueApi),
      QEV_SIM_FUNCTION(GetSelectedEnvelope, GetSelectedEnvelopeApi),
      QEV_SIM_FUNCTION(GetSelectedTrackEnvelope, GetSelectedTrackEnvelopeApi),
      QEV_SIM_FUNCTION(SetCursorContext, SetCursorContextApi),
      // Untyped in the extension's table: int GetCursorContext().
      SimFunction{"GetCursorContext", reinterpret_cast<void*>(&GetCursorContextApi)},
      QEV_SIM_FUNCTION(LocalizeString, LocalizeStringApi),
  };
  // This table comes first; names it does not have are passed on to the effect envelope functions,
  // whose answer is returned as it is.
  if (void* function = FindSimFunction(table, name)) {
    return function;
  }
  return FxEnvelopeFunction(name);
}

} // namespace qev::sim
