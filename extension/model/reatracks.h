// A REAPER track (the master track included) as scripts, speech and the other wrappers see it.
// Nearly every property reads or writes REAPER on each access; the wrapper keeps only its
// handle, its owner project, the wrappers of its items and the index of its active item.
#pragma once

#include "extension/host/colors.h"
#include "extension/host/reapersdk.h"
#include "extension/model/handlecache.h"
#include "extension/model/modelbase.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

// Pairs one REAPER track handle with what scripts and the other wrappers may do to it. A script
// property name is looked up in a constant table, and the row found carries the REAPER key and
// value kind that GetInfo and SetInfo take; ScriptMethods declares the callable methods in the
// script's syntax. Items are reached through a cache keyed by their REAPER handle, while sends,
// envelopes and effect chains are child objects this wrapper owns. The project is held by
// reference and must outlive the track.
class TProject;
class TItem;
class TEnvelope;
class TEnvelopes;
class TFX;
class TFXs;
class TSends;

class TTrack final : public TObject {
public:
  TTrack(TProject& owner, MediaTrack* handle, bool isMaster);
  // Must be defined where TSends, TEnvelopes and TFXs are complete types, because the unique_ptr
  // members delete them and this header only forward-declares them.
  ~TTrack() override;

  MediaTrack* Handle() const { return fHandle; }
  TProject& Owner() const { return fOwner; }
  bool isMaster() const { return fIsMaster; }

  // The info-value properties, one row each, as scripts see them.
  static constexpr TInfoProperty InfoProperties[] = {
      {"phase", "B_PHASE", ikBoolean},
      {"showInMixer", "B_SHOWINMIXER", ikBoolean},
      {"mainSend", "B_MAINSEND", ikBoolean},
      {"mainSendOffset", "C_MAINSEND_OFFS", ikInteger},
      {"beatAttachMode", "C_BEATATTACHMODE", ikInteger},
      {"playOffsetFlag", "I_PLAY_OFFSET_FLAG", ikInteger},
      {"playOffset", "D_PLAY_OFFSET", ikDouble},
      {"freeMode", "B_FREEMODE", ikBoolean},
      {"panMode", "I_PANMODE", ikInteger},
      {"recMode", "I_RECMODE", ikInteger},
      {"folderDepth", "I_FOLDERDEPTH", ikInteger},
      {"folderCompact", "I_FOLDERCOMPACT", ikInteger},
      {"recArmed", "I_RECARM", ikBoolean},
      {"fxEnabled", "I_FXEN", ikBoolean},
      {"Volume", "D_VOL", ikDouble},
      {"Pan", "D_PAN", ikDouble},
      {"Width", "D_WIDTH", ikDouble},
      {"PanL", "D_DUALPANL", ikDouble},
      {"PanR", "D_DUALPANR", ikDouble},
      {"MidiHOut", "I_MIDIHWOUT", ikInteger},
      {"perFlags", "I_PERFFLAGS", ikInteger},
      {"numChannels", "I_NCHAN", ikInteger},
      {"autoMode", "I_AUTOMODE", ikInteger},
      {"RMItems", "I_RECMONITEMS", ikInteger},
      {"recMonitoring", "I_RECMON", ikInteger},
      {"recInput", "I_RECINPUT", ikInteger},
  };
  static const TInfoProperty* FindInfoProperty(std::string_view name) {
    // The full qualification is needed: a plain FindInfoProperty here would name this member and
    // hide the namespace function.
    return qev::ext::FindInfoProperty(InfoProperties, name);
  }
  // Boolean and integer rows travel as double too, so a caller converts by the row's kind.
  double GetInfo(const TInfoProperty& property) const;
  void SetInfo(const TInfoProperty& property, double value);

