// The global part of the algorithms' script interface: the types, enumerations and constants
// every algorithm may name, the additions to the engine's string lists, and the global functions.
// Each function forwards to the extension's own helper of the same name; errors are reported at
// "funcAndProc." and the script goes on.
#include "extension/commands/reacommands.h"

#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/dialogs/virtcontrols.controls.h"
#include "extension/host/colors.h"
#include "extension/host/cursorcontext.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.keymap.h"
#include "extension/host/funcs.keys.h"
#include "extension/host/funcs.log.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/glob.h"
#include "extension/host/reapersdk.h"
#include "extension/host/speaker.format.h"
#include "extension/model/modelbase.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"
#include "extension/script/stdclasses.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace qev::ext {

using script::Call;
using script::Value;

// The script names of the host's colour table, in its order; clUnknown follows the table.
const char* const ScriptColorNames =
    "clBlack,clPaleGreen,clDarkOrchid,clYellowGreen,clSienna,clBrown,clDarkGray,clLightBlue,"
    "clHoneyDew,clPaleTurquoise,clLightSteelBlue,clPowderBlue,clFireBrick,clDarkGoldenRod,"
    "clMediumOrchid,clRosyBrown,clDarkKhaki,clSilver,clNavy,clMediumVioletRed,clIndianRed,clPeru,"
    "clVioletRed,clFeldspar,clChocolate,clTan,clLightGrey,clDarkBlue,clPaleVioletRed,clThistle,"
    "clOrchid,clGoldenRod,clCrimson,clGainsboro,clPlum,clBurlyWood,clLightCyan,clLavender,"
    "clDarkSalmon,clViolet,clPaleGoldenRod,clLightCoral,clKhaki,clAliceBlue,clGreenYellow,"
    "clAzure,clSandyBrown,clWheat,clBeige,clWhiteSmoke,clMintCream,clGhostWhite,clSalmon,"
    "clAntiqueWhite,clLinen,clLightGoldenRodYellow,clMidnightBlue,clOldLace,clRed,clFuchsia,"
    "clMagenta,clDeepPink,clOrangeRed,clTomato,clHotPink,clCoral,clDarkOrange,clLightSalmon,"
    "clOrange,clLightPink,clPink,clGold,clPeachPuff,clNavajoWhite,clMoccasin,clBisque,"
    "clMistyRose,clBlanchedAlmond,clPapayaWhip,clLavenderBlush,clSeaShell,clCornsilk,"
    "clLemonChiffon,clFloralWhite,clSnow,clYellow,clLightYellow,clIvory,clWhite,clDodgerBlue,"
    "clMediumBlue,clLightSeaGreen,clForestGreen,clBlue,clDarkGreen,clSeaGreen,clDarkSlateGray,"
    "clGreen,clTeal,clLimeGreen,clDarkCyan,clMediumSeaGreen,clTurquoise,clRoyalBlue,clSteelBlue,"
    "clDarkSlateBlue,clMediumTurquoise,clDeepSkyBlue,clIndigo,clDarkTurquoise,clDarkOliveGreen,"
    "clCadetBlue,clMediumSpringGreen,clLime,clSpringGreen,clAqua,clCyan,clCornflowerBlue,"
    "clMediumAquaMarine,clDimGray,clSlateBlue,clOliveDrab,clSlateGray,clLightSlateGray,"
    "clMediumSlateBlue,clLawnGreen,clChartreuse,clAquamarine,clMaroon,clPurple,clOlive,clGray,"
    "clLightSlateBlue,clSkyBlue,clLightSkyBlue,clBlueViolet,clDarkRed,clDarkMagenta,"
    "clSaddleBrown,clDarkSeaGreen,clLightGreen,clMediumPurple,clDarkViolet,clMahogany,clUnknown";

