// The frame of the script bindings that a generated program needs: the section methods the
// loaders generate, TCommand.execute and name, the function `sections`, the sections as global
// objects, `reaper.onInitialized` and `say.text`.
#pragma once

#include "extension/commands/reacommands.sections.h"
#include "extension/model/modelbase.h"
#include "extension/script/engine.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace qev::ext {

// What the bindings of one engine reach: the sections its program fills, what it speaks, and the
// initialized handlers it appended.
struct TFrameHost {
  TSectionList* Sections = nullptr;
  std::function<void(const std::string& text, bool interrupt)> Say;
  std::vector<std::string> Initialized;
  // One handle per wrapper, so that a script comparing two reads of the same wrapper finds them
  // equal; handles of freed wrappers are dropped as the table grows.
  std::unordered_map<const TObject*, script::Value> Handles;
  std::size_t HandlesSwept = 0;
  // Expires with the host: handlers a script left on the extension's own objects (a setting's
  // onChanged) ask it before calling into a program that may be gone.
  std::shared_ptr<void> Alive = std::make_shared<char>(0);
};

// The frame's host of an engine, or null when the frame is not registered there.
TFrameHost* FrameHostOf(script::Engine& engine);

// Object-model wrappers cross to scripts as handles that know when their wrapper was freed (a
// cache refill, a deleted track): a script holding one never reaches freed memory. A freed
// wrapper reads as nil where an object is merely tested (assigned, validateTrack) and raises a
// reported error where it is used.
script::Value ModelObjectValue(script::Engine& engine, TObject* object, const char* className);
// The wrapper behind an engine-owned instance: null when it is no handle or its wrapper is gone.
TObject* HandleTarget(void* managedInstance);
// Whether a value is a handle whose wrapper was freed.
bool IsFreedHandle(const script::Value& value);

inline constexpr const char* FreedObjectMessage = "The object no longer exists";

// An enumeration argument by its ordinal; one outside the enumeration's `count` names is refused
// (an error the binding reports) rather than made a value the type cannot hold.
template <class E> E EnumParam(const script::Value& value, std::int64_t count, const char* type) {
  const std::int64_t ordinal = value.ToInt();
  if (ordinal < 0 || ordinal >= count) {
    throw std::runtime_error(std::string("No ") + type + " of ordinal " + std::to_string(ordinal));
  }
  return static_cast<E>(ordinal);
}

// The wrapper a member is used on; throws for a freed one.
template <class T> T& ModelSelf(script::Call& c) {
  T* self = c.managed ? dynamic_cast<T*>(HandleTarget(c.instance)) : static_cast<T*>(c.instance);
  if (self == nullptr) {
    throw std::runtime_error(FreedObjectMessage);
  }
  return *self;
}
// An integer argument as the 32-bit parameters below take it (the high bits dropped).
inline int IntArg(script::Call& c, std::size_t index) {
  return static_cast<int>(c.params[index].ToInt());
}
// A section argument; null for nil or an object of another class.
inline TSection* SectionArg(script::Call& c, std::size_t index) {
  return static_cast<TSection*>(c.engine.InstanceOf(c.params[index], "TSection"));
}
// The wrapper a parameter holds: null for nil or an object of another class; throws for a freed
// one.
template <class T> T* ModelParam(script::Call& c, std::size_t index, const char* className) {
  const script::Value& value = c.params[index];
  void* instance = c.engine.InstanceOf(value, className);
  if (instance == nullptr || !value.IsManaged()) {
    return static_cast<T*>(instance);
  }
  T* object = dynamic_cast<T*>(HandleTarget(instance));
  if (object == nullptr) {
    throw std::runtime_error(FreedObjectMessage);
  }
  return object;
}

// TCommand and TSection, into the frame's library.
void AddCommandBindings(script::Library& lib);
// The shared part: classes and functions, built once.
std::shared_ptr<const script::Library> FrameLibrary();
// Adds the frame to an engine: the shared library, the host, and every section of the list as a
// global named by its objectName.
void RegisterFrameBindings(script::Engine& engine, TFrameHost& host);
// The global types, enumerations, constants and functions, and the string lists' additions;
// pathKeymap is the folder given, without the delimiters at its end.
void RegisterGlobalBindings(script::Engine& engine, const std::string& keymapFolder);
// The script names of TColor, comma-separated, in the order of the host's colour table.
extern const char* const ScriptColorNames;
// conf, keymap, profile, their sections and parameters, say and lang.
void RegisterSettingsBindings(script::Engine& engine);
// A settings manager as scripts hold it (null: nil), and back; a manager freed since reads null.
script::Value SettingsManagerValue(script::Engine& engine, TConfigManager* manager,
                                   const char* className = "TConfigManager");
TConfigManager* SettingsManagerOf(const script::Value& value);
// The extension's menu classes and reaper.mainMenu.
void RegisterMenuBindings(script::Engine& engine);
// The object model's top: the static class reaper, TMediaItem, TGrid, TProject, TTrack, TItem,
// TTake and TSource, and say.track, say.item and say.position.
void RegisterReaperBindings(script::Engine& engine);
// Markers, regions, tempo, stretch and take markers, envelopes, effects and sends, the members
// of projects, tracks and takes that give them, and their spoken sentences.
void RegisterModelPartsBindings(script::Engine& engine);
// A take's MIDI events (TMIDI, its event classes and filter, TTake.Midi), MidiEditor, and
// say.midiEvent, say.command and say.toggle.
void RegisterMidiBindings(script::Engine& engine);
// Runs every initialized handler the program appended, in order.
bool RunInitialized(script::Engine& engine, TFrameHost& host);

} // namespace qev::ext
