// The chat panel and its history lines.
#include "client/cross_controls/CC.chatpanel.h"

namespace qev::client {

THistoryItem::THistoryItem(TChatPanel& aPanel, THistoryKind aKind, uint32_t aUserID,
                           uint32_t aToUserID, const std::u16string& aContent, bool aComplete)
    : fPanel(aPanel), fKind(aKind), fUserID(aUserID), fToUserID(aToUserID),
      fVoiceComplete(aComplete) {
  SetContent(aContent, aComplete);
}

THistoryItem::~THistoryItem() = default;

std::u16string THistoryItem::GetText() { return fText; }
void THistoryItem::SetContent(const std::u16string& aContent, bool) { fText = aContent; }
void THistoryItem::Activate() {}
std::optional<TChatUser> THistoryItem::GetUser() { return std::nullopt; }
std::u16string THistoryItem::GetUserName() { return {}; }
int THistoryItem::GetForm() { return 0; }
bool THistoryItem::IsViewerOnly() { return false; }
bool THistoryItem::IsChatOn() { return true; }
bool THistoryItem::IsInvisible() { return false; }

TChatPanel::TChatPanel(TObject* aOwner, std::u16string aName) : TPanel(aOwner, std::move(aName)) {}
TChatPanel::~TChatPanel() = default;
bool TChatPanel::InheritsFrom(std::u16string_view className) const {
  return className == u"TChatPanel" || TPanel::InheritsFrom(className);
}
void TChatPanel::setFocus() { TPanel::setFocus(); }
TMenuItemList* TChatPanel::Menu() { return TPanel::Menu(); }
int TChatPanel::AddJoinItem(uint32_t, bool) { return -1; }
int TChatPanel::AddLeaveItem(uint32_t, bool) { return -1; }
int TChatPanel::AddPresenceItem(uint32_t, bool) { return -1; }
int TChatPanel::AddViewerItem(uint32_t, bool) { return -1; }
int TChatPanel::AddChatStateItem(uint32_t, bool) { return -1; }
int TChatPanel::AddInvisibleItem(uint32_t, bool) { return -1; }
int TChatPanel::AddTextMessage(uint32_t, uint32_t, bool, const std::u16string&) { return -1; }
int TChatPanel::AddVoiceMessage(uint32_t, uint32_t, bool, bool, bool, const std::u16string&) {
  return -1;
}
bool TChatPanel::IsChatAudible() { return true; }
bool TChatPanel::IsBlocked(uint32_t) { return false; }
void TChatPanel::SelectFirstItem() {}
void TChatPanel::SetInvisible(bool) {}
void TChatPanel::DisablePanel() {}
void TChatPanel::DeleteItemsOfKind(THistoryKind, uint32_t) {}
bool TChatPanel::HasItemSinceLeave(uint32_t) { return false; }
void TChatPanel::ClearHistory() {}
bool TChatPanel::StartVoice() { return false; }
bool TChatPanel::StopVoice() { return false; }
void TChatPanel::RealignPanel() { Realign(); }
TChatHost* TChatPanel::Host() const { return dynamic_cast<TChatHost*>(Interf()); }
THistoryItem* TChatPanel::Item(int) const { return nullptr; }
void TChatPanel::EditChanged() {}
void TChatPanel::SendClick() {}
bool TChatPanel::TypeAheadKeyPress(char16_t) { return false; }
void TChatPanel::HistoryClick() {}
void TChatPanel::VoiceClick() {}
void TChatPanel::UpdateItemMenu() {}
void TChatPanel::AddFriendClick() {}
void TChatPanel::RemoveFriendClick() {}
void TChatPanel::ShareRatingClick() {}
void TChatPanel::BlockClick() {}

void RegisterChatPanelScript(THtScriptParser&) {}

std::unique_ptr<TContainer> MakeChatPanel(TContainer& owner, const std::u16string& name) {
  return std::make_unique<TChatPanel>(&owner, name);
}

} // namespace qev::client
