// A hosted room: the room data and control of its kind, made and started as a serving room window
// makes them, the room program assembled with the serving-side texts and run on the headless
// host, and the host's answers to what the data and control ask of a window.
#include "sim/service/rooms/hosted_room.h"

#include "client/cross_controls/funcs.h"
#include "client/games/exData.custom.h"
#include "client/rooms/Ctrl.chatroom.h"
#include "client/rooms/Ctrl.userroom.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Interf.userroom.h"
#include "client/rooms/Room.chat.h"
#include "client/rooms/Room.user.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/asciicase.h"
#include "common/utf.h"

#include <algorithm>
#include <exception>
#include <initializer_list>

namespace qev::sim {

using namespace client;

namespace {

// The routines a room window runs as itself (its own start, done, step and end): the service has
// no window, so their texts stay out of its program, as serving-side texts stay out of a
// participant's. Everything else of the package is served as the serving window serves it.
bool WindowRoutineText(std::u16string_view name, std::u16string_view scriptName) {
  for (std::u16string_view routine :
       {u"interface.pas", u"done.interface.pas", u"synchronized.interface.pas",
        u"start.interface.pas", u"over.interface.pas"}) {
    if (common::SameTextAscii(name, routine))
      return true;
    const std::u16string own = std::u16string(scriptName) + u"." + std::u16string(routine);
    if (common::SameTextAscii(name, std::u16string_view(own)))
      return true;
  }
  return false;
}

std::u16string Lower(std::u16string_view text) {
  return common::LowerAscii(text);
}

} // namespace

THostedRoom::THostedRoom(TObject* owner, platform::ui::UiRuntime& ui, HostedRoomPackage package,
                         uint32_t id, RunBound* bound)
    : TCustomInterf(owner, package.Kind + u"_" + package.Name), fUi(ui),
      fPackage(std::move(package)), fId(id), fBound(bound) {
  fInterfId = fPackage.Kind + u"_" + fPackage.Name;
  // Texts are found by their names without regard to case, as the window's text store finds them.
  std::map<std::u16string, std::u16string> texts;
  for (auto& [name, text] : fPackage.Texts)
    texts[Lower(name)] = std::move(text);
  fPackage.Texts = std::move(texts);
  MakeRoom();
  if (RunProgram())
    StartRoom();
}

THostedRoom::~THostedRoom() {
  // The program's timers and handlers go before the objects they name.
  if (fControl)
    fControl->ClearScriptEvents();
  fProgram.reset();
  fControl.reset();
  fRoom.reset();
}

bool THostedRoom::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"THostedRoom") || TCustomInterf::InheritsFrom(className);
}

template <class Work> bool THostedRoom::Bounded(Work&& work) {
  if (fBound == nullptr || !fProgram) {
    work();
    return true;
  }
  if (!fBound->Run(*fProgram, work))
    return true;
  RunHalted();
  return false;
}

void THostedRoom::RunHalted() {
  if (fHalted)
    return;
  fHalted = true;
  const std::u16string why = u"the program ran for more than " +
                             UIntToText(static_cast<uint32_t>(fBound->Bound().count())) + u" ms";
  fError = u"room_program_failed#" + why;
  ReportScriptError(u"program", why);
}

void THostedRoom::MakeRoom() {
  // The room is served here as the managing window of a development room serves it, without a
  // development package: the rules of a room at the service hold (an offline control would mark
  // the room offline and let anyone play anything).
  const std::u16string& kind = fPackage.Kind;
  if (kind == u"rgam") {
    fRoom = std::make_unique<TGameRoomConfig>(this, fInterfId);
    fControl = std::make_unique<TGameRoomCtrl>(crmDevel, fInterfId, fId, fRoom.get());
  } else if (kind == u"rcha") {
    fRoom = std::make_unique<TChatRoomConfig>(this, fInterfId);
    fControl = std::make_unique<TChatRoomCtrl>(crmDevel, fInterfId, fId, fRoom.get());
  } else if (kind == u"ruse") {
    fRoom = std::make_unique<TUserRoomConfig>(this, fInterfId);
    fControl = std::make_unique<TUserRoomCtrl>(crmDevel, fInterfId, fId, fRoom.get());
  } else {
    fRoom = std::make_unique<TCustomRoomConfig>(this, fInterfId);
    fControl = std::make_unique<TCustomRoomCtrl>(crmDevel, fInterfId, fId, fRoom.get());
  }
  // As a room window does: a change of the room data reaches the game data, whose engines read
  // the new position (a chess referee's legal moves come from it).
  fRoom->OnConfigChanged = [this](TConfigManager&) {
    JoinNewGameDataSets();
    updateExData(false);
  };
}

