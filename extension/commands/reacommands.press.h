// The press state machine's shared state and its timers: what a held-back press waits for (the
// key release, the multipress timer or the key-chain timer) and the handlers that run then.
#pragma once

#include "extension/commands/reacommands.sections.h"
#include "extension/dialogs/keyboardhook.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace qev::ext {

// The multipress timer's tag when no count is kept.
inline constexpr std::int32_t NoPressCount = 2147483647;

// A timer of the command system on the platform's timers (virtual time in tests): an interval, an
// enabled state and a tag, restarted by stopping and starting it.
class TPressTimer {
public:
  explicit TPressTimer(std::uintptr_t id) : fId(id) {}
  void SetHandler(void (*handler)()) { fHandler = handler; }
  bool Enabled() const { return fEnabled; }
  std::chrono::milliseconds Interval() const { return fInterval; }
  void SetInterval(std::chrono::milliseconds interval);
  void Start();
  void Stop();
  void Restart() {
    Stop();
    Start();
  }
  std::int32_t Tag = 0;

private:
  std::uintptr_t fId;
  void (*fHandler)() = nullptr;
  bool fEnabled = false;
  std::chrono::milliseconds fInterval{1};
};

struct TPendingPress {
  std::int32_t Id = 0;
  TSection* Section = nullptr;
  bool Recorded() const { return Id != 0 && Section != nullptr; }
};

// The press state of the command system besides the held keys (TPressKeys).
struct TPressState {
  TPendingPress ShortPress, LongPress, KeychainAlternative;
  std::int32_t LastLongPressCommand = 0;
  std::string KeychainText;
  std::string CopiedKeychainText;
  std::string ChordKey;
  std::int32_t LastChainCommand = 0;
  TCommand* MultipressCommand = nullptr;
  // The key-chain timer's target besides its tag (the id).
  TSection* KeychainSection = nullptr;
  TCommand* KeychainCommand = nullptr;
  TCommand* LastKeyCommand = nullptr;
};
extern TPressState Press;

class TPressTimers {
public:
  static TPressTimer& Multipress();
  static TPressTimer& Keychain();
  // Creates the timers' window (the multipress timer at the multi-press interval) and resets the
  // press state; Finalize stops both and forgets the window.
  static void Init();
  static void Finalize();
  // The press state as a compile start leaves it.
  static void ResetPressState();
};

// The other half of the press state machine.
class TPressRelease final : public TKeyReleaseHandler {
public:
  bool KeysReleased() override;
  void CancelKeychain() override;
  static TPressRelease& Instance();
};
void MultipressExecute(TCommand& command, bool& done);
void CycleExecute(TCommand& command, bool& done);
void OnMultipressTimer();
void OnKeychainTimer();

// The command name of an id (as CommandIdToName gives it) appended to `out`, without building a
// string of its own.
void AppendCommandName(std::string& out, std::int32_t id);
// The COPY_KEYCHAIN rule: a command whose name holds it sees the chain typed before it.
void ApplyCopyKeychain(std::int32_t id);

} // namespace qev::ext
