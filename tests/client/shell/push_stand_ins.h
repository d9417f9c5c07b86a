// Stand-ins for the open rooms and the main window as the push dispatcher sees them: each call
// they receive becomes one line of a shared journal (when recording), so that a test compares
// what a push text did with a list of lines. The fuzz target and the benchmark use them too.
#pragma once

#include "client/cross_controls/funcs.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.main.pushes.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qev::client::testing {

// Turns calls on rooms and on the dispatcher's target into lines of one journal, in the order the
// calls arrive. A room's call passes through its private Note, which puts the interface ID in
// front, and then through the journal's Note; the target writes to the journal directly, without a
// prefix. The target owns both the journal and the rooms, while rooms and journalled users hold
// only a reference to the journal, so they must not outlive it. Public fields set what the
// dispatcher is told, and a counter tells it when the room list has changed.
struct TPushJournal {
  bool Recording = true;
  std::vector<std::u16string> Lines;
  // Calls noted, recorded or not.
  size_t Count = 0;
  // The line is made only when it is recorded: the benchmark counts calls alone.
  template <class Describe> void Note(Describe&& describe) {
    // Counted before the check, so Count also grows while Recording is off and Lines stays empty.
    ++Count;
    if (Recording)
      Lines.push_back(describe());
  }
};

// A user whose rating and rank events write to the journal under a label.
inline std::unique_ptr<TUser> PushJournalledUser(TPushJournal& journal, uint32_t id, bool isMe,
                                                 std::u16string label) {
  // The two handlers keep a reference to the journal and their own copy of the label. The journal
  // must therefore outlive the user, while the caller's label may go at once.
  auto user = std::make_unique<TUser>(isMe);
  user->SetID(id);
  // Only the addresses of these two are used, to tell the handlers apart. Being static, they stay
  // valid after the function returns and are the same for each user made here.
  static const char RatingCode = 0, RankCode = 0;
  user->SetOnRatingChanged(
      {[&journal, label](TObject&) { journal.Note([&] { return label + u" rating event"; }); },
       &RatingCode});
  user->SetOnRankChanged(
      {[&journal, label](TObject&) { journal.Note([&] { return label + u" rank event"; }); },
       &RankCode});
  return user;
}

class TStandInPushRoom : public TPushRoom {
public:
  TStandInPushRoom(TPushJournal& journal, uint32_t id, TRoomKind kind,
                   std::u16string interfaceId)
      : fJournal(journal), fID(id), fKind(kind), fInterfaceID(std::move(interfaceId)) {}

  uint32_t ServerID() const override { return fID; }
  TRoomKind Kind() const override { return fKind; }
  std::u16string InterfaceID() const override { return fInterfaceID; }

  // This and the following overrides change nothing in the room; they only describe their
  // arguments. Brackets surround texts that may be empty, so that an empty argument still shows in
  // the line as "[]".
  void managerChanged(uint32_t aID) override {
    Note([&] { return u"managerChanged " + UIntToText(aID); });
  }
  void userConnect(const std::u16string& aKey, std::unique_ptr<TUser> aUser,
                   const std::u16string& aPrivate, const std::u16string& aPublic,
                   bool aControl) override {
    // The line has to be made before the user is moved into the list below, because the
    // description reads aUser->ID() and the pointer is null after the move.
    Note([&] {
      return u"userConnect " + aKey + u" id " + UIntToText(aUser->ID()) + u" [" + aPrivate + u"][" +
             aPublic + u"]" + (aControl ? u" control" : u"");
    });
    // The room takes ownership and keeps the users in order of arrival, so a test can inspect the
    // object after the push. They are not added to the users map, so UserByID does not find them.
    connected.push_back(std::move(aUser));
  }
  void userDisconnect(const std::u16string& aKey) override {
    Note([&] { return u"userDisconnect " + aKey; });
  }
  void roomSynchronize(const std::u16string& aID, const std::u16string& aSender,
                       const std::u16string& aConf, const std::u16string& aUserPrivate,
                       const std::u16string& aPlayerPrivate, bool aInternal) override {
    Note([&] {
      return u"roomSynchronize [" + aID + u"][" + aSender + u"][" + aConf + u"][" + aUserPrivate +
             u"][" + aPlayerPrivate + u"]" + (aInternal ? u" internal" : u"");
    });
  }
  void GameStarted(const std::u16string& a, const std::u16string& b) override {
    Note([&] { return u"GameStarted [" + a + u"][" + b + u"]"; });
  }
  bool HasChatPanel() const override { return chatPanel; }
  void ChatText(const std::u16string& aSender, const std::u16string& aRecipient,
                const std::u16string& aText) override {
    Note([&] { return u"ChatText " + aSender + u" to " + aRecipient + u" [" + aText + u"]"; });
  }
  void ChatVoice(const std::u16string& aSender, const std::u16string& aRecipient, bool aLastPart,
                 bool aNew, const std::u16string& aContent) override {
    Note([&] {
      return u"ChatVoice " + aSender + u" to " + aRecipient + (aLastPart ? u" last" : u" more") +
             (aNew ? u" new" : u" update") + u" [" + aContent + u"]";
    });
  }
  void Downtime(const std::u16string& aParam) override {
    Note([&] { return u"Downtime " + aParam; });
  }

