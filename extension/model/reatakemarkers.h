// A take's take markers: a list that mirrors REAPER's markers by index, read again at most once
// per command. A marker's position is the one REAPER reports divided by the take's play rate;
// unlike a stretch marker's, the take's start offset is not taken off it.
#pragma once

#include "extension/host/colors.h"
#include "extension/model/actioncounter.h"
#include "extension/model/modelbase.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

class TTake;
class TTakeMarkers;

class TTakeMarker final : public TObject {
public:
  TTakeMarker(TTakeMarkers& owner, double position, std::string name, TColor color);
  void Assign(std::string name, TColor color, double position);

  TTakeMarkers& Owner() const { return fOwner; }
  int Index() const;
  double Position() const { return fPosition; }
  // On success the list is read again at once (a surplus wrapper, maybe this, is freed).
  void SetPosition(double value);
  const std::string& Name() const { return fName; }
  void SetName(const std::string& value);
  TColor Color() const { return fColor; }
  void SetColor(TColor value);
  bool Delete();

  static constexpr std::string_view ScriptMethods[] = {"function Delete : boolean;"};

private:
  TTakeMarkers& fOwner;
  double fPosition = 0;
  std::string fName;
  TColor fColor{};
};

class TTakeMarkers final : public TObject {
public:
  explicit TTakeMarkers(TTake& owner) : fOwner(owner) {}
  ~TTakeMarkers() override;

  TTake& Owner() const { return fOwner; }
  int Count();
  TTakeMarker* items(int index);
  TTakeMarker* FindNearest(double pos);

  void Refresh();
  void Rebuild();
  int IndexOf(const TTakeMarker* marker) const;

  static constexpr std::string_view ScriptMethods[] = {
      "function FindNearest(pos : double): TTakeMarker;",
  };

private:
  TTake& fOwner;
  std::vector<std::unique_ptr<TTakeMarker>> fItems;
  TActionStamp fStamp;
};

} // namespace qev::ext
