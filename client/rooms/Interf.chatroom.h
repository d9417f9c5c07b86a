// The window of a chat room: the room's chat panel, text messages, voice messages recorded in
// parts of 16,000 bytes and sent as they fill, push-to-talk by modifier keys or the status bar,
// the manage menu's chat switch and the own user's invisibility.
#pragma once

#include "client/cross_controls/CC.chatpanel.h"
#include "client/cross_controls/CC.control.interf.h"
#include "client/rooms/Ctrl.chatroom.h"
#include "client/rooms/Interf.userroom.h"
#include "client/rooms/Room.chat.h"
#include "platform/ui/runtime.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qev::client {

class TAudioRecorder;
class TChatRoomForm;

// The push-to-talk methods of the setting games/send_voice_method (values 1 to 21 name modifier
// keys to hold; 22 is the status bar).
inline constexpr int VoiceMethodDisabled = 0;
inline constexpr int VoiceMethodDefault = 9;
inline constexpr int VoiceMethodStatusBar = 22;
// How long the keys of one modifier (methods 1 to 6), or the status bar, are held before recording
// starts: a shorter press is a plain key or click.
inline constexpr std::chrono::milliseconds VoiceStartDelay{200};
// A recording sends a part whenever it holds more than this many bytes, at most this many parts.
inline constexpr size_t VoicePartBytes = 16000;
inline constexpr int MaxVoiceParts = 32;
// A recording that sent no part and holds less than this is not sent.
inline constexpr size_t MinVoiceBytes = 10000;
// How often recorded blocks are taken from the recorder while it records.
inline constexpr std::chrono::milliseconds VoiceBlockPoll{20};

// Whether the modifier keys held (the sides KsLeftShift ... KsRightAlt) are exactly the
// combination of a push-to-talk method from 1 to 21; false for any other method.
bool VoiceCombinationHeld(int method, int sides);

// A user's voice player for the chat panel, by user id (nil: none, as in this client).
using TVoicePlayerLookup = std::function<TVoicePlayer*(uint32_t userID)>;

class TChatRoomInterf : public TUserRoomInterf, public TChatHost, public TChatPanelOwner {
public:
  TChatRoomInterf(TControlRequestMode aCRM, const std::u16string& aName, TMirelForm& aForm,
                  TObject* aOwner, uint32_t aServerID, TGuiInterf* aDeferredDestruction);
  ~TChatRoomInterf() override;
  std::u16string ClassName() const override { return u"TChatRoomInterf"; }
  bool InheritsFrom(std::u16string_view className) const override;
  TRoomKind RoomKind() const override { return TRoomKind::Chat; }

  // --- The panel and what reaches it ---
  // The panel the room program placed with addChatPanel; only stored.
  void SetChatPanel(TContainer& panel) override { fChatPanel = dynamic_cast<TChatPanel*>(&panel); }
  TChatPanel* ChatPanel() const { return fChatPanel; }
  bool HasChatPanel() const override { return fChatPanel != nullptr; }
  // A pushed message of a user (keys of the room's users, "*" for everybody).
  void ChatText(const std::u16string& aSender, const std::u16string& aRecipient,
                const std::u16string& aText) override;
  void ChatVoice(const std::u16string& aSender, const std::u16string& aRecipient, bool aLastPart,
                 bool aNew, const std::u16string& aContent) override;
  // The control's join and leave lines.
  void ChatJoined(TUser& u, bool announce);
  void ChatLeft(TUser& u, bool announce);

  // --- Messages ---
  bool SendText(const std::u16string& aText, const std::u16string& aTo) override;
  bool StartVoiceRecording(const std::u16string& aTo) override;
  bool StopVoiceRecording() override;
  bool Recording() override;
  void SendVoicePart(bool aFinal);
  void BlockRecorded(const void* aBlock, uint32_t aLength);
  void StopVoiceInput();
  void StartVoiceQueued();

  // --- Push-to-talk ---
  // The keys of the window's form: a consumed key is cleared.
  void KeyDown(int& key);
  void KeyUp(int& key);
  using TUserRoomInterf::KeyDown;
  using TUserRoomInterf::KeyUp;
  void StatusBarMouseDown(bool leftButton) override;
  void StatusBarMouseUp() override;
  // The method of the setting, read when the room starts.
  int VoiceMethod() const { return fVoiceMethod; }
  bool VoiceStartQueued() const { return fQueuedStart != 0; }

  // --- Chat switch, invisibility, blocks ---
  virtual void ToggleChat(TUser& user);
  // The own user's switch told in the chat, as the others' are: a chat room's data tells no one
  // of it, a game room's tells every window (UserChatChanged).
  virtual void TellOwnChatSwitch();
  void UpdateChatMenuItem(bool aForce);
  virtual void UpdateInvisible(bool aAnnounce);
  void BlockChanged(TUser& user, uint32_t aID, bool aBlocked);
  TMenuItem* ChatMenuItem() const { return fChatMenuItem; }

