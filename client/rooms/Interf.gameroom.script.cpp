// The game window's room program: the hook units a game package supplies, assembled from its
// text files into the routines the program binds, the program text with their handlers, the
// script global "game" and the script side of the window.
#include "client/rooms/Interf.gameroom.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

bool GameHookUnitText(const std::u16string& /*unitName*/, const std::u16string& /*scriptName*/,
                      const TRoomTextLookup& /*texts*/, TGameServing /*serving*/,
                      TGameHookFlags& /*flags*/, std::u16string& /*text*/) {
  return false;
}

std::u16string GameRoomProgramText(std::u16string programText) {
  return programText;
}

bool TGameRoomInterf::GetScriptUnit(const std::u16string& unitName, std::u16string& text) {
  return TChatRoomInterf::GetScriptUnit(unitName, text);
}

std::u16string TGameRoomInterf::BuildProgramText() {
  return TChatRoomInterf::BuildProgramText();
}

void TGameRoomInterf::BindScriptGlobals(THtScriptParser& aParser) {
  TChatRoomInterf::BindScriptGlobals(aParser);
}

void TGameRoomInterf::ClearEvents() {
  TChatRoomInterf::ClearEvents();
}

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
  using R = TGameRoomInterf;
  RegisterScriptClass<R, TChatRoomInterf>(u"TGameRoomInterf", engine)
      .Constructor(u"Create()", []() -> std::unique_ptr<R> {
        RaiseScriptError(u"TGameRoomInterf: rooms are opened by the main window");
      });
  RegisterGameRoomConstructor();
}

void RegisterGameRoomConstructor() {}

} // namespace qev::client
