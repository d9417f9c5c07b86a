// Sends, receives and hardware outputs read from and written to their track lines, and REAPER's
// routing functions over them.
#include "sim/reaper/sim_sends.h"

#include "sim/reaper/sim_chunk.h"
#include "sim/reaper/sim_envelopes.h"
#include "sim/reaper/sim_functions.h"
#include "sim/reaper/sim_handles.h"

#include <algorithm>
#include <cstdlib>

namespace qev::sim {

namespace {

// Word 0 is the key, so the values sit at the positions SendFields gives: word 3 (D_VOL) is 1,
// words 10 (D_PANLAW) and 12 (I_AUTOMODE) are -1. CreateTrackSendApi overwrites word 1 with the
// source track's index.
constexpr std::string_view NewReceive = "AUXRECV 0 0 1 0 0 0 0 0 0 -1 0 -1";
constexpr std::string_view NewHardwareOutput = "HWOUT 0 0 1 0 0 0 0 -1 -1 0";

// Where each value of REAPER's routing keys stands: its word in an AUXRECV and a HWOUT line (0:
// the line has none).
struct SendField {
  std::string_view Parm;
  std::size_t Receive;
  std::size_t Output;
};
// Word 0 of a line is its key, which leaves 0 free to mean "none": I_MIDIFLAGS has a word in a
// receive but not in a hardware output.
constexpr SendField SendFields[] = {
    {"I_SENDMODE", 2, 2}, {"D_VOL", 3, 3},        {"D_PAN", 4, 4},       {"B_MUTE", 5, 5},
    {"B_MONO", 6, 10},    {"B_PHASE", 7, 6},      {"I_SRCCHAN", 8, 7},   {"I_DSTCHAN", 9, 1},
    {"D_PANLAW", 10, 8},  {"I_MIDIFLAGS", 11, 0}, {"I_AUTOMODE", 12, 9},
};

bool IsSendEnvelope(std::string_view key) {
  return key.starts_with("AUX") && key.ends_with("ENV");
}

// The own plain lines of one key.
std::vector<ChunkSpan> OwnLines(std::string_view lines, std::string_view key) {
  // The spans are offsets into `lines`, so any edit of that text makes them stale. Lines nested in
  // blocks are left out by OwnEntries.
  std::vector<ChunkSpan> found;
  for (const SimOwnEntry& entry : OwnEntries(lines)) {
    if (!entry.Block && entry.Key == key) {
      found.push_back(entry.Span);
    }
  }
  return found;
}

std::string_view Text(std::string_view lines, const ChunkSpan& span) {
  return lines.substr(span.Begin, span.End - span.Begin);
}

// A routing as the functions address it: its line, in the track that holds it.
struct Routing {
  SimTrack* Holder = nullptr;
  // Offsets into the holder's own lines, good only until those lines are edited.
  ChunkSpan Line;
  bool Output = false; // a HWOUT line
  int Receive = -1;    // the receive number of an AUXRECV line in its holder
};

// A positive category addresses the track's hardware outputs, a negative one its receives and zero
// its sends. A send has no line of its own: it resolves to the AUXRECV line in the receiving
// track, so Holder is then the receiver and not `track`. An index out of range gives nothing.
std::optional<Routing> FindRouting(SimTrack& track, int category, int index) {
  if (index < 0) {
    return std::nullopt;
  }
  const auto at = static_cast<std::size_t>(index);
  if (category > 0) {
    const std::vector<ChunkSpan> outputs = OwnLines(track.Lines.Own, "HWOUT");
    return at < outputs.size() ? std::optional<Routing>({&track, outputs[at], true, -1})
                               : std::nullopt;
  }
  if (category < 0) {
    const std::optional<SimReceivePlace> place = FindReceivePlace(track.Lines.Own, index);
    return place ? std::optional<Routing>({&track, place->Line, false, index}) : std::nullopt;
  }
  const std::vector<SimSendPlace> sends = TrackSends(track);
  if (at >= sends.size()) {
    return std::nullopt;
  }
  // The send's index counts within the source, while Receive counts the AUXRECV lines of the
  // receiver. Send 0 of a track may well be receive 2 of another.
  const std::optional<SimReceivePlace> place =
      FindReceivePlace(sends[at].Receiver->Lines.Own, sends[at].Receive);
  return place ? std::optional<Routing>({sends[at].Receiver, place->Line, false, sends[at].Receive})
               : std::nullopt;
}

// Word 1 of an AUXRECV line is the source's index in the project, and an index outside the track
// list gives null. Only for receives: the same word of a HWOUT line is its I_DSTCHAN value, so
// callers must rule outputs out first.
SimTrack* SourceOf(const Routing& routing) {
  const int index = ChunkWordInt(Text(routing.Holder->Lines.Own, routing.Line), 1);
  SimProject& project = routing.Holder->Owner();
  return index >= 0 && index < static_cast<int>(project.Tracks.size())
             ? project.Tracks[static_cast<std::size_t>(index)].get()
             : nullptr;
}

const SendField* FindField(const char* parm) {
  if (parm == nullptr) {
    return nullptr;
  }
  const auto found = std::find_if(std::begin(SendFields), std::end(SendFields),
                                  [&](const SendField& field) { return field.Parm == parm; });
  return found != std::end(SendFields) ? found : nullptr;
}

using ext::MediaTrack;

int GetTrackNumSendsApi(MediaTrack* tr, int category) {
  SimTrack* track = AsTrack(tr);
  if (track == nullptr) {
    return 0;
  }
  if (category > 0) {
    // Outputs and receives are counted from the track's own lines alone; sends need the lines of
    // every track in the project, which TrackSends gathers.
    return TrackRoutes(*track).Outputs;
  }
  if (category < 0) {
    return static_cast<int>(TrackRoutes(*track).ReceiveSources.size());
  }
  return static_cast<int>(TrackSends(*track).size());
}

double GetTrackSendInfo_ValueApi(MediaTrack* tr, int category, int index, const char* parm) {
  SimTrack* track = AsTrack(tr);
  const SendField* field = FindField(parm);
  const std::optional<Routing> routing =
      track != nullptr && field != nullptr ? FindRouting(*track, category, index) : std::nullopt;
  if (!routing) {
    return 0;
  }
  const std::size_t part = routing->Output ? field->Output : field->Receive;
  // A key this kind of line has no word for reads as 0, just like an unknown key or a missing
  // routing.
  return part > 0 ? ChunkWordNumber(Text(routing->Holder->Lines.Own, routing->Line), part) : 0;
}

bool SetTrackSendInfo_ValueApi(MediaTrack* tr, int category, int index, const char* parm,
                               double value) {
  SimTrack* track = AsTrack(tr);
  const SendField* field = FindField(parm);
  const std::optional<Routing> routing =
      track != nullptr && field != nullptr ? FindRouting(*track, category, index) : std::nullopt;
  // Folds all failures into 0: no track, unknown key, no such routing, or a key without a word in
  // this kind of line.
  const std::size_t part = !routing ? 0 : routing->Output ? field->Output : field->Receive;
  if (part == 0) {
    return false;
  }
  SimLines& lines = routing->Holder->Lines.Own;
  std::vector<std::string> words = SplitChunkLine(Text(lines, routing->Line));
  // A line may hold fewer words than the key needs. Writing I_AUTOMODE (word 9) to "HWOUT 0 0 1"
  // grows it from 4 to 10 words, with "0" in those between.
  if (words.size() <= part) {
    words.resize(part + 1, "0");
  }
  words[part] = ChunkNumberText(value);
  // The span covers just the line's text, so the line feed after it stays. Its offsets no longer
  // fit once the length changes, hence nothing uses the routing afterwards.
  lines.replace(routing->Line.Begin, routing->Line.End - routing->Line.Begin,
                JoinChunkWords(words));
  return true;
}

// Reads only: the new-value argument is ignored. Both ends can be asked from either side, since a
// send and its receive resolve to the same line; hardware outputs have no other track and give
// null.
void* GetSetTrackSendInfoApi(MediaTrack* tr, int category, int index, const char* parm, void*) {
  SimTrack* track = AsTrack(tr);
  const std::optional<Routing> routing =
      track != nullptr && parm != nullptr ? FindRouting(*track, category, index) : std::nullopt;
  if (!routing || routing->Output) {
    return nullptr;
  }
  const std::string_view name(parm);
  if (name == "P_DESTTRACK") {
    return routing->Holder;
  }
  if (name == "P_SRCTRACK") {
    return SourceOf(*routing);
  }
  // "P_ENV:<VOLENV": the send's envelope is the AUX one of the receive.
  if (name.starts_with("P_ENV:<")) {
    SimTrack* source = SourceOf(*routing);
    // The prefix "P_ENV:<" is 7 characters long, so "P_ENV:<VOLENV" becomes "AUXVOLENV".
    const std::string key = "AUX" + std::string(name.substr(7));
    return source != nullptr ? FindSendEnvelope(*routing->Holder, routing->Receive, *source, key)
                             : nullptr;
  }
  return nullptr;
}

// The new line goes after the last line of its kind (and a receive's envelopes), or ends the
// track's own lines.
void AddRoutingLine(SimTrack& track, std::string_view key, const std::string& text) {
  SimLines& lines = track.Lines.Own;
  std::size_t at = lines.size();
  const std::vector<ChunkSpan> existing = OwnLines(lines, key);
  if (!existing.empty()) {
    // Receives are numbered from 0, so the last of three is 2. Its End lies past its envelope
    // blocks; inserting right after the line instead would hand those envelopes to the new
    // receive.
    const std::optional<SimReceivePlace> last =
        key == "AUXRECV" ? FindReceivePlace(lines, static_cast<int>(existing.size()) - 1)
                         : std::nullopt;
    const std::size_t feed = lines.find('\n', existing.back().End);
    at = last ? last->End : feed == std::string::npos ? lines.size() : feed + 1;
  }
  InsertLine(lines, at, text, StyleInside(track.Lines.Open));
}

// A null destination makes a hardware output on the source; otherwise the line is written to the
// receiver. The result is the index within that category, or -1 for the master track, a send to
// itself or a track of another project.
int CreateTrackSendApi(MediaTrack* tr, MediaTrack* destination) {
  SimTrack* source = AsTrack(tr);
  if (source == nullptr || source->IsMaster()) {
    return -1;
  }
  if (destination == nullptr) {
    AddRoutingLine(*source, "HWOUT", std::string(NewHardwareOutput));
    return static_cast<int>(OwnLines(source->Lines.Own, "HWOUT").size()) - 1;
  }
  SimTrack* receiver = AsTrack(destination);
  if (receiver == nullptr || receiver == source || receiver->IsMaster() ||
      &receiver->Owner() != &source->Owner()) {
    return -1;
  }
  std::vector<std::string> words = SplitChunkLine(NewReceive);
  words[1] = std::to_string(source->Index());
  AddRoutingLine(*receiver, "AUXRECV", JoinChunkWords(words));
  const int receive = static_cast<int>(OwnLines(receiver->Lines.Own, "AUXRECV").size()) - 1;
  // The new send need not be the last one, as sends are ordered by their receiver's place in the
  // project. If the source already sends to track 5, a new send to track 2 gets index 0 and the
  // older one moves to 1.
  const std::vector<SimSendPlace> sends = TrackSends(*source);
  for (std::size_t i = 0; i < sends.size(); ++i) {
    if (sends[i].Receiver == receiver && sends[i].Receive == receive) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool RemoveTrackSendApi(MediaTrack* tr, int category, int index) {
  SimTrack* track = AsTrack(tr);
  const std::optional<Routing> routing =
      track != nullptr ? FindRouting(*track, category, index) : std::nullopt;
  if (!routing) {
    return false;
  }
  SimLines& lines = routing->Holder->Lines.Own;
  // Widens the span to the whole line, from after the previous line feed to past its own, so that
  // no blank or indented remainder is left.
  std::size_t begin = lines.rfind('\n', routing->Line.Begin);
  begin = begin == std::string::npos ? 0 : begin + 1;
  std::size_t end = lines.find('\n', routing->Line.End);
  end = end == std::string::npos ? lines.size() : end + 1;
  if (!routing->Output) {
    // The envelopes go with their receive; left behind, they would attach to whatever receive
    // stands before them. The lines are unchanged since FindRouting, so the receive is found
    // again.
    end = std::max(end, FindReceivePlace(lines, routing->Receive)->End);
  }
  lines.erase(begin, end - begin);
  return true;
}

} // namespace

// Lists the top-level entries in order, skipping what is nested in blocks. A block's span runs
// from the start of its opening line to past its closing line; a plain entry's span covers only
// its text, without the line feed.
std::vector<SimOwnEntry> OwnEntries(std::string_view lines) {
  std::vector<SimOwnEntry> entries;
  ChunkLineReader reader(lines);
  ChunkLine line;
  int depth = 0;
  while (reader.Next(line)) {
    const std::size_t begin = static_cast<std::size_t>(line.Raw.data() - lines.data());
    if (line.Kind == ChunkLineKind::Open) {
      if (depth++ == 0) {
        // The end stays 0 until the matching closing line is read, which also marks a block that
        // never closes.
        entries.push_back({line.Key(), {begin, 0}, true});
      }
    } else if (line.Kind == ChunkLineKind::Close) {
      if (depth == 0) {
        break; // the level's own closing line
      }
      if (--depth == 0) {
        entries.back().Span.End = reader.Offset();
      }
    } else if (depth == 0 && line.Kind == ChunkLineKind::Plain) {
      const std::size_t text = static_cast<std::size_t>(line.Text.data() - lines.data());
      entries.push_back({line.Key(), {text, text + line.Text.size()}, false});
    }
  }
  if (!entries.empty() && entries.back().Block && entries.back().Span.End == 0) {
    entries.pop_back(); // cut short
  }
  return entries;
}

std::optional<SimReceivePlace> FindReceivePlace(std::string_view lines, int receive) {
  const std::vector<SimOwnEntry> entries = OwnEntries(lines);
  int seen = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The order of the tests matters: `seen` advances only on plain AUXRECV lines, so it is the
    // receive number. A negative number never matches.
    if (entries[i].Block || entries[i].Key != "AUXRECV" || ++seen != receive) {
      continue;
    }
    SimReceivePlace place;
    place.Line = entries[i].Span;
    const std::size_t feed = lines.find('\n', place.Line.End);
    place.End = feed == std::string_view::npos ? lines.size() : feed + 1;
    // Only envelope blocks directly following the line belong to it; any other entry ends the run.
    for (std::size_t j = i + 1;
         j < entries.size() && entries[j].Block && IsSendEnvelope(entries[j].Key); ++j) {
      place.Envelopes.push_back(entries[j]);
      place.End = entries[j].Span.End;
    }
    return place;
  }
  return std::nullopt;
}

const SimTrackDerived& TrackRoutes(SimTrack& track) {
  SimTrackDerived& derived = track.Derived;
  const SimLines& lines = track.Lines.Own;
  // The parsed result is kept on the track and reused until the version of its own lines changes.
  if (derived.RoutesVersion == lines.Version()) {
    return derived;
  }
  derived.ReceiveSources.clear();
  derived.Outputs = 0;
  for (const SimOwnEntry& entry : OwnEntries(lines)) {
    if (entry.Block) {
      continue;
    }
    if (entry.Key == "AUXRECV") {
      // Kept even when the index names no track, so that a position in this list stays equal to
      // the receive number.
      derived.ReceiveSources.push_back(ChunkWordInt(Text(lines, entry.Span), 1));
    } else if (entry.Key == "HWOUT") {
      ++derived.Outputs;
    }
  }
  derived.RoutesVersion = lines.Version();
  return derived;
}

// Inverts the receives of all tracks into lists of sends by source. Two checks avoid the work: the
// global stamps first, then each track's identity and line version, so edits elsewhere don't cause
// a rebuild. Generation 0 means never built.
const SimProjectSends& ProjectSends(SimProject& project) {
  SimProjectSends& sends = project.Sends;
  if (sends.Generation != 0 && sends.ObjectsEpoch == ObjectsEpoch() &&
      sends.LinesVersion == SimLines::LatestVersion()) {
    return sends;
  }
  // The stamps are renewed even if the lists turn out to be current, so the next call returns at
  // the first check.
  sends.ObjectsEpoch = ObjectsEpoch();
  sends.LinesVersion = SimLines::LatestVersion();
  const auto& tracks = project.Tracks;
  bool same = sends.Generation != 0 && sends.Tracks.size() == tracks.size();
  for (std::size_t i = 0; same && i < tracks.size(); ++i) {
    same = sends.Tracks[i].first == tracks[i].get() &&
           sends.Tracks[i].second == tracks[i]->Lines.Own.Version();
  }
  if (same) {
    return sends;
  }
  static std::uint64_t generations = 0;
  // The counter is shared by all projects, so no two builds carry the same number.
  sends.Generation = ++generations;
  sends.Tracks.clear();
  sends.BySource.assign(tracks.size(), {});
  for (const auto& receiver : tracks) {
    sends.Tracks.emplace_back(receiver.get(), receiver->Lines.Own.Version());
    const std::vector<int>& sources = TrackRoutes(*receiver).ReceiveSources;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      // With three tracks, sources {0, 5, 0} on track 2 give track 0 two sends, to receives 0 and
      // 2 of track 2; source 5 is skipped.
      if (sources[i] >= 0 && static_cast<std::size_t>(sources[i]) < tracks.size()) {
        sends.BySource[static_cast<std::size_t>(sources[i])].push_back(
            {receiver.get(), static_cast<int>(i)});
      }
    }
  }
  return sends;
}

// The reference points into the project's lists, which the next rebuild refills, so copy it before
// editing lines or tracks. The master track has no sends.
const std::vector<SimSendPlace>& TrackSends(SimTrack& track) {
  static const std::vector<SimSendPlace> none;
  if (track.IsMaster()) {
    return none;
  }
  const int index = track.Index();
  const SimProjectSends& sends = ProjectSends(track.Owner());
  return index >= 0 && static_cast<std::size_t>(index) < sends.BySource.size()
             ? sends.BySource[static_cast<std::size_t>(index)]
             : none;
}

void* SendFunction(std::string_view name) {
  static const SimFunction table[] = {
      QEV_SIM_FUNCTION(GetTrackNumSends, GetTrackNumSendsApi),
      QEV_SIM_FUNCTION(GetTrackSendInfo_Value, GetTrackSendInfo_ValueApi),
      QEV_SIM_FUNCTION(SetTrackSendInfo_Value, SetTrackSendInfo_ValueApi),
      QEV_SIM_FUNCTION(GetSetTrackSendInfo, GetSetTrackSendInfoApi),
      QEV_SIM_FUNCTION(CreateTrackSend, CreateTrackSendApi),
      QEV_SIM_FUNCTION(RemoveTrackSend, RemoveTrackSendApi),
  };
  // Null for a name not in the table lets SimReaper::GetFunc go on to the next group of functions.
  return FindSimFunction(table, name);
}

} // namespace qev::sim
