// Reading a take's MIDI events from its source block and writing them back: the event lines
// ("E delta status data1 data2", lower case "e" for a selected event, "m" after it for a muted
// one; a CC's shape and Bezier tension as further words when they are not 0), SysEx and meta
// events as "<X delta 0" blocks of Base64, and the all-notes-off event that marks the end.
#include "sim/reaper/sim_midi.h"

#include "common/base64.h"
#include "sim/reaper/sim_chunk.h"
#include "sim/reaper/sim_chunk.lines.h"
#include "sim/reaper/sim_project.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

namespace qev::sim {

namespace {

struct EventFlags {
  bool Selected = false;
  bool Muted = false;
};

// The flag word of an event line or an event block ("E", "e", "Em", "em"; "X" ... for blocks).
std::optional<EventFlags> ReadFlags(std::string_view word, char kind) {
  if (word.empty() || word.size() > 2 || std::tolower(word[0]) != std::tolower(kind)) {
    return std::nullopt;
  }
  if (word.size() == 2 && word[1] != 'm') {
    return std::nullopt;
  }
  return EventFlags{word[0] != kind, word.size() == 2};
}

std::string FlagWord(char kind, bool selected, bool muted) {
  std::string word(1, selected ? static_cast<char>(std::tolower(kind)) : kind);
  if (muted) {
    word += 'm';
  }
  return word;
}

bool IsEventLine(std::string_view key) {
  return ReadFlags(key, 'E').has_value();
}
bool IsEventBlock(std::string_view key) {
  return ReadFlags(key, 'X').has_value();
}

bool ReadInteger(std::string_view word, long long& value, int base = 10) {
  const char* first = word.data();
  const char* last = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, base);
  return !word.empty() && ec == std::errc() && ptr == last;
}

bool ReadByte(std::string_view word, int& value) {
  long long number = 0;
  if (word.size() > 2 || !ReadInteger(word, number, 16)) {
    return false;
  }
  value = static_cast<int>(number);
  return true;
}

bool ReadReal(std::string_view word, double& value) {
  const std::string text(word);
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
}

std::string Hex(int byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02x", byte & 0xFF);
  return text;
}

// What the reader keeps while it walks the lines.
class EventReader {
public:
  EventReader(SimMidiEvents& events, std::string& error) : fEvents(events), fError(error) {}

  bool Line(std::string_view text, const std::vector<std::string_view>& words, std::size_t number) {
    if (words.size() < 5) {
      return Fail(number, "an event needs a delta and three bytes");
    }
    const std::optional<EventFlags> flags = ReadFlags(words[0], 'E');
    long long delta = 0;
    int status = 0, data1 = 0, data2 = 0;
    if (!flags || !ReadInteger(words[1], delta) || !ReadByte(words[2], status) ||
        !ReadByte(words[3], data1) || !ReadByte(words[4], data2)) {
      return Fail(number, "an event's delta or bytes are not numbers");
    }
    if (!Advance(delta, number)) {
      return false;
    }
    const int kind = status & 0xF0;
    const int channel = status & 0x0F;
    if (kind == 0x90 && data2 > 0) {
      fOpen[{channel, data1}].push_back(fEvents.Notes.size());
      fEvents.Notes.push_back(
          {fPosition, fPosition, channel, data1, data2, 0, flags->Selected, flags->Muted});
      return Count(number);
    }
    if (kind == 0x80 || kind == 0x90) {
      auto open = fOpen.find({channel, data1});
      if (open != fOpen.end() && !open->second.empty()) {
        SimMidiNote& note = fEvents.Notes[open->second.front()];
        note.End = fPosition;
        note.OffVelocity = kind == 0x80 ? data2 : 0;
        open->second.erase(open->second.begin());
        return true;
      }
      return Other(text);
    }
    if (kind >= 0xA0 && kind <= 0xE0) {
      SimMidiCC cc{fPosition, kind, channel, data1, data2, 0, 0, flags->Selected, flags->Muted};
      if (kind == 0xB0 && channel == 0 && data1 == 0x7B && data2 == 0 && !flags->Selected &&
          !flags->Muted && words.size() == 5) {
        fEnd = true;
        fEndPosition = fPosition;
        return true;
      }
      if (words.size() > 5) {
        long long shape = 0;
        if (!ReadInteger(words[5], shape) || shape < 0 || shape > 5) {
          return Fail(number, "a CC shape is not one of 0 to 5");
        }
        cc.Shape = static_cast<int>(shape);
      }
      if (words.size() > 6 && !ReadReal(words[6], cc.Tension)) {
        return Fail(number, "a CC's tension is not a number");
      }
      fEvents.CCs.push_back(cc);
      return Count(number);
    }
    return Other(text);
  }

