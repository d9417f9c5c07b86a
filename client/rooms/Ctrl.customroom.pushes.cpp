// The pushes a served room sends its participants: the "synch" steps built from the changed
// configuration (each participant's private part only to that participant), the lines a room
// program takes from a reply, and the buffer flushed to the host every 100 ms, never inside the
// request that produced them.
#include "client/cross_controls/funcs.h"
#include "client/rooms/Ctrl.customroom.h"
#include "client/services/userinfo.h"

#include <optional>
#include <utility>

namespace qev::client {

void TCustomRoomCtrl::sendNotification(const std::u16string& aUsers,
                                       const std::u16string& aNotification) {
  if (aUsers.empty())
    return;
  fNotifications.push_back({aUsers, aNotification});
  armNotifications();
}

void TCustomRoomCtrl::sendNotification(const std::u16string& aUsers,
                                       const std::u16string& aNotification,
                                       const std::u16string& aRequest) {
  TRoomHost* host = Interf();
  if (fRoom && fRoom->isServer() && host && host->HasDevelopmentPackage() &&
      host->HasMainInterface()) {
    // The development windows of one package are told apart by their users.
    for (const std::u16string& key : Explode(u"|", aUsers))
      if (!key.empty())
        sendNotification(key, aNotification + u"=" + key + u"|" + aRequest);
    return;
  }
  sendNotification(aUsers, aNotification + u"=" + UIntToText(fServerID) + u"|" + aRequest);
}

void TCustomRoomCtrl::ExtractNotifications(std::u16string_view s) {
  bool inBlock = false;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find_first_of(u"\r\n", pos);
    if (end == std::u16string_view::npos)
      end = s.size();
    const std::u16string_view line = s.substr(pos, end - pos);
    pos = end + (s.substr(end).starts_with(u"\r\n") ? 2 : 1);
    if (line == u"%not%") {
      inBlock = true;
      continue;
    }
    if (line.starts_with(u"%")) {
      inBlock = false;
      continue;
    }
    const size_t tilde = line.find(u'~');
    if (!inBlock || tilde == std::u16string_view::npos || tilde == 0 || tilde + 1 == line.size())
      continue;
    sendNotification(std::u16string(line.substr(0, tilde)), std::u16string(line.substr(tilde + 1)));
  }
}

std::u16string TCustomRoomCtrl::sendRoomConfigNotification(TUser* aSender, bool aForAll,
                                                           bool aOnlychanged) {
  if (!fRoom)
    return {};
  TCustomRoomConfig& room = *fRoom;
  TRoomHost* host = Interf();
  std::u16string config;
  {
    TChangeModeScope trusted(room, ChangeModeTrusted);
    config = room.Serialize(aOnlychanged, true, true, true, false);
  }
  std::u16string result = !aForAll && !config.empty() ? u"c=" + config : u"";
  const std::u16string senderKey = aSender ? getUserName(aSender) : std::u16string();
  const std::u16string senderId = senderKey.empty() ? u"*" : IntToText(aSender->ID());
  std::u16string exclude = senderKey;
  auto excludeKey = [&](const std::u16string& key) {
    exclude += (exclude.empty() ? u"" : u",") + key;
  };
  const uint64_t stepId = CustomStepId(room);
  const std::u16string head =
      UIntToText(stepId) + u"|" + senderId + u"|" + (config.empty() ? u"*" : config);
  TUser* own = OwnParticipant();
  if (own && own != aSender)
    excludeKey(getUserName(own));

  // The serving window's own part (its private and extra terms), taken once every other
  // participant's part is written: taking it applies the room's terms to the room's own data,
  // which clears the changed marks the parts still to be written are read from (a card dealt
  // into another participant's hand would reach its owner face down).
  std::optional<std::pair<std::u16string, std::u16string>> ownPart;
  for (size_t i = 0; i < fUsers.size(); ++i) {
    TUser& u = *fUsers[i].second;
    const std::u16string key = fUsers[i].first;
    const bool isSender = &u == aSender;
    if (!aForAll && !isSender)
      continue;
    std::u16string privateTerm;
    if (TConfigSection* section = u.PrivateSection()) {
      TChangeModeScope trusted(room, ChangeModeTrusted);
      privateTerm = section->SerializeErlang(aOnlychanged, true, false);
    }
    if (aForAll && !privateTerm.empty())
      Log(u"u " + IntToText(u.ID()) + u" " + privateTerm);
    const std::u16string extra = userExtraText(u, aOnlychanged);
    if (!aForAll) {
      if (!privateTerm.empty())
        result += u"\rp=" + privateTerm;
      if (!extra.empty())
        result += u"\rt=" + extra;
      continue;
    }
    if (config.empty() && privateTerm.empty() && extra.empty())
      continue;
    if (&u == own) {
      ownPart.emplace(privateTerm, extra);
      continue;
    }
    if (isSender)
      continue;
    // A participant's private changes go to that participant alone.
    excludeKey(key);
    std::u16string payload = head + u"|" + (privateTerm.empty() ? u"*" : privateTerm);
    if (!extra.empty())
      payload += u"|" + extra;
    sendNotification(key, u"synch", payload);
  }
  afterConfigNotification();
  // The full state for one sender alone (its refused step) is that sender's business: nobody
  // else hears of a step that never happened (a participant could otherwise push the whole room
  // to every other one with each step it knows will be refused).
  if (!aForAll) {
    if (host && own && own == aSender && !config.empty())
      host->roomSynchronize(stepId, senderId, config, u"", u"", true);
    return result;
  }
  if (!config.empty()) {
    Log(u"c " + config);
    sendNotification(getAllUserNames(exclude), u"synch", head);
  }
  if (host && (ownPart || !config.empty()))
    host->roomSynchronize(stepId, senderId, config, ownPart ? ownPart->first : u"",
                          ownPart ? ownPart->second : u"", true);
  return result;
}

void TCustomRoomCtrl::armNotifications() {
  if (fNotifications.empty())
    return;
  if (!fSendNotsTimer) {
    TRoomHost* host = Interf();
    platform::ui::UiRuntime* ui = host ? host->RoomUi() : nullptr;
    if (!ui)
      return;
    fSendNotsTimer =
        std::make_unique<TControlTimer>(*ui, PushFlushIntervalMs, [this] { FlushNotifications(); });
  }
  fSendNotsTimer->Start();
}

void TCustomRoomCtrl::FlushNotifications() {
  if (fSendNotsTimer)
    fSendNotsTimer->Stop();
  if (fNotifications.empty())
    return;
  std::vector<TRoomPush> pushes;
  pushes.swap(fNotifications);
  TRoomHost* host = Interf();
  if (!host)
    return;
  const std::u16string sender = fUser;
  // A push may close the room, and this control with it: what is left then goes nowhere.
  const uint32_t self = Handle();
  for (const TRoomPush& push : pushes) {
    host->Push(push.Line, push.Users, sender);
    if (!ObjectOfHandle(self))
      return;
  }
}

} // namespace qev::client
