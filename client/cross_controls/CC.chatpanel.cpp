// The chat panel: its parts and their handlers, the filters and sounds of each kind of line, the
// texts of the lines in the users' gender forms, and voice messages handed to the users' players.
#include "client/cross_controls/CC.chatpanel.h"

#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/flexbox.h"
#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.system.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"
#include "common/zstream.h"
#include "platform/textcase.h"
#include "platform/ui/edit.h"
#include "platform/ui/shortcuts.h"

#include <algorithm>

namespace qev::client {

namespace {

// Turns chat events into lines of a list, with sounds and announcements, and sends what the user
// types or records to the host window. An incoming event passes the filters for blocked and
// invisible users, becomes a THistoryItem, enters the list and is then told aloud if chat is
// audible. fItems owns the items, the list holds bare pointers to them, and fRows mirrors the
// list's rows, so removal has to keep all three in step. The child controls belong to their
// containers; the panel's pointers to them become null when they go, and handlers test them first.
constexpr char16_t Ellipsis[] = u"\u2026";
constexpr int32_t LineLifetime = 1000;
constexpr int32_t TextLineLifetime = 10000;
constexpr int32_t HintLifetime = 3000;
// A monthly caps counter this high is shown without its number.
constexpr uint32_t CapsShownWithoutNumber = 255;
constexpr int32_t MaxMessageLength = 255;

bool IsChatRoom(TChatRoomKind kind) {
  return kind == TChatRoomKind::Chat || kind == TChatRoomKind::Game;
}

bool IsViewerOnlyUser(const TChatUser& user) {
  // An absent player number is not the same as 0: only a number that is present and zero makes the
  // user a viewer.
  return user.Player && *user.Player == 0;
}

bool IsChatOnUser(const TChatUser& user) {
  // An unknown chat state counts as on, whereas IsChatAudible takes an unknown state of the own
  // user in a game as off.
  return !user.Chat || *user.Chat;
}

// A button or the history list of the panel: a character typed there goes into the edit
// (type-ahead). It comes from the system's text input, as the edit's own do: the keyboard
// layout's letter, the number pad's digit, an input method's or an on-screen keyboard's character.
template <typename Base> class TTypeAheadPart : public Base {
public:
  TTypeAheadPart(TChatPanel& panel, TObject* aOwner, std::u16string aName)
      : Base(aOwner, std::move(aName)) {
    if (platform::ui::Control* obj = this->Obj()) {
      obj->OnTyped = [&panel](platform::ui::Control&, char32_t& ch) {
        // Zeroing the character swallows it once the edit has taken it; otherwise the control
        // handles it itself, as with a space on a button.
        if (panel.TypeAheadKeyPress(ch))
          ch = 0;
      };
    }
  }
};

// The message edit: Enter sends. The edit's menu shows "send" with Enter, but an edit's menu keys
// are not the form's, and a control with a menu takes Enter as its click.
class TMessageEdit final : public TTextEdit {
public:
  TMessageEdit(TChatPanel& panel, TObject* aOwner, std::u16string aName)
      : TTextEdit(aOwner, std::move(aName)), fPanel(panel) {}
  void KeyDown(int& key, int shift) override {
    // The modifiers are read from the form, not from the shift argument. Enter with a modifier
    // held falls through to the base edit and does not send.
    if (key == platform::ui::VkReturn && Obj() != nullptr &&
        (Obj()->OwnerForm().KeyModifiers() & platform::ui::ScModifiers) == 0) {
      key = 0;
      fPanel.SendClick();
      return;
    }
    TTextEdit::KeyDown(key, shift);
  }

private:
  TChatPanel& fPanel;
};

// Wraps a routine for setters that take a whole event, such as SetonClick; event fields that need
// no setter are given their routine directly with SetNative.
TScriptEvent Native(std::function<void()> routine) {
  TScriptEvent event;
  event.SetNative(std::move(routine));
  return event;
}

template <typename T, typename... Args> T& AddPart(TContainer& owner, Args&&... args) {
  // Until addChild returns, the unique pointer still owns the part, so a failure there frees it.
  // The returned reference is good for as long as the container keeps the child.
  auto made = std::make_unique<T>(std::forward<Args>(args)...);
  T& part = *made;
  owner.addChild(part);
  made.release(); // the container owns its children
  return part;
}

// Packed voice data ("*" or empty: none) unpacked within the bound of one part.
std::optional<std::string> UnpackVoice(const std::u16string& content) {
  // No data gives an empty string, not nullopt: it is a valid part that adds no sound, so it can
  // still carry the mark that ends the message.
  if (content.empty() || content == u"*")
    return std::string();
  ByteStream packed;
  DecodeBase64ToStream(content, packed);
  return common::ZlibDecompress(packed.fData, MaxVoicePartBytes);
}

} // namespace

// --- THistoryItem --------------------------------------------------------------------------------

THistoryItem::THistoryItem(TChatPanel& aPanel, THistoryKind aKind, uint32_t aUserID,
                           uint32_t aToUserID, const std::u16string& aContent, bool aComplete)
    : fPanel(aPanel), fKind(aKind), fUserID(aUserID), fToUserID(aToUserID),
      fVoiceComplete(aComplete && aKind != hkVoiceMessage) {
  // For a voice line the complete flag starts false and is set only in SetContent, once the part
  // has been accepted. A first part that is dropped therefore cannot leave the line marked as
  // ready to play.
  SetContent(aContent, aComplete);
}

THistoryItem::~THistoryItem() = default;

std::optional<TChatUser> THistoryItem::GetUser() {
  TChatHost* host = fPanel.Host();
  if (!host || host->ChatRoomKind() == TChatRoomKind::None)
    return std::nullopt;
  // Looked up afresh on each call, so a line follows later changes of the user and gets nullopt
  // once the host no longer finds the user.
  return host->FindUser(fUserID);
}

int THistoryItem::GetForm() {
  const std::optional<TChatUser> user = GetUser();
  if (!user)
    return 0;
  // Own lines use a second set of forms, four above the first: gender 1 gives form 1 for another
  // user and form 5 for the own one.
  return fPanel.IsOwnUser(fUserID) ? user->Gender + 4 : user->Gender;
}

std::u16string THistoryItem::GetUserName() {
  const std::optional<TChatUser> user = GetUser();
  if (!user)
    return fPanel.Lang(u"someone", 0);
  // The own user is named by a pronoun instead of by name.
  if (fPanel.IsOwnUser(fUserID))
    return fPanel.Lang(u"personal_pronoun", user->Gender + 4);
  return user->Name;
}

bool THistoryItem::IsViewerOnly() {
  const std::optional<TChatUser> user = GetUser();
  return user && IsViewerOnlyUser(*user);
}

bool THistoryItem::IsChatOn() {
  const std::optional<TChatUser> user = GetUser();
  return !user || IsChatOnUser(*user);
}

bool THistoryItem::IsInvisible() {
  const std::optional<TChatUser> user = GetUser();
  return user && user->Invisible;
}

// The text is built from the user's state at the time of the call. The list keeps the text it was
// given when the line was added, so a later announcement of the same line can differ from what the
// list shows.
std::u16string THistoryItem::GetText() {
  const std::optional<TChatUser> user = GetUser();
  const bool own = user && fPanel.IsOwnUser(fUserID);
  const int form = !user ? 0 : own ? user->Gender + 4 : user->Gender;
  const auto lang = [&](std::u16string_view key) { return fPanel.Lang(key, form); };
  // Appends a further state to a sentence already begun, hence the joining word and the lower
  // case.
  const auto also = [&](std::u16string_view key) {
    return u" " + fPanel.Lang(u"and", 0) + u" " + platform::LowerCaseText(lang(key));
  };
  std::u16string text;
  switch (fKind) {
  case hkJoin:
    // These own-user sentences are complete in themselves, so they take the plain gender as their
    // form, without the offset of 4.
    if (own) {
      text = fPanel.Lang(u"i_join", user->Gender);
      break;
    }
    text = GetUserName() + u" " + lang(u"_app_user_Joins");
    if (user && IsViewerOnlyUser(*user))
      text += also(u"set_viewer_only");
    if (user && !IsChatOnUser(*user))
      text += also(u"chat_off");
    // Only an own role above 3 sees the other user's language, version and platform.
    if (user && fPanel.OwnRole() > 3)
      text += u" " + user->Language + u"." + UIntToText(user->Version) + u"." + user->Platform;
    break;
  case hkLeave:
    text = own ? fPanel.Lang(u"i_leave", user->Gender)
               : GetUserName() + u" " + lang(u"_app_user_leaves");
    break;
  case hkTextMessage:
    // Returns early: a message is shown as it was written, without the closing ellipsis the other
    // kinds get.
    return GetUserName() + u": " + fText;
  case hkVoiceMessage:
    text = GetUserName() + u" " + lang(u"_app_user_voice_message");
    break;
  case hkViewerOnly:
    text = GetUserName() + u" " +
           lang(user && IsViewerOnlyUser(*user) ? u"set_viewer_only" : u"unset_viewer_only");
    break;
  case hkChatState:
    text = GetUserName() + u" " + lang(!user || IsChatOnUser(*user) ? u"chat_on" : u"chat_off");
    break;
  case hkInvisible:
    text = GetUserName() + u" ";
    // The number shown is one more than the counter: 4 gives 5 and 254 gives 255, while from 255
    // upwards the text stands without a number.
    if (!user || !user->Invisible)
      text += lang(u"cap_invisible_off");
    else if (user->MonthlyCaps >= CapsShownWithoutNumber)
      text += lang(u"cap_invisible_on");
    else
      text += lang(u"cap_invisible_on") + u" \u2116" + UIntToText(user->MonthlyCaps + 1);
    break;
  default:
    text = GetUserName();
    break;
  }
  return text + Ellipsis;
}

void THistoryItem::SetContent(const std::u16string& aContent, bool aComplete) {
  // Text is replaced by each call, whereas voice below is appended part by part.
  if (fKind != hkVoiceMessage) {
    fText = aContent;
    return;
  }
  // Without a known user the part is dropped before it is unpacked, and the completion flag stays
  // as it was.
  const std::optional<TChatUser> user = GetUser();
  if (!user)
    return;
  // A part comes from the network: one that does not unpack, or that would take the message
  // past its bound, is dropped whole (the message then never completes).
  std::optional<std::string> data;
  try {
    data = UnpackVoice(aContent);
  } catch (const std::exception&) {
    data.reset();
  }
  // The bound covers the sum of what is stored and the new part, so many small parts cannot add up
  // to more than one message may hold. nullopt means that unpacking failed.
  if (!data || fVoice.size() + data->size() > MaxVoiceMessageBytes) {
    WriteLog(u"Voice message part of user " + UIntToText(fUserID) +
             u" dropped: it does not unpack or is too large");
    return;
  }
  fVoiceComplete = aComplete;
  TChatHost* host = fPanel.Host();
  TVoicePlayer* player = host ? host->VoicePlayer(fUserID) : nullptr;
  // Each part goes to the player as it arrives, so another user's message can start before its
  // last part is here. The own user's parts are loaded but not started.
  if (player && player->Load(*data, aComplete) && !fPanel.IsOwnUser(fUserID)) {
    // The pan is set before Play so that the first sound already comes from the sender's place.
    host->SetUserPan(fUserID, fPanel.VoicePan(fUserID));
    if (fPanel.IsChatAudible())
      player->Play();
  }
  // Kept even when there is no player or it refused the part, because Activate replays from this
  // copy.
  fVoice += *data;
}

// What a press on the line does depends on its kind and on the user's state now, not on the state
// when the line was added. Kinds that are not listed do nothing.
void THistoryItem::Activate() {
  TChatHost* host = fPanel.Host();
  if (!host)
    return;
  const TChatRoomKind room = host->ChatRoomKind();
  switch (fKind) {
  case hkJoin:
  case hkViewerOnly: {
    const std::optional<TChatUser> user = GetUser();
    if (!user || room != TChatRoomKind::Game)
      return;
    // Chat is tested for being known, not for being on: a manager's line switches the chat either
    // way, but only if there is a state to switch. This comes before the player checks, so for a
    // manager the join line does not reach the viewer toggle.
    if (fKind == hkJoin && host->IsRoomManager(fUserID) && user->Chat) {
      host->ToggleChat(fUserID);
      return;
    }
    if (user->Invisible || !user->Player)
      return;
    // The two CanPlay calls differ in their second argument and so separate two refusals: failing
    // this one opens the subscription dialog, failing the next one only gives an error sound and a
    // hint.
    if (!host->CanPlay(fUserID, true)) {
      host->StartDialog(u"subscription", {u"resources", u"games"});
      // Checked after the dialog: a room whose game has not started with the own player is closed.
      if (!host->GameStartedWithOwnPlayer())
        host->CloseRoom();
      return;
    }
    if (host->CanPlay(fUserID, false)) {
      host->ToggleViewerOnly(fUserID);
      return;
    }
    host->PlaySound(u"error.ogg", TChatSoundStore::Window);
    fPanel.Announce(fPanel.Lang(u"not_enough_runits", 0), HintLifetime, false);
    return;
  }
  case hkTextMessage:
    fPanel.Announce(GetText(), TextLineLifetime, false);
    return;
  case hkVoiceMessage: {
    // A message still arriving, an empty one, or one whose sender is no longer found cannot be
    // replayed.
    if (!fVoiceComplete || fVoice.empty() || !GetUser())
      return;
    TVoicePlayer* player = host->VoicePlayer(fUserID);
    if (!player)
      return;
    // Pressing the line again while the player is running stops it instead of starting over.
    if (player->Playing()) {
      player->Stop();
      return;
    }
    // The player may still hold parts that SetContent gave it as they came in, so it is reset
    // before the whole message is loaded in one piece.
    player->Reset();
    player->Load(fVoice, true);
    player->Play();
    return;
  }
  case hkChatState: {
    const std::optional<TChatUser> user = GetUser();
    // As on the join line, this asks whether the chat state is known, not whether it is on.
    if (user && room == TChatRoomKind::Game && user->Chat)
      host->ToggleChat(fUserID);
    return;
  }
  default:
    return;
  }
}

// --- TChatPanel: construction --------------------------------------------------------------------

TChatPanel::TChatPanel(TObject* aOwner, std::u16string aName) : TPanel(aOwner, std::move(aName)) {
  SetPositionType(static_cast<int32_t>(TPositionType::Relative));
  TFlexBox& node = *FlexBox();
  node.SetAlignItems(TAlign::Stretch);
  node.SetJustifyContent(TJustify::Center);
  for (TEdge edge : {TEdge::Top, TEdge::Right, TEdge::Bottom, TEdge::Left})
    node.SetPadding(edge, 1);
  // The first child is shown at the bottom: the edit below the history, as chats have it.
  node.SetFlexDirection(TFlexDirection::ColumnReverse);
  node.SetJustifyContent(TJustify::SpaceAround);

  TPanel& toolbar = AddPart<TPanel>(*this, this, u"toolbar");
  // Spare height is shared 1 to 10 with the history: of 110 spare units the toolbar gets 10 and
  // the list 100, subject to the toolbar's minimum height.
  toolbar.SetFlexGrow(1);
  toolbar.SetAlignSelf(static_cast<int32_t>(TAlign::Stretch));
  toolbar.SetMinHeight(30);
  toolbar.FlexBox()->SetFlexDirection(TFlexDirection::Row);

  fEdit = &AddPart<TMessageEdit>(toolbar, *this, &toolbar, u"edit");
  fEdit->SetmaxLength(MaxMessageLength);
  fEdit->SetFlexGrow(1);
  fEdit->SetCaption(Lang(u"message", 0));
  fEdit->onChanged.SetNative([this] { EditChanged(); });
  if (TMenuItem* send = fEdit->Menu()->addItem(u"send", u"enter"))
    send->onClick.SetNative([this] { SendClick(); });

  // A script can destroy single parts, so each one clears its pointer when it goes; the null tests
  // in the handlers rely on this.
  fEdit->onDestroy.SetNative([this] { fEdit = nullptr; });

  fSendButton = &AddPart<TTypeAheadPart<TButton>>(toolbar, *this, &toolbar, u"send");
  fSendButton->onDestroy.SetNative([this] { fSendButton = nullptr; });
  // The edit starts empty; EditChanged enables the button once there is something to send.
  fSendButton->SetEnabled(false);
  fSendButton->SetonClick(Native([this] { SendClick(); }));

  fVoiceButton = &AddPart<TTypeAheadPart<TButton>>(toolbar, *this, &toolbar, u"voice");
  fVoiceButton->onDestroy.SetNative([this] { fVoiceButton = nullptr; });
  fVoiceButton->SetEnabled(SoundInputReady);
  fVoiceButton->SetMinWidth(50);
  // A short click stops a running recording or explains how to record; holding the button starts
  // recording and letting go stops it.
  fVoiceButton->SetonClick(Native([this] { VoiceClick(); }));
  fVoiceButton->onStopLongClick.SetNative([this] { StopVoice(); });
  // Setting the start makes the click timer that tells a long press from a click.
  fVoiceButton->SetonStartLongClick(Native([this] { StartVoice(); }));

  fHistory = &AddPart<TTypeAheadPart<TListView>>(*this, *this, this, u"messages");
  fHistory->addColumns({u""});
  fHistory->SetCaption(Lang(u"_app_history_of_chat", 0));
  fHistory->SetFlexGrow(10);
  fHistory->SetonClick(Native([this] { HistoryClick(); }));
  fHistory->onDestroy.SetNative([this] {
    // Runs while fHistory is still set, so the list lets go of its item pointers before the items
    // are freed. The menu entries belong to this list's menu and are forgotten with it.
    ClearHistory();
    fHistory = nullptr;
    fAddFriendItem = fRemoveFriendItem = fShareRatingItem = fBlockItem = nullptr;
  });
  // Which entries apply depends on the user of the focused line, so the menu is worked out again
  // whenever the focus moves.
  fHistory->OnFocusItem.SetNative([this] { UpdateItemMenu(); });
  TMenuItemList& menu = *fHistory->Menu();
  const auto hiddenItem = [&](const char16_t* name, const char16_t* shortCut,
                              void (TChatPanel::*click)()) {
    TMenuItem* item = menu.addItem(name, shortCut);
    // Entries start hidden and UpdateItemMenu shows those that fit the selected line.
    item->SetVisible(false);
    item->onClick.SetNative([this, click] { (this->*click)(); });
    return item;
  };
  fAddFriendItem = hiddenItem(u"add_to_friend", u"Shift+Enter", &TChatPanel::AddFriendClick);
  fShareRatingItem = hiddenItem(u"sharerating", u"ctrl+r", &TChatPanel::ShareRatingClick);
  fShareRatingItem->SetCaption(MainLang(u"sharerating"));
  fRemoveFriendItem = hiddenItem(u"remove_from_friend", u"del", &TChatPanel::RemoveFriendClick);
  fBlockItem = hiddenItem(u"block_unblock", u"ctrl+b", &TChatPanel::BlockClick);
  fBlockItem->SetCaption(MainLang(u"block_user"));
}

TChatPanel::~TChatPanel() {
  // The children go after this panel: none of their events may reach it any more.
  if (fHistory) {
    // This handler calls ClearHistory, which would use fRows and fItems after they have been
    // destroyed, since the list outlives them.
    fHistory->onDestroy.Clear();
    fHistory->OnFocusItem.Clear();
    fHistory->onClick.Clear();
  }
  if (fEdit) {
    fEdit->onDestroy.Clear();
    fEdit->onChanged.Clear();
  }
  for (TButton* button : {fSendButton, fVoiceButton})
    if (button)
      button->onDestroy.Clear();
  ForgetParts();
  fRows.clear();
  fItems.clear();
}

void TChatPanel::Clear() {
  // A script may clear the panel: its parts go, and the history with the list.
  ForgetParts();
  TPanel::Clear();
}

void TChatPanel::ForgetParts() {
  fEdit = nullptr;
  fHistory = nullptr;
  fSendButton = nullptr;
  fVoiceButton = nullptr;
  fAddFriendItem = nullptr;
  fRemoveFriendItem = nullptr;
  fShareRatingItem = nullptr;
  fBlockItem = nullptr;
}

bool TChatPanel::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TChatPanel") || TPanel::InheritsFrom(className);
}

