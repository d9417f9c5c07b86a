/*
 * Runs a chat room's window: its messages, push-to-talk, chat switch, menus and the answers its
 * panel asks for. A key or the status bar starts the panel's voice input, at once or after a
 * delay; recorded blocks gather in fVoiceData and leave as numbered parts, the last of them marked
 * final. Pushed messages take the other way, from sender and recipient texts to user IDs and on to
 * the panel. fChatPanel is null until the room's program has made a chat and again after Clear, so
 * nearly everything here tests it. Timers and user events hold a weak reference to fChatAlive,
 * since they can come due after the window is gone.
 */
#include "client/rooms/Interf.chatroom.h"

#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/audio_recorder.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.system.h"
#include "client/cross_controls/speech_manager.h"
#include "client/cross_controls/uplatform.h"
#include "client/rooms/chatroom.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/lang.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.main.h"
#include "client/shell/glob.h"
#include "client/shell/glob.session.h"
#include "client/shell/glob.system.h"
#include "common/utf.h"
#include "platform/ui/shortcuts.h"

#include <charconv>
#include <exception>

namespace qev::client {

namespace {

// What a push-to-talk method asks of one modifier's two keys.
enum class TSideRule : uint8_t { None, Left, Right, Any, Both };

// One row asks something of all three modifiers. None means that both keys of the modifier must be
// up, not that they are ignored: method 1 wants the right Alt alone, and a Ctrl held with it
// breaks the combination.
struct TVoiceCombination {
  TSideRule Alt, Ctrl, Shift;
};

// Methods 1 to 21, in order.
constexpr TVoiceCombination VoiceCombinations[] = {
    {TSideRule::Right, TSideRule::None, TSideRule::None},   // svm_right_alt
    {TSideRule::Left, TSideRule::None, TSideRule::None},    // svm_left_alt
    {TSideRule::None, TSideRule::Right, TSideRule::None},   // svm_right_control
    {TSideRule::None, TSideRule::Left, TSideRule::None},    // svm_left_control
    {TSideRule::Any, TSideRule::None, TSideRule::None},     // svm_any_alt
    {TSideRule::None, TSideRule::Any, TSideRule::None},     // svm_any_control
    {TSideRule::Both, TSideRule::None, TSideRule::None},    // svm_left_right_alt
    {TSideRule::None, TSideRule::Both, TSideRule::None},    // svm_left_right_control
    {TSideRule::None, TSideRule::None, TSideRule::Both},    // svm_left_right_shift
    {TSideRule::Right, TSideRule::Right, TSideRule::None},  // svm_right_alt_control
    {TSideRule::Left, TSideRule::Left, TSideRule::None},    // svm_left_alt_control
    {TSideRule::Any, TSideRule::Any, TSideRule::None},      // svm_any_alt_control
    {TSideRule::Right, TSideRule::None, TSideRule::Right},  // svm_right_alt_shift
    {TSideRule::Left, TSideRule::None, TSideRule::Left},    // svm_left_alt_shift
    {TSideRule::Any, TSideRule::None, TSideRule::Any},      // svm_any_alt_shift
    {TSideRule::None, TSideRule::Right, TSideRule::Right},  // svm_right_shift_control
    {TSideRule::None, TSideRule::Left, TSideRule::Left},    // svm_left_shift_control
    {TSideRule::None, TSideRule::Any, TSideRule::Any},      // svm_any_shift_control
    {TSideRule::Right, TSideRule::Right, TSideRule::Right}, // svm_right_alt_shift_control
    {TSideRule::Left, TSideRule::Left, TSideRule::Left},    // svm_left_alt_shift_control
    {TSideRule::Any, TSideRule::Any, TSideRule::Any},       // svm_any_alt_shift_control
};

// The methods whose one modifier is also a plain key's: recording waits before it starts.
constexpr int LastDelayedVoiceMethod = 6;

// Left and Right want the other side up, Any also accepts both together, and Both wants the two at
// once.
bool SidesMatch(TSideRule rule, bool left, bool right) {
  switch (rule) {
  case TSideRule::None:
    return !left && !right;
  case TSideRule::Left:
    return left && !right;
  case TSideRule::Right:
    return right && !left;
  case TSideRule::Any:
    return left || right;
  case TSideRule::Both:
    return left && right;
  }
  return false;
}

bool IsModifierKey(int key) {
  using namespace platform::ui;
  // The generic keys and their left and right codes (VK_LSHIFT ... VK_RMENU).
  return key == VkShift || key == VkControl || key == VkMenu || (key >= 0xA0 && key <= 0xA5);
}

// A missing section or parameter, a value that is no number and a number out of range all give the
// default, so a damaged setting cannot stop a room from starting.
int ReadVoiceMethod() {
  TConfigManager* app = Globals().App.get();
  TConfigSection* games = app != nullptr ? app->Find(u"games") : nullptr;
  TConfigParam* method = games != nullptr ? games->Find(u"send_voice_method") : nullptr;
  if (method == nullptr)
    return VoiceMethodDefault;
  try {
    const int64_t value = method->GetValue().AsInt64();
    return value >= VoiceMethodDisabled && value <= VoiceMethodStatusBar ? static_cast<int>(value)
                                                                         : VoiceMethodDefault;
  } catch (const std::exception&) {
    return VoiceMethodDefault;
  }
}

// The main window of the client; nil while it is not there (or is a stand-in).
// The globals hold the main window's link to the shell, not the window: the window is the object
// the link gives scripts.
TMainInterf* LiveMain() {
  TShellMainInterface* main = LiveMainInterface();
  return main != nullptr ? dynamic_cast<TMainInterf*>(main->ScriptObject()) : nullptr;
}

// Sounds of the chat, a timed announcement and the manager-only refusal.
constexpr int32_t ChatRefusalAnnouncementMs = 3000;
// How long the user's own chat switch is told when his chat has no line for it.
constexpr int32_t OwnChatSwitchAnnouncementMs = 3000;

} // namespace

bool VoiceCombinationHeld(int method, int sides) {
  using namespace platform::ui;
  // Methods count from 1 and the table from 0. Method 10 reads row 9, right Alt with right Ctrl:
  // those two held match, and a Shift added to them does not. Methods 0 and 22 have no row and are
  // never held.
  if (method < 1 || method > static_cast<int>(std::size(VoiceCombinations)))
    return false;
  const TVoiceCombination& c = VoiceCombinations[method - 1];
  return SidesMatch(c.Alt, (sides & KsLeftAlt) != 0, (sides & KsRightAlt) != 0) &&
         SidesMatch(c.Ctrl, (sides & KsLeftCtrl) != 0, (sides & KsRightCtrl) != 0) &&
         SidesMatch(c.Shift, (sides & KsLeftShift) != 0, (sides & KsRightShift) != 0);
}

// --- Construction ------------------------------------------------------------------------------

TChatRoomInterf::TChatRoomInterf(TControlRequestMode aCRM, const std::u16string& aName,
                                 TMirelForm& aForm, TObject* aOwner, uint32_t aServerID,
                                 TGuiInterf* aDeferredDestruction)
    : TUserRoomInterf(TKindTag{}, u"rcha", aName, aForm, aOwner, aServerID) {
  // The room is entered here and not in the base's constructor, where virtual calls such as
  // NewRoom could not yet reach this class.
  EnterRoom(aCRM, aName, aServerID, {}, -1, aDeferredDestruction);
}

TChatRoomInterf::~TChatRoomInterf() {
  *fChatAlive = false;
  // The timers go first, so neither can come due while the rest is taken down.
  CancelQueuedStart();
  StopBlockPoll();
  // The recorder belongs to the whole client and is stopped only when the recording is this
  // window's. The flag drops before the stop, so blocks delivered during it are ignored.
  if (fTakingBlocks)
    if (TAudioRecorder* recorder = Recorder()) {
      fTakingBlocks = false;
      recorder->Stop(nullptr);
    }
  if (TChatRoomForm* form = ChatForm()) {
    // These handlers hold a plain pointer to the window without the fChatAlive test, so they have
    // to be taken off the form before the window goes.
    form->OnVoiceKeyDown = nullptr;
    form->OnVoiceKeyUp = nullptr;
    form->OnDeactivate = nullptr;
  }
  fChatPanel = nullptr;
}

bool TChatRoomInterf::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TChatRoomInterf") || TUserRoomInterf::InheritsFrom(className);
}

