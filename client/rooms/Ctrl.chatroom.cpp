/*
 * Serves a chat room's two message requests and reports joins and leaves to its window.
 * requestProcessing takes "msgtxt" and "msgvc" for itself and leaves other names to the base
 * control. Its callback, run by ServeOwnRequest, builds the push fields and passes them to Relay,
 * which sends them only where the room is served. A field that cannot be relayed throws before
 * anything is sent, and ServeOwnRequest turns that into an "err:" reply.
 */
#include "client/rooms/Ctrl.chatroom.h"

#include "client/cross_controls/funcs.h"
#include "client/rooms/Interf.chatroom.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/userinfo.h"

#include <stdexcept>

namespace qev::client {

namespace {

// A refusal of a message request; its text becomes the reply after "err:".
class EChatRequestError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A field of a relayed push: a text that would end the field or the push line is refused, so
// that one user's request cannot make pushes of its own for the others.
std::u16string PushField(const std::vector<Variant>& params, size_t index) {
  // A missing parameter becomes an empty field, so the push keeps its full number of separators.
  std::u16string text = index < params.size() ? params[index].ToText() : std::u16string();
  if (text.find_first_of(u"|\r\n") != std::u16string::npos)
    throw EChatRequestError("invalid_request");
  return text;
}

// The last-part flag as the push dispatcher reads it: exactly "true" or "false", whether the
// request carried a Boolean (in process) or its text (from the network).
std::u16string LastPartField(const std::vector<Variant>& params) {
  if (params.size() < 2)
    return u"false";
  const Variant& flag = params[1];
  if (flag.Type() == varBoolean)
    return flag.AsBoolean() ? u"true" : u"false";
  return SameText(flag.ToText(), u"true") ? u"true" : u"false";
}

} // namespace

TChatRoomCtrl::TChatRoomCtrl(TControlRequestMode aCRM, std::u16string_view aName,
                             uint32_t aServerID, TCustomRoomConfig* aRoom)
    : TUserRoomCtrl(aCRM, aName, aServerID, aRoom) {
  // While the base constructors run, a virtual call to Init does not reach this class's override,
  // so the value is set here too.
  relatedRooms = {2};
}

void TChatRoomCtrl::Init(std::u16string_view aName, uint32_t aServerID, TCustomRoomConfig* aRoom) {
  TUserRoomCtrl::Init(aName, aServerID, aRoom);
  // TCustomRoomCtrl::Init empties relatedRooms, so this has to follow the base call.
  relatedRooms = {2};
}

TChatRoomInterf* TChatRoomCtrl::ChatWindow() const {
  return dynamic_cast<TChatRoomInterf*>(Interf());
}

void TChatRoomCtrl::initUserParams(TUser& u, const std::u16string& aPrivate,
                                   const std::u16string& aPublic) {
  TUserRoomCtrl::initUserParams(u, aPrivate, aPublic);
  if (u.IsDone())
    userDone(u);
}

void TChatRoomCtrl::userDone(TUser& u) {
  TUserRoomCtrl::userDone(u);
  if (TChatRoomInterf* window = ChatWindow())
    window->ChatJoined(u, true);
}

bool TChatRoomCtrl::deinitUserParams(TUser& u) {
  // Told to the window before the base call, which takes the user's sections away.
  if (interfInitialized() && u.IsDone())
    if (TChatRoomInterf* window = ChatWindow())
      window->ChatLeft(u, true);
  return TUserRoomCtrl::deinitUserParams(u);
}

std::u16string TChatRoomCtrl::requestProcessing(const std::u16string& aLang,
                                                const std::u16string& aName,
                                                const std::vector<Variant>& aParams,
                                                const std::u16string& aUser,
                                                const std::u16string& aData) {
  const bool text = aName == u"msgtxt";
  if (!text && aName != u"msgvc")
    return TUserRoomCtrl::requestProcessing(aLang, aName, aParams, aUser, aData);
  return ServeOwnRequest(aLang, aName, aParams, aUser, aData, [&] {
    std::u16string reply;
    if (text)
      RelayText(aUser, aParams, reply);
    else
      RelayVoice(aUser, aParams, reply);
    return reply;
  });
}

void TChatRoomCtrl::Relay(const std::u16string& aUser, std::u16string_view aPush,
                          const std::u16string& aFields) {
  // The sender is looked up before the server check, so an unknown user is refused even where
  // nothing would be relayed.
  const TUser& sender = ListedUser(aUser);
  if (fRoom == nullptr || !fRoom->isServer())
    return;
  sendNotification(getAllUserNames(aUser), std::u16string(aPush),
                   IntToText(sender.ID()) + u"|" + aFields);
}

void TChatRoomCtrl::RelayText(const std::u16string& aUser, const std::vector<Variant>& aParams,
                              std::u16string& reply) {
  reply.clear();
  // Both fields are checked before Relay is entered. From the user with id 7, the parameters "12"
  // and "abc" go out as "7|12|abc".
  Relay(aUser, u"txt", PushField(aParams, 0) + u"|" + PushField(aParams, 1));
}

void TChatRoomCtrl::RelayVoice(const std::u16string& aUser, const std::vector<Variant>& aParams,
                               std::u16string& reply) {
  reply.clear();
  // The parameters "12", true, "3" and "data" from the user with id 7 go out as
  // "7|12|true|3|data".
  Relay(aUser, u"voice",
        PushField(aParams, 0) + u"|" + LastPartField(aParams) + u"|" + PushField(aParams, 2) +
            u"|" + PushField(aParams, 3));
}

void RegisterChatRoomCtrlScript(THtScriptParser& engine) {
  // A control made by a script gets no room, so the base constructor creates a configuration that
  // the control owns.
  RegisterScriptClass<TChatRoomCtrl, TUserRoomCtrl>(u"TChatRoomCtrl", engine)
      .Constructor(u"Create()",
                   [] { return std::make_unique<TChatRoomCtrl>(crmOffline, u"", 0u, nullptr); });
}

} // namespace qev::client