// --- What the panel asks of its window -----------------------------------------------------------

TChatHost* TChatPanel::Host() const {
  // Null when there is no window or when the window is not a chat host, so callers need a fallback
  // of their own.
  return dynamic_cast<TChatHost*>(Interf());
}

TChatRoomKind TChatPanel::RoomKind() const {
  TChatHost* host = Host();
  return host ? host->ChatRoomKind() : TChatRoomKind::None;
}

bool TChatPanel::IsOwnUser(uint32_t aUserID) const {
  TChatHost* host = Host();
  // Id 0 never counts as the own user, even if the host reports 0 as its own id.
  return host && aUserID != 0 && host->OwnUserID() == aUserID;
}

std::optional<TChatUser> TChatPanel::FindUser(uint32_t aUserID) const {
  TChatHost* host = Host();
  if (!host || host->ChatRoomKind() == TChatRoomKind::None)
    return std::nullopt;
  return host->FindUser(aUserID);
}

uint8_t TChatPanel::OwnRole() const {
  TChatHost* host = Host();
  const std::optional<TChatUser> own = host ? FindUser(host->OwnUserID()) : std::nullopt;
  // An own user who cannot be found has role 0, which keeps the extra details of join lines
  // hidden.
  return own ? own->Role : 0;
}

std::u16string TChatPanel::Lang(std::u16string_view key, int form) const {
  TChatHost* host = Host();
  // Without a host the key itself is shown, so a panel outside a chat window still has captions.
  return host ? host->LangText(TChatLangSource::Room, key, form) : std::u16string(key);
}

