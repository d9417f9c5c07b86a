/*
 * Turns the bytes of a standard MIDI file into the events a take holds, and works out its length
 * in seconds. ReadMidiFile checks the header, then passes each track chunk to one Reader, which
 * takes its bytes through a bounds-checked cursor. The tracks all start at tick 0 and add to the
 * same event lists and tempo map. Sorting and the conversion to seconds therefore come last, once
 * every track is in. After a failure the file may hold the events read up to that point.
 */
#include "sim/reaper/sim_midifile.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qev::sim {

namespace {

// A cursor over the file's bytes that fails instead of reading past the end.
class Bytes {
public:
  // Keeps a view, so the bytes must outlive the cursor.
  explicit Bytes(std::string_view data) : fData(data) {}
  bool AtEnd() const { return fAt >= fData.size(); }
  std::size_t Left() const { return fData.size() - fAt; }
  bool Byte(std::uint8_t& out) {
    if (AtEnd()) {
      return false;
    }
    out = static_cast<std::uint8_t>(fData[fAt++]);
    return true;
  }
  bool Big(std::size_t count, std::uint32_t& out) {
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint8_t b = 0;
      if (!Byte(b)) {
        return false;
      }
      // The most significant byte comes first: 01 E0 gives 480. Up to four bytes fit the result.
      out = (out << 8) | b;
    }
    return true;
  }
  // A variable-length quantity: at most four bytes.
  bool Variable(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t b = 0;
      if (!Byte(b)) {
        return false;
      }
      // Each byte adds seven bits, and its high bit says that another follows: 81 48 gives 1 * 128
      // + 72 = 200.
      out = (out << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) {
        return true;
      }
    }
    // The fourth byte still asked for more.
    return false;
  }
  bool Take(std::size_t count, std::string_view& out) {
    // Compared with what is left, not by adding to the position, so a huge count cannot overflow.
    if (count > Left()) {
      return false;
    }
    out = fData.substr(fAt, count);
    fAt += count;
    return true;
  }

private:
  std::string_view fData;
  std::size_t fAt = 0;
};

struct Reader {
  SimMidiEvents& Events;
  std::map<double, double>& Tempos; // tick -> microseconds per quarter note
  std::string& Error;
  // Open notes by channel and pitch, oldest first.
  std::map<std::pair<int, int>, std::vector<std::size_t>> Open;

  bool Fail(std::string text) {
    Error = std::move(text);
    return false;
  }
  // The lists are shared by the tracks, so the limit checked against this holds for the whole
  // file.
  std::size_t Count() const {
    return Events.Notes.size() + Events.CCs.size() + Events.Texts.size();
  }

  bool Track(std::string_view data, double& end) {
    Bytes in(data);
    double tick = 0;
    std::uint8_t running = 0;
    // A note-off ends only notes begun in its own track.
    Open.clear();
    while (!in.AtEnd()) {
      std::uint32_t delta = 0;
      if (!in.Variable(delta)) {
        return Fail("a delta time is cut short");
      }
      tick += delta;
      std::uint8_t status = 0;
      if (!in.Byte(status)) {
        return Fail("an event is cut short");
      }
      if (Count() >= MaxMidiEvents) {
        return Fail("too many events");
      }
      if (status == 0xFF) {
        std::uint8_t type = 0;
        std::uint32_t length = 0;
        std::string_view body;
        if (!in.Byte(type) || !in.Variable(length) || !in.Take(length, body)) {
          return Fail("a meta event is cut short");
        }
        // The delta before the end mark is already in `tick`, so trailing silence counts towards
        // the track's length.
        if (type == 0x2F) {
          break;
        }
        // Three bytes, most significant first: 07 A1 20 is 500000 microseconds, or 120 bpm. Zero
        // is skipped, and a later tempo at the same tick replaces the earlier one.
        if (type == 0x51 && body.size() == 3) {
          const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(body[i]); };
          const double micros = (byte(0) << 16) | (byte(1) << 8) | byte(2);
          if (micros > 0) {
            Tempos[tick] = micros;
          }
        } else if (type >= 1 && type <= 15 && body.size() <= MaxMidiMessageBytes) {
          Events.Texts.push_back({tick, type, std::string(body)});
        }
        continue;
      }
      if (status == 0xF0 || status == 0xF7) {
        std::uint32_t length = 0;
        std::string_view body;
        if (!in.Variable(length) || !in.Take(length, body)) {
          return Fail("a SysEx message is cut short");
        }
        // The closing F7 is counted in the length but is not part of a stored message.
        if (!body.empty() && body.back() == '\xF7') {
          body.remove_suffix(1);
        }
        // Data introduced by F7 is read past without being stored.
        if (status == 0xF0 && body.size() <= MaxMidiMessageBytes) {
          Events.Texts.push_back({tick, -1, std::string(body)});
        }
        continue;
      }
      std::uint8_t first = 0;
      // Running status: the byte just read is already the first data byte. After 90 3C 40, the
      // bytes 3C 00 following a delta are another note-on message.
      if (status < 0x80) {
        if (running == 0) {
          return Fail("a data byte without a status");
        }
        first = status;
        status = running;
      } else if (status >= 0xF0) {
        return Fail("a system message inside a track");
      } else {
        running = status;
        if (!in.Byte(first)) {
          return Fail("a channel message is cut short");
        }
      }
      const int kind = status & 0xF0;
      const int channel = status & 0x0F;
      std::uint8_t second = 0;
      // Program change and channel pressure carry one data byte; their second stays 0.
      if (kind != 0xC0 && kind != 0xD0 && !in.Byte(second)) {
        return Fail("a channel message is cut short");
      }
      if (first > 0x7F || second > 0x7F) {
        return Fail("a data byte above 127");
      }
      // A note-on with velocity 0 counts as a note-off and goes to the next branch.
      if (kind == 0x90 && second > 0) {
        // The index is taken before the note is added, so it is the one the note will get. Indices
        // stay valid while the vector grows; pointers would not.
        Open[{channel, first}].push_back(Events.Notes.size());
        Events.Notes.push_back({tick, tick, channel, first, second, 0});
      } else if (kind == 0x80 || kind == 0x90) {
        auto found = Open.find({channel, static_cast<int>(first)});
        if (found != Open.end() && !found->second.empty()) {
          // The oldest open note ends first: notes of one pitch begun at 0 and 100, with offs at
          // 200 and 300, become 0-200 and 100-300. An off without an open note is dropped.
          SimMidiNote& note = Events.Notes[found->second.front()];
          note.End = tick;
          note.OffVelocity = kind == 0x80 ? second : 0;
          found->second.erase(found->second.begin());
        }
      } else {
        Events.CCs.push_back({tick, kind, channel, first, second});
      }
    }
    // Notes still sounding end with their track.
    for (auto& [key, open] : Open) {
      for (const std::size_t index : open) {
        Events.Notes[index].End = tick;
      }
    }
    // The file ends with its longest track.
    end = std::max(end, tick);
    return true;
  }
};