void THostedRoom::JoinNewGameDataSets() {
  // A window's game data is done again at each start of a game, which takes in the sets the
  // seats brought (each player's hand); the host's is done once, when the room starts. A set
  // made since joins here, before the data is brought in line with the arrays: left out, it
  // would keep its cards from the reconciliation (which then takes them out of every set, and
  // the referee finds no card in any hand), and a player's change of it would reach no referee.
  for (const auto& data : ExDataList()) {
    auto* game = dynamic_cast<TCustomExData*>(data.get());
    if (game == nullptr || !game->TCustomExData::GetInitialized())
      continue;
    bool joined = false;
    for (int i = 0; i < game->ItemCount(); ++i) {
      TCustomExDataItem& set = game->Item(i);
      if (!set.Active()) {
        set.Activate();
        joined = true;
      }
    }
    if (joined)
      game->MarkChanged();
  }
}

bool THostedRoom::ProgramUnit(const std::u16string& unitName, std::u16string& text) {
  const TRoomTextLookup texts = [this](std::u16string_view name) -> std::optional<std::u16string> {
    if (WindowRoutineText(name, fPackage.ScriptName))
      return std::nullopt;
    const auto it = fPackage.Texts.find(Lower(name));
    if (it == fPackage.Texts.end())
      return std::nullopt;
    return it->second;
  };
  if (IsGame() && GameHookUnitText(unitName, fPackage.ScriptName, texts, TGameServing::ServedHere,
                                   fGameHooks, text))
    return true;
  if (fPackage.Kind != u"rcus" &&
      common::SameTextAscii(std::u16string_view(unitName), std::u16string_view(u"user_public"))) {
    text = UserPublicUnitText(texts, true, fUserPublicExists);
    return true;
  }
  const TRoomProgramTexts program{texts, fPackage.ScriptName, true, fIncludes};
  return BuildRoomUnitText(program, unitName, text, &fHooks);
}

bool THostedRoom::RunProgram() {
  fIncludes = fControl->getIncludeFiles(fPackage.ScriptName);
  std::u16string text = BuildRoomProgramText(fIncludes);
  if (fPackage.Kind != u"rcus")
    text = UserRoomProgramText(text);
  if (IsGame())
    text = GameRoomProgramText(text);
  try {
    fProgram = std::make_unique<THtScriptParser>(RoomProgramSource(text, fPackage.ScriptName));
    fProgram->OnGetUnit = [this](THtScriptParser&, const std::u16string& unit,
                                 std::u16string& unitText) { return ProgramUnit(unit, unitText); };
    // A routine the room calls back that fails raises into no script: the service's log keeps
    // it with the routine's name, as a window's log does.
    HostStateOf(*fProgram).OnError = [this](THtScriptParser& engine,
                                            const std::u16string& message) {
      ReportScriptError(FailedRoutine(engine), TrimStr(message));
    };
    fProgram->SetObj(u"self", static_cast<TCustomInterf*>(this));
    fProgram->SetObj(u"control", fControl.get());
    fProgram->SetObj(u"room", fRoom.get());
    fProgram->SetObj(u"base", &fRoom->get(u"i__"));
    fProgram->SetObj(u"custom", &fRoom->get(u"c__"));
    fProgram->SetObj(u"server", &fRoom->get(u"s__"));
    fProgram->SetObj(u"me", nullptr);
    if (IsGame())
      fProgram->SetObj(u"game", fRoom.get());
    fProgram->Compile();
    if (!Bounded([this] { fProgram->Run(); }))
      return false;
  } catch (const std::exception& failure) {
    fError = u"room_program_failed#" + RoomErrorText(failure);
    ReportScriptError(u"program", RoomErrorText(failure));
    fControl->ClearScriptEvents();
    fProgram.reset();
    return false;
  }
  // The package's bot routine moves the bots whose turn it is, as the serving window sets it.
  if (TGameRoomCtrl* game = GameControl()) {
    game->SetBotScript(fGameHooks.BotExists);
    if (fGameHooks.BotExists)
      game->setBotWorkMode(bwmWhenActivated);
  }
  // A program that answers the serving side's texts gets the request that asks for them.
  if (fHooks.GetServerStrExists && fControl->findIntercept(u"getserverstr") == nullptr)
    if (TScriptFunc* routine = fProgram->FindFunction(RoomHookGetServerStr))
      fControl->requestIntercept(u"getserverstr")->onRequest.Set(routine, fProgram.get());
  return true;
}

