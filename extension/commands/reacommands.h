// The command system's static class: its settings and start-up steps, and the small speech queue
// of the screen-reader modes that speak through the focused window's accessible name or through
// REAPER's tooltip.
#pragma once

#include "extension/host/reapersdk.h"
#include "platform/thread.h"
#include "platform/win.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

struct TUpdateCheckValues;

// Mirrors main/enabled; the peak inspector's thread reads it.
extern std::atomic<bool> ExtensionEnabled;
// Mirrors main/developer_mode.
extern bool DeveloperMode;
// The window that carries the last name spoken through the accessible-name route; the focus hook
// hands that name on when the focus moves.
extern platform::Hwnd SpeechNameWindow;

class TSectionCommon {
public:
  TSectionCommon() = delete;

  // Creates conf (qev.ini), registers every setting but the language and the keymaps, reads the
  // file, saves it back and applies the start-up values.
  static void RegisterSettings();
  // Registers main/language, reads qev.ini again, deletes the files main/delete_files lists,
  // applies the screen-reader mode and makes the configured language current.
  static void LoadSettings(const TReaperPluginInfo& rec);
  // Frees the keymap settings, the current profile, conf and the key-section names, without
  // saving.
  static void FreeSettings();
  // Versions of the algorithms and of the current keymap, for scripts and the update check.
  static std::string GetScriptVersion();
  static std::string GetKeymapVersion();

  // Keymaps: registers keymaps/current and the per-keymap settings; with a record (at load) also
  // makes the keymap settings and registers the keymap's key sections with REAPER.
  static void LoadKeymaps(bool reload, const TReaperPluginInfo* rec);
  // The entries "caption=\name" of the keymaps below Base\keymaps + relative.
  static std::vector<std::string> ScanKeymaps(const std::string& relative);
  static std::string GetKeymapPath(int index, bool withKbIni);
  static std::string IndexToNameKeymap(int index);
  // The current keymap as qev.ini names it ("advanced" when it names none, or none usable).
  static std::string GetIniKeymapName();
  static void ReloadKeymapSettings();
  // Puts REAPER's bindings into the keymap's files, then packs and uploads the algorithms.
  static void PublishAlgorithms();
  static void RegisterAccelSections(const TReaperPluginInfo* rec, const std::string& path);

  // While main/block_control_keys is on: the navigation keys go to the focused window instead of
  // REAPER's bindings, except in REAPER's main views. -1 hands the key to the window, 0 leaves it.
  static int TranslateAccel(TMsg* msg, TAcceleratorRecord* record);
  static void RegisterAccelerator(bool on);
  static bool AcceleratorRegistered();
  // The combo-box dialog: one button per item of a combo box; a click moves the combo box there.
  static void ShowComboBoxDialog(platform::Hwnd combo);

  // The command system's start-up state: its speech timer, the press timers and press state.
  static void Init();
  static void Finalize();
  // Unload: frees the published and current sections with their commands.
  static void FreeSections();

  // The deferred start: the first tick of the start timer that Init arms completes the start
  // once REAPER's loop runs (the first compile among it); every later tick recompiles.
  static void OnStartTimer();
  static void StartCompile();
  // A recompile: while a compile runs, one more follows it; otherwise the start timer's next
  // tick compiles.
  static void ReloadAlgorithms();
  static bool CompileRunning();
  // Set by the publish command: the next compile uploads the algorithms instead of announcing
  // itself.
  static bool PublishAfterCompile;

  static void QueueSpeech(const std::string& text);
  static void ClearQueuedSpeech();
  static void SchedulePeakSpeech();
  static void OnSpeechTimer();

  // The start-up steps of the start timer and the compile thread, run by Init, FreeSections and
  // Finalize: arming the timer, ending the compile (joined), and taking the timer's window down.
  static void InitStart();
  static void StopCompileThread();
  static void FinalizeStart();
  // Keeps a worker the user started (an update check, an upload) until unload joins it: it ends
  // soon after the unloading flag is set, and must not run on in an unloaded library.
  static void KeepWorker(std::unique_ptr<platform::Thread> worker);

  // The handlers scripts ask to run once a compile is in force (message 118506); the list is
  // cleared when a compile starts.
  static int AddInitializedEvent(std::function<void()> handler);
  static void ClearInitializedEvents();
  static void CallInitializedEvents();

  // The updater's news, on REAPER's UI thread: a new algorithms pack is in place (the keymap's
  // bindings are merged, the version spoken, a compile follows); an installer was downloaded (it
  // runs and REAPER quits when the user agrees; it is deleted at the next start either way).
  static void AlgorithmsUpdated();
  static void RunInstaller();
  // The take text of a LilyPond item: five header fields joined by "|" (each trimmed), a carriage
  // return, then the notation unchanged. Unpacking needs exactly five header fields and trims
  // the fields and the notation; on false the outputs are untouched.
  static std::string PackLilypondData(std::string_view version, std::string_view language,
                                      std::string_view hash, std::string_view date,
                                      std::string_view fifth, std::string_view notation);
  static bool UnpackLilypondData(std::string_view text, std::string& version, std::string& language,
                                 std::string& hash, std::string& date, std::string& fifth,
                                 std::string& notation);

  // Written by the message hook, read by the peak inspector thread.
  static std::atomic<double> PendingPeakLeft;
  static std::atomic<double> PendingPeakRight;
};

// What the update check and the publishing send: the versions of the algorithms and the keymap,
// and main's check modes and last checks.
TUpdateCheckValues CurrentUpdateCheckValues();

// Joins the object model to what the command system and the host provide (ModelServices and the
// project timing of spoken positions) at start-up, and takes it apart at shutdown, freeing the
// model's wrappers.
void ConnectModelServices();
void DisconnectModelServices();

// Gives the client bridge the command system's services (running a REAPER action of the main
// section by name or number, reloading the algorithms, whether a compile runs) and takes them back.
void ConnectClientServices();
void DisconnectClientServices();

// A Boolean setting of the current profile; false without a profile or while it is not registered.
bool CurrentProfileFlag(std::string_view section, std::string_view key);

// Applies main/screenreader_mode and main/screenreader_enabled to the screen-reader output.
void ScreenreaderModeApply();
// Speaks through the accessible name of the focused window; a repeated text gets a trailing blank
// so that it is still a change.
void SpeakByAccessibleName(const std::string& text);
// The text the accessible-name route gave last (with its repeat blank).
const std::string& LastSpeechNameText();

// main/algorithms_path as qev.ini holds it, and storing it back (saved to qev.ini at once).
std::string GetAlgorithmsPathSetting();
void SetAlgorithmsPathSetting(const std::string& path);

} // namespace qev::ext