namespace {

// Texts of an array argument; anything but an array is an empty list, and an unassigned or null
// element an empty text.
TStringList TextsOf(const Value& value) {
  // A wrong kind of argument is no error here: implode called with a number as its pieces simply
  // has nothing to join.
  TStringList texts;
  if (value.IsArray()) {
    for (const Value& item : value.Items()) {
      // An element without a value keeps its place. Three elements with the second unassigned
      // still give three texts, so the captions and values of getUserInputs do not shift against
      // each other.
      texts.push_back(item.IsNull() || item.IsEmpty() ? std::string() : item.ToString());
    }
  }
  return texts;
}

// The way back from TextsOf. An empty list becomes an array without elements and not an empty
// Value, so a script can ask for its length in any case.
Value TextArray(const TStringList& texts) {
  std::vector<Value> items;
  items.reserve(texts.size());
  for (const std::string& text : texts) {
    items.emplace_back(text);
  }
  return Value::Array(std::move(items));
}

// The folder without the delimiters at its end, as scripts join it with pathDelim.
std::string WithoutTrailingDelimiters(std::string folder) {
  // Both kinds of delimiter are removed on every platform, however many there are: "keys//"
  // becomes "keys", and a lone "/" becomes an empty text. The test for empty has to come first,
  // because back() of an empty string is undefined.
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
    folder.pop_back();
  }
  return folder;
}

// Replaces OldPattern by NewPattern ignoring case: letters compare as the extension lower-cases
// them (Latin, Greek, Cyrillic); a text whose lower case changes its length compares as ASCII.
std::string ReplaceIgnoringCase(const std::string& source, const std::string& pattern,
                                const std::string& replacement, bool all) {
  // An empty pattern would be found at every position without moving on, and the loop below would
  // not end when all matches are wanted.
  if (pattern.empty()) {
    return source;
  }
  // The lowered copies serve the search alone. The result is cut from source itself, so the text
  // around the matches keeps its capitals.
  const std::string lowSource = LowerCaseUtf8(source);
  const std::string lowPattern = LowerCaseUtf8(pattern);
  // Positions found in the lowered text are used to cut the original. With lengths that differ, a
  // position would point to the wrong byte, perhaps into the middle of a character.
  const bool sameBytes = lowSource.size() == source.size() && lowPattern.size() == pattern.size();
  std::string out;
  std::size_t from = 0;
  // from may equal the length of the source after a match at the very end; the search from there
  // finds nothing and ends the loop.
  while (from <= source.size()) {
    const std::size_t at =
        sameBytes ? lowSource.find(lowPattern, from) : FindTextAscii(source, pattern, from);
    if (at == std::string::npos) {
      break;
    }
    // With source "aXbx", pattern "x" and replacement "-", the first match at 1 gives "a-" and the
    // second at 3 gives "a-b-". When one replacement is wanted, the loop ends after the first and
    // the tail "bx" is added below, which gives "a-bx".
    out.append(source, from, at - from);
    out += replacement;
    // The search goes on behind the match in the source, so inserted text is not searched again.
    // Replacing "a" by "aa" therefore ends, and matches do not overlap.
    from = at + pattern.size();
    if (!all) {
      break;
    }
  }
  // append throws when its start lies past the end, which the minimum rules out. A start exactly
  // at the end adds nothing.
  out.append(source, std::min(from, source.size()), std::string::npos);
  return out;
}

// The REAPER pointer of a wrapper argument for ValidatePtr; a freed wrapper has none.
template <class T> bool Validate(Call& c, const char* className, const char* reaperType) {
  // Asked before ModelParam, so that no attempt is made to unwrap an object that is already gone.
  if (IsFreedHandle(c.params[0])) {
    return false;
  }
  T* wrapper = ModelParam<T>(c, 0, className);
  // Each test protects the next: a null wrapper has no handle to ask for, and the REAPER function
  // is a pointer that may be unset. If any of them fails the answer is false and not an error.
  return wrapper != nullptr && wrapper->Handle() != nullptr && ReaperApi.ValidatePtr != nullptr &&
         ReaperApi.ValidatePtr(wrapper->Handle(), reaperType);
}

