// A game room served in this process, as an offline window or the managing window of a
// development room serves it, on the stand-in room window and its virtual clock: seats are given
// to users and bots, users enter, and the manager's step starts the game. The room program, when
// a test needs one, is a small script whose routines the test names.
#pragma once

#include "client/cross_controls/CC.panel.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/qevcontrols.h"
#include "client/rooms/Ctrl.chatroom.h"
#include "client/rooms/Ctrl.gameroom.h"
#include "client/rooms/Ctrl.userroom.h"
#include "client/rooms/Interf.customroom.program.h"
#include "client/rooms/Room.chat.h"
#include "client/rooms/Room.game.h"
#include "client/rooms/Room.user.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/shell/Interf.custom.h"
#include "client/shell/glob.h"
#include "tests/client/rooms/game_room_fixture.h"
#include "tests/client/rooms/room_host_stub.h"
#include "tests/client/rooms/room_window_fixture.h"
#include "tests/client/shell/script_globals.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qev::client::testing {

// The room classes up to the game room's control, registered once per test program.
inline void RegisterGameRoomCtrlScripts() {
  static const bool registered = [] {
    RegisterGameRoomScripts();
    // The game window's fixture may have registered the control already.
    if (HostClassOf(GetScriptGlobal(), typeid(TGameRoomCtrl)) == nullptr)
      RegisterGameRoomCtrlScript(GetScriptGlobal());
    return true;
  }();
  (void)registered;
}

// The stand-in window with what a game window adds: whether the package has a turn routine, and
// a record of what the control asks of it.
class TStubGameHost : public TStubRoomHost, public TGameRoomCtrlHost, public TGameRoomHost {
public:
  bool TurnRoutineExists() override { return TurnRoutine; }
  void AnnounceGameState() override { Calls.push_back("announce"); }
  void OfflineSynchronized() override { Calls.push_back("window onSynchronized"); }
  void GameUserAdded(TUser& u) override { Calls.push_back("added " + std::to_string(u.ID())); }
  void GameUserRemoved(TUser& u) override { Calls.push_back("removed " + std::to_string(u.ID())); }
  bool PlayerPrivateExists() override { return PrivatePlayers; }
  bool TurnRoutine = false;
  bool PrivatePlayers = false;
};

// The interface a room program's game data belongs to, with the events a room window's program
// binds (the stand-in fires none of them).
class TGameInterf final : public TCustomInterf {
public:
  using TCustomInterf::TCustomInterf;
  std::u16string ClassName() const override { return u"TGameInterf"; }
  TScriptEvent onDone, onSynchronized;
};

// Stands where the game window will be, on the host's virtual UI thread while it lives.
struct TGameInterfStandIn {
  explicit TGameInterfStandIn(platform::ui::UiRuntime& ui) : SavedUi(GlobalsSetup().Ui) {
    static const bool registered = [] {
      THtScriptParser& engine = GetScriptGlobal();
      if (HostClassOf(engine, typeid(TCustomInterf)) == nullptr)
        RegisterCustomInterfScript(engine);
      RegisterInterfaceGlobals(engine, GlobalsTestClock());
      RegisterScriptClass<TGameInterf, TCustomInterf>(u"TGameInterf", engine)
          .Event(u"onDone", &TGameInterf::onDone)
          .Event(u"onSynchronized", &TGameInterf::onSynchronized);
      return true;
    }();
    (void)registered;
    GlobalsSetup().Ui = &ui;
    Interf = std::make_unique<TGameInterf>(&Owner, u"rgam_table");
  }
  ~TGameInterfStandIn() {
    Interf.reset();
    GlobalsSetup().Ui = SavedUi;
  }
  TGameInterfStandIn(const TGameInterfStandIn&) = delete;
  TGameInterfStandIn& operator=(const TGameInterfStandIn&) = delete;

  platform::ui::UiRuntime* SavedUi;
  platform::ui::Form Form;
  TQevLayout& Layout{Form.Add<TQevLayout>(Form)};
  TPanel Owner{Layout, u"owner", true};
  std::unique_ptr<TGameInterf> Interf;
};

