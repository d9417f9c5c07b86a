// Minimal stand-ins for what the settings read of the games, rooms and shell: game data with
// numbered elements and its items, players with public sections, a room store with its players,
// a room's synchronisation steps and script, and the shell's settings and main script.
#pragma once

#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.h"
#include "client/services/config_manager.rooms.h"

#include <memory>
#include <string>
#include <vector>

namespace qev::client::testing {

// Index and type are fixed at construction, so globalIndex() tells a test which position a lookup
// reached.
class TStubElement : public TExDataElement {
public:
  TStubElement(int index, TConfigParamType type) : fIndex(index), fType(type) {}
  std::u16string ClassName() const override { return u"TStubElement"; }
  int globalIndex() const override { return fIndex; }
  TConfigParamType ElementType() const override { return fType; }

private:
  int fIndex;
  TConfigParamType fType;
};

// An item of game data: cards and dice by position, board squares by x and y (x * 10 + y).
class TStubExDataItem : public TSettingsExDataItem {
public:
  TStubExDataItem(TKind kind, std::vector<std::unique_ptr<TStubElement>>& elements)
      : fKind(kind), fElements(elements) {}
  std::u16string ClassName() const override { return u"TStubExDataItem"; }
  TKind ItemKind() const override { return fKind; }
  TObject* GetAt(int index) override { return Element(index); }
  // Two coordinates become one position, so GetAt(2, 3) returns element 23. Keep y within 0 to 9:
  // (1, 10) and (2, 0) both give 20.
  TObject* GetAt(int x, int y) override { return Element(x * 10 + y); }
  int CountCards() const override { return static_cast<int>(fElements.size()); }

private:
  // Both GetAt forms end here. A negative or too large position gives null instead of reading past
  // the vector, and the element stays owned by the game data.
  TObject* Element(int i) {
    return i >= 0 && i < static_cast<int>(fElements.size()) ? fElements[size_t(i)].get() : nullptr;
  }
  TKind fKind;
  // Refers to the vector inside the TStubExData that made the item, so the item must not be used
  // after that object is gone.
  std::vector<std::unique_ptr<TStubElement>>& fElements;
};

class TStubExData : public TSettingsExData {
public:
  // Numbers the elements from 0 to count - 1 and gives them one shared type; a count of 0 makes
  // empty game data.
  TStubExData(TSettingsExDataItem::TKind kind, TConfigParamType elementType, int count)
      : fKind(kind) {
    for (int i = 0; i < count; ++i)
      fElements.push_back(std::make_unique<TStubElement>(i, elementType));
  }
  std::u16string ClassName() const override { return u"TStubExData"; }
  // Ignores both arguments and makes a new item over the same elements. The returned pointer stays
  // valid while more items are added, because the vector holds owners and not the items
  // themselves.
  TObject* Add(TConfigParam&, bool) override {
    fItems.push_back(std::make_unique<TStubExDataItem>(fKind, fElements));
    return fItems.back().get();
  }
  // Matches by address, so an unknown or null pointer removes nothing. A match destroys the item,
  // and the caller's pointer must not be used again.
  void RemoveItem(TObject* item) override {
    std::erase_if(fItems, [&](const auto& i) { return i.get() == item; });
  }
  int Count() const override { return static_cast<int>(fElements.size()); }
  TExDataElement* Element(int index) const override {
    return index >= 0 && index < Count() ? fElements[size_t(index)].get() : nullptr;
  }
  // Unlike Element, this does not check the index; the caller must pass 0 to Count() - 1.
  TStubElement& At(int index) { return *fElements[size_t(index)]; }

private:
  TSettingsExDataItem::TKind fKind;
  // Declared before fItems so that the items, which refer to this vector, are destroyed first.
  std::vector<std::unique_ptr<TStubElement>> fElements;
  std::vector<std::unique_ptr<TStubExDataItem>> fItems;
};

class TStubPlayer : public TSettingsPlayer {
public:
  TStubPlayer(int index, std::u16string name, TConfigSection* section)
      : fIndex(index), fName(std::move(name)), fSection(section) {}
  std::u16string ClassName() const override { return u"TStubPlayer"; }
  int realIndex() const override { return fIndex; }
  std::u16string PlayerName() const override { return fName; }
  TConfigSection* PublicSection() const override { return fSection; }

private:
  int fIndex;
  std::u16string fName;
  TConfigSection* fSection;
};

// A room's synchronisation steps and script, recorded.
class TStubRoom : public TSettingsRoom {
public:
  bool isUserDone(TUser&) override { return true; }
  bool synchPrepare(int) override {
    // Recorded before the answer is given, so a refused step still shows up in Steps. The step
    // number is not kept.
    Steps.push_back("prepare");
    return AllowSteps;
  }
  void synchDone(bool flag) override { Steps.push_back(flag ? "done true" : "done false"); }
  void synchCancel(bool) override { Steps.push_back("cancel"); }
  bool canTurn() override { return true; }
  THtScriptParser* Script() override { return RoomScript; }
  // The mark in front shows that a text went through here: "abc" becomes "~abc".
  std::u16string Translit(const std::u16string& text) override { return u"~" + text; }
  TContainer* AsContainer() override { return nullptr; }
  bool IsGameRoom() const override { return GameRoom; }
  bool HasDevelopmentPackage() const override { return Development; }
  std::u16string InterfID() const override { return u"room_7"; }
  TMenuItemList* Menu() override { return nullptr; }
  void SetConnectionEvents(std::function<void(TContainer&)> offline,
                           std::function<void(TContainer&)> online) override {
    // Kept so that a test can fire the events itself; a second call replaces both handlers.
    OnOffline = std::move(offline);
    OnOnline = std::move(online);
  }
  void Rules() override { ++RulesRun; }

