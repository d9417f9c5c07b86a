// The game window's turns: the turn timer and its time-out text, rushing a sleeping player, the
// bot timer and its replies, draw offers, the guards around the local user's moves and the close
// query.
#include "client/rooms/Interf.gameroom.h"

namespace qev::client {

uint32_t TGameRoomInterf::TimeoutSeconds() {
  return DefaultTurnTimeoutMs / 1000;
}

void TGameRoomInterf::StartTurnTimer(uint32_t /*elapsed*/, bool /*announce*/) {}

void TGameRoomInterf::TurnTimeout() {}

std::u16string TGameRoomInterf::TimeoutText(bool /*mode*/, bool& defeat) {
  defeat = false;
  return {};
}

void TGameRoomInterf::Rush() {}

void TGameRoomInterf::BotTimerTick() {}

void TGameRoomInterf::BotReply(const std::u16string& /*reply*/) {}

void TGameRoomInterf::ApplyBotTimerRule() {}

void TGameRoomInterf::OfferDraw(TObject* /*sender*/) {}

void TGameRoomInterf::ShowDrawAcceptance(bool /*offered*/) {}

void TGameRoomInterf::UpdateDrawItem() {}

void TGameRoomInterf::GameCloseQuery(bool& canClose) {
  canClose = true;
}

bool TGameRoomInterf::synchPrepare(bool resetchangeflag) {
  return TChatRoomInterf::synchPrepare(resetchangeflag);
}

bool TGameRoomInterf::synchDone(bool synchd) {
  return TChatRoomInterf::synchDone(synchd);
}

} // namespace qev::client
