// A take's stretch markers: a list that mirrors REAPER's markers by index, read again at most
// once per command. Positions are in the take's time (divided by its play rate); a marker's
// source position is measured from the take's start offset. The list can take every marker out
// of REAPER and put them back within one command (Hide and Show).
#pragma once

#include "extension/model/actioncounter.h"
#include "extension/model/modelbase.h"

#include <memory>
#include <string_view>
#include <vector>

namespace qev::ext {

class TTake;
class TStretchMarkers;

class TStretchMarker final : public TObject {
public:
  TStretchMarker(TStretchMarkers& owner, double position, double slope, double sourcePosition);
  ~TStretchMarker() override;
  void Assign(double position, double slope, double sourcePosition);

  TStretchMarkers& Owner() const { return fOwner; }
  int Index() const;
  double Position() const { return fPosition; }
  void SetPosition(double value);
  double Slope() const { return fSlope; }
  void SetSlope(double value);
  double sourcePosition() const { return fSourcePosition; }
  double MemPos = -1.0;
  // What an edit should do is open: it does nothing.
  bool Edit() { return false; }
  // On success the list is read again at once (the wrappers then stand for REAPER's markers by
  // index again; a surplus one, maybe this, is freed).
  bool Delete();

  static constexpr std::string_view ScriptMethods[] = {"function Edit : boolean;",
                                                       "function Delete : boolean;"};

private:
  TStretchMarkers& fOwner;
  double fPosition = 0;
  double fSlope = 0;
  double fSourcePosition = 0;
};

class TStretchMarkers final : public TObject {
public:
  explicit TStretchMarkers(TTake& owner) : fOwner(owner) {}
  ~TStretchMarkers() override;

  TTake& Owner() const { return fOwner; }
  int Count();
  double LastDelPos() const { return fLastDelPos; }
  TStretchMarker* Active() const;
  void SetActive(TStretchMarker* marker);
  TStretchMarker* items(int index);
  TStretchMarker* Add(double aPos);
  TStretchMarker* FindNearest(double pos);
  void Hide();
  void Show();

  void Refresh();
  // Reads REAPER again at once (when the counter has moved from 0).
  void Rebuild();
  int IndexOf(const TStretchMarker* marker) const;
  void Forget(const TStretchMarker* marker);
  void SetLastDelPos(double value) { fLastDelPos = value; }

  static constexpr std::string_view ScriptMethods[] = {
      "function Add(aPos: Double): TStretchMarker;",
      "function FindNearest(pos : double): TStretchMarker;",
      "procedure Hide;",
      "procedure Show;",
  };

private:
  TTake& fOwner;
  std::vector<std::unique_ptr<TStretchMarker>> fItems;
  TActionStamp fStamp;
  double fLastDelPos = -1.0;
  TStretchMarker* fActive = nullptr;
  bool fHidden = false;
};

} // namespace qev::ext
