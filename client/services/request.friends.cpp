// The friend list of the main window kept in step with the roster, friend sounds and
// announcements, and the user's own presence. Roster events arrive on the session thread; every
// change of the view, sound and announcement runs on the UI thread through one synchronous call,
// while the session thread (which owns the roster) is parked.
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.system.h"
#include "client/services/funcs.lookups.h"
#include "client/services/lang.h"
#include "client/services/request.thread.h"
#include "client/services/userinfo.h"
#include "common/asciicase.h"
#include "common/utf.h"

#include <algorithm>

namespace qev::client {

namespace {

using namespace std::chrono_literals;

// How long a friend announcement stays in the live region.
constexpr int32_t FriendAnnouncementLifetime = 300;

// psSite counts as not available, just like psOffline.
bool Available(TXMPPPresence presence) {
  return presence != psOffline && presence != psSite;
}

std::string LowerTrimmed(std::string_view text) {
  return common::LowerAscii(TrimText(text));
}

// Gathers the fields of an entry while the session thread is held, so that callers elsewhere
// receive a TRosterInfo and not the entry itself.
TRosterInfo InfoOf(const TRoster& item) {
  return TRosterInfo{item.JID(),      item.Name(),      item.Status(),  item.Resource(),
                     item.Presence(), item.Subscribe(), item.Blocked(), item.Data()};
}

} // namespace

// Hands the operation to the session thread and waits until it has run or the thread has finished.
// In the second case it may not have run at all, so callers preset their results to "nothing
// found" or false. The posted closure refers to the operation on the caller's stack, which is why
// this call has to wait.
template <class Operation> void TRequest::RunOnSession(Operation&& operation) {
  // Without a running thread, on the thread itself, or inside one of its synchronous calls (it
  // waits for that call to return), nothing else touches the roster: run at once.
  if (!fThread || fFinished || fServingSync > 0 || std::this_thread::get_id() == fSessionThreadId) {
    operation();
    return;
  }
  // Shared, because the waiting side may see the flag and return while the session thread is still
  // busy with the wake-ups below.
  auto done = std::make_shared<std::atomic<bool>>(false);
  PostToSession([&operation, done, this](TXmpp&) {
    operation();
    {
      // Set under the lock, so that the change cannot fall between the waiter's test of the flag
      // and its sleep.
      std::lock_guard guard(fWakeLock);
      *done = true;
    }
    fWake.notify_all();
    if (fSetup.Host != nullptr) {
      // The caller may be waiting inside ServeUntil and not on fWake, so both are woken.
      fSetup.Host->WakeServing();
    }
  });
  // The operation's synchronous calls come back to this thread: serve them while waiting, each
  // as soon as it is asked for (a poll would leave every call waiting for the poll's next turn).
  if (fSetup.Host != nullptr &&
      fSetup.Host->ServeUntil([&] { return done->load() || fFinished.load(); })) {
    return;
  }
  // Reached without a host, or when ServeUntil gave up before the operation was done.
  std::unique_lock lock(fWakeLock);
  while (!*done && !fFinished) {
    // Pending calls run without the lock: the session thread needs it to set the flag, and it may
    // be waiting for one of those very calls. The short wait below then limits how long the next
    // call stays unserved.
    lock.unlock();
    if (fSetup.Host != nullptr) {
      fSetup.Host->ProcessPending();
    }
    lock.lock();
    fWake.wait_for(lock, 1ms, [&] { return done->load() || fFinished.load(); });
  }
}

// Takes a copy of the settings, role and login that the visibility and news decisions read.
// FriendPass, RosterInsert and RosterChange call it first inside their synchronous call, so one
// decision works with one set of values.
void TRequest::SaveSessionFlags() {
  TSessionHost* host = fSetup.Host;
  fFriendMask = fValues.FriendStatus & 0xFFFF;
  fRole = host != nullptr ? host->UserRole() : ROLE_UNAUTHORIZE;
  fOwnLogin = fLastLogin;
  fSharedFriends = fValues.SharedFriends;
}

bool TRequest::OwnInSharedFriends() const {
  return InSharedFriends(common::Utf8ToUtf16(fOwnLogin), fSharedFriends);
}

// The tests run in order and the first that applies decides. The early ones hide a contact
// whatever the filters say; after them a contact falls under one filter, so a blocked contact who
// is also offline depends on ffBlocked alone.
bool TRequest::IsFriendVisible(TRoster& item) const {
  if (fTerminated || !fSessionReady || item.JID() == LowerTrimmed(fOwnLogin)) {
    return false;
  }
  bool available = Available(item.Presence());
  if (available) {
    std::string ownAccount = fXmpp ? common::LowerAscii(std::string_view(fXmpp->JabberID)) : "";
    // An available contact must have a resource that starts with "lib", and must not be the
    // account this session is signed in with. Without a connection ownAccount is empty and the
    // second test cannot match.
    if (!item.Resource().starts_with("lib") || ownAccount.starts_with(item.JID() + "@")) {
      return false;
    }
  }
  bool shared = std::any_of(fSharedFriends.begin(), fSharedFriends.end(),
                            [&](const std::string& f) { return LowerTrimmed(f) == item.JID(); });
  // When the shared list is headed by another login, a contact on it is shown only while psDnd and
  // with a mask other than 0xFFFF. When the user's own login heads the list, this test is skipped.
  if (!fSharedFriends.empty() && shared && fSharedFriends.front() != fOwnLogin) {
    if (!(item.Presence() == psDnd && fFriendMask != 0xFFFF)) {
      return false;
    }
  }
  if (item.Subscribe() == csBoth && available && item.Invisible()) {
    return false;
  }
  // Any text returned by CheckNickname keeps the contact off the list.
  if (!CheckNickname(common::Utf8ToUtf16(item.Name())).empty()) {
    return false;
  }
  int filters = fSetup.Host != nullptr ? fSetup.Host->FriendFilters() : 0;
  if (item.Blocked()) {
    return (filters & ffBlocked) != 0;
  }
  if (item.Subscribe() != csBoth && !OwnInSharedFriends()) {
    return (filters & ffNoauth) != 0;
  }
  if (item.Presence() == psOffline) {
    return (filters & ffOffline) != 0;
  }
  // A shared contact who got this far is shown even with the online filter off.
  return (filters & ffOnline) != 0 || shared;
}

std::u16string TRequest::FriendStatusText(const TRoster& item) {
  TClientContext* client = fSetup.Host != nullptr ? fSetup.Host->Client() : nullptr;
  TCustomLang* language = client != nullptr ? client->Language() : nullptr;
  if (language == nullptr) {
    return {};
  }
  return RosterStatusText(*language, item, common::Utf8ToUtf16(fOwnLogin), fSharedFriends);
}

void TRequest::AddFriendItem(TRoster& item) {
  TListView* list = fSetup.Host != nullptr ? fSetup.Host->FriendList() : nullptr;
  if (list == nullptr) {
    return;
  }
  int32_t row = list->addValues({Variant(u""), Variant(u"")}, nullptr);
  // The entry remembers the row's uid and not its index, which shifts as rows come and go. It must
  // be stored before UpdateFriendItem, which finds the row by it. A value of 0 means that the
  // contact has no row.
  item.SetData(list->uids(row));
  UpdateFriendItem(item);
  PlaySubscriptionSound(item.Subscribe());
}

void TRequest::UpdateFriendItem(TRoster& item) {
  TListView* list = fSetup.Host != nullptr ? fSetup.Host->FriendList() : nullptr;
  if (list == nullptr) {
    return;
  }
  int32_t row = list->UidToIndex(item.Data());
  if (row < 0) {
    return;
  }
  TClientContext* client = fSetup.Host->Client();
  TCustomLang* language = client != nullptr ? client->Language() : nullptr;
  std::u16string name = common::Utf8ToUtf16(item.Name());
  // The JID stands in for a missing name and is not transliterated.
  if (name.empty()) {
    name = common::Utf8ToUtf16(item.JID());
  } else if (language != nullptr) {
    name = language->Translit(name);
  }
  list->Setitems(row, name);
  list->SetSubItem(row, 0,
                   item.Blocked() ? fSetup.Host->MainTranslate(u"userstatus_blocked")
                                  : FriendStatusText(item));
  if (row == list->ItemIndex()) {
    list->doFocusItem();
  }
}

void TRequest::DeleteFriendItem(TRoster& item) {
  TListView* list = fSetup.Host != nullptr ? fSetup.Host->FriendList() : nullptr;
  if (list != nullptr) {
    int32_t row = list->UidToIndex(item.Data());
    if (row >= 0) {
      list->deleteRow(row);
    }
  }
  // Cleared even when the list or the row is already gone, so that the contact counts as not shown
  // and can be added again.
  item.SetData(0);
}

// Compares what should be shown with what is shown, item.Data() being the record of the latter. A
// contact that is neither is left alone, so repeated passes add no second row.
void TRequest::ApplyFriendChoice(TRoster& item) {
  bool visible = IsFriendVisible(item);
  bool shown = item.Data() != 0;
  if (visible && !shown) {
    AddFriendItem(item);
  } else if (visible) {
    UpdateFriendItem(item);
  } else if (shown) {
    DeleteFriendItem(item);
  }
}

// Must run on the session thread, since it reads the roster and then parks that thread in Sync
// while the rows change.
void TRequest::FriendPass() {
  if (!fXmpp) {
    return;
  }
  TRosterList& roster = fXmpp->RosterList();
  Sync([&] {
    SaveSessionFlags();
    TSessionHost* host = fSetup.Host;
    TListView* list = host != nullptr ? host->FriendList() : nullptr;
    if (list == nullptr) {
      return;
    }
    list->beginUpdate();
    for (int i = 0; i < roster.Count(); ++i) {
      // Checked again for each contact, because the session may be ending or the host may have
      // another list by now.
      if (fTerminated || fErrorPending || host->FriendList() != list) {
        break;
      }
      ApplyFriendChoice(*roster.pgetRoster(i));
    }
    // Closes the update on the list it was opened on; a list that has been replaced is not
    // touched.
    if (host->FriendList() == list) {
      list->endUpdate();
    }
  });
}

// For callers on other threads: FriendPass comes back to the UI thread through Sync, and
// RunOnSession serves that call while it waits.
void TRequest::RefreshFriendList() {
  RunOnSession([this] { FriendPass(); });
}

// Removes the rows and forgets their uids, while the roster entries themselves stay.
void TRequest::ClearFriendList() {
  TSessionHost* host = fSetup.Host;
  if (!fXmpp || (host != nullptr && !host->ClientStarted())) {
    return;
  }
  RunOnSession([this, host] {
    TRosterList& roster = fXmpp->RosterList();
    Sync([&] {
      try {
        TListView* list = host != nullptr ? host->FriendList() : nullptr;
        bool running = !fTerminated && !fFinished && !fErrorPending;
        bool updating = running && list != nullptr && host->MainWindowVisible();
        if (updating) {
          list->beginUpdate();
        }
        for (int i = 0; i < roster.Count(); ++i) {
          TRoster& item = *roster.pgetRoster(i);
          // Once false, running stays false for the rest of the loop, so no further row is touched
          // after the list changes or the session ends.
          running = running && !fTerminated && !fErrorPending && list != nullptr &&
                    host->FriendList() == list;
          if (running && item.Data() != 0) {
            DeleteFriendItem(item);
          }
          // Done for every entry, with or without a usable list: a uid left behind would make the
          // contact look shown in the next list.
          item.SetData(0);
        }
        if (updating && host->FriendList() == list) {
          list->endUpdate();
        }
      } catch (const std::exception& error) {
        WriteLog(u"ClearFriendList\r" + common::Utf8ToUtf16(error.what()));
      }
    });
  });
}

// Without a main interface there is no window to ask, so sounds are allowed. With one, its window
// must be active and no package pending.
bool TRequest::FriendSoundsAllowed() {
  TSessionHost* host = fSetup.Host;
  if (fErrorPending || fSilent) {
    return false;
  }
  return host == nullptr || !host->HasMainInterface() ||
         (!host->PackagePending() && host->MainWindowActive());
}

void TRequest::PlayPresenceSound(TXMPPPresence presence) {
  if (FriendSoundsAllowed() && fSetup.Host != nullptr) {
    TClientContext* client = fSetup.Host->Client();
    PlayFriendStatusSound(client != nullptr ? client->Sounds() : nullptr, presence);
  }
}

void TRequest::PlaySubscriptionSound(TXMPPSubscribe subscription) {
  if (fSetup.Host != nullptr) {
    TClientContext* client = fSetup.Host->Client();
    PlayFriendRequestSound(client != nullptr ? client->Sounds() : nullptr, subscription);
  }
}

void TRequest::AnnounceFriend(std::u16string text) {
  TSessionHost* host = fSetup.Host;
  if (!FriendSoundsAllowed() || host == nullptr) {
    return;
  }
  fAnnounceOwnStatus = true;
  TClientContext* client = host->Client();
  TCustomLang* language = client != nullptr ? client->Language() : nullptr;
  size_t n = text.size();
  // A trailing "/" and digit stand for a presence: "Anna/3" becomes "Anna " and the status text
  // for 3, or its key when there is no language.
  if (n >= 2 && text[n - 2] == u'/' && text[n - 1] >= u'0' && text[n - 1] <= u'9') {
    int presence = text[n - 1] - u'0';
    text.resize(n - 2);
    text += u" ";
    text += language != nullptr ? UserStatusText(*language, presence) : UserStatusKey(presence);
  }
  if (language != nullptr) {
    text = language->Get(text, 0, false);
  }
  host->AnnounceFriend(text, FriendAnnouncementLifetime);
}

// Roster events already arrive on the session thread, so the pass is called directly, without
// RunOnSession.
void TRequest::OnRosterLoaded() {
  FriendPass();
}

void TRequest::RosterInsert(TRoster& item) {
  // Before the session is ready nothing is shown: the first reply's pass shows the roster that
  // arrived meanwhile, without a trip to the UI thread for every contact.
  if (fTerminated || !fSessionReady) {
    return;
  }
  Sync([&] {
    SaveSessionFlags();
    ApplyFriendChoice(item);
  });
}

void TRequest::RosterDelete(TRoster& item) {
  // Once terminated, the uid is dropped without a call to the UI thread.
  if (fTerminated) {
    item.SetData(0);
    return;
  }
  if (item.Data() != 0) {
    // The row goes while the entry still exists, because the uid needed to find it is kept in the
    // entry.
    Sync([&] { DeleteFriendItem(item); });
  }
}

void TRequest::TellFriendNews(const TRoster& item, TXMPPPresence sound, std::u16string text) {
  // What the user could not hear (another window in front) is not counted as told.
  if (!FriendSoundsAllowed())
    return;
  // Holds the last news told for each contact, so two events that lead to the same text are heard
  // once. A contact met for the first time starts with an empty text.
  std::u16string& last = fFriendNews[RosterKey(item.JID())];
  if (last == text)
    return;
  last = text;
  PlayPresenceSound(sound);
  AnnounceFriend(std::move(text));
}

// Settles the presence first, then the row, then what is heard. A friend who goes offline with the
// offline filter off loses the row and is announced just before that; with the filter on, the row
// is updated and the announcement comes from the last step.
void TRequest::RosterChange(TRoster& item, TXMPPRosterChangeType change) {
  if (fTerminated) {
    return;
  }
  Sync([&] {
    SaveSessionFlags();
    bool own = OwnInSharedFriends();
    // An "@" in the status text marks the contact as invisible, unless the user's own login is
    // among the shared friends.
    bool invisible = item.Status().find('@') != std::string::npos && !own;
    item.SetInvisible(invisible);
    if (invisible && Available(item.Presence())) {
      // Overwritten before IsFriendVisible and the spoken text are evaluated, so both treat an
      // invisible contact as offline.
      item.SetPresence(psOffline);
    }
    bool visible = IsFriendVisible(item);
    bool shown = item.Data() != 0;
    bool mutual = item.Subscribe() == csBoth;
    bool hasRole = fRole != ROLE_UNAUTHORIZE;
    // Built only when called, after the presence above has been settled.
    auto spoken = [&] { return common::Utf8ToUtf16(item.Name()) + u" " + FriendStatusText(item); };
    if (visible && !shown) {
      AddFriendItem(item);
    } else if (visible) {
      UpdateFriendItem(item);
    } else if (shown) {
      // Only a contact leaving through a presence change or by turning invisible is news; a row
      // that goes because of a filter or a block disappears silently.
      if (!item.Blocked() && (own || mutual) && item.Presence() == psOffline &&
          (change == rctPresence || invisible) && hasRole) {
        TellFriendNews(item, psOffline, spoken());
      }
      DeleteFriendItem(item);
    }
    // Also stops here after the row was deleted above, so that news already told is not told
    // twice.
    if (item.Data() == 0 || item.Blocked() || !hasRole) {
      return;
    }
    if ((own || mutual) && change == rctPresence) {
      TellFriendNews(item, item.Presence(), spoken());
    } else if (change == rctSubscribe) {
      PlaySubscriptionSound(item.Subscribe());
      AnnounceFriend(spoken());
    }
  });
}

bool TRequest::ReloadRoster() {
  bool reloaded = false;
  RunOnSession([&] {
    if (!fXmpp || !fXmpp->Authenticated() || !fXmpp->Connected() || !fXmpp->reloadRosterList()) {
      return;
    }
    reloaded = true;
    fLastSentPresence = psOffline;
    // Read before SetPresence, which then works with the host's current wish. Both run at once
    // here, since this is already the session thread.
    GetWantedPresence();
    SetPresence();
  });
  return reloaded;
}

// True means that the roster was reloaded; the new name is still on its way. The closure holds its
// own copies of both strings, because this call returns before it runs.
bool TRequest::RenameFriend(const std::string& jid, const std::string& name) {
  if (!ReloadRoster()) {
    return false;
  }
  // The entry itself belongs to the session thread; it takes the name at its next pass.
  PostToSession([jid, name](TXmpp& xmpp) { xmpp.RosterList().FindOrCreate(jid).SetName(name); });
  return true;
}

// Works in two steps: the row goes now, the entry later. The result tells whether the entry
// existed, not whether it had a row.
bool TRequest::RemoveFriend(const std::string& jid) {
  bool existed = false;
  bool shown = false;
  RunOnSession([&] {
    if (!fXmpp) {
      return;
    }
    TRoster* item = fXmpp->RosterList().Find(jid);
    existed = item != nullptr;
    if (item != nullptr && item->Data() != 0) {
      shown = true;
      Sync([&] { DeleteFriendItem(*item); });
    }
  });
  if (shown) {
    // Deleted at the session thread's next pass, where nothing holds the entry.
    PostToSession([key = RosterKey(jid)](TXmpp& xmpp) { xmpp.RosterList().Delete(key); });
  }
  return existed;
}

bool TRequest::BlockFriend(const std::string& jid) {
  bool exists = false;
  RunOnSession([&] {
    if (fXmpp) {
      // Looked up before blockRoster, so the result tells what the roster held beforehand. The
      // request goes out for an unknown contact too.
      exists = fXmpp->RosterList().Find(jid) != nullptr;
      fXmpp->blockRoster(jid);
    }
  });
  return exists;
}

bool TRequest::UnblockFriend(const std::string& jid) {
  bool exists = false;
  RunOnSession([&] {
    if (fXmpp) {
      exists = fXmpp->RosterList().Find(jid) != nullptr;
      fXmpp->unblockRoster(jid);
      // The probe follows the unblocking, to ask for the contact's current presence.
      fXmpp->FriendPresenceProbe(jid);
    }
  });
  return exists;
}

std::optional<TRosterInfo> TRequest::FindRosterByName(const std::string& name) {
  std::optional<TRosterInfo> found;
  RunOnSession([&] {
    if (!fXmpp) {
      return;
    }
    TRosterList& roster = fXmpp->RosterList();
    for (int i = 0; i < roster.Count() && !found; ++i) {
      // Names are compared exactly, case included, and the first match wins.
      if (roster.pgetRoster(i)->Name() == name) {
        found = InfoOf(*roster.pgetRoster(i));
      }
    }
  });
  return found;
}

std::optional<TRosterInfo> TRequest::FindRosterByItem(int64_t item) {
  std::optional<TRosterInfo> found;
  // Contacts without a row have 0 here, so a search for 0 would return the first hidden contact.
  if (item == 0) {
    return found;
  }
  RunOnSession([&] {
    if (!fXmpp) {
      return;
    }
    TRosterList& roster = fXmpp->RosterList();
    for (int i = 0; i < roster.Count() && !found; ++i) {
      if (roster.pgetRoster(i)->Data() == item) {
        found = InfoOf(*roster.pgetRoster(i));
      }
    }
  });
  return found;
}

bool TRequest::IsFriend(const TRoster& item) const {
  return item.Subscribe() == csBoth && !item.Blocked() && item.JID() != LowerTrimmed(fOwnLogin);
}

std::vector<TRosterInfo> TRequest::Friends() {
  std::vector<TRosterInfo> friends;
  RunOnSession([&] {
    if (!fXmpp) {
      return;
    }
    TRosterList& roster = fXmpp->RosterList();
    for (int i = 0; i < roster.Count(); ++i) {
      TRoster& item = *roster.pgetRoster(i);
      if (IsFriend(item)) {
        friends.push_back(InfoOf(item));
      }
    }
  });
  return friends;
}

// Turns a sender address into a friend's entry: "anna@host/x" is cut to "anna@host", whose host
// must be the session's own, compared without regard to case. An address without "@" or with
// nothing before it gives null. The pointer leads into the roster, so it is for use on the session
// thread.
const TRoster* TRequest::FriendOf(std::string_view from) const {
  if (!fXmpp) {
    return nullptr;
  }
  // The roster knows its entries by the name before the "@" alone: an account of the same name
  // at another server is somebody else.
  std::string_view bare = from.substr(0, from.find('/'));
  const size_t at = bare.find('@');
  if (at == std::string_view::npos || at == 0 ||
      common::LowerAscii(bare.substr(at + 1)) !=
          common::LowerAscii(std::string_view(fXmpp->Host))) {
    return nullptr;
  }
  const TRoster* item = fXmpp->RosterList().Find(bare);
  return item != nullptr && IsFriend(*item) ? item : nullptr;
}

void TRequest::OnMessage(const TXmppMessage& message) {
  if (fTerminated || fErrorPending || fSetup.Host == nullptr) {
    return;
  }
  // Strangers are not heard: only the user's friends may make the client speak.
  const TRoster* sender = FriendOf(message.From);
  if (sender == nullptr) {
    return;
  }
  std::u16string name = common::Utf8ToUtf16(CleanMessageBody(sender->Name()));
  if (name.empty()) {
    name = common::Utf8ToUtf16(sender->JID());
  }
  const std::u16string text = common::Utf8ToUtf16(message.Body);
  // Capturing by reference holds because Sync returns only after the call has run.
  Sync([&] { fSetup.Host->FriendMessage(name, text); });
}

bool TRequest::SendChatMessage(const std::string& jid, const std::string& text) {
  bool sent = false;
  RunOnSession([&] {
    if (fXmpp && fXmpp->Connected() && !RosterKey(jid).empty()) {
      // The address is put together from the roster key and the session's own host; an empty key
      // sends nothing and returns false.
      sent = fXmpp->SendChatMessage(RosterKey(jid) + "@" + fXmpp->Host, text);
    }
  });
  return sent;
}

void TRequest::GetWantedPresence() {
  fWantedPresence = fSetup.Host != nullptr ? fSetup.Host->WantedPresence() : psChat;
}

void TRequest::SetPresence() {
  RunOnSession([this] {
    try {
      SendPresenceIfNeeded();
    } catch (const std::exception& error) {
      // Logged here, so that a failed send does not break off the work that asked for it, such as
      // ReloadRoster.
      WriteLog(u"SetPresence\r" + common::Utf8ToUtf16(error.what()));
    }
  });
}

void TRequest::QueueUpdatePresence() {
  if (fSetup.Host != nullptr) {
    // The tag lets UpdatePresence take back requests that are still queued, so that several in a
    // row end in one update.
    fSetup.Host->Queue([this] { UpdatePresence(); }, &fPresenceTag);
  }
}

void TRequest::UpdatePresence() {
  if (fSetup.Host != nullptr) {
    fSetup.Host->RemoveQueued(&fPresenceTag);
  }
  RunOnSession([this] {
    // A session that is not online, or whose presence is offline, is left as it is; the title is
    // refreshed in either case.
    if (fXmpp && fXmpp->ReadyState() == rsOnline && fXmpp->Presence() != psOffline) {
      GetWantedPresence();
      SetPresence();
    }
  });
  if (fSetup.Host != nullptr) {
    fSetup.Host->RefreshTitle();
  }
}

} // namespace qev::client
