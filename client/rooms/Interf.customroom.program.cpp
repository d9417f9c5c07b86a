/*
 * Turns the small texts of a room package into a script program. BuildRoomProgramText writes a
 * template, RoomProgramSource puts the script name into it, and BuildRoomUnitText supplies the
 * body of each listed unit by name. These must agree on spelling: a routine the template binds or
 * calls has to be declared by its unit, and RoomRoutineNames repeats the same names for callers.
 * Package texts are read through TUnitParts::Read, which trims them and reports an absent one as
 * nothing. No state is kept between calls; which hooks were found goes into the caller's flags.
 */
#include "client/rooms/Interf.customroom.program.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/text_manager.h"
#include "common/asciicase.h"

#include <exception>

namespace qev::client {

namespace {

constexpr std::u16string_view UnitCRLF = u"\r\n";

// Unit names are compared as the script engine compares names: without regard to case.
bool SameUnitName(std::u16string_view a, std::u16string_view b) {
  return common::SameTextAscii(a, b);
}

// `name` is `prefix` followed by `suffix`, without regard to case.
bool SameUnitJoined(std::u16string_view name, std::u16string_view prefix,
                    std::u16string_view suffix) {
  // The length test makes the match exact and keeps both substr calls in range. For script
  // "chess", "chess_control" has 5 + 8 = 13 characters and matches "_control";
  // "chess_synchronized_control" has 26 and does not, so the order of the checks in
  // BuildRoomUnitText does not matter.
  return name.size() == prefix.size() + suffix.size() &&
         SameUnitName(name.substr(0, prefix.size()), prefix) &&
         SameUnitName(name.substr(prefix.size()), suffix);
}

std::u16string CharsReplaced(std::u16string_view text, char16_t from, char16_t to) {
  std::u16string result(text);
  for (char16_t& c : result)
    if (c == from)
      c = to;
  return result;
}

// Collects the package's texts of one unit, in order, leaving out those it lacks.
class TUnitParts {
public:
  // `trimEach`: the joined text is trimmed after every part (the configuration routines).
  TUnitParts(const TRoomTextLookup& texts, bool trimEach) : fTexts(texts), fTrimEach(trimEach) {}

  // Adds the text when the package has it; whether it had.
  bool Add(std::u16string_view name) {
    std::optional<std::u16string> text = Read(fTexts, name);
    if (!text)
      return false;
    // Tests whether a text was added, not whether the joined text is non-empty: a present but
    // empty text counts as a part. Without trimEach, "a" followed by an empty text gives "a" and a
    // line break.
    if (fAny)
      fJoined.append(UnitCRLF);
    fJoined += *text;
    fAny = true;
    if (fTrimEach)
      fJoined = TrimStr(fJoined);
    return true;
  }
  const std::u16string& Joined() const { return fJoined; }

