// The names the XMPP session, its roster and the request queue share: connection states,
// presences, subscriptions, message types, and their text forms on the wire.
#pragma once

#include <string>
#include <string_view>

namespace qev::client {

enum TXMPPReadyState {
  rsOffline,
  rsConnecting,
  rsAuthorization,
  rsOnline,
  rsUnauthorization,
  rsDisconnecting
};
enum TXMPPPresence { psOffline, psAway, psChat, psDnd, psXa, psSite };
enum TXMPPPresenceType {
  ptNone,
  ptUnavailable,
  ptSubscribe,
  ptSubscribed,
  ptUnsubscribe,
  ptUnsubscribed,
  ptProbe,
  ptError
};
enum TXMPPSubscribe { csNone, csTo, csFrom, csBoth, csRemove };
enum TXMPPRosterChangeType { rctNone, rctSubscribe, rctPresence };
enum TXMPPMessageType { mtNone, mtNormal, mtChat, mtGroupChat, mtHeadline, mtError };

TXMPPSubscribe SubscribeFromText(std::string_view text);
TXMPPPresenceType PresenceTypeFromText(std::string_view text);
TXMPPPresence PresenceFromShow(std::string_view text);
std::string ShowText(TXMPPPresence presence);
std::string PresenceTypeText(TXMPPPresenceType type);
// A message's type attribute; a message without one is a normal message, and a type nobody
// defined reads as mtNone.
TXMPPMessageType MessageTypeFromText(std::string_view text);

// Blanks (space, tab, CR, LF and the other control characters) cut from both ends.
std::string_view TrimText(std::string_view text);

} // namespace qev::client