  // --- What it overrides ---
  void Clear() override;
  void FreeScript() override;
  void ResetMenuItems() override;
  void Downtime(const std::u16string& aParam) override;
  void Done() override;
  void ParseNameFlags(std::u16string& aName) override;
  void start(TControlRequestMode aCRM, const std::u16string& aKind, int aCntGenParams,
             const TVariantDynArray& aParams, uint32_t aServerID,
             const std::u16string& aName) override;
  void FreeRoom() override;
  void BuildManageMenu() override;
  void UpdateManageMenu() override;
  bool ProcessReplyLines(std::vector<std::u16string>& lines, bool aApply) override;
  void Deactivate() override;

  // --- The panel's host ---
  TChatRoomKind ChatRoomKind() override { return TChatRoomKind::Chat; }
  uint32_t OwnUserID() override;
  std::optional<TChatUser> FindUser(uint32_t aID) override;
  bool IsUserBlocked(uint32_t aID) override;
  std::vector<uint32_t> VisibleUserIDs() override;
  std::u16string LangText(TChatLangSource source, std::u16string_view key, int form) override;
  using TUserRoomInterf::LangText;
  void PlaySound(std::u16string_view name, TChatSoundStore store) override;
  void Beep() override;
  void ToggleChat(uint32_t aUserID) override;
  void UpdateChatMenuItem() override { UpdateChatMenuItem(true); }
  TVoicePlayer* VoicePlayer(uint32_t aUserID) override;
  void SetUserPan(uint32_t aUserID, double pan) override;
  bool DistributeVoicePan() override;
  bool HasMainInterface() override { return TUserRoomInterf::HasMainInterface(); }
  bool CanAddFriend(const std::u16string& name) override;
  bool FriendExists(const std::u16string& name) override;
  bool BlocksUser(uint32_t aUserID, const std::u16string& name) override;
  bool AddFriend(const std::u16string& name) override;
  bool RemoveFriend(const std::u16string& name) override;
  void BlockUser(const std::u16string& name) override;
  void UnblockUser(const std::u16string& name, uint32_t aUserID) override;
  void StartDialog(const std::u16string& name, const std::vector<std::u16string>& params) override;

  // The voice players of the room's users; empty in this client.
  TVoicePlayerLookup VoicePlayers;

  // --- State ---
  bool VoiceKeyDown() const { return fVoiceKeyDown; }
  int VoicePart() const { return fVoicePart; }
  const std::u16string& VoiceTo() const { return fVoiceTo; }
  size_t VoiceBytes() const { return fVoiceData.size(); }

protected:
  // A kind of room built on the chat room's window (the game room): the most derived
  // constructor enters the room.
  TChatRoomInterf(TKindTag tag, std::u16string_view aKind, const std::u16string& aName,
                  TMirelForm& aForm, TObject* aOwner, uint32_t aServerID)
      : TUserRoomInterf(tag, aKind, aName, aForm, aOwner, aServerID) {}
  std::unique_ptr<TCustomRoomConfig> NewRoom(const std::u16string& aStrID) override;
  std::unique_ptr<TCustomRoomCtrl> NewControl(TControlRequestMode aCRM,
                                              const std::u16string& aStrID, uint32_t aServerID,
                                              TCustomRoomConfig* aRoom) override;
  TChatRoomForm* ChatForm() const;
  // The panel set or forgotten without the sounds and lines of a join or leave.
  void SetChatPanelQuietly(TChatPanel* panel) { fChatPanel = panel; }

private:
  static TAudioRecorder* Recorder();
  bool Recorder_Recording() const;
  void BindUserEvents();
  void BindVoiceKeys();
  void QueueVoiceStart();
  void CancelQueuedStart();
  void StopBlockPoll();
  // The status bar's left press, which the voice keys also use: they were released since the
  // last start.
  bool Ready() const { return StatusLeftDown(); }
  void SetReady(bool ready) { TGuiInterf::StatusBarMouseDown(ready); }
  // A user key of a push: the user's id, 0 for "*" or none; nothing for a key that is no id.
  static std::optional<uint32_t> PushUserID(const std::u16string& key);
  // Whether a pushed voice part keeps within the parts of one message.
  bool VoicePartAccepted(uint32_t aSender, bool aNew);

  TChatPanel* fChatPanel = nullptr;
  TMenuItem* fChatMenuItem = nullptr;
  std::vector<uint8_t> fVoiceData;
  std::u16string fVoiceTo = u"*";
  int fVoicePart = 0;
  int fVoiceMethod = VoiceMethodDefault;
  bool fVoiceKeyDown = false;
  // The recorder's blocks come to this window.
  bool fTakingBlocks = false;
  platform::ui::UiRuntime::TimerId fQueuedStart = 0;
  platform::ui::UiRuntime::TimerId fBlockPoll = 0;
  // The parts received of each sender's newest voice message.
  std::unordered_map<uint32_t, int> fVoiceParts;
  std::shared_ptr<bool> fChatAlive = std::make_shared<bool>(true);
};

// The script side (TChatRoomInterf); the main window opens chat rooms from then on.
void RegisterChatRoomInterfScript(THtScriptParser& engine);
void RegisterChatRoomConstructor();

} // namespace qev::client
