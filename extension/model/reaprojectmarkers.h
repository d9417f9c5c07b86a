// A project's markers and regions: two lists that mirror REAPER's enumeration, rebuilt at most
// once per command, whose wrappers are kept by marker or region number so a script's reference
// survives a rebuild while the number stays.
#pragma once

#include "extension/host/colors.h"
#include "extension/model/actioncounter.h"
#include "extension/model/modelbase.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

class TProject;
class TProjectMarkers;

class TProjectMarker : public TObject {
public:
  TProjectMarker(TProjectMarkers& owner, int number, double position, std::string name,
                 TColor color);
  ~TProjectMarker() override;
  virtual void Assign(int number, const std::string& name, double position, TColor color);

  TProjectMarkers& Owner() const { return fOwner; }
  int Index() const;
  int Number() const { return fNumber; }
  double position() const { return fPosition; }
  void SetPosition(double value);
  std::string Name() const;
  void SetName(const std::string& value);
  TColor Color() const { return fColor; }
  void SetColor(TColor value);

  static constexpr std::string_view ScriptProperties[] = {"Owner",    "Index", "Number",
                                                          "position", "Name",  "Color"};

protected:
  // Writes the marker through REAPER with the wrapper's project; true when REAPER agreed.
  bool Write(double position, double end, const std::string& name);

  TProjectMarkers& fOwner;
  double fPosition;
  double fEnd = 0.0;
  std::string fName;
  int fNumber;
  TColor fColor;
};

class TProjectRegion final : public TProjectMarker {
public:
  TProjectRegion(TProjectMarkers& owner, int number, double position, double end, std::string name,
                 TColor color);
  void Assign(int number, const std::string& name, double position, double end, TColor color);
  using TProjectMarker::Assign;

  double Length() const { return fEnd - fPosition; }
  void SetLength(double value);
  double End() const { return fEnd; }
  void SelectTime();

  static constexpr std::string_view ScriptProperties[] = {"Length"};
  static constexpr std::string_view ScriptMethods[] = {"procedure SelectTime;"};
};

class TProjectMarkers : public TObject {
public:
  explicit TProjectMarkers(TProject& owner) : TProjectMarkers(owner, false) {}
  ~TProjectMarkers() override;

  TProject& Owner() const { return fOwner; }
  bool IsRegion() const { return fRegion; }
  int Count();
  TProjectMarker* items(int index);
  TProjectMarker* FindNearest(double pos);
  TProjectMarker* add(const std::string& name, double pos);
  void Delete(int index);

  // The entry last made active, found again by its number on every read: null before one was
  // set and once its marker is gone, whatever the cache refills did in between.
  TProjectMarker* Active();
  // Null clears it; anything but an entry of this list is refused (EModelError).
  void SetActive(TProjectMarker* value);

  void Refresh();
  TProjectMarker* FindByNumber(int number) const;
  int GetFreeNumber() const;
  int IndexOf(const TProjectMarker* marker) const;
  // Clears `Active` when the wrapper being freed is its entry: the marker is gone.
  void Forget(const TProjectMarker* marker);

  static constexpr std::string_view ScriptMethods[] = {
      "function FindNearest(pos : double): TProjectMarker;",
      "function add(aName: string; aPos: double) : TProjectMarker;",
      "procedure Delete(aIndex: integer);",
  };
  static constexpr std::string_view ScriptProperties[] = {"Count", "items", "Active"};

protected:
  TProjectMarkers(TProject& owner, bool region) : fOwner(owner), fRegion(region) {}
  TProjectMarker* AddEntry(double pos, double end, const std::string& name);

  TProject& fOwner;
  bool fRegion;
  // The number of the active entry; kept as REAPER names the marker, not as a wrapper address.
  int fActiveNumber = -1;
  TActionStamp fStamp;
  std::vector<std::unique_ptr<TProjectMarker>> fItems;
};

class TProjectRegions final : public TProjectMarkers {
public:
  explicit TProjectRegions(TProject& owner) : TProjectMarkers(owner, true) {}

  TProjectRegion* items(int index);
  TProjectRegion* FindNearest(double pos);
  TProjectRegion* add(const std::string& name, double pos, double length);
  TProjectRegion* Active();

  static constexpr std::string_view ScriptMethods[] = {
      "function FindNearest(pos : double): TProjectRegion;",
      "function add(aName:string; aPos, aLen: double) : TProjectRegion;",
      "procedure Delete(aIndex: integer);",
  };
};

} // namespace qev::ext
