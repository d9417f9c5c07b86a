// The scripting vocabulary every interface's script sees: the constants and the global functions
// for texts, arrays, dates, language forms, files, game data and the main interface, registered
// with the global script engine before the first window exists, and the one pseudo-random
// generator of the process that shuffles, dice, chess starts and bot names draw from.
#pragma once

#include "common/random.h"

#include <array>
#include <cstddef>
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

// A small fast generator (splitmix64) for a run of many draws that a seed repeats (tests), or
// the system's cryptographic generator, read a buffer at a time (`Secure`).
class TRandomStream {
public:
  explicit TRandomStream(uint64_t seed) : fState(seed) {}
  static TRandomStream Secure() {
    TRandomStream stream(0);
    stream.fSecure = true;
    stream.fUsed = stream.fBuffer.size();
    return stream;
  }
  // A number from 0 to range - 1; 0 for a range below 2. Multiply and shift, drawing again
  // only in the rare case that would favour some numbers: uniform, with a division only then.
  uint32_t Below(uint32_t range) {
    if (range < 2)
      return 0;
    uint64_t product = static_cast<uint64_t>(Next()) * range;
    if (static_cast<uint32_t>(product) < range) {
      const uint32_t threshold = static_cast<uint32_t>(-range) % range;
      while (static_cast<uint32_t>(product) < threshold)
        product = static_cast<uint64_t>(Next()) * range;
    }
    return static_cast<uint32_t>(product >> 32);
  }

private:
  uint32_t Next() {
    if (fSecure) {
      if (fUsed == fBuffer.size()) {
        // Without the system's generator (no such system is known) the draws go on from the
        // device the standard library reads, rather than stop a game.
        if (!common::SecureRandomBytes(fBuffer.data(), sizeof fBuffer))
          for (uint32_t& word : fBuffer)
            word = std::random_device{}();
        fUsed = 0;
      }
      return fBuffer[fUsed++];
    }
    uint64_t z = (fState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }
  uint64_t fState;
  bool fSecure = false;
  std::array<uint32_t, 32> fBuffer{};
  size_t fUsed = 0;
};

// One generator for the whole client: the system's cryptographic generator, so that nobody can
// foresee the dice and shuffles of a served game from the clock or from draws seen; tests seed
// it to repeat a run. Game engines' worker threads draw from it too, hence the lock.
class TProcessRandom {
public:
  // Seeds it (again): the numbers from here on repeat for the same seed.
  void Seed(uint32_t seed);
  // A number from 0 to range - 1; 0 for a range below 2.
  uint32_t Below(uint32_t range);
  // A stream of its own for one long run of draws on one thread (a deck's shuffle), seeded from
  // this generator: the run repeats with the seed and pays for the lock once.
  TRandomStream Stream();

private:
  std::mutex fLock;
  std::mt19937 fEngine;
  bool fSeeded = false; // by a test: the seeded engine, else the system's generator
  TRandomStream fSecure = TRandomStream::Secure();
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
