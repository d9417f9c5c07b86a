// The game window's room program: the hook units a game package supplies, assembled from its
// text files into the routines the program binds, the program text with their handlers, the
// script global "game" and the script side of the window.
#include "client/cross_controls/funcs.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/gameroom.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/asciicase.h"

#include <initializer_list>

namespace qev::client {

namespace {

// Turns a game package's text files into script routines and links them to the window.
// GameRoomProgramText writes the hook names and the handler assignments into the chat room's
// program text, and GetScriptUnit answers a request for one of those names through
// GameHookUnitText, passing names it does not know to the chat room. Which texts go into a routine
// depends on whether the game is served here or this side is a participant. Building a unit also
// records whether the package supplies that hook, in flags the window keeps until ClearEvents runs
// while it is not prepared.
constexpr std::u16string_view CRLF = u"\r\n";

// The unit list and the handlers a game room puts in place of the two "$2" markers.
constexpr std::u16string_view GameUnits =
    u"player_public, player_private, get_status_str_interface, get_timeout, %_start_interface, "
    u"%_over_interface, %_start_control, %_over_control, %_bot_control, %_player_giveup, "
    u"%player_turn, ";
// The names after "@" must match the routine heads built in GameHookUnitText: "@___%_over_control"
// belongs to the head "procedure ___" + script name + "_over_control". Renaming a hook means
// changing the unit list, this text and that branch together. The "%" is still in the text when
// GameRoomProgramText returns it.
constexpr std::u16string_view GameHandlers =
    u"self.onStart := @___%_start_interface;\r\n"
    u"self.onOver := @___%_over_interface;\r\n"
    u"control.onStart := @___%_start_control;\r\n"
    u"control.onOver := @___%_over_control;\r\n"
    u"control.onBot := @___%_bot_control;\r\n"
    u"room.OnPlayerGiveUp := @___%_player_giveup;\r\n"
    u"room.OnPlayerTurn := @___%_player_turn;\r\n"
    u"room.OnPreparePlayerPublicParams := @___player_public;\r\n"
    u"room.OnPreparePlayerPrivateParams := @___player_private;\r\n";

// Unit and member names are compared without regard to ASCII case, as Pascal identifiers are, so
// "Get_Timeout" reaches the get_timeout branch.
bool SameUnit(std::u16string_view a, std::u16string_view b) {
  return common::SameTextAscii(a, b);
}

// The package's texts of one routine, each trimmed, joined by CR LF and trimmed after each join.
class TGameUnitParts {
public:
  // Keeps a reference, not a copy: the lookup has to outlive this object.
  explicit TGameUnitParts(const TRoomTextLookup& texts) : fTexts(texts) {}
  // Adds the text when the package has it; whether it had.
  bool Add(std::u16string_view name) {
    // An empty lookup counts as a package without texts, where calling it would throw.
    std::optional<std::u16string> text = fTexts ? fTexts(name) : std::nullopt;
    if (!text)
      return false;
    // Whether this is the first text is decided by fAny and not by fJoined being empty, because a
    // text that exists may be blank and still counts as found.
    fJoined = fAny ? TrimStr(fJoined + std::u16string(CRLF) + TrimStr(*text)) : TrimStr(*text);
    fAny = true;
    return true;
  }
  // Adds every text that exists; whether any did.
  bool AddAll(std::initializer_list<std::u16string> names) {
    bool any = false;
    // Add stands before "|| any" on purpose: the other way round, the first text found would
    // short-circuit the rest, and they would be missing from the routine.
    for (const std::u16string& name : names)
      any = Add(name) || any;
    return any;
  }
  // Asks without joining, for a side that must know of a text but not run it.
  bool Exists(std::u16string_view name) const { return fTexts && fTexts(name).has_value(); }
  const std::u16string& Joined() const { return fJoined; }

private:
  const TRoomTextLookup& fTexts;
  bool fAny = false;
  std::u16string fJoined;
};

// head + "\r\nbegin\r\n" + body + "\r\nend;"
std::u16string HookRoutine(std::u16string_view head, std::u16string_view body) {
  std::u16string text(head);
  text.append(CRLF).append(u"begin").append(CRLF).append(body).append(CRLF).append(u"end;");
  return text;
}

// A function whose result is one expression: head, then "result := <expression>;".
std::u16string HookExpression(std::u16string_view head, std::u16string_view expression) {
  return HookRoutine(head, u"result := " + std::u16string(expression) + u";");
}

// The configuration routine of the seats' public or private params: only with "<base>.pas"
// do the serving side's (when served here), the control's and the interface's texts join it.
std::u16string SeatParamsUnit(const TRoomTextLookup& texts, std::u16string_view routine,
                              const std::u16string& base, bool served, bool& exists) {
  // The routine is returned even without the base text, then with an empty body, because the
  // program's handlers name it in any case. The flag tells the two cases apart; it follows the
  // base text alone, so a lone "player.public.control.pas" leaves it false and is not read.
  TGameUnitParts parts(texts);
  exists = parts.Add(base + u".pas");
  if (exists) {
    if (served)
      parts.Add(base + u".server.pas");
    parts.AddAll({base + u".control.pas", base + u".interface.pas"});
  }
  return u"procedure " + std::u16string(routine) + u"(self: TConfigSection);\r\nbegin\r\n" +
         parts.Joined() + u"\r\nend;";
}

// The give-up and turn routines: the control's texts, the serving side's when served here, then
// the interface's. Whether a control or serving-side text exists (the serving side's counts
// also where it is not read).
std::u16string ControlServerInterfaceBody(const TRoomTextLookup& texts, const std::u16string& s,
                                          std::u16string_view kind, bool served, bool& exists) {
  // The order of the Add calls is the order in which the code runs. For script name "abc" and kind
  // "turn", served here: turn.control.pas, abc.turn.control.pas, turn.server.pas,
  // abc.turn.server.pas, turn.interface.pas, abc.turn.interface.pas. A participant gets the same
  // list without the two server texts.
  TGameUnitParts parts(texts);
  const std::u16string k(kind);
  exists = parts.AddAll({k + u".control.pas", s + u"." + k + u".control.pas"});
  const std::u16string server = k + u".server.pas";
  const std::u16string ownServer = s + u"." + k + u".server.pas";
  if (served)
    exists = parts.AddAll({server, ownServer}) || exists;
  else
    exists = exists || parts.Exists(server) || parts.Exists(ownServer);
  // The result is left out of the flag: a package with interface texts alone has them in the body
  // while exists stays false.
  parts.AddAll({k + u".interface.pas", s + u"." + k + u".interface.pas"});
  return parts.Joined();
}

// Replaces the first "$2" of the text; false when none is left.
bool ReplaceFirstGameMarker(std::u16string& text, std::u16string_view by) {
  // The search starts at the beginning on each call, so a second call finds the second marker only
  // because the text put in for the first holds no "$2" itself.
  const size_t at = text.find(u"$2");
  if (at == std::u16string::npos)
    return false;
  text.replace(at, 2, by);
  return true;
}

// The game version of the script member "synchprepare": only a player in play may start a step.
bool GameInterfMember(const TGenericHandler& inherited, THtScriptParser& sender, TObject* instance,
                      const std::u16string& member, TSlot* slots, int count, Variant& result) {
  // Answers false as the member's result and reports the call as handled, so the inherited handler
  // does not start a step for a user who cannot turn. Other members, and this one when a turn is
  // possible, go on to the inherited handler; without one the member is reported as not handled.
  if (auto* game = dynamic_cast<TGameRoomInterf*>(instance);
      game != nullptr && SameUnit(member, u"synchprepare")) {
    TGameRoomConfig* room = game->Game();
    if (room == nullptr || !room->canTurn()) {
      result = Variant(false);
      return true;
    }
  }
  return inherited && inherited(sender, instance, member, slots, count, result);
}

} // namespace

// Returns true when the name is one of the game's hooks, even if the package has no text for it
// and the routine is empty. On false the text is untouched and the caller may ask elsewhere. No
// branch changes more than the flag of its own hook, so the caller passes in the current values
// and gets the others back as they were. The units with fixed names are tested first, as they need
// no script name.
bool GameHookUnitText(const std::u16string& unitName, const std::u16string& scriptName,
                      const TRoomTextLookup& texts, TGameServing serving, TGameHookFlags& flags,
                      std::u16string& text) {
  const bool served = serving == TGameServing::ServedHere;
  const std::u16string& s = scriptName;
  const auto joined = [&](std::u16string_view suffix) {
    return SameUnit(unitName, s + std::u16string(suffix));
  };
  TGameUnitParts parts(texts);
  if (SameUnit(unitName, u"get_timeout")) {
    text.clear();
    if (parts.Add(u"get.timeout.num"))
      text = HookExpression(u"function ___get_timeout_num(timeout_default: cardinal): cardinal;",
                            parts.Joined());
    // A collector of its own: joined into parts, the boolean expression would end up in the body
    // of the cardinal function. Either function may be missing, and with neither the unit is an
    // empty text.
    TGameUnitParts player(texts);
    if (player.Add(u"get.timeout.bool"))
      text += std::u16string(CRLF) +
              HookExpression(u"function ___get_timeout_bool(player: TPlayer): boolean;",
                             player.Joined());
  } else if (SameUnit(unitName, u"get_status_str_interface")) {
    // The flag says that a text exists, while the unit is built only from a non-blank one: a blank
    // file sets the flag and still gives an empty unit. In the routine, status -1 means the game's
    // current status, which is also the default of the script method getGameStatusStr.
    flags.StatusStrExists = parts.AddAll({u"get.gamestatus.str", s + u".get.gamestatus.str"});
    text = parts.Joined().empty()
               ? std::u16string()
               : HookRoutine(u"function ___get_status_str_interface(status: int64; main: "
                             u"boolean): string;",
                             u"if status = -1 then status := game.status;\r\nresult := " +
                                 parts.Joined() + u";");
  } else if (SameUnit(unitName, u"player_public")) {
    text = SeatParamsUnit(texts, u"___player_public", u"player.public", served,
                          flags.PlayerPublicExists);
  } else if (SameUnit(unitName, u"player_private")) {
    text = SeatParamsUnit(texts, u"___player_private", u"player.private", served,
                          flags.PlayerPrivateExists);
  } else if (s.empty()) {
    // Without a script name the suffix alone would match, and "_start_control" would be taken for
    // a hook of this game.
    return false;
  } else if (joined(u"_bot_control")) {
    // Read whether or not the game is served here, unlike the other server texts, so the flag is
    // the same on both sides.
    flags.BotExists = parts.AddAll({u"bot.server.pas", s + u".bot.server.pas"});
    text = HookRoutine(u"function ___" + s +
                           u"_bot_control(var bot: TPlayer; var ok: boolean): "
                           u"boolean;",
                       parts.Joined());
  } else if (joined(u"_start_control")) {
    // On a participant the body stays empty, as the control's start texts go into the window's
    // start routine there. Reading them in both places would run them twice.
    if (served)
      parts.AddAll({u"start.control.pas", s + u".start.control.pas", u"start.server.pas",
                    s + u".start.server.pas"});
    text =
        HookRoutine(u"procedure ___" + s + u"_start_control(self: TGameRoomCtrl);", parts.Joined());
  } else if (joined(u"_over_control")) {
    // The script's own control text is added last, after the serving side's texts, so it runs at
    // the end; a participant runs just the two control texts.
    parts.Add(u"over.control.pas");
    if (served)
      parts.AddAll({u"over.server.pas", s + u".over.server.pas"});
    parts.Add(s + u".over.control.pas");
    text =
        HookRoutine(u"procedure ___" + s + u"_over_control(self: TGameRoomCtrl);", parts.Joined());
  } else if (joined(u"_start_interface")) {
    // A participant runs the package's start for the control in its window's start routine.
    bool any = false;
    if (!served)
      any = parts.AddAll({u"start.control.pas", s + u".start.control.pas"});
    any = parts.AddAll({u"start.interface.pas", s + u".start.interface.pas"}) || any;
    // The same package can give different answers on the two sides: with start.control.pas as its
    // one start text, the flag is true for a participant and false where the game is served, since
    // the text is in the control's routine there.
    flags.StartExists = any;
    text = HookRoutine(u"procedure ___" + s + u"_start_interface(self: TGameRoomInterf);",
                       parts.Joined());
  } else if (joined(u"_over_interface")) {
    flags.OverExists = parts.AddAll({u"over.interface.pas", s + u".over.interface.pas"});
    text = HookRoutine(u"procedure ___" + s + u"_over_interface(self: TGameRoomInterf);",
                       parts.Joined());
  } else if (joined(u"_player_giveup")) {
    const std::u16string body =
        ControlServerInterfaceBody(texts, s, u"giveup", served, flags.GiveUpExists);
    text = HookRoutine(u"procedure ___" + s + u"_player_giveup(player: TPlayer);", body);
  } else if (joined(u"player_turn")) {
    // The unit's name has no "_" between the script name and "player_turn"; its routine has.
    const std::u16string body =
        ControlServerInterfaceBody(texts, s, u"turn", served, flags.TurnExists);
    // The result is set before the package's code, so a body that assigns none, or an empty one,
    // returns false.
    text = HookRoutine(u"function ___" + s + u"_player_turn(player: TPlayer): boolean;",
                       u"result := false;\r\n" + body);
  } else {
    return false;
  }
  return true;
}

// The first marker takes the unit list and the second the handlers, so the calls cannot be
// swapped. A text with a single marker gets the units and no handlers; one without markers comes
// back unchanged.
std::u16string GameRoomProgramText(std::u16string programText) {
  ReplaceFirstGameMarker(programText, GameUnits);
  ReplaceFirstGameMarker(programText, GameHandlers);
  return programText;
}

// Starts from the flags already known, because units are asked for one at a time and the copy back
// below writes the whole set. Starting from blank flags, each unit would wipe what the earlier
// ones had found.
bool TGameRoomInterf::GetScriptUnit(const std::u16string& unitName, std::u16string& text) {
  TGameHookFlags flags = HookFlags();
  if (!GameHookUnitText(unitName, scriptName(), RoomTextsOf(TGuiInterf::Text()),
                        Served() ? TGameServing::ServedHere : TGameServing::Participant, flags,
                        text))
    return TChatRoomInterf::GetScriptUnit(unitName, text);
  fStatusStrExists = flags.StatusStrExists;
  fPlayerPrivateExists = flags.PlayerPrivateExists;
  fPlayerPublicExists = flags.PlayerPublicExists;
  fStartExists = flags.StartExists;
  fOverExists = flags.OverExists;
  fGiveUpExists = flags.GiveUpExists;
  fTurnExists = flags.TurnExists;
  // The control is told when the value changes, and also whenever the bot unit itself is
  // requested, so that it hears of an unchanged value too. The work mode is set only when there is
  // a bot routine to run.
  if (flags.BotExists != fBotExists || SameUnit(unitName, scriptName() + u"_bot_control")) {
    fBotExists = flags.BotExists;
    if (TGameRoomCtrl* control = GameControl()) {
      control->SetBotScript(fBotExists);
      if (fBotExists)
        control->setBotWorkMode(bwmWhenActivated);
    }
  }
  return true;
}

std::u16string TGameRoomInterf::BuildProgramText() {
  return GameRoomProgramText(TChatRoomInterf::BuildProgramText());
}

// The chat room's globals are bound first. A window being destroyed, or one without a room, gets
// neither "game" nor the close handler. The script receives a plain pointer, and fRoom goes on
// owning the object.
void TGameRoomInterf::BindScriptGlobals(THtScriptParser& aParser) {
  TChatRoomInterf::BindScriptGlobals(aParser);
  if (Destroyed() || fRoom == nullptr)
    return;
  aParser.SetObj(u"game", fRoom.get());
  // The close handler captures this as a plain pointer, so it also holds a weak reference to the
  // window's alive flag. If the flag is gone or false, the handler leaves canClose as it was and
  // does not touch the window.
  std::weak_ptr<bool> alive = fGameAlive;
  SetOnCloseQuery([this, alive](TObject*, bool& canClose) {
    if (!alive.expired() && *alive.lock())
      GameCloseQuery(canClose);
  });
}

void TGameRoomInterf::ClearEvents() {
  TChatRoomInterf::ClearEvents();
  OnStart.Clear();
  OnOver.Clear();
  fStartButton = nullptr;
  // A prepared window keeps its flags, since they describe the package's texts and not the events
  // just cleared. Otherwise they go back to false, to be set again as the units are built.
  if (!Prepared()) {
    fStatusStrExists = false;
    fPlayerPrivateExists = false;
    fPlayerPublicExists = false;
    fStartExists = false;
    fOverExists = false;
    fGiveUpExists = false;
    fTurnExists = false;
  }
}

// A new hook flag has to be added here as well as in the copy back of GetScriptUnit; left out
// here, it would be reset by the next unit built.
TGameHookFlags TGameRoomInterf::HookFlags() const {
  TGameHookFlags flags;
  flags.StatusStrExists = fStatusStrExists;
  flags.PlayerPrivateExists = fPlayerPrivateExists;
  flags.PlayerPublicExists = fPlayerPublicExists;
  flags.StartExists = fStartExists;
  flags.OverExists = fOverExists;
  flags.GiveUpExists = fGiveUpExists;
  flags.TurnExists = fTurnExists;
  flags.BotExists = fBotExists;
  return flags;
}

void RegisterGameRoomInterfScript(THtScriptParser& engine) {
  RegisterEnum(engine, {u"sgiCardsDefault", u"sgiCardsCompact"});
  TScriptClass* custom = HostClassOf(engine, typeid(TCustomRoomInterf));
  // Copied at registration, so the handler of TCustomRoomInterf has to be in place by now. Without
  // it, GameInterfMember has nothing to pass other members on to.
  const TGenericHandler inherited = custom ? custom->GenericHandler : TGenericHandler();
  using R = TGameRoomInterf;
  RegisterScriptClass<R, TChatRoomInterf>(u"TGameRoomInterf", engine)
      .Constructor(u"Create()",
                   []() -> std::unique_ptr<R> {
                     // The class is registered so that scripts can use an existing window;
                     // creating one from a script ends in this error.
                     RaiseScriptError(u"TGameRoomInterf: rooms are opened by the main window");
                   })
      .Method(u"announcementInfoAboutPlayers(aMode: integer = -1; aForward: boolean = true; "
              u"aIfEmpty: string = '')",
              [](R& r, int32_t mode, bool forward, std::u16string ifEmpty) {
                r.announcementInfoAboutPlayers(mode, forward, ifEmpty);
              })
      .Method(u"Clear()", [](R& r) { r.Clear(); })
      .Method(u"getGameStatusStr(s: int64 = -1): string",
              [](R& r, int64_t s) { return r.getGameStatusStr(s); })
      .Method(u"buildStandardGameInterface(aSGI: Byte)",
              [](R& r, int32_t sgi) { r.buildStandardGameInterface(static_cast<uint8_t>(sgi)); })
      .Method(u"Syncing(): boolean", [](R& r) { return r.Syncing(); })
      .Property(
          u"IndividualTeamParams", u"boolean", [](R& r) { return r.IndividualTeamParams(); },
          [](R& r, bool v) { r.SetIndividualTeamParams(v); })
      .Event(u"onStart", &R::OnStart)
      .Event(u"onOver", &R::OnOver)
      .Handler([inherited](THtScriptParser& sender, TObject* instance, const std::u16string& member,
                           TSlot* slots, int count, Variant& result) {
        return GameInterfMember(inherited, sender, instance, member, slots, count, result);
      });
  RegisterGameRoomConstructor();
}

void RegisterGameRoomConstructor() {
  SetRoomConstructor(TRoomKind::Game, [](const TRoomOpening& opening) -> TGuiInterf* {
    // A room that replaces another takes over its form, so the user stays in the same window. A
    // new form is made only when nothing is replaced or the replaced room has none.
    TMirelForm* form = opening.Replaced != nullptr ? opening.Replaced->Form() : nullptr;
    if (form == nullptr)
      form = new TGameRoomForm();
    // An offline game is served here: it has no server id.
    const uint32_t serverID =
        opening.Mode == crmOffline ? 0 : static_cast<uint32_t>(opening.RoomId);
    auto* room =
        new TGameRoomInterf(opening.Mode, opening.Name, *form, nullptr, serverID, opening.Replaced);
    room->OwnForm();
    return room;
  });
}

} // namespace qev::client
