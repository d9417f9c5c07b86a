// A take of an item and the section of its source. Besides the take's info values, TTake cuts
// its own part out of the item's state chunk (from which it reads the MIDI ticks, the MIDI
// editor's zoom and whether the take is pooled) and keeps the LilyPond notation stored with it.
#pragma once

#include "extension/host/colors.h"
#include "extension/host/reapersdk.h"
#include "extension/model/modelbase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

class TItem;
class TTake;
class TEnvelopes;
class TFX;
class TFXs;
class TStretchMarkers;
class TTakeMarkers;
class TMIDI;
class TLilypondForm;

class TSource final : public TObject {
public:
  explicit TSource(TTake& owner) : fOwner(owner) {}
  bool reverse() const;
  double startPos() const;
  double Length() const;

private:
  TTake& fOwner;
};

class TTake final : public TObject {
public:
  TTake(TItem& owner, MediaItem_Take* handle);
  ~TTake() override;

  MediaItem_Take* Handle() const { return fHandle; }
  TItem& Owner() const { return fOwner; }

  static constexpr TInfoProperty InfoProperties[] = {
      {"playRate", "D_PLAYRATE", ikDouble},
      {"Volume", "D_VOL", ikDouble},
      {"Pan", "D_PAN", ikDouble},
      {"panLaw", "D_PANLAW", ikDouble},
      {"Pitch", "D_PITCH", ikDouble},
      {"preservePitch", "B_PPITCH", ikBoolean},
      {"startOffset", "D_STARTOFFS", ikDouble},
      {"channelMode", "I_CHANMODE", ikInteger},
      {"pitchMode", "I_PITCHMODE", ikInteger},
      {"Index", "IP_TAKENUMBER", ikInteger},
  };
  static const TInfoProperty* FindInfoProperty(std::string_view name) {
    return qev::ext::FindInfoProperty(InfoProperties, name);
  }
  double GetInfo(const TInfoProperty& property) const;
  void SetInfo(const TInfoProperty& property, double value);

  std::string name();
  void SetName(const std::string& value);
  std::string shortName() const;
  std::string GUId() const;
  std::string Hash() const;
  std::string lilyPondData() const;
  void SetLilyPondData(std::string_view value);
  bool isMIDI() const;
  bool isLilypond() const;
  // Opens the take's LilyPond editor, made on first use, with the caret at the 1-based column
  // and line when both are above 0; the result identifies the editor's window.
  std::uintptr_t showLilypondEditor(int column = 0, int line = 0);
  // The editor, or null before the first showLilypondEditor.
  TLilypondForm* LilypondEditor() const { return fLilypondEditor.get(); }
  // Called by an editor freed on its own.
  void ReleaseEditor() { fLilypondEditor.release(); }
  TColor Color() const;
  void SetColor(TColor value);
  double Volume() const;
  void SetVolume(double value);
  // A rate REAPER cannot have (0 or below) counts as 1, so no position is divided by it.
  double PlayRate() const;
  bool Phase() const;
  void SetPhase(bool value);
  // Throw EModelError when the take's chunk part holds no number for them.
  double hZoom();
  void SetHZoom(double) {} // accepted and ignored: the editor's zoom is REAPER's to set
  double numTicks();
  int Index() const;
  bool Pooled() const;
  TSource& Source();
  // The take's effect chain, made on first use.
  TFXs& FX();
  TFX* addFxByName(const std::string& aName, int aInstantiate = -1);
  TEnvelopes& Envelopes();
  TStretchMarkers& StretchMarkers();
  TTakeMarkers& TakeMarkers();
  int countEnvelopePoints();
  int countSelectedEnvelopePoints();
  // The take's MIDI events, made on first use; null for a take that is not MIDI.
  TMIDI* Midi();

  // The take's part of its item's state chunk; start (when asked) is the 1-based character
  // position where the part begins in the item chunk, 0 when the whole chunk is answered.
  std::string GetStateChunk(int* start = nullptr) const;
  // Where each take lane's lines stand in an item chunk, in bytes: from the line after its TAKE
  // line (an empty lane is "TAKE NULL"; a first take may stand without one) up to the next
  // take's TAKE line or the item's closing line.
  struct TPart {
    std::size_t Begin, End;
  };
  static std::vector<TPart> FindTakeParts(std::string_view chunk);

  static constexpr std::string_view ScriptMethods[] = {
      "function showLilypondEditor: THandle;",
      "function addFxByName(aName: string; aInstantiate:integer = -1): TFX;",
  };

private:
  double Info(const char* key) const;
  void SetInfoValue(const char* key, double value) const;
  void* TakeInfo(const char* key, void* value) const;

  TItem& fOwner;
  MediaItem_Take* fHandle;
  std::unique_ptr<TSource> fSource;
  std::unique_ptr<TFXs> fFX;
  std::unique_ptr<TEnvelopes> fEnvelopes;
  std::unique_ptr<TStretchMarkers> fStretchMarkers;
  std::unique_ptr<TTakeMarkers> fTakeMarkers;
  std::unique_ptr<TMIDI> fMidi;
  std::unique_ptr<TLilypondForm> fLilypondEditor;
  std::uint32_t fTicks = 0; // read once, then kept for the wrapper's life
};

} // namespace qev::ext