  std::string name() const;
  void SetName(const std::string& value);
  std::string shortName() const;
  bool nameIsEmpty() const;
  TColor Color() const;
  void SetColor(TColor value);
  bool firstVisibled();
  bool selected() const;
  void SetSelected(bool value);
  bool muted() const;
  void SetMuted(bool value);
  bool showInTCP() const;
  void SetShowInTCP(bool value);
  int soloed() const;
  void SetSoloed(int value);
  int folderDepth() const;
  int folderCompact() const;
  int index() const;
  int indexVisible();
  // Kept on the wrapper, not in REAPER. A slot copies it when the track is stored and writes it
  // back when the track is resolved; -1.0 is the starting value here and in TSlotFields.
  double MemPos = -1.0;

  TEnvelopes& Envelopes();
  TSends& Sends();
  TSends& Receives();
  TSends& HardwareOuts();
  int countEnvelopePoints();
  int countSelectedEnvelopePoints();
  int countItems() const;
  TItem* items(int index);
  TItem* activeItem();
  void SetActiveItem(TItem* item);
  TItem* nextItem();
  TItem* prevItem();

  // The effect chains, made on first use.
  TFXs& FX();
  // A stored effect does not record which chain it came from, so resolving a slot searches FX()
  // first and then this one.
  TFXs& MFX();
  TFX* addFxByName(const std::string& aName, bool aRecFX = false, int aInstantiate = -1);

  void showContextMenu();
  void showContextMenu_area();
  void showContextMenu_input();
  void showContextMenu_routing();
  // The envelope menu for the envelope given, or for the track when none is.
  void showContextMenu_envelope(TEnvelope* env = nullptr);
  bool MoveTo(int beforeIndex, int folder = 0);
  double getPeakHoldDB(int channel, bool clear = false);
  double getPeakInfo(int channel);
  std::string getStateValue(std::string_view parname, int num = 0,
                            std::string_view defval = {}) const;

  int FindItemIndex(MediaItem* item);
  // The wrapper of one of the track's items, found or made.
  TItem* ItemWrapper(MediaItem* item);
  int GetItemIndex(const TItem* item) const;
  void ClearItems();
  std::string GetStateChunk() const;
  bool SetStateChunk(const std::string& chunk);
  TItem* FindAdjacentItem(TItem* fromItem, bool forward, bool fallback, double position);

  // The defaults are written twice, here and in the C++ declarations above, for instance
  // aInstantiate = -1 and aFolder = 0. Nothing ties the two together, so change both.
  static constexpr std::string_view ScriptMethods[] = {
      "procedure showContextMenu;",
      "procedure showContextMenu_area;",
      "procedure showContextMenu_input;",
      "procedure showContextMenu_routing;",
      "procedure showContextMenu_envelope(env : TEnvelope = nil);",
      "function MoveTo(aBeforeIndex: integer; aFolder: integer=0): boolean;",
      "function getPeakHoldDB(chann: integer; clr: boolean = false): double;",
      "function getPeakInfo(chann: integer): double;",
      "function getStateValue(parname: string; num: byte=0; defval: string=''): string;",
      "function addFxByName(aName: string; aRecFX:boolean = false; aInstantiate:integer = -1): TFX;",
  };

private:
  double Info(const char* key) const;
  // Const although it writes: the value goes to REAPER and no member changes.
  void SetInfoValue(const char* key, double value) const;
  int TrackFlags() const;
  void ShowMenu(const char* menu);
  TItem* StepItem(bool forward);

  TProject& fOwner;
  MediaTrack* fHandle;
  bool fIsMaster;
  // Declared before the sends, envelopes and chains, so it is destroyed after them, as members go
  // in reverse order.
  THandleCache<TItem, MediaItem> fItems;
  std::unique_ptr<TSends> fSends, fReceives, fHardwareOuts;
  std::unique_ptr<TEnvelopes> fEnvelopes;
  // An index and not a pointer; -1 until an item has been made active.
  int fActiveItemIndex = -1;
  std::unique_ptr<TFXs> fFX, fMFX;
};

} // namespace qev::ext