  static std::optional<std::u16string> Read(const TRoomTextLookup& texts,
                                            std::u16string_view name) {
    // Calling an empty std::function throws, so a missing look-up is treated as a package without
    // texts.
    if (!texts)
      return std::nullopt;
    std::optional<std::u16string> text = texts(name);
    if (text)
      *text = TrimStr(*text);
    return text;
  }

private:
  // Held by reference: the look-up must outlive this object. The callers here pass the one inside
  // TRoomProgramTexts, which lasts for the whole call.
  const TRoomTextLookup& fTexts;
  bool fTrimEach;
  bool fAny = false;
  std::u16string fJoined;
};

// "procedure <head>\r\nbegin\r\n<body>\r\nend;"
std::u16string UnitProcedure(std::u16string_view head, std::u16string_view body) {
  std::u16string text = u"procedure ";
  text.append(head).append(UnitCRLF).append(u"begin").append(UnitCRLF);
  text.append(body).append(UnitCRLF).append(u"end;");
  return text;
}

// A function whose result is one expression of the package: nothing when the package lacks it.
std::u16string UnitExpressionFunction(const TRoomTextLookup& texts, std::u16string_view textName,
                                      std::u16string_view head, bool semicolon, bool* exists) {
  const std::optional<std::u16string> expression = TUnitParts::Read(texts, textName);
  *exists = expression.has_value();
  // An empty unit is enough here, because the program text neither binds nor calls these hooks;
  // the flag tells the caller whether there is one to run.
  if (!expression)
    return {};
  std::u16string text = u"function ";
  // For get_config with the expression 5, the lines are "function ___get_config: cardinal;",
  // "begin", "result := 5;" and "end;".
  text.append(head).append(UnitCRLF).append(u"begin").append(UnitCRLF).append(u"result := ");
  text.append(*expression);
  if (semicolon)
    text.push_back(u';');
  text.append(UnitCRLF).append(u"end;");
  return text;
}

// One of the configuration routines: "<base>.pas", "<base>.server.pas" when served,
// "<base>.control.pas", "<base>.interface.pas". With `needsOwn` the routine is empty unless the
// package has "<base>.pas".
std::u16string UnitConfigRoutine(const TRoomProgramTexts& program, std::u16string_view routine,
                                 std::u16string_view base, bool needsOwn, bool* ownExists) {
  TUnitParts parts(program.Texts, true);
  const std::u16string prefix(base);
  const bool own = parts.Add(prefix + u".pas");
  if (ownExists)
    *ownExists = own;
  // Without its own text, a routine that needs one ignores the server, control and interface texts
  // too. The procedure is still written with an empty body, since the program binds it by name.
  if (own || !needsOwn) {
    if (program.Served)
      parts.Add(prefix + u".server.pas");
    parts.Add(prefix + u".control.pas");
    parts.Add(prefix + u".interface.pas");
  }
  std::u16string head(routine);
  head += u"(self: TConfigSection);";
  return UnitProcedure(head, parts.Joined());
}

// A start routine or handler of the script: its head and the texts it joins.
std::u16string UnitScriptRoutine(const TRoomProgramTexts& program, std::u16string_view routine,
                                 std::u16string_view selfClass,
                                 std::initializer_list<std::u16string> names,
                                 std::initializer_list<std::u16string> servedNames,
                                 std::initializer_list<std::u16string> after = {}) {
  // Parts are joined in a fixed order: names, then servedNames if the room is served here, then
  // after. If the package has none of them, the result is still a complete procedure with an empty
  // body, so the program's reference to it holds.
  TUnitParts parts(program.Texts, false);
  for (const std::u16string& name : names)
    parts.Add(name);
  if (program.Served)
    for (const std::u16string& name : servedNames)
      parts.Add(name);
  for (const std::u16string& name : after)
    parts.Add(name);
  // For script "chess" and routine "_control" the head is "___chess_control(self:
  // TCustomRoomCtrl);", the name that the program text calls once "%" is replaced.
  std::u16string head = u"___";
  head.append(program.ScriptName).append(routine).append(u"(self: ").append(selfClass);
  head += u");";
  return UnitProcedure(head, parts.Joined());
}

} // namespace

TRoomTextLookup RoomTextsOf(TTextManager& store) {
  return [&store](std::u16string_view name) -> std::optional<std::u16string> {
    // Package texts are asked for by their plain names, not the data files scripts see.
    const bool prefix = store.fDataPrefix;
    store.fDataPrefix = false;
    std::optional<std::u16string> text;
    try {
      if (TStringList* list = store.Find(name))
        text = list->GetText();
    } catch (const std::exception&) {
      text.reset();
    }
    store.fDataPrefix = prefix;
    return text;
  };
}

// For "cards.pas" and "dice.pas" the result is "cards_pas, dice_pas, ". The trailing separator
// lets the fixed unit names follow directly, and an empty list adds nothing.
std::u16string RoomIncludeList(const std::vector<std::u16string>& includes) {
  std::u16string list;
  for (const std::u16string& file : includes) {
    if (!list.empty())
      list += u", ";
    list += CharsReplaced(file, u'.', u'_');
  }
  list = TrimStr(list);
  if (!list.empty())
    list += u", ";
  return list;
}

std::u16string BuildRoomProgramText(const std::vector<std::u16string>& includes) {
  std::u16string text;
  // The break goes before each line but the first, so the program ends at "end." without a
  // trailing one.
  const auto line = [&text](std::u16string_view part) {
    if (!text.empty())
      text.append(UnitCRLF);
    text.append(part);
  };
  line(u"program __%_interface;");
  line(u"interface");
  // Each name here must be one that BuildRoomUnitText answers, after "%" has become the script
  // name. A unit added to this list needs a branch there as well.
  line(u"uses " + RoomIncludeList(includes) +
       u"config_base, config_custom, user_private, config_server, $1$2get_title, "
       u"get_description, get_version, get_config, get_user_done, get_server_str, "
       u"%_done_control, %_done_interface, %_synchronized_interface, %_synchronized_control, "
       u"%_control, %_interface;");
  line(u"implementation");
  line(u"initialization");
  // The handlers are bound whether or not the package has texts for them, which is why their units
  // yield a procedure even with nothing to put in it.
  line(u"room.OnPrepareServerParams := @___config_server;");
  line(u"room.OnPrepareBaseParams := @___config_base;");
  line(u"room.OnPrepareCustomParams := @___config_custom;");
  line(u"room.OnPrepareUserPrivateParams := @___user_private;");
  line(u"$1$2control.onDone := @___%_done_control;");
  line(u"control.onSynchronized := @___%_synchronized_control;");
  line(u"self.onSynchronized := @___%_synchronized_interface;");
  line(u"self.onDone := @___%_done_interface;");
  // The start routines run after the handlers are bound, the control's before the window's.
  line(u"___%_control(control);");
  line(u"___%_interface(self);");
  line(u"end.");
  return text;
}

std::u16string RoomProgramSource(std::u16string_view programText, std::u16string_view scriptName) {
  std::u16string source;
  // The template itself holds 13 "%" signs, so room for 16 names normally avoids growing the
  // string.
  source.reserve(programText.size() + 16 * scriptName.size());
  for (size_t i = 0; i < programText.size(); ++i) {
    const char16_t c = programText[i];
    if (c == u'%') {
      // The inserted name is not scanned again, so a "%" inside it would stay as it is.
      source.append(scriptName);
    } else if (c == u'$' && i + 1 < programText.size() &&
               (programText[i + 1] == u'1' || programText[i + 1] == u'2')) {
      // Skips the digit along with the "$", so "$1$2get_title" becomes "get_title". A "$" followed
      // by anything else is kept, as in "$FF".
      ++i;
    } else {
      source.push_back(c);
    }
  }
  return source;
}

// Tries the package's includes, then the fixed unit names, then the names built on the script
// name. The text is cleared first, so a false result leaves it empty, and a hook's flag is written
// when its own unit is asked for, with the others left untouched.
bool BuildRoomUnitText(const TRoomProgramTexts& program, std::u16string_view unitName,
                       std::u16string& text, TRoomHookFlags* flags) {
  TRoomHookFlags ignored;
  TRoomHookFlags& f = flags ? *flags : ignored;
  const TRoomTextLookup& texts = program.Texts;
  text.clear();

  // An include is listed by its file name with "." as "_"; comparing in that form also finds a
  // file whose own name holds a "_".
  for (const std::u16string& file : program.Includes) {
    // Includes win over the fixed names: an include called "config.base" would be served for the
    // unit config_base in place of the configuration routine.
    if (SameUnitName(CharsReplaced(file, u'.', u'_'), unitName)) {
      // A listed include that the package lacks gives an empty unit and still returns true, so the
      // caller does not look for it elsewhere.
      text = TUnitParts::Read(texts, u"inc/" + file).value_or(std::u16string());
      return true;
    }
  }

  if (SameUnitName(unitName, u"get_config")) {
    text = UnitExpressionFunction(texts, u"get.config.num", u"___get_config: cardinal;", true,
                                  &f.ConfigExists);
  } else if (SameUnitName(unitName, u"get_user_done")) {
    text =
        UnitExpressionFunction(texts, u"get.user_done.bool",
                               u"___get_user_done(self: TUser): boolean;", true, &f.UserDoneExists);
  } else if (SameUnitName(unitName, u"get_version")) {
    // The version expression ends the routine's only statement: it is written without ";".
    text = UnitExpressionFunction(texts, u"get.version.str", u"___get_version: string;", false,
                                  &f.VersionExists);
  } else if (SameUnitName(unitName, u"get_title")) {
    text = UnitExpressionFunction(texts, u"get.title.str", u"___get_title(iso: string): string;",
                                  true, &f.TitleExists);
  } else if (SameUnitName(unitName, u"get_description")) {
    text = UnitExpressionFunction(texts, u"get.description.str",
                                  u"___get_description(iso: string): string;", true,
                                  &f.DescriptionExists);
  } else if (SameUnitName(unitName, u"get_server_str")) {
    const std::optional<std::u16string> expression = TUnitParts::Read(texts, u"get.server.str");
    f.GetServerStrExists = expression.has_value();
    // This hook is a procedure that writes its answer into the request, so it is produced even
    // without an expression, with an empty body. With the expression 'ok' the body is
    // "req.response := 'ok';".
    text = UnitProcedure(u"___get_server_str(req: TRequestIntercept);",
                         expression ? u"req.response := " + *expression + u";" : std::u16string());
  } else if (SameUnitName(unitName, u"config_base")) {
    text = UnitConfigRoutine(program, u"___config_base", u"config.base", false, nullptr);
  } else if (SameUnitName(unitName, u"config_custom")) {
    text = UnitConfigRoutine(program, u"___config_custom", u"config.custom", false, nullptr);
  } else if (SameUnitName(unitName, u"user_private")) {
    text =
        UnitConfigRoutine(program, u"___user_private", u"user.private", true, &f.UserPrivateExists);
  } else if (SameUnitName(unitName, u"config_server")) {
    // The serving side's own parameters: a participant's window never fills them, and its
    // program does not get to read how they are made. The routine is there all the same, empty:
    // the program hands it to the room's data whatever the package holds.
    std::optional<std::u16string> body;
    if (program.Served)
      body = TUnitParts::Read(texts, u"config.server.pas");
    text = UnitProcedure(u"___config_server(self: TConfigSection);", body.value_or(u""));
  } else {
    const std::u16string& s = program.ScriptName;
    // With an empty script name the comparisons below would accept bare suffixes such as
    // "_control" as units.
    if (s.empty())
      return false;
    if (SameUnitJoined(unitName, s, u"_interface")) {
      text = UnitScriptRoutine(program, u"_interface", u"TCustomRoomInterf",
                               {u"interface.pas", s + u".interface.pas"}, {});
    } else if (SameUnitJoined(unitName, s, u"_control")) {
      // The package's general text comes before the one named after the script, and the serving
      // texts follow both when the room is served here.
      text = UnitScriptRoutine(program, u"_control", u"TCustomRoomCtrl",
                               {u"control.pas", s + u".control.pas"},
                               {u"server.pas", s + u".server.pas"});
    } else if (SameUnitJoined(unitName, s, u"_synchronized_control")) {
      text = UnitScriptRoutine(program, u"_synchronized_control", u"TCustomRoomCtrl",
                               {u"synchronized.control.pas", s + u".synchronized.control.pas"},
                               {u"synchronized.server.pas", s + u".synchronized.server.pas"});
    } else if (SameUnitJoined(unitName, s, u"_synchronized_interface")) {
      // The window fires this with itself, but programs read it as the control's event.
      text = UnitScriptRoutine(program, u"_synchronized_interface", u"TCustomRoomCtrl",
                               {u"synchronized.interface.pas", s + u".synchronized.interface.pas"},
                               {});
    } else if (SameUnitJoined(unitName, s, u"_done_control")) {
      // The script's own done text goes last, after the serving texts, unlike in the start routine
      // above, where the script's control text precedes them.
      text = UnitScriptRoutine(program, u"_done_control", u"TCustomRoomCtrl", {u"done.control.pas"},
                               {u"done.server.pas", s + u".done.server.pas"},
                               {s + u".done.control.pas"});
    } else if (SameUnitJoined(unitName, s, u"_done_interface")) {
      text = UnitScriptRoutine(program, u"_done_interface", u"TCustomRoomInterf",
                               {u"done.interface.pas", s + u".done.interface.pas"}, {});
    } else {
      return false;
    }
  }
  return true;
}

TRoomRoutineNames RoomRoutineNames(std::u16string_view scriptName) {
  // The values fill TRoomRoutineNames by position, and all are strings, so a changed order here or
  // in the struct would still compile and bind the wrong routines. The spelling must match what
  // UnitScriptRoutine declares.
  const std::u16string head = u"___" + std::u16string(scriptName);
  return {head + u"_control",
          head + u"_interface",
          head + u"_done_control",
          head + u"_done_interface",
          head + u"_synchronized_control",
          head + u"_synchronized_interface"};
}

std::u16string RoomVersionText(const std::optional<std::u16string>& hookResult) {
  if (!hookResult)
    return std::u16string(NoRoomVersion);
  return TrimStr(*hookResult);
}

uint32_t RoomVersionNumber(std::u16string_view versionText) {
  try {
    return static_cast<uint32_t>(VersionToInt(versionText));
  } catch (const std::exception&) {
    // A text that cannot be converted counts as version 0 instead of stopping the caller, so the
    // number alone does not tell a malformed version from a zero one.
    return 0;
  }
}

} // namespace qev::client