TProject* ActiveProject() {
  return reaper::activeProject();
}

// ActiveTrack and ActiveItem climb down from the project step by step. A null at one step is
// handed on, so without a project there is no track and without a track no item, and callers have
// to expect null.
TTrack* ActiveTrack() {
  TProject* project = ActiveProject();
  return project == nullptr ? nullptr : project->activeTrack();
}

TItem* ActiveItem() {
  TTrack* track = ActiveTrack();
  return track == nullptr ? nullptr : track->activeItem();
}

void AddTypes(script::Library& lib) {
  lib.AddEnum("TColor", ScriptColorNames);
  lib.AddEnum("TGender", "g_male,g_female,g_neuter");
  lib.AddEnum("TTimeUnit", "tuDefault,tuMBP,tuMBT,tuHMSF,tuMinSec,tuSeconds,tuSamples,tuFrames");
  // The order has to match the C++ enumeration TCursorContext, because the script's number is
  // turned straight into that type. The 22 names run from ccNone to ccReceives; a new one belongs
  // in both lists at the same place.
  lib.AddEnum("TCursorContext",
              "ccNone,ccProjects,ccPosPixel,ccPosBeat,ccPosMeasure,ccPosGrid,ccPosTransient,"
              "ccProjectMarkers,ccProjectRegions,ccTempoMarkers,ccStretchMarkers,ccTakeMarkers,"
              "ccTracks,ccItems,ccTakes,ccEnvelopes,ccEnvelopeItems,ccEnvelopePoints,ccFXS,"
              "ccFXParams,ccSends,ccReceives");
  // A set and not a plain enumeration, since several modifier keys can be held at once.
  lib.AddEnumSet("TModKey", "MK_ALT,MK_CONTROL,MK_SHIFT,MK_WIN");
  // TEvent and both array types are registered as plain variants, so the type name alone does not
  // keep a script from storing something else in them.
  lib.AddType("TEvent", script::TypeKind::Variant);
  lib.AddType("QWord", script::TypeKind::Int);
  lib.AddType("TVariantArray", script::TypeKind::Variant);
  lib.AddType("TStringArray", script::TypeKind::Variant);
}

void AddConstants(script::Library& lib) {
  // The positive values are single bits and can be combined: tracks and effects together are 1 + 2
  // = 3. In -1 all bits are set, so it covers each of them.
  const std::pair<const char*, std::int64_t> undo[] = {
      {"UNDO_STATE_ALL", -1},  {"UNDO_STATE_TRACKCFG", 1}, {"UNDO_STATE_FX", 2},
      {"UNDO_STATE_ITEMS", 4}, {"UNDO_STATE_MISCCFG", 8},  {"UNDO_STATE_FREEZE", 16}};
  for (const auto& [name, value] : undo) {
    lib.AddConst(name, "longint", Value(value));
  }
  // These are the Windows virtual key codes, written out as numbers so that the table needs no
  // Windows header and scripts see the same values on each platform.
  const std::pair<const char*, std::int64_t> keys[] = {
      {"VK_RBUTTON", 2},  {"VK_CANCEL", 3},      {"VK_MBUTTON", 4},    {"VK_BACK", 8},
      {"VK_TAB", 9},      {"VK_RETURN", 13},     {"VK_SHIFT", 16},     {"VK_CONTROL", 17},
      {"VK_MENU", 18},    {"VK_PAUSE", 19},      {"VK_CAPITAL", 20},   {"VK_ESCAPE", 27},
      {"VK_SPACE", 32},   {"VK_PRIOR", 33},      {"VK_NEXT", 34},      {"VK_END", 35},
      {"VK_HOME", 36},    {"VK_LEFT", 37},       {"VK_UP", 38},        {"VK_RIGHT", 39},
      {"VK_DOWN", 40},    {"VK_INSERT", 45},     {"VK_DELETE", 46},    {"VK_HELP", 47},
      {"VK_LWIN", 91},    {"VK_RWIN", 92},       {"VK_APPS", 93},      {"VK_MULTIPLY", 106},
      {"VK_ADD", 107},    {"VK_SEPARATOR", 108}, {"VK_SUBTRACT", 109}, {"VK_DECIMAL", 110},
      {"VK_DIVIDE", 111}, {"VK_NUMLOCK", 144},   {"VK_SCROLL", 145}};
  for (const auto& [name, value] : keys) {
    lib.AddConst(name, "Integer", Value(value));
  }
  // The codes of the number pad digits follow each other: VK_NUMPAD0 is 96 and VK_NUMPAD9 is 105,
  // just before VK_MULTIPLY with 106.
  for (int i = 0; i <= 9; ++i) {
    lib.AddConst("VK_NUMPAD" + std::to_string(i), "Integer", Value(std::int64_t{96 + i}));
  }
  // The names count from 1, hence the base 111: VK_F1 becomes 112 and VK_F12 becomes 123.
  for (int i = 1; i <= 12; ++i) {
    lib.AddConst("VK_F" + std::to_string(i), "Integer", Value(std::int64_t{111 + i}));
  }
#ifdef _WIN32
  // pathKeymap is registered without a delimiter at its end, so pathKeymap + pathDelim + name has
  // exactly one between folder and name.
  lib.AddConst("pathDelim", "string", Value("\\"));
#else
  // A backslash would not separate the folders of the paths scripts build here.
  lib.AddConst("pathDelim", "string", Value("/"));
#endif
}

