// The front door of the client library: what its three exports do (the thin shared library
// qevAr.exports.cpp calls these and lets nothing escape), the host's callback, and the
// registration of every unit's script-visible names with the script engine at the library's
// initialisation.
#pragma once

#include "client/cross_controls/CC.container.factories.h"
#include "client/shell/glob.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qev::client {

class THtScriptParser;

// One unit's registration with the global script engine.
struct TUnitRegistration {
  std::string_view Unit;
  std::function<void(THtScriptParser& engine)> Register;
};

// What the layers above the shell give the library (the shared library's own source joins
// them): their units' registrations, in their order, the panels the toolkit's factories make for
// them, and the main interface.
struct TClientLibraryServices {
  std::vector<TUnitRegistration> UpperUnits;
  TPanelMakers PanelMakers;
  TMainInterfaceFactory MakeMainInterface;
};

// Every unit's registration, in the fixed order they run (docs/client-shell.md); the layers
// above the shell come last, in the order given.
std::vector<TUnitRegistration> UnitRegistrations(const TClientLibraryServices& services);
// Runs them once per process; false when one failed (its error is logged). Later calls return
// the first outcome.
bool RegisterUnits(const TClientLibraryServices& services);
// Hands them to the global engine to run at its first use (a start, or anything that would
// make the script library): loading the library into the host pays for none of them. The
// services must outlive that use.
void RegisterUnitsOnFirstUse(const TClientLibraryServices& services);

// The three exports. Texts are copied before anything else; nothing is thrown out of them.
bool ClientInitialize(const TClientLibraryServices& services, TClientCallback callback,
                      const char16_t* rootFolder, const char16_t* configFolder,
                      const char16_t* logsFolder, const char16_t* tempFolder);
bool ClientStart(const char16_t* languageCode, const char16_t* mainInterfaceName,
                 const char16_t* startParameters);
bool ClientStop();

// Returns once the thread the initialisation started to prepare the first start (the script
// engine's library and registrations, the font) has ended; at once when there is none.
void AwaitPreparation();

// The host's callback (op 3 runs a REAPER command by name or number); false without one or when
// it raised.
bool CallHost(int32_t op, std::u16string_view text);

// How long a start waits, serving their synchronous calls, for the threads the client started to
// end before it returns.
inline constexpr std::chrono::seconds ThreadsEndBound{10};

// What a start leaves: the runtime it ran on and the main form are gone, and so is every thread.
// Tests read it.
struct TStartReport {
  bool ThreadsEnded = true;
};
const TStartReport& LastStartReport();

} // namespace qev::client
