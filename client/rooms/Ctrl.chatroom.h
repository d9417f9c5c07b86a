// The serving side of a chat room: the message requests "msgtxt" and "msgvc", relayed to every
// other user of the room as the pushes "txt" and "voice" when the room is served here, and the
// join and leave lines of the window's chat history.
#pragma once

#include "client/rooms/Ctrl.userroom.h"
#include "client/rooms/Room.chat.h"

namespace qev::client {

class TChatRoomInterf;

class TChatRoomCtrl : public TUserRoomCtrl {
public:
  TChatRoomCtrl(TControlRequestMode aCRM, std::u16string_view aName, uint32_t aServerID,
                TCustomRoomConfig* aRoom);
  std::u16string ClassName() const override { return u"TChatRoomCtrl"; }

  void Init(std::u16string_view aName, uint32_t aServerID, TCustomRoomConfig* aRoom) override;
  void initUserParams(TUser& u, const std::u16string& aPrivate,
                      const std::u16string& aPublic) override;
  bool deinitUserParams(TUser& u) override;
  std::u16string requestProcessing(const std::u16string& aLang, const std::u16string& aName,
                                   const std::vector<Variant>& aParams, const std::u16string& aUser,
                                   const std::u16string& aData) override;
  void userDone(TUser& u) override;

  // "msgtxt" (addressee, encoded text) and "msgvc" (addressee, last part, part number, data)
  // of a user of the room: the push goes to every other user who is done.
  void RelayText(const std::u16string& aUser, const std::vector<Variant>& aParams,
                 std::u16string& reply);
  void RelayVoice(const std::u16string& aUser, const std::vector<Variant>& aParams,
                  std::u16string& reply);

protected:
  // The window of this control when it is a chat room's; nil otherwise.
  TChatRoomInterf* ChatWindow() const;
  // The relay of a message of `aUser` with these fields after the sender's id.
  void Relay(const std::u16string& aUser, std::u16string_view aPush, const std::u16string& aFields);
};

class THtScriptParser;
void RegisterChatRoomCtrlScript(THtScriptParser& engine);

} // namespace qev::client