// Only the engine's own string lists answer; other descendants of TStrings give nothing.
script::ScriptStrings* StringsSelf(Call& c) {
  // The instance is an untyped pointer, and the static_cast is valid only for a managed object, so
  // managed has to be tested first. The dynamic_cast then turns any other managed class into null.
  return c.managed
             ? dynamic_cast<script::ScriptStrings*>(static_cast<script::ManagedObject*>(c.instance))
             : nullptr;
}

void AddStringListMembers(script::Library& lib) {
  script::ClassDef& strings = lib.ExtendClass("TStrings");
  // The same prefix as for the global functions, so errors of these two list members are reported
  // like errors of a function.
  strings.SetErrorPrefixes({"funcAndProc."});
  strings.AddMethod("procedure addStrings(s : TStrings);", [](Call& c) {
    script::ScriptStrings* target = StringsSelf(c);
    script::ScriptStrings* source = script::AsStrings(c.params[0]);
    // Without a usable list on either side the call does nothing, whereas addColornamesToStrings
    // below throws when it gets no list.
    if (target == nullptr || source == nullptr) {
      return;
    }
    // The lines are copied before the first Add. If a list is added to itself, the loop would
    // otherwise run over the container that it is changing; with the copy, two lines become four.
    const std::vector<script::ScriptStrings::Line> lines = source->Lines();
    for (const auto& line : lines) {
      target->Add(line.text, line.object);
    }
  });
  strings.AddIndexProperty("ValueFromIndex", "Integer", "String", [](Call& c) {
    script::ScriptStrings* list = StringsSelf(c);
    const std::int64_t index = c.params[0].ToInt();
    // An index outside the list leaves the result unset and raises no error; for three lines, 0 to
    // 2 are answered. The count is compared as a signed number, so a negative index is not taken
    // for a huge one.
    if (list == nullptr || index < 0 || index >= static_cast<std::int64_t>(list->Count())) {
      return;
    }
    const std::string& line = list->Lines()[static_cast<std::size_t>(index)].text;
    // The first equals sign splits the line: "path=a=b" gives "a=b". A line without the sign and a
    // line that ends with it both give an empty text.
    const std::size_t equals = line.find('=');
    c.result = Value(equals == std::string::npos ? std::string() : line.substr(equals + 1));
  });
}

