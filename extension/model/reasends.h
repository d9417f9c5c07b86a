// A track's routings: its sends to other tracks, its receives and its hardware outputs. A
// routing wrapper keeps only its category and number: every value is read from and written to
// REAPER when it is used, and after REAPER renumbers the routings a wrapper addresses whatever
// now has its number.
#pragma once

#include "extension/host/reapersdk.h"
#include "extension/model/modelbase.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

class TTrack;
class TSends;
class TEnvelope;

class TSend final : public TObject {
public:
  TSend(TSends& owner, int index);

  TSends& Owner() const { return fOwner; }
  int Index() const { return fIndex; }
  int Category() const;

  static constexpr TInfoProperty InfoProperties[] = {
      {"Muted", "B_MUTE", ikBoolean},
      {"Phase", "B_PHASE", ikBoolean},
      {"Mono", "B_MONO", ikBoolean},
      {"Volume", "D_VOL", ikDouble},
      {"Pan", "D_PAN", ikDouble},
      {"PanLaw", "D_PANLAW", ikDouble},
      {"sendMode", "I_SENDMODE", ikInteger},
      {"autoMode", "I_AUTOMODE", ikInteger},
      {"sourceChan", "I_SRCCHAN", ikInteger},
      {"destinationChan", "I_DSTCHAN", ikInteger},
      {"MIDIFlags", "I_MIDIFLAGS", ikInteger},
  };
  static const TInfoProperty* FindInfoProperty(std::string_view name) {
    return qev::ext::FindInfoProperty(InfoProperties, name);
  }
  double GetInfo(const TInfoProperty& property) const;
  // REAPER refusing the value (a routing that no longer exists) sounds the beep.
  void SetInfo(const TInfoProperty& property, double value);

  // The track at the other end: the destination of a send, the source of a receive; null for
  // a hardware output.
  TTrack* Compound() const;
  TEnvelope* Envelopes(std::string_view name) { return GetEnvelope(name, true); }
  // The routing's envelope of that chunk name ("<VOLENV", ...), made real only when asked to.
  TEnvelope* GetEnvelope(std::string_view name, bool create);
  bool Delete();

  static constexpr std::string_view ScriptMethods[] = {"function Delete : boolean;"};

private:
  TSends& fOwner;
  int fIndex;
};

class TSends final : public TObject {
public:
  // Category 0 sends, -1 receives, 1 hardware outputs (REAPER's own numbers).
  TSends(TTrack& owner, int category) : fOwner(owner), fCategory(category) {}

  TTrack& Owner() const { return fOwner; }
  int Category() const { return fCategory; }
  int Count() const;
  // The wrapper of that number, made when there is none yet (also for a number REAPER does not
  // have: its writes beep).
  TSend* items(int index);
  TSend* AddSend(TTrack* aSource, TTrack* aDestination = nullptr);

  static constexpr std::string_view ScriptMethods[] = {
      "function AddSend(aSource: TTrack; aDestination: TTrack=nil): TSend;",
  };

private:
  TTrack& fOwner;
  int fCategory;
  std::vector<std::unique_ptr<TSend>> fItems;
};

} // namespace qev::ext