std::unique_ptr<TCustomRoomConfig> TChatRoomInterf::NewRoom(const std::u16string& aStrID) {
  return std::make_unique<TChatRoomConfig>(this, aStrID);
}

std::unique_ptr<TCustomRoomCtrl> TChatRoomInterf::NewControl(TControlRequestMode aCRM,
                                                             const std::u16string& aStrID,
                                                             uint32_t aServerID,
                                                             TCustomRoomConfig* aRoom) {
  return std::make_unique<TChatRoomCtrl>(aCRM, aStrID, aServerID, aRoom);
}

TChatRoomForm* TChatRoomInterf::ChatForm() const {
  // Gives null when the form is of another class; callers test for it.
  return dynamic_cast<TChatRoomForm*>(Form());
}

TAudioRecorder* TChatRoomInterf::Recorder() {
  return Globals().Recorder.get();
}

bool TChatRoomInterf::Recording() {
  TAudioRecorder* recorder = Recorder();
  return recorder != nullptr && recorder->isRecording();
}

// --- The room's start and end --------------------------------------------------------------------

void TChatRoomInterf::ParseNameFlags(std::u16string& aName) {
  // Noted before the base parses, because the base may change aName.
  const bool invisible = aName.find(u'^') != std::u16string::npos;
  TUserRoomInterf::ParseNameFlags(aName);
  if (const size_t percent = aName.find(u'%'); percent != std::u16string::npos) {
    // One percent mark is taken out of the name and starts the user with his chat off: Lobby%
    // becomes Lobby with fDefChat false. Without a mark the chat defaults to on.
    aName.erase(percent, 1);
    fDefChat = false;
  } else {
    fDefChat = true;
  }
  // Without the ^ mark the window does not count as entered invisibly, whatever the base has set.
  // UpdateInvisible relies on this when it decides whether to close.
  if (!invisible)
    fDefInvisible = false;
}

