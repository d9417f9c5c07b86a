// Quota counters: the dotted text the service sends, the stream form of user records, and the
// guarded events that only the first handler may hold.
#include "client/services/userres.h"

#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/services/rating.h"

namespace qev::client {

namespace {

// Applies new values to the five quota counters and tells their handlers. Dotted text and stream
// records both end in SetCounter, which stores a value before it calls that counter's handler, so
// one update can fire several events, in counter order. Handlers enter through SetEvent and
// AssignGuarded, where the first one keeps its slot. The refusal texts are indexed by
// TResourceCounter, so the two must keep the same order.
const char* const EventRefusals[ResourceCounterCount] = {
    "No rights to change TResources.OnDailyGamesChanged property!",
    "No rights to change TResources.OnMonthlyGamesChanged property!",
    "No rights to change TResources.OnMonthlyTransfersChanged property!",
    "No rights to change TResources.OnMonthlyRenamesChanged property!",
    "No rights to change TResources.OnMonthlyCapsChanged property!",
};

} // namespace

void AssignGuarded(TUserNotifyEvent& slot, TUserNotifyEvent handler, TNilHandler nil,
                   const char* refusal) {
  // Nil is settled before the guard, so Clears empties the slot whoever holds it, and IsIgnored
  // leaves it alone.
  if (!handler) {
    if (nil == TNilHandler::Clears)
      slot = {};
    return;
  }
  if (slot && !slot.Same(handler))
    throw ENoRights(refusal);
  slot = std::move(handler);
}

std::u16string TResources::toString() const {
  std::u16string s;
  for (size_t i = 0; i < fCounters.size(); ++i) {
    if (i > 0)
      s += u".";
    s += IntToText(fCounters[i]);
  }
  return s;
}

// Missing fields become 0, while a dash or an unusable number keeps the old value: "5.*.-" sets 5
// and 65535, keeps the transfers and zeroes the last two.
void TResources::setValue(std::u16string_view text) {
  const StringArray fields = Explode(u".", text);
  for (int i = 0; i < ResourceCounterCount; ++i) {
    const auto which = static_cast<TResourceCounter>(i);
    uint16_t value = 0;
    if (static_cast<size_t>(i) < fields.size()) {
      const std::u16string field = TrimStr(fields[static_cast<size_t>(i)]);
      value = fCounters[which];
      if (field == u"*") {
        value = UnlimitedCount;
      } else if (field != u"-") {
        // A number that a counter cannot hold is no number for it either.
        auto number = TryTextToInt64(field);
        if (number && *number >= 0 && *number <= UnlimitedCount)
          value = static_cast<uint16_t>(*number);
      }
    }
    SetCounter(which, value);
  }
}

void TResources::readFromStream(ByteStream& stream) {
  const uint8_t length = ReadRecordByte(stream);
  // A counter is read when both its bytes lie within length: 4 reads two counters and leaves the
  // other three unchanged.
  for (int i = 0; i < ResourceCounterCount; ++i)
    if (length > 2 * i + 1)
      SetCounter(static_cast<TResourceCounter>(i), ReadRecordWord(stream));
  if (length > 10) {
    // Bytes past the ten known ones are skipped, so the next reader starts behind this record.
    const size_t skip = length - 10u;
    if (stream.Remaining() < skip)
      throw EUserRecordError("the user record ends inside the quota counters");
    stream.fPosition += skip;
  }
}

void TResources::writeToStream(ByteStream& stream) const {
  WriteRecordByte(stream, 10);
  for (uint16_t value : fCounters)
    WriteRecordWord(stream, value);
}

// Writes the counter directly, so no event fires; 0 and values from 255 up, unlimited included,
// stay.
uint16_t TResources::DecMCaps() {
  uint16_t& caps = fCounters[rcMonthlyCaps];
  if (caps > 0 && caps < 255)
    --caps;
  return caps;
}

void TResources::SetCounter(TResourceCounter which, uint16_t value) {
  if (fCounters[which] == value)
    return;
  fCounters[which] = value;
  if (!fEvents[which] || !fOwner)
    return;
  auto handler = fEvents[which].fHandler; // the handler may replace itself
  handler(*fOwner);
}

void TResources::SetEvent(TResourceCounter which, TUserNotifyEvent handler) {
  AssignGuarded(fEvents[which], std::move(handler), TNilHandler::Clears, EventRefusals[which]);
}

} // namespace qev::client