  bool Block(const std::vector<std::string_view>& words, std::string_view payload,
             std::size_t number) {
    const std::optional<EventFlags> flags = ReadFlags(words[0], 'X');
    long long delta = 0;
    if (!flags || words.size() < 2 || !ReadInteger(words[1], delta)) {
      return Fail(number, "a SysEx or text event needs a delta");
    }
    if (!Advance(delta, number)) {
      return false;
    }
    const std::string bytes = common::Base64Decode(payload);
    SimMidiText text{fPosition, -1, {}, flags->Selected, flags->Muted};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && byte(0) == 0xF0 && byte(bytes.size() - 1) == 0xF7) {
      text.Message = bytes.substr(1, bytes.size() - 2);
    } else if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) >= 1 && byte(1) <= 15) {
      text.Type = byte(1);
      text.Message = bytes.substr(2);
    } else {
      return Fail(number, "a SysEx or text event holds neither");
    }
    if (text.Message.size() > MaxMidiMessageBytes) {
      return Fail(number, "a SysEx or text event is too long");
    }
    fEvents.Texts.push_back(std::move(text));
    return Count(number);
  }

  void Finish() {
    fEvents.HasEnd = fEnd;
    fEvents.EndPosition = fEnd ? fEndPosition : fPosition;
    // A note without its note-off lasts to the end of the source.
    for (const auto& [key, open] : fOpen) {
      for (const std::size_t index : open) {
        fEvents.Notes[index].End = fEvents.EndPosition;
      }
    }
  }

  bool Fail(std::size_t number, std::string_view why) {
    fError = "line " + std::to_string(number) + ": " + std::string(why);
    return false;
  }

private:
  bool Advance(long long delta, std::size_t number) {
    if (delta < 0 || delta > (1LL << 40) || fPosition > 1e15) {
      return Fail(number, "an event's delta is out of range");
    }
    fPosition += static_cast<double>(delta);
    if (fEnd) {
      // The end marker was not the last event after all: keep it as an event of its own.
      fEvents.Others.push_back({fEndPosition, "E b0 7b 00"});
      fEnd = false;
    }
    return true;
  }

  bool Count(std::size_t number) {
    return ++fCount <= MaxMidiEvents || Fail(number, "too many events");
  }

  // An event the model does not know is kept as written, less its delta: its words are not
  // rejoined, so quotes and blanks inside it come back byte for byte. The flag word and the delta
  // end where the line's reader ends them, quotes included (a quoted flag word may have the delta
  // right after its closing quote).
  bool Other(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    const std::size_t flagsAt = std::min(text.find_first_not_of(blanks), text.size());
    std::size_t at = 0;
    std::string_view word;
    NextChunkWord(text, at, word);
    const std::size_t flagsEnd = at;
    NextChunkWord(text, at, word);
    const std::size_t restAt = std::min(text.find_first_not_of(blanks, at), text.size());
    std::string line(text.substr(flagsAt, flagsEnd - flagsAt));
    line += ' ';
    line += text.substr(restAt);
    fEvents.Others.push_back({fPosition, std::move(line)});
    return true;
  }

  SimMidiEvents& fEvents;
  std::string& fError;
  double fPosition = 0;
  std::size_t fCount = 0;
  bool fEnd = false;
  double fEndPosition = 0;
  std::map<std::pair<int, int>, std::vector<std::size_t>> fOpen; // (channel, pitch) -> notes
};

// One event as it is written: its position, its rank among events of one position, the order
// it was made in, and its text.
struct Written {
  long long Tick;
  int Rank;
  std::size_t Order;
  std::string Text;
};

long long TickOf(double position) {
  return static_cast<long long>(std::llround(position));
}

} // namespace

bool ReadMidiEvents(std::string_view block, SimMidiEvents& events, std::string& error) {
  events = SimMidiEvents{};
  if (block.size() > MaxChunkBytes) {
    error = "the source is too large";
    return false;
  }
  EventReader reader(events, error);
  ChunkLineReader lines(block);
  ChunkLine line;
  int depth = 0; // 1 for the source's own lines
  std::vector<std::string_view> blockWords;
  std::string payload;
  std::size_t blockLine = 0;
  while (lines.Next(line)) {
    const std::size_t number = lines.LineNumber();
    if (line.Kind == ChunkLineKind::Close) {
      --depth;
      if (depth == 1 && !blockWords.empty()) {
        if (!reader.Block(blockWords, payload, blockLine)) {
          return false;
        }
        blockWords.clear();
      }
      if (depth <= 0) {
        break; // the source's closing line
      }
      continue;
    }
    if (line.Kind == ChunkLineKind::Open) {
      if (depth == 1 && IsEventBlock(line.Key())) {
        blockWords = ChunkLineWords(line.Text.substr(1));
        payload.clear();
        blockLine = number;
      }
      if (++depth > MaxChunkDepth) {
        return reader.Fail(number, "blocks are nested too deeply");
      }
      continue;
    }
    if (depth == 2 && !blockWords.empty() && line.Kind == ChunkLineKind::Plain) {
      payload += line.Text;
      if (payload.size() > MaxMidiMessageBytes * 2) {
        return reader.Fail(blockLine, "a SysEx or text event is too long");
      }
      continue;
    }
    if (depth != 1 || line.Kind != ChunkLineKind::Plain) {
      continue;
    }
    const std::vector<std::string_view> words = ChunkLineWords(line.Text);
    if (words.empty()) {
      continue;
    }
    if (words[0] == "HASDATA" && words.size() > 2) {
      long long ticks = 0;
      if (ReadInteger(words[2], ticks) && ticks > 0 && ticks <= 1'000'000) {
        events.Ticks = static_cast<int>(ticks);
      }
    } else if (IsEventLine(words[0]) && !reader.Line(line.Text, words, number)) {
      return false;
    }
  }
  reader.Finish();
  return true;
}