void TChatRoomInterf::start(TControlRequestMode aCRM, const std::u16string& aKind,
                            int aCntGenParams, const TVariantDynArray& aParams, uint32_t aServerID,
                            const std::u16string& aName) {
  TUserRoomInterf::start(aCRM, aKind, aCntGenParams, aParams, aServerID, aName);
  // The binding needs fUser, so it follows the base's start; without a user it does nothing.
  BindUserEvents();
  fVoiceKeyDown = false;
  fVoiceData.clear();
  fVoicePart = 0;
  fVoiceParts.clear();
  BindVoiceKeys();
  // Nothing has been recorded since the start: the first press of the voice keys records.
  SetReady(true);
}

void TChatRoomInterf::BindUserEvents() {
  if (fUser == nullptr)
    return;
  // The user can outlive this window, so both handlers test the weak reference before they touch
  // it.
  std::weak_ptr<bool> alive = fChatAlive;
  fUser->onInvisibleChanged = TUserNotifyEvent{[this, alive](TObject&) {
                                                 if (!alive.expired())
                                                   UpdateInvisible(true);
                                               },
                                               nullptr};
  fUser->onBlockChanged = [this, alive](TUser& user, uint32_t id, bool added) {
    if (!alive.expired())
      BlockChanged(user, id, added);
  };
}

void TChatRoomInterf::FreeScript() {
  TUserRoomInterf::FreeScript();
  // The handlers are set again after the base has released the program, so changes of invisibility
  // and blocks still reach the window.
  BindUserEvents();
}

void TChatRoomInterf::Clear() {
  // Only a chat that was there goes: a room starting (cleared before its done routine builds
  // the chat) is no leave.
  if (fChatPanel != nullptr && TUserRoomInterf::HasMainInterface())
    PlaySound(u"user_disconnected.ogg", TChatSoundStore::Main);
  // Dropped before the base clears, so whatever runs from there and tests the pointer finds no
  // chat.
  fChatPanel = nullptr;
  TUserRoomInterf::Clear();
}

void TChatRoomInterf::FreeRoom() {
  // Both timers lead to work with the recording or the room, so they stop before the room is
  // freed.
  CancelQueuedStart();
  StopBlockPoll();
  fVoiceData.clear();
  fVoiceData.shrink_to_fit();
  TUserRoomInterf::FreeRoom();
}

void TChatRoomInterf::Done() {
  // A second call would play the sound and write the join lines again.
  if (fRoomState == rsDone)
    return;
  TUserRoomInterf::Done();
  if (fChatPanel != nullptr) {
    PlaySound(u"user_connected.ogg", TChatSoundStore::Main);
    // ChatJoined has ignored the users who came before this point; their lines are written here,
    // without announcement.
    for (int i = 0; i < fControl->countUsers(); ++i)
      fChatPanel->AddJoinItem(fControl->getUser(i)->ID(), false);
    fChatPanel->SelectFirstItem();
    UpdateInvisible(true);
    // The chat takes the focus only when no other control has it.
    if (TMirelForm* form = Form(); form != nullptr && form->FocusedControl() == nullptr)
      fChatPanel->setFocus();
    // The menus were built before the done routine made the chat: its switch shows only now.
    UpdateChatMenuItem(false);
    UpdateManageMenu();
  }
  // Presence is updated for a room without a chat too.
  if (TShellSession* session = Session())
    session->QueueUpdatePresence();
}

bool TChatRoomInterf::ProcessReplyLines(std::vector<std::u16string>& lines, bool aApply) {
  const bool result = TUserRoomInterf::ProcessReplyLines(lines, aApply);
  // The base has already seen these lines. They are removed so that the caller does not meet them
  // again; the result stays the base's.
  std::erase_if(lines,
                [](const std::u16string& line) { return line == u"o" || line.starts_with(u"o="); });
  return result;
}

void TChatRoomInterf::Deactivate() {
  // A window that loses activation may not see the key go up, so the recording ends here.
  if (fChatPanel != nullptr)
    StopVoiceInput();
  TUserRoomInterf::Deactivate();
}

void TChatRoomInterf::Downtime(const std::u16string& aParam) {
  TUserRoomInterf::Downtime(aParam);
  if (fChatPanel != nullptr)
    fChatPanel->DisablePanel();
}

// --- Pushed messages and the control's lines ----------------------------------------------------

std::optional<uint32_t> TChatRoomInterf::PushUserID(const std::u16string& key) {
  // Zero stands for no particular user, which is fitting for a recipient; the callers refuse it as
  // a sender.
  if (key.empty() || key == u"*")
    return 0u;
  const std::string digits = common::Utf16ToUtf8(key);
  uint32_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // The whole text must be a number that fits 32 bits. 12 gives 12, while 12x stops early, -5 has
  // a sign and 4294967296 overflows, and each of these gives no ID.
  if (error != std::errc{} || end != digits.data() + digits.size())
    return std::nullopt;
  return id;
}

void TChatRoomInterf::ChatText(const std::u16string& aSender, const std::u16string& aRecipient,
                               const std::u16string& aText) {
  const std::optional<uint32_t> from = PushUserID(aSender);
  const std::optional<uint32_t> to = PushUserID(aRecipient);
  if (fChatPanel == nullptr || !from || !to || *from == 0) {
    WriteLog(TCustomInterf::InterfIDStr() + u": a text message of no user: " + aSender);
    return;
  }
  fChatPanel->AddTextMessage(*from, *to, true, aText);
}

