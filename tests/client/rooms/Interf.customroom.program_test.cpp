/*
 * Checks how the Pascal source of a room is put together: the main program text, the text of each
 * unit that program uses, the flags telling which hooks a package holds, the version rules and the
 * lookup over a text store. The unit tests build a map of package texts, wrap it with Program into
 * the lookup, script name and serving switch the builder takes, ask for units through Unit, and
 * compare the result with golden strings. Shown flattens line breaks first, so every expected text
 * reads as one line. The map is copied into the lookup, so the tests share no state.
 */
#include "client/cross_controls/text_manager.h"
#include "client/rooms/Interf.customroom.program.h"
#include "common/utf.h"

#include <gtest/gtest.h>
#include <map>

namespace qev::client {
namespace {

// Only the pair CR LF turns into "/". A slash already in the text stays as it is, so in an
// expected string "{inc/deck.pas}" is a file name while "/begin/" is a line between two breaks.
std::string Shown(const std::u16string& text) {
  std::string s = common::Utf16ToUtf8(text);
  // Line breaks shown as "/" so that the expected texts read on one line.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A lone CR or LF is copied unchanged, so a builder that ended its lines any other way would
    // fail the comparison instead of passing unnoticed.
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      out += '/';
      // Steps over the LF, which together with the loop's own increment consumes both characters
      // of the pair.
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A package holding one text of each name, marked by its name, untrimmed as packages are.
std::map<std::u16string, std::u16string> FullPackage() {
  std::map<std::u16string, std::u16string> texts;
  // Each of these texts is a Pascal comment holding its own name, so an expected unit shows which
  // texts were joined and in what order. The surrounding blanks and the line end are there to be
  // trimmed: "  {control.pas}" plus CR LF must appear as "{control.pas}". Includes are stored
  // under "inc/", although the list of includes names them without it.
  for (const char16_t* name : {u"config.base.pas",
                               u"config.base.server.pas",
                               u"config.base.control.pas",
                               u"config.base.interface.pas",
                               u"config.custom.pas",
                               u"config.custom.server.pas",
                               u"config.custom.control.pas",
                               u"config.custom.interface.pas",
                               u"user.private.pas",
                               u"user.private.server.pas",
                               u"user.private.control.pas",
                               u"user.private.interface.pas",
                               u"config.server.pas",
                               u"interface.pas",
                               u"cards.interface.pas",
                               u"control.pas",
                               u"cards.control.pas",
                               u"server.pas",
                               u"cards.server.pas",
                               u"synchronized.control.pas",
                               u"cards.synchronized.control.pas",
                               u"synchronized.server.pas",
                               u"cards.synchronized.server.pas",
                               u"synchronized.interface.pas",
                               u"cards.synchronized.interface.pas",
                               u"done.control.pas",
                               u"done.server.pas",
                               u"cards.done.server.pas",
                               u"cards.done.control.pas",
                               u"done.interface.pas",
                               u"cards.done.interface.pas",
                               u"inc/deck.pas",
                               u"inc/my_lib.cards.pas"})
    texts[name] = u"  {" + std::u16string(name) + u"}\r\n";
  // The "get." texts are expressions rather than statements, so they need real values: the builder
  // puts them behind "result :=" or "req.response :=". The blanks around 7 must be gone in "result
  // := 7;".
  texts[u"get.config.num"] = u" 7 ";
  texts[u"get.user_done.bool"] = u"self.ready";
  texts[u"get.version.str"] = u"'1.2.3.4'\r\n";
  texts[u"get.title.str"] = u"'Cards ' + iso";
  texts[u"get.description.str"] = u"'Four players'";
  texts[u"get.server.str"] = u"'served'";
  return texts;
}

// Makes the builder's input for a room whose script is called "cards". The served argument chooses
// between the window that serves the room and a participant's window; the package texts are the
// same either way.
TRoomProgramTexts Program(const std::map<std::u16string, std::u16string>& texts, bool served,
                          std::vector<std::u16string> includes = {}) {
  TRoomProgramTexts program;
  // The lambda holds its own copy of the map. Some tests pass the temporary FullPackage() returns,
  // which is gone before the lookup is first called, so a reference would dangle.
  program.Texts = [texts](std::u16string_view name) -> std::optional<std::u16string> {
    auto it = texts.find(std::u16string(name));
    // No value means that the package lacks the text, which differs from a text that is present
    // but empty; the test of lacking texts uses both.
    if (it == texts.end())
      return std::nullopt;
    return it->second;
  };
  // This name replaces "%" in the program text and is also what makes "cards_interface" a unit of
  // this room while "other_interface" is not.
  program.ScriptName = u"cards";
  program.Served = served;
  program.Includes = std::move(includes);
  return program;
}

// Keeps two outcomes apart: a name the builder does not know gives the marker string, while a
// known hook without a text gives an empty string. Pass flags to collect which hooks exist; by
// default none are collected.
std::string Unit(const TRoomProgramTexts& program, std::u16string_view name,
                 TRoomHookFlags* flags = nullptr) {
  std::u16string text;
  if (!BuildRoomUnitText(program, name, text, flags))
    return "<not a room unit>";
  return Shown(text);
}

TEST(RoomProgram, TheProgramTextNamesEveryUnitAndBindsTheHandlers) {
  // The dots of an include's name become underscores, since the name has to serve as a unit name:
  // "my_lib.cards.pas" is listed as "my_lib_cards_pas". Includes keep their given order and come
  // before the room's own units.
  const std::u16string text = BuildRoomProgramText({u"deck.pas", u"my_lib.cards.pas"});
  // At this stage the text is still a template, with "%" standing where the script name goes. A
  // unit's routine is named "___" plus the unit's name, so each handler bound here has to match
  // the header that BuildRoomUnitText writes for that unit. The control and interface routines are
  // called directly, after all handlers are bound, control first.
  EXPECT_EQ(Shown(text),
            "program __%_interface;/interface/"
            "uses deck_pas, my_lib_cards_pas, config_base, config_custom, user_private, "
            "config_server, $1$2get_title, get_description, get_version, get_config, "
            "get_user_done, get_server_str, %_done_control, %_done_interface, "
            "%_synchronized_interface, %_synchronized_control, %_control, %_interface;/"
            "implementation/initialization/"
            "room.OnPrepareServerParams := @___config_server;/"
            "room.OnPrepareBaseParams := @___config_base;/"
            "room.OnPrepareCustomParams := @___config_custom;/"
            "room.OnPrepareUserPrivateParams := @___user_private;/"
            "$1$2control.onDone := @___%_done_control;/"
            "control.onSynchronized := @___%_synchronized_control;/"
            "self.onSynchronized := @___%_synchronized_interface;/"
            "self.onDone := @___%_done_interface;/"
            "___%_control(control);/___%_interface(self);/end.");

  // Fills in the template: "%_done_control" becomes "cards_done_control". The searches below also
  // need a line break directly before "control.onDone", so nothing of "$1$2" may remain between
  // them.
  const std::string source = Shown(RoomProgramSource(text, u"cards"));
  EXPECT_EQ(source.find('%'), std::string::npos);
  EXPECT_EQ(source.find('$'), std::string::npos);
  EXPECT_NE(source.find("get_server_str, cards_done_control,"), std::string::npos);
  EXPECT_NE(source.find("/control.onDone := @___cards_done_control;/"), std::string::npos);
  EXPECT_NE(source.find("/___cards_control(control);/___cards_interface(self);/end."),
            std::string::npos);
}

TEST(RoomProgram, WithoutIncludesTheUsesListBeginsWithTheBaseParameters) {
  // Each entry carries its own trailing comma and blank, so the list can be put straight in front
  // of "config_base". With no includes it is empty and leaves no stray comma behind "uses".
  EXPECT_EQ(RoomIncludeList({}), u"");
  EXPECT_EQ(RoomIncludeList({u"a.pas"}), u"a_pas, ");
  EXPECT_NE(Shown(BuildRoomProgramText({})).find("/uses config_base, config_custom,"),
            std::string::npos);
}

// One unit name with the text expected for each kind of window. A null participant field says that
// both windows get the same text, so only units with serving-side parts need a second string.
struct TUnitCase {
  const char16_t* unit;
  const char* served;      // the unit's text in the window that serves the room
  const char* participant; // in a participant's window; nullptr: as served
};

// Golden texts of every unit, from a package that holds every text.
TEST(RoomProgram, UnitTextsForTheServingWindowAndForAParticipant) {
  // Where a unit has serving-side texts, a participant's version drops them and keeps the order of
  // the rest: cards_control shrinks from four texts to two. The order is not uniform:
  // cards_control puts its server texts last, while cards_done_control puts them between its two
  // control texts. Includes come back as their bare text, without a procedure around it.
  const TUnitCase cases[] = {
      {u"get_config", "function ___get_config: cardinal;/begin/result := 7;/end;", nullptr},
      {u"get_user_done",
       "function ___get_user_done(self: TUser): boolean;/begin/result := self.ready;/end;",
       nullptr},
      {u"get_version", "function ___get_version: string;/begin/result := '1.2.3.4'/end;", nullptr},
      {u"get_title",
       "function ___get_title(iso: string): string;/begin/result := 'Cards ' + iso;/end;", nullptr},
      {u"get_description",
       "function ___get_description(iso: string): string;/begin/result := 'Four players';/end;",
       nullptr},
      {u"get_server_str",
       "procedure ___get_server_str(req: TRequestIntercept);/begin/req.response := "
       "'served';/end;",
       nullptr},
      {u"config_base",
       "procedure ___config_base(self: TConfigSection);/begin/{config.base.pas}/"
       "{config.base.server.pas}/{config.base.control.pas}/{config.base.interface.pas}/end;",
       "procedure ___config_base(self: TConfigSection);/begin/{config.base.pas}/"
       "{config.base.control.pas}/{config.base.interface.pas}/end;"},
      {u"config_custom",
       "procedure ___config_custom(self: TConfigSection);/begin/{config.custom.pas}/"
       "{config.custom.server.pas}/{config.custom.control.pas}/{config.custom.interface.pas}/"
       "end;",
       "procedure ___config_custom(self: TConfigSection);/begin/{config.custom.pas}/"
       "{config.custom.control.pas}/{config.custom.interface.pas}/end;"},
      {u"user_private",
       "procedure ___user_private(self: TConfigSection);/begin/{user.private.pas}/"
       "{user.private.server.pas}/{user.private.control.pas}/{user.private.interface.pas}/end;",
       "procedure ___user_private(self: TConfigSection);/begin/{user.private.pas}/"
       "{user.private.control.pas}/{user.private.interface.pas}/end;"},
      {u"config_server",
       "procedure ___config_server(self: TConfigSection);/begin/{config.server.pas}/end;",
       "procedure ___config_server(self: TConfigSection);/begin//end;"},
      {u"cards_interface",
       "procedure ___cards_interface(self: TCustomRoomInterf);/begin/{interface.pas}/"
       "{cards.interface.pas}/end;",
       nullptr},
      {u"cards_control",
       "procedure ___cards_control(self: TCustomRoomCtrl);/begin/{control.pas}/"
       "{cards.control.pas}/{server.pas}/{cards.server.pas}/end;",
       "procedure ___cards_control(self: TCustomRoomCtrl);/begin/{control.pas}/"
       "{cards.control.pas}/end;"},
      {u"cards_synchronized_control",
       "procedure ___cards_synchronized_control(self: TCustomRoomCtrl);/begin/"
       "{synchronized.control.pas}/{cards.synchronized.control.pas}/{synchronized.server.pas}/"
       "{cards.synchronized.server.pas}/end;",
       "procedure ___cards_synchronized_control(self: TCustomRoomCtrl);/begin/"
       "{synchronized.control.pas}/{cards.synchronized.control.pas}/end;"},
      {u"cards_synchronized_interface",
       "procedure ___cards_synchronized_interface(self: TCustomRoomCtrl);/begin/"
       "{synchronized.interface.pas}/{cards.synchronized.interface.pas}/end;",
       nullptr},
      {u"cards_done_control",
       "procedure ___cards_done_control(self: TCustomRoomCtrl);/begin/{done.control.pas}/"
       "{done.server.pas}/{cards.done.server.pas}/{cards.done.control.pas}/end;",
       "procedure ___cards_done_control(self: TCustomRoomCtrl);/begin/{done.control.pas}/"
       "{cards.done.control.pas}/end;"},
      {u"cards_done_interface",
       "procedure ___cards_done_interface(self: TCustomRoomInterf);/begin/{done.interface.pas}/"
       "{cards.done.interface.pas}/end;",
       nullptr},
      // Includes, found by their listed name, also when the file's name holds a "_".
      {u"deck_pas", "{inc/deck.pas}", nullptr},
      {u"MY_LIB_cards_pas", "{inc/my_lib.cards.pas}", nullptr},
      // Names in another case are the same units; others are not the room's.
      {u"GET_Config", "function ___get_config: cardinal;/begin/result := 7;/end;", nullptr},
      {u"Cards_Interface",
       "procedure ___cards_interface(self: TCustomRoomInterf);/begin/{interface.pas}/"
       "{cards.interface.pas}/end;",
       nullptr},
      {u"cards_server", "<not a room unit>", nullptr},
      {u"other_interface", "<not a room unit>", nullptr},
      {u"glob_tools", "<not a room unit>", nullptr},
  };
  const auto texts = FullPackage();
  const std::vector<std::u16string> includes = {u"deck.pas", u"my_lib.cards.pas"};
  for (const TUnitCase& c : cases) {
    SCOPED_TRACE(Shown(c.unit));
    EXPECT_EQ(Unit(Program(texts, true, includes), c.unit), c.served);
    // The package and includes are the same as in the check before, so any difference between the
    // two texts comes from the Served switch alone.
    EXPECT_EQ(Unit(Program(texts, false, includes), c.unit),
              c.participant ? c.participant : c.served);
  }
}

// Whatever a participant's window asks, no serving-side text reaches its program.
TEST(RoomProgram, AParticipantsProgramHoldsNoServingSideText) {
  const TRoomProgramTexts program = Program(FullPackage(), false, {u"deck.pas"});
  // The units have to be read from the filled-in source, because the builder is asked for names
  // such as "cards_control", not for "%_control".
  std::u16string source = RoomProgramSource(BuildRoomProgramText(program.Includes), u"cards");
  // Every unit the "uses" list names.
  const size_t from = source.find(u"uses ") + 5;
  // The search for the semicolon starts at the list itself; the program header before it ends in a
  // semicolon too.
  const std::u16string uses = source.substr(from, source.find(u';', from) - from);
  std::string all;
  size_t start = 0;
  // Walks the comma-separated names. In "deck_pas, config_base" the first name ends at 8 and the
  // next starts at 10. The last name has no separator and runs to the end of the list, after which
  // start lies beyond the size and the loop ends.
  while (start < uses.size()) {
    size_t end = uses.find(u", ", start);
    if (end == std::u16string::npos)
      end = uses.size();
    const std::u16string unit = uses.substr(start, end - start);
    std::u16string text;
    // A name the builder refused would add no text, and the search below would then pass without
    // having looked at that unit.
    EXPECT_TRUE(BuildRoomUnitText(program, unit, text)) << Shown(unit);
    all += Shown(text) + "\n";
    start = end + 2;
  }
  // Relies on the markers of FullPackage: the closing brace makes this match any text whose name
  // ends in "server.pas", such as "{cards.done.server.pas}".
  EXPECT_EQ(all.find("server.pas}"), std::string::npos) << all;
  // Shows that texts were really collected; an empty string would satisfy the check before it.
  EXPECT_NE(all.find("{cards.done.control.pas}"), std::string::npos);
}

TEST(RoomProgram, HookFlagsAndTheTextsAPackageLacks) {
  // No hook texts, no private parameters, no serving texts: only the control's own.
  std::map<std::u16string, std::u16string> texts = {
      {u"user.private.control.pas", u"{private control}"},
      {u"config.base.pas", u"  "},
      {u"config.base.control.pas", u"{base control}"},
      {u"interface.pas", u""},
  };
  // One object is handed to every call in this test, first with the sparse package and then with
  // the full one.
  TRoomHookFlags flags;
  // Built as the serving window, so what is missing from the units below is missing from the
  // package and not held back from a participant.
  const TRoomProgramTexts program = Program(texts, true);
  for (const char16_t* unit :
       {u"get_config", u"get_user_done", u"get_version", u"get_title", u"get_description"})
    EXPECT_EQ(Unit(program, unit, &flags), "") << Shown(unit);
  // The program hands this routine on whatever the package holds: it is there, empty.
  EXPECT_EQ(Unit(program, u"config_server", &flags),
            "procedure ___config_server(self: TConfigSection);/begin//end;");
  // Unlike the five hooks above, this one keeps its procedure when its text is lacking; the body
  // is empty and does not assign req.response.
  EXPECT_EQ(Unit(program, u"get_server_str", &flags),
            "procedure ___get_server_str(req: TRequestIntercept);/begin//end;");
  // Private parameters need their own text; the others' texts are left out without it.
  EXPECT_EQ(Unit(program, u"user_private", &flags),
            "procedure ___user_private(self: TConfigSection);/begin//end;");
  // An empty text joins nothing in the configuration routines, a line elsewhere.
  EXPECT_EQ(Unit(program, u"config_base", &flags),
            "procedure ___config_base(self: TConfigSection);/begin/{base control}/end;");
  EXPECT_EQ(Unit(program, u"cards_interface", &flags),
            "procedure ___cards_interface(self: TCustomRoomInterf);/begin//end;");
  // UserPrivateExists stays false although "user.private.control.pas" is there: it follows
  // "user.private.pas", as the unit's text does.
  EXPECT_FALSE(flags.ConfigExists || flags.UserDoneExists || flags.VersionExists ||
               flags.TitleExists || flags.DescriptionExists || flags.GetServerStrExists ||
               flags.UserPrivateExists);

  // A participant's window this time: the flags report what the package holds there as well.
  const TRoomProgramTexts full = Program(FullPackage(), false);
  for (const char16_t* unit : {u"get_config", u"get_user_done", u"get_version", u"get_title",
                               u"get_description", u"get_server_str", u"user_private"})
    Unit(full, unit, &flags);
  // All seven are set after seven separate calls, so building one unit must not clear a flag
  // raised by an earlier one.
  EXPECT_TRUE(flags.ConfigExists && flags.UserDoneExists && flags.VersionExists &&
              flags.TitleExists && flags.DescriptionExists && flags.GetServerStrExists &&
              flags.UserPrivateExists);
}

TEST(RoomProgram, Versions) {
  EXPECT_EQ(RoomVersionText(std::nullopt), u"0.0.0.0");
  EXPECT_EQ(RoomVersionText(u" 1.2.3.4\r\n"), u"1.2.3.4");
  const struct {
    const char16_t* text;
    uint32_t number;
  } cases[] = {
      {u"0.0.0.0", 0}, {u"1.2.3.4", 16909060},           {u"1.2.3", 0}, {u"1.2.3.4.5", 0}, {u"", 0},
      {u"a.b.c.d", 0}, {u"255.255.255.255", 0xFFFFFFFFu}};
  for (const auto& c : cases)
    EXPECT_EQ(RoomVersionNumber(c.text), c.number) << Shown(c.text);
}

TEST(RoomProgram, TheWindowsStoreIsReadWithoutItsDataPrefix) {
  TTextManager store;
  // The entry is written with the prefix off, so it lies under its bare name. Turning the prefix
  // on before the lookup proves that the lookup ignores the setting.
  store.fDataPrefix = false;
  store.items(u"config.base.pas").SetText(u"{base}");
  store.fDataPrefix = true;
  const TRoomTextLookup texts = RoomTextsOf(store);
  // The store returns the text with a line end that was not in what was set, one reason why the
  // builder has to trim what it reads.
  EXPECT_EQ(texts(u"config.base.pas").value_or(u"<none>"), u"{base}\r\n");
  EXPECT_FALSE(texts(u"config.custom.pas").has_value());
  // The setting belongs to the store's other users, so it must read as before after a lookup that
  // found its text and one that did not.
  EXPECT_TRUE(store.fDataPrefix);
  EXPECT_FALSE(store.Exists(u"config.custom.pas"));
}

} // namespace
} // namespace qev::client
