// The simulated REAPER's project model: tracks, items and takes over chunk lines, project tabs,
// undo history and project files.
#include "sim/reaper/sim_project.h"

#include "common/base64.h"
#include "common/filebytes.h"
#include "common/fspath.h"
#include "sim/reaper/sim_chunk.lines.h"
#include "sim/reaper/sim_midi.h"
#include "sim/reaper/sim_midieditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <unordered_map>

namespace qev::sim {

namespace {

// Addresses of the objects alive now, with their kinds. SimLive's constructor and destructor keep
// it. The map is made on first use, so it is there for the first object however early that one is
// made.
std::unordered_map<const void*, SimKind>& LiveObjects() {
  static std::unordered_map<const void*, SimKind> objects;
  return objects;
}

// Moves whenever an object is made or freed (or tracks change places), so the project's list of
// every item can be kept between calls.
std::uint64_t gObjectsEpoch = 1;

// Where an info value lives: word `Part` of the line `Key`; `Template` is the line REAPER writes
// for a new object, which also gives the value while the line is missing.
struct InfoSlot {
  // The name callers ask by. Key is the first word of the line and counts as word 0, so Part
  // starts at 1 for the first value after it.
  std::string_view Parm;
  std::string_view Key;
  std::size_t Part;
  std::string_view Template;
};

// Several names may share one line, such as the VOLPAN values; WriteSlot changes one word and
// leaves the others. Entries of one key must carry the same Template, or the first value written
// would decide what its neighbours become.
constexpr InfoSlot TrackSlots[] = {
    {"D_VOL", "VOLPAN", 1, "VOLPAN 1 0 -1 -1 1"},
    {"D_PAN", "VOLPAN", 2, "VOLPAN 1 0 -1 -1 1"},
    {"D_PANLAW", "VOLPAN", 3, "VOLPAN 1 0 -1 -1 1"},
    {"D_WIDTH", "VOLPAN", 5, "VOLPAN 1 0 -1 -1 1"},
    {"B_MUTE", "MUTESOLO", 1, "MUTESOLO 0 0 0"},
    {"I_SOLO", "MUTESOLO", 2, "MUTESOLO 0 0 0"},
    {"B_PHASE", "IPHASE", 1, "IPHASE 0"},
    {"I_FOLDERCOMPACT", "BUSCOMP", 1, "BUSCOMP 0 0 0 0 0"},
    {"B_SHOWINMIXER", "SHOWINMIX", 1, "SHOWINMIX 1 0.6667 0.5 1 0.5 0 0 0"},
    {"B_SHOWINTCP", "SHOWINMIX", 4, "SHOWINMIX 1 0.6667 0.5 1 0.5 0 0 0"},
    {"B_FREEMODE", "FREEMODE", 1, "FREEMODE 0"},
    {"I_SELECTED", "SEL", 1, "SEL 0"},
    {"I_RECARM", "REC", 1, "REC 0 0 1 0 0 0 0 0"},
    {"I_RECINPUT", "REC", 2, "REC 0 0 1 0 0 0 0 0"},
    {"I_RECMON", "REC", 3, "REC 0 0 1 0 0 0 0 0"},
    {"I_RECMODE", "REC", 4, "REC 0 0 1 0 0 0 0 0"},
    {"I_RECMONITEMS", "REC", 5, "REC 0 0 1 0 0 0 0 0"},
    {"I_NCHAN", "NCHAN", 1, "NCHAN 2"},
    {"I_FXEN", "FX", 1, "FX 1"},
    {"B_MAINSEND", "MAINSEND", 1, "MAINSEND 1 0"},
    {"C_MAINSEND_OFFS", "MAINSEND", 2, "MAINSEND 1 0"},
    {"I_PERFFLAGS", "PERF", 1, "PERF 0"},
    {"I_AUTOMODE", "AUTOMODE", 1, "AUTOMODE 0"},
    {"I_MIDIHWOUT", "MIDIOUT", 1, "MIDIOUT -1"},
    {"C_BEATATTACHMODE", "BEAT", 1, "BEAT -1"},
    {"D_PLAY_OFFSET", "PLAYOFFS", 1, "PLAYOFFS 0 1"},
    {"I_PLAY_OFFSET_FLAG", "PLAYOFFS", 2, "PLAYOFFS 0 1"},
    {"I_CUSTOMCOLOR", "PEAKCOL", 1, "PEAKCOL 16576"},
};

// B_MUTE and B_MUTE_ACTUAL are the same word here, so writing either changes both. The item's
// VOLPAN line has a template of its own, shorter than the track's.
constexpr InfoSlot ItemSlots[] = {
    {"D_POSITION", "POSITION", 1, "POSITION 0"},
    {"D_LENGTH", "LENGTH", 1, "LENGTH 1"},
    {"D_SNAPOFFSET", "SNAPOFFS", 1, "SNAPOFFS 0"},
    {"B_LOOPSRC", "LOOP", 1, "LOOP 1"},
    {"B_ALLTAKESPLAY", "ALLTAKES", 1, "ALLTAKES 0"},
    {"C_FADEINSHAPE", "FADEIN", 1, "FADEIN 1 0 0 1 0 0 0"},
    {"D_FADEINLEN", "FADEIN", 2, "FADEIN 1 0 0 1 0 0 0"},
    {"D_FADEINDIR", "FADEIN", 3, "FADEIN 1 0 0 1 0 0 0"},
    {"D_FADEINLEN_AUTO", "FADEIN", 5, "FADEIN 1 0 0 1 0 0 0"},
    {"C_FADEOUTSHAPE", "FADEOUT", 1, "FADEOUT 1 0 0 1 0 0 0"},
    {"D_FADEOUTLEN", "FADEOUT", 2, "FADEOUT 1 0 0 1 0 0 0"},
    {"D_FADEOUTDIR", "FADEOUT", 3, "FADEOUT 1 0 0 1 0 0 0"},
    {"D_FADEOUTLEN_AUTO", "FADEOUT", 5, "FADEOUT 1 0 0 1 0 0 0"},
    {"B_MUTE", "MUTE", 1, "MUTE 0 0"},
    {"B_MUTE_ACTUAL", "MUTE", 1, "MUTE 0 0"},
    {"C_MUTE_SOLO", "MUTE", 2, "MUTE 0 0"},
    {"B_UISEL", "SEL", 1, "SEL 0"},
    {"I_GROUPID", "GROUP", 1, "GROUP 0"},
    {"C_LOCK", "LOCK", 1, "LOCK 0"},
    {"C_BEATATTACHMODE", "BEAT", 1, "BEAT -1"},
    {"C_AUTOSTRETCH", "AUTOSTRETCH", 1, "AUTOSTRETCH 0"},
    {"D_VOL", "VOLPAN", 1, "VOLPAN 1 0 1 -1"},
    {"B_PHASE", "IPHASE", 1, "IPHASE 0"},
    {"I_CUSTOMCOLOR", "COLOR", 1, "COLOR 0"},
};

// In TAKEVOLPAN the pan comes before the volume, the reverse of a track's VOLPAN: a new take reads
// pan 0 from word 1 and volume 1 from word 2.
constexpr InfoSlot TakeSlots[] = {
    {"D_PAN", "TAKEVOLPAN", 1, "TAKEVOLPAN 0 1 -1"},
    {"D_VOL", "TAKEVOLPAN", 2, "TAKEVOLPAN 0 1 -1"},
    {"D_PANLAW", "TAKEVOLPAN", 3, "TAKEVOLPAN 0 1 -1"},
    {"D_STARTOFFS", "SOFFS", 1, "SOFFS 0"},
    {"D_PLAYRATE", "PLAYRATE", 1, "PLAYRATE 1 1 0 -1 0 0.0025"},
    {"B_PPITCH", "PLAYRATE", 2, "PLAYRATE 1 1 0 -1 0 0.0025"},
    {"D_PITCH", "PLAYRATE", 3, "PLAYRATE 1 1 0 -1 0 0.0025"},
    {"I_PITCHMODE", "PLAYRATE", 4, "PLAYRATE 1 1 0 -1 0 0.0025"},
    {"I_CHANMODE", "CHANMODE", 1, "CHANMODE 0"},
    {"I_CUSTOMCOLOR", "TAKECOLOR", 1, "TAKECOLOR 0"},
};

// The lines that begin a first take written without a TAKE line.
constexpr std::string_view TakeKeys[] = {"NAME",     "TAKEVOLPAN", "SOFFS",     "PLAYRATE",
                                         "CHANMODE", "GUID",       "TAKECOLOR", "SOURCE"};

// Names are compared exactly, case included. Null means that the table has no line for the name,
// and the caller chooses what that does: takes and items refuse such a write, tracks keep the
// value aside.
template <std::size_t N>
const InfoSlot* FindSlot(const InfoSlot (&slots)[N], std::string_view parm) {
  for (const InfoSlot& slot : slots) {
    if (slot.Parm == parm) {
      return &slot;
    }
  }
  return nullptr;
}

// The text of the line of key `key` among an object's own lines, before or after its children.
std::optional<std::string_view> OwnText(const SimLines& own, const SimLines* tail,
                                        std::string_view key) {
  // The lines before the children win when both parts hold the key. `tail` is null for a take,
  // whose text is one piece.
  for (const SimLines* lines : {&own, tail}) {
    if (lines == nullptr) {
      continue;
    }
    if (const std::optional<ChunkSpan> span = FindOwnLine(*lines, key)) {
      // A view into the object's text: it must not be used after that text is edited.
      return std::string_view(*lines).substr(span->Begin, span->End - span->Begin);
    }
  }
  return std::nullopt;
}

// Replaces the text of the line of key `key`, or adds the line at `insertAt` of the lines before
// the children (their end when npos) in the object's style.
void SetOwnText(SimLines& own, SimLines* tail, std::string_view key, std::string_view text,
                const ChunkLineStyle& style, std::size_t insertAt = std::string::npos) {
  // Looks for plain lines, whereas OwnText can also give the opening line of a block. A new line
  // goes into `own` even when a tail exists, so that it stands before the children.
  for (SimLines* lines : {&own, tail}) {
    if (lines == nullptr) {
      continue;
    }
    if (const std::optional<ChunkSpan> span = FindOwnPlainLine(*lines, key)) {
      lines->replace(span->Begin, span->End - span->Begin, text);
      return;
    }
  }
  InsertLine(own, insertAt, text, style);
}

// An info value as an integer; REAPER's callers may pass any Double, NaN included.
int ClampedInt(double value) {
  // NaN has to be caught first: std::clamp would hand it through, and converting it or an
  // out-of-range number to int is undefined. Fractions are cut toward zero, so 2.9 gives 2.
  return std::isnan(value) ? 0 : static_cast<int>(std::clamp(value, -1e6, 1e6));
}

std::string NumberText(double value) {
  char text[40];
  // Fourteen significant digits do not hold every double: a third becomes 0.33333333333333. That
  // is why WriteNumber keeps the number beside the text. The longest result, with sign, point and
  // exponent, fits well within the buffer.
  std::snprintf(text, sizeof text, "%.14g", value);
  return text;
}

double WordValue(std::string_view line, std::size_t part) {
  // Read in place: info values are asked for every track of a listing.
  const std::optional<std::string_view> word = ChunkLineWord(line, part);
  // The word is copied because strtod needs a terminated string. A missing word or one that is no
  // number gives 0.
  return word ? std::strtod(std::string(*word).c_str(), nullptr) : 0.0;
}

double ReadSlot(const SimLines& own, const SimLines* tail, std::string_view key, std::size_t part,
                std::string_view templateLine) {
  // The template stands in for a missing line and not for a missing word: with "VOLPAN 1 0" in the
  // text, D_WIDTH (word 5) reads 0, though the template has 1 there.
  const std::optional<std::string_view> line = OwnText(own, tail, key);
  if (line) {
    if (const std::optional<std::string_view> word = ChunkLineWord(*line, part)) {
      // The kept number is asked for with the word now in the line, the text it was stored with.
      // It is kept in `own` even when the line itself stands in the tail, and WriteNumber does the
      // same.
      if (const std::optional<double> kept = own.KeptNumber(key, part, *word)) {
        return *kept;
      }
    }
  }
  return WordValue(line.value_or(templateLine), part);
}

void WriteSlot(SimLines& own, SimLines* tail, std::string_view key, std::size_t part,
               const std::string& word, std::string_view templateLine,
               const ChunkLineStyle& style) {
  // Starts from the present line or, without one, from the template, so the other words keep their
  // values: setting word 2 to 0.5 on a track without the line writes "VOLPAN 1 0.5 -1 -1 1".
  std::vector<std::string> words = SplitChunkLine(OwnText(own, tail, key).value_or(templateLine));
  if (words.size() <= part) {
    // A line shorter than the word asked for is filled up with zeros, so the new value lands at
    // its own place.
    words.resize(part + 1, "0");
  }
  words[part] = word;
  SetOwnText(own, tail, key, JoinChunkWords(words), style);
}

// The value as REAPER keeps it: the number itself, written into the line as text.
void WriteNumber(SimLines& own, SimLines* tail, std::string_view key, std::size_t part,
                 double value, std::string_view templateLine, const ChunkLineStyle& style) {
  std::string text = NumberText(value);
  WriteSlot(own, tail, key, part, text, templateLine, style);
  // The text is moved away here, so this has to follow WriteSlot, which still needs it.
  own.KeepNumber(key, part, std::move(text), value);
}

// The first word after the key. An absent line, a line without that word and an empty value all
// give an empty string, and callers cannot tell them apart.
std::string LineWord(const SimLines& own, const SimLines* tail, std::string_view key) {
  const std::optional<std::string_view> line = OwnText(own, tail, key);
  if (!line) {
    return {};
  }
  return std::string(ChunkLineWord(*line, 1).value_or(std::string_view()));
}

} // namespace

ext::TGUID NewGuid() {
  // The seed is fixed, so a run that makes the same objects in the same order gets the same GUIDs.
  // ResetSession does not start the sequence again: a second session in the same process gets
  // further ones.
  static std::mt19937 random(20261212);
  ext::TGUID guid{};
  guid.Data1 = random();
  guid.Data2 = static_cast<std::uint16_t>(random());
  // The top four bits are set to 4, the version of a random GUID: 0xABCD becomes 0x4BCD.
  guid.Data3 = static_cast<std::uint16_t>((random() & 0x0FFF) | 0x4000);
  for (auto& byte : guid.Data4) {
    byte = static_cast<std::uint8_t>(random());
  }
  return guid;
}

std::string GuidText(const ext::TGUID& guid) {
  // The text is 38 characters with its braces and dashes, the form that ParseGuid reads back.
  char text[64];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

ext::TGUID ParseGuid(std::string_view text) {
  ext::TGUID guid{};
  unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
  const std::string copy(text);
  // Success is judged by all eleven fields being read; anything less gives the all-zero GUID. The
  // widths keep each field within its size, so the narrowing below loses nothing.
  if (std::sscanf(copy.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0],
                  &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]) != 11) {
    return guid;
  }
  guid.Data1 = d1;
  guid.Data2 = static_cast<std::uint16_t>(d2);
  guid.Data3 = static_cast<std::uint16_t>(d3);
  for (int i = 0; i < 8; ++i) {
    guid.Data4[i] = static_cast<std::uint8_t>(b[i]);
  }
  return guid;
}