double SecondsAt(double tick, int division, const std::map<double, double>& tempos) {
  double seconds = 0;
  double at = 0;
  double micros = 500000; // 120 bpm
  for (const auto& [changeTick, changeMicros] : tempos) {
    // A change at or after the asked tick has no effect on the time before it.
    if (changeTick >= tick) {
      break;
    }
    // Each stretch is timed at the tempo before the change. With 480 ticks per quarter and 1000000
    // microseconds from tick 480, tick 960 is at 0.5 + 1 = 1.5 seconds.
    seconds += (changeTick - at) / division * micros / 1e6;
    at = changeTick;
    micros = changeMicros;
  }
  return seconds + (tick - at) / division * micros / 1e6;
}

} // namespace

bool ReadMidiFile(std::string_view bytes, SimMidiFile& file, std::string& error) {
  file = SimMidiFile{};
  Bytes in(bytes);
  std::string_view magic;
  std::uint32_t length = 0, format = 0, tracks = 0, division = 0;
  if (!in.Take(4, magic) || magic != "MThd" || !in.Big(4, length) || length < 6 ||
      !in.Big(2, format) || !in.Big(2, tracks) || !in.Big(2, division)) {
    error = "not a MIDI file";
    return false;
  }
  std::string_view rest;
  // A header longer than the six bytes read is allowed; the rest is skipped.
  if (!in.Take(length - 6, rest)) {
    error = "the header is cut short";
    return false;
  }
  if (format > 1) {
    error = "format " + std::to_string(format) + " is not read";
    return false;
  }
  // A set high bit means the division counts frames of time code, not ticks per quarter note.
  if (division == 0 || (division & 0x8000) != 0) {
    error = "only ticks per quarter note are read";
    return false;
  }
  std::map<double, double> tempos;
  Reader reader{file.Events, tempos, error, {}};
  double end = 0;
  for (std::uint32_t track = 0; track < tracks; ++track) {
    std::string_view kind, data;
    if (!in.Take(4, kind) || !in.Big(4, length) || !in.Take(length, data)) {
      error = "track " + std::to_string(track + 1) + " is cut short";
      return false;
    }
    if (kind != "MTrk") {
      continue; // chunks of unknown kinds are skipped, as the format asks
    }
    if (!reader.Track(data, end)) {
      // The reader writes its reason into this same string, so the track number is put in front of
      // it.
      error = "track " + std::to_string(track + 1) + ": " + error;
      return false;
    }
  }
  file.Events.Ticks = static_cast<int>(division);
  file.Events.EndPosition = end;
  file.Events.HasEnd = true;
  // Must wait for the last track, as the reader finds its open notes by index and sorting would
  // move them.
  SortMidiEvents(file.Events);
  file.Seconds = SecondsAt(end, static_cast<int>(division), tempos);
  return true;
}

} // namespace qev::sim