  // The room's own object stands for the signed-in user.
  TUser* UserByID(uint32_t aID) override {
    // The signed-in user is compared first, so an entry in users with the same ID is hidden behind
    // it. An unknown ID gives null.
    if (signedIn && signedIn->ID() == aID)
      return signedIn.get();
    auto it = users.find(aID);
    return it == users.end() ? nullptr : it->second.get();
  }
  // Null until AddSignedInEntry has been called.
  TUser* SignedInUser() override { return signedIn.get(); }
  void AllowPlayWhateverQuota() override {
    Note([&] { return std::u16string(u"AllowPlayWhateverQuota"); });
  }

  // Tells whether the name is in the map at all; the value stored there, whether a handler is set,
  // is a separate question answered by InterceptHandlerSet.
  bool HasIntercept(std::u16string_view aName) const override {
    return intercepts.count(std::u16string(aName)) != 0;
  }
  bool InterceptHandlerSet(std::u16string_view aName) const override {
    // at() throws std::out_of_range for a name that is not in the map, so HasIntercept has to be
    // asked first.
    return intercepts.at(std::u16string(aName));
  }
  void RunIntercept(std::u16string_view aName,
                    std::span<const std::u16string_view> aParams) override {
    // Each parameter gets its own brackets: name "chat" with "a" and "b" gives "intercept chat
    // [a][b]" after the room's prefix.
    Note([&] {
      std::u16string line = u"intercept " + std::u16string(aName) + u" ";
      for (std::u16string_view p : aParams)
        line += u"[" + std::u16string(p) + u"]";
      return line;
    });
    // Runs after the line is noted, so whatever the callback causes to be journalled comes later
    // in the list. It runs even when recording is off.
    if (onIntercept)
      onIntercept();
  }

  // A participant of the room, with journalled events.
  TUser& AddUser(uint32_t id) {
    // Adding an ID a second time replaces the earlier user and destroys it, so references returned
    // for that ID before are no longer valid.
    auto& slot = users[id];
    slot = PushJournalledUser(fJournal, id, false, fInterfaceID + u" user " + UIntToText(id));
    return *slot;
  }
  TUser& AddSignedInEntry(uint32_t id) {
    signedIn = PushJournalledUser(fJournal, id, true, fInterfaceID + u" me");
    return *signedIn;
  }

  // Changes the answer of ServerID while the room stays in its place; the target's generation does
  // not move.
  void SetServerID(uint32_t id) { fID = id; }

  bool chatPanel = true;
  // Intercepts by push name: whether the handler is set.
  std::map<std::u16string, bool> intercepts;
  std::function<void()> onIntercept;
  std::map<uint32_t, std::unique_ptr<TUser>> users;
  std::unique_ptr<TUser> signedIn;
  std::vector<std::unique_ptr<TUser>> connected;

private:
  // Wraps the description instead of calling it, so the prefix too is built only when the journal
  // records. A room "r1" changing its manager to 5 gives "r1 managerChanged 5".
  template <class Describe> void Note(Describe&& describe) {
    fJournal.Note([&] { return fInterfaceID + u" " + describe(); });
  }

  TPushJournal& fJournal;
  uint32_t fID;
  TRoomKind fKind;
  std::u16string fInterfaceID;
};