// Bet, rank and bank are the service's; a room program that wants them here registers them.
struct TBetParams {
  bool Present = false;
  bool Fee = false;
};

struct TServedGame {
  explicit TServedGame(TControlRequestMode crm = crmOffline, std::u16string id = u"rgam_table",
                       TBetParams bets = {}, bool privateSeats = false) {
    RegisterGameRoomCtrlScripts();
    Host.InterfID = id;
    Host.PrivatePlayers = privateSeats;
    Host.Manager = true;
    Room = std::make_unique<TGameRoomConfig>(&Host, id);
    Host.RoomConfig = Room.get();
    if (bets.Present)
      Room->OnPrepareBaseParams.SetNative([room = Room.get(), fee = bets.Fee] {
        TConfigSection& base = room->get(u"i__");
        for (const char16_t* name : {u"bet", u"rank", u"bank"})
          if (!base.Find(name))
            room->SetQuery(base.addGlobalParam(name, cpUint, uint32_t{0}),
                           TCustomRoomConfig::TRoomQuery::allowChange);
        if (fee && !base.Find(u"fee"))
          room->SetQuery(base.addGlobalParam(u"fee", cpBool, true),
                         TCustomRoomConfig::TRoomQuery::allowChange);
      });
    Room->setAllowedCountPlayers({2, 3, 4});
    // A package's private seat parameter: the seat's hand.
    if (privateSeats)
      Room->OnPreparePlayerPrivateParams.SetNative([room = Room.get()] {
        for (int i = 0; i < room->SectionCount(); ++i)
          if (TConfigSection& section = room->Section(i);
              section.Name().starts_with(u"t__") && !section.Find(u"hand"))
            section.addGlobalParam(u"hand", cpStr, u"");
      });
    Control = std::make_unique<TGameRoomCtrl>(crm, id, 7, Room.get());
    TChangeModeScope trusted(*Room, ChangeModeTrusted);
    Control->start();
  }
  ~TServedGame() {
    Control.reset();
    Window.reset();
  }