std::u16string TChatPanel::MainLang(std::u16string_view key) const {
  TChatHost* host = Host();
  return host ? host->LangText(TChatLangSource::Main, key, 0) : std::u16string(key);
}

void TChatPanel::Announce(const std::u16string& text, int32_t lifetime, bool interrupt) {
  if (TControlInterf* interf = Interf())
    interf->Announcement(text, lifetime, interrupt);
}

void TChatPanel::PlayChatSound(std::u16string_view name) {
  if (TChatHost* host = Host())
    host->PlaySound(name, TChatSoundStore::Main);
}

void TChatPanel::Beep() {
  if (TChatHost* host = Host())
    host->Beep();
}

double TChatPanel::VoicePan(uint32_t aSenderID) {
  TChatHost* host = Host();
  if (!host || host->ChatRoomKind() == TChatRoomKind::None || !host->DistributeVoicePan())
    return 0;
  // The own user never hears itself through a player, so the others share the whole field:
  // counting the own user among them would leave a place empty and push the last sender past
  // the right edge (which falls back to the middle).
  std::vector<uint32_t> others = host->VisibleUserIDs();
  std::erase_if(others, [&](uint32_t id) { return IsOwnUser(id); });
  const auto at = std::find(others.begin(), others.end(), aSenderID);
  const auto c = static_cast<double>(others.size());
  // A single listener stays in the middle; this also keeps the division below from dividing by
  // zero.
  if (at == others.end() || c <= 1)
    return 0;
  // Spreads the senders evenly from -1 to 1: three others get -1, 0 and 1, and five get -1, -0.5,
  // 0, 0.5 and 1.
  return static_cast<double>(at - others.begin()) * 2 / (c - 1) - 1;
}

