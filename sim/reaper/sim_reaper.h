// The simulated REAPER's side of the extension interface: the plug-in information record, the
// lookup of REAPER's functions by name and the registration of what the extension hands back. It
// answers every name of REAPER's function table; the functions the extension calls so far behave
// like REAPER's, the rest answer neutral values. Any name can be hidden to play an older REAPER.
#pragma once

#include "extension/host/reapersdk.h"
#include "platform/audio.h"
#include "platform/win.h"

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qev::sim {

struct Registration {
  std::string Key;
  void* Value = nullptr;
  // The name a "command_id" registration (or its taking back) passed, copied at the call.
  std::string CommandName;
};

class SimReaper {
public:
  struct Options {
    std::string ExePath;
    std::string ResourcePath;
    std::set<std::string, std::less<>> Hidden; // looked up as missing
    // An extension that adds the "Extensions" menu is loaded: the menu stands before "Help" and
    // its named commands are known.
    bool ExtensionsMenu = false;
  };

  // Creates REAPER's main window, with REAPER's menu bar where the window system has menus, in the
  // process's window system and becomes the REAPER that the
  // record's functions answer for; only one may exist at a time.
  explicit SimReaper(Options options);
  // The REAPER the record's functions answer for now, or null.
  static SimReaper* Current();
  ~SimReaper();
  SimReaper(const SimReaper&) = delete;
  SimReaper& operator=(const SimReaper&) = delete;

  // The record REAPER passes to an extension's entry point.
  ext::TReaperPluginInfo* PluginInfo() { return &fInfo; }
  platform::Hwnd MainWindow() const { return fMainWindow; }
  // REAPER's track view: a window of class "REAPERTrackListWindow" titled "trackview", one of the
  // main views its shortcuts work in.
  platform::Hwnd TrackView() const { return fTrackView; }

  // Runs one of REAPER's actions as REAPER does: the extension's command hooks are asked first,
  // and only when none takes it does REAPER's own action run (the ones modelled below).
  void RunAction(int command);
  // Runs an action of a key section as a key bound there runs it: the main sections' actions as
  // RunAction does; another section's through the extensions' second command hook, then the
  // section's own callback when an extension registered the section.
  void RunSectionAction(ext::KbdSectionInfo* section, int command, platform::Hwnd hwnd);
  // Every action run, in order, whether an extension hook took it, and its section's unique id.
  struct ActionRun {
    int Command = 0;
    bool TakenByHook = false;
    int Section = 0;
  };
  const std::vector<ActionRun>& ActionsRun() const { return fActionsRun; }

  // Every name looked up, in order, and how many of them were answered.
  const std::vector<std::string>& Lookups() const { return fLookups; }
  std::size_t Answered() const { return fAnswered; }
  // Every registration, in order (a key starting with "-" takes one back).
  const std::vector<Registration>& Registrations() const { return fRegistrations; }
  // What is registered under `key` now, or null.
  void* Registered(std::string_view key) const;
  // The command names registered with "command_id" and not taken back by name with
  // "-command_id", in the order registered.
  std::vector<std::string> RegisteredCommandNames() const;
  // Everything registered under `key` and not taken back, in the order registered.
  std::vector<void*> RegisteredAll(std::string_view key) const;
  // REAPER's window of that title: "trackview", and in the simulated window system "REAPER
  // dialog" with its children "combobox" (Small, Medium, Large; Medium chosen), "empty combobox"
  // and "listview"; null for another title.
  platform::Hwnd WindowNamed(std::string_view name) const;

  // REAPER's input box: every call is recorded and answered with the next queued answer (the
  // fields' texts joined as REAPER returns them, or nothing for Cancel); with no answer queued
  // the user confirms what the box offered.
  struct UserInputsRequest {
    std::string Title;
    int Fields = 0;
    std::string Captions;
    std::string Values;
  };
  void QueueUserInputsAnswer(std::optional<std::string> answer);
  const std::vector<UserInputsRequest>& UserInputsRequests() const { return fUserInputs; }
  // The track-control tooltips shown, in order; an empty text hides the tooltip.
  const std::vector<std::string>& Tooltips() const { return fTooltips; }

  // What the extension would reach outside the process at its start, held here instead
  // (extension/host/host_replacements.h): the wave output its beeps go to (one with no devices
  // unless a test gives its own) and the automatic update checks asked for, each as the
  // name=value lines of its values, in order.
  void SetAudioOutput(platform::AudioOutput* audio) { fAudio = audio; }
  const std::vector<std::string>& UpdateChecks() const { return fUpdateChecks; }

private:
  static int Register(const char* key, void* value);
  static void* GetFunc(const char* name);
  static const char* GetExePath();
  // What extensions published with "API_" + name.
  static void* PluginGetApi(const char* name);
  static const char* GetResourcePath();
  static int ShowMessageBox(const char* text, const char* caption, int type);
  static platform::Hwnd GetMainHwnd();
  static bool GetUserInputs(const char* title, int fields, const char* captions, char* values,
                            int valuesSize);
  static void TrackCtlSetToolTip(const char* text, int x, int y, bool topmost);
  static int TranslateAccelerator(platform::Hwnd hwnd, ext::TMsg* msg,
                                  ext::KbdSectionInfo* section);
  static ext::KbdSectionInfo* SectionFromUniqueID(int uniqueID);
  static platform::AudioOutput* HostAudioOutput();
  static void HostUpdateCheck(const char* request);

  Options fOptions;
  platform::Hwnd fMainWindow = nullptr;
  platform::Hwnd fTrackView = nullptr;
  platform::Hwnd fDialog = nullptr;
  platform::Hwnd fComboBox = nullptr;
  platform::Hwnd fEmptyComboBox = nullptr;
  platform::Hwnd fListView = nullptr;
  std::vector<ActionRun> fActionsRun;
  ext::TReaperPluginInfo fInfo{};
  std::vector<std::string> fLookups;
  std::size_t fAnswered = 0;
  std::vector<Registration> fRegistrations;
  std::deque<std::optional<std::string>> fUserInputsAnswers;
  std::vector<UserInputsRequest> fUserInputs;
  std::vector<std::string> fTooltips;
  platform::AudioOutput* fAudio = nullptr; // null: the silent one
  std::vector<std::string> fUpdateChecks;
};

} // namespace qev::sim
