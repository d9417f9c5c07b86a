// The chat of chat and game rooms: a message edit with a send and a voice button over the room's
// history, in which every event of the room (joins, leaves, text and voice messages, a user's chat
// or viewer-only state, the own invisibility) is one readable line that can be activated. The
// panel plays the room's chat sounds and announces new lines. What it needs of the room (its users,
// language, sounds, requests, friends) it asks the window through TChatHost: the toolkit cannot
// name the rooms.
#pragma once

#include "client/cross_controls/CC.panel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::client {

class TButton;
class TChatPanel;
class TListView;
class TMenuItem;
class TTextEdit;

// The kinds of history lines; their values are what room programs see.
enum THistoryKind : uint8_t {
  hkJoin = 0,
  hkLeave = 1,
  hkTextMessage = 2,
  hkVoiceMessage = 3,
  hkViewerOnly = 4,
  hkChatState = 5,
  hkInvisible = 6,
};

// What kind of window shows the panel.
enum class TChatRoomKind {
  None, // not a room window: the panel shows lines but asks the room nothing
  Room, // a room window that has no chat (its users and language only)
  Chat, // a chat room window
  Game, // a game room window (a chat room too)
};

// Which sound store plays a sound: the main window's (the chat's sounds) or the room window's own.
enum class TChatSoundStore { Main, Window };

// Where a language text comes from.
enum class TChatLangSource {
  Room,   // the room window's language, in a gender form
  Main,   // the main window's language
  Global, // the client's global language
};

// A user of the room as the panel reads it at the time of asking.
struct TChatUser {
  uint32_t ID = 0;
  // The name after the window language's transliteration (what lines show).
  std::u16string Name;
  // The name as the service knows it (friends and blocks); empty: the same as Name.
  std::u16string AccountName;
  uint8_t Gender = 0; // 0 male, 1 female, 2 neuter
  bool Invisible = false;
  // The user's monthly caps counter (its resources).
  uint32_t MonthlyCaps = 0;
  uint8_t Role = 0;
  std::u16string Language;
  uint32_t Version = 0;
  std::u16string Platform;
  // The public parameters "player", "chat" and "name", when the user has them.
  std::optional<int64_t> Player;
  std::optional<bool> Chat;
  std::optional<std::u16string> PublicName;
};

// A user's voice player. The room's users have none in this client; tests give one that records
// what it gets.
class TVoicePlayer {
public:
  virtual ~TVoicePlayer() = default;
  // Offers data to play (appended to what it holds); false when it does not take it.
  virtual bool Load(std::string_view data, bool complete) = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  // Forgets what it holds.
  virtual void Reset() = 0;
  virtual bool Playing() const = 0;
};

// What the chat panel asks of the window that shows it. The chat room window implements it; every
// answer has a default for a window that is not a room (or a room that lacks the part).
class TChatHost {
public:
  virtual ~TChatHost() = default;

  // --- The window and its users ---
  virtual TChatRoomKind ChatRoomKind() { return TChatRoomKind::None; }
  // The window's own user in the room; 0 when there is none.
  virtual uint32_t OwnUserID() { return 0; }
  // A user of the room by id; none when the user is not in the room.
  virtual std::optional<TChatUser> FindUser(uint32_t /*id*/) { return std::nullopt; }
  // The room's own user has blocked this user.
  virtual bool IsUserBlocked(uint32_t /*id*/) { return false; }
  // The ids of the room's users in the room's order, invisible ones left out.
  virtual std::vector<uint32_t> VisibleUserIDs() { return {}; }

  // --- Texts, sounds, speech ---
  // A language text in a form (gender, or gender + 4 for the own user); the main and global
  // languages take no form.
  virtual std::u16string LangText(TChatLangSource /*source*/, std::u16string_view key,
                                  int /*form*/) {
    return std::u16string(key);
  }
  virtual void PlaySound(std::u16string_view /*name*/, TChatSoundStore /*store*/) {}
  // The system's default message beep.
  virtual void Beep() {}

  // --- Chat room operations ---
  // Sends a text message; true when the request was accepted.
  virtual bool SendText(const std::u16string& /*text*/, const std::u16string& /*to*/) {
    return false;
  }
  virtual bool Recording() { return false; }
  virtual bool StartVoiceRecording(const std::u16string& /*to*/) { return false; }
  virtual bool StopVoiceRecording() { return false; }
  virtual void ToggleChat(uint32_t /*userID*/) {}
  virtual void UpdateChatMenuItem() {}