// --- Lines ---------------------------------------------------------------------------------------

THistoryItem* TChatPanel::Item(int row) const {
  if (!fHistory || row < 0 || row >= fHistory->Count())
    return nullptr;
  const auto at = static_cast<size_t>(row);
  // Scripts can change the list behind the panel's back. A different row count, or another object
  // in this row, shows that the mirror is stale, and it is rebuilt before use.
  if (fRows.size() != static_cast<size_t>(fHistory->Count()) ||
      fRows[at].object != fHistory->objects(row))
    MirrorRows();
  return fRows[at].item;
}

// Matches each row's object to an owned item by address alone, so objects the panel did not make
// are not touched. Their rows get a null item with filler values for kind and user, so readers
// must test the item first.
void TChatPanel::MirrorRows() const {
  fRows.clear();
  for (int row = 0; row < fHistory->Count(); ++row) {
    const TObject* object = fHistory->objects(row);
    const auto found = fItems.find(object);
    THistoryItem* item = found == fItems.end() ? nullptr : found->second.get();
    fRows.push_back({object, item, item ? item->Kind() : hkJoin, item ? item->UserID() : 0});
  }
}

int TChatPanel::AddLine(std::unique_ptr<THistoryItem> item) {
  // Without a list the item is freed on return, and -1 tells callers such as Tell that there is no
  // line.
  if (!fHistory)
    return -1;
  THistoryItem* line = item.get();
  // The item is owned before the list sees its pointer, so anything the list triggers while adding
  // the row can already find it. The bare pointer is taken first because the move empties the
  // unique pointer.
  fItems.emplace(line, std::move(item));
  const int row = fHistory->addItem(Variant(line->GetText()), line);
  // The mirror is extended only if it was exactly one row behind, for example 4 entries against 5
  // rows. Otherwise it stays out of step and the next lookup rebuilds it.
  if (fRows.size() + 1 == static_cast<size_t>(fHistory->Count()))
    fRows.push_back({line, line, line->Kind(), line->UserID()});
  return row;
}