void SortMidiEvents(SimMidiEvents& events) {
  std::stable_sort(events.Notes.begin(), events.Notes.end(),
                   [](const SimMidiNote& a, const SimMidiNote& b) { return a.Start < b.Start; });
  std::stable_sort(events.CCs.begin(), events.CCs.end(),
                   [](const SimMidiCC& a, const SimMidiCC& b) { return a.Position < b.Position; });
  std::stable_sort(
      events.Texts.begin(), events.Texts.end(),
      [](const SimMidiText& a, const SimMidiText& b) { return a.Position < b.Position; });
}

std::string WriteMidiEvents(const SimMidiEvents& events, std::string_view indent,
                            std::string_view eol) {
  std::vector<Written> written;
  written.reserve(events.Notes.size() * 2 + events.CCs.size() + events.Texts.size() +
                  events.Others.size());
  std::size_t order = 0;
  for (const SimMidiNote& note : events.Notes) {
    const std::string flags = FlagWord('E', note.Selected, note.Muted);
    const int channel = note.Channel & 0x0F;
    written.push_back(
        {TickOf(note.Start), 2, order++,
         flags + " " + Hex(0x90 | channel) + " " + Hex(note.Pitch) + " " + Hex(note.Velocity)});
    // A note of no length ends after it starts, so that its note-off finds it when read.
    const int offRank = TickOf(note.End) > TickOf(note.Start) ? 0 : 3;
    written.push_back(
        {TickOf(note.End), offRank, order++,
         flags + " " + Hex(0x80 | channel) + " " + Hex(note.Pitch) + " " + Hex(note.OffVelocity)});
  }
  for (const SimMidiCC& cc : events.CCs) {
    std::string text = FlagWord('E', cc.Selected, cc.Muted) + " " +
                       Hex(cc.Status | (cc.Channel & 0x0F)) + " " + Hex(cc.Msg2) + " " +
                       Hex(cc.Msg3);
    // A plain all-notes-off on the first channel would read back as the source's end marker: the
    // shape word keeps it an event.
    const bool looksLikeEnd = cc.Status == 0xB0 && (cc.Channel & 0x0F) == 0 && cc.Msg2 == 0x7B &&
                              cc.Msg3 == 0 && !cc.Selected && !cc.Muted;
    if (cc.Shape != 0 || cc.Tension != 0 || looksLikeEnd) {
      text += " " + std::to_string(cc.Shape);
    }
    if (cc.Tension != 0) {
      text += " " + ChunkNumberText(cc.Tension);
    }
    written.push_back({TickOf(cc.Position), 1, order++, std::move(text)});
  }
  for (const SimMidiOther& other : events.Others) {
    written.push_back({TickOf(other.Position), 1, order++, other.Line});
  }
  for (const SimMidiText& event : events.Texts) {
    const std::string bytes =
        event.Type < 0 ? "\xF0" + event.Message + "\xF7"
                       : std::string{'\xFF', static_cast<char>(event.Type)} + event.Message;
    // The block's lines: its opening line, the payload, its closing line.
    std::string text = "<" + FlagWord('X', event.Selected, event.Muted) + " 0";
    std::string payload = common::Base64Encode(bytes, 0);
    for (std::size_t at = 0; at < payload.size(); at += 80) {
      text += "\n  " + payload.substr(at, 80);
    }
    text += "\n>";
    written.push_back({TickOf(event.Position), 1, order++, std::move(text)});
  }
  std::stable_sort(written.begin(), written.end(), [](const Written& a, const Written& b) {
    return std::tie(a.Tick, a.Rank, a.Order) < std::tie(b.Tick, b.Rank, b.Order);
  });
  std::string out;
  long long previous = 0;
  const auto emit = [&](long long tick, const std::string& text) {
    const std::string delta = std::to_string(std::max(0LL, tick - previous));
    previous = std::max(previous, tick);
    std::size_t lineStart = 0;
    bool first = true;
    while (lineStart <= text.size()) {
      const std::size_t feed = text.find('\n', lineStart);
      std::string piece(
          text.substr(lineStart, feed == std::string::npos ? std::string::npos : feed - lineStart));
      if (first) {
        // The delta goes after the flag word ("<X" for a block). Only the first blank is looked
        // for: a kept line of unknown bytes may hold any other character.
        piece.insert(piece.find(' '), " " + delta);
        first = false;
      }
      out += indent;
      out += piece;
      out += eol;
      if (feed == std::string::npos) {
        break;
      }
      lineStart = feed + 1;
    }
  };
  for (const Written& event : written) {
    emit(event.Tick, event.Text);
  }
  if (events.HasEnd || !written.empty()) {
    const long long last = written.empty() ? 0 : written.back().Tick;
    emit(std::max(TickOf(events.EndPosition), last), "E b0 7b 00");
  }
  return out;
}