void AddTextFunctions(script::Library& lib) {
  // Both versions are read at the moment of the call from the engine that runs the script. They
  // cannot be constants of this library, which all engines share.
  lib.AddMethod("function ScriptVersion: string;",
                [](Call& c) { c.result = Value(c.engine.GetValue("script_version").ToString()); });
  lib.AddMethod("function KeymapVersion: string;",
                [](Call& c) { c.result = Value(c.engine.GetValue("keymap_version").ToString()); });
  lib.AddMethod("procedure addColornamesToStrings(sl: TStrings);", [](Call& c) {
    script::ScriptStrings* list = script::AsStrings(c.params[0]);
    if (list == nullptr) {
      throw std::runtime_error("No string list given");
    }
    std::vector<std::string> lines;
    // The extension's helper fills a plain vector, so the names are gathered there first and then
    // moved one by one into the script's list, which is not cleared before.
    addColornamesToStrings(lines);
    for (std::string& line : lines) {
      list->Add(std::move(line));
    }
  });
  // The default of limit stands in the declaration, and the body reads three parameters whether or
  // not the script gave the last one.
  lib.AddMethod(
      "function Explode(const separator, s: String; limit  : integer = 0): Array Of String;",
      [](Call& c) {
        c.result = TextArray(Explode(c.params[0].ToString(), c.params[1].ToString(),
                                     static_cast<int>(c.params[2].ToInt())));
      });
  lib.AddMethod(
      "function implode(const glue: string; const pieces: array of string): string;",
      [](Call& c) { c.result = Value(implode(c.params[0].ToString(), TextsOf(c.params[1]))); });
  lib.AddMethod("function CursorContextToString(cc: TCursorContext): string;", [](Call& c) {
    // ccReceives is the last value, so ccReceives + 1 is the number of values and the bound given
    // to EnumParam. A context added behind it has to move this bound too.
    c.result = Value(CursorContextToString(
        EnumParam<TCursorContext>(c.params[0], ccReceives + 1, "TCursorContext")));
  });
  lib.AddMethod(
      "Function ReplaceOne(OldPattern, NewPattern, Source : string) : string;", [](Call& c) {
        // The script gives old, new and source, while the helper wants source, pattern and
        // replacement, hence the indexes 2, 0 and 1. ReplaceOne('a', 'b', 'Aa') gives "ba", and
        // ReplaceAll with the same arguments "bb".
        c.result = Value(ReplaceIgnoringCase(c.params[2].ToString(), c.params[0].ToString(),
                                             c.params[1].ToString(), false));
      });
  lib.AddMethod(
      "Function ReplaceAll(OldPattern, NewPattern, Source : string) : string;", [](Call& c) {
        c.result = Value(ReplaceIgnoringCase(c.params[2].ToString(), c.params[0].ToString(),
                                             c.params[1].ToString(), true));
      });
  lib.AddMethod("function ParseKeyName(const Name: string; var Key: Word; var Mods: Word): "
                "boolean;",
                [](Call& c) {
                  std::uint16_t key = 0;
                  std::uint16_t mods = 0;
                  const bool parsed = ParseKeyName(c.params[0].ToString(), key, mods);
                  // The var parameters are handed back by writing into the parameters of the call.
                  // When the name cannot be parsed they are left alone, so the script's variables
                  // keep their old values and the boolean result has to be looked at first.
                  if (parsed) {
                    c.params[1] = Value(std::int64_t{key});
                    c.params[2] = Value(std::int64_t{mods});
                  }
                  c.result = Value(parsed);
                });
  lib.AddMethod("function FormatKeyName(const Key: Word; const Mods: Word): String;", [](Call& c) {
    // Both numbers are cut to 16 bits, the size of a Word, so 65536 would arrive as 0.
    c.result = Value(FormatKeyName(static_cast<std::uint16_t>(c.params[0].ToInt()),
                                   static_cast<std::uint16_t>(c.params[1].ToInt())));
  });
  // The separator is a single character in the extension, hence the text of length one built from
  // it.
  lib.AddMethod("function DecimalSeparator: string;",
                [](Call& c) { c.result = Value(std::string(1, DecimalSeparator)); });
  lib.AddMethod("procedure writelog(s : string);",
                [](Call& c) { writelog(c.params[0].ToString()); });
}

