// A user's quotas: five counters (daily games, monthly games, transfers, renames, invisibility
// caps) that the service updates, with guarded change events, and their text and stream forms.
#pragma once

#include "client/scripter/htscriptparse.values.h"

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qev::client {

struct ByteStream;
class THtScriptParser;

// A handler of a user's notify events (sender: the user). Its code identifies it (a script
// routine, a host routine), so that assigning the same handler again is recognised; a handler
// without a code is never the same as another.
struct TUserNotifyEvent {
  std::function<void(TObject& sender)> fHandler;
  const void* fCode = nullptr;
  explicit operator bool() const { return static_cast<bool>(fHandler); }
  bool Same(const TUserNotifyEvent& other) const {
    return fCode != nullptr && fCode == other.fCode;
  }
};

// A second, different handler given to a guarded event.
class ENoRights : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum class TNilHandler : uint8_t { Clears, IsIgnored };

// Assigns to a guarded event: it takes a handler when none is set or when it is the same one, and
// refuses another with `refusal`. What nil does differs between the events' owners.
void AssignGuarded(TUserNotifyEvent& slot, TUserNotifyEvent handler, TNilHandler nil,
                   const char* refusal);

enum TResourceCounter : uint8_t {
  rcDailyGames,
  rcMonthlyGames,
  rcMonthlyTransfers,
  rcMonthlyRenames,
  rcMonthlyCaps,
};
constexpr int ResourceCounterCount = 5;
// 65535 in a counter means unlimited.
constexpr uint16_t UnlimitedCount = 65535;

class TResources : public TObject {
public:
  explicit TResources(TObject* owner) : fOwner(owner) {}
  std::u16string ClassName() const override { return u"TResources"; }

  std::u16string toString() const;
  void setValue(std::u16string_view text);
  void ValueToZero() { fCounters.fill(0); }
  void readFromStream(ByteStream& stream);
  void writeToStream(ByteStream& stream) const;
  uint16_t DecMCaps();

  uint16_t Counter(TResourceCounter which) const { return fCounters[which]; }
  // Stores a new value and fires its event with the owner as sender; an equal value does nothing.
  void SetCounter(TResourceCounter which, uint16_t value);
  const TUserNotifyEvent& Event(TResourceCounter which) const { return fEvents[which]; }
  void SetEvent(TResourceCounter which, TUserNotifyEvent handler);

  uint16_t dailyGames() const { return fCounters[rcDailyGames]; }
  uint16_t monthlyGames() const { return fCounters[rcMonthlyGames]; }
  uint16_t monthlyTransfers() const { return fCounters[rcMonthlyTransfers]; }
  uint16_t monthlyRenames() const { return fCounters[rcMonthlyRenames]; }
  uint16_t monthlyCaps() const { return fCounters[rcMonthlyCaps]; }

private:
  TObject* fOwner;
  std::array<uint16_t, ResourceCounterCount> fCounters{};
  std::array<TUserNotifyEvent, ResourceCounterCount> fEvents{};
};

} // namespace qev::client