int TChatPanel::AddLine(THistoryKind kind, uint32_t userID, uint32_t toUserID,
                        const std::u16string& content, bool complete) {
  return AddLine(std::make_unique<THistoryItem>(*this, kind, userID, toUserID, content, complete));
}

void TChatPanel::Tell(int row, std::u16string_view sound) {
  // Callers pass on the result of AddLine unchecked, so a line that was not added is silently
  // ignored, sound included.
  if (row < 0)
    return;
  if (!sound.empty())
    PlayChatSound(sound);
  if (THistoryItem* item = Item(row))
    Announce(item->GetText(), LineLifetime, false);
}

bool TChatPanel::Hidden(uint32_t aUserID) {
  const std::optional<TChatUser> user = FindUser(aUserID);
  // An unknown user is not hidden, and the own user's lines remain even while that user is
  // invisible.
  return user && user->Invisible && !IsOwnUser(aUserID);
}

bool TChatPanel::Refused(uint32_t aUserID) {
  return IsBlocked(aUserID) || Hidden(aUserID);
}

int TChatPanel::AddJoinItem(uint32_t aUserID, bool aFlag) {
  // Refused users leave neither a line nor a sound. aFlag governs only the telling; the line is
  // added either way.
  if (Refused(aUserID))
    return -1;
  const int row = AddLine(hkJoin, aUserID, 0, {}, true);
  if (aFlag && IsChatAudible())
    Tell(row, u"user_connected.ogg");
  return row;
}

int TChatPanel::AddLeaveItem(uint32_t aUserID, bool aFlag) {
  // Someone leaving must still be known to the host, or the line could name nobody.
  if (Refused(aUserID) || !FindUser(aUserID))
    return -1;
  const int row = AddLine(hkLeave, aUserID, 0, {}, true);
  if (aFlag && IsChatAudible())
    Tell(row, u"user_disconnected.ogg");
  return row;
}

int TChatPanel::AddPresenceItem(uint32_t aUserID, bool aLeaving) {
  // Unlike the join and leave methods above, this one does not ask whether the user is blocked,
  // and it has no flag to keep the line quiet.
  if (Hidden(aUserID) || (aLeaving && !FindUser(aUserID)))
    return -1;
  const int row = AddLine(aLeaving ? hkLeave : hkJoin, aUserID, 0, {}, true);
  if (IsChatAudible())
    Tell(row, aLeaving ? u"user_disconnected.ogg" : u"user_connected.ogg");
  return row;
}