namespace {

// An object's GUID from its line. REAPER gives every object a GUID when it makes or loads it and
// writes it only when it saves the object; reading it changes no text.
ext::TGUID& GuidOf(const SimLines& own, const SimLines* tail, std::string_view key,
                   ext::TGUID& cache, bool& made) {
  // A GUID in the text wins over the cached one and is read anew each time, so a change of the
  // line shows at once. The reference returned is to the cache: what a caller writes there is lost
  // on the next call while the line exists.
  const std::string text = LineWord(own, tail, key);
  if (!text.empty()) {
    cache = ParseGuid(text);
    return cache;
  }
  // `made` is set for a generated GUID alone. Without it each call would make another, and an
  // object without a GUID line would change identity between two questions.
  if (!made) {
    cache = NewGuid();
    made = true;
  }
  return cache;
}

std::unique_ptr<SimSession>& SessionHolder() {
  // Null until Session first fills it, while the SimSession constructor is still running, and for
  // a moment inside ResetSession. Code that may run at those times has to look here and test for
  // null.
  static std::unique_ptr<SimSession> session;
  return session;
}

// A reloaded project's tracks are new objects: the last touched one is gone. (The session may be
// making its first project right now, so it is not asked into being here.)
void ForgetLastTouched(const SimProject* project) {
  SimSession* session = SessionHolder().get();
  if (session != nullptr && session->LastTouched != nullptr &&
      &session->LastTouched->Owner() == project) {
    session->LastTouched = nullptr;
  }
}

// The key of a text's first block.
std::string_view BlockKey(std::string_view text) {
  // Blank lines before the block are passed over. If the first other line does not open a block,
  // the key is empty and matches no kind that is asked for.
  ChunkLineReader reader(text);
  ChunkLine line;
  while (reader.Next(line)) {
    if (line.Kind != ChunkLineKind::Blank) {
      return line.Kind == ChunkLineKind::Open ? line.Key() : std::string_view();
    }
  }
  return {};
}

// Whether a state chunk from outside is one well-formed block of that kind.
bool CheckBlock(std::string_view text, std::string_view key, std::string* error) {
  // An empty problem means a good text. The kind is compared after the structure has passed, so a
  // malformed text is reported as such and not as the wrong kind. `error` may be null when the
  // caller wants no reason.
  std::string problem = CheckChunk(text);
  if (problem.empty() && BlockKey(text) != key) {
    problem = "not a " + std::string(key) + " chunk";
  }
  if (!problem.empty() && error != nullptr) {
    *error = std::move(problem);
  }
  return problem.empty();
}

bool IsTakeKey(std::string_view key) {
  return std::find(std::begin(TakeKeys), std::end(TakeKeys), key) != std::end(TakeKeys);
}

// An item's lines cut at its take boundaries: each TAKE line (an empty lane is "TAKE NULL")
// starts a take; a first take may stand without one, starting at its first take line.
struct TakeCut {
  // The part before the first take. This and Takes are views into the text that was cut, which has
  // to outlive them.
  std::string_view Own;
  std::vector<std::string_view> Takes;
};

// For an item holding POSITION, NAME, SOURCE, TAKE, NAME, the first NAME starts take 0 and the
// TAKE line starts take 1; POSITION stays the item's own. Lines inside a block are at a greater
// depth and cut nothing, so a NAME within a SOURCE belongs to its take.
TakeCut CutTakes(std::string_view lines) {
  std::vector<std::size_t> starts;
  ChunkLineReader reader(lines);
  ChunkLine line;
  int depth = 0;
  while (reader.Next(line)) {
    if (depth == 0 && (line.Kind == ChunkLineKind::Plain || line.Kind == ChunkLineKind::Open)) {
      const std::string_view key = line.Key();
      // Once a take has begun, just a TAKE line starts another. Otherwise the SOURCE that follows
      // a NAME would be cut off as a take of its own.
      if ((line.Kind == ChunkLineKind::Plain && key == "TAKE") ||
          (starts.empty() && IsTakeKey(key))) {
        starts.push_back(static_cast<std::size_t>(line.Raw.data() - lines.data()));
      }
    }
    // Depth changes after the test above, so that a block's opening line still counts as outside:
    // a first take may start with its SOURCE block.
    if (line.Kind == ChunkLineKind::Open) {
      ++depth;
    } else if (line.Kind == ChunkLineKind::Close && depth > 0) {
      --depth;
    }
  }
  TakeCut cut;
  cut.Own = lines.substr(0, starts.empty() ? lines.size() : starts.front());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // Each take reaches to the start of the next and the last to the end, so Own and the takes
    // joined give the input back byte for byte. Without a start, everything is Own and there are
    // no takes.
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : lines.size();
    cut.Takes.push_back(lines.substr(starts[i], end - starts[i]));
  }
  return cut;
}