bool TChatRoomInterf::VoicePartAccepted(uint32_t aSender, bool aNew) {
  // The panel bounds the bytes of a part and of a message as it unpacks them; a message also
  // has no more parts than a recording sends.
  int& parts = fVoiceParts[aSender];
  if (aNew)
    parts = 0;
  if (parts >= MaxVoiceParts)
    return false;
  // A refused part is not counted. The sender stays refused until he begins a new message, which
  // sets his count back to zero.
  ++parts;
  return true;
}

void TChatRoomInterf::ChatVoice(const std::u16string& aSender, const std::u16string& aRecipient,
                                bool aLastPart, bool aNew, const std::u16string& aContent) {
  const std::optional<uint32_t> from = PushUserID(aSender);
  const std::optional<uint32_t> to = PushUserID(aRecipient);
  if (fChatPanel == nullptr || !from || !to || *from == 0) {
    WriteLog(TCustomInterf::InterfIDStr() + u": a voice message of no user: " + aSender);
    return;
  }
  // Counted only after both IDs have passed, so a malformed sender makes no entry in fVoiceParts.
  if (!VoicePartAccepted(*from, aNew)) {
    WriteLog(TCustomInterf::InterfIDStr() + u": a voice part of " + aSender +
             u" was dropped: its message has " + IntToText(MaxVoiceParts) + u" parts already");
    return;
  }
  fChatPanel->AddVoiceMessage(*from, *to, true, aLastPart, aNew, aContent);
}

// Until the window is done, Done writes one silent line for each user present then: the entry
// reply's users, done already, would otherwise have their lines twice and announced on entering.
void TChatRoomInterf::ChatJoined(TUser& u, bool announce) {
  if (fChatPanel != nullptr && fRoomState == rsDone)
    fChatPanel->AddJoinItem(u.ID(), announce);
}

void TChatRoomInterf::ChatLeft(TUser& u, bool announce) {
  if (fChatPanel != nullptr && fRoomState == rsDone)
    fChatPanel->AddLeaveItem(u.ID(), announce);
}

// --- Text and voice messages -------------------------------------------------------------------

bool TChatRoomInterf::SendText(const std::u16string& aText, const std::u16string& aTo) {
  // The text travels as base64, so its own characters cannot disturb the request around it.
  return ControlSendRequest(u"msgtxt", {Variant(aTo), Variant(EncodeBase64Line(aText))}, nullptr,
                            false);
}

bool TChatRoomInterf::StartVoiceRecording(const std::u16string& aTo) {
  fVoicePart = 0;
  // The recipient is kept for the whole recording: later parts go to the one chosen at its start,
  // whatever is selected by then.
  fVoiceTo = aTo;
  fVoiceData.clear();
  TAudioRecorder* recorder = Recorder();
  bool started = false;
  // The recorder is the client's one: another window's recording keeps it and its blocks.
  if (recorder != nullptr && !recorder->isRecording()) {
    // Blocks of an earlier recording still queued are no part of this one.
    fTakingBlocks = false;
    recorder->RecordSynch();
    std::weak_ptr<bool> alive = fChatAlive;
    recorder->OnBlockRecord = [this, alive](const void* block, uint32_t length) {
      if (!alive.expired() && fTakingBlocks)
        BlockRecorded(block, length);
    };
    // Raised before the start, so a block delivered while the recorder is starting is kept, and
    // lowered again if the start fails.
    fTakingBlocks = true;
    started = recorder->Start(&fVoiceData);
    fTakingBlocks = started;
  }
  // Speech stops even when no recording began, which also lets the error sound be heard.
  if (TSpeech* speech = ClientSpeech())
    speech->Stop();
  PlaySound(started ? u"record_start.ogg" : u"error.ogg", TChatSoundStore::Main);
  if (started) {
    std::weak_ptr<bool> alive = fChatAlive;
    // The recorder's queued blocks come out through RecordSynch, which calls OnBlockRecord and so
    // BlockRecorded. This timer keeps them coming while the user talks.
    fBlockPoll = TCustomInterf::Ui().SetTimer(VoiceBlockPoll, [alive] {
      if (alive.expired())
        return;
      if (TAudioRecorder* r = Recorder())
        r->RecordSynch();
    });
  }
  return started;
}

void TChatRoomInterf::StopBlockPoll() {
  if (fBlockPoll != 0)
    TCustomInterf::Ui().KillTimer(fBlockPoll);
  fBlockPoll = 0;
}

bool TChatRoomInterf::StopVoiceRecording() {
  TAudioRecorder* recorder = Recorder();
  // The result tells whether the recorder stopped, not whether a message was sent: a recording
  // that is too short may stop well and still be thrown away.
  const bool result = recorder != nullptr && recorder->Stop(&fVoiceData);
  StopBlockPoll();
  // The blocks recorded before the stop count for the length of the recording.
  if (recorder != nullptr && fTakingBlocks)
    recorder->RecordSynch();
  // Once a part has gone out, a final one must follow even if little or nothing is left, since it
  // marks the end of the message. A recording that fits into one part is sent only from
  // MinVoiceBytes up; a shorter one is dropped with the error sound.
  if (fVoicePart > 0 || fVoiceData.size() >= MinVoiceBytes) {
    SendVoicePart(true);
    PlaySound(u"record_stop.ogg", TChatSoundStore::Main);
  } else {
    fVoiceData.clear();
    PlaySound(u"error.ogg", TChatSoundStore::Main);
  }
  // Lowered only now, because the last blocks delivered above are accepted only while the flag is
  // up.
  fTakingBlocks = false;
  fVoiceKeyDown = false;
  return result;
}