int TChatPanel::AddViewerItem(uint32_t aUserID, bool aFlag) {
  if (Refused(aUserID))
    return -1;
  const int row = AddLine(hkViewerOnly, aUserID, 0, {}, true);
  if (aFlag && IsChatAudible()) {
    const std::optional<TChatUser> user = FindUser(aUserID);
    // The sound follows the user's present state, the same state the line's text is built from.
    Tell(row, user && IsViewerOnlyUser(*user) ? u"viewer_only_on.ogg" : u"viewer_only_off.ogg");
  }
  return row;
}

int TChatPanel::AddChatStateItem(uint32_t aUserID, bool aFlag) {
  int row = -1;
  // A chat switch is worth a line only if the user already has one after the newest leave line.
  if (!IsBlocked(aUserID) && HasItemSinceLeave(aUserID) && !Hidden(aUserID)) {
    row = AddLine(hkChatState, aUserID, 0, {}, true);
    // The own user hears its own switch even with its chat off.
    if (aFlag && (IsChatAudible() || IsOwnUser(aUserID))) {
      const std::optional<TChatUser> user = FindUser(aUserID);
      Tell(row, !user || IsChatOnUser(*user) ? u"chat_on.ogg" : u"chat_off.ogg");
    }
  }
  // Done whether or not a line was added, since the window's menu entry must match the own state.
  // Host() cannot be null here, because without a host the room kind is None.
  if (IsOwnUser(aUserID) && IsChatRoom(RoomKind()))
    Host()->UpdateChatMenuItem();
  return row;
}

std::u16string TChatPanel::LineText(THistoryKind aKind, uint32_t aUserID) {
  // Uses a temporary item that never enters the history, so asking for a text has no other effect.
  return THistoryItem(*this, aKind, aUserID, 0, {}, true).GetText();
}

int TChatPanel::AddInvisibleItem(uint32_t aUserID, bool aFlag) {
  // The old line goes first, so repeated switching leaves at most one such line. This happens for
  // other users too, who then get no new one.
  DeleteItemsOfKind(hkInvisible, aUserID);
  if (!IsOwnUser(aUserID))
    return -1;
  const int row = AddLine(hkInvisible, aUserID, 0, {}, true);
  if (aFlag && IsChatAudible())
    Tell(row, {});
  return row;
}

int TChatPanel::AddTextMessage(uint32_t aFromUserID, uint32_t aToUserID, bool aFlag,
                               const std::u16string& aText) {
  if (Refused(aFromUserID))
    return -1;
  const int row = AddLine(hkTextMessage, aFromUserID, aToUserID, aText, true);
  if (aFlag && IsChatAudible())
    Tell(row, IsOwnUser(aFromUserID) ? u"message_out.ogg" : u"message_in.ogg");
  return row;
}

int TChatPanel::AddVoiceMessage(uint32_t aFromUserID, uint32_t aToUserID, bool aFlag,
                                bool aComplete, bool aIsNew, const std::u16string& aData) {
  // Applies to later parts as well: blocking a sender in the middle of a message stops the rest
  // from being stored or played.
  if (Refused(aFromUserID))
    return -1;
  if (aIsNew) {
    const int row = AddLine(hkVoiceMessage, aFromUserID, aToUserID, aData, aComplete);
    // Own recordings get a line but no sound or announcement.
    if (aFlag && IsChatAudible() && !IsOwnUser(aFromUserID))
      Tell(row, u"voice_message.ogg");
    return row;
  }
  // Later parts join the sender's newest voice line (to the same addressee when one is given).
  for (int row = fHistory ? fHistory->Count() - 1 : -1; row >= 0; --row) {
    THistoryItem* item = Item(row);
    if (item && item->Kind() == hkVoiceMessage && item->UserID() == aFromUserID &&
        (aToUserID == 0 || item->ToUserID() == aToUserID)) {
      // Only the audio grows; the row and its text stay as they are. If no line matches, the part
      // is discarded and -1 is returned.
      item->SetContent(aData, aComplete);
      return row;
    }
  }
  return -1;
}

// --- State of the panel --------------------------------------------------------------------------

bool TChatPanel::IsChatAudible() {
  TChatHost* host = Host();
  if (!host || host->ChatRoomKind() != TChatRoomKind::Game)
    return true;
  const std::optional<TChatUser> own = FindUser(host->OwnUserID());
  // In a game the own user must be found with a chat state that is known and on; otherwise lines
  // are still added, but quietly.
  return own && own->Chat && *own->Chat;
}

bool TChatPanel::IsBlocked(uint32_t aUserID) {
  TChatHost* host = Host();
  return host && host->ChatRoomKind() != TChatRoomKind::None && host->IsUserBlocked(aUserID);
}

void TChatPanel::SelectFirstItem() {
  // Acts only when nothing is selected, so the user's place in the history is kept.
  if (fHistory && fHistory->Count() > 0 && fHistory->ItemIndex() < 0)
    fHistory->SetItemIndex(0);
}

void TChatPanel::setFocus() {
  // Selecting comes before focusing, so the list already has a current line when the focus
  // arrives.
  SelectFirstItem();
  if (fHistory)
    fHistory->setFocus();
}

TMenuItemList* TChatPanel::Menu() {
  EnsurePopupMenu();
  return TPanel::Menu();
}

void TChatPanel::SetInvisible(bool aInvisible) {
  if (fEdit)
    fEdit->SetEnabled(!aInvisible);
  if (fSendButton)
    fSendButton->SetEnabled(!aInvisible);
  // Without an audio input the voice button stays off, as it was made.
  if (fVoiceButton)
    fVoiceButton->SetEnabled(!aInvisible && SoundInputReady);
}

void TChatPanel::DisablePanel() {
  if (fEdit)
    fEdit->SetreadOnly(true);
  if (fSendButton)
    fSendButton->SetEnabled(false);
  if (fVoiceButton)
    fVoiceButton->SetEnabled(false);
}