  // --- Voice ---
  // The user's voice player; nil when the user has none.
  virtual TVoicePlayer* VoicePlayer(uint32_t /*userID*/) { return nullptr; }
  // The user's stereo position, -1 (left) to +1 (right); outside that range the default.
  virtual void SetUserPan(uint32_t /*userID*/, double /*pan*/) {}
  // The application setting that spreads voices over the stereo field.
  virtual bool DistributeVoicePan() { return true; }

  // --- Game rooms ---
  // The room's i__ section has the parameter "manager" and this user is the room's manager.
  virtual bool IsRoomManager(uint32_t /*userID*/) { return false; }
  // Whether the user may play in this room: by its resources only, or by all checks.
  virtual bool CanPlay(uint32_t /*userID*/, bool /*resourcesOnly*/) { return false; }
  virtual void ToggleViewerOnly(uint32_t /*userID*/) {}
  // The game has started in this window and the own user has a player.
  virtual bool GameStartedWithOwnPlayer() { return false; }
  virtual void CloseRoom() {}

  // --- The main window: friends, blocks, dialogs ---
  virtual bool HasMainInterface() { return false; }
  // The session is the built-in guest account, or a shared account.
  virtual bool IsGuestSession() { return false; }
  virtual bool IsSharedAccount() { return false; }
  virtual bool CanAddFriend(const std::u16string& /*name*/) { return false; }
  virtual bool FriendExists(const std::u16string& /*name*/) { return false; }
  // The signed-in user blocks this user, or the friend list marks the name blocked.
  virtual bool BlocksUser(uint32_t /*userID*/, const std::u16string& /*name*/) { return false; }
  // Requests; true when sent.
  virtual bool AddFriend(const std::u16string& /*name*/) { return false; }
  virtual bool RemoveFriend(const std::u16string& /*name*/) { return false; }
  virtual void BlockUser(const std::u16string& /*name*/) {}
  virtual void UnblockUser(const std::u16string& /*name*/, uint32_t /*userID*/) {}
  virtual void StartDialog(const std::u16string& /*name*/,
                           const std::vector<std::u16string>& /*params*/) {}
};

// Voice data larger than these is not taken: a part arrives from the network.
inline constexpr size_t MaxVoicePartBytes = size_t{1} << 20;
inline constexpr size_t MaxVoiceMessageBytes = size_t{32} << 20;

// One line of the history, owned by its row.
class THistoryItem : public TObject {
public:
  THistoryItem(TChatPanel& aPanel, THistoryKind aKind, uint32_t aUserID, uint32_t aToUserID,
               const std::u16string& aContent, bool aComplete);
  ~THistoryItem() override;
  std::u16string ClassName() const override { return u"THistoryItem"; }

  std::u16string GetText();
  // Text kinds take the content as their text; a voice line takes packed voice data ("*": none)
  // and passes it to the user's player.
  void SetContent(const std::u16string& aContent, bool aComplete);
  void Activate();
  std::optional<TChatUser> GetUser();
  std::u16string GetUserName();
  int GetForm();
  bool IsViewerOnly();
  bool IsChatOn();
  bool IsInvisible();

  THistoryKind Kind() const { return fKind; }
  uint32_t UserID() const { return fUserID; }
  uint32_t ToUserID() const { return fToUserID; }
  const std::u16string& Text() const { return fText; }
  const std::string& Voice() const { return fVoice; }
  bool VoiceComplete() const { return fVoiceComplete; }

private:
  TChatPanel& fPanel;
  THistoryKind fKind;
  uint32_t fUserID;
  uint32_t fToUserID;
  std::u16string fText;
  std::string fVoice;
  bool fVoiceComplete = false;
};