// The TAKE line that opens a take's lines, when it has one.
std::optional<ChunkSpan> TakeLine(std::string_view text) {
  // Just the first line that is not blank is looked at; a TAKE further down would belong to
  // another take.
  ChunkLineReader reader(text);
  ChunkLine line;
  while (reader.Next(line)) {
    if (line.Kind == ChunkLineKind::Blank) {
      continue;
    }
    if (line.Kind != ChunkLineKind::Plain || line.Key() != "TAKE") {
      return std::nullopt;
    }
    // The span covers the line's Text and not its line end: SetSelected puts back words without a
    // newline, and SetName searches for the newline from the span's end.
    const std::size_t begin = static_cast<std::size_t>(line.Text.data() - text.data());
    return ChunkSpan{begin, begin + line.Text.size()};
  }
  return std::nullopt;
}

bool TakeLineSays(std::string_view text, std::string_view word) {
  const std::optional<ChunkSpan> span = TakeLine(text);
  if (!span) {
    return false;
  }
  const std::vector<std::string> words =
      SplitChunkLine(text.substr(span->Begin, span->End - span->Begin));
  // The search starts after the key word TAKE itself, which is there because TakeLine matched it.
  return std::find(words.begin() + 1, words.end(), word) != words.end();
}

// Writes an object's text: its opening line, own lines, children, the rest and what follows it.
template <typename Children>
void WriteText(const SimText& text, const Children& children, std::string& out,
               bool withAfter = true) {
  // The parts go out in the order SplitChunk took them apart, with each child writing what follows
  // it, so unedited text comes back unchanged. `withAfter` is false for a track's own chunk: what
  // follows the track belongs to the project's text.
  out += text.Open;
  out += text.Own;
  for (const auto& child : children) {
    child->Write(out);
  }
  out += text.Tail;
  if (withAfter) {
    out += text.After;
  }
}

// Used to reserve space. It counts After even where that is not written, which costs a few spare
// bytes and nothing else.
std::size_t OwnSize(const SimText& text) {
  return text.Open.size() + text.Own.size() + text.Tail.size() + text.After.size();
}

} // namespace

std::uint64_t ObjectsEpoch() {
  return gObjectsEpoch;
}

bool IsLive(const void* address, SimKind kind) {
  // The address is looked up and not read through, so a handle to a freed object may be tested. An
  // address can be used again by a later object, though: a true answer says that an object of this
  // kind is there now, not that it is the same one.
  const auto found = LiveObjects().find(address);
  return found != LiveObjects().end() && found->second == kind;
}

SimLive::SimLive(SimKind kind) {
  // Runs before the derived object is built, so the address is listed as live while its
  // constructor is still at work.
  LiveObjects()[this] = kind;
  ++gObjectsEpoch;
}

SimLive::~SimLive() {
  LiveObjects().erase(this);
  // Freeing has to move the epoch too: AllItems keeps plain pointers and would go on giving out
  // the freed one.
  ++gObjectsEpoch;
}

// ---- sources and takes

std::optional<ChunkNode> SimSource::Node() const {
  std::string_view text = fBlock;
  // Without an owner the source has a block of its own; with one, its text is the SOURCE block in
  // the take. FlushMidi comes first, as before the other places that read the take's text whole,
  // so that events held outside it are included.
  if (fOwner != nullptr) {
    FlushMidi(*fOwner);
    text = fOwner->Text;
    const std::optional<ChunkSpan> span = FindOwnBlock(text, "SOURCE");
    if (!span) {
      return std::nullopt;
    }
    text = text.substr(span->Begin, span->End - span->Begin);
  }
  ChunkReadResult read = ReadChunk(text);
  return read.Ok ? std::optional<ChunkNode>(std::move(read.Node)) : std::nullopt;
}

const SimSource::Derived& SimSource::Read() const {
  // A source of its own never changes: version 1 marks it read.
  std::uint64_t version = 1;
  if (fOwner != nullptr) {
    FlushMidi(*fOwner);
    version = fOwner->Text.Version();
  }
  // Parsing a block is dear, so the result is kept until the take's text gets another version.
  if (fDerived.Version == version) {
    return fDerived;
  }
  const std::optional<ChunkNode> node = Node();
  // Reads `node` without testing it, so it may be called only once the block is known to have
  // parsed.
  const auto value = [&](std::string_view key) -> std::optional<double> {
    const ChunkNode* line = node->Find(key);
    if (line == nullptr) {
      return std::nullopt;
    }
    const std::vector<std::string> words = SplitChunkLine(line->Line);
    return words.size() > 1 ? std::optional<double>(std::strtod(words[1].c_str(), nullptr))
                            : std::nullopt;
  };
  // Everything is replaced at once, so a block that no longer parses leaves no old numbers behind.
  // The version is stored in that case too, and the failure is not worked out again for the same
  // text.
  fDerived = {version, node.has_value(), std::nullopt, std::nullopt, std::nullopt};
  if (node) {
    fDerived.StartPos = value("STARTPOS");
    fDerived.Length = value("LENGTH");
    fDerived.Mode = value("MODE");
  }
  return fDerived;
}