void TChatPanel::DeleteItemsOfKind(THistoryKind aKind, uint32_t aUserID) {
  if (!fHistory)
    return;
  fHistory->beginUpdate();
  // Runs from the bottom up: deleting row 3 of 5 moves only row 4, which has been visited already,
  // so no row is skipped.
  for (int row = fHistory->Count() - 1; row >= 0; --row) {
    THistoryItem* item = Item(row);
    if (!item || item->Kind() != aKind || item->UserID() != aUserID)
      continue;
    // The row leaves the list before the item is freed, because the list holds a bare pointer to
    // it.
    fHistory->deleteRow(row);
    // A row a script pointed at the same item must not find it once it is freed.
    for (TRowRef& ref : fRows)
      if (ref.item == item)
        ref.item = nullptr;
    // Removing the same index here keeps the mirror matching the list, so the next Item call need
    // not rebuild it.
    fRows.erase(fRows.begin() + row);
    fItems.erase(item);
  }
  fHistory->endUpdate();
}

bool TChatPanel::HasItemSinceLeave(uint32_t aUserID) {
  if (!fHistory)
    return false;
  if (fRows.size() != static_cast<size_t>(fHistory->Count()))
    MirrorRows();
  // Goes from the newest line back and stops at the first leave line, whoever left. With a join of
  // user 7 followed by a leave of user 9, the answer for user 7 is false.
  for (auto ref = fRows.rbegin(); ref != fRows.rend(); ++ref) {
    // A row without an item carries only filler values, so its kind and user must not be read.
    if (!ref->item)
      continue;
    if (ref->kind == hkLeave)
      return false;
    if (ref->userID == aUserID)
      return true;
  }
  return false;
}

void TChatPanel::ClearHistory() {
  if (fHistory) {
    // Suspending the list's updates makes sense only while the window is alive; during its
    // destruction the list is emptied without it.
    const bool suspend = !(Interf() && Interf()->Destroyed());
    if (suspend)
      fHistory->beginUpdate();
    fHistory->Clear();
    if (suspend)
      fHistory->endUpdate();
  }
  // The items are freed only after the list has dropped its pointers to them. This part also runs
  // with no list, as when the panel was cleared first.
  fRows.clear();
  fItems.clear();
}

bool TChatPanel::StartVoice() {
  TChatHost* host = Host();
  // Fails if a recording is already running, so a second start cannot disturb it.
  if (!host || !IsChatRoom(host->ChatRoomKind()) || host->Recording())
    return false;
  if (!host->StartVoiceRecording(u"*"))
    return false;
  // The caption changes only after the host has really started, so it does not offer to stop a
  // recording that never began.
  if (fVoiceButton)
    fVoiceButton->SetCaption(Lang(u"_app_stop", 0));
  return true;
}

bool TChatPanel::StopVoice() {
  TChatHost* host = Host();
  // The mirror of StartVoice: with nothing to stop it returns false, so a click that has already
  // ended the recording does no harm when the button is let go.
  if (!host || !IsChatRoom(host->ChatRoomKind()) || !host->Recording())
    return false;
  if (!host->StopVoiceRecording())
    return false;
  if (fVoiceButton)
    fVoiceButton->SetCaption(Lang(u"_app_voice", 0));
  return true;
}

void TChatPanel::RealignPanel() {
  Realign();
}

// --- Handlers of the parts -----------------------------------------------------------------------

void TChatPanel::EditChanged() {
  if (!fSendButton || !fEdit)
    return;
  TChatHost* host = Host();
  // A room kind other than None proves that the host is there, so it is used without a test below.
  if (RoomKind() != TChatRoomKind::None) {
    const std::optional<TChatUser> own = FindUser(host->OwnUserID());
    // An invisible own user cannot send, whatever is in the edit.
    if (own && own->Invisible) {
      fSendButton->SetEnabled(false);
      return;
    }
  }
  // Spaces alone do not enable the button, which matches the trimmed test in SendClick.
  fSendButton->SetEnabled(!TrimStr(fEdit->Text()).empty());
}

void TChatPanel::SendClick() {
  TChatHost* host = Host();
  // The button, the edit's menu entry and Enter all come here, and Enter is not held back by a
  // disabled button, so everything is checked again.
  if (!host || !IsChatRoom(host->ChatRoomKind()) || !fEdit)
    return;
  const std::u16string text = fEdit->Text();
  const std::u16string trimmed = TrimStr(text);
  // If the host refuses, the edit keeps its text and the user can try again. The trimmed text is
  // sent, while the own history line shows it as typed.
  if (trimmed.empty() || !host->SendText(trimmed, u"*"))
    return;
  AddTextMessage(host->OwnUserID(), 0, true, text);
  // The emptied edit disables the send button: a button that had the focus would hand it on to
  // the history, whose first line the reader would then read over the line just sent. The user
  // is back where the next message is typed.
  if (fSendButton != nullptr && fSendButton->Obj() != nullptr && fSendButton->Obj()->Focused())
    fEdit->setFocus();
  fEdit->SetText({});
}

bool TChatPanel::TypeAheadKeyPress(char32_t ch) {
  if (!fEdit || !fEdit->Enabled())
    return false;
  // Space stays the button's press; control characters never come as typed ones.
  if (ch == U' ')
    return false;
  // One code point may need two UTF-16 units; going through UTF-8 leaves the splitting to the
  // converter.
  std::string text;
  common::AppendUtf8(text, ch);
  // With the focus moved, the characters typed next reach the edit directly, and the caret set
  // below puts them after this one.
  fEdit->setFocus();
  fEdit->SetText(common::Utf8ToUtf16(text));
  fEdit->SetselectionStart(1);
  return true;
}

