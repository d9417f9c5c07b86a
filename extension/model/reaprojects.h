// A project tab as the object model sees it: TProject owns the wrappers of the project's tracks
// (and through them items and takes), walks the tracks as the user sees them, keeps the active
// track and the cursor context, opens and closes undo blocks and speaks the time selection.
// TGrid is the project's grid setting, read from REAPER at most once per command.
#pragma once

#include "extension/host/reapersdk.h"
#include "extension/model/actioncounter.h"
#include "extension/model/handlecache.h"
#include "extension/model/modelbase.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

class TProject;
class TTrack;
class TItem;
class TTake;
class TProjectMarkers;
class TProjectRegions;
class TTempoMarkers;
class TEnvelope;
class TFX;
class TSend;
class TSlots;

class TGrid final : public TObject {
public:
  explicit TGrid(TProject& owner);

  double Division();
  void SetDivision(double value);
  double SwingAmt();
  void SetSwingAmt(double value);
  int SwingMode();
  void SetSwingMode(int value);
  int Flags() const { return fFlags; }
  double Duration() const;
  std::string valueStr();

private:
  void Refresh();

  TProject& fOwner;
  TActionStamp fStamp;
  double fDivision = 0;
  double fSwingAmt = 0;
  int fSwingMode = 0;
  int fFlags = 0;
};

class TProject final : public TObject {
public:
  TProject(ReaProject* handle, int index);
  ~TProject() override;

  ReaProject* Handle() const { return fHandle; }
  // The tab's file name when the wrapper was made; `reaper` compares it to find reused tabs.
  std::string FileName;

  void SetIndex(int index);
  int index() const { return fIndex; }
  int FindTrackIndex(MediaTrack* track);
  // The wrapper of one of the project's tracks, found or made (not for the master track).
  TTrack* TrackWrapper(MediaTrack* track);
  // The wrapper of an item of the project, found or made through its track.
  TItem* ItemWrapper(MediaItem* item);
  void SetTimeSelection(double a, double b);
  static std::string PrepareUndoDesc(std::string_view text);
  void ClearTracks();

  // The object of the project's last-used slot, found again on every read; never saved.
  TObject* lastUsedSlot();
  void SetLastUsedSlot(const TObject* object);
  // The numbered slots, saved with the project.
  TObject* slots(int number);
  void SetSlots(int number, const TObject* object);
  TSlots& Slots() { return *fSlots; }

  std::string Name() const;
  double Position() const;
  void SetPosition(double value);
  double playPosition() const;
  void SetPlayPosition(double value);
  int playState() const;
  double playRate() const;
  double Length() const;
  double TimeOffset() const;
  double Tempo() const;
  double Swing() const;
  double selStartPos() const;
  void SetSelStartPos(double value);
  double selEndPos() const;
  void SetSelEndPos(double value);
  double LoopStartPos() const;
  void SetLoopStartPos(double value);
  double LoopEndPos() const;
  void SetLoopEndPos(double value);

  // Values of REAPER's configuration variables.
  int measureOffset();
  int numTicks();
  int VZoom();
  int Autoxfade();
  int RippleEdit();
  int TimeUnit();
  double Transientthreshold();
  double Transientsensitivity();

  TGrid& Grid() { return *fGrid; }
  TProjectMarkers& projectMarkers() { return *fMarkers; }
  TProjectRegions& projectRegions() { return *fRegions; }
  TTempoMarkers& tempoMarkers() { return *fTempoMarkers; }
  TTrack* masterTrack() { return fMasterTrack.get(); }
  TTrack* activeTrack();
  void SetActiveTrack(TTrack* track);
  TTrack* firstTrack();
  TTrack* lastTrack();
  int countTracks() const;
  int countVisibleTracks();
  int countSelectedTracks() const;
  int countItems() const;
  int countSelectedItems() const;
  int countProjectMarkers() const;
  int countTempoMarkers() const;
  int countEnvelopePoints();
  int countSelectedEnvelopePoints();
  TEnvelope* selectedEnvelope();
  // The wrapper of an envelope (REAPER's selected one for null), made when its track or take
  // lists it; null when nothing owns it.
  TEnvelope* FindEnvelope(TrackEnvelope* envelope);

  TCursorContext cursorContext() const { return fCursorContext; }
  void SetCursorContext(TCursorContext value);
  TCursorContext realCursorContext() const { return fCursorContext; }
  void SetRealCursorContext(TCursorContext value);
  TCursorContext PrevCursorContext() const { return fPrevCursorContext; }