void TChatRoomInterf::BlockRecorded(const void* aBlock, uint32_t aLength) {
  const auto* bytes = static_cast<const uint8_t*>(aBlock);
  fVoiceData.insert(fVoiceData.end(), bytes, bytes + aLength);
  // A part goes out once the data is larger than VoicePartBytes; data of exactly that size waits
  // for the next block or the stop.
  if (fVoiceData.size() <= VoicePartBytes)
    return;
  // The last number is kept for the final part. If MaxVoiceParts were 10, parts 0 to 8 would leave
  // here, fVoicePart would become 9, and the stop would send part 9 as the final one, ten in all.
  if (fVoicePart <= MaxVoiceParts - 2) {
    SendVoicePart(false);
    ++fVoicePart;
  }
  if (fVoicePart > MaxVoiceParts - 2) {
    // This runs from within the delivery of blocks. With the flag down, StopVoiceRecording does
    // not ask the recorder for more and so does not enter that delivery again.
    fTakingBlocks = false;
    StopVoiceInput();
    // StopVoiceInput has marked the key as released, but the user still holds it. Set back, it
    // makes the key's repeats look like a held key, which starts no second recording.
    fVoiceKeyDown = true;
  }
}

void TChatRoomInterf::SendVoicePart(bool aFinal) {
  // A part without data is sent as an asterisk, so the final mark still has some content. That
  // happens when the limit of parts ends the recording just after its data was sent.
  const std::u16string data =
      fVoiceData.empty()
          ? std::u16string(u"*")
          : CompressStreamToBase64(std::string_view(
                reinterpret_cast<const char*>(fVoiceData.data()), fVoiceData.size()));
  fVoiceData.clear();
  ControlSendRequest(
      u"msgvc", {Variant(fVoiceTo), Variant(aFinal), Variant(int32_t{fVoicePart}), Variant(data)},
      nullptr, false);
  // The own message is shown from the same packed data the others get. A recipient not found in
  // the room becomes 0, as in a pushed message, and part 0 opens a new message in the panel.
  if (fChatPanel != nullptr && fUser != nullptr) {
    const TUser* to = fControl->findUserByName(fVoiceTo);
    fChatPanel->AddVoiceMessage(fUser->ID(), to != nullptr ? to->ID() : 0, true, aFinal,
                                fVoicePart == 0, data);
  }
}

void TChatRoomInterf::StopVoiceInput() {
  // A start still waiting goes first; otherwise it could begin a recording just after this stop.
  CancelQueuedStart();
  if (fChatPanel != nullptr)
    fChatPanel->StopVoice();
  fVoiceKeyDown = false;
}

void TChatRoomInterf::StartVoiceQueued() {
  // The timer that led here is removed, so one press gives one start.
  CancelQueuedStart();
  // An invisible user does not record. Readiness is left as it was.
  if (fUser != nullptr && fUser->Invisible())
    return;
  if (fChatPanel != nullptr)
    fVoiceKeyDown = fChatPanel->StartVoice();
  SetReady(false);
}

void TChatRoomInterf::QueueVoiceStart() {
  // A newer request replaces the waiting one, so at most one start is pending.
  CancelQueuedStart();
  std::weak_ptr<bool> alive = fChatAlive;
  fQueuedStart = TCustomInterf::Ui().SetTimer(VoiceStartDelay, [this, alive] {
    if (!alive.expired())
      StartVoiceQueued();
  });
}

void TChatRoomInterf::CancelQueuedStart() {
  if (fQueuedStart != 0)
    TCustomInterf::Ui().KillTimer(fQueuedStart);
  fQueuedStart = 0;
}

// --- Push-to-talk ------------------------------------------------------------------------------

void TChatRoomInterf::BindVoiceKeys() {
  // The setting is read when the keys are bound, so a change takes effect at the next binding.
  fVoiceMethod = ReadVoiceMethod();
  TChatRoomForm* form = ChatForm();
  if (form == nullptr)
    return;
  // Set for every method, because a recording begun without the keys should end on deactivation
  // too.
  form->OnDeactivate = [this] {
    if (fChatPanel != nullptr)
      StopVoiceInput();
  };
  // Methods from 1 up to the one before the status bar use the keyboard. For the others the
  // handlers are emptied, which also removes those of an earlier binding.
  if (fVoiceMethod >= 1 && fVoiceMethod <= VoiceMethodStatusBar - 1) {
    form->OnVoiceKeyDown = [this](int& key) { KeyDown(key); };
    form->OnVoiceKeyUp = [this](int& key) { KeyUp(key); };
  } else {
    form->OnVoiceKeyDown = nullptr;
    form->OnVoiceKeyUp = nullptr;
  }
}