void AddValueFunctions(script::Library& lib) {
  // The script's extended numbers are compared as doubles, and nsigns falls back to 5 through the
  // declaration.
  lib.AddMethod("function CompareFloat(f1, f2 : extended; nsigns : byte=5) : boolean;",
                [](Call& c) {
                  c.result = Value(CompareFloat(c.params[0].ToDouble(), c.params[1].ToDouble(),
                                                static_cast<int>(c.params[2].ToInt())));
                });
  // A freed wrapper or a closed dialog counts as nil.
  lib.AddMethod("function assigned(obj : TObject) : boolean;", [](Call& c) {
    const Value& v = c.params[0];
    // An object has to be present and not freed. Anything else counts as assigned only when it is
    // a number other than 0, so a text or an unassigned value gives false.
    bool alive = v.IsObject() ? v.Instance() != nullptr && !IsFreedHandle(v)
                              : v.IsNumber() && v.ToInt() != 0;
    // Objects that the engine does not manage may belong to a dialog, and the test above does not
    // tell whether that dialog is still open. The first class that fits hands the decision to the
    // dialog host; an unmanaged object of none of these classes keeps the answer from above.
    if (alive && v.IsObject() && !v.IsManaged()) {
      for (const char* dialogClass : {"TDialog", "TControl", "TMenuItem", "TPopupMenu"}) {
        if (c.engine.InstanceOf(v, dialogClass) != nullptr) {
          alive = IsLiveDialogObject(static_cast<TObject*>(v.Instance()));
          break;
        }
      }
    }
    c.result = Value(alive);
  });
  // Gives the argument back as it came, without converting it to another type.
  lib.AddMethod("function fetchVariant(v : Variant) : Variant;",
                [](Call& c) { c.result = c.params[0]; });
  lib.AddMethod("function DB2Val(x: double) : double;",
                [](Call& c) { c.result = Value(DB2Val(c.params[0].ToDouble())); });
  lib.AddMethod("function Val2DB(x: double) : double;",
                [](Call& c) { c.result = Value(Val2DB(c.params[0].ToDouble())); });
}

