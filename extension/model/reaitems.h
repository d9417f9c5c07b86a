// A REAPER media item as scripts, speech and the other wrappers see it: its info values, its
// selection and the wrappers of its takes, which it owns.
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

class TTrack;
class TTake;

// The handle is borrowed: destroying the wrapper frees its take wrappers but does not delete the
// item from the project. The owning track is a reference and cannot be changed afterwards.
class TItem final : public TObject {
public:
  TItem(TTrack& owner, MediaItem* handle);
  ~TItem() override;

  MediaItem* Handle() const { return fHandle; }
  // The script's TMediaItem: REAPER's item handle itself.
  MediaItem* reaObj() const { return fHandle; }
  TTrack& Owner() const { return fOwner; }

  // A row joins the name scripts use, the key passed to REAPER and the kind that selects the
  // conversion in GetInfo and SetInfo. Names may share a key, as Number and index do, but a
  // repeated name would be ambiguous.
  static constexpr TInfoProperty InfoProperties[] = {
      {"Muted", "B_MUTE_ACTUAL", ikBoolean},
      {"Phase", "B_PHASE", ikBoolean},
      {"muteSoloed", "C_MUTE_SOLO", ikInteger},
      {"Loop", "B_LOOPSRC", ikBoolean},
      {"AllTakesPlay", "B_ALLTAKESPLAY", ikBoolean},
      {"beatAttachMode", "C_BEATATTACHMODE", ikInteger},
      {"fadeinLength", "D_FADEINLEN", ikDouble},
      {"fadeoutLength", "D_FADEOUTLEN", ikDouble},
      {"fadeinCurvature", "D_FADEINDIR", ikDouble},
      {"fadeoutCurvature", "D_FADEOUTDIR", ikDouble},
      {"fadeinLengthAuto", "D_FADEINLEN_AUTO", ikDouble},
      {"fadeoutLengthAuto", "D_FADEOUTLEN_AUTO", ikDouble},
      {"fadeinShape", "C_FADEINSHAPE", ikInteger},
      {"fadeoutShape", "C_FADEOUTSHAPE", ikInteger},
      {"groupID", "I_GROUPID", ikInteger},
      {"takeIndex", "I_CURTAKE", ikInteger},
      {"Number", "IP_ITEMNUMBER", ikInteger},
      {"UISelected", "B_UISEL", ikBoolean},
      {"Volume", "D_VOL", ikDouble},
      {"Length", "D_LENGTH", ikDouble},
      {"Position", "D_POSITION", ikDouble},
      {"snapOffset", "D_SNAPOFFSET", ikDouble},
      {"index", "IP_ITEMNUMBER", ikInteger},
  };
  // The full qualification is needed: inside the class the plain name finds this one-argument
  // member and hides the namespace's function.
  static const TInfoProperty* FindInfoProperty(std::string_view name) {
    return qev::ext::FindInfoProperty(InfoProperties, name);
  }
  double GetInfo(const TInfoProperty& property) const;
  void SetInfo(const TInfoProperty& property, double value);

  // Not const, because asking for the name may add the active take's wrapper to the cache.
  std::string Name();
  TColor Color() const;
  void SetColor(TColor value);
  bool Soloed() const;
  void SetSoloed(bool value);
  bool autoStretch() const;
  void SetAutoStretch(bool value);
  bool Locked() const;
  void SetLocked(bool value);
  double Position() const;
  double Length() const;
  int index() const;
  bool selected() const;
  void SetSelected(bool value);
  double MemPos = -1.0;

  int countTakes() const;
  // The item keeps ownership of the returned wrapper; callers must not delete it or use it after
  // ClearTakes.
  TTake* takes(int index);
  TTake* activeTake();
  int countEnvelopePoints() const;
  int countSelectedEnvelopePoints();

  void showContextMenu();
  void Update();

  int FindTakeIndex(MediaItem_Take* take);
  TTake* TakeWrapper(MediaItem_Take* take);
  void ClearTakes();
  std::string GetStateChunk() const;
  bool SetStateChunk(const std::string& chunk, bool isundo = false);

  static constexpr std::string_view ScriptMethods[] = {
      "procedure showContextMenu;",
      "procedure Update;",
  };

private:
  double Info(const char* key) const;
  // Const because the write changes REAPER's item and no member of the wrapper.
  void SetInfoValue(const char* key, double value) const;

  // The track must outlive the item, whose destructor still reaches the project through it.
  TTrack& fOwner;
  MediaItem* fHandle;
  // The constructor hands this cache a callback holding the item's address, so the item must not
  // move in memory.
  THandleCache<TTake, MediaItem_Take> fTakes;
};

} // namespace qev::ext
