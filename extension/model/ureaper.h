// The root of the object model: the static class `reaper` that scripts reach by that name. It
// owns the project wrappers (and through them every other wrapper), answers the open projects,
// the active project and the last touched track, REAPER's device lists and a few values of the
// active project, and holds the helpers that read and replace one value of a state chunk.
#pragma once

#include "extension/host/colors.h"
#include "extension/host/funcs.h"
#include "extension/host/reapersdk.h"
#include "extension/model/handlecache.h"
#include "extension/model/modelbase.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

class TProject;
class TTrack;
class TItem;

class reaper {
public:
  reaper() = delete;

  // Start-up and shutdown, by the command system.
  static void Initialize();
  static void Finalize();
  static void CreateMainMenu();
  static void FreeMainMenu();

  // The project wrappers.
  static void ClearProjects();
  static int FindProjectIndex(ReaProject* handle);
  static TProject* FindProject(ReaProject* handle);
  static TProject* FindProjectByTrack(MediaTrack* track);
  static TProject* projects(int index);
  static TProject* activeProject();
  static int countProjects();
  static TTrack* touchedTrack();
  static void SetTouchedTrack(TTrack* track);
  static TItem* findMediaItem(MediaItem* item);

  // One value of a state-chunk line: value n of the line whose key is `key` (0 = the key
  // itself). Lines are found only when a line feed ends them, and the chunk's first line never
  // matches, since the search looks for a line feed before the key.
  static std::string GetChunkValue(std::string_view chunk, std::string_view key, int n,
                                   std::string_view defaultValue);
  // The chunk with that value replaced, searching from character position start (1 = first).
  static std::string SetChunkValue(std::string_view chunk, std::string_view key, int n,
                                   std::string_view value, int start = 1);

  static void SetNeedToRestart(bool value) { fNeedToRestart = value; }
  static bool needToRestart() { return fNeedToRestart; }
  static TObject* mainMenu() { return fMainMenu.get(); }
  static bool trainingMode();
  static bool multiselectMode();
  static std::string CurrentKeymap();

  // Values of the active project and of REAPER.
  static int numTicks();
  static double VZoom();
  static double HZoom();
  static double TempoInPosition();
  static int AutoxFade();
  static int rippleEdit();
  static double transientThreshold();
  static double transientSensitivity();

  // REAPER's devices as "name=index" lines; the lists stay owned here.
  static const TStringList& MidiHOuts();
  static const TStringList& MidiHInps();
  static const TStringList& AudioHInps();
  static const TStringList& PitchShiftModes();
  static const TStringList& pitchSubModes(int mode);

  static std::vector<std::string> allColors() { return qev::ext::allColors(); }
  static std::string getColorName(TColor color) { return qev::ext::getColorName(color); }
  static std::string GetOutputChannelName(int channelIndex);
  static void Clear() { ClearProjects(); }
  static void Update();
  static void unselectAllItems();
  static void unselectAllTracks();
  static void unselectAllEnvelopePoints();
  static void unselectAll();
  static void openProject(const std::string& name);
  // Copies the algorithm variants and key bindings of keymap src to keymap dst. For each of the
  // four categories a flag of 0 replaces dst's variants by copies of src's, 1 leaves them, any
  // other value removes them.
  static void copyKeymap(std::string src, std::string dst, bool kbIni = true, int acts = 0,
                         int mults = 0, int cycls = 0, int mods = 0);
  // Reloads the current keymap into REAPER's key bindings; aResetSynchConf first forgets the
  // keymap's synchronisation record.
  static bool LoadKeymap(bool aResetSynchConf = false);
  // A pop-up menu of the language texts "_app_" + item; the 1-based number of the chosen entry,
  // 0 for none. def is accepted and has no effect.
  static int chooseOption(const std::vector<std::string>& items, int def = -1);
  static void SetOnInitialized(std::function<void()> handler);
  static void CopyKeymapFolders(const std::string& folder, const std::string& src,
                                const std::string& dst);

  // What the script bindings declare for the class, besides its properties.
  static constexpr std::string_view ScriptMethods[] = {
      "function allColors: array of string;",
      "function getColorName(clr: TColor): string;",
      "function findMediaItem(aItem: TMediaItem): TItem;",
      "function GetOutputChannelName(channelIndex: integer): string;",
      "procedure Clear;",
      "procedure Update;",
      "procedure unselectAllItems;",
      "procedure unselectAllTracks;",
      "procedure unselectAllEnvelopePoints;",
      "procedure unselectAll;",
      "procedure openProject(aName: String);",
      "procedure copyKeymap(src, dst: string; kbIni: boolean = true; acts: integer=0; "
      "mults: integer=0; cycls: integer=0; mods: integer=0);",
      "function chooseOption(items : array of string; def : integer = -1) : integer;",
      "function LoadKeymap(aResetSynchConf: boolean=false): boolean;",
  };

private:
  static void FreeDeviceLists();
  // The wrapper of a tab's project when it still holds the same file; otherwise it is freed.
  static TProject* KeptProject(ReaProject* handle, const std::string& fileName);
  static TProject* AddProject(ReaProject* handle, int index, const std::string& fileName);

  static THandleCache<TProject, ReaProject> fProjects;
  static std::unique_ptr<TObject> fMainMenu;
  static bool fNeedToRestart;
  static std::unique_ptr<TStringList> fMidiHOuts, fMidiHInps, fAudioHInps, fPitchShiftModes,
      fPitchSubModes;
  static int fLastPitchMode;
};

} // namespace qev::ext
