// The service's pushes as the main interface receives them: each line of a push text names an
// event and carries "|"-separated fields, and a table of names turns it into calls on the open
// rooms, the signed-in user and the main window. The dispatcher sees rooms and the main window only
// through the two narrow interfaces below, so that it builds and is tested on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::client {

class TCustomLang;
class TUser;

// The kinds of rooms, in the order their windows derive from each other: a lookup for a kind
// also finds the kinds after it (a chat room lookup finds game rooms).
enum class TRoomKind : uint8_t { Custom, User, Chat, Game };

// An open room window as a push reaches it. Every call runs on the UI thread.
class TPushRoom {
public:
  virtual ~TPushRoom() = default;

  virtual uint32_t ServerID() const = 0;
  virtual TRoomKind Kind() const = 0;
  // The window's interface id ("rgam_chess"), for the log line of an unknown push.
  virtual std::u16string InterfaceID() const = 0;

  virtual void managerChanged(uint32_t aID) = 0;
  // The room's control layer connects or disconnects a participant (aControl: the service asked).
  virtual void userConnect(const std::u16string& aKey, std::unique_ptr<TUser> aUser,
                           const std::u16string& aPrivate, const std::u16string& aPublic,
                           bool aControl) = 0;
  virtual void userDisconnect(const std::u16string& aKey) = 0;
  virtual void roomSynchronize(const std::u16string& aID, const std::u16string& aSender,
                               const std::u16string& aConf, const std::u16string& aUserPrivate,
                               const std::u16string& aPlayerPrivate, bool aInternal) = 0;
  // Game rooms only.
  virtual void GameStarted(const std::u16string& a, const std::u16string& b) = 0;
  // Chat and game rooms only: the chat panel, when the room program placed one. The sender and
  // recipient are user keys of the room ("*" for everyone).
  virtual bool HasChatPanel() const = 0;
  virtual void ChatText(const std::u16string& aSender, const std::u16string& aRecipient,
                        const std::u16string& aText) = 0;
  // aNew: the first part of a message; otherwise a part of the sender's last voice message to
  // that recipient.
  virtual void ChatVoice(const std::u16string& aSender, const std::u16string& aRecipient,
                         bool aLastPart, bool aNew, const std::u16string& aContent) = 0;
  virtual void Downtime(const std::u16string& aParam) = 0;

  // The room's user with that id (its own user object for the signed-in user, else the connected
  // participant); nil when the room has none.
  virtual TUser* UserByID(uint32_t aID) = 0;
  // The room's entry of the signed-in user; nil when it has none.
  virtual TUser* SignedInUser() = 0;
  // Marks the room's configuration so that the signed-in user may play there whatever the quota.
  virtual void AllowPlayWhateverQuota() = 0;

  // The notification intercept the room's program registered under a push name: whether there
  // is one, whether its handler is set, and running it with the push's parameters.
  virtual bool HasIntercept(std::u16string_view aName) const = 0;
  virtual bool InterceptHandlerSet(std::u16string_view aName) const = 0;
  virtual void RunIntercept(std::u16string_view aName,
                            std::span<const std::u16string_view> aParams) = 0;
};

// What the dispatcher asks of the main interface. Every call runs on the UI thread.
//
// Rooms: RoomAt walks the open-interface list after its first entry (the main window) in list
// order, giving nil for entries that are no open room (dialogs, destroyed windows). Pushes name
// rooms by id many times a second, so the dispatcher keeps an index of the rooms by ServerID and
// rebuilds it whenever RoomsGeneration differs from the value it was built at: the target bumps
// the counter whenever the list changes (a window opened, closed, destroyed or replaced) and
// whenever an open room's ServerID changes.
class TPushTarget {
public:
  virtual ~TPushTarget() = default;

  virtual size_t RoomCount() = 0;
  virtual TPushRoom* RoomAt(size_t index) = 0;
  virtual uint64_t RoomsGeneration() = 0;