std::string ReplaceMidiEvents(std::string_view block, const SimMidiEvents& events) {
  // The block's own lines without its events; the events go where the first one stood, or
  // after the leading HASDATA, CCINTERP and POOLEDEVTS lines of a source that had none.
  std::string out;
  std::optional<std::size_t> eventsAt;
  std::size_t afterHeader = 0;
  bool header = true;
  ChunkLineReader reader(block);
  ChunkLine line;
  int depth = 0;
  bool inEventBlock = false;
  std::string indent = "  ", eol = "\n";
  bool first = true;
  while (reader.Next(line)) {
    const bool open = line.Kind == ChunkLineKind::Open;
    const bool close = line.Kind == ChunkLineKind::Close;
    if (first) {
      const ChunkLineStyle style = StyleInside(line.Raw);
      indent = style.Indent;
      eol = style.Eol;
      first = false;
      out += line.Raw;
      afterHeader = out.size();
      depth = 1;
      continue;
    }
    if (inEventBlock) {
      inEventBlock = !(close && depth == 2);
      depth += open ? 1 : close ? -1 : 0;
      continue;
    }
    const bool own = depth == 1;
    if (own && line.Kind == ChunkLineKind::Plain && IsEventLine(line.Key())) {
      eventsAt = eventsAt.value_or(out.size());
      header = false;
      continue;
    }
    if (own && open && IsEventBlock(line.Key())) {
      eventsAt = eventsAt.value_or(out.size());
      header = false;
      inEventBlock = true;
      ++depth;
      continue;
    }
    if (own && header) {
      const std::string_view key = line.Key();
      header = key == "HASDATA" || key == "CCINTERP" || key == "POOLEDEVTS";
      if (header) {
        out += line.Raw;
        afterHeader = out.size();
        continue;
      }
    }
    depth += open ? 1 : close ? -1 : 0;
    out += line.Raw;
  }
  out.insert(eventsAt.value_or(afterHeader), WriteMidiEvents(events, indent, eol));
  return out;
}

SimMidiEvents* TakeMidi(SimTake& take) {
  if (take.Midi) {
    return take.Midi->Unreadable ? nullptr : &take.Midi->Events;
  }
  const std::string type = take.Source().Type();
  if (type != "MIDI" && type != "MIDIPOOL") {
    return nullptr;
  }
  const std::optional<ChunkSpan> span = FindOwnBlock(take.Text, "SOURCE");
  if (!span) {
    return nullptr;
  }
  auto midi = std::make_shared<SimMidiTake>();
  std::string error;
  const std::string_view block =
      std::string_view(take.Text).substr(span->Begin, span->End - span->Begin);
  if (!ReadMidiEvents(block, midi->Events, error)) {
    std::fprintf(stderr, "qev-sim: a MIDI source is not readable: %s\n", error.c_str());
    midi->Events = SimMidiEvents{};
    midi->Unreadable = true;
    take.Midi = std::move(midi);
    return nullptr;
  }
  take.Midi = std::move(midi);
  return &take.Midi->Events;
}

void MidiChanged(SimTake& take) {
  if (take.Midi) {
    take.Midi->Changed = true;
  }
}

void FlushMidi(SimTake& take) {
  if (!take.Midi || !take.Midi->Changed) {
    return;
  }
  take.Midi->Changed = false;
  const std::optional<ChunkSpan> span = FindOwnBlock(take.Text, "SOURCE");
  if (!span) {
    return;
  }
  const std::string block = ReplaceMidiEvents(
      std::string_view(take.Text).substr(span->Begin, span->End - span->Begin), take.Midi->Events);
  take.Text.replace(span->Begin, span->End - span->Begin, block);
}

} // namespace qev::sim