void THostedRoom::StartRoom() {
  try {
    Bounded([this] {
      {
        TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
        fControl->start();
      }
      doneExData();
    });
  } catch (const std::exception& failure) {
    fError = u"room_start_failed#" + RoomErrorText(failure);
    ReportScriptError(u"start", RoomErrorText(failure));
  }
}

TGameRoomCtrl* THostedRoom::GameControl() const {
  return dynamic_cast<TGameRoomCtrl*>(fControl.get());
}

std::u16string THostedRoom::Request(const std::u16string& language, const std::u16string& name,
                                    const std::vector<Variant>& params, const std::u16string& key) {
  if (!fError.empty())
    return u"err:" + fError;
  std::u16string reply;
  if (!Bounded([&] { reply = fControl->requestProcessing(language, name, params, key, u""); }))
    return u"err:" + fError;
  return reply;
}

std::vector<HostedPush> THostedRoom::TakePushes() {
  if (fControl)
    fControl->FlushNotifications();
  std::vector<HostedPush> pushes;
  pushes.swap(fPushes);
  return pushes;
}

std::vector<std::u16string> THostedRoom::TakeCommands() {
  std::vector<std::u16string> commands;
  commands.swap(fCommands);
  return commands;
}

// --- What the room's data and control ask of the host -----------------------------------------

bool THostedRoom::TextExists(std::u16string_view name) {
  return fPackage.Texts.contains(Lower(name));
}

std::vector<std::u16string> THostedRoom::TextNamesStartingWith(std::u16string_view prefix) {
  std::vector<std::u16string> names;
  const std::u16string lower = Lower(prefix);
  for (const auto& [name, text] : fPackage.Texts)
    if (name.starts_with(lower))
      names.push_back(name.substr(name.rfind(u'/') + 1));
  return names;
}

std::vector<std::u16string> THostedRoom::TakeErrors() {
  std::vector<std::u16string> errors;
  errors.swap(fErrors);
  return errors;
}

void THostedRoom::ReportScriptError(const std::u16string& tag, const std::u16string& text) {
  fErrors.push_back(tag + u": " + text);
}

void THostedRoom::timeOutEvent(THtScriptParser& sender, bool before) {
  // A timer of the serving side is a step of its own, as the serving window makes it, and a run
  // of the program under the bound from the step's start to its end.
  if (before && fBound != nullptr)
    fTimerRun = std::make_unique<RunBound::Watch>(*fBound, sender);
  if (fControl)
    ServedTimerStep(*fControl, before);
  if (before || !fTimerRun)
    return;
  const bool halted = fTimerRun->End();
  fTimerRun.reset();
  if (halted)
    RunHalted();
}

void THostedRoom::RegisterGameDataParams() {
  registerExDataParams();
}

void THostedRoom::ResetGameDataStatus() {
  statusExDataReset();
}

void THostedRoom::ClearGameData() {
  for (const auto& data : ExDataList())
    data->Clear();
}

void THostedRoom::GameDataLoaded() {
  doneExData();
}

void THostedRoom::QueuePrepare() {
  // The room data tells a window without a finished participant to show its settings; the
  // service has no settings to show, but a room whose data says it is done runs from then on,
  // as the serving window's own finished participant would have made it run.
  TConfigSection* base = fRoom ? fRoom->Find(u"i__") : nullptr;
  TConfigParam* done = base ? base->Find(u"done") : nullptr;
  const bool isDone = done != nullptr && done->GetValue().AsBoolean();
  if (!isDone) {
    fDoneRun = false;
    return;
  }
  if (fDoneRun)
    return;
  fDoneRun = true;
  TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
  fControl->Done(false, false);
}

void THostedRoom::Push(const std::u16string& line, const std::u16string& users,
                       const std::u16string&) {
  HostedPush push{line, {}};
  ExplodeEach(u"|", users, 0, [&push](std::u16string_view key) {
    if (!key.empty())
      push.Keys.emplace_back(key);
  });
  fPushes.push_back(std::move(push));
}

void THostedRoom::CommandExecute(const std::u16string& command) {
  fCommands.push_back(command);
}

void THostedRoom::Close(bool) {
  fCloseAsked = true;
}

void RegisterHostedRoomScript() {
  static const bool registered = [] {
    RegisterScriptClass<THostedRoom, TCustomInterf>(u"THostedRoom", GetScriptGlobal())
        .Event(u"onDone", &THostedRoom::onDone)
        .Event(u"onSynchronized", &THostedRoom::onSynchronized)
        .Event(u"onStart", &THostedRoom::onStart)
        .Event(u"onOver", &THostedRoom::onOver);
    return true;
  }();
  (void)registered;
}

} // namespace qev::sim