  // The signed-in user; nil before there is one.
  virtual TUser* Me() = 0;
  // Its invisibility flag was changed: the main window plays the sound and resends the presence.
  virtual void InvisibleChanged(TUser& me) = 0;
  // The language view ratings are spoken through.
  virtual TCustomLang& Language() = 0;

  // The session's friend list: whether there is a session at all; reloading the roster and
  // naming an entry; removing an entry and its row; asking for the blocklist and the roster again
  // and resending the presence.
  virtual bool HasSession() = 0;
  virtual void RenameFriend(const std::u16string& aAddress, const std::u16string& aName) = 0;
  virtual void RemoveFriend(const std::u16string& aAddress) = 0;
  virtual void ReloadRoster() = 0;

  virtual void PlaySound(std::u16string_view aName) = 0;
  // Lifetime: display milliseconds in the low 16 bits, speech delay in the high 16 bits.
  virtual void Announcement(const std::u16string& aText, uint32_t aLifetime) = 0;
  virtual void SetUnreadNotifications(uint32_t aCount) = 0;
  // Runs onGeneralConfigChanged with the three texts; false when no handler is set.
  virtual bool RunGeneralConfigChanged(const std::u16string& a, const std::u16string& b,
                                       const std::u16string& c) = 0;
  virtual void Beep() = 0;
  virtual void Log(const std::u16string& aLine) = 0;
};

class TPushDispatcher {
public:
  explicit TPushDispatcher(TPushTarget& target) : fTarget(target) {}
  TPushDispatcher(const TPushDispatcher&) = delete;
  TPushDispatcher& operator=(const TPushDispatcher&) = delete;

  // Handles every line of a push text in order. A line that cannot be handled (a field that
  // should be a number and is not, a user record that cannot be read, a room call that fails) is
  // logged and skipped; the lines after it are still handled. Never throws.
  void ServerNotification(std::u16string_view text);
  // A push the table does not handle itself: a general configuration change, or a room's
  // notification intercept; with reportUnknown a push that no room intercepts is logged.
  // Never throws: a failure is logged.
  void GeneralNotification(std::u16string_view name, std::span<const std::u16string_view> fields,
                           bool reportUnknown);

  // The first open room with that id whose kind is `kind` or comes after it; nil when none.
  TPushRoom* FindRoom(uint32_t id, TRoomKind kind);

  // A line with more fields than this is skipped and logged: the dispatcher keeps a view of every
  // field of a line at once.
  static constexpr size_t MaxFields = 65536;

private:
  using TFields = std::span<const std::u16string_view>;
  void HandleLine(std::u16string_view name, TFields fields);

  void Manager(TFields f);
  void UserConnect(TFields f);
  void UserDisconnect(TFields f);
  void Synch(TFields f);
  void GameStart(TFields f);
  void Text(TFields f);
  void Voice(TFields f);
  void DowntimePush(TFields f);
  void UserRating(TFields f);
  void UserRank(TFields f);
  void UserResources(TFields f);
  void Invisible(TFields f);
  void RatingChanged(TFields f);
  void FriendListChanged(TFields f);
  void Notification(TFields f);
  // GeneralNotification without its guard: throws for a room id that is no number.
  void General(std::u16string_view name, TFields fields, bool reportUnknown);
  // The intercept step of GeneralNotification, with its room id already read.
  void DeliverToRoom(std::u16string_view name, uint32_t roomId, TFields fields, bool reportUnknown);
  void RebuildIndex();

  struct TPushEntry;
  static const TPushEntry* FindEntry(std::u16string_view name);

  TPushTarget& fTarget;
  // Rooms by id, each id's rooms in list order; valid while the target's generation is
  // fIndexGeneration.
  std::unordered_map<uint32_t, std::vector<TPushRoom*>> fIndex;
  uint64_t fIndexGeneration = 0;
  bool fIndexBuilt = false;
};

} // namespace qev::client
