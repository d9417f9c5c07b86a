// Where the layers of the client above the shell join its library: their units' registrations
// with the script engine, in their order, the panels the toolkit makes for them, and (once it
// exists) the main interface.
#include "client/qevAr.services.h"

#include "client/games/Interf.gameroom.cards.h"
#include "client/games/exData.board.h"
#include "client/games/exData.cards.h"
#include "client/games/exData.custom.h"
#include "client/games/exData.dice.h"
#include "client/games/exPanel.board.h"
#include "client/games/exPanel.cards.h"
#include "client/games/exPanel.custom.h"
#include "client/games/exPanel.dice.h"
#include "client/games/gameEngine.cards.h"
#include "client/games/gameEngine.chess.engine.h"
#include "client/rooms/Ctrl.chatroom.h"
#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/Ctrl.gameroom.h"
#include "client/rooms/Ctrl.userroom.h"
#include "client/rooms/Dev.gameroom.h"
#include "client/rooms/Interf.chatroom.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/Interf.userroom.h"
#include "client/rooms/Room.chat.h"
#include "client/rooms/Room.custom.h"
#include "client/rooms/Room.game.h"
#include "client/rooms/Room.user.h"
#include "client/shell/Interf.main.h"

namespace qev::client {

// Gathers into one value what the shell needs from the room and game layers: named registration
// functions, panel makers and the maker of the main interface. Nothing is registered or made here,
// since only function addresses are stored. The exports file keeps the result in a function-local
// static, so this runs on the first qevClientInitialize, which passes the value to
// ClientInitialize.
TClientLibraryServices MakeClientServices() {
  TClientLibraryServices services;
  // The assignment replaces the whole list, so a new unit belongs inside these braces, at the
  // place where it should register. General units precede those that specialise them: custom room
  // before user, chat and game room, exData before exPanel, and engines after both. The name is a
  // label of its own and need not match a header: gameEngine.chess comes from
  // gameEngine.chess.engine.h.
  services.UpperUnits = {
      {"Room.custom", &RegisterCustomRoomConfigScript},
      {"Ctrl.customroom", &RegisterCustomRoomCtrlScript},
      {"Interf.customroom", &RegisterCustomRoomInterfScript},
      {"Room.user", &RegisterUserRoomConfigScript},
      {"Ctrl.userroom", &RegisterUserRoomCtrlScript},
      {"Interf.userroom", &RegisterUserRoomInterfScript},
      {"Room.chat", &RegisterChatRoomConfigScript},
      {"Ctrl.chatroom", &RegisterChatRoomCtrlScript},
      {"Interf.chatroom", &RegisterChatRoomInterfScript},
      {"Room.game", &RegisterGameRoomConfigScript},
      {"Ctrl.gameroom", &RegisterGameRoomCtrlScript},
      {"Interf.gameroom", &RegisterGameRoomInterfScript},
      {"Dev.customroom", &RegisterCustomRoomDevScript},
      {"Dev.userroom", &RegisterUserRoomDevScript},
      {"Dev.chatroom", &RegisterChatRoomDevScript},
      {"Dev.gameroom", &RegisterGameRoomDevScript},
      {"exData.custom", &RegisterCustomExDataScript},
      {"exData.board", &RegisterBoardExDataScript},
      {"exData.cards", &RegisterCardsExDataScript},
      {"exData.dice", &RegisterDiceExDataScript},
      {"exPanel.custom", &RegisterExPanelScript},
      {"exPanel.board", &RegisterBoardExPanelScript},
      {"exPanel.cards", &RegisterCardsExPanelScript},
      {"exPanel.dice", &RegisterDiceExPanelScript},
      {"gameEngine.cards", &RegisterCardsGameEngineScript},
      {"gameEngine.chess", &RegisterChessGameEngineScript},
      {"Interf.gameroom.cards", &RegisterStandardCardTables},
  };
  // The makers are assigned by field, so unlike the list above their order has no effect.
  services.PanelMakers.CustomExPanel = &MakeCustomExPanel;
  services.PanelMakers.DiceExPanel = &MakeDiceExPanel;
  services.PanelMakers.BoardExPanel = &MakeBoardExPanel;
  services.PanelMakers.CardsExPanel = &MakeCardsExPanel;
  services.MakeMainInterface = &MakeMainInterf;
  // Returning by value is enough, because the functions pointed to exist independently of this
  // local.
  return services;
}

} // namespace qev::client
