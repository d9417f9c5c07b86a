// The extension as REAPER loads it (the same start-up, layers and screen-reader output), with a
// few more published functions through which a transcript reaches what the command system will
// reach by keys: a position and a length spoken in the project's default unit, a script's sleep,
// and the class of the window with the keyboard focus.
#include "extension/host/funcs.timing.h"
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"
#include "extension/model/actioncounter.h"
#include "extension/model/reaitems.h"
#include "extension/model/reamidi.h"
#include "extension/model/reaprojectmarkers.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/speaker.describe.h"
#include "extension/model/ureaper.h"
#include "extension/reaper_qev.services.h"
#include "platform/win.h"

#include <cstdlib>
#include <string>

namespace {

using namespace qev::ext;

double Number(const char* text) {
  return text != nullptr ? std::strtod(text, nullptr) : 0;
}

template <typename F> void Guarded(F&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

void SayPosition(const char* seconds) noexcept {
  Guarded([&] { say::position(Number(seconds), tuDefault, true); });
}

void SayLength(const char* seconds) noexcept {
  Guarded([&] { say::length(Number(seconds), 0, tuDefault, true, false); });
}

void ScriptSleep(const char* milliseconds) noexcept {
  Guarded([&] {
    const qev::platform::TimePoint start = qev::platform::Now();
    qev::ext::sleep(static_cast<std::uint32_t>(Number(milliseconds)));
    const auto slept =
        std::chrono::duration_cast<std::chrono::milliseconds>(qev::platform::Now() - start);
    say::text("slept " + std::to_string(slept.count()) + " ms");
  });
}

void SayFocusedClass() noexcept {
  Guarded([] {
    const qev::platform::Hwnd focus = qev::platform::Windows().GetFocus();
    say::text("class " + GetWindowClassName(focus) + ", title " +
              qev::platform::Windows().GetWindowName(focus));
  });
}

// The sentence of a track of the active project ("master" for the master track, "none" for no
// track at all), of a project marker or of a MIDI note, each call a command of its own.
void SayTrack(const char* which) noexcept {
  Guarded([&] {
    ++ActionCounter;
    TProject* project = reaper::activeProject();
    const std::string text = which != nullptr ? which : "";
    TTrack* track = nullptr;
    if (project != nullptr && text == "master") {
      track = project->masterTrack();
    } else if (project != nullptr && text != "none") {
      track = project->tracks(static_cast<int>(Number(which)));
    }
    describe::track(track);
  });
}

void SayMarker(const char* index) noexcept {
  Guarded([&] {
    ++ActionCounter;
    if (TProject* project = reaper::activeProject()) {
      describe::projectMarker(project->projectMarkers().items(static_cast<int>(Number(index))));
    }
  });
}

// The sentence of a note of the first track's first item.
void SayNote(const char* index) noexcept {
  Guarded([&] {
    ++ActionCounter;
    TProject* project = reaper::activeProject();
    TTrack* track = project != nullptr ? project->tracks(0) : nullptr;
    TItem* item = track != nullptr ? track->items(0) : nullptr;
    TTake* take = item != nullptr ? item->activeTake() : nullptr;
    TMIDI* midi = take != nullptr ? take->Midi() : nullptr;
    describe::midiEvent(midi != nullptr ? midi->Notes(static_cast<int>(Number(index))) : nullptr);
  });
}

template <typename F> void* AsPointer(F function) {
  return reinterpret_cast<void*>(function);
}

constexpr char TextDefinition[] = "void\0const char*\0text\0For transcripts only.";
constexpr char NoArgumentDefinition[] = "void\0\0\0For transcripts only.";

const TEntryServices& Services() {
  static const TEntryServices services = [] {
    TEntryServices all = MakeExtensionServices();
    all.ApiFunctions.push_back(
        {"qevtest_say_position", AsPointer(&SayPosition), nullptr, TextDefinition});
    all.ApiFunctions.push_back(
        {"qevtest_say_length", AsPointer(&SayLength), nullptr, TextDefinition});
    all.ApiFunctions.push_back({"qevtest_sleep", AsPointer(&ScriptSleep), nullptr, TextDefinition});
    all.ApiFunctions.push_back(
        {"qevtest_say_focused_class", AsPointer(&SayFocusedClass), nullptr, NoArgumentDefinition});
    all.ApiFunctions.push_back(
        {"qevtest_say_track", AsPointer(&SayTrack), nullptr, TextDefinition});
    all.ApiFunctions.push_back(
        {"qevtest_say_marker", AsPointer(&SayMarker), nullptr, TextDefinition});
    all.ApiFunctions.push_back({"qevtest_say_note", AsPointer(&SayNote), nullptr, TextDefinition});
    return all;
  }();
  return services;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
ReaperPluginEntry(qev::platform::ModuleHandle hInstance, TReaperPluginInfo* rec) {
  try {
    return qev::ext::ReaperPluginEntry(hInstance, rec, Services());
  } catch (...) {
    return 0;
  }
}