void AddHostFunctions(script::Library& lib) {
  lib.AddMethod("function keyselPressed: boolean;",
                [](Call& c) { c.result = Value(keyselPressed()); });
  lib.AddMethod("function keycontrolPressed: boolean;",
                [](Call& c) { c.result = Value(keycontrolPressed()); });
  lib.AddMethod("function keyaltPressed: boolean;",
                [](Call& c) { c.result = Value(keyaltPressed()); });
  lib.AddMethod("function keyshiftPressed: boolean;",
                [](Call& c) { c.result = Value(keyshiftPressed()); });
  lib.AddMethod("procedure ScreenreaderModeApply;", [](Call&) { ScreenreaderModeApply(); });
  lib.AddMethod("function OpenUrlByDefaultBrouser(url: string): boolean;",
                [](Call& c) { c.result = Value(OpenUrlByDefaultBrouser(c.params[0].ToString())); });
  lib.AddMethod("function OpenFileByDefaultEditor(fn: string): boolean;",
                [](Call& c) { c.result = Value(OpenFileByDefaultEditor(c.params[0].ToString())); });
  lib.AddMethod("function OpenFolder(fd: string): boolean;",
                [](Call& c) { c.result = Value(OpenFolder(c.params[0].ToString())); });
  lib.AddMethod("function ShowMessageBox(msg:string; title:string; _type:integer):integer;",
                [](Call& c) {
                  // Checked before anything else, so a missing REAPER function becomes an error of
                  // the script and not a call through a null pointer.
                  if (ReaperApi.ShowMessageBox == nullptr) {
                    throw std::runtime_error("REAPER shows no message box");
                  }
                  // Message and title serve as keys of the language texts, with "_app_" put in
                  // front: the message "Save" is looked up as "_app_Save".
                  const std::string text = LangText("_app_" + c.params[0].ToString());
                  const std::string title = LangText("_app_" + c.params[1].ToString());
                  // All arguments are read before the virtual dialogs are suspended. An exception
                  // from a conversion after that point would skip the resume and leave them
                  // suspended.
                  const int type = static_cast<int>(c.params[2].ToInt());
                  // The virtual dialogs would take the box's keys while it is open.
                  if (SuspendVirtualDialogs != nullptr) {
                    SuspendVirtualDialogs();
                  }
                  const int answer = ReaperApi.ShowMessageBox(text.c_str(), title.c_str(), type);
                  // The box returns once the user has answered, so the dialogs get their keys back
                  // only after it has closed. Both hooks may be unset and are tested separately.
                  if (ResumeVirtualDialogs != nullptr) {
                    ResumeVirtualDialogs();
                  }
                  c.result = Value(std::int64_t{answer});
                });
  // Beep itself stays silent while speech is muted or beeps are off.
  lib.AddMethod("procedure Beep;", [](Call&) { Beep(); });
  // The user's own lines of REAPER's key file are taken out for the current keymap, as a switch
  // of keymaps does; the beep tells that it ran in partial mode.
  lib.AddMethod("procedure test;", [](Call&) {
    const char* resources =
        ReaperApi.GetResourcePath != nullptr ? ReaperApi.GetResourcePath() : nullptr;
    // Without REAPER's folder a key file of the working folder would be taken for REAPER's.
    if (resources == nullptr || *resources == '\0') {
      return;
    }
    const TKeymapOutcome outcome = GenerateReaperKbIni(
        resources, TDirs.Configurations, TSectionCommon::GetKeymapPath(-1, false), {}, 0, true);
    // The error text is looked at before the value: when there is one it is thrown and reported
    // like any other error of a function, and no beep follows.
    if (!outcome.Error.empty()) {
      throw std::runtime_error(outcome.Error);
    }
    if (outcome.Value) {
      Beep();
    }
  });
  lib.AddMethod("function IndexToNameKeymap(i: integer): string;", [](Call& c) {
    c.result = Value(TSectionCommon::IndexToNameKeymap(static_cast<int>(c.params[0].ToInt())));
  });
  // Captions and values belong together by index. Both pass through TextsOf, so an argument that
  // is not an array counts as an empty list.
  lib.AddMethod("function getUserInputs(title:string; captions: array of string; retvals: array "
                "of string): Array Of String;",
                [](Call& c) {
                  c.result = TextArray(getUserInputs(c.params[0].ToString(), TextsOf(c.params[1]),
                                                     TextsOf(c.params[2])));
                });
  lib.AddMethod("procedure sleep(mls: cardinal);", [](Call& c) {
    const std::int64_t ms = c.params[0].ToInt();
    // The script type is unsigned, but the number behind it may still be negative. Cast directly,
    // -5 would become 4294967291 milliseconds, a wait of more than 49 days, so negative numbers
    // count as 0.
    sleep(static_cast<std::uint32_t>(ms < 0 ? 0 : ms));
  });
}