void TChatRoomInterf::KeyDown(int& key) {
  using namespace platform::ui;
  // Enter and Space pass through untouched and do not end a recording.
  if (key == VkReturn || key == VkSpace)
    return;
  const bool recording = Recording();
  // A recording without the voice key held was begun in another way, and the next key ends it. The
  // key itself is passed on.
  if ((recording && !fVoiceKeyDown) || fChatPanel == nullptr) {
    StopVoiceInput();
    return;
  }
  const bool wasHeld = fVoiceKeyDown;
  TChatRoomForm* form = ChatForm();
  // The key just pressed must be a modifier and must complete the combination. With method 10,
  // right Ctrl alone gives false, and right Alt pressed after it gives true.
  fVoiceKeyDown =
      IsModifierKey(key) && form != nullptr && VoiceCombinationHeld(fVoiceMethod, form->KeySides());
  if (fVoiceKeyDown) {
    // With an inaudible chat nothing starts, and the key keeps its usual effect because it is not
    // cleared.
    if (!fChatPanel->IsChatAudible())
      return;
    // A held key repeats its message. Only a fresh press starts, and only if a release or the
    // room's start has made the window ready since the last one.
    if (!wasHeld && Ready()) {
      if (fVoiceMethod > LastDelayedVoiceMethod)
        StartVoiceQueued();
      else
        QueueVoiceStart();
    }
    SetReady(false);
    // Zero takes the key from whoever handles it next.
    key = 0;
    return;
  }
  // The combination broke before its start came due: that start is no longer asked for.
  CancelQueuedStart();
  if (recording)
    StopVoiceInput();
}

void TChatRoomInterf::KeyUp(int& key) {
  using namespace platform::ui;
  if (key == VkReturn || key == VkSpace)
    return;
  // The release is swallowed only if it ends a recording of the voice keys; otherwise it goes on
  // as usual.
  if (fVoiceKeyDown && Recording())
    key = 0;
  // Releasing one key of a combination is enough to stop, and the window is then ready for the
  // next press.
  StopVoiceInput();
  SetReady(true);
}

void TChatRoomInterf::StatusBarMouseDown(bool leftButton) {
  // Unless the status bar is the chosen method and the chat is audible, the click is an ordinary
  // one.
  if (fChatPanel == nullptr || fVoiceMethod != VoiceMethodStatusBar ||
      !fChatPanel->IsChatAudible()) {
    TUserRoomInterf::StatusBarMouseDown(leftButton);
    return;
  }
  SetReady(leftButton);
  if (!leftButton) {
    TUserRoomInterf::StatusBarMouseDown(leftButton);
    return;
  }
  if (!fVoiceKeyDown)
    QueueVoiceStart();
  // Here the flag stands for the mouse button. It is set at once, although recording begins only
  // after the delay, so the release can tell what to undo.
  fVoiceKeyDown = true;
}

void TChatRoomInterf::StatusBarMouseUp() {
  CancelQueuedStart();
  // A release that ends a recording is used up by it. A click shorter than the delay has recorded
  // nothing: its start is cancelled and the base gets it as a normal click.
  if (fVoiceKeyDown && Recording()) {
    StopVoiceInput();
    return;
  }
  if (fVoiceKeyDown)
    StopVoiceInput();
  TUserRoomInterf::StatusBarMouseUp();
}

// --- The chat switch, invisibility and blocks ----------------------------------------------------

void TChatRoomInterf::ToggleChat(TUser& user) {
  // Without a prepared synchronisation nothing may be changed, and there is nothing to cancel.
  if (!synchPrepare(true))
    return;
  try {
    TConfigSection* section = user.PublicSection();
    TConfigParam* chat = section != nullptr ? section->Find(u"chat") : nullptr;
    if (chat == nullptr)
      throw std::runtime_error("the user has no chat");
    {
      // The value is changed as a request in the own user's name, even when the chat is another
      // user's. The block ends the scope before synchDone, so the mode does not last beyond this
      // one change.
      TChangeModeScope asUser(*fRoom, ChangeModeRequest, fUser);
      chat->SetValue(Variant(!chat->GetValue().AsBoolean()));
    }
    synchDone(false);
    fLastRequest = TCustomInterf::Ui().GetClock().Now();
    // The switch's caption says what the next press does: in a chat room nothing else tells it
    // of the own user's turn.
    if (&user == fUser) {
      UpdateChatMenuItem(true);
      TellOwnChatSwitch();
    }
  } catch (const std::exception&) {
    synchCancel(false);
    PlaySound(u"error.ogg", TChatSoundStore::Window);
    Announcement(Translate(u"_app_available_to_manager_only"), ChatRefusalAnnouncementMs, false);
  }
}

void TChatRoomInterf::TellOwnChatSwitch() {
  if (fChatPanel == nullptr || fUser == nullptr ||
      fChatPanel->AddChatStateItem(fUser->ID(), true) >= 0)
    return;
  // A chat with no line of the user's own yet (a manager's, made after he came) takes no switch
  // line: he hears it all the same, in the words the line would have.
  TConfigSection* section = fUser->PublicSection();
  TConfigParam* chat = section != nullptr ? section->Find(u"chat") : nullptr;
  // A user without the parameter counts as having his chat on, unlike in UpdateChatMenuItem, where
  // a missing one counts as off.
  const bool on = chat == nullptr || chat->GetValue().AsBoolean();
  PlaySound(on ? u"chat_on.ogg" : u"chat_off.ogg", TChatSoundStore::Main);
  Announcement(fChatPanel->LineText(hkChatState, fUser->ID()), OwnChatSwitchAnnouncementMs, false);
}

void TChatRoomInterf::ToggleChat(uint32_t aUserID) {
  if (TUser* user = UserByID(aUserID))
    ToggleChat(*user);
}

