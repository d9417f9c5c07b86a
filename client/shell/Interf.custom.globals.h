// The scripting vocabulary every interface's script sees: the constants and the global functions
// for texts, arrays, dates, language forms, files, game data and the main interface, registered
// with the global script engine before the first window exists, and the one pseudo-random
// generator of the process that shuffles, dice, chess starts and bot names draw from.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <span>
#include <string_view>

namespace qev::platform {
class Clock;
}

namespace qev::client {

class THtScriptParser;

// --- The process's pseudo-random generator ----------------------------------------------------

// One generator for the whole client, seeded once; tests seed it to repeat a run. Game engines'
// worker threads draw from it too, hence the lock.
class TProcessRandom {
public:
  // Seeds it (again): the numbers from here on repeat for the same seed.
  void Seed(uint32_t seed);
  // Seeds it from the clock unless it has been seeded already.
  void SeedOnce(const platform::Clock& clock);
  // A number from 0 to range - 1; 0 for a range below 2.
  uint32_t Below(uint32_t range);
  // aCount such numbers into aOut under one lock: long runs of draws (a deck's shuffle) do not
  // pay for the lock on each.
  void Below(uint32_t range, uint32_t* aOut, size_t aCount);

private:
  std::mutex fLock;
  std::mt19937 fEngine;
  bool fSeeded = false;
};
TProcessRandom& ProcessRandom();

// --- The registration -------------------------------------------------------------------------

// A global function that takes the raw arguments: the name scripts call it by (any case), the
// declaration text shown to script authors (not parsed), and the most arguments a call may give
// (-1: any).
struct TGlobalFunctionInfo {
  std::u16string_view Name;
  std::u16string_view Declaration;
  int MaxCount;
};
// Every such function, in registration order.
std::span<const TGlobalFunctionInfo> InterfaceGlobalFunctions();
// The declarations of the typed global functions this unit registers itself; the toolkit's
// system routines (openUrl, openFile, getVersion, getBitDepth, ShowMessage, ShowMessageErr)
// come with their own unit and are not registered twice.
std::span<const std::u16string_view> InterfaceTypedFunctions();

// Registers the constants, the functions above and the typed ones with `engine`, and seeds the
// generator from the clock (when nothing seeded it before). Once per engine.
void RegisterInterfaceGlobals(THtScriptParser& engine, const platform::Clock& clock);
// The same on the real clock: the registration the library's initialisation runs.
void RegisterInterfaceGlobalsScript(THtScriptParser& engine);

} // namespace qev::client
