// The simulated REAPER's project model: tracks, items and takes over chunk lines, project tabs,
// undo history and project files.
#include "sim/reaper/sim_project.h"

#include "common/filebytes.h"
#include "common/fspath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <unordered_map>

namespace qev::sim {

namespace {

std::unordered_map<const void*, SimKind>& LiveObjects() {
  static std::unordered_map<const void*, SimKind> objects;
  return objects;
}

// Where an info value lives: word `Part` of the line `Key`; `Template` is the line REAPER writes
// for a new object, which also gives the value while the line is missing.
struct InfoSlot {
  std::string_view Parm;
  std::string_view Key;
  std::size_t Part;
  std::string_view Template;
};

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

// The lines that begin the first take of an item chunk.
constexpr std::string_view TakeKeys[] = {"NAME",     "TAKE", "TAKEVOLPAN", "SOFFS", "PLAYRATE",
                                         "CHANMODE", "GUID", "TAKECOLOR",  "SOURCE"};

template <std::size_t N>
const InfoSlot* FindSlot(const InfoSlot (&slots)[N], std::string_view parm) {
  for (const InfoSlot& slot : slots) {
    if (slot.Parm == parm) {
      return &slot;
    }
  }
  return nullptr;
}

ChunkNode* FindLine(std::vector<ChunkNode>& lines, std::string_view key) {
  for (ChunkNode& line : lines) {
    if (line.Key() == key) {
      return &line;
    }
  }
  return nullptr;
}

const ChunkNode* FindLine(const std::vector<ChunkNode>& lines, std::string_view key) {
  return FindLine(const_cast<std::vector<ChunkNode>&>(lines), key);
}

// An info value as an integer; REAPER's callers may pass any Double, NaN included.
int ClampedInt(double value) {
  return std::isnan(value) ? 0 : static_cast<int>(std::clamp(value, -1e6, 1e6));
}

std::string NumberText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.14g", value);
  return text;
}

double WordValue(std::string_view line, std::size_t part) {
  const std::vector<std::string> words = SplitChunkLine(line);
  return part < words.size() ? std::strtod(words[part].c_str(), nullptr) : 0.0;
}

double ReadSlot(const std::vector<ChunkNode>& lines, std::string_view key, std::size_t part,
                std::string_view templateLine) {
  const ChunkNode* line = FindLine(lines, key);
  return WordValue(line != nullptr ? std::string_view(line->Line) : templateLine, part);
}

void WriteSlot(std::vector<ChunkNode>& lines, std::string_view key, std::size_t part,
               const std::string& word, std::string_view templateLine) {
  ChunkNode* line = FindLine(lines, key);
  if (line == nullptr) {
    lines.push_back(ChunkNode{std::string(templateLine), false, {}});
    line = &lines.back();
  }
  std::vector<std::string> words = SplitChunkLine(line->Line);
  if (words.size() <= part) {
    words.resize(part + 1, "0");
  }
  words[part] = word;
  line->Line = JoinChunkWords(words);
}

std::string LineText(const std::vector<ChunkNode>& lines, std::string_view key) {
  const ChunkNode* line = FindLine(lines, key);
  if (line == nullptr) {
    return {};
  }
  const std::vector<std::string> words = SplitChunkLine(line->Line);
  return words.size() > 1 ? words[1] : std::string();
}

ext::TGUID NewGuid() {
  static std::mt19937 random(20261212);
  ext::TGUID guid{};
  guid.Data1 = random();
  guid.Data2 = static_cast<std::uint16_t>(random());
  guid.Data3 = static_cast<std::uint16_t>((random() & 0x0FFF) | 0x4000);
  for (auto& byte : guid.Data4) {
    byte = static_cast<std::uint8_t>(random());
  }
  return guid;
}

std::string GuidText(const ext::TGUID& guid) {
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

// The GUID line of an object, made when it has none.
ext::TGUID& GuidOf(std::vector<ChunkNode>& lines, std::string_view key, ext::TGUID& cache) {
  const std::string text = LineText(lines, key);
  if (text.empty()) {
    cache = NewGuid();
    WriteSlot(lines, key, 1, GuidText(cache), std::string(key) + " {}");
    return cache;
  }
  cache = ParseGuid(text);
  return cache;
}

std::unique_ptr<SimSession>& SessionHolder() {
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

// Reads a state chunk into an object; a chunk that is bad or of another kind changes nothing.
template <typename T>
bool ReadBlockInto(T& object, std::string_view text, std::string_view key, std::string* error) {
  ChunkReadResult read = ReadChunk(text);
  if (!read.Ok || read.Node.Key() != key) {
    if (error != nullptr) {
      *error = read.Ok ? "not a " + std::string(key) + " chunk" : read.Error;
    }
    return false;
  }
  object.Read(read.Node);
  return true;
}

bool IsTakeKey(std::string_view key) {
  return std::find(std::begin(TakeKeys), std::end(TakeKeys), key) != std::end(TakeKeys);
}

} // namespace

bool IsLive(const void* address, SimKind kind) {
  const auto found = LiveObjects().find(address);
  return found != LiveObjects().end() && found->second == kind;
}

SimLive::SimLive(SimKind kind) {
  LiveObjects()[this] = kind;
}

SimLive::~SimLive() {
  LiveObjects().erase(this);
}

// ---- sources and takes

const ChunkNode* SimSource::Node() const {
  for (const ChunkNode& line : fOwner.Lines) {
    if (line.Block && line.Key() == "SOURCE") {
      return &line;
    }
  }
  return nullptr;
}

std::string SimSource::Type() const {
  const ChunkNode* node = Node();
  if (node == nullptr) {
    return {};
  }
  const std::vector<std::string> words = SplitChunkLine(node->Line);
  return words.size() > 1 ? words[1] : std::string();
}

SimTake::SimTake(SimItem& owner) : SimLive(SimKind::Take), fOwner(&owner) {}

int SimTake::Index() const {
  const auto& takes = fOwner->Takes;
  for (std::size_t i = 0; i < takes.size(); ++i) {
    if (takes[i].get() == this) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string SimTake::Name() const {
  return LineText(Lines, "NAME");
}

void SimTake::SetName(std::string_view name) {
  ChunkNode* line = FindLine(Lines, "NAME");
  if (line == nullptr) {
    Lines.insert(Lines.begin(), ChunkNode{"NAME \"\"", false, {}});
    line = &Lines.front();
  }
  line->Line = JoinChunkWords({"NAME", std::string(name)});
}

double SimTake::Info(std::string_view parm) const {
  if (parm == "IP_TAKENUMBER") {
    return Index();
  }
  const InfoSlot* slot = FindSlot(TakeSlots, parm);
  return slot != nullptr ? ReadSlot(Lines, slot->Key, slot->Part, slot->Template) : 0.0;
}

bool SimTake::SetInfo(std::string_view parm, double value) {
  const InfoSlot* slot = FindSlot(TakeSlots, parm);
  if (slot == nullptr) {
    return false;
  }
  WriteSlot(Lines, slot->Key, slot->Part, NumberText(value), slot->Template);
  return true;
}

ext::TGUID& SimTake::Guid() {
  return GuidOf(Lines, "GUID", fGuid);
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

void SimItem::Read(const ChunkNode& node) {
  Lines.clear();
  std::vector<std::vector<ChunkNode>> takeLines;
  int active = 0;
  for (const ChunkNode& child : node.Children) {
    const std::string_view key = child.Key();
    if (key == "TAKE") {
      takeLines.emplace_back();
      if (SplitChunkLine(child.Line).size() > 1) {
        active = static_cast<int>(takeLines.size()) - 1;
      }
      continue;
    }
    if (takeLines.empty() && IsTakeKey(key)) {
      takeLines.emplace_back();
    }
    (takeLines.empty() ? Lines : takeLines.back()).push_back(child);
  }
  // Takes keep their handles by position, as REAPER keeps the takes of an item it reloads.
  while (Takes.size() > takeLines.size()) {
    Takes.pop_back();
  }
  while (Takes.size() < takeLines.size()) {
    Takes.push_back(std::make_unique<SimTake>(*this));
  }
  for (std::size_t i = 0; i < takeLines.size(); ++i) {
    Takes[i]->Lines = std::move(takeLines[i]);
  }
  ActiveTake = active;
}

ChunkNode SimItem::Node() const {
  ChunkNode node{"ITEM", true, Lines};
  for (std::size_t i = 0; i < Takes.size(); ++i) {
    if (i > 0) {
      node.Children.push_back(
          ChunkNode{static_cast<int>(i) == ActiveTake ? "TAKE SEL" : "TAKE", false, {}});
    }
    const auto& lines = Takes[i]->Lines;
    node.Children.insert(node.Children.end(), lines.begin(), lines.end());
  }
  return node;
}

std::string SimItem::Chunk() const {
  return WriteChunk(Node(), ChunkIndent::None);
}

bool SimItem::SetChunk(std::string_view text, std::string* error) {
  return ReadBlockInto(*this, text, "ITEM", error);
}

double SimItem::Info(std::string_view parm) const {
  if (parm == "I_CURTAKE") {
    return ActiveTake;
  }
  if (parm == "IP_ITEMNUMBER") {
    return Index();
  }
  const InfoSlot* slot = FindSlot(ItemSlots, parm);
  return slot != nullptr ? ReadSlot(Lines, slot->Key, slot->Part, slot->Template) : 0.0;
}

bool SimItem::SetInfo(std::string_view parm, double value) {
  if (parm == "I_CURTAKE") {
    const int take = ClampedInt(value);
    if (take < 0 || take >= static_cast<int>(Takes.size())) {
      return false;
    }
    ActiveTake = take;
    return true;
  }
  const InfoSlot* slot = FindSlot(ItemSlots, parm);
  if (slot == nullptr) {
    return false;
  }
  WriteSlot(Lines, slot->Key, slot->Part, NumberText(value), slot->Template);
  return true;
}

SimTake& SimItem::AddTake() {
  Takes.push_back(std::make_unique<SimTake>(*this));
  SimTake& take = *Takes.back();
  take.SetName("");
  take.Guid();
  return take;
}

// ---- tracks

SimTrack::SimTrack(SimProject& owner, bool master)
    : SimLive(SimKind::Track), fOwner(&owner), fMaster(master) {}

int SimTrack::Index() const {
  return fMaster ? -1 : fOwner->IndexOf(*this);
}

void SimTrack::Read(const ChunkNode& node) {
  Lines.clear();
  Items.clear();
  for (const ChunkNode& child : node.Children) {
    if (child.Block && child.Key() == "ITEM") {
      Items.push_back(std::make_unique<SimItem>(*this));
      Items.back()->Read(child);
      continue;
    }
    Lines.push_back(child);
  }
}

ChunkNode SimTrack::Node() const {
  // REAPER repeats the track's GUID on the block's first line.
  const std::string id = LineText(Lines, "TRACKID");
  ChunkNode node{id.empty() ? "TRACK" : "TRACK " + id, true, Lines};
  for (const auto& item : Items) {
    node.Children.push_back(item->Node());
  }
  return node;
}

std::string SimTrack::Chunk() const {
  return WriteChunk(Node(), ChunkIndent::None);
}

bool SimTrack::SetChunk(std::string_view text, std::string* error) {
  return ReadBlockInto(*this, text, "TRACK", error);
}

double SimTrack::Info(std::string_view parm) const {
  if (parm == "IP_TRACKNUMBER") {
    return fMaster ? -1 : Index() + 1;
  }
  if (parm == "I_FOLDERDEPTH") {
    // ISBUS 1 1 opens a folder; ISBUS 2 -n closes n of them.
    const double kind = ReadSlot(Lines, "ISBUS", 1, "ISBUS 0 0");
    return kind == 1 ? 1 : kind == 2 ? ReadSlot(Lines, "ISBUS", 2, "ISBUS 0 0") : 0;
  }
  if (const InfoSlot* slot = FindSlot(TrackSlots, parm)) {
    return ReadSlot(Lines, slot->Key, slot->Part, slot->Template);
  }
  const auto found = fUnmapped.find(parm);
  return found != fUnmapped.end() ? found->second : 0.0;
}

bool SimTrack::SetInfo(std::string_view parm, double value) {
  if (parm == "IP_TRACKNUMBER") {
    return false;
  }
  if (parm == "I_FOLDERDEPTH") {
    const int depth = ClampedInt(value);
    const int kind = depth == 1 ? 1 : depth < 0 ? 2 : 0;
    WriteSlot(Lines, "ISBUS", 1, NumberText(kind), "ISBUS 0 0");
    WriteSlot(Lines, "ISBUS", 2, NumberText(depth > 0 ? 1 : depth), "ISBUS 0 0");
    return true;
  }
  if (const InfoSlot* slot = FindSlot(TrackSlots, parm)) {
    WriteSlot(Lines, slot->Key, slot->Part, NumberText(value), slot->Template);
    return true;
  }
  fUnmapped[std::string(parm)] = value;
  return true;
}

std::string SimTrack::Name() const {
  return LineText(Lines, "NAME");
}

void SimTrack::SetName(std::string_view name) {
  ChunkNode* line = FindLine(Lines, "NAME");
  if (line == nullptr) {
    Lines.insert(Lines.begin(), ChunkNode{"NAME \"\"", false, {}});
    line = &Lines.front();
  }
  line->Line = JoinChunkWords({"NAME", std::string(name)});
}

ext::TGUID& SimTrack::Guid() {
  return GuidOf(Lines, "TRACKID", fGuid);
}

SimItem& SimTrack::AddItem(double position, double length) {
  auto item = std::make_unique<SimItem>(*this);
  item->Lines = {ChunkNode{"POSITION 0", false, {}}, ChunkNode{"SNAPOFFS 0", false, {}},
                 ChunkNode{"LENGTH 1", false, {}},   ChunkNode{"LOOP 1", false, {}},
                 ChunkNode{"ALLTAKES 0", false, {}}, ChunkNode{"SEL 0", false, {}}};
  item->SetInfo("D_POSITION", position);
  item->SetInfo("D_LENGTH", length);
  WriteSlot(item->Lines, "IGUID", 1, GuidText(NewGuid()), "IGUID {}");
  // Items stay in order of position, as REAPER keeps them.
  auto at = std::find_if(Items.begin(), Items.end(),
                         [&](const auto& other) { return other->Info("D_POSITION") > position; });
  return **Items.insert(at, std::move(item));
}

void SimTrack::DeleteItem(SimItem& item) {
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
  std::string error;
  Load(NewProjectText, error);
}

SimProject::~SimProject() = default;

bool SimProject::Load(std::string_view text, std::string& error) {
  ChunkReadResult read = ReadChunk(text);
  if (!read.Ok) {
    error = read.Error;
    return false;
  }
  if (read.Node.Key() != "REAPER_PROJECT") {
    error = "not a REAPER project";
    return false;
  }
  // Only now, with the text known to be good, is the old content given up.
  ChunkNode header{read.Node.Line, true, {}};
  std::vector<std::unique_ptr<SimTrack>> tracks;
  std::size_t trackPos = std::string::npos;
  for (ChunkNode& child : read.Node.Children) {
    if (child.Block && child.Key() == "TRACK") {
      if (trackPos == std::string::npos) {
        trackPos = header.Children.size();
      }
      tracks.push_back(std::make_unique<SimTrack>(*this, false));
      tracks.back()->Read(child);
      continue;
    }
    header.Children.push_back(std::move(child));
  }
  ForgetLastTouched(this);
  fHeader = std::move(header);
  fTrackPos = trackPos == std::string::npos ? fHeader.Children.size() : trackPos;
  Tracks = std::move(tracks);
  fMaster = std::make_unique<SimTrack>(*this, true);
  fMaster->SetName("MASTER");
  fBaseState = Save();
  fUndo.clear();
  fUndoPos = 0;
  fUndoDepth = 0;
  return true;
}

std::string SimProject::Save() const {
  ChunkNode root{fHeader.Line, true, {}};
  root.Children.reserve(fHeader.Children.size() + Tracks.size());
  const std::size_t trackPos = std::min(fTrackPos, fHeader.Children.size());
  root.Children.insert(root.Children.end(), fHeader.Children.begin(),
                       fHeader.Children.begin() + static_cast<std::ptrdiff_t>(trackPos));
  for (const auto& track : Tracks) {
    root.Children.push_back(track->Node());
  }
  root.Children.insert(root.Children.end(),
                       fHeader.Children.begin() + static_cast<std::ptrdiff_t>(trackPos),
                       fHeader.Children.end());
  return WriteChunk(root);
}

bool SimProject::LoadFile(const std::string& path, std::string& error) {
  const std::optional<std::string> text =
      common::ReadFileBytes(common::PathFromUtf8(path), MaxChunkBytes);
  if (!text) {
    error = path + ": cannot be read, or is larger than 256 MB";
    return false;
  }
  if (!Load(*text, error)) {
    error = path + ": " + error;
    return false;
  }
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
  FileName = path;
  return true;
}

SimTrack& SimProject::InsertTrack(int index) {
  auto track = std::make_unique<SimTrack>(*this, false);
  for (std::string_view line : NewTrackLines) {
    track->Lines.push_back(ChunkNode{std::string(line), false, {}});
  }
  WriteSlot(track->Lines, "TRACKID", 1, GuidText(NewGuid()), "TRACKID {}");
  const std::size_t at = std::min(static_cast<std::size_t>(std::max(index, 0)), Tracks.size());
  return **Tracks.insert(Tracks.begin() + static_cast<std::ptrdiff_t>(at), std::move(track));
}

void SimProject::DeleteTrack(SimTrack& track) {
  if (Session().LastTouched == &track) {
    Session().LastTouched = nullptr;
  }
  std::erase_if(Tracks, [&](const auto& held) { return held.get() == &track; });
}

int SimProject::IndexOf(const SimTrack& track) const {
  for (std::size_t i = 0; i < Tracks.size(); ++i) {
    if (Tracks[i].get() == &track) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::vector<SimItem*> SimProject::AllItems() const {
  std::vector<SimItem*> items;
  for (const auto& track : Tracks) {
    for (const auto& item : track->Items) {
      items.push_back(item.get());
    }
  }
  return items;
}

double SimProject::HeaderValue(std::string_view key, std::size_t part, double fallback) const {
  const ChunkNode* line = fHeader.Find(key);
  return line != nullptr && !line->Block ? WordValue(line->Line, part) : fallback;
}

void SimProject::SetHeaderValue(std::string_view key, std::size_t part, double value,
                                std::string_view templateLine) {
  WriteSlot(fHeader.Children, key, part, NumberText(value), templateLine);
}

std::string SimProject::ExtState(std::string_view section, std::string_view key) const {
  const ChunkNode* state = fHeader.Find("EXTSTATE");
  if (state == nullptr) {
    return {};
  }
  for (const ChunkNode& block : state->Children) {
    const std::vector<std::string> head = SplitChunkLine(block.Line);
    if (head.empty() || head[0] != section) {
      continue;
    }
    for (const ChunkNode& line : block.Children) {
      const std::vector<std::string> words = SplitChunkLine(line.Line);
      if (words.size() > 1 && words[0] == key) {
        return words[1];
      }
    }
  }
  return {};
}

void SimProject::SetExtState(std::string_view section, std::string_view key,
                             std::string_view value) {
  ChunkNode* state = fHeader.Find("EXTSTATE");
  if (state == nullptr) {
    fHeader.Children.insert(fHeader.Children.begin() + static_cast<std::ptrdiff_t>(fTrackPos),
                            ChunkNode{"EXTSTATE", true, {}});
    state = &fHeader.Children[fTrackPos];
    ++fTrackPos;
  }
  ChunkNode* block = nullptr;
  for (ChunkNode& candidate : state->Children) {
    const std::vector<std::string> head = SplitChunkLine(candidate.Line);
    if (!head.empty() && head[0] == section) {
      block = &candidate;
    }
  }
  if (block == nullptr) {
    state->Children.push_back(ChunkNode{QuoteChunkWord(section), true, {}});
    block = &state->Children.back();
  }
  if (key.empty()) {
    block->Children.clear();
    return;
  }
  std::erase_if(block->Children, [&](const ChunkNode& line) {
    const std::vector<std::string> words = SplitChunkLine(line.Line);
    return !words.empty() && words[0] == key;
  });
  if (!value.empty()) {
    block->Children.push_back(
        ChunkNode{QuoteChunkWord(key) + ' ' + QuoteChunkWord(value), false, {}});
  }
}

void SimProject::EndUndoBlock(std::string_view description) {
  if (fUndoDepth > 0 && --fUndoDepth > 0) {
    return;
  }
  AddUndoPoint(description);
}

void SimProject::AddUndoPoint(std::string_view description) {
  if (fUndoDepth > 0) {
    return;
  }
  fUndo.resize(fUndoPos);
  fUndo.push_back({std::string(description), Save()});
  fUndoPos = fUndo.size();
}

const char* SimProject::CanUndo() const {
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
  Restore(fUndoPos == 0 ? fBaseState : fUndo[fUndoPos - 1].State);
  return true;
}

bool SimProject::Redo() {
  if (fUndoPos >= fUndo.size()) {
    return false;
  }
  Restore(fUndo[fUndoPos].State);
  ++fUndoPos;
  return true;
}

void SimProject::Restore(const std::string& stateRef) {
  const std::string state = stateRef; // it may be one of the texts moved aside below
  // Keeps the history: Load would start a new one.
  auto history = std::move(fUndo);
  const std::size_t position = fUndoPos;
  std::string base = std::move(fBaseState);
  std::string error;
  Load(state, error);
  fUndo = std::move(history);
  fUndoPos = position;
  fBaseState = std::move(base);
}

// ---- the session

SimSession::SimSession() {
  Tabs.push_back(std::make_unique<SimProject>());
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
  const bool real = name == "transientthreshold" || name == "transientsensitivity";
  size = real ? 8 : 4;
  return real ? static_cast<void*>(&found->second.second) : &found->second.first;
}

SimSession& Session() {
  auto& session = SessionHolder();
  if (!session) {
    session = std::make_unique<SimSession>();
  }
  return *session;
}

void ResetSession() {
  SessionHolder().reset();
  Session();
}

} // namespace qev::sim
