// The MIDI events of a take and REAPER's MIDI editor as the MIDI-editor algorithms see them: a
// take's event lists with their navigation and filter, the editor's state, its note preview, and
// speaking an event or a command. Each member forwards to the object model; an error there is
// reported at "TMidi." or "MidiEditor." with the member's name, never stopping the script.
#include "extension/commands/reacommands.bindings.model.h"
#include "extension/host/speaker.h"
#include "extension/model/midieditor.h"
#include "extension/model/reamidi.h"
#include "extension/model/reatakes.h"
#include "extension/model/speaker.describe.h"
#include "extension/script/stdclasses.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qev::ext {

using bindings::AddField;
using bindings::AddGetter;
using bindings::AddMember;
using bindings::AnyModelValue;
using bindings::FromScript;
using bindings::SetterArg;
using bindings::ToScript;
using script::Call;
using script::Value;

namespace {

// The model's own declaration text of a member, found by its name, so that scripts see exactly
// what the model declares.
std::string_view Declared(std::span<const std::string_view> declarations, std::string_view name) {
  // The name is taken as the text between the first space and the next "(", ":" or ";". In
  // "procedure Load;" the space is at 9, so the name starts at 10 and ends before 14, giving
  // "Load". The comparison is exact, letter case included, and the first match wins.
  for (const std::string_view text : declarations) {
    const std::size_t start = text.find(' ') + 1;
    const std::size_t end = text.find_first_of("(:;", start);
    if (text.substr(start, end - start) == name) {
      return text;
    }
  }
  // This is thrown while the library is being built, so a member renamed in the model but not here
  // stops the registration instead of waiting for a script to call it.
  throw std::logic_error("No declaration of " + std::string(name));
}

// An event's free value holds what a script stores there but objects and arrays, which would
// outlive the script that made them; a Boolean is kept as 0 or 1.
TMidiData DataOf(const Value& v) {
  // Empty and Null both become the empty alternative, so a Null stored by a script reads back as
  // an empty value through DataValue.
  switch (v.Kind()) {
  case script::ValueKind::Empty:
  case script::ValueKind::Null:
    return std::monostate{};
  case script::ValueKind::Bool:
  case script::ValueKind::Int:
    return v.ToInt();
  case script::ValueKind::Double:
    return v.RawDouble();
  case script::ValueKind::String:
    return std::string(v.RawString());
  // The throw comes before the caller assigns anything, so a refused object or array leaves the
  // event's earlier Data untouched.
  default:
    throw std::runtime_error("An event's Data holds a number or a text");
  }
}

Value DataValue(const TMidiData& data) {
  // The reverse of DataOf, with one difference a script can see: True was stored as the integer 1
  // and comes back as that number, not as a Boolean. The empty alternative falls through to the
  // last line.
  if (const auto* i = std::get_if<std::int64_t>(&data)) {
    return Value(*i);
  }
  if (const auto* d = std::get_if<double>(&data)) {
    return Value(*d);
  }
  if (const auto* s = std::get_if<std::string>(&data)) {
    return Value(*s);
  }
  return Value();
}

// The base class carries what the three kinds of event share, and each kind then adds its own
// fields. The base is added first because the others name it as their parent.
void AddEventClasses(script::Library& lib) {
  script::ClassDef& event = lib.AddClass("TMidiEvent", "TObject");
  event.SetErrorPrefixes({"TMidi."});
  event.AddMethod(Declared(TMidiEvent::ScriptMethods, "Update"),
                  [](Call& c) { ModelSelf<TMidiEvent>(c).Update(); });
  // Each kind deletes its own kind of event; the wrapper is freed with it.
  event.AddMethod(Declared(TMidiEvent::ScriptMethods, "Delete"),
                  [](Call& c) { c.result = Value(ModelSelf<TMidiEvent>(c).Delete()); });
  // AddGetter is given one function and serves values scripts only read, while AddField takes a
  // getter and its setter. The last argument is the type scripts are told and has to suit what the
  // getter returns.
  AddGetter<TMidiEvent, &TMidiEvent::Index>(event, "Index", "LongInt");
  AddGetter<TMidiEvent, &TMidiEvent::Enabled>(event, "Enabled", "Boolean");
  AddMember<TMidiEvent, &TMidiEvent::Memorized>(event, "Memorized", "Boolean");
  AddField<TMidiEvent, &TMidiEvent::Selected, &TMidiEvent::SetSelected>(event, "Selected",
                                                                        "Boolean");
  AddField<TMidiEvent, &TMidiEvent::Muted, &TMidiEvent::SetMuted>(event, "Muted", "Boolean");
  AddField<TMidiEvent, &TMidiEvent::Channel, &TMidiEvent::SetChannel>(event, "Channel", "LongInt");
  AddField<TMidiEvent, &TMidiEvent::PPQPosition, &TMidiEvent::SetPPQPosition>(event, "PPQPosition",
                                                                              "Double");
  AddField<TMidiEvent, &TMidiEvent::Position, &TMidiEvent::SetPosition>(event, "Position",
                                                                        "Double");
  AddGetter<TMidiEvent, &TMidiEvent::Name>(event, "Name", "string");
  event.AddProperty(
      "Data", "Variant", [](Call& c) { c.result = DataValue(ModelSelf<TMidiEvent>(c).Data); },
      [](Call& c) { ModelSelf<TMidiEvent>(c).Data = DataOf(c.params[0]); });

  // A note inherits Selected, Channel, Position and the rest from TMidiEvent, so only what a note
  // has beyond them is added here.
  script::ClassDef& note = lib.AddClass("TMidiNote", "TMidiEvent");
  note.SetErrorPrefixes({"TMidi."});
  AddField<TMidiNote, &TMidiNote::EndPPQPos, &TMidiNote::SetEndPPQPos>(note, "EndPPQPos", "Double");
  AddField<TMidiNote, &TMidiNote::endPos, &TMidiNote::SetEndPos>(note, "endPos", "Double");
  AddGetter<TMidiNote, &TMidiNote::DurationStr>(note, "DurationStr", "string");
  AddField<TMidiNote, &TMidiNote::Pitch, &TMidiNote::SetPitch>(note, "Pitch", "LongInt");
  AddGetter<TMidiNote, &TMidiNote::pitchStr>(note, "pitchStr", "string");
  AddField<TMidiNote, &TMidiNote::Velocity, &TMidiNote::SetVelocity>(note, "Velocity", "LongInt");

  script::ClassDef& cc = lib.AddClass("TMidiCC", "TMidiEvent");
  cc.SetErrorPrefixes({"TMidi."});
  // TMidiCC::Value is the model's member and has nothing to do with the script::Value alias used
  // throughout this file. The qualified name keeps the two apart.
  AddField<TMidiCC, &TMidiCC::Value, &TMidiCC::SetValue>(cc, "Value", "LongInt");
  AddField<TMidiCC, &TMidiCC::Msg, &TMidiCC::SetMsg>(cc, "Msg", "LongInt");
  AddField<TMidiCC, &TMidiCC::Msg2, &TMidiCC::SetMsg2>(cc, "Msg2", "LongInt");
  AddField<TMidiCC, &TMidiCC::Msg3, &TMidiCC::SetMsg3>(cc, "Msg3", "LongInt");
  AddField<TMidiCC, &TMidiCC::Shape, &TMidiCC::SetShape>(cc, "Shape", "LongInt");
  AddGetter<TMidiCC, &TMidiCC::shapeStr>(cc, "shapeStr", "string");
  AddField<TMidiCC, &TMidiCC::Beztension, &TMidiCC::SetBeztension>(cc, "Beztension", "Double");
  AddGetter<TMidiCC, &TMidiCC::ValueStr>(cc, "ValueStr", "string");

  script::ClassDef& text = lib.AddClass("TMidiTextSysEx", "TMidiEvent");
  text.SetErrorPrefixes({"TMidi."});
  AddField<TMidiTextSysEx, &TMidiTextSysEx::eventType, &TMidiTextSysEx::SeteventType>(
      text, "eventType", "LongInt");
}

void AddFilterClass(script::Library& lib) {
  script::ClassDef& filter = lib.AddClass("TMidiFilter", "TObject");
  filter.SetErrorPrefixes({"TMidi."});
  filter.AddMethod(Declared(TMidiFilter::ScriptMethods, "Load"),
                   [](Call& c) { ModelSelf<TMidiFilter>(c).Load(); });
  filter.AddMethod(Declared(TMidiFilter::ScriptMethods, "Reset"),
                   [](Call& c) { ModelSelf<TMidiFilter>(c).Reset(); });
  filter.AddMethod(Declared(TMidiFilter::ScriptMethods, "Save"),
                   [](Call& c) { ModelSelf<TMidiFilter>(c).Save(); });
  // Owner is returned by reference, so there is always an object to wrap and no nil case to
  // handle.
  filter.AddProperty("Owner", "TMIDI", [](Call& c) {
    c.result = ModelObjectValue(c.engine, &ModelSelf<TMidiFilter>(c).Owner(), "TMIDI");
  });
  filter.AddProperty("eventTypeStr", "string",
                     [](Call& c) { c.result = Value(ModelSelf<TMidiFilter>(c).eventTypeStr()); });
  // The values of the filter's line, each under its own name; the whole-number ones stay whole.
  for (int i = 0; i < TMidiFilter::FieldCount; ++i) {
    // Both accessors copy the field and its Real flag. They run long after this loop has ended, so
    // capturing i or info by reference would leave them pointing at variables that are gone.
    const auto field = static_cast<TMidiFilter::TField>(i);
    const TMidiFilter::TFieldInfo& info = TMidiFilter::Fields[i];
    filter.AddProperty(
        info.Name, info.Real ? "Double" : "LongInt",
        [field, real = info.Real](Call& c) {
          // The model hands out every field as a double. For a whole-number field the cast drops
          // any fraction, so 64.0 reaches the script as the integer 64, matching the declared
          // LongInt.
          const double value = ModelSelf<TMidiFilter>(c).Get(field);
          c.result = real ? Value(value) : Value(static_cast<std::int64_t>(value));
        },
        [field, real = info.Real](Call& c) {
          // Writing mirrors reading: a whole-number field is first converted as an integer and
          // only then widened to the double that Set takes. A real field keeps its fraction.
          ModelSelf<TMidiFilter>(c).Set(
              field,
              real ? c.params[0].ToDouble() : static_cast<double>(bindings::IntParam(c.params[0])));
        });
  }
}

// The script's TList given, or null for nil; anything else is refused.
script::ScriptList* ListParam(Call& c, std::size_t index) {
  const Value& value = c.params[index];
  // InstanceOf gives null both for nil and for an object of another class. The IsObject test below
  // singles out the second case, which is an error, while nil goes on as a null list.
  void* instance = c.engine.InstanceOf(value, "TList");
  if (instance == nullptr && value.IsObject()) {
    throw std::runtime_error("A TList is expected");
  }
  // The untyped pointer must first be given back its ManagedObject type, because a dynamic_cast
  // cannot start from void. A null instance passes through both casts and stays null.
  return dynamic_cast<script::ScriptList*>(static_cast<script::ManagedObject*>(instance));
}

// Runs a model's list-filling operation and appends what it found to the script's list.
template <class Fill> void FillList(Call& c, Fill fill) {
  // The script's list is always the first parameter of the methods that use this helper, and their
  // own arguments follow from index 1.
  script::ScriptList* list = ListParam(c, 0);
  std::vector<TMidiNote*> notes;
  // With no list the operation is given null and still returns its count, so a script can pass nil
  // when it only wants to know how many notes there are.
  const unsigned count = fill(list != nullptr ? &notes : nullptr);
  if (list != nullptr) {
    for (TMidiNote* note : notes) {
      // Notes are added behind whatever the list already holds, and nothing is cleared. If the
      // list has 2 items and 3 notes are found, it ends with 5 while the method returns 3.
      list->fItems.push_back(ModelObjectValue(c.engine, note, "TMidiNote"));
    }
  }
  c.result = Value(std::int64_t{count});
}

TMidiNote* NoteParam(Call& c, std::size_t index) {
  return ModelParam<TMidiNote>(c, index, "TMidiNote");
}
TMidiCC* CCParam(Call& c, std::size_t index) {
  return ModelParam<TMidiCC>(c, index, "TMidiCC");
}

// The six event lists by REAPER index or by selection rank.
template <auto Lookup>
void AddEventList(script::ClassDef& midi, std::string_view name, std::string_view type) {
  midi.AddIndexProperty(
      name, "integer", type,
      [](Call& c) {
        // Lookup is fixed at compile time, so each list gets its own function with nothing
        // captured. The note, CC or text event found is held as a plain TMidiEvent pointer, which
        // lets one body serve all three kinds.
        TMidiEvent* event = (ModelSelf<TMIDI>(c).*Lookup)(FromScript<int>(c.params[0]));
        c.result = AnyModelValue(c.engine, event);
      },
      true);
}

// Methods take their declaration from TMIDI::ScriptMethods and read their arguments by position in
// c.params. If a parameter is moved or added in the model's text, the indexes here must follow,
// since the compiler can't check one against the other.
void AddMidiClass(script::Library& lib) {
  script::ClassDef& midi = lib.AddClass("TMIDI", "TObject");
  midi.SetErrorPrefixes({"TMidi."});
  const std::span<const std::string_view> methods = TMIDI::ScriptMethods;
  midi.AddMethod(Declared(methods, "countCCsOf"), [](Call& c) {
    c.result = ToScript(
        ModelSelf<TMIDI>(c).countCCsOf(FromScript<int>(c.params[0]), FromScript<int>(c.params[1])));
  });
  midi.AddMethod(Declared(methods, "insertCC"), [](Call& c) {
    // The arguments are two flags, one position as a double and then four integers. insertNote
    // differs in having two doubles after the flags, so its integers start at index 4 instead of
    // 3.
    c.result = Value(ModelSelf<TMIDI>(c).insertCC(
        c.params[0].ToBool(), c.params[1].ToBool(), c.params[2].ToDouble(),
        FromScript<int>(c.params[3]), FromScript<int>(c.params[4]), FromScript<int>(c.params[5]),
        FromScript<int>(c.params[6])));
  });
  midi.AddMethod(Declared(methods, "insertNote"), [](Call& c) {
    c.result = Value(ModelSelf<TMIDI>(c).insertNote(
        c.params[0].ToBool(), c.params[1].ToBool(), c.params[2].ToDouble(), c.params[3].ToDouble(),
        FromScript<int>(c.params[4]), FromScript<int>(c.params[5]), FromScript<int>(c.params[6])));
  });
  // These methods take nothing and return nothing, so a table of names and member pointers is
  // enough. A new one of this shape needs only a row here and its declaration in the model.
  const struct {
    std::string_view Name;
    void (TMIDI::*Run)();
  } plain[] = {
      {"beginUpdate", &TMIDI::beginUpdate},
      {"endUpdate", &TMIDI::endUpdate},
      {"ResetNotesMemorized", &TMIDI::ResetNotesMemorized},
      {"ResetCCsMemorized", &TMIDI::ResetCCsMemorized},
      {"ResetTextSysExsMemorized", &TMIDI::ResetTextSysExsMemorized},
      {"ResetAllMemorized", &TMIDI::ResetAllMemorized},
      {"unselectAll", &TMIDI::unselectAll},
      {"unselectAllNotes", &TMIDI::unselectAllNotes},
      {"unselectAllCCs", &TMIDI::unselectAllCCs},
      {"unselectAllTextSysExs", &TMIDI::unselectAllTextSysExs},
  };
  // The member pointer is copied into each function, because the table lives only until this
  // function returns while the library stays for the life of the process.
  for (const auto& method : plain) {
    midi.AddMethod(Declared(methods, method.Name),
                   [run = method.Run](Call& c) { (ModelSelf<TMIDI>(c).*run)(); });
  }
  midi.AddMethod(Declared(methods, "getNotesByBoundaries"), [](Call& c) {
    TMIDI& self = ModelSelf<TMIDI>(c);
    // Capturing by reference is sound here because FillList runs the operation before it returns
    // and does not keep it. The boundaries are parameters 1 and 2, as the list takes 0.
    FillList(c, [&](std::vector<TMidiNote*>* notes) {
      return self.getNotesByBoundaries(notes, c.params[1].ToDouble(), c.params[2].ToDouble());
    });
  });
  midi.AddMethod(Declared(methods, "getUniqueNotes"), [](Call& c) {
    TMIDI& self = ModelSelf<TMIDI>(c);
    FillList(c, [&](std::vector<TMidiNote*>* notes) { return self.getUniqueNotes(notes); });
  });
  // prevNote and NextNote have the same shape, a note and three flags. The CC pair below takes an
  // event and two flags, so code copied between them needs its indexes adjusted.
  midi.AddMethod(Declared(methods, "prevNote"), [](Call& c) {
    c.result =
        ModelObjectValue(c.engine,
                         ModelSelf<TMIDI>(c).prevNote(NoteParam(c, 0), c.params[1].ToBool(),
                                                      c.params[2].ToBool(), c.params[3].ToBool()),
                         "TMidiNote");
  });
  midi.AddMethod(Declared(methods, "NextNote"), [](Call& c) {
    c.result =
        ModelObjectValue(c.engine,
                         ModelSelf<TMIDI>(c).NextNote(NoteParam(c, 0), c.params[1].ToBool(),
                                                      c.params[2].ToBool(), c.params[3].ToBool()),
                         "TMidiNote");
  });
  midi.AddMethod(Declared(methods, "prevCC"), [](Call& c) {
    c.result = ModelObjectValue(
        c.engine,
        ModelSelf<TMIDI>(c).prevCC(CCParam(c, 0), c.params[1].ToBool(), c.params[2].ToBool()),
        "TMidiCC");
  });
  midi.AddMethod(Declared(methods, "NextCC"), [](Call& c) {
    c.result = ModelObjectValue(
        c.engine,
        ModelSelf<TMIDI>(c).NextCC(CCParam(c, 0), c.params[1].ToBool(), c.params[2].ToBool()),
        "TMidiCC");
  });
  // The template argument decides which lookup runs, and the last argument only tells scripts the
  // element type. Nothing ties the two together, so they have to be changed as a pair.
  AddEventList<&TMIDI::Notes>(midi, "Notes", "TMidiNote");
  AddEventList<&TMIDI::selectedNotes>(midi, "selectedNotes", "TMidiNote");
  AddEventList<&TMIDI::CCs>(midi, "CCs", "TMidiCC");
  AddEventList<&TMIDI::selectedCCs>(midi, "selectedCCs", "TMidiCC");
  AddEventList<&TMIDI::TextSysExs>(midi, "TextSysExs", "TMidiTextSysEx");
  AddEventList<&TMIDI::selectedTextSysExs>(midi, "selectedTextSysExs", "TMidiTextSysEx");

  // Scripts know two cursor contexts; the model's third is theirs to set only.
  midi.AddProperty(
      "CursorContext", "TMidiCursorContext",
      [](Call& c) { c.result = ToScript(static_cast<int>(ModelSelf<TMIDI>(c).CursorContext)); },
      [](Call& c) {
        ModelSelf<TMIDI>(c).CursorContext =
            EnumParam<TMidiCursorContext>(c.params[0], mcCCs + 1, "TMidiCursorContext");
      });
  AddGetter<TMIDI, &TMIDI::Hash>(midi, "Hash", "string");
  // Only const counting functions without parameters fit this table. They become properties, so a
  // script reads countNotes without calling it, unlike countCCsOf, which needs arguments and is a
  // method.
  const struct {
    std::string_view Name;
    int (TMIDI::*Count)() const;
  } counts[] = {
      {"countNotes", &TMIDI::countNotes},
      {"countEnabledNotes", &TMIDI::countEnabledNotes},
      {"countSelectedNotes", &TMIDI::countSelectedNotes},
      {"countCCs", &TMIDI::countCCs},
      {"countEnabledCCs", &TMIDI::countEnabledCCs},
      {"countSelectedCCs", &TMIDI::countSelectedCCs},
      {"countTextSysEx", &TMIDI::countTextSysEx},
      {"countEnabledTextSysEx", &TMIDI::countEnabledTextSysEx},
      {"countSelectedTextSysEx", &TMIDI::countSelectedTextSysEx},
  };
  for (const auto& count : counts) {
    midi.AddProperty(count.Name, "LongInt", [get = count.Count](Call& c) {
      c.result = ToScript((ModelSelf<TMIDI>(c).*get)());
    });
  }
  // The active event may be a note, a CC or a text event, so it is read with AnyModelValue instead
  // of under one fixed class name. The setter asks for the common parent, TMidiEvent.
  midi.AddProperty(
      "activeEvent", "TMidiEvent",
      [](Call& c) { c.result = AnyModelValue(c.engine, ModelSelf<TMIDI>(c).activeEvent()); },
      [](Call& c) {
        ModelSelf<TMIDI>(c).SetActiveEvent(ModelParam<TMidiEvent>(c, 0, "TMidiEvent"));
      });
  midi.AddProperty("Filter", "TMidiFilter", [](Call& c) {
    c.result = ModelObjectValue(c.engine, &ModelSelf<TMIDI>(c).Filter(), "TMidiFilter");
  });
  // The prefixes are set a second time, after the other members. Owner is the one member of this
  // class added once both are in place, so its position below this line matters.
  midi.SetErrorPrefixes({"TMidi.", "TMidi.get."});
  midi.AddProperty("Owner", "TTake", [](Call& c) {
    c.result = ModelObjectValue(c.engine, &ModelSelf<TMIDI>(c).Owner(), "TTake");
  });

  // The take's event model hangs off the take, which is declared with the other object-model
  // classes; nil for a take that is not MIDI.
  script::ClassDef& take = lib.ExtendClass("TTake");
  take.SetErrorPrefixes({"TTake.", "TTake.get."});
  take.AddProperty("Midi", "TMIDI", [](Call& c) {
    c.result = ModelObjectValue(c.engine, ModelSelf<TTake>(c).Midi(), "TMIDI");
  });
}

// MidiEditor's properties: its members need no instance.
template <auto Get> void EditorRead(Call& c) {
  // Get is a template argument, which makes each property a plain function whose address can be
  // registered. ToScript picks the conversion from the type Get returns.
  c.result = ToScript(Get());
}
// The type to convert to is read from the setter's own signature: one that takes a double has the
// script's value converted as a double. Changing the setter's parameter type changes the
// conversion with it.
template <auto Set> void EditorWrite(Call& c) {
  Set(FromScript<typename SetterArg<decltype(Set)>::type>(c.params[0]));
}
template <auto Get>
void AddEditorRead(script::ClassDef& cls, std::string_view name, std::string_view type) {
  // No write function is passed, so the property is registered for reading alone.
  cls.AddProperty(name, type, &EditorRead<Get>);
}
template <auto Get, auto Set>
void AddEditorReadWrite(script::ClassDef& cls, std::string_view name, std::string_view type) {
  cls.AddProperty(name, type, &EditorRead<Get>, &EditorWrite<Set>);
}

// The pitches of sendNoteOn and sendNoteOff: one number, or each element of an array.
std::vector<int> Pitches(const Value& value) {
  // A single 60 gives {60}, and the array [60, 64, 67] gives the three pitches in the same order.
  // An empty array gives an empty list, which is passed on to the model as it is.
  std::vector<int> pitches;
  if (value.IsArray()) {
    for (const Value& item : value.Items()) {
      pitches.push_back(FromScript<int>(item));
    }
  } else {
    pitches.push_back(FromScript<int>(value));
  }
  return pitches;
}

// Values outside 0 to 255 wrap instead of being limited or refused: 300 becomes 44 and -1 becomes
// 255. Pitches doesn't go through here, so a pitch in sendNoteOn is converted as an ordinary
// integer.
int ByteParam(const Value& value) {
  return static_cast<std::uint8_t>(value.ToInt());
}

void AddMidiEditorClass(script::Library& lib) {
  // The enumeration is added ahead of the class because the Mode property below is declared with
  // it.
  lib.AddEnum("TMidiEditorMode", "meUnknown,mePianoRoll,meEventList");
  script::ClassDef& editor = lib.AddClass("MidiEditor", "TObject");
  editor.SetErrorPrefixes({"MidiEditor."});
  const std::span<const std::string_view> methods = MidiEditor::ScriptMethods;
  // These methods call static functions and never look for an object with ModelSelf. Where a
  // method takes no arguments either, its call parameter is left unnamed.
  editor.AddMethod(Declared(methods, "setFocus"), [](Call&) { MidiEditor::setFocus(); });
  editor.AddMethod(Declared(methods, "LaneToMsg"), [](Call& c) {
    c.result = ToScript(MidiEditor::LaneToMsg(FromScript<int>(c.params[0])));
  });
  editor.AddMethod(Declared(methods, "getNoteOctave"), [](Call& c) {
    c.result =
        ToScript(MidiEditor::getNoteOctave(FromScript<int>(c.params[0]), c.params[1].ToBool()));
  });
  editor.AddMethod(Declared(methods, "getNoteDuration"), [](Call& c) {
    c.result = ToScript(MidiEditor::getNoteDuration(
        c.params[0].ToDouble(), FromScript<int>(c.params[1]), c.params[2].ToBool()));
  });
  editor.AddMethod(Declared(methods, "getNoteName"), [](Call& c) {
    c.result = ToScript(
        MidiEditor::getNoteName(FromScript<int>(c.params[0]), FromScript<int>(c.params[1])));
  });
  editor.AddMethod(Declared(methods, "getNotePitch"), [](Call& c) {
    c.result = ToScript(MidiEditor::getNotePitch(
        FromScript<int>(c.params[0]), FromScript<int>(c.params[1]), c.params[2].ToBool()));
  });
  editor.AddMethod(Declared(methods, "Update"), [](Call&) { MidiEditor::Update(); });
  editor.AddMethod(Declared(methods, "sendNote"), [](Call& c) {
    // Parameters 0, 2 and 3 are cut to a byte, while 1 and 4 are converted as 32-bit unsigned
    // numbers. The order mixes the two kinds, so check each index against the declaration before
    // moving any.
    MidiEditor::sendNote(ByteParam(c.params[0]), FromScript<std::uint32_t>(c.params[1]),
                         ByteParam(c.params[2]), ByteParam(c.params[3]),
                         FromScript<std::uint32_t>(c.params[4]));
  });
  editor.AddMethod(Declared(methods, "sendNoteOn"), [](Call& c) {
    // A chord goes to the model as one call with all its pitches, sharing the two byte values that
    // follow.
    MidiEditor::sendNoteOn(Pitches(c.params[0]), ByteParam(c.params[1]), ByteParam(c.params[2]));
  });
  editor.AddMethod(Declared(methods, "sendNoteOff"), [](Call& c) {
    MidiEditor::sendNoteOff(Pitches(c.params[0]), ByteParam(c.params[1]), ByteParam(c.params[2]));
  });
  editor.AddMethod(Declared(methods, "allNotesOff"), [](Call&) { MidiEditor::allNotesOff(); });
  editor.AddMethod(Declared(methods, "setTakeForInlineEditor"), [](Call& c) {
    MidiEditor::setTakeForInlineEditor(ModelParam<TTake>(c, 0, "TTake"));
  });
  editor.AddMethod(Declared(methods, "unsetTakeForInlineEditor"),
                   [](Call&) { MidiEditor::unsetTakeForInlineEditor(); });

  // The type name given to scripts is written apart from the C++ type of the getter, so a getter
  // that changes its return type needs its text changed here as well.
  AddEditorReadWrite<&MidiEditor::Position, &MidiEditor::SetPosition>(editor, "Position", "Double");
  AddEditorRead<&MidiEditor::RoundChordPosition>(editor, "RoundChordPosition", "Double");
  AddEditorRead<&MidiEditor::Mode>(editor, "Mode", "TMidiEditorMode");
  AddEditorRead<&MidiEditor::snapEnabled>(editor, "snapEnabled", "Boolean");
  AddEditorReadWrite<&MidiEditor::keySnap, &MidiEditor::SetKeySnap>(editor, "keySnap", "Boolean");
  AddEditorRead<&MidiEditor::scaleEnabled>(editor, "scaleEnabled", "Boolean");
  AddEditorRead<&MidiEditor::scaleRoot>(editor, "scaleRoot", "LongInt");
  AddEditorRead<&MidiEditor::scaleVal>(editor, "scaleVal", "LongInt");
  AddEditorRead<&MidiEditor::scaleName>(editor, "scaleName", "string");
  AddEditorReadWrite<&MidiEditor::HZoom, &MidiEditor::SetHZoom>(editor, "HZoom", "Double");
  AddEditorRead<&MidiEditor::numTicks>(editor, "numTicks", "Double");
  AddEditorRead<&MidiEditor::Swing>(editor, "Swing", "Double");
  AddEditorReadWrite<&MidiEditor::activeNoteRow, &MidiEditor::SetActiveNoteRow>(
      editor, "activeNoteRow", "LongInt");
  AddEditorRead<&MidiEditor::lastClickedCCLane>(editor, "lastClickedCCLane", "LongInt");
  AddEditorRead<&MidiEditor::lastClickedCCLaneStr>(editor, "lastClickedCCLaneStr", "string");
  AddEditorRead<&MidiEditor::Scale>(editor, "Scale", "string");
  AddEditorRead<&MidiEditor::isInline>(editor, "isInline", "Boolean");
  AddEditorReadWrite<&MidiEditor::defaultNoteVelocity, &MidiEditor::SetDefaultNoteVelocity>(
      editor, "defaultNoteVelocity", "LongInt");
  AddEditorReadWrite<&MidiEditor::defaultNoteChannel, &MidiEditor::SetDefaultNoteChannel>(
      editor, "defaultNoteChannel", "LongInt");
  AddEditorRead<&MidiEditor::defaultNotePPQLength>(editor, "defaultNotePPQLength", "LongInt");
  AddEditorRead<&MidiEditor::defaultNoteLength>(editor, "defaultNoteLength", "Double");
  // Take can't use AddEditorRead: EditorRead converts a bare value, while an object needs the
  // calling engine to be wrapped for the script.
  editor.AddProperty("Take", "TTake", [](Call& c) {
    c.result = ModelObjectValue(c.engine, MidiEditor::Take(), "TTake");
  });
  AddEditorRead<&MidiEditor::gridStr>(editor, "gridStr", "string");
  AddEditorRead<&MidiEditor::GridPPQ>(editor, "GridPPQ", "Double");
  AddEditorReadWrite<&MidiEditor::gridDivision, &MidiEditor::SetGridDivision>(
      editor, "gridDivision", "Double");
}

// Speaking a MIDI event, a command's description and a toggle command's state.
void AddMidiSpeech(script::Library& lib) {
  // The class say is extended, not added, so its other procedures stay and these three join them.
  script::ClassDef& speech = lib.ExtendClass("say");
  speech.SetErrorPrefixes({"say."});
  speech.AddMethod(Declared(describe::ScriptProcedures, "midiEvent"), [](Call& c) {
    describe::midiEvent(ModelParam<TMidiEvent>(c, 0, "TMidiEvent"), c.params[1].ToBool(),
                        c.params[2].ToBool());
  });
  // This declaration is written out here instead of being found by Declared, so nothing reports a
  // mismatch if say::command changes. The text and the parameter indexes have to be kept in step
  // by hand.
  speech.AddMethod("procedure command(cmd : TCommand; const flag : boolean = false);", [](Call& c) {
    // InstanceOf returns an untyped pointer, and the cast relies on the class name beside it to be
    // right. Changing one without the other would read the object as the wrong type.
    const auto* command =
        static_cast<const TCommand*>(c.engine.InstanceOf(c.params[0], "TCommand"));
    // A null command is turned into an absent text, so say::command is still called and ShortDesc
    // is never asked of a null pointer.
    say::command(command != nullptr ? std::optional(command->ShortDesc()) : std::nullopt,
                 c.params[1].ToBool());
  });
  speech.AddMethod(Declared(describe::ScriptProcedures, "toggle"), [](Call& c) {
    // Here a null command is passed on unchanged, so describe::toggle has to be ready to receive a
    // null pointer, unlike say::command above.
    describe::toggle(static_cast<const TCommand*>(c.engine.InstanceOf(c.params[0], "TCommand")),
                     c.params[1].ToString(),
                     EnumParam<TGender>(c.params[2], g_neuter + 1, "TGender"),
                     c.params[3].ToBool());
  });
}

std::shared_ptr<const script::Library> MidiLibrary() {
  // Built on the first call and shared read-only by every engine afterwards. If a declaration is
  // missing, the exception leaves the variable unset, so the next call starts the build again from
  // a new library.
  static const std::shared_ptr<const script::Library> Shared = [] {
    auto lib = std::make_shared<script::Library>();
    // CursorContext is read as a plain integer, so these names must stand in the same order as the
    // model's values. Swapping them would make a script take notes for CCs.
    lib->AddEnum("TMidiCursorContext", "mcNotes,mcCCs");
    AddEventClasses(*lib);
    AddFilterClass(*lib);
    AddMidiClass(*lib);
    AddMidiEditorClass(*lib);
    AddMidiSpeech(*lib);
    return std::shared_ptr<const script::Library>(std::move(lib));
  }();
  return Shared;
}

} // namespace

// Each engine needs its own call, but only the first one pays for building the library. The later
// ones add the same shared object.
void RegisterMidiBindings(script::Engine& engine) {
  engine.AddLibrary(MidiLibrary());
}

} // namespace qev::ext
