// MIDI takes through the object model, as the MIDI editor's commands walk them: a take of
// 100,000 notes (every tenth selected) and of 200,000, to show the costs grow with the notes,
// not their square. Targets: a step from the active note under 10 us, the distinct pitches under
// 5 ms, unselecting every selected note under 10 ms. And the duration words of the editor in
// their worst cases (a language without names, tiny, huge and negative durations): under 1 ms a
// call.
#include "extension/host/reapersdk.h"
#include "extension/model/midieditor.h"
#include "extension/model/reaitems.h"
#include "extension/model/reamidi.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_midi.h"
#include "sim/reaper/sim_midieditor.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace qev;

// Ticks per quarter note. The "HASDATA 1 960 QN" header written below repeats this number as text,
// so the two must change together.
constexpr double Ticks = 960;

// Chords of four notes, a sixteenth apart, all within the item.
std::string TakeProject(int notes) {
  sim::SimMidiEvents events;
  for (int i = 0; i < notes; ++i) {
    // The integer division gives four consecutive notes one start: notes 0 to 3 begin at 0, notes
    // 4 to 7 at 240. Each lasts 120 ticks, so a chord ends before the next begins.
    const double start = (i / 4) * Ticks / 4;
    // Since 7 and 40 share no factor, the pitches run through all 40 values from 48 to 87 before
    // repeating, and the notes of a chord always differ: the first has 48, 55, 62 and 69.
    events.Notes.push_back({start, start + Ticks / 8, i % 2, 48 + (i * 7) % 40, 90, 0,
                            i % 10 == 0, false});
  }
  events.EndPosition = (notes / 4 + 1) * Ticks / 4;
  events.HasEnd = true;
  // A quarter lasts half a second at the TEMPO 120 written below. For 100,000 notes the end is
  // 25,001 * 240 = 6,000,240 ticks, or 6250.25 quarters, which gives 3125.125 seconds plus one
  // spare so that the item covers every note.
  const double seconds = events.EndPosition / Ticks * 0.5 + 1;
  return "<REAPER_PROJECT 0.1 \"7.0/bench\" 0\n  TEMPO 120 4 4\n  <TRACK\n    NAME keys\n"
         "    <ITEM\n      POSITION 0\n      LENGTH " +
         std::to_string(seconds) +
         "\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n" +
         sim::WriteMidiEvents(events, "        ") + "        KEYSNAP 0\n      >\n    >\n  >\n>\n";
}

// The simulated REAPER with a take of `notes` notes open in the MIDI editor.
class MidiTake {
public:
  explicit MidiTake(int notes) {
    sim::ResetSession();
    std::string error;
    // The project is loaded only once the API import has succeeded; if either fails, fMidi stays
    // null and Ok() tells the caller to skip.
    fOk = ext::ImportReaperApi(fReaper.PluginInfo()) &&
          sim::Session().CurrentProject().Load(TakeProject(notes), error);
    if (!fOk) {
      return;
    }
    ext::reaper::Initialize();
    ext::MidiEditor::SetDefaults();
    ext::MidiEditor::Initialize();
    ext::reaper::activeProject();
    // The generated project holds one track with one item, so the zero indexes pick the only take.
    // The editor must be open on it before MidiEditor::Take() is asked below.
    sim::OpenMidiEditor(*sim::Session().CurrentProject().Tracks[0]->Items[0]->Takes[0]);
    ext::TTake* take = ext::MidiEditor::Take();
    fMidi = take != nullptr ? take->Midi() : nullptr;
  }
  // Clears the global state in roughly the reverse order of the constructor, while fReaper and
  // fWindows still exist, so that the next benchmark starts afresh.
  ~MidiTake() {
    ext::MidiEditor::Finalize();
    ext::ModelServices = {};
    ext::reaper::Finalize();
    sim::ResetSession();
  }
  // Must be true before Midi() is called, which dereferences the pointer unchecked.
  bool Ok() const { return fOk && fMidi != nullptr; }
  ext::TMIDI& Midi() { return *fMidi; }

private:
  // Declared before fReaper so that it is constructed first and destroyed last.
  platform::ScopedSimWindowSystem fWindows;
  sim::SimReaper fReaper{{"/opt/reaper", "/res", {}}};
  bool fOk = false;
  // Borrowed from the editor's take; never deleted here.
  ext::TMIDI* fMidi = nullptr;
};

// The active note in the middle of the take and the cursor on it, as after the user reached it.
void ActivateMiddle(ext::TMIDI& midi) {
  // Both sizes put this on the first note of a chord: 100,000 notes give index 50,000, in chord
  // 12,500, with plenty of notes on either side.
  ext::TMidiNote* note = midi.Notes(midi.countNotes() / 2);
  midi.SetActiveEvent(note);
  ext::MidiEditor::SetPosition(note->Position());
}

void StepFromTheActiveNote(benchmark::State& state, bool forward, bool chord) {
  MidiTake take(static_cast<int>(state.range(0)));
  if (!take.Ok()) {
    state.SkipWithError("the simulated take could not be set up");
    return;
  }
  ActivateMiddle(take.Midi());
  int found = 0;
  for (auto _ : state) {
    // The loop itself never moves the active note or the cursor, so every iteration asks for the
    // same step.
    ext::TMidiNote* note =
        forward ? take.Midi().NextNote(nullptr, false, chord) : take.Midi().prevNote(nullptr, false, chord);
    found += note != nullptr ? 1 : 0;
  }
  benchmark::DoNotOptimize(found);
  state.SetComplexityN(state.range(0));
}

