// Speech by the mode: live regions of the active window (or JAWS with jfw_hwnd), Tolk, or the
// NVDA controller with the JAWS window as fallback. The JAWS window is reached through the
// desktop's window registry with a short time-out: a JAWS that does not answer costs at most
// that long, its text is dropped and the request counts as not reaching a screen reader.
#include "client/cross_controls/msa.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/msa.libraries.h"
#include "common/utf.h"
#include "platform/files.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/controls.h"
#include "platform/ui/registry.h"

#include <chrono>

namespace qev::client {

namespace {

// Routes speak and stop requests to live regions, Tolk, or NVDA with JAWS, and keeps the chosen
// mode, the current regions and the installed settings in one shared state. SpeechInit picks the
// mode and has to run again before a changed setting counts, whereas the JAWS setting is read on
// each live-region request. SpeechStop arms an interruption that the next SpeechSpeak uses up.
// Both rewrite Active, which stays false when only a live region carried the text.
class TDefaultSpeechSettings final : public TSpeechSettings {
public:
  int32_t SpeechModeSetting() override { return 0; }
  bool JawsWindowSetting() override { return false; }
  bool BlindMode() override { return true; }
  std::string ProgramFolder() override { return platform::ProgramFolder(); }
};

struct TSpeechState {
  TSpeechMode Mode = TSpeechMode::LiveRegions;
  bool Active = false;
  bool InterruptNext = false;
  platform::ui::Control* Polite = nullptr;
  platform::ui::Control* Assertive = nullptr;
  TSpeechSettings* Settings = nullptr;
};

TSpeechState& State() {
  static TSpeechState state;
  return state;
}

bool BlankText(const std::u16string& text) {
  return TrimStr(text).empty();
}

std::chrono::milliseconds JawsTimeout() {
  return std::chrono::milliseconds(JawsMessageTimeoutMs);
}

// The text trimmed, in the ANSI code page with one NUL; 1051 interrupts, 1050 queues.
bool JawsSpeak(const std::u16string& text, bool interrupt) {
  platform::ui::WindowRegistry& desktop = platform::ui::DesktopWindows();
  const auto window = desktop.Find(JawsWindowClass);
  if (window == 0)
    return false;
  const std::u16string trimmed = TrimStr(text);
  // A blank text counts as delivered once the window exists, so a live-region caller then leaves
  // its regions alone.
  if (trimmed.empty())
    return true;
  std::string bytes = platform::ui::AnsiFromUtf8(common::Utf16ToUtf8(trimmed));
  // A std::string's size leaves out its own terminator, so the NUL is added as a counted byte:
  // "ab" goes out as three bytes.
  bytes.push_back('\0');
  // After SpeechStop even a call with interrupt false sends 1051, because the pending flag is
  // still set here; SpeechSpeak clears it only afterwards.
  const uint32_t command =
      interrupt || State().InterruptNext ? JawsSpeakInterrupting : JawsSpeakQueued;
  return desktop.SendCopyData(window, command, std::move(bytes), JawsTimeout()).has_value();
}

bool JawsStop() {
  platform::ui::WindowRegistry& desktop = platform::ui::DesktopWindows();
  const auto window = desktop.Find(JawsWindowClass);
  if (window == 0)
    return false;
  return desktop.SendWindowMessage(window, JawsStopMessage, 0, 0, JawsTimeout()).has_value();
}

void LiveRegionSpeak(const std::u16string& text, bool interrupt) {
  TSpeechState& s = State();
  // With the setting off JawsSpeak is not called at all. When JAWS takes the text, the regions
  // stay untouched, so it is not announced twice.
  s.Active = SpeechSettings().JawsWindowSetting() && JawsSpeak(text, interrupt);
  if (s.Active || !s.Polite || !s.Assertive)
    return;
  // Only the argument chooses the region; a pending interruption does not.
  platform::ui::Control& region = interrupt ? *s.Assertive : *s.Polite;
  // The text has to be in place before the event, since a screen reader reads the region in answer
  // to it.
  region.SetText(common::Utf16ToUtf8(text));
  region.NotifyAccEvent(platform::ui::AccEventKind::LiveRegionChanged);
}

void LiveRegionStop() {
  TSpeechState& s = State();
  s.Active = SpeechSettings().JawsWindowSetting() && JawsStop();
  if (s.Active || !s.Assertive)
    return;
  // Only the assertive region is emptied; the polite one keeps its last text.
  s.Assertive->SetText({});
  s.Assertive->NotifyAccEvent(platform::ui::AccEventKind::LiveRegionChanged);
}

} // namespace

// Only the pointer is kept and nothing here deletes it, so the caller must keep the object alive
// until it is replaced.
TSpeechSettings* SetSpeechSettings(TSpeechSettings* settings) {
  TSpeechSettings* old = State().Settings;
  State().Settings = settings;
  return old;
}

TSpeechSettings& SpeechSettings() {
  static TDefaultSpeechSettings defaults;
  TSpeechSettings* installed = State().Settings;
  return installed ? *installed : defaults;
}

void SetLiveRegions(platform::ui::Control* polite, platform::ui::Control* assertive) {
  State().Polite = polite;
  State().Assertive = assertive;
}

// A window that closes after another was activated no longer matches, so the newer window's
// regions survive. Null does nothing.
void ForgetLiveRegions(const platform::ui::Control* polite) {
  if (polite && State().Polite == polite)
    SetLiveRegions(nullptr, nullptr);
}

void SpeechInit() {
  TSpeechState& s = State();
  s.Active = false;
  const int32_t setting = SpeechSettings().SpeechModeSetting();
  // Setting and enum numbers differ: setting 0 becomes LiveRegions, which is 3, and an unknown
  // value such as 7 ends there too.
  s.Mode = setting == 1   ? TSpeechMode::Tolk
           : setting == 2 ? TSpeechMode::NvdaOrJaws
                          : TSpeechMode::LiveRegions;
  // A failed load does not change the mode: Tolk mode then stays silent, and the NVDA mode turns
  // to JAWS on each request.
  if (s.Mode == TSpeechMode::Tolk)
    TolkLoad(true);
  else if (s.Mode == TSpeechMode::NvdaOrJaws)
    NvdaLoad();
  // The property service is the native-control layer's store, which always exists here.
  SpeechStop();
}

void SpeechSpeak(const std::u16string& text, bool interrupt) {
  TSpeechState& s = State();
  const bool interrupting = interrupt || s.InterruptNext;
  switch (s.Mode) {
  case TSpeechMode::LiveRegions:
    LiveRegionSpeak(text, interrupt);
    break;
  case TSpeechMode::NvdaOrJaws:
    // Asked anew for each request, so when NVDA quits in mid-session the next text goes to JAWS.
    if (NvdaRuns()) {
      s.Active = true;
      if (!BlankText(text)) {
        if (interrupting)
          ClientNvda().CancelSpeech();
        ClientNvda().SpeakText(text.c_str());
      }
    } else {
      // The plain argument is enough, as JawsSpeak adds the pending interruption itself.
      s.Active = JawsSpeak(text, interrupt);
    }
    break;
  case TSpeechMode::Tolk:
    s.Active = TolkSpeaks();
    if (s.Active && !BlankText(text))
      ClientTolk().Output(text.c_str(), interrupting);
    break;
  }
  // Cleared after the switch because JawsSpeak still reads it there.
  s.InterruptNext = false;
}

void SpeechStop() {
  TSpeechState& s = State();
  s.InterruptNext = true;
  switch (s.Mode) {
  case TSpeechMode::LiveRegions:
    LiveRegionStop();
    break;
  case TSpeechMode::NvdaOrJaws:
    if (NvdaRuns()) {
      s.Active = true;
      ClientNvda().CancelSpeech();
    } else {
      s.Active = JawsStop();
    }
    break;
  case TSpeechMode::Tolk:
    s.Active = TolkSpeaks();
    if (s.Active && ClientTolk().Silence)
      ClientTolk().Silence();
    break;
  }
}

void SpeechSetMode(int) {
  State().Active = false;
  // Both unloads must come before SpeechInit: the load functions return at once while a library is
  // held, and would skip their start-up calls and the check that NVDA runs.
  NvdaUnload();
  TolkUnload();
  SpeechInit();
}

// Mode and regions stay as they are; a later request in Tolk mode finds no library and leaves
// Active false.
void SpeechDone() {
  TolkUnload();
  NvdaUnload();
}

TSpeechMode SpeechMode() {
  return State().Mode;
}

bool SpeechActive() {
  return State().Active;
}

bool FindJawsWindow() {
  return platform::ui::DesktopWindows().Find(JawsWindowClass) != 0;
}

bool TolkLibraryLoaded() {
  return ClientTolk().Library != nullptr;
}

bool NvdaLibraryLoaded() {
  return ClientNvda().Library != nullptr;
}

} // namespace qev::client
