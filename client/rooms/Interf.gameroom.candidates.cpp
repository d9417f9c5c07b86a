// The manager's candidate screen: the list of users who may play and of bots, its keys and marks,
// the buttons, the texts of the player counts and the fee, and the start of a game from the
// marked entries.
#include "client/rooms/Interf.gameroom.h"

namespace qev::client {

void TGameRoomInterf::BuildCandidates() {}

void TGameRoomInterf::AddCandidate(TUser& /*user*/) {}

void TGameRoomInterf::RemoveCandidate(TUser& /*user*/) {}

void TGameRoomInterf::CandidateMarked(int /*row*/) {}

void TGameRoomInterf::CandidateClick() {}

void TGameRoomInterf::SelectAllCandidates() {}

void TGameRoomInterf::MoveCandidate(int /*step*/) {}

void TGameRoomInterf::InviteFriends() {}

void TGameRoomInterf::AddBot() {}

void TGameRoomInterf::UpdateStartButton() {}

void TGameRoomInterf::StartGame() {}

void TGameRoomInterf::RebuildWaitingView() {}

std::u16string TGameRoomInterf::PlayerCountText() {
  return {};
}

std::u16string TGameRoomInterf::FeeText() {
  return {};
}

std::u16string TGameRoomInterf::CandidatesPrompt() {
  return {};
}

void TGameRoomInterf::MakeBotUser(int /*k*/, std::u16string& name, int& gender) {
  name.clear();
  gender = 0;
}

int TGameRoomInterf::CandidateRow(const TUser& /*user*/) const {
  return -1;
}

bool TGameRoomInterf::CandidateIsBot(int /*row*/) const {
  return false;
}

void TGameRoomInterf::AnnounceStatusBar() {
  TChatRoomInterf::AnnounceStatusBar();
}

void TGameRoomInterf::Announcement(const std::u16string& aText, int32_t aLifetime, bool aInterupt) {
  TChatRoomInterf::Announcement(aText, aLifetime, aInterupt);
}

bool TGameRoomInterf::isStart() {
  return false;
}

} // namespace qev::client