bool SimSource::Readable() const {
  return Read().Readable;
}

double SimSource::SectionValue(std::string_view key, double fallback) const {
  const Derived& derived = Read();
  // Knows three keys: whatever is neither STARTPOS nor LENGTH gets MODE, so callers must ask for
  // nothing else. The fallback serves both an unreadable block and a missing line.
  const std::optional<double>& value = key == "STARTPOS" ? derived.StartPos
                                       : key == "LENGTH" ? derived.Length
                                                         : derived.Mode;
  return value.value_or(fallback);
}

std::string SimSource::Type() const {
  if (fOwner == nullptr) {
    const std::optional<ChunkNode> node = Node();
    return node ? std::string(ChunkLineWord(node->Line, 1).value_or(std::string_view())) : "";
  }
  // Takes the type from the opening line alone: "SOURCE WAVE" gives WAVE without the block being
  // parsed. An empty string means that the take has no source.
  const std::optional<std::string_view> line = OwnText(fOwner->Text, nullptr, "SOURCE");
  if (!line) {
    return {};
  }
  return std::string(ChunkLineWord(*line, 1).value_or(std::string_view()));
}

SimTake::SimTake(SimItem& owner)
    : SimLive(SimKind::Take), fOwner(&owner), fSource(std::make_unique<SimSource>(*this)) {
  // The effects edit the take's own text through this pointer, so a take must stay at its address.
  // SimItem holds its takes by unique_ptr, and growing that list does not move them.
  Fx.Text = &Text;
}

