// What every wrapper of the object model shares: the base class that scripts and the last-used
// slot see, the conventions for REAPER's info values, the settings and texts the wrappers read,
// and the seams through which the model reaches the layers above it (commands, speech, the MIDI
// editor state), which fill them in at start-up.
#pragma once

#include "extension/host/glob.h"
#include "extension/host/reapersdk.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

class TTrack;
class TTake;

// A value REAPER gave that cannot be read (a chunk number that is not a number); the script call
// that asked reports it as a script error.
class EModelError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The base of every wrapper; it lets a holder of any wrapper ask what it is, and whether it
// still exists (TWeakRef).
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() {
    if (fAlive) {
      *fAlive = nullptr;
    }
  }

private:
  friend class TWeakObject;
  // Made when the first weak reference is taken; cleared when the wrapper is freed.
  mutable std::shared_ptr<TObject*> fAlive;
};

// A reference to a wrapper that knows when the wrapper was freed (by Clear, moveTo, copyTo,
// Delete, a cache sweep or its parent), so that a script binding holding one can refuse it with
// a script error instead of touching freed memory. UI thread only, like the wrappers.
class TWeakObject {
public:
  TWeakObject() = default;
  explicit TWeakObject(const TObject* object) {
    if (object == nullptr) {
      return;
    }
    if (!object->fAlive) {
      object->fAlive = std::make_shared<TObject*>(const_cast<TObject*>(object));
    }
    fAlive = object->fAlive;
  }
  // The wrapper, or null when there was none or it was freed.
  TObject* Get() const { return fAlive ? *fAlive : nullptr; }
  // It held a wrapper that has been freed since.
  bool Expired() const { return fAlive && *fAlive == nullptr; }

private:
  std::shared_ptr<TObject*> fAlive;
};

template <typename T> class TWeakRef {
public:
  TWeakRef() = default;
  explicit TWeakRef(const T* object) : fObject(object) {}
  T* Get() const { return static_cast<T*>(fObject.Get()); }
  bool Expired() const { return fObject.Expired(); }

private:
  TWeakObject fObject;
};

// The position `index` of a script-visible list of `size` wrappers; outside it the list's index
// error, which reaches the script as a script error.
std::size_t CheckedListIndex(int index, std::size_t size);

// The wrapper whose position (seconds) is nearest to `pos`, in list order: a later one must be
// strictly nearer (and nearer than `farAway`); null for an empty list.
template <typename TWrapper, typename TPosition>
TWrapper* NearestByPosition(const std::vector<std::unique_ptr<TWrapper>>& items, double pos,
                            TPosition position, double farAway = 2147483647.0) {
  TWrapper* best = nullptr;
  double bestDistance = farAway;
  for (const auto& item : items) {
    const double distance = std::fabs(pos - position(*item));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = item.get();
    }
  }
  return best;
}

// How an info-value property reads REAPER's Double.
enum TInfoKind {
  ikDouble,
  ikInteger, // truncated toward zero
  ikBoolean, // truncated, then the lowest byte: non-zero is true
};

// One info-value property of a wrapper: its script name, REAPER's key and its kind. Each wrapper
// class lists its properties in one table, which the script bindings register as they are.
struct TInfoProperty {
  std::string_view Name;
  const char* Key;
  TInfoKind Kind;
};

template <std::size_t N>
const TInfoProperty* FindInfoProperty(const TInfoProperty (&table)[N], std::string_view name) {
  for (const TInfoProperty& property : table) {
    if (property.Name == name) {
      return &property;
    }
  }
  return nullptr;
}

// REAPER's Double truncated toward zero; values beyond the 32-bit range stop at its ends and a
// NaN reads as 0, where a plain conversion would be undefined.
std::int32_t TruncInfo(double value);
bool InfoBoolean(double value);
// The value of a property as its kind reads it (a Boolean as 0 or 1).
double InfoAs(TInfoKind kind, double value);

// The text of a language key ("_app_..."); the key itself while no language is loaded.
std::string LangText(std::string_view key, TGender gender = g_male);
std::string LangNum(std::string_view key, TGender gender, std::int32_t number);
bool LangExists(std::string_view key);

// A Boolean setting of the main settings; false while it is not registered.
bool MainSetting(std::string_view section, std::string_view name);

// Trimmed of every character of code 32 or below at both ends.
std::string TrimControl(std::string_view text);
// UTF-8 characters in text (each lead byte counts once).
std::size_t Utf8Length(std::string_view text);
// The byte offset of the 0-based character `index` (the text's size when beyond it).
std::size_t Utf8Offset(std::string_view text, std::size_t index);

// A state chunk, read through a zero-filled buffer of 8192 bytes that doubles while the text
// (trimmed of control characters) fills it to its last two bytes; a failed read gives "".
std::string ReadStateChunk(const std::function<bool(char* buffer, int size)>& read);

// The layers above the model fill these at start-up; an empty one does nothing or answers false.
struct TModelServices {
  // Runs a REAPER action through the published main section (CommandExecute with pass-to-hook).
  std::function<void(int command)> ExecuteMainAction;
  std::function<bool()> TrainingMode;
  std::function<bool()> MultiselectMode;
  // The command system's name of the current keymap.
  std::function<std::string()> CurrentKeymap;
  // Speaks a time selection: say.length with the project's default time unit.
  std::function<void(double length, double offset)> SayTimeSelection;
  std::function<bool()> ShiftPressed;
  // A Boolean of the current settings profile (section, key).
  std::function<bool(std::string_view section, std::string_view key)> ProfileFlag;
  // Runs a command of the MIDI editor key section (CommandExecute with pass-to-hook), and the
  // toggle state of one of its commands.
  std::function<void(int command)> ExecuteMidiEditorAction;
  std::function<int(int command)> MidiEditorToggleState;
  // The MIDI editor state's ticks per quarter of its take; 0 when it has none.
  std::function<int()> EditorTakeTicks;
  // The MIDI editor state forgets a track or take that is going away.
  std::function<void(const TTrack&)> ReleaseTrack;
  std::function<void(const TTake&)> ReleaseTake;
  // Starts playback that stops by itself at `stopPosition` (the play-along thread).
  std::function<void(double stopPosition)> PlayAlong;
  // Appends a handler to the command system's list run after new algorithms are swapped in.
  std::function<void(std::function<void()> handler)> AddInitializedEvent;
  // The command system's folder of the current keymap (without the file name).
  std::function<std::string()> CurrentKeymapPath;
  // Merges a keymap into REAPER's key bindings (resource folder, configurations, keymap folder).
  std::function<bool(const std::string&, const std::string&, const std::string&)> LoadKeymapFiles;
  // Shows a pop-up menu of the texts at the screen's top left, owned by REAPER's main window;
  // the 1-based number of the chosen entry, 0 when it is dismissed.
  std::function<int(const std::vector<std::string>& texts)> ChooseFromMenu;
  // Switches the command system's developer mode on.
  std::function<void()> EnableDeveloperMode;
  // Makes the extension's menu in REAPER's menu bar (the command system's TReaMainMenu).
  std::function<std::unique_ptr<TObject>()> MakeMainMenu;
};

extern TModelServices ModelServices;

// Runs a main-section action through the seam (nothing while it is empty); an action may remove
// objects, so the handle caches sweep on their next lookup.
void RunMainAction(int command);

} // namespace qev::ext
