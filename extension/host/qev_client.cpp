// The client bridge's state and its three paths: loading (a published client first, then our
// own copy of the library), the start timer that runs the client's window, and shutdown. The
// client's message loop runs inside the timer's handler, so everything else of the extension
// goes on meanwhile on the same thread.
#include "extension/host/qev_client.h"

#include "common/utf.h"
#include "extension/host/funcs.log.h"
#include "extension/host/glob.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/reapersdk.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/win.h"

#include <memory>

namespace qev::ext {

namespace {

constexpr std::uintptr_t StartTimerId = 0x51C7;
constexpr auto StartTimerInterval = std::chrono::milliseconds(1);
constexpr int ShowCommandShow = 5;

struct TBridge {
  TClientInitialize Initialize = nullptr;
  TClientStart StartEntry = nullptr;
  TClientStop StopEntry = nullptr;
  std::unique_ptr<platform::DynamicLibrary> Library;
  bool Ready = false;
  bool TimerCreated = false;
  // A start runs the client's loop: a start made meanwhile only brings its window back.
  bool Running = false;
  std::string Language;
  std::string MainInterface;
  std::string Parameters;
};

TBridge& Bridge() {
  static TBridge bridge;
  return bridge;
}

// The client copies the texts at once; they live for the call only, and "" is never null.
bool CallInitialize(TClientInitialize initialize) {
  const std::u16string root = common::Utf8ToUtf16(platform::JoinPath(TDirs.Root, "client"));
  const std::u16string configurations = common::Utf8ToUtf16(TDirs.Configurations);
  const std::u16string logs = common::Utf8ToUtf16(TDirs.Logs);
  const std::u16string temporaries = common::Utf8ToUtf16(TDirs.Temporaries);
  try {
    return initialize(&ClientCallback, root.c_str(), configurations.c_str(), logs.c_str(),
                      temporaries.c_str());
  } catch (...) {
    return false;
  }
}

void CreateStartTimer() {
  TBridge& bridge = Bridge();
  bridge.Ready = true;
  bridge.TimerCreated = true; // created disabled: Start enables it
}

void EnableStartTimer() {
  platform::Windows().SetTimer(nullptr, StartTimerId, StartTimerInterval,
                               [](platform::Hwnd, std::uintptr_t) { Client::OnStartTimer(); });
}

void DisableStartTimer() {
  platform::Windows().KillTimer(nullptr, StartTimerId);
}

void* PublishedFunction(const char* name) {
  return ReaperApi.plugin_getapi != nullptr ? ReaperApi.plugin_getapi(name) : nullptr;
}

} // namespace

TClientServices& ClientServices() {
  static TClientServices services;
  return services;
}

bool Client::Load() {
  TBridge& bridge = Bridge();
  if (!bridge.Ready && bridge.Initialize == nullptr) {
    bridge.Initialize =
        reinterpret_cast<TClientInitialize>(PublishedFunction("qev_client_initialize"));
    if (bridge.Initialize != nullptr && CallInitialize(bridge.Initialize)) {
      bridge.StartEntry = reinterpret_cast<TClientStart>(PublishedFunction("qev_client_start"));
      bridge.StopEntry = reinterpret_cast<TClientStop>(PublishedFunction("qev_client_stop"));
      CreateStartTimer();
    }
  }
  if (bridge.Ready) {
    return true;
  }
  if (!bridge.Library) {
    bridge.Library =
        platform::DynamicLibrary::Load(platform::JoinPath(TDirs.Client, ClientLibraryName));
  }
  if (!bridge.Library) {
    return false;
  }
  // A failed initialise keeps the library loaded until Stop; a later Load tries again.
  bridge.Initialize = bridge.Library->Function<TClientInitialize>("qevClientInitialize");
  if (bridge.Initialize == nullptr || !CallInitialize(bridge.Initialize)) {
    return false;
  }
  bridge.StartEntry = bridge.Library->Function<TClientStart>("qevClientStart");
  bridge.StopEntry = bridge.Library->Function<TClientStop>("qevClientStop");
  CreateStartTimer();
  return true;
}

bool Client::Start(const std::string& language, const std::string& mainInterface,
                   const std::string& parameters) {
  const bool loaded = Load();
  TBridge& bridge = Bridge();
  if (loaded && bridge.TimerCreated) {
    bridge.Language = language;
    bridge.MainInterface = mainInterface;
    bridge.Parameters = parameters;
    EnableStartTimer();
  }
  return loaded;
}

void Client::OnStartTimer() {
  DisableStartTimer();
  TBridge& bridge = Bridge();
  if (bridge.StartEntry == nullptr) {
    return;
  }
  // Copies: a Start made while the client runs changes the kept texts under this call.
  const std::u16string language = common::Utf8ToUtf16(bridge.Language);
  const std::u16string mainInterface = common::Utf8ToUtf16(bridge.MainInterface);
  const std::u16string parameters = common::Utf8ToUtf16(bridge.Parameters);
  const bool nested = bridge.Running;
  bool ran = false;
  try {
    bridge.Running = true;
    ran = bridge.StartEntry(language.c_str(), mainInterface.c_str(), parameters.c_str());
    bridge.Running = nested;
  } catch (...) {
    bridge.Running = nested;
    writelog("The community client could not be started.");
    return;
  }
  // A start made while the client runs has brought its window back to the front, with the
  // keyboard: REAPER's window shown now would take both from it. REAPER's window comes back, and
  // the algorithms are reloaded, when the client's own start returns.
  if (!ran || nested) {
    return;
  }
  platform::Windows().ShowWindow(MainHwnd, ShowCommandShow);
  const TClientServices& services = ClientServices();
  const bool compiling = services.CompileRunning && services.CompileRunning();
  if (!compiling && services.ReloadAlgorithms) {
    services.ReloadAlgorithms();
  }
}

bool Client::Stop() {
  TBridge& bridge = Bridge();
  if (bridge.TimerCreated) {
    DisableStartTimer();
    bridge.TimerCreated = false;
  }
  // A client taken from REAPER's registry belongs to the extension that published it.
  if (!bridge.Library) {
    return false;
  }
  if (bridge.StopEntry != nullptr) {
    try {
      bridge.StopEntry();
    } catch (...) {
    }
  }
  bridge.Initialize = nullptr;
  bridge.StartEntry = nullptr;
  bridge.StopEntry = nullptr;
  bridge.Library.reset();
  return true;
}

bool Client::IsLoaded() {
  return Bridge().Library != nullptr;
}

void Client::ResetForTests() {
  Stop();
  Bridge() = TBridge{};
}

bool QEV_CLIENT_CDECL ClientCallback(std::int32_t code, const char16_t* text) {
  try {
    const std::string command = text != nullptr ? common::Utf16ToUtf8(text) : std::string();
    if (code == 3) {
      const auto& run = ClientServices().CommandExecuteByName;
      return run ? run(command) : false;
    }
    if (ReaperApi.ShowMessageBox != nullptr) {
      ReaperApi.ShowMessageBox(command.c_str(), std::to_string(code).c_str(), 0);
    }
    return false;
  } catch (...) {
    return false;
  }
}

} // namespace qev::ext