void TChatRoomInterf::UpdateChatMenuItem(bool aForce) {
  // An ordinary user keeps the default taken from the room's name unless the caller forces a
  // reading; a manager's is read from his parameter on each call.
  if (aForce || fIsManager) {
    TConfigSection* section = fUser != nullptr ? fUser->PublicSection() : nullptr;
    TConfigParam* chat = section != nullptr ? section->Find(u"chat") : nullptr;
    fDefChat = chat != nullptr && chat->newValue().AsBoolean();
  }
  if (fChatPanel == nullptr || fChatMenuItem == nullptr)
    return;
  fChatMenuItem->SetVisible(true);
  fChatMenuItem->SetEnabled(true);
  // The caption names what the next press will do, so a chat that is on offers to disable it.
  fChatMenuItem->SetCaption(Translate(fDefChat ? u"_app_chat_disable" : u"_app_chat_enable"));
}

void TChatRoomInterf::UpdateInvisible(bool aAnnounce) {
  if (fUser == nullptr)
    return;
  const bool invisible = fUser->Invisible();
  // A window entered invisibly closes as soon as its user becomes visible. Before the interface is
  // initialized the change is merely recorded.
  if (GetinterfInitialized() && fDefInvisible && !invisible) {
    Close(true);
    return;
  }
  if (fChatPanel != nullptr) {
    fChatPanel->SetInvisible(invisible);
    // Being invisible is always written, even when nothing changed, so the user sees it on
    // entering. Being visible is written only as an announced change.
    if ((aAnnounce && invisible != fDefInvisible) || invisible)
      fChatPanel->AddInvisibleItem(fUser->ID(), aAnnounce);
  }
  // Updated last, because the tests above compare the new state with the previous one.
  fDefInvisible = invisible;
}

void TChatRoomInterf::BlockChanged(TUser& /*user*/, uint32_t aID, bool aBlocked) {
  // A block of someone who is not in this room changes nothing here.
  if (fChatPanel == nullptr || fControl->findUserByID(aID) == nullptr)
    return;
  fChatPanel->AddPresenceItem(aID, aBlocked);
}

// --- Menus ---------------------------------------------------------------------------------------

void TChatRoomInterf::ResetMenuItems() {
  TUserRoomInterf::ResetMenuItems();
  // The pointer must not outlast the menu it belongs to; BuildManageMenu sets it again.
  fChatMenuItem = nullptr;
}

void TChatRoomInterf::BuildManageMenu() {
  TUserRoomInterf::BuildManageMenu();
  if (OfflineParam())
    return;
  const bool desktop = TPlatform().isDeskTop();
  if (desktop) {
    if (fManageMenu != nullptr)
      fManageMenu->SetVisible(true);
    else
      fManageMenu = Menu()->addList(u"manage");
  } else {
    // On other platforms the item goes straight into the main menu. fManageMenu borrows it only
    // while this method runs and is emptied at the end, so UpdateManageMenu cannot show or hide
    // the main menu as if it were the submenu.
    fManageMenu = Menu();
  }
  fChatMenuItem = fManageMenu->addItem(u"chat_on_off", u"Ctrl+F5", true, false);
  // Hidden and disabled until the room's chat panel is there to be switched: its caption then
  // names what the switch does.
  fChatMenuItem->SetVisible(false);
  fChatMenuItem->SetEnabled(false);
  RunOnMenuKey(fChatMenuItem, [this] {
    if (fUser != nullptr)
      ToggleChat(*fUser);
  });
  // This forced call reads the chat's state. While there is no panel it leaves the item hidden,
  // and Done calls again once there is one.
  UpdateChatMenuItem(true);
  if (!desktop)
    fManageMenu = nullptr;
}

void TChatRoomInterf::UpdateManageMenu() {
  TUserRoomInterf::UpdateManageMenu();
  // The base may have hidden the submenu when it had nothing of its own to show. A visible chat
  // switch brings it back.
  if (fManageMenu != nullptr && fChatMenuItem != nullptr && !fManageMenu->Visible())
    fManageMenu->SetVisible(fChatMenuItem->Visible());
}

// --- The panel's host --------------------------------------------------------------------------

uint32_t TChatRoomInterf::OwnUserID() {
  return fUser != nullptr ? fUser->ID() : 0;
}

std::optional<TChatUser> TChatRoomInterf::FindUser(uint32_t aID) {
  TUser* u = UserByID(aID);
  // A user who has left gives no value, not an empty one.
  if (u == nullptr)
    return std::nullopt;
  TChatUser user;
  user.ID = u->ID();
  user.Name = u->GetName();
  // Friend requests and blocks name the account, never the shown (transliterated) name.
  user.AccountName = user.Name;
  if (TLang* lang = Lang())
    user.Name = lang->Translit(user.Name);
  user.Gender = u->GetGender();
  user.Invisible = u->Invisible();
  user.MonthlyCaps = u->Resources().monthlyCaps();
  user.Role = u->Role();
  user.Language = u->Lang();
  user.Version = u->Version();
  user.Platform = u->Platform();
  // A room whose program defines no public section leaves these fields at their defaults.
  if (TConfigSection* section = u->PublicSection()) {
    try {
      if (TConfigParam* player = section->Find(u"player"))
        user.Player = player->GetValue().AsInt64();
      if (TConfigParam* chat = section->Find(u"chat"))
        user.Chat = chat->GetValue().AsBoolean();
      if (TConfigParam* name = section->Find(u"name"))
        user.PublicName = name->GetValue().ToText();
    } catch (const std::exception&) {
      // A value of another type reads as absent.
    }
  }
  return user;
}