void AddModelFunctions(script::Library& lib) {
  // The last text is the type name that REAPER's ValidatePtr compares with, star included. It has
  // to be the type of the handle kept by the wrapper named beside it.
  lib.AddMethod("function validateTrack(tr : TTrack) : boolean;",
                [](Call& c) { c.result = Value(Validate<TTrack>(c, "TTrack", "MediaTrack*")); });
  lib.AddMethod("function validateItem(itm : TItem) : boolean;",
                [](Call& c) { c.result = Value(Validate<TItem>(c, "TItem", "MediaItem*")); });
  lib.AddMethod("function validateTake(tk : TTake) : boolean;",
                [](Call& c) { c.result = Value(Validate<TTake>(c, "TTake", "MediaItem_Take*")); });
  lib.AddMethod("function validateEnvelope(env : TEnvelope) : boolean;", [](Call& c) {
    c.result = Value(Validate<TEnvelope>(c, "TEnvelope", "TrackEnvelope*"));
  });
  lib.AddMethod("function activeProject : TProject;", [](Call& c) {
    c.result = ModelObjectValue(c.engine, ActiveProject(), "TProject");
  });
  // Asked from REAPER directly and not through the active project, unlike the other track
  // functions here.
  lib.AddMethod("function touchedTrack : TTrack;", [](Call& c) {
    c.result = ModelObjectValue(c.engine, reaper::touchedTrack(), "TTrack");
  });
  lib.AddMethod("function activeTrack : TTrack;",
                [](Call& c) { c.result = ModelObjectValue(c.engine, ActiveTrack(), "TTrack"); });
  lib.AddMethod("function firstTrack : TTrack;", [](Call& c) {
    // Without a project the null goes on to ModelObjectValue, so the script gets its answer in the
    // same way as for a project without such a track. lastTrack and masterTrack do the same.
    TProject* project = ActiveProject();
    c.result = ModelObjectValue(c.engine, project ? project->firstTrack() : nullptr, "TTrack");
  });
  lib.AddMethod("function lastTrack : TTrack;", [](Call& c) {
    TProject* project = ActiveProject();
    c.result = ModelObjectValue(c.engine, project ? project->lastTrack() : nullptr, "TTrack");
  });
  lib.AddMethod("function masterTrack : TTrack;", [](Call& c) {
    TProject* project = ActiveProject();
    c.result = ModelObjectValue(c.engine, project ? project->masterTrack() : nullptr, "TTrack");
  });
  lib.AddMethod("function activeItem : TItem;",
                [](Call& c) { c.result = ModelObjectValue(c.engine, ActiveItem(), "TItem"); });
  lib.AddMethod("function activeTake : TTake;", [](Call& c) {
    // The take is the last step of the chain from project over track to item; a null item ends it
    // here as well.
    TItem* item = ActiveItem();
    c.result = ModelObjectValue(c.engine, item ? item->activeTake() : nullptr, "TTake");
  });
}

// Built on the first call and then shared by all engines; C++ makes this initialization of a local
// static safe across threads. Since one set of functions serves many engines, a body has to take
// its engine from the call and must not keep anything of it.
std::shared_ptr<const script::Library> GlobalLibrary() {
  static const std::shared_ptr<const script::Library> Shared = [] {
    auto lib = std::make_shared<script::Library>();
    // This prefix is for the global functions; the members added to TStrings name theirs
    // separately.
    lib->SetFunctionErrorPrefix("funcAndProc.");
    AddTypes(*lib);
    AddConstants(*lib);
    AddStringListMembers(*lib);
    AddTextFunctions(*lib);
    AddValueFunctions(*lib);
    AddHostFunctions(*lib);
    AddModelFunctions(*lib);
    // The pointer is handed out as one to const, so nothing can be added to the library through it
    // once engines use it.
    return std::shared_ptr<const script::Library>(std::move(lib));
  }();
  return Shared;
}

} // namespace

void RegisterGlobalBindings(script::Engine& engine, const std::string& keymapFolder) {
  engine.AddLibrary(GlobalLibrary());
  // The keymap folder depends on the engine, so this constant goes into the engine's own library;
  // in the shared one it would reach every other engine. A folder given as "/keys/" is registered
  // as "/keys".
  engine.Own().AddConst("pathKeymap", "string", Value(WithoutTrailingDelimiters(keymapFolder)));
}

} // namespace qev::ext