  std::vector<std::string> Steps;
  bool AllowSteps = true;
  bool GameRoom = true;
  bool Development = false;
  THtScriptParser* RoomScript = nullptr;
  std::function<void(TContainer&)> OnOffline, OnOnline;
  int RulesRun = 0;
};

// A room settings store; a game room's holds players and knows whether its game started.
class TStubRoomStore : public TConfigManager {
public:
  explicit TStubRoomStore(TSettingsRoom* room, bool game = true)
      : TConfigManager(u"room"), fRoom(room), fGame(game) {}
  bool IsRoomStore() const override { return true; }
  bool IsGameRoomStore() const override { return fGame; }
  bool isStart() const override { return Started; }
  TSettingsRoom* RoomInterf() const override { return fRoom; }
  int countPlayers() const override { return static_cast<int>(Players.size()); }
  TSettingsPlayer* PlayerAt(int i) const override { return Players[size_t(i)].get(); }
  // Compares addresses, not ids. While Me is null, no real user counts as signed in.
  bool IsSignedInUser(TObject* user) const override { return user == Me; }
  void Log(std::u16string_view text) override { Logged.emplace_back(text); }

  // A player with its public section "u__<index>" holding its team.
  TStubPlayer& AddPlayer(std::u16string name, int team) {
    // Taken before the push, so the first player gets 0 and section "u__0". The name has room for
    // one digit, which suits ten players, 0 to 9.
    const int index = static_cast<int>(Players.size());
    TConfigSection& section = get(u"u__" + std::u16string(1, char16_t(u'0' + index)));
    section.addGlobalParam(u"team", cpInt, int32_t{0}).SetValue(Variant(int32_t{team}));
    Players.push_back(std::make_unique<TStubPlayer>(index, std::move(name), &section));
    return *Players.back();
  }

  std::vector<std::unique_ptr<TStubPlayer>> Players;
  std::vector<std::u16string> Logged;
  TObject* Me = nullptr;
  bool Started = true;

private:
  TSettingsRoom* fRoom;
  bool fGame;
};

// The shell's application settings and main script, installed while it lives.
class TStubShell : public TSettingsShell {
public:
  // The members are built before this body runs, so App exists when the shell becomes reachable.
  // Nested shells must go in reverse order, as each destructor puts back what its constructor
  // found.
  TStubShell() {
    fPrevious = SettingsShell;
    SettingsShell = this;
  }
  ~TStubShell() override { SettingsShell = fPrevious; }
  // A copy would put fPrevious back a second time when it is destroyed.
  TStubShell(const TStubShell&) = delete;
  TStubShell& operator=(const TStubShell&) = delete;
  TConfigManager* AppSettings() override { return &App; }
  THtScriptParser* MainScript() override { return Main; }
  std::u16string GetNum(const std::u16string& key, int gender, int number) override {
    // Shows the arguments in the result: key "day", gender 1 and number 5 give "day/1/5". Gender
    // and number must be single digits.
    return key + u"/" + std::u16string(1, char16_t(u'0' + gender)) + u"/" +
           std::u16string(1, char16_t(u'0' + number));
  }
  bool cacheDialogExists(const std::u16string& name, bool checkData, int count,
                         const std::vector<Variant>& params) override {
    // Answers yes to one exact request; another name, count or room id gives false even with
    // InfoCached set.
    return InfoCached && name == u"info" && checkData && count == -1 && params.size() == 1 &&
           params[0].ToText() == u"room_7";
  }

  TConfigManager App{u"app"};
  THtScriptParser* Main = nullptr;
  bool InfoCached = false;

private:
  TSettingsShell* fPrevious = nullptr;
};

} // namespace qev::client::testing