bool TChatRoomInterf::IsUserBlocked(uint32_t aID) {
  return fUser != nullptr && fUser->IsBlockedID(aID);
}

std::vector<uint32_t> TChatRoomInterf::VisibleUserIDs() {
  std::vector<uint32_t> ids;
  // The own user is in the list too, unless he is invisible.
  for (int i = 0; i < fControl->countUsers(); ++i)
    if (const TUser* u = fControl->getUser(i); !u->Invisible())
      ids.push_back(u->ID());
  return ids;
}

std::u16string TChatRoomInterf::LangText(TChatLangSource source, std::u16string_view key,
                                         int form) {
  switch (source) {
  case TChatLangSource::Room:
    // The requested form counts only for the room's own texts; the client's texts are taken in
    // form 0. With no client language loaded the key itself is the text.
    if (TLang* lang = Lang())
      return lang->Get(key, form, false);
    return Translate(std::u16string(key));
  case TChatLangSource::Main:
  case TChatLangSource::Global:
    if (TCustomLang* lang = Globals().Lang.get())
      return lang->Get(key, 0, false);
    return std::u16string(key);
  }
  return std::u16string(key);
}

void TChatRoomInterf::PlaySound(std::u16string_view name, TChatSoundStore store) {
  if (store == TChatSoundStore::Main) {
    PlayMainSound(name);
    return;
  }
  // A sound that the window does not have is passed over in silence.
  if (TSoundRef sound = Audio().Sounds(std::u16string(name)))
    sound->Play();
}

void TChatRoomInterf::Beep() {
  ShellSystem().Beep();
}

TVoicePlayer* TChatRoomInterf::VoicePlayer(uint32_t aUserID) {
  // The callback may be unset, and then the user has no player.
  return VoicePlayers ? VoicePlayers(aUserID) : nullptr;
}

void TChatRoomInterf::SetUserPan(uint32_t aUserID, double pan) {
  if (TUser* u = UserByID(aUserID))
    u->SetPan(pan);
}

bool TChatRoomInterf::DistributeVoicePan() {
  return AppSettingBool(u"games", u"distribute_voice_pan");
}

bool TChatRoomInterf::CanAddFriend(const std::u16string& name) {
  // The main window is looked up for each call and not kept, as it may be absent. The friend and
  // block calls then answer false or do nothing.
  TMainInterf* main = LiveMain();
  return main != nullptr && main->isItPossibleToAddFriends(name);
}

bool TChatRoomInterf::FriendExists(const std::u16string& name) {
  TMainInterf* main = LiveMain();
  return main != nullptr && main->friendExists(name);
}

bool TChatRoomInterf::BlocksUser(uint32_t aUserID, const std::u16string& name) {
  // A user is blocked if the client's own user blocks the ID or the main window blocks the name;
  // the first also works without a main window.
  if (const TUser* me = Globals().Me.get(); me != nullptr && me->IsBlockedID(aUserID))
    return true;
  TMainInterf* main = LiveMain();
  return main != nullptr && main->isFriendBlocked(name);
}

bool TChatRoomInterf::AddFriend(const std::u16string& name) {
  TMainInterf* main = LiveMain();
  return main != nullptr && main->addToFriends(name);
}

bool TChatRoomInterf::RemoveFriend(const std::u16string& name) {
  TMainInterf* main = LiveMain();
  return main != nullptr && main->removeFromFriends(name);
}

void TChatRoomInterf::BlockUser(const std::u16string& name) {
  if (TMainInterf* main = LiveMain())
    main->blockUser(name);
}

void TChatRoomInterf::UnblockUser(const std::u16string& name, uint32_t /*aUserID*/) {
  if (TMainInterf* main = LiveMain())
    main->unblockUser(name);
}

void TChatRoomInterf::StartDialog(const std::u16string& name,
                                  const std::vector<std::u16string>& params) {
  TMainInterf* main = LiveMain();
  if (main == nullptr)
    return;
  TVariantDynArray values;
  for (const std::u16string& param : params)
    values.emplace_back(param);
  // The count is taken from the converted list, so the two cannot disagree.
  main->startDialog(name, values, static_cast<int>(values.size()));
}

// --- Registration --------------------------------------------------------------------------------

void RegisterChatRoomInterfScript(THtScriptParser& engine) {
  using R = TChatRoomInterf;
  RegisterScriptClass<R, TUserRoomInterf>(u"TChatRoomInterf", engine)
      .Constructor(u"Create()",
                   []() -> std::unique_ptr<R> {
                     // A program cannot make such a window itself, but the class is registered so
                     // that it can use the one it runs in.
                     RaiseScriptError(u"TChatRoomInterf: rooms are opened by the main window");
                   })
      .Method(u"Clear()", [](R& r) { r.Clear(); });
  RegisterChatRoomConstructor();
}

void RegisterChatRoomConstructor() {
  // Window and form are paired here; ChatForm and the voice keys bound through it depend on the
  // form being a TChatRoomForm.
  SetRoomKindConstructor<TChatRoomInterf, TChatRoomForm>(TRoomKind::Chat);
}

} // namespace qev::client
