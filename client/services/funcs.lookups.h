// What the client's routines ask of the running client: where a user's cached and offline data
// lie, which interfaces are open, whether a screen reader is reached, what a presence or a
// subscription is called in the user's language, and which sound marks a friend's status.
// They read the client around them through TClientContext, which the shell implements. UI thread
// only.
#pragma once

#include "client/services/xmpp.types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qev::client {

class TAudioManager;
class TCustomLang;
class TLangTextSource;
class TRoster;

// An open script-driven interface as the lookups see it.
class TOpenInterface {
public:
  virtual ~TOpenInterface() = default;
  virtual std::u16string IDText() const = 0;
  // Its destruction has begun: lookups by key no longer hand it out.
  virtual bool Destroying() const = 0;
  // The room id of a room interface; nothing for other interfaces.
  virtual std::optional<int64_t> RoomID() const = 0;
};

// The client's list of open interfaces: each under its key, in the order they were opened.
using TOpenInterfaceList = std::vector<std::pair<std::u16string, TOpenInterface*>>;

// The client's globals the lookups read.
class TClientContext {
public:
  virtual ~TClientContext() = default;
  // init/lastauth: the login last signed in.
  virtual std::u16string LastLogin() const = 0;
  virtual std::u16string DataRoot() const = 0;
  virtual std::u16string DevelopmentFolder() const = 0;
  virtual uint32_t DeviceNumber() const = 0;
  // The client's language; nil before it exists.
  virtual TCustomLang* Language() const = 0;
  // The session's shared-friend list ("$au$").
  virtual std::vector<std::string> SharedFriends() const = 0;
  // Nil while the list does not exist yet.
  virtual const TOpenInterfaceList* Interfaces() const = 0;
  // The client-wide sound cache; nil without one.
  virtual TAudioManager* Sounds() const = 0;
};

// Client paths and lookups.
std::u16string UserCacheSubPath(const TClientContext& client, std::u16string_view login);
std::u16string OfflineDataPath(const TClientContext& client);
std::vector<std::u16string> GetDevelopmentDirectories(const TClientContext& client,
                                                      std::u16string_view group);
TOpenInterface* FindInterfaceByName(const TClientContext& client, std::u16string_view text,
                                    bool byId);
TOpenInterface* FindRoomInterface(const TClientContext& client, int64_t roomId);
bool IsScreenReaderActive();
std::u16string GetAppTitle(const TClientContext& client);

// Status texts. The keys by value: unknown presences read as offline, unknown subscriptions as
// not authorised.
std::u16string UserStatusKey(int presence);
std::u16string SubscriptionKey(int subscription);
std::u16string UserStatusText(TLangTextSource& language, int presence);
std::u16string GetUserStatusText(const TClientContext& client, int presence);
std::u16string SubscriptionText(TLangTextSource& language, int subscription);
// The status of a roster entry as the friend list shows it: the subscription text for a contact
// that is not mutual while `ownLogin` is not in `sharedFriends`, else the presence text.
std::u16string RosterStatusText(TLangTextSource& language, const TRoster& entry,
                                std::u16string_view ownLogin,
                                const std::vector<std::string>& sharedFriends);
std::u16string GetRosterStatusText(const TClientContext& client, const TRoster& entry);

// Friend sounds: the file name for a presence or subscription, empty when there is none.
std::u16string FriendStatusSoundName(int presence);
std::u16string FriendRequestSoundName(int subscription);
// Play the sound through the sound cache (its volume and pan, the sound's own rate).
void PlayFriendStatusSound(TAudioManager* sounds, int presence);
void PlayFriendRequestSound(TAudioManager* sounds, int subscription);
void PlayFriendStatusSound(const TClientContext& client, int presence);
void PlayFriendRequestSound(const TClientContext& client, int subscription);

// The shared-friend list holds `login`, compared as InArray compares: both trimmed, in any case.
bool InSharedFriends(std::u16string_view login, const std::vector<std::string>& sharedFriends);

} // namespace qev::client
