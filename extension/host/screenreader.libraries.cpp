// Loading Tolk and the NVDA controller client. A library that is missing or lacks an entry point
// means silence in its mode; nothing is reported.
#include "extension/host/screenreader.libraries.h"

#include "extension/host/glob.h"
#include "platform/files.h"

namespace qev::ext {

TTolkBinding& Tolk() {
  static TTolkBinding tolk;
  return tolk;
}

TNvdaBinding& NvdaController() {
  static TNvdaBinding nvda;
  return nvda;
}

namespace {

std::unique_ptr<platform::DynamicLibrary> LoadFromProgramFolder(const char* fileName) {
  return platform::DynamicLibrary::Load(platform::JoinPath(TDirs.Client, fileName));
}

template <typename F>
bool Bind(const platform::DynamicLibrary& library, F& field, const char* name) {
  field = library.Function<F>(name);
  return field != nullptr;
}

} // namespace

bool TolkLoaded() {
  return Tolk().Library != nullptr;
}

bool LoadTolk() {
  TTolkBinding& tolk = Tolk();
  if (tolk.Library != nullptr) {
    return true;
  }
  auto library = LoadFromProgramFolder(TolkLibraryName);
  if (library == nullptr) {
    return false;
  }
  TTolkBinding bound;
  if (!Bind(*library, bound.Load, "Tolk_Load")) {
    return false;
  }
  // Every entry point is bound, so that one missing does not hide the others.
  bool all = Bind(*library, bound.IsLoaded, "Tolk_IsLoaded");
  all = Bind(*library, bound.Unload, "Tolk_Unload") && all;
  all = Bind(*library, bound.HasSpeech, "Tolk_HasSpeech") && all;
  all = Bind(*library, bound.DetectScreenReader, "Tolk_DetectScreenReader") && all;
  all = Bind(*library, bound.Output, "Tolk_Output") && all;
  all = Bind(*library, bound.Speak, "Tolk_Speak") && all;
  all = Bind(*library, bound.IsSpeaking, "Tolk_IsSpeaking") && all;
  all = Bind(*library, bound.Silence, "Tolk_Silence") && all;
  all = Bind(*library, bound.TrySAPI, "Tolk_TrySAPI") && all;
  all = Bind(*library, bound.PreferSAPI, "Tolk_PreferSAPI") && all;
  if (!all || ScreenreaderMode() != srTolkLibrary) {
    return false;
  }
  bound.Library = std::move(library);
  tolk = std::move(bound);
  tolk.Load();
  tolk.TrySAPI(true);
  tolk.PreferSAPI(false);
  return true;
}

void UnloadTolk() {
  TTolkBinding& tolk = Tolk();
  if (tolk.Library == nullptr) {
    return;
  }
  if (tolk.Unload != nullptr) {
    tolk.Unload();
  }
  tolk = TTolkBinding{};
}

bool NVDAControllerLoaded() {
  return NvdaController().Library != nullptr;
}

bool LoadNVDAController() {
  TNvdaBinding& nvda = NvdaController();
  if (nvda.Library != nullptr) {
    return true;
  }
  auto library = LoadFromProgramFolder(NVDAControllerLibraryName);
  if (library == nullptr) {
    return false;
  }
  TNvdaBinding bound;
  bool all = Bind(*library, bound.TestIfRunning, "nvdaController_testIfRunning");
  all = Bind(*library, bound.SpeakText, "nvdaController_speakText") && all;
  all = Bind(*library, bound.CancelSpeech, "nvdaController_cancelSpeech") && all;
  // A controller whose NVDA is not running now leaves the mode to the JAWS window.
  if (!all || bound.TestIfRunning() != 0) {
    return false;
  }
  bound.Library = std::move(library);
  nvda = std::move(bound);
  return true;
}

void UnloadNVDAController() {
  NvdaController() = TNvdaBinding{};
}

} // namespace qev::ext