  std::u16string Request(const std::u16string& user, const std::u16string& name,
                         std::vector<Variant> params = {}) {
    return Control->requestProcessing(u"en", name, params, user, u"");
  }
  std::u16string Request(uint32_t user, const std::u16string& name,
                         std::vector<Variant> params = {}) {
    return Request(IntToText(user), name, std::move(params));
  }
  void Enter(uint32_t id) { Request(id, u"get", {Variant(UserRecord(id)), Variant(u"open")}); }
  // Seats in order: a user id, or 0 for a bot; the first user manages the room.
  void Seat(const std::vector<uint32_t>& ids) {
    TForcedMode forced(*Room);
    const Variant count(static_cast<int32_t>(ids.size()));
    Room->get(u"i__").Get(u"countplayers").SetValue(count);
    // Every seat in the turn order, as the manager's start would put them.
    Room->get(u"c__").Get(u"countplayers").SetValue(count);
    forced.End();
    TForcedMode seats(*Room);
    for (size_t n = 0; n < ids.size(); ++n)
      Room->PlayerByRealIndex(static_cast<int>(n))
          ->PublicSection()
          ->Get(u"id")
          .SetValue(Variant::OfInt(varLongWord, ids[n]));
    for (uint32_t id : ids)
      if (id != 0) {
        Room->SetManager(id);
        break;
      }
    seats.End();
    Room->resetChanged();
  }
  // The manager's step that starts the game.
  std::u16string StartBy(uint32_t manager) {
    return Request(manager, u"synch",
                   {Variant(u"{rgam_table,[{i__,[{started,true}]}]}."), Variant(u"synchd"),
                    Variant(UIntToText(CustomStepId(*Room)))});
  }
  // A step of a participant that changes nothing but ends its turn.
  std::u16string Step(uint32_t user) {
    return Request(user, u"synch",
                   {Variant(u"{rgam_table,[]}."), Variant(u"synchd"),
                    Variant(UIntToText(CustomStepId(*Room)))});
  }
  void Pass(std::chrono::milliseconds span) { Host.Sim.Clock().Advance(span); }
  int64_t Custom(const char16_t* name) { return Room->get(u"c__").Get(name).GetValue().AsInt64(); }
  TPlayer& Player(int realIndex) { return *Room->PlayerByRealIndex(realIndex); }
  void SetSeat(int realIndex, const char16_t* name, const Variant& value) {
    TForcedMode forced(*Room);
    Player(realIndex).PublicSection()->Get(name).SetValue(value);
    forced.End();
  }
  int64_t SeatValue(int realIndex, const char16_t* name) {
    return Player(realIndex).PublicSection()->Get(name).GetValue().AsInt64();
  }
  bool SeatFlag(int realIndex, const char16_t* name) {
    return Player(realIndex).PublicSection()->Get(name).GetValue().AsBoolean();
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const std::string& call : Host.Calls)
      if (call.starts_with("command "))
        commands.push_back(call.substr(8));
    return commands;
  }
  std::vector<std::string> Flushed() {
    Host.RunFor(PushFlushIntervalMs);
    std::vector<std::string> pushes;
    pushes.swap(Host.Pushes);
    return pushes;
  }
  // The room program: `text` compiled and run, and the control's bot routine `bot` when named.
  void Program(const std::u16string& text, const std::u16string& bot = u"") {
    Script = std::make_unique<THtScriptParser>(text);
    Script->Compile();
    Script->Run();
    Host.Script = Script.get();
    if (!bot.empty()) {
      Control->onBot.Set(Script->FindFunction(bot), Script.get());
      Control->SetBotScript(true);
    }
  }

  // The room program of a package's source folder, assembled as a room window assembles it for
  // a room served here (its includes chosen by the control), run with the stand-in `Window` as
  // its interface; the room then starts again so that the program's parameters are made, and its
  // game data is activated as a running room's is.
  void Package(const std::filesystem::path& source, const std::u16string& scriptName) {
    auto texts = std::make_shared<std::map<std::u16string, std::u16string>>();
    Host.Texts.clear();
    for (const auto& [folder, prefix] : {std::pair{source, std::u16string()},
                                         std::pair{source / "inc", std::u16string(u"inc/")}}) {
      if (!std::filesystem::is_directory(folder))
        continue;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file())
          continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        const std::u16string name = prefix + LowerAscii(entry.path().filename().u16string());
        (*texts)[name] = common::Utf8ToUtf16(bytes);
        Host.Texts.push_back(name);
      }
    }
    TRoomProgramTexts program;
    program.Texts = [texts](std::u16string_view name) -> std::optional<std::u16string> {
      const auto it = texts->find(std::u16string(name));
      return it == texts->end() ? std::nullopt : std::optional(it->second);
    };
    program.ScriptName = scriptName;
    program.Served = true;
    program.Includes = Control->getIncludeFiles(scriptName);
    Script = std::make_unique<THtScriptParser>(
        RoomProgramSource(BuildRoomProgramText(program.Includes), scriptName));
    Script->OnGetUnit = [program](THtScriptParser&, const std::u16string& unit,
                                  std::u16string& text) {
      return BuildRoomUnitText(program, unit, text);
    };
    Window = std::make_unique<TGameInterfStandIn>(Host.UiThread);
    Script->SetObj(u"self", Window->Interf.get());
    Script->SetObj(u"control", Control.get());
    Script->SetObj(u"room", Room.get());
    Script->SetObj(u"base", &Room->get(u"i__"));
    Script->SetObj(u"custom", &Room->get(u"c__"));
    Script->SetObj(u"server", &Room->get(u"s__"));
    Script->Compile();
    Script->Run();
    Host.Script = Script.get();
    Control->SetBotScript(Control->onBot.Assigned());
    {
      TChangeModeScope trusted(*Room, ChangeModeTrusted);
      Control->start();
    }
    Window->Interf->registerExDataParams();
    Window->Interf->doneExData();
  }

  TStubGameHost Host;
  std::unique_ptr<TGameRoomConfig> Room;
  std::unique_ptr<TGameRoomCtrl> Control;
  std::unique_ptr<THtScriptParser> Script;
  std::unique_ptr<TGameInterfStandIn> Window; // made by Package
};

} // namespace qev::client::testing
