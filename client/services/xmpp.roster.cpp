// The roster's entries and list.
#include "client/services/xmpp.roster.h"

#include "common/asciicase.h"

#include <algorithm>

namespace qev::client {

namespace {

std::string_view Before(std::string_view text, char separator) {
  size_t at = text.find(separator);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

} // namespace

// Lowercases and keeps only the node: "Anna@Host/Lib" gives "anna". With no "@", the second cut
// still drops a resource, so "Host/Lib" gives "host". The result must equal the fJID that SplitJID
// stores, since the index is filled from one and searched by the other.
std::string RosterKey(std::string_view jid) {
  std::string node = common::LowerAscii(TrimText(Before(jid, '@')));
  return std::string(TrimText(Before(node, '/')));
}

TRoster::TRoster(TRosterList& owner, std::string_view group, std::string_view name,
                 std::string_view jid, std::string_view subscribe)
    : fOwner(owner), fGroup(TrimText(group)), fName(TrimText(name)),
      fSubscribe(SubscribeFromText(subscribe)) {
  SplitJID(jid);
}

void TRoster::SplitJID(std::string_view jid) {
  std::string text = common::LowerAscii(TrimText(jid));
  std::string_view rest = text;
  fResource.clear();
  fHost.clear();
  // The resource goes first because it may itself hold an "@"; "a@h/x@y" must give host "h" and
  // resource "x@y".
  if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
    fResource = TrimText(rest.substr(slash + 1));
    rest = rest.substr(0, slash);
  }
  if (size_t at = rest.find('@'); at != std::string_view::npos) {
    fHost = TrimText(rest.substr(at + 1));
    rest = rest.substr(0, at);
  }
  fJID = TrimText(rest);
}

void TRoster::SetPresence(TXMPPPresence presence) {
  fPresence = presence;
  const platform::Clock* clock = fOwner.Clock();
  // Without a clock the time is the epoch.
  fLastPresenceUpdate = clock != nullptr ? clock->WallNow() : platform::WallTime{};
}

void TRoster::Logout() {
  if (fData != 0) {
    if (TRosterEvents* events = fOwner.Events()) {
      events->RosterDelete(*this);
    }
    // Zeroed so that a second Logout raises no second RosterDelete; the presence changes only
    // after the event, so its listener still sees the old one.
    fData = 0;
  }
  fPresence = psOffline;
}

TRosterList::TRosterList(TRosterEvents* events, const platform::Clock* clock)
    : fEvents(events), fClock(clock) {}

TRosterList::~TRosterList() {
  // Runs while the members are still alive, because each entry's Logout reads the event sink
  // through its owner.
  Clear();
}

TRoster& TRosterList::Append(std::unique_ptr<TRoster> item) {
  TRoster& added = *item;
  // Indexed and stored before the event, so a listener can already find the entry. An equal key
  // would be overwritten here, so callers look with Find first.
  fIndex[added.JID()] = &added;
  fRosters.push_back(std::move(item));
  if (fEvents != nullptr) {
    fEvents->RosterInsert(added);
  }
  return added;
}

// Adds or updates an entry. A negative `blocked` blocks and a positive one unblocks; zero leaves a
// known entry as it is and a new one unblocked. A blank name or empty subscription keeps the old
// value.
TRoster& TRosterList::Add(std::string_view group, std::string_view name, std::string_view jid,
                          std::string_view subscribe, int blocked) {
  TRoster* item = Find(jid);
  if (item == nullptr) {
    auto created = std::make_unique<TRoster>(*this, group, name, jid, subscribe);
    created->SetBlocked(blocked < 0);
    return Append(std::move(created));
  }
  if (!TrimText(name).empty()) {
    item->SetName(TrimText(name));
  }
  if (!subscribe.empty()) {
    item->SetSubscribe(SubscribeFromText(subscribe));
  }
  if (blocked != 0) {
    item->SetBlocked(blocked < 0);
  }
  if (!jid.empty()) {
    // The key cannot change, as Find matched on it; only host and resource are renewed.
    item->SplitJID(jid);
  }
  if (fEvents != nullptr) {
    bool mutualOnline = item->Presence() != psOffline && item->Subscribe() == csBoth;
    fEvents->RosterChange(*item, mutualOnline ? rctPresence : rctNone);
  }
  return *item;
}

// The key must already be in RosterKey form; it is not normalised here.
void TRosterList::Delete(std::string_view key) {
  auto found = fIndex.find(std::string(key));
  if (found == fIndex.end()) {
    return;
  }
  TRoster* item = found->second;
  item->Logout();
  // Logout may have reached the friend list, which may have changed the list: look again.
  found = fIndex.find(std::string(key));
  // Only the pointer is compared, since the entry may already be freed.
  if (found == fIndex.end() || found->second != item) {
    return;
  }
  fIndex.erase(found);
  auto at =
      std::find_if(fRosters.begin(), fRosters.end(),
                   [item](const std::unique_ptr<TRoster>& entry) { return entry.get() == item; });
  if (at != fRosters.end()) {
    fRosters.erase(at);
  }
}

void TRosterList::Clear() {
  // Entries leave one by one so that a shown entry leaves the friend list before it is freed.
  std::vector<std::unique_ptr<TRoster>> leaving;
  // Emptied first, so a listener that calls Delete finds nothing and cannot disturb the loop.
  leaving.swap(fRosters);
  fIndex.clear();
  for (const std::unique_ptr<TRoster>& item : leaving) {
    item->Logout();
  }
}

TRoster* TRosterList::pgetRoster(int index) const {
  if (index < 0 || index >= Count()) {
    return nullptr;
  }
  return fRosters[static_cast<size_t>(index)].get();
}

TRoster* TRosterList::Find(std::string_view jid) const {
  auto found = fIndex.find(RosterKey(jid));
  return found == fIndex.end() ? nullptr : found->second;
}

TRoster& TRosterList::FindOrCreate(std::string_view jid) {
  if (TRoster* item = Find(jid)) {
    return *item;
  }
  std::string key = RosterKey(jid);
  // The key doubles as the name.
  return Append(std::make_unique<TRoster>(*this, "", key, jid, "none"));
}

} // namespace qev::client
