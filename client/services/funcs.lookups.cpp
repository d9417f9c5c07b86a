/*
 * Answers questions about the running client by reading it through TClientContext and keeps
 * nothing between calls. Status texts take two steps: a number becomes a language key, then the
 * key becomes a text, so the first step needs no client. Friend sounds work alike: a number
 * becomes a file name, which PlayNamed looks up and plays. The overloads that take a client fetch
 * its language or sound cache, either of which may be null, and pass on to the same logic.
 */
#include "client/services/funcs.lookups.h"

#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/msa.h"
#include "client/services/lang.h"
#include "client/services/xmpp.roster.h"
#include "common/utf.h"

#include <algorithm>

namespace qev::client {

namespace {

// Stands in for a missing login so that the offline folder's hash has a fixed input before the
// first sign-in.
std::u16string LastLoginOrUnknown(const TClientContext& client) {
  std::u16string login = client.LastLogin();
  return login.empty() ? std::u16string(u"^unknown") : login;
}

} // namespace

// Builds hash/language, where the hash covers "login/device number", so two logins, or one login
// under two device numbers, get separate folders. An empty `login` means the last one signed in;
// if that is empty too, the hash covers just "/" and the number.
std::u16string UserCacheSubPath(const TClientContext& client, std::u16string_view login) {
  std::u16string who = login.empty() ? client.LastLogin() : std::u16string(login);
  std::u16string hashed =
      MD5Hex(who + u"/" + common::Utf8ToUtf16(std::to_string(client.DeviceNumber())));
  // Before the language exists the language part of the path is empty, so the result then differs
  // from the one given later.
  TCustomLang* language = client.Language();
  return JoinPathU(hashed, language != nullptr ? language->ID() : std::u16string());
}

std::u16string OfflineDataPath(const TClientContext& client) {
  return JoinPathU(JoinPathU(client.DataRoot(), u"offline"), MD5Hex(LastLoginOrUnknown(client)));
}

std::vector<std::u16string> GetDevelopmentDirectories(const TClientContext& client,
                                                      std::u16string_view group) {
  std::u16string name;
  // Dropping separators and underscores keeps the group a single folder name: "my_room/1" looks in
  // "myroom1".
  for (char16_t c : group) {
    if (c != u'/' && c != u'\\' && c != u'_') {
      name += c;
    }
  }
  return GetFolders(JoinPathU(client.DevelopmentFolder(), name), false);
}

TOpenInterface* FindInterfaceByName(const TClientContext& client, std::u16string_view text,
                                    bool byId) {
  const TOpenInterfaceList* list = client.Interfaces();
  if (list == nullptr) {
    return nullptr;
  }
  for (const auto& [key, intf] : *list) {
    if (intf == nullptr) {
      continue;
    }
    if (byId) {
      // Lookup by id does not check Destroying, so it can return an interface that is already
      // closing.
      if (intf->IDText() == text) {
        return intf;
      }
    } else if (key == text) {
      // The first entry with this key decides: if it is closing the answer is null, even when a
      // later entry has the same key.
      return intf->Destroying() ? nullptr : intf;
    }
  }
  return nullptr;
}

TOpenInterface* FindRoomInterface(const TClientContext& client, int64_t roomId) {
  const TOpenInterfaceList* list = client.Interfaces();
  if (list == nullptr) {
    return nullptr;
  }
  for (const auto& entry : *list) {
    // RoomID is optional, and an empty optional never equals a number, so interfaces without a
    // room are passed over. Closing ones are not filtered out here.
    if (entry.second != nullptr && entry.second->RoomID() == roomId) {
      return entry.second;
    }
  }
  return nullptr;
}

bool IsScreenReaderActive() {
  return SpeechActive();
}

std::u16string GetAppTitle(const TClientContext& client) {
  TCustomLang* language = client.Language();
  return language != nullptr ? language->Get(u"_app_title", 0, false) : std::u16string();
}

std::u16string UserStatusKey(int presence) {
  switch (presence) {
  case psAway:
    return u"_app_userstatus_away";
  case psChat:
    return u"_app_userstatus_online";
  case psDnd:
    return u"_app_userstatus_wait";
  case psXa:
    return u"_app_userstatus_play";
  case psSite:
    return u"_app_userstatus_onsite";
  default:
    return u"_app_userstatus_offline";
  }
}

std::u16string SubscriptionKey(int subscription) {
  switch (subscription) {
  case csTo:
    return u"_app_subscribe_to";
  case csFrom:
    return u"_app_subscribe_from";
  case csRemove:
    return u"_app_subscribe_remove";
  // csBoth lands here too, but RosterStatusText shows the presence for mutual contacts and so
  // never asks for it.
  default:
    return u"_app_subscribe_noAuthd";
  }
}

std::u16string UserStatusText(TLangTextSource& language, int presence) {
  return language.Get(UserStatusKey(presence), 0, false);
}

std::u16string GetUserStatusText(const TClientContext& client, int presence) {
  TCustomLang* language = client.Language();
  return language != nullptr ? UserStatusText(*language, presence) : std::u16string();
}

std::u16string SubscriptionText(TLangTextSource& language, int subscription) {
  return language.Get(SubscriptionKey(subscription), 0, false);
}

// The list arrives as UTF-8, so it is converted to UTF-16 on each call before the comparison.
bool InSharedFriends(std::u16string_view login, const std::vector<std::string>& sharedFriends) {
  StringArray friends;
  friends.reserve(sharedFriends.size());
  for (const std::string& shared : sharedFriends)
    friends.push_back(common::Utf8ToUtf16(shared));
  return InArray(login, friends);
}

std::u16string RosterStatusText(TLangTextSource& language, const TRoster& entry,
                                std::u16string_view ownLogin,
                                const std::vector<std::string>& sharedFriends) {
  // It is the user's own login, not the contact's, that is sought in the shared list. The mutual
  // check comes first and spares converting that list for mutual contacts.
  if (entry.Subscribe() != csBoth && !InSharedFriends(ownLogin, sharedFriends)) {
    return SubscriptionText(language, entry.Subscribe());
  }
  return UserStatusText(language, entry.Presence());
}

std::u16string GetRosterStatusText(const TClientContext& client, const TRoster& entry) {
  TCustomLang* language = client.Language();
  if (language == nullptr) {
    return {};
  }
  return RosterStatusText(*language, entry, client.LastLogin(), client.SharedFriends());
}

std::u16string FriendStatusSoundName(int presence) {
  switch (presence) {
  case psOffline:
    return u"friend_offline.ogg";
  case psDnd:
    return u"friend_wait.ogg";
  case psAway:
  case psChat:
  case psXa:
  case psSite:
    return u"friend_online.ogg";
  // An unknown presence is silent, although UserStatusKey words it as offline.
  default:
    return {};
  }
}

std::u16string FriendRequestSoundName(int subscription) {
  return subscription == csFrom ? std::u16string(u"friend_request.ogg") : std::u16string();
}

namespace {

// An empty name means there is nothing to play. A null cache, or a name for which the cache gives
// no sound, is passed over quietly, so callers need not check.
void PlayNamed(TAudioManager* sounds, const std::u16string& name) {
  if (sounds == nullptr || name.empty()) {
    return;
  }
  if (TSoundRef sound = sounds->Sounds(name)) {
    sound->Play(true, -1, -2, 0);
  }
}

} // namespace

void PlayFriendStatusSound(TAudioManager* sounds, int presence) {
  PlayNamed(sounds, FriendStatusSoundName(presence));
}

void PlayFriendRequestSound(TAudioManager* sounds, int subscription) {
  PlayNamed(sounds, FriendRequestSoundName(subscription));
}

void PlayFriendStatusSound(const TClientContext& client, int presence) {
  PlayFriendStatusSound(client.Sounds(), presence);
}

void PlayFriendRequestSound(const TClientContext& client, int subscription) {
  PlayFriendRequestSound(client.Sounds(), subscription);
}

} // namespace qev::client