void TChatPanel::HistoryClick() {
  // With nothing selected the index is negative, Item returns null and the user hears a beep.
  THistoryItem* item = fHistory ? Item(fHistory->ItemIndex()) : nullptr;
  if (!item) {
    Beep();
    return;
  }
  item->Activate();
}

void TChatPanel::VoiceClick() {
  TChatHost* host = Host();
  if (!host || host->ChatRoomKind() == TChatRoomKind::None)
    return;
  if (host->Recording()) {
    StopVoice();
    return;
  }
  // Nothing is being recorded, so the click was too short to start: the hint says to hold the
  // button, and it interrupts other speech because it answers a key press.
  Announce(host->LangText(TChatLangSource::Global, u"hold_button_for_voice", 0), HintLifetime,
           true);
}

std::optional<TChatUser> TChatPanel::SelectedUser() {
  THistoryItem* item = fHistory ? Item(fHistory->ItemIndex()) : nullptr;
  std::optional<TChatUser> user = item ? item->GetUser() : std::nullopt;
  // A window that gives no account name means the shown one (a language without transliteration).
  if (user && user->AccountName.empty())
    user->AccountName = user->Name;
  return user;
}

void TChatPanel::UpdateItemMenu() {
  // The focus can move while the window is still being built, and after a clear the menu entries
  // are gone; in both cases there is nothing to update.
  if (!Interf() || !Interf()->interfInitialized() || !fAddFriendItem)
    return;
  // The flags start false and every path ends in the setters below, so an entry cannot stay
  // visible from the line focused before.
  bool canAdd = false, isFriend = false, isBlocked = false, show = false;
  TChatHost* host = Host();
  if (host && fEdit && fEdit->Enabled() && host->HasMainInterface() && !host->IsGuestSession()) {
    const std::optional<TChatUser> own = FindUser(host->OwnUserID());
    const bool nameShown = own && own->PublicName && !own->PublicName->empty();
    // When the own user has a non-empty public name, no target is taken and all four entries are
    // hidden.
    const std::optional<TChatUser> user = nameShown ? std::nullopt : SelectedUser();
    if (user && !IsOwnUser(user->ID)) {
      // A shared account has no friend or block state to look up, so only the rating and block
      // entries show, the latter with its previous caption.
      if (!host->IsSharedAccount()) {
        canAdd = host->CanAddFriend(user->AccountName);
        isFriend = host->FriendExists(user->AccountName);
        isBlocked = host->BlocksUser(user->ID, user->AccountName);
        fBlockItem->SetCaption(MainLang(isBlocked ? u"unblock_user" : u"block_user"));
      }
      show = true;
    }
  }
  fAddFriendItem->SetVisible(canAdd && !isBlocked);
  // Setting the enabled state again matters: MenuTarget disables an entry when it is used, and
  // this is where it comes back.
  fAddFriendItem->SetEnabled(canAdd);
  fRemoveFriendItem->SetVisible(isFriend);
  fRemoveFriendItem->SetEnabled(isFriend);
  fShareRatingItem->SetVisible(show);
  fShareRatingItem->SetEnabled(show);
  fBlockItem->SetVisible(show);
  fBlockItem->SetEnabled(show);
}

std::optional<TChatUser> TChatPanel::MenuTarget(TMenuItem* item) {
  if (item)
    item->SetEnabled(false);
  TChatHost* host = Host();
  if (!host || !host->HasMainInterface())
    return std::nullopt;
  std::optional<TChatUser> user = SelectedUser();
  if (!user || IsOwnUser(user->ID))
    return std::nullopt;
  return user;
}

void TChatPanel::FriendRequest(TMenuItem* item,
                               bool (TChatHost::*request)(const std::u16string& name),
                               std::u16string_view sentSound) {
  if (const std::optional<TChatUser> user = MenuTarget(item)) {
    // A returned target proves that the host exists, so Host() is used unchecked, here and in the
    // other menu handlers.
    if ((Host()->*request)(user->AccountName))
      PlayChatSound(sentSound);
    else
      Beep();
  }
}

void TChatPanel::AddFriendClick() {
  FriendRequest(fAddFriendItem, &TChatHost::AddFriend, u"friend_request.ogg");
}

void TChatPanel::RemoveFriendClick() {
  FriendRequest(fRemoveFriendItem, &TChatHost::RemoveFriend, u"friend_offline.ogg");
}

void TChatPanel::ShareRatingClick() {
  if (const std::optional<TChatUser> user = MenuTarget(fShareRatingItem))
    Host()->StartDialog(u"sharerating", {user->AccountName});
}

void TChatPanel::BlockClick() {
  if (const std::optional<TChatUser> user = MenuTarget(fBlockItem)) {
    // Asks for the present state instead of relying on the caption, which may be older than the
    // last change.
    if (!Host()->BlocksUser(user->ID, user->AccountName))
      Host()->BlockUser(user->AccountName);
    else
      Host()->UnblockUser(user->AccountName, user->ID);
  }
}

// --- Scripts -------------------------------------------------------------------------------------

void RegisterChatPanelScript(THtScriptParser& engine) {
  RegisterScriptClass<TChatPanel, TContainer>(u"TChatPanel", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     return std::make_unique<TChatPanel>(owner, std::move(name));
                   })
      .Method(u"setFocus()", [](TChatPanel& p) { p.setFocus(); })
      .Method(u"Menu(): TMenuItemList", [](TChatPanel& p) { return p.Menu(); });
}

std::unique_ptr<TContainer> MakeChatPanel(TContainer& owner, const std::u16string& name) {
  // The caller owns the panel. Unlike AddPart, this does not add it to the owner's children, so
  // that remains for the caller to do.
  return std::make_unique<TChatPanel>(&owner, name);
}

} // namespace qev::client
