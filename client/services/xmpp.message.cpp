// Reading chat messages off the stream: the stanza's type, sender, body and delay stamp, and the
// cleaning that keeps another account's text from reaching a user's ears as anything but words.
#include "client/services/xmpp.message.h"

#include "client/services/xmpp.types.h"
#include "common/utf.h"

#include <chrono>
#include <pugixml.hpp>

namespace qev::client {

namespace {

constexpr std::string_view DelayNamespace = "urn:xmpp:delay";
constexpr std::string_view LegacyDelayNamespace = "jabber:x:delay";
constexpr char32_t MalformedMark = 0xFFFD;
constexpr std::string_view MessageCutMark = "\xE2\x80\xA6"; // "…"

// Control characters, line and paragraph breaks and blanks: what a speech engine would read
// out as a code, or what would break the one line a status bar shows.
bool IsSpokenAsBlank(char32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// `count` decimal digits at `at` (moved past them).
std::optional<int> StampDigits(std::string_view text, size_t& at, size_t count) {
  if (text.size() - at < count) {
    return std::nullopt;
  }
  int value = 0;
  for (size_t end = at + count; at < end; ++at) {
    if (text[at] < '0' || text[at] > '9') {
      return std::nullopt;
    }
    value = value * 10 + (text[at] - '0');
  }
  return value;
}

bool SkipStampChar(std::string_view text, size_t& at, char expected) {
  if (at >= text.size() || text[at] != expected) {
    return false;
  }
  ++at;
  return true;
}

// The zone of a stamp at `at`, as minutes east of UTC: "Z", "+hh:mm" or "-hh:mm".
std::optional<int> StampZoneMinutes(std::string_view text, size_t& at) {
  if (SkipStampChar(text, at, 'Z')) {
    return 0;
  }
  int sign = 1;
  if (!SkipStampChar(text, at, '+')) {
    if (!SkipStampChar(text, at, '-')) {
      return std::nullopt;
    }
    sign = -1;
  }
  std::optional<int> hours = StampDigits(text, at, 2);
  if (!hours || !SkipStampChar(text, at, ':')) {
    return std::nullopt;
  }
  std::optional<int> minutes = StampDigits(text, at, 2);
  if (!minutes || *hours > 23 || *minutes > 59) {
    return std::nullopt;
  }
  return sign * (*hours * 60 + *minutes);
}

std::string DelayStampOf(const pugi::xml_node& message) {
  for (const auto& [name, xmlns] :
       {std::pair{"delay", DelayNamespace}, std::pair{"x", LegacyDelayNamespace}}) {
    for (pugi::xml_node delay : message.children(name)) {
      if (delay.attribute("xmlns").value() == xmlns) {
        return delay.attribute("stamp").value();
      }
    }
  }
  return {};
}

// The whole text of an element: its text and CDATA parts, joined.
std::string BodyTextOf(const pugi::xml_node& node) {
  std::string text;
  for (pugi::xml_node part : node.children()) {
    if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) {
      text += part.value();
    }
  }
  return text;
}

} // namespace

std::string CleanMessageBody(std::string_view body) {
  std::string out;
  size_t characters = 0;
  bool blank = false;
  for (size_t at = 0; at < body.size();) {
    const common::TUtf8Char c = common::DecodeUtf8(body, at);
    at += c.Length;
    const char32_t code = c.Valid ? c.CodePoint : MalformedMark;
    if (IsSpokenAsBlank(code)) {
      blank = !out.empty();
      continue;
    }
    if (characters + (blank ? 2 : 1) > MaxMessageLength) {
      out += MessageCutMark;
      break;
    }
    if (blank) {
      out += ' ';
      ++characters;
      blank = false;
    }
    common::AppendUtf8(out, code);
    ++characters;
  }
  return out;
}

std::optional<platform::WallTime> ParseDelayStamp(std::string_view stamp) {
  using namespace std::chrono;
  stamp = TrimText(stamp);
  size_t at = 0;
  const std::optional<int> year = StampDigits(stamp, at, 4);
  // The older form writes the date without dashes.
  const bool legacy = at < stamp.size() && stamp[at] != '-';
  if (!year || (!legacy && !SkipStampChar(stamp, at, '-'))) {
    return std::nullopt;
  }
  const std::optional<int> month = StampDigits(stamp, at, 2);
  if (!month || (!legacy && !SkipStampChar(stamp, at, '-'))) {
    return std::nullopt;
  }
  const std::optional<int> day = StampDigits(stamp, at, 2);
  if (!day || !SkipStampChar(stamp, at, 'T')) {
    return std::nullopt;
  }
  const std::optional<int> hour = StampDigits(stamp, at, 2);
  if (!hour || !SkipStampChar(stamp, at, ':')) {
    return std::nullopt;
  }
  const std::optional<int> minute = StampDigits(stamp, at, 2);
  if (!minute || !SkipStampChar(stamp, at, ':')) {
    return std::nullopt;
  }
  const std::optional<int> second = StampDigits(stamp, at, 2);
  if (!second) {
    return std::nullopt;
  }
  std::optional<int> zone = 0;
  if (!legacy) {
    // Fractions of a second say nothing a user is told.
    if (SkipStampChar(stamp, at, '.')) {
      const size_t first = at;
      while (at < stamp.size() && stamp[at] >= '0' && stamp[at] <= '9') {
        ++at;
      }
      if (at == first) {
        return std::nullopt;
      }
    }
    zone = StampZoneMinutes(stamp, at);
  }
  const year_month_day date{std::chrono::year{*year},
                            std::chrono::month{static_cast<unsigned>(*month)},
                            std::chrono::day{static_cast<unsigned>(*day)}};
  // A leap second (60) is allowed by the format. The years are those the clock's time can hold
  // (its nanoseconds reach some 290 years either side of 1970); no message was sent before 1970.
  if (!zone || at != stamp.size() || !date.ok() || *year < 1970 || *year > 2200 || *hour > 23 ||
      *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  const sys_seconds time =
      sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) - minutes(*zone);
  return time_point_cast<platform::WallTime::duration>(time);
}

std::optional<TXmppMessage> ReadChatMessage(const pugi::xml_node& message) {
  if (MessageTypeFromText(message.attribute("type").value()) != mtChat) {
    return std::nullopt;
  }
  pugi::xml_node body = message.child("body");
  if (!body) {
    return std::nullopt;
  }
  TXmppMessage read;
  read.Body = CleanMessageBody(BodyTextOf(body));
  if (read.Body.empty()) {
    return std::nullopt;
  }
  read.From = message.attribute("from").value();
  if (const std::string stamp = DelayStampOf(message); !stamp.empty()) {
    read.Sent = ParseDelayStamp(stamp);
  }
  return read;
}

} // namespace qev::client
