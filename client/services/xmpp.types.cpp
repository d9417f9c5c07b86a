// Text forms of the session's presences, subscriptions and message types.
#include "client/services/xmpp.types.h"

#include <array>
#include <utility>

namespace qev::client {

namespace {

// csNone has no entry: "none", an empty text and an unknown word all reach it through the fallback
// of SubscribeFromText.
constexpr std::array<std::pair<std::string_view, TXMPPSubscribe>, 4> SubscribeNames = {
    {{"to", csTo}, {"from", csFrom}, {"both", csBoth}, {"remove", csRemove}}};
// A name's position is the numeric value of its TXMPPPresenceType, so both must keep the same
// order: "subscribe" stands at 2, which is ptSubscribe.
constexpr std::array<std::string_view, 8> PresenceTypeNames = {
    "none",        "unavailable",  "subscribe", "subscribed",
    "unsubscribe", "unsubscribed", "probe",     "error"};
constexpr std::array<std::pair<std::string_view, TXMPPPresence>, 4> ShowNames = {
    {{"away", psAway}, {"chat", psChat}, {"dnd", psDnd}, {"xa", psXa}}};
constexpr std::array<std::pair<std::string_view, TXMPPMessageType>, 5> MessageTypeNames = {
    {{"normal", mtNormal},
     {"chat", mtChat},
     {"groupchat", mtGroupChat},
     {"headline", mtHeadline},
     {"error", mtError}}};

} // namespace

TXMPPSubscribe SubscribeFromText(std::string_view text) {
  for (const auto& [name, value] : SubscribeNames) {
    if (text == name) {
      return value;
    }
  }
  return csNone;
}

TXMPPPresenceType PresenceTypeFromText(std::string_view text) {
  for (size_t i = 1; i < PresenceTypeNames.size(); ++i) {
    if (text == PresenceTypeNames[i]) {
      return static_cast<TXMPPPresenceType>(i);
    }
  }
  return ptNone;
}

TXMPPPresence PresenceFromShow(std::string_view text) {
  for (const auto& [name, value] : ShowNames) {
    if (text == name) {
      return value;
    }
  }
  // Reached for an unknown show and for an empty one alike; the result alone does not tell them
  // apart.
  return psOffline;
}

std::string ShowText(TXMPPPresence presence) {
  for (const auto& [name, value] : ShowNames) {
    if (presence == value) {
      return std::string(name);
    }
  }
  // psOffline and psSite have no entry in ShowNames and end here.
  return "none";
}

std::string PresenceTypeText(TXMPPPresenceType type) {
  if (type < ptSubscribe || type > ptError) {
    return "none";
  }
  return std::string(PresenceTypeNames[type]);
}

TXMPPMessageType MessageTypeFromText(std::string_view text) {
  if (text.empty()) {
    return mtNormal;
  }
  for (const auto& [name, value] : MessageTypeNames) {
    if (text == name) {
      return value;
    }
  }
  return mtNone;
}

std::string_view TrimText(std::string_view text) {
  size_t from = 0;
  // Without the cast a UTF-8 byte above 0x7F is negative where char is signed, and would be cut as
  // a blank.
  while (from < text.size() && static_cast<unsigned char>(text[from]) <= ' ') {
    ++from;
  }
  size_t to = text.size();
  // Stopping at from makes a text of nothing but blanks come out empty, and keeps to - 1 from
  // wrapping below zero.
  while (to > from && static_cast<unsigned char>(text[to - 1]) <= ' ') {
    --to;
  }
  return text.substr(from, to - from);
}

} // namespace qev::client