  TTrack* tracks(int index);
  // The effect whose window has the focus; nil when a step finds nothing.
  TFX* focusedFX();
  TTrack* selectedTracks(int index);
  TItem* items(int index);
  TItem* selectedItems(int index);

  void Play(unsigned titchhikingAfter);
  void Stop();
  void Pause();
  TTrack* NextTrack(TTrack* at = nullptr, bool endfldr = false);
  TTrack* prevTrack(TTrack* at = nullptr);
  bool validateTrack(const TObject* track) const;
  bool validateItem(const TObject* item) const;
  bool validateTake(const TTake* take) const;
  bool validateEnvelope(const TEnvelope* envelope) const;
  void unselectAllAutomationItems();
  void unselectAllAutomationPoints();
  TSend* CreateSend(TTrack* aSRCTrack, TTrack* aDSTTrack);
  void showContextMenu_ruler();
  void beforeSayTimeSelection();
  bool SayTimeSelection(bool setnewsel = false);
  void Undo_beginBlock();
  std::string canRedo() const;
  std::string canUndo() const;
  int doRedo();
  int doUndo();
  void Undo_onStateChange(std::string_view desc);
  void Undo_onStateChangeEx(std::string_view desc, int whichStates, int trackparm);
  void Undo_onStateChange_Item(std::string_view desc, TItem* item);
  // The description goes through the language texts as "_app_" + desc.
  void Undo_endBlock(std::string_view desc, int flags = -1);

  static constexpr std::string_view ScriptMethods[] = {
      "procedure Play(TitchhikingAfter: cardinal);",
      "procedure Stop;",
      "procedure Pause;",
      "function NextTrack(at : TTrack=nil; endfldr : boolean = false): TTrack;",
      "function prevTrack(at : TTrack=nil): TTrack;",
      "function validateTrack(tr : TTrack) : boolean;",
      "function validateItem(itm : TItem) : boolean;",
      "function validateTake(tk : TTake) : boolean;",
      "function validateEnvelope(env : TEnvelope) : boolean;",
      "procedure unselectAllAutomationItems;",
      "procedure unselectAllAutomationPoints;",
      "function CreateSend(aSRCTrack, aDSTTrack: TTrack): TSend;",
      "procedure showContextMenu_ruler;",
      "procedure beforeSayTimeSelection;",
      "function SayTimeSelection(setnewsel : boolean = false) : boolean;",
      "procedure Undo_beginBlock;",
      "function canRedo : string;",
      "function canUndo : string;",
      "function doRedo : longint;",
      "function doUndo : longint;",
      "procedure Undo_onStateChange(aDesc : string);",
      "procedure Undo_onStateChangeEx(aDesc : string; whichStates:longint; trackparm:longint);",
      "procedure Undo_onStateChange_Item(aDesc : string; aItem : TItem);",
      "procedure Undo_endBlock(aDesc : string; aFlags : longint = UNDO_STATE_ALL);",
  };

private:
  // A configuration variable's value; its address is looked up on first use.
  struct TConfigVar {
    const char* Name;
    void* Address = nullptr;
  };
  template <typename T> T ConfigValue(TConfigVar& var);
  int ConfigInt(TConfigVar& var);
  double ConfigReal(TConfigVar& var);
  void ResetState();
  double LoopRange(bool loop, bool end) const;
  void SetLoopRange(bool loop, bool end, double value);
  int Depth(int index) const;
  int Compact(int index) const;
  bool Hidden(int index) const;

  ReaProject* fHandle;
  int fIndex;
  std::unique_ptr<TGrid> fGrid;
  std::unique_ptr<TProjectMarkers> fMarkers;
  std::unique_ptr<TProjectRegions> fRegions;
  std::unique_ptr<TTempoMarkers> fTempoMarkers;
  double fSelectionAnchor = -1.0;
  int fActiveTrackIndex = -1; // -2 the master track, -1 none
  TCursorContext fCursorContext = ccNone;
  TCursorContext fPrevCursorContext = ccNone;
  THandleCache<TTrack, MediaTrack> fTracks;
  std::unique_ptr<TTrack> fMasterTrack;
  std::unique_ptr<TSlots> fSlots;
  TConfigVar fTicks{"miditicksperbeat"}, fAutoxfade{"autoxfade"}, fRipple{"projripedit"},
      fTimeMode{"projtimemode"}, fVZoom{"vzoom2"}, fMeasureOffset{"projmeasoffs"},
      fTransientThreshold{"transientthreshold"}, fTransientSensitivity{"transientsensitivity"};
};

} // namespace qev::ext