void NextNote(benchmark::State& state) {
  StepFromTheActiveNote(state, true, false);
}
void NextChord(benchmark::State& state) {
  StepFromTheActiveNote(state, true, true);
}
void PrevNote(benchmark::State& state) {
  StepFromTheActiveNote(state, false, false);
}
void PrevChord(benchmark::State& state) {
  StepFromTheActiveNote(state, false, true);
}

void UniqueNotes(benchmark::State& state) {
  MidiTake take(static_cast<int>(state.range(0)));
  if (!take.Ok()) {
    state.SkipWithError("the simulated take could not be set up");
    return;
  }
  unsigned pitches = 0;
  for (auto _ : state) {
    // A new vector each time keeps results from piling up; its allocations count towards the
    // measured time.
    std::vector<ext::TMidiNote*> notes;
    pitches += take.Midi().getUniqueNotes(&notes);
  }
  benchmark::DoNotOptimize(pitches);
  state.SetComplexityN(state.range(0));
}

void UnselectAllNotes(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MidiTake take(count);
  if (!take.Ok()) {
    state.SkipWithError("the simulated take could not be set up");
    return;
  }
  ext::MediaItem_Take* handle = take.Midi().TakeHandle();
  const bool yes = true;
  for (auto _ : state) {
    // Each iteration needs its selection back, as the previous one removed it. Restoring it is
    // kept out of the timing.
    state.PauseTiming();
    for (int i = 0; i < count; i += 10) {
      // Null arguments leave those properties of the note unchanged. The final flag tells REAPER
      // not to sort after each call, which is fine because selecting a note doesn't alter the
      // order.
      ext::ReaperApi.MIDI_SetNote(handle, i, &yes, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &yes);
    }
    state.ResumeTiming();
    take.Midi().unselectAllNotes();
  }
  if (take.Midi().countSelectedNotes() != 0) {
    state.SkipWithError("notes stayed selected");
  }
  state.SetComplexityN(count);
}

// Lookups of random notes among as many wrappers as the take has notes.
void WrapperLookups(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MidiTake take(count);
  if (!take.Ok()) {
    state.SkipWithError("the simulated take could not be set up");
    return;
  }
  // Fetches every note once before timing, so the loop measures lookups among existing wrappers.
  for (int i = 0; i < count; ++i) {
    take.Midi().Notes(i);
  }
  // The fixed seed repeats the same sequence of indexes on every run.
  std::mt19937 random(7);
  int pitches = 0;
  for (auto _ : state) {
    pitches += take.Midi().Notes(static_cast<int>(random() % static_cast<unsigned>(count)))->Pitch();
  }
  benchmark::DoNotOptimize(pitches);
  state.SetComplexityN(count);
}

// Two sizes, one double the other, let Complexity() fit the growth from the N each benchmark sets.
#define B6(name)                                                                                   \
  BENCHMARK(name)->Arg(100000)->Arg(200000)->Unit(benchmark::kMicrosecond)->Complexity()
B6(NextNote);
B6(NextChord);
B6(PrevNote);
B6(PrevChord);
B6(UniqueNotes);
B6(UnselectAllNotes);
B6(WrapperLookups);

// ---- duration words

class Texts final : public ext::TNoteTexts {
public:
  explicit Texts(bool names) : fNames(names) {}
  std::string Setting(std::string_view) const override { return {}; }
  // With fNames off every key is reported as missing, which imitates a language without names,
  // although Get would still find the words.
  bool Exists(std::string_view key) const override { return fNames && fWords.contains(key); }
  std::string Get(std::string_view key) const override {
    const auto found = fWords.find(key);
    return found != fWords.end() ? found->second : std::string();
  }
  std::string Num(std::string_view key, int number) const override {
    return Get(key) + (number == 1 ? "" : "s");
  }

private:
  bool fNames;
  // The transparent comparator lets a string_view be looked up without building a std::string.
  std::map<std::string, std::string, std::less<>> fWords = {
      {"_app_duration_n_1", "whole"},   {"_app_duration_n_2", "half"},
      {"_app_duration_n_4", "quarter"}, {"_app_duration_n_8", "eighth"},
      {"_app_duration_n_16", "sixteenth"}, {"_app_dotted", "dotted"}};
};

void DurationWords(benchmark::State& state, bool names, double duration) {
  // Declared before words so that it outlives it.
  const Texts texts(names);
  const ext::TNoteNames words(texts, ext::TNoteNaming{});
  std::size_t characters = 0;
  for (auto _ : state) {
    characters += words.getNoteDuration(duration, 0, false).size();
  }
  benchmark::DoNotOptimize(characters);
}

BENCHMARK_CAPTURE(DurationWords, quarter, true, 0.25)->Unit(benchmark::kMicrosecond);
// Durations are fractions of a whole note: 0.1875 is an eighth, 0.125, times 1.5.
BENCHMARK_CAPTURE(DurationWords, dotted_eighth, true, 0.1875)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DurationWords, odd, true, 0.3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DurationWords, no_names, false, 0.3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DurationWords, tiny, true, 1e-9)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DurationWords, huge, true, 1e9)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DurationWords, huge_no_names, false, 1e9)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DurationWords, negative, true, -0.5)->Unit(benchmark::kMicrosecond);

} // namespace

// Defines the program's main, so only one source linked into it may have this line.
BENCHMARK_MAIN();
