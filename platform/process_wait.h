// What the process backends share while they wait for a child and read its output. Internal to
// the platform.
#pragma once

#include <chrono>
#include <string>

namespace qev::platform {

using ProcessClock = std::chrono::steady_clock;

// What a child wrote before it ended is read for at most this long afterwards: a grandchild that
// kept the pipe open must not hold the caller.
inline constexpr std::chrono::milliseconds DrainBound{1000};

// Now plus `timeout`, saturating, so that Process::NoTimeout never overflows.
ProcessClock::time_point DeadlineAfter(std::chrono::milliseconds timeout);
// Milliseconds left until `deadline`, from 0 to a minute (a longer wait is taken in rounds).
long MillisecondsUntil(ProcessClock::time_point deadline);
// Appends what fits under Process::MaxCollected and drops the rest.
void AppendCollected(std::string& into, const char* data, std::size_t count);

} // namespace qev::platform