// The client's language object over the built-in tables, English selected.
class TStandInPushLanguage {
public:
  // Both parameters are added before the language object is built over the same configuration.
  // English is looked up by its code, so its position in the language list does not matter.
  TStandInPushLanguage() {
    fApp.get(u"development").addLocalParam(u"lang_overload", cpBool, false);
    fApp.get(u"init").addLocalParam(u"translit_symbols", cpBool, false);
    fLanguage = std::make_unique<TCustomLang>(TLangPlace{u"", &fApp});
    fLanguage->SelectLanguage(fLanguage->IndexOfCode(u"en"));
  }
  TCustomLang& Get() { return *fLanguage; }

private:
  // Declared before fLanguage, which holds a pointer to it: members are destroyed in reverse
  // order, so the configuration outlives the language object.
  TConfigManager fApp{u"app"};
  std::unique_ptr<TCustomLang> fLanguage;
};

// The language object is taken by reference and must outlive the target.
class TStandInPushTarget : public TPushTarget {
public:
  explicit TStandInPushTarget(TCustomLang& language) : fLanguage(language) {}

  // A room at the end of the list (nil: an interface that is no room, a dialog).
  TStandInPushRoom* AddRoom(uint32_t id, TRoomKind kind, std::u16string interfaceId) {
    // Goes up on each addition and each closing, so a caller that remembers the number can tell
    // that indexes or room pointers it took earlier may be stale.
    ++generation;
    if (interfaceId.empty()) {
      // The null entry takes up a place: RoomCount includes it and RoomAt returns null for its
      // index, which the dispatcher has to bear.
      rooms.push_back(nullptr);
      return nullptr;
    }
    rooms.push_back(std::make_unique<TStandInPushRoom>(journal, id, kind, std::move(interfaceId)));
    return rooms.back().get();
  }
  // The index must be below RoomCount. The room is destroyed, so the pointer AddRoom gave for it
  // dangles, and the rooms after it move down by one: closing 0 of three leaves the former 1 and 2
  // at 0 and 1.
  void CloseRoom(size_t index) {
    ++generation;
    rooms.erase(rooms.begin() + static_cast<std::ptrdiff_t>(index));
  }

  size_t RoomCount() override { return rooms.size(); }
  TPushRoom* RoomAt(size_t index) override { return rooms[index].get(); }
  uint64_t RoomsGeneration() override { return generation; }

  TUser* Me() override { return me.get(); }
  void InvisibleChanged(TUser& user) override {
    // The state is read from the user at the time of the call, so the line shows the value as it
    // stands when the dispatcher reports the change.
    journal.Note([&] {
      return std::u16string(user.Invisible() ? u"invisible changed: on"
                                             : u"invisible changed: off");
    });
  }
  TCustomLang& Language() override { return fLanguage; }

  bool HasSession() override { return session; }
  void RenameFriend(const std::u16string& aAddress, const std::u16string& aName) override {
    journal.Note([&] { return u"RenameFriend " + aAddress + u" [" + aName + u"]"; });
  }
  void RemoveFriend(const std::u16string& aAddress) override {
    journal.Note([&] { return u"RemoveFriend " + aAddress; });
  }
  void ReloadRoster() override {
    journal.Note([&] { return std::u16string(u"ReloadRoster"); });
  }

  void PlaySound(std::u16string_view aName) override {
    journal.Note([&] { return u"sound " + std::u16string(aName); });
  }
  void Announcement(const std::u16string& aText, uint32_t aLifetime) override {
    journal.Note([&] { return u"announce [" + aText + u"] " + UIntToText(aLifetime); });
  }
  void SetUnreadNotifications(uint32_t aCount) override {
    journal.Note([&] { return u"unread " + UIntToText(aCount); });
  }
  bool RunGeneralConfigChanged(const std::u16string& a, const std::u16string& b,
                               const std::u16string& c) override {
    // Without a handler the call returns false and leaves no line, nor does it raise the journal's
    // Count.
    if (!generalConfigHandler)
      return false;
    journal.Note([&] { return u"onGeneralConfigChanged [" + a + u"][" + b + u"][" + c + u"]"; });
    return true;
  }
  void Beep() override {
    journal.Note([&] { return std::u16string(u"beep"); });
  }
  void Log(const std::u16string& aLine) override {
    journal.Note([&] { return u"log " + aLine; });
  }

  // Declared before rooms and me, so it is destroyed after them and their references to it hold to
  // the end.
  TPushJournal journal;
  std::vector<std::unique_ptr<TStandInPushRoom>> rooms;
  // Starts at 1 and only grows, so a caller's remembered 0 does not match any state of the list.
  uint64_t generation = 1;
  std::unique_ptr<TUser> me;
  bool session = true;
  bool generalConfigHandler = false;

private:
  TCustomLang& fLanguage;
};

} // namespace qev::client::testing
