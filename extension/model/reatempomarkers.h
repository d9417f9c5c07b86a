// A project's tempo and time-signature markers: a list that mirrors REAPER's enumeration,
// rebuilt at most once per command, whose wrappers are kept by position (the wrapper at index i
// always stands for REAPER's marker i).
#pragma once

#include "extension/model/actioncounter.h"
#include "extension/model/modelbase.h"

#include <memory>
#include <string_view>
#include <vector>

namespace qev::ext {

class TProject;
class TTempoMarkers;

struct TTempoValues {
  double Position = 0;
  int Measure = 0;
  double Beat = 0;
  double BPM = 0;
  int X = 0;
  int Y = 0;
  bool LinearTempo = false;
};

class TTempoMarker final : public TObject {
public:
  TTempoMarker(TTempoMarkers& owner, const TTempoValues& values) : fOwner(owner), fValues(values) {}
  void Assign(const TTempoValues& values) { fValues = values; }

  TTempoMarkers& Owner() const { return fOwner; }
  int Index() const;
  double Position() const { return fValues.Position; }
  void SetPosition(double value);
  double BPM() const { return fValues.BPM; }
  void SetBPM(double value);
  int X() const { return fValues.X; }
  void SetX(int value);
  int Y() const { return fValues.Y; }
  void SetY(int value);
  bool LinearTempo() const { return fValues.LinearTempo; }
  void SetLinearTempo(bool value);
  bool Edit();
  // On success the wrapper is freed: the caller's pointer is dead then.
  bool Delete();

  static constexpr std::string_view ScriptProperties[] = {"Owner", "Index", "Position",   "BPM",
                                                          "X",     "Y",     "LinearTempo"};
  static constexpr std::string_view ScriptMethods[] = {"function Edit : boolean;",
                                                       "function Delete : boolean;"};

private:
  // Writes the marker with one value changed; the wrapper takes the values REAPER accepted.
  void Write(const TTempoValues& values);
  template <typename T> void Change(T TTempoValues::*field, T value) {
    TTempoValues values = fValues;
    values.*field = value;
    Write(values);
  }

  TTempoMarkers& fOwner;
  TTempoValues fValues;
};

class TTempoMarkers final : public TObject {
public:
  explicit TTempoMarkers(TProject& owner) : fOwner(owner) {}
  ~TTempoMarkers() override;

  TProject& Owner() const { return fOwner; }
  int Count();
  TTempoMarker* items(int index);
  TTempoMarker* FindNearest(double pos);
  void Refresh();
  int IndexOf(const TTempoMarker* marker) const;
  // Frees a wrapper REAPER has deleted the marker of.
  void Remove(const TTempoMarker* marker);

  static constexpr std::string_view ScriptMethods[] = {
      "function FindNearest(pos : double): TTempoMarker;"};
  static constexpr std::string_view ScriptProperties[] = {"Count", "items"};

private:
  TProject& fOwner;
  TActionStamp fStamp;
  std::vector<std::unique_ptr<TTempoMarker>> fItems;
};

} // namespace qev::ext
