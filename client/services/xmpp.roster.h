// The contacts of the session as the server keeps them, merged with the blocking list and kept
// current from presence. Entries are keyed by the contact's node name, lower-cased (the service
// has one domain); a hash index finds them, the list keeps the order they arrived in.
#pragma once

#include "client/services/xmpp.types.h"
#include "platform/clock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::client {

class TRoster;
class TRosterList;

// What the owning connection is told about the list's changes; the session thread forwards them
// to the friend list.
class TRosterEvents {
public:
  virtual ~TRosterEvents() = default;
  virtual void RosterInsert(TRoster& item) = 0;
  virtual void RosterChange(TRoster& item, TXMPPRosterChangeType change) = 0;
  virtual void RosterDelete(TRoster& item) = 0;
};

// The key of a JID: its part before the first "@" (all of it when none) and before a "/",
// trimmed and lower-cased.
std::string RosterKey(std::string_view jid);

class TRoster {
public:
  TRoster(TRosterList& owner, std::string_view group, std::string_view name, std::string_view jid,
          std::string_view subscribe);

  const std::string& Name() const { return fName; }
  void SetName(std::string_view name) { fName = name; }
  const std::string& JID() const { return fJID; }
  const std::string& Status() const { return fStatus; }
  void SetStatus(std::string_view status) { fStatus = status; }
  TXMPPPresence Presence() const { return fPresence; }
  // The property's write: stores and stamps the time.
  void SetPresence(TXMPPPresence presence);
  // A presence stanza's write, without the stamp.
  void StorePresence(TXMPPPresence presence) { fPresence = presence; }
  const std::string& Group() const { return fGroup; }
  const std::string& Host() const { return fHost; }
  const std::string& Resource() const { return fResource; }
  void SetResource(std::string_view resource) { fResource = resource; }
  TXMPPSubscribe Subscribe() const { return fSubscribe; }
  void SetSubscribe(TXMPPSubscribe subscribe) { fSubscribe = subscribe; }
  bool Invisible() const { return fInvisible; }
  void SetInvisible(bool invisible) { fInvisible = invisible; }
  bool Blocked() const { return fBlocked; }
  void SetBlocked(bool blocked) { fBlocked = blocked; }
  int64_t Data() const { return fData; }
  void SetData(int64_t data) { fData = data; }
  platform::WallTime LastPresenceUpdate() const { return fLastPresenceUpdate; }

  // Splits a JID into key, host and resource as creation does.
  void SplitJID(std::string_view jid);
  // Leaves the friend list when shown; always offline after.
  void Logout();

private:
  TRosterList& fOwner;
  std::string fGroup;
  std::string fName;
  std::string fJID;
  std::string fHost;
  std::string fResource;
  std::string fStatus;
  TXMPPPresence fPresence = psOffline;
  TXMPPSubscribe fSubscribe = csNone;
  int64_t fData = 0;
  bool fInvisible = false;
  bool fBlocked = false;
  platform::WallTime fLastPresenceUpdate{};
};

// Owned by the session thread: nothing here is locked.
class TRosterList {
public:
  explicit TRosterList(TRosterEvents* events = nullptr, const platform::Clock* clock = nullptr);
  ~TRosterList();
  TRosterList(const TRosterList&) = delete;
  TRosterList& operator=(const TRosterList&) = delete;

  // blocked: 0 for roster items, 1 for unblocking items, -1 for blocking items.
  TRoster& Add(std::string_view group, std::string_view name, std::string_view jid,
               std::string_view subscribe, int blocked);
  // Removes the entry whose key is exactly the text.
  void Delete(std::string_view key);
  void Clear();
  TRoster* pgetRoster(int index) const;
  int Count() const { return static_cast<int>(fRosters.size()); }
  TRoster* Find(std::string_view jid) const;
  // Find, or append a new entry named by its key with subscription "none".
  TRoster& FindOrCreate(std::string_view jid);

  TRosterEvents* Events() const { return fEvents; }
  const platform::Clock* Clock() const { return fClock; }

private:
  TRoster& Append(std::unique_ptr<TRoster> item);

  TRosterEvents* fEvents;
  const platform::Clock* fClock;
  std::vector<std::unique_ptr<TRoster>> fRosters;
  std::unordered_map<std::string, TRoster*> fIndex;
};

} // namespace qev::client
