// Loading Tolk and the NVDA controller client. A missing library, a missing entry point or a
// library that refuses leaves its mode silent (or to JAWS); nothing is raised.
#include "client/cross_controls/msa.libraries.h"

#include "client/cross_controls/msa.h"
#include "platform/files.h"

namespace qev::client {

TClientTolk& ClientTolk() {
  static TClientTolk tolk;
  return tolk;
}

TClientNvda& ClientNvda() {
  static TClientNvda nvda;
  return nvda;
}

namespace {

std::unique_ptr<platform::DynamicLibrary> LoadFromProgramFolder(const char* fileName) {
  return platform::DynamicLibrary::Load(
      platform::JoinPath(SpeechSettings().ProgramFolder(), fileName));
}

template <typename F>
bool Bind(const platform::DynamicLibrary& library, F& field, const char* name) {
  field = library.Function<F>(name);
  return field != nullptr;
}

} // namespace

void TolkLoad(bool tolkMode) {
  TClientTolk& tolk = ClientTolk();
  if (tolk.Library)
    return;
  tolk.Library = LoadFromProgramFolder(ClientTolkLibraryName);
  if (!tolk.Library)
    return;
  if (!Bind(*tolk.Library, tolk.Load, "Tolk_Load")) {
    TolkUnload();
    return;
  }
  // Every entry point is bound, so that one missing leaves the others for the unloading.
  bool all = Bind(*tolk.Library, tolk.IsLoaded, "Tolk_IsLoaded");
  all = Bind(*tolk.Library, tolk.Unload, "Tolk_Unload") && all;
  all = Bind(*tolk.Library, tolk.HasSpeech, "Tolk_HasSpeech") && all;
  all = Bind(*tolk.Library, tolk.DetectScreenReader, "Tolk_DetectScreenReader") && all;
  all = Bind(*tolk.Library, tolk.Output, "Tolk_Output") && all;
  all = Bind(*tolk.Library, tolk.Speak, "Tolk_Speak") && all;
  all = Bind(*tolk.Library, tolk.IsSpeaking, "Tolk_IsSpeaking") && all;
  all = Bind(*tolk.Library, tolk.Silence, "Tolk_Silence") && all;
  all = Bind(*tolk.Library, tolk.TrySAPI, "Tolk_TrySAPI") && all;
  all = Bind(*tolk.Library, tolk.PreferSAPI, "Tolk_PreferSAPI") && all;
  if (!all || !tolkMode) {
    TolkUnload();
    return;
  }
  tolk.Load();
  tolk.TrySAPI(true);
  tolk.PreferSAPI(false);
}

void TolkUnload() {
  TClientTolk& tolk = ClientTolk();
  if (!tolk.Library)
    return;
  if (tolk.Unload)
    tolk.Unload();
  tolk = TClientTolk{};
}

void NvdaLoad() {
  TClientNvda& nvda = ClientNvda();
  if (nvda.Library)
    return;
  nvda.Library = LoadFromProgramFolder(ClientNvdaLibraryName);
  if (!nvda.Library)
    return;
  bool all = Bind(*nvda.Library, nvda.TestIfRunning, "nvdaController_testIfRunning");
  all = Bind(*nvda.Library, nvda.SpeakText, "nvdaController_speakText") && all;
  all = Bind(*nvda.Library, nvda.CancelSpeech, "nvdaController_cancelSpeech") && all;
  // A controller whose NVDA is not running now is not used before the next SpeechInit.
  if (!all || nvda.TestIfRunning() != 0)
    NvdaUnload();
}

void NvdaUnload() {
  ClientNvda() = TClientNvda{};
}

bool TolkSpeaks() {
  const TClientTolk& tolk = ClientTolk();
  return tolk.Library && tolk.IsLoaded && tolk.HasSpeech && tolk.IsLoaded() && tolk.HasSpeech() &&
         tolk.Speak != nullptr;
}

bool NvdaRuns() {
  const TClientNvda& nvda = ClientNvda();
  return nvda.Library && nvda.TestIfRunning && nvda.TestIfRunning() == 0;
}

} // namespace qev::client
