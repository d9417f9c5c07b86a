// The bridge to the accessible community client, a second library of the same delivery: loaded
// once during the deferred start-up (or taken from another extension that published it in
// REAPER's API registry), its main window run on demand from REAPER's UI thread, and stopped and
// unloaded at shutdown. Everything here runs on REAPER's UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qev::ext {

// The client's entry points: cdecl, texts NUL-terminated UTF-16, one-byte Boolean results.
#if defined(_WIN32) && defined(__i386__)
#define QEV_CLIENT_CDECL __attribute__((cdecl))
#else
#define QEV_CLIENT_CDECL
#endif
using TClientCallback = bool(QEV_CLIENT_CDECL*)(std::int32_t code, const char16_t* text);
using TClientInitialize = bool(QEV_CLIENT_CDECL*)(TClientCallback callback, const char16_t* root,
                                                  const char16_t* configurations,
                                                  const char16_t* logs,
                                                  const char16_t* temporaries);
using TClientStart = bool(QEV_CLIENT_CDECL*)(const char16_t* language,
                                             const char16_t* mainInterface,
                                             const char16_t* parameters);
using TClientStop = bool(QEV_CLIENT_CDECL*)();

// The client library's file in REAPER's program folder.
#ifdef _WIN32
inline constexpr const char* ClientLibraryName = "qev-x86.dll";
#else
inline constexpr const char* ClientLibraryName = "libqev-x86.so";
#endif

// The interface the extension's command community_client opens as the client's main window.
inline constexpr const char* ClientMainInterface = "main";

// What the command system gives the bridge: running a command of the main section by name or
// number (without the command hooks), reloading the algorithms, and whether a compile runs.
struct TClientServices {
  std::function<bool(const std::string& command)> CommandExecuteByName;
  std::function<void()> ReloadAlgorithms;
  std::function<bool()> CompileRunning;
};
TClientServices& ClientServices();

class Client {
public:
  Client() = delete;

  // Binds and initialises the client once; true when the bridge is ready.
  static bool Load();
  // Loads the client and schedules its main window on the start timer; the result is Load's.
  static bool Start(const std::string& language, const std::string& mainInterface,
                    const std::string& parameters);
  // Frees the start timer and stops and unloads a library the bridge loaded itself; true when it
  // unloaded one.
  static bool Stop();
  static bool IsLoaded();
  static void OnStartTimer();

  // Forgets everything, for tests that load the client afresh; never called by the extension.
  static void ResetForTests();
};

// Called by the client on REAPER's UI thread. Never throws: code 3 runs the REAPER command the
// text names; any other code shows the text in REAPER's message box.
bool QEV_CLIENT_CDECL ClientCallback(std::int32_t code, const char16_t* text);

} // namespace qev::ext