// Found by a search, since a take does not store its number; takes before it may go. -1 means that
// its item does not hold it.
int SimTake::Index() const {
  const auto& takes = fOwner->Takes;
  for (std::size_t i = 0; i < takes.size(); ++i) {
    if (takes[i].get() == this) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool SimTake::IsEmpty() const {
  return TakeLineSays(Text, "NULL");
}

bool SimTake::IsSelected() const {
  return TakeLineSays(Text, "SEL");
}

void SimTake::SetSelected(bool selected) {
  const std::optional<ChunkSpan> span = TakeLine(Text);
  // A first take without a TAKE line cannot carry the mark. Nothing is lost by that: SimItem::Read
  // makes take 0 the active one when no take is marked.
  if (!span || IsSelected() == selected) {
    return;
  }
  std::vector<std::string> words =
      SplitChunkLine(std::string_view(Text).substr(span->Begin, span->End - span->Begin));
  // Old marks go before one is added, so the word stands there at most once. Other words stay:
  // "TAKE NULL" becomes "TAKE NULL SEL".
  std::erase(words, "SEL");
  if (selected) {
    words.emplace_back("SEL");
  }
  Text.replace(span->Begin, span->End - span->Begin, JoinChunkWords(words));
}

std::string SimTake::Name() const {
  return LineWord(Text, nullptr, "NAME");
}

void SimTake::SetName(std::string_view name) {
  // A new NAME line goes first among the take's lines, after its TAKE line.
  const std::optional<ChunkSpan> take = TakeLine(Text);
  // The place is just past the newline that ends the TAKE line, the end of the text if that line
  // has none, and 0 if there is no TAKE line. In front of the TAKE line the name would be cut off
  // as part of the take before. An existing NAME line is replaced where it stands.
  const std::size_t first = take ? Text.find('\n', take->End) : std::string::npos;
  const std::size_t at = !take ? 0 : first == std::string::npos ? Text.size() : first + 1;
  SetOwnText(Text, nullptr, "NAME", JoinChunkWords({"NAME", std::string(name)}),
             StyleInside(fOwner->Lines.Open), at);
}

double SimTake::Info(std::string_view parm) const {
  // Worked out from the take's place and stored in no line; SetInfo has no slot for it and refuses
  // it.
  if (parm == "IP_TAKENUMBER") {
    return Index();
  }
  const InfoSlot* slot = FindSlot(TakeSlots, parm);
  return slot != nullptr ? ReadSlot(Text, nullptr, slot->Key, slot->Part, slot->Template) : 0.0;
}

bool SimTake::SetInfo(std::string_view parm, double value) {
  const InfoSlot* slot = FindSlot(TakeSlots, parm);
  if (slot == nullptr) {
    return false;
  }
  WriteNumber(Text, nullptr, slot->Key, slot->Part, value, slot->Template,
              StyleInside(fOwner->Lines.Open));
  return true;
}

ext::TGUID& SimTake::Guid() {
  return GuidOf(Text, nullptr, "GUID", fGuid, fGuidMade);
}

namespace {

// A value that a chunk word written on one line gives back unchanged.
bool FitsOneWord(std::string_view value) {
  // The cast matters where char is signed: the bytes of UTF-8 letters would be negative and pass
  // for control characters. Tabs and line ends count as control characters.
  const bool control = std::any_of(value.begin(), value.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  // A word is quoted with a mark that it does not contain; once all three kinds occur in it, none
  // is left.
  const bool allQuotes = value.find('"') != std::string_view::npos &&
                         value.find('\'') != std::string_view::npos &&
                         value.find('`') != std::string_view::npos;
  return !control && !allQuotes;
}

// The EXT block among a take's lines, read; an empty one when the take has none.
ChunkNode ReadExtBlock(std::string_view text, std::optional<ChunkSpan>& span) {
  // `span` is set even when the block is found but cannot be read, so SetExtValue then writes over
  // that block instead of adding a second EXT beside it.
  span = FindOwnBlock(text, "EXT");
  if (span) {
    ChunkReadResult read = ReadChunk(text.substr(span->Begin, span->End - span->Begin));
    if (read.Ok) {
      return std::move(read.Node);
    }
  }
  return ChunkNode{"EXT", true, {}};
}

bool IsEntryOf(const ChunkNode& entry, std::string_view key) {
  const std::optional<std::string_view> word = ChunkLineWord(entry.Line, 0);
  return word && *word == key;
}

} // namespace

std::optional<std::string> SimTake::ExtValue(std::string_view key) const {
  std::optional<ChunkSpan> span;
  const ChunkNode block = ReadExtBlock(Text, span);
  // An entry takes one of two forms: a line with key and value, or a block named by the key whose
  // lines are base64. The first entry of the key decides, and no entry at all gives nullopt,
  // unlike an empty value.
  for (const ChunkNode& entry : block.Children) {
    if (!IsEntryOf(entry, key)) {
      continue;
    }
    if (!entry.Block) {
      return std::string(ChunkLineWord(entry.Line, 1).value_or(std::string_view()));
    }
    // The lines are joined before decoding because SetExtValue cuts the encoded text at a fixed
    // width, without regard to its meaning.
    std::string encoded;
    for (const ChunkNode& line : entry.Children) {
      encoded += line.Line;
    }
    return common::Base64Decode(encoded);
  }
  return std::nullopt;
}

void SimTake::SetExtValue(std::string_view key, std::string_view value) {
  std::optional<ChunkSpan> span;
  ChunkNode block = ReadExtBlock(Text, span);
  // The old entry goes first, whichever form it has, so a value that changes form does not leave
  // its former self to be found. An empty value is still written as an entry, unlike in
  // SetExtState, where it removes the key.
  std::erase_if(block.Children, [&](const ChunkNode& entry) { return IsEntryOf(entry, key); });
  if (FitsOneWord(value)) {
    block.Children.push_back(
        ChunkNode{QuoteChunkWord(key) + ' ' + QuoteChunkWord(value), false, {}});
  } else {
    ChunkNode entry{QuoteChunkWord(key), true, {}};
    const std::string encoded = common::Base64Encode(value);
    // Eighty characters to a line: 200 encoded characters become lines of 80, 80 and 40.
    for (std::size_t at = 0; at < encoded.size(); at += 80) {
      entry.Children.push_back(ChunkNode{encoded.substr(at, 80), false, {}});
    }
    block.Children.push_back(std::move(entry));
  }
  const std::string written =
      IndentChunk(WriteChunk(block, ChunkIndent::None), StyleInside(fOwner->Lines.Open));
  if (span) {
    Text.replace(span->Begin, span->End - span->Begin, written);
    return;
  }
  // A text without a final line end would otherwise run into the block's opening line.
  if (!Text.empty() && Text.back() != '\n') {
    Text += StyleInside(fOwner->Lines.Open).Eol;
  }
  Text += written;
}

// ---- items

SimItem::SimItem(SimTrack& owner) : SimLive(SimKind::Item), fOwner(&owner) {}

int SimItem::Index() const {
  const auto& items = fOwner->Items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].get() == this) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void SimItem::Read(std::string_view block) {
  // An item holds no blocks of its own kind: every line up to its closing line is its own.
  const ChunkParts parts = SplitChunk(block, "\n");
  // CutTakes sees the lines between the item's opening and closing line; its views point into
  // `block`, and the texts are copied into the item and its takes below.
  const TakeCut cut = CutTakes(parts.Own);
  Lines.Open = parts.Open;
  Lines.Own = cut.Own;
  Lines.Tail = parts.Tail;
  // Takes keep their handles by position, as REAPER keeps the takes of an item it reloads.
  Takes.resize(std::min(Takes.size(), cut.Takes.size()));
  while (Takes.size() < cut.Takes.size()) {
    Takes.push_back(std::make_unique<SimTake>(*this));
  }
  // Without a marked take the first one is active; if several are marked, the last of them wins.
  ActiveTake = 0;
  for (std::size_t i = 0; i < cut.Takes.size(); ++i) {
    Takes[i]->Text = cut.Takes[i];
    // Events kept from the old text must not outlive it, or they would no longer match the source
    // just read.
    Takes[i]->Midi.reset();
    if (Takes[i]->IsSelected()) {
      ActiveTake = static_cast<int>(i);
    }
  }
}

void SimItem::Write(std::string& out) const {
  out += Lines.Open;
  out += Lines.Own;
  for (const auto& take : Takes) {
    // Events not yet in the take's text are put there first, so that what is written is the item's
    // present state. This is why items do not go through WriteText, which knows nothing of takes.
    FlushMidi(*take);
    out += take->Text;
  }
  out += Lines.Tail;
  out += Lines.After;
}

std::size_t SimItem::TextSize() const {
  std::size_t size = OwnSize(Lines);
  for (const auto& take : Takes) {
    // Flushed here as well, because the flush may change the length that is being counted.
    FlushMidi(*take);
    size += take->Text.size();
  }
  return size;
}

std::string SimItem::Chunk() const {
  std::string raw;
  raw.reserve(TextSize());
  Write(raw);
  return UnindentChunk(raw);
}

bool SimItem::SetChunk(std::string_view text, std::string* error) {
  // The check comes before anything is changed, so a refused chunk leaves the item and its takes
  // as they were.
  if (!CheckBlock(text, "ITEM", error)) {
    return false;
  }
  std::string raw;
  raw.reserve(TextSize());
  Write(raw);
  // The new text is given together with the old so that its indentation can follow what stood
  // there before. Read then keeps the handles of takes that still have a place.
  Read(IndentChunkLike(raw, text, StyleOfLevel(Lines.Open, Lines.Own)));
  return true;
}

double SimItem::Info(std::string_view parm) const {
  if (parm == "I_CURTAKE") {
    return ActiveTake;
  }
  if (parm == "IP_ITEMNUMBER") {
    return Index();
  }
  const InfoSlot* slot = FindSlot(ItemSlots, parm);
  return slot != nullptr ? ReadSlot(Lines.Own, &Lines.Tail, slot->Key, slot->Part, slot->Template)
                         : 0.0;
}

bool SimItem::SetInfo(std::string_view parm, double value) {
  if (parm == "I_CURTAKE") {
    const int take = ClampedInt(value);
    // A number outside the takes changes nothing: with two takes, 0 and 1 are accepted. An item
    // without takes refuses every number.
    if (take < 0 || take >= static_cast<int>(Takes.size())) {
      return false;
    }
    ActiveTake = take;
    // Every take is set and not just the new one, so the mark leaves the old take. The marks are
    // what Read finds the active take by when the text is loaded again.
    for (std::size_t i = 0; i < Takes.size(); ++i) {
      Takes[i]->SetSelected(static_cast<int>(i) == take);
    }
    return true;
  }
  const InfoSlot* slot = FindSlot(ItemSlots, parm);
  if (slot == nullptr) {
    return false;
  }
  WriteNumber(Lines.Own, &Lines.Tail, slot->Key, slot->Part, value, slot->Template,
              StyleInside(Lines.Open));
  return true;
}

SimTake& SimItem::AddTake() {
  // The first take is written without a TAKE line, as CutTakes accepts it: its NAME line starts
  // it. Later ones need the TAKE line to be told apart.
  std::string text = Takes.empty() ? "" : "TAKE\n";
  text += "NAME \"\"\nGUID " + GuidText(NewGuid()) + "\n";
  Takes.push_back(std::make_unique<SimTake>(*this));
  Takes.back()->Text = IndentChunk(text, StyleInside(Lines.Open));
  // The new take does not become the active one. The reference stays good while further takes are
  // added, because the list holds pointers.
  return *Takes.back();
}

// ---- tracks

SimTrack::SimTrack(SimProject& owner, bool master)
    : SimLive(SimKind::Track), fOwner(&owner), fMaster(master) {
  // Both effect chains work in the same text, the track's lines before its items, and are told
  // apart by their blocks. The pointers require the track to stay at its address.
  Fx.Text = &Lines.Own;
  RecFx.Text = &Lines.Own;
}

int SimTrack::Index() const {
  return fMaster ? -1 : fOwner->IndexOf(*this);
}

void SimTrack::Read(std::string_view block) {
  // Items are cut out as children, so lines inside them, such as their own SEL or MUTE, are not
  // taken for the track's.
  const ChunkParts parts = SplitChunk(block, "ITEM");
  Lines.Open = parts.Open;
  Lines.Own = parts.Own;
  Lines.Tail = parts.Tail;
  // Items are made anew on each read, unlike an item's takes: any SimItem pointer held across a
  // SetChunk, an undo or a redo of this track is dead afterwards.
  Items.clear();
  Items.reserve(parts.Children.size());
  for (std::size_t i = 0; i < parts.Children.size(); ++i) {
    Items.push_back(std::make_unique<SimItem>(*this));
    Items.back()->Read(parts.Children[i]);
    // Text between one item and the next is kept with the item before it and written back there.
    Items.back()->Lines.After = parts.After[i];
  }
}

void SimTrack::Write(std::string& out) const {
  WriteText(Lines, Items, out);
}

std::size_t SimTrack::TextSize() const {
  std::size_t size = OwnSize(Lines);
  for (const auto& item : Items) {
    size += item->TextSize();
  }
  return size;
}

std::string SimTrack::Chunk() const {
  std::string raw;
  raw.reserve(TextSize());
  WriteText(Lines, Items, raw, false);
  return UnindentChunk(raw);
}

bool SimTrack::SetChunk(std::string_view text, std::string* error) {
  // Refused before anything is touched. After a good chunk the track itself is still the same
  // object, and its items are new ones.
  if (!CheckBlock(text, "TRACK", error)) {
    return false;
  }
  std::string raw;
  raw.reserve(TextSize());
  WriteText(Lines, Items, raw, false);
  Read(IndentChunkLike(raw, text, StyleOfLevel(Lines.Open, Lines.Own)));
  return true;
}

double SimTrack::Info(std::string_view parm) const {
  if (parm == "IP_TRACKNUMBER") {
    // Counts from 1, so the first track gives 1. A track that its project does not hold gives 0,
    // and the master -1.
    return fMaster ? -1 : Index() + 1;
  }
  if (parm == "I_FOLDERDEPTH") {
    // ISBUS 1 1 opens a folder; ISBUS 2 -n closes n of them.
    const double kind = ReadSlot(Lines.Own, &Lines.Tail, "ISBUS", 1, "ISBUS 0 0");
    return kind == 1   ? 1
           : kind == 2 ? ReadSlot(Lines.Own, &Lines.Tail, "ISBUS", 2, "ISBUS 0 0")
                       : 0;
  }
  if (const InfoSlot* slot = FindSlot(TrackSlots, parm)) {
    return ReadSlot(Lines.Own, &Lines.Tail, slot->Key, slot->Part, slot->Template);
  }
  // Values set under a name without a slot; one never set reads as 0.
  const auto found = fUnmapped.find(parm);
  return found != fUnmapped.end() ? found->second : 0.0;
}

bool SimTrack::SetInfo(std::string_view parm, double value) {
  if (parm == "IP_TRACKNUMBER") {
    return false;
  }
  const ChunkLineStyle style = StyleInside(Lines.Open);
  if (parm == "I_FOLDERDEPTH") {
    // A depth of 1 writes "ISBUS 1 1", 0 writes "ISBUS 0 0" and -2 writes "ISBUS 2 -2", which
    // closes two folders. Depths above 1 open nothing: they get kind 0 and read back as 0.
    const int depth = ClampedInt(value);
    const int kind = depth == 1 ? 1 : depth < 0 ? 2 : 0;
    WriteSlot(Lines.Own, &Lines.Tail, "ISBUS", 1, NumberText(kind), "ISBUS 0 0", style);
    WriteSlot(Lines.Own, &Lines.Tail, "ISBUS", 2, NumberText(depth > 0 ? 1 : depth), "ISBUS 0 0",
              style);
    return true;
  }
  if (const InfoSlot* slot = FindSlot(TrackSlots, parm)) {
    WriteNumber(Lines.Own, &Lines.Tail, slot->Key, slot->Part, value, slot->Template, style);
    return true;
  }
  // Any other name is accepted and kept in memory alone: it is in no chunk, so it does not reach a
  // saved file or an undo state.
  fUnmapped[std::string(parm)] = value;
  return true;
}

std::string SimTrack::Name() const {
  return LineWord(Lines.Own, &Lines.Tail, "NAME");
}

void SimTrack::SetName(std::string_view name) {
  // Position 0 puts a new NAME line first in the track.
  SetOwnText(Lines.Own, &Lines.Tail, "NAME", JoinChunkWords({"NAME", std::string(name)}),
             StyleInside(Lines.Open), 0);
}

ext::TGUID& SimTrack::Guid() {
  return GuidOf(Lines.Own, &Lines.Tail, "TRACKID", fGuid, fGuidMade);
}

SimItem& SimTrack::AddItem(double position, double length) {
  auto item = std::make_unique<SimItem>(*this);
  item->Read(IndentChunk("<ITEM\nPOSITION 0\nSNAPOFFS 0\nLENGTH 1\nLOOP 1\nALLTAKES 0\nSEL 0\n"
                         "IGUID " +
                             GuidText(NewGuid()) + "\n>\n",
                         StyleInside(Lines.Open)));
  // Set through SetInfo rather than written into the text above, so that the exact doubles are
  // kept beside their rounded words.
  item->SetInfo("D_POSITION", position);
  item->SetInfo("D_LENGTH", length);
  // Items stay in order of position, as REAPER keeps them.
  auto at = std::find_if(Items.begin(), Items.end(),
                         [&](const auto& other) { return other->Info("D_POSITION") > position; });
  return **Items.insert(at, std::move(item));
}

void SimTrack::DeleteItem(SimItem& item) {
  // Frees the item, so neither `item` nor its takes may be used after this.
  std::erase_if(Items, [&](const auto& held) { return held.get() == &item; });
}

// ---- projects

namespace {

constexpr std::string_view NewProjectText = "<REAPER_PROJECT 0.1 \"7.0/qev-sim\" 0\n"
                                            "  TEMPO 120 4 4\n"
                                            "  CURSOR 0\n"
                                            "  SELECTION 0 0\n"
                                            "  SELECTION2 0 0\n"
                                            ">\n";

// The values agree with the templates in TrackSlots, so a new track and one whose chunk lacks a
// line read the same. Keep the two in step. InsertTrack fills in the "{}".
constexpr std::string_view NewTrackLines[] = {"NAME \"\"",
                                              "PEAKCOL 16576",
                                              "BEAT -1",
                                              "AUTOMODE 0",
                                              "VOLPAN 1 0 -1 -1 1",
                                              "MUTESOLO 0 0 0",
                                              "IPHASE 0",
                                              "PLAYOFFS 0 1",
                                              "ISBUS 0 0",
                                              "BUSCOMP 0 0 0 0 0",
                                              "SHOWINMIX 1 0.6667 0.5 1 0.5 0 0 0",
                                              "FREEMODE 0",
                                              "SEL 0",
                                              "REC 0 0 1 0 0 0 0 0",
                                              "NCHAN 2",
                                              "FX 1",
                                              "TRACKID {}",
                                              "PERF 0",
                                              "MIDIOUT -1",
                                              "MAINSEND 1 0"};

} // namespace

SimProject::SimProject() : SimLive(SimKind::Project) {
  // The built-in text is well formed, so the error is not looked at. Going through Load gives a
  // new project its undo base as well.
  std::string error;
  Load(NewProjectText, error);
}

SimProject::~SimProject() = default;

bool SimProject::Read(std::string_view text, std::string& error) {
  // A byte-order mark (Windows editors write one) is kept, and read past.
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  const std::string_view mark = text.starts_with(ByteOrderMark) ? ByteOrderMark : "";
  // CheckChunk and SplitChunk then see text that starts with the block; the mark is put back in
  // front of the opening line below, so Save writes it again.
  text.remove_prefix(mark.size());
  if (std::string problem = CheckChunk(text); !problem.empty()) {
    error = std::move(problem);
    return false;
  }
  if (BlockKey(text) != "REAPER_PROJECT") {
    error = "not a REAPER project";
    return false;
  }
  // Only now, with the text known to be good, is the old content given up.
  const ChunkParts parts = SplitChunk(text, "TRACK");
  // The tracks are built beside the old ones, which stay in place until everything has been read.
  std::vector<std::unique_ptr<SimTrack>> tracks;
  tracks.reserve(parts.Children.size());
  for (std::size_t i = 0; i < parts.Children.size(); ++i) {
    tracks.push_back(std::make_unique<SimTrack>(*this, false));
    tracks.back()->Read(parts.Children[i]);
    tracks.back()->Lines.After = parts.After[i];
  }
  // Has to run before Tracks and fMaster are replaced: it asks the last touched track for its
  // owner, and that track is freed further down.
  ForgetLastTouched(this);
  fLines = SimText{std::string(mark) + std::string(parts.Open),
                   SimLines(std::string(parts.Own)),
                   SimLines(std::string(parts.Tail)),
                   {}};
  Tracks = std::move(tracks);
  // The master is not taken from the file but made empty, so its values come from the templates.
  // Save writes Tracks alone, so changes to the master do not last beyond the next load.
  fMaster = std::make_unique<SimTrack>(*this, true);
  fMaster->Read("<TRACK\n>\n");
  fMaster->SetName("MASTER");
  return true;
}

void SimProject::StartHistory(std::string base) {
  // The state that undoing the first change returns to. An undo block still open is forgotten with
  // the old history.
  fBaseState = std::move(base);
  fUndo.clear();
  fUndoPos = 0;
  fUndoDepth = 0;
}

bool SimProject::Load(std::string_view text, std::string& error) {
  // A text that cannot be read leaves both the content and the undo history as they were.
  if (!Read(text, error)) {
    return false;
  }
  StartHistory(std::string(text));
  return true;
}

std::string SimProject::Save() const {
  // Sizes are added up first so that a large project is written into one allocation.
  std::size_t size = OwnSize(fLines);
  for (const auto& track : Tracks) {
    size += track->TextSize();
  }
  std::string out;
  out.reserve(size);
  WriteText(fLines, Tracks, out);
  return out;
}

bool SimProject::LoadFile(const std::string& path, std::string& error) {
  // Files above MaxChunkBytes are turned away here, before any parsing.
  common::TReadResult read = common::ReadRegularFile(common::PathFromUtf8(path), MaxChunkBytes);
  if (!read.Bytes) {
    error = std::move(read.Error);
    return false;
  }
  if (!Read(*read.Bytes, error)) {
    error = path + ": " + error;
    return false;
  }
  // The text read is the project before its first change: it is kept rather than written anew.
  StartHistory(std::move(*read.Bytes));
  FileName = path;
  return true;
}

bool SimProject::SaveFile(const std::string& path, std::string& error) {
  if (const common::TWriteResult written =
          common::WriteFileReplacing(common::PathFromUtf8(path), Save());
      !written) {
    error = written.Error;
    return false;
  }
  // The name changes only after the write has succeeded, so a failed save leaves the project tied
  // to its former file. The undo history is not touched by saving.
  FileName = path;
  return true;
}

SimTrack& SimProject::InsertTrack(int index) {
  auto track = std::make_unique<SimTrack>(*this, false);
  const std::string guid = GuidText(NewGuid());
  std::string text = "<TRACK " + guid + "\n";
  for (const std::string_view line : NewTrackLines) {
    // The track's opening line and its TRACKID carry the same GUID; the second is what Restore
    // finds the track by.
    text += line == "TRACKID {}" ? "TRACKID " + guid : std::string(line);
    text += '\n';
  }
  track->Read(IndentChunk(text + ">\n", StyleInside(fLines.Open)));
  // Out-of-range places are drawn in: among five tracks -3 inserts at 0 and 99 at the end.
  const std::size_t at = std::min(static_cast<std::size_t>(std::max(index, 0)), Tracks.size());
  return **Tracks.insert(Tracks.begin() + static_cast<std::ptrdiff_t>(at), std::move(track));
}

void SimProject::DeleteTrack(SimTrack& track) {
  // Cleared before the track is freed, so the session does not keep a pointer to it.
  if (Session().LastTouched == &track) {
    Session().LastTouched = nullptr;
  }
  std::erase_if(Tracks, [&](const auto& held) { return held.get() == &track; });
}

int SimProject::IndexOf(const SimTrack& track) const {
  // Asking every track's number must not cost the square of the count: a track keeps where it
  // was last found, and the first miss after the list changed renumbers every track at once.
  if (track.fIndexHint < Tracks.size() && Tracks[track.fIndexHint].get() == &track) {
    return static_cast<int>(track.fIndexHint);
  }
  int found = -1;
  for (std::size_t i = 0; i < Tracks.size(); ++i) {
    Tracks[i]->fIndexHint = i;
    if (Tracks[i].get() == &track) {
      found = static_cast<int>(i);
    }
  }
  return found;
}

const std::vector<SimItem*>& SimProject::AllItems() const {
  // Asking for every item by number must not rebuild the list each time.
  if (fAllItemsEpoch != gObjectsEpoch) {
    fAllItems.clear();
    for (const auto& track : Tracks) {
      for (const auto& item : track->Items) {
        fAllItems.push_back(item.get());
      }
    }
    fAllItemsEpoch = gObjectsEpoch;
  }
  return fAllItems;
}

void SimProject::TracksMoved() {
  // Moving pointers within Tracks makes and frees no object, so the epoch would stay and AllItems
  // would keep the old order. Code that reorders tracks has to call this.
  ++gObjectsEpoch;
}

double SimProject::HeaderValue(std::string_view key, std::size_t part, double fallback) const {
  const std::optional<std::string_view> line = OwnText(fLines.Own, &fLines.Tail, key);
  // The key may also belong to a block, whose opening line holds no such value; that counts as
  // missing. The fallback stands for a missing line: a line that is too short gives 0.
  return line && !line->starts_with('<') ? ReadSlot(fLines.Own, &fLines.Tail, key, part, *line)
                                         : fallback;
}

void SimProject::SetHeaderValue(std::string_view key, std::size_t part, double value,
                                std::string_view templateLine) {
  WriteNumber(fLines.Own, &fLines.Tail, key, part, value, templateLine, StyleInside(fLines.Open));
}

namespace {

// The project's EXTSTATE block: where it stands and what it holds.
struct ExtStateBlock {
  // Null when no readable block was found; SetExtState then adds a new one.
  SimLines* Lines = nullptr;
  ChunkSpan Span;
  ChunkNode Node{"EXTSTATE", true, {}};
};

template <typename Text> ExtStateBlock FindExtState(Text& own, Text& tail) {
  ExtStateBlock found;
  for (auto* lines : {&own, &tail}) {
    const std::optional<ChunkSpan> span = FindOwnBlock(*lines, "EXTSTATE");
    if (!span) {
      continue;
    }
    ChunkReadResult read =
        ReadChunk(std::string_view(*lines).substr(span->Begin, span->End - span->Begin));
    if (read.Ok) {
      // The const overload path of ExtState also passes here, which is why a cast is needed; it
      // only reads. SetExtState, which writes through this pointer, passes lines that it may
      // change.
      found.Lines = const_cast<SimLines*>(lines);
      found.Span = *span;
      found.Node = std::move(read.Node);
    }
    return found;
  }
  return found;
}

} // namespace

namespace {

// A value of several lines is kept as a block of its own, one "|" line per line of the value
// (lines read back are joined with CR LF, the line end such texts have on Windows).
ChunkNode ValueLines(std::string_view key, std::string_view value) {
  ChunkNode node{QuoteChunkWord(key), true, {}};
  std::size_t start = 0;
  // The comparison includes the end, so a value that ends in a line break gets a last empty line:
  // "a" and a newline give "|a" and "|". Without it the break would be lost on reading back.
  while (start <= value.size()) {
    std::size_t end = value.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      end = value.size();
    }
    node.Children.push_back(
        ChunkNode{"|" + std::string(value.substr(start, end - start)), false, {}});
    // CR LF is one line end. Taken as two, it would put an empty line after every line of the
    // value.
    if (end < value.size() && value[end] == '\r' && end + 1 < value.size() &&
        value[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
  return node;
}

std::string JoinValueLines(const ChunkNode& block) {
  std::string value;
  for (const ChunkNode& line : block.Children) {
    // The second test is for a value whose first lines are empty: the text so far is still empty,
    // yet a break is due. So "|" and "|a" give a line break followed by "a".
    if (!value.empty() || &line != &block.Children.front()) {
      value += "\r\n";
    }
    value += line.Line.starts_with("|") ? line.Line.substr(1) : line.Line;
  }
  return value;
}

} // namespace

std::string SimProject::ExtState(std::string_view section, std::string_view key) const {
  // A missing block comes back as an empty node, so the loop finds nothing and the answer is an
  // empty string, the same as for an unknown section or key.
  const ExtStateBlock state = FindExtState(fLines.Own, fLines.Tail);
  for (const ChunkNode& block : state.Node.Children) {
    const std::vector<std::string> head = SplitChunkLine(block.Line);
    if (head.empty() || head[0] != section) {
      continue;
    }
    for (const ChunkNode& line : block.Children) {
      const std::vector<std::string> words = SplitChunkLine(line.Line);
      // The block form is tested first, since its opening line holds the key and no value.
      if (line.Block && !words.empty() && words[0] == key) {
        return JoinValueLines(line);
      }
      if (words.size() > 1 && words[0] == key) {
        return words[1];
      }
    }
  }
  return {};
}

void SimProject::SetExtState(std::string_view section, std::string_view key,
                             std::string_view value) {
  ExtStateBlock state = FindExtState(fLines.Own, fLines.Tail);
  ChunkNode* block = nullptr;
  for (ChunkNode& candidate : state.Node.Children) {
    const std::vector<std::string> head = SplitChunkLine(candidate.Line);
    if (!head.empty() && head[0] == section) {
      block = &candidate;
    }
  }
  if (block == nullptr) {
    state.Node.Children.push_back(ChunkNode{QuoteChunkWord(section), true, {}});
    // Taken after the push, which may move the children. The list of sections must not grow again
    // while `block` is in use.
    block = &state.Node.Children.back();
  }
  // An empty key empties the whole section but leaves its block standing, whatever the value is.
  if (key.empty()) {
    block->Children.clear();
  } else {
    // Removed before the new value is added, so a key has one entry even when it changes between
    // line and block. An empty value adds nothing, which deletes the key.
    std::erase_if(block->Children, [&](const ChunkNode& line) {
      const std::vector<std::string> words = SplitChunkLine(line.Line);
      return !words.empty() && words[0] == key;
    });
    if (value.find_first_of("\r\n") != std::string_view::npos) {
      block->Children.push_back(ValueLines(key, value));
    } else if (!value.empty()) {
      block->Children.push_back(
          ChunkNode{QuoteChunkWord(key) + ' ' + QuoteChunkWord(value), false, {}});
    }
  }
  const std::string written =
      IndentChunk(WriteChunk(state.Node, ChunkIndent::None), StyleInside(fLines.Open));
  if (state.Lines == nullptr) {
    // A new block goes at the end of the lines before the tracks, inside the project's own block.
    fLines.Own += written;
    return;
  }
  state.Lines->replace(state.Span.Begin, state.Span.End - state.Span.Begin, written);
}

void SimProject::EndUndoBlock(std::string_view description) {
  // Blocks may be nested: at depth 2 the call lowers it to 1 and returns, and at depth 1 it
  // reaches 0 and the point is added. A call without an open block adds a point as well.
  if (fUndoDepth > 0 && --fUndoDepth > 0) {
    return;
  }
  AddUndoPoint(description);
}

void SimProject::AddUndoPoint(std::string_view description) {
  // Inside an open block single points are dropped; the outermost EndUndoBlock records the whole
  // as one.
  if (fUndoDepth > 0) {
    return;
  }
  // A new change ends the redo branch: with five points and two of them undone, the last two go
  // and the new one becomes the fourth. Each point holds the whole project as text, taken after
  // its change.
  fUndo.resize(fUndoPos);
  fUndo.push_back({std::string(description), Save()});
  fUndoPos = fUndo.size();
}

const char* SimProject::CanUndo() const {
  // The last applied point is the one Undo takes back. The pointer is into the history and is good
  // until that changes; null means there is nothing to undo.
  return fUndoPos > 0 ? fUndo[fUndoPos - 1].Description.c_str() : nullptr;
}

const char* SimProject::CanRedo() const {
  return fUndoPos < fUndo.size() ? fUndo[fUndoPos].Description.c_str() : nullptr;
}

bool SimProject::Undo() {
  if (fUndoPos == 0) {
    return false;
  }
  --fUndoPos;
  // Each state is the project after its change, so undoing point 2 restores the state of point 1,
  // and undoing point 1 restores the base.
  Restore(fUndoPos == 0 ? fBaseState : fUndo[fUndoPos - 1].State);
  return true;
}

bool SimProject::Redo() {
  if (fUndoPos >= fUndo.size()) {
    return false;
  }
  // The point at fUndoPos is the first one undone; it is restored before the position steps past
  // it.
  Restore(fUndo[fUndoPos].State);
  ++fUndoPos;
  return true;
}

namespace {

std::string TrackIdOf(const SimTrack& track) {
  return LineWord(track.Lines.Own, &track.Lines.Tail, "TRACKID");
}

std::string TrackIdOf(std::string_view block) {
  // Items are split off first, so just the track's own lines are searched. The pieces are copied
  // because LineWord works on SimLines.
  const ChunkParts parts = SplitChunk(block, "ITEM");
  const SimLines own{std::string(parts.Own)};
  const SimLines tail{std::string(parts.Tail)};
  return LineWord(own, &tail, "TRACKID");
}

} // namespace

// As REAPER undoes: the tracks that exist before and after keep their handles (found again by
// their TRACKID, by position where a track has none), and their state is read back into them; the
// others go or come. The last touched track stays while it exists.
void SimProject::Restore(const std::string& state) {
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  std::string_view text = state;
  const std::string_view mark = text.starts_with(ByteOrderMark) ? ByteOrderMark : "";
  text.remove_prefix(mark.size());
  // Everything that can fail is tested here: from the next steps on, the tracks have been moved
  // out of the project and returning early would lose them.
  if (!CheckChunk(text).empty() || BlockKey(text) != "REAPER_PROJECT") {
    return;
  }
  const ChunkParts parts = SplitChunk(text, "TRACK");
  std::vector<std::unique_ptr<SimTrack>> old = std::move(Tracks);
  std::vector<std::unique_ptr<SimTrack>> tracks;
  tracks.reserve(parts.Children.size());
  for (std::size_t i = 0; i < parts.Children.size(); ++i) {
    const std::string_view block = parts.Children[i];
    const std::string id = TrackIdOf(block);
    auto kept = std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<SimTrack>& t) {
      // A track already taken leaves null in `old`, so no track is used for two blocks; a second
      // block with the same id gets a new one.
      return t != nullptr && !id.empty() && TrackIdOf(*t) == id;
    });
    // The position counts only when neither side has an id. A track that has one is never handed
    // to a block without it.
    if (kept == old.end() && id.empty() && i < old.size() && old[i] != nullptr &&
        TrackIdOf(*old[i]).empty()) {
      kept = old.begin() + static_cast<std::ptrdiff_t>(i);
    }
    if (kept != old.end()) {
      tracks.push_back(std::move(*kept));
    } else {
      tracks.push_back(std::make_unique<SimTrack>(*this, false));
    }
    // Read makes the items anew, so it is the tracks' handles that last through an undo, not those
    // of their items.
    tracks.back()->Read(block);
    tracks.back()->Lines.After = parts.After[i];
  }
  SimSession* session = SessionHolder().get();
  if (session != nullptr && session->LastTouched != nullptr) {
    // What is left in `old` are the tracks without a place in the restored state; they are freed
    // when this function returns, so the pointer has to go now. The master is not part of the
    // state and stays as it is.
    for (const auto& gone : old) {
      if (gone.get() == session->LastTouched) {
        session->LastTouched = nullptr;
      }
    }
  }
  fLines = SimText{std::string(mark) + std::string(parts.Open),
                   SimLines(std::string(parts.Own)),
                   SimLines(std::string(parts.Tail)),
                   {}};
  Tracks = std::move(tracks);
  // A restore that only changes the order of kept tracks still has to invalidate the lists kept by
  // epoch.
  TracksMoved();
}

// ---- the session

SimSession::SimSession() {
  Tabs.push_back(std::make_unique<SimProject>());
  // Each setting has a whole number and a real one; ConfigVar picks which of the two counts, by
  // name. The two transient settings use the second.
  fConfig = {{"miditicksperbeat", {960, 0}},
             {"autoxfade", {1, 0}},
             {"projripedit", {0, 0}},
             {"projtimemode", {0, 0}},
             {"vzoom2", {4, 0}},
             {"projmeasoffs", {0, 0}},
             {"transientthreshold", {0, -17}},
             {"transientsensitivity", {0, 0.5}}};
}

SimProject& SimSession::NewTab() {
  Tabs.push_back(std::make_unique<SimProject>());
  Current = static_cast<int>(Tabs.size()) - 1;
  return *Tabs.back();
}

void SimSession::CloseTab(int index) {
  if (index < 0 || index >= static_cast<int>(Tabs.size())) {
    return;
  }
  Tabs.erase(Tabs.begin() + index);
  // There is at least one tab at all times, so CurrentProject has something to give: closing the
  // last one puts a new empty project in its place, with Current at 0.
  if (Tabs.empty()) {
    Tabs.push_back(std::make_unique<SimProject>());
  }
  Current = std::min(Current, static_cast<int>(Tabs.size()) - 1);
}

int SimSession::TabOf(const SimProject* project) const {
  for (std::size_t i = 0; i < Tabs.size(); ++i) {
    if (Tabs[i].get() == project) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void* SimSession::ConfigVar(std::string_view name, int& size) {
  const auto found = fConfig.find(name);
  if (found == fConfig.end()) {
    size = 0;
    return nullptr;
  }
  // The caller gets a pointer into the stored value and its size, 8 for a double and 4 for an int,
  // and can change the setting through it. A new setting of real type must be named here too, or
  // its unused int would be given out.
  const bool real = name == "transientthreshold" || name == "transientsensitivity";
  size = real ? 8 : 4;
  return real ? static_cast<void*>(&found->second.second) : &found->second.first;
}

SimSession& Session() {
  auto& session = SessionHolder();
  if (!session) {
    // The holder is filled after the constructor returns. Anything that the constructor runs must
    // therefore not call Session, which would start building another one.
    session = std::make_unique<SimSession>();
  }
  return *session;
}

void ResetSession() {
  ResetMidiEditor();
  SessionHolder().reset();
  ResetSimFxCatalogue();
  // Made at once, so a fresh session with one empty project is there after a reset. All objects of
  // the old one have been freed, and handles to them are no longer live.
  Session();
}

} // namespace qev::sim