class TChatPanel : public TPanel {
public:
  TChatPanel(TObject* aOwner, std::u16string aName);
  ~TChatPanel() override;
  std::u16string ClassName() const override { return u"TChatPanel"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void setFocus() override;
  TMenuItemList* Menu() override;
  void Clear() override;

  // Each returns the row of the new line, or -1 when it adds none. `aFlag`: play and announce.
  int AddJoinItem(uint32_t aUserID, bool aFlag);
  int AddLeaveItem(uint32_t aUserID, bool aFlag);
  int AddPresenceItem(uint32_t aUserID, bool aLeaving);
  int AddViewerItem(uint32_t aUserID, bool aFlag);
  int AddChatStateItem(uint32_t aUserID, bool aFlag);
  int AddInvisibleItem(uint32_t aUserID, bool aFlag);
  // What a line of this kind about the user says, for one told without a row of its own.
  std::u16string LineText(THistoryKind aKind, uint32_t aUserID);
  // `aToUserID`: 0 for everybody.
  int AddTextMessage(uint32_t aFromUserID, uint32_t aToUserID, bool aFlag,
                     const std::u16string& aText);
  int AddVoiceMessage(uint32_t aFromUserID, uint32_t aToUserID, bool aFlag, bool aComplete,
                      bool aIsNew, const std::u16string& aData);

  bool IsChatAudible();
  bool IsBlocked(uint32_t aUserID);
  void SelectFirstItem();
  void SetInvisible(bool aInvisible);
  void DisablePanel();
  void DeleteItemsOfKind(THistoryKind aKind, uint32_t aUserID);
  bool HasItemSinceLeave(uint32_t aUserID);
  void ClearHistory();
  bool StartVoice();
  bool StopVoice();
  void RealignPanel();

  // The room window behind the panel; nil when the panel's window is no chat host.
  TChatHost* Host() const;
  TTextEdit* Edit() const { return fEdit; }
  TListView* History() const { return fHistory; }
  TButton* SendButton() const { return fSendButton; }
  TButton* VoiceButton() const { return fVoiceButton; }
  THistoryItem* Item(int row) const;

  // What the lines ask of the panel's window: the kind of room, the own user, a user of the room
  // (none outside a room window), the own user's role, texts of the room's and the main window's
  // language, an announcement, and where a sender's voice sits in the stereo field.
  TChatRoomKind RoomKind() const;
  bool IsOwnUser(uint32_t aUserID) const;
  std::optional<TChatUser> FindUser(uint32_t aUserID) const;
  uint8_t OwnRole() const;
  std::u16string Lang(std::u16string_view key, int form) const;
  std::u16string MainLang(std::u16string_view key) const;
  void Announce(const std::u16string& text, int32_t lifetime, bool interrupt);
  double VoicePan(uint32_t aSenderID);

  // Handlers of the panel's parts.
  void EditChanged();
  void SendClick();
  // A character typed on a part other than the edit: true when it was taken (moved into the edit).
  bool TypeAheadKeyPress(char32_t ch);
  void HistoryClick();
  void VoiceClick();
  void UpdateItemMenu();
  void AddFriendClick();
  void RemoveFriendClick();
  void ShareRatingClick();
  void BlockClick();

private:
  void ForgetParts();
  int AddLine(std::unique_ptr<THistoryItem> item);
  int AddLine(THistoryKind kind, uint32_t userID, uint32_t toUserID, const std::u16string& content,
              bool complete);
  // Plays the sound (none when empty) and announces the line.
  void Tell(int row, std::u16string_view sound);
  void PlayChatSound(std::u16string_view name);
  void Beep();
  // Invisible and not the own user; that, or blocked.
  bool Hidden(uint32_t aUserID);
  bool Refused(uint32_t aUserID);
  std::optional<TChatUser> SelectedUser();
  // A menu click's user: disables the item; none without a main window or a user other than
  // the own one.
  std::optional<TChatUser> MenuTarget(TMenuItem* item);
  // A friend request of the main window for the menu's user: its sound when sent, else a beep.
  void FriendRequest(TMenuItem* item, bool (TChatHost::*request)(const std::u16string& name),
                     std::u16string_view sentSound);

  // Brings the rows' mirror in step with the list after a script changed its rows.
  void MirrorRows() const;

  // The lines' items, owned here; the rows point at them.
  std::unordered_map<const TObject*, std::unique_ptr<THistoryItem>> fItems;
  // The list's rows as the panel made them: each row's object and its item (nil when the object
  // is none of the panel's), with the line's kind and user. Lines are found by row without a
  // look-up while the list is as the panel left it, and the chat change rule walks this array
  // rather than the rows; a row a script changed brings the mirror in step again. An item the
  // panel frees leaves no reference here.
  struct TRowRef {
    const TObject* object;
    THistoryItem* item;
    THistoryKind kind;
    uint32_t userID;
  };
  mutable std::vector<TRowRef> fRows;
  TTextEdit* fEdit = nullptr;
  TListView* fHistory = nullptr;
  TButton* fSendButton = nullptr;
  TButton* fVoiceButton = nullptr;
  TMenuItem* fAddFriendItem = nullptr;
  TMenuItem* fRemoveFriendItem = nullptr;
  TMenuItem* fShareRatingItem = nullptr;
  TMenuItem* fBlockItem = nullptr;
};

// Registers TChatPanel with the engine.
void RegisterChatPanelScript(THtScriptParser& engine);

// The maker of addChatPanel.
std::unique_ptr<TContainer> MakeChatPanel(TContainer& owner, const std::u16string& name);

} // namespace qev::client
