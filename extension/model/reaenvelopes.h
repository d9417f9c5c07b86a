// Automation envelopes of a track or take, their automation items and points. The envelope list
// is keyed by REAPER's handle; points and automation items are cached lists read again at most
// once per command and kept by position. Three flags (armed, bypassed, shown) and the mute of an
// automation item live only in the envelope's state chunk.
#pragma once

#include "extension/host/reapersdk.h"
#include "extension/model/actioncounter.h"
#include "extension/model/handlecache.h"
#include "extension/model/modelbase.h"

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

class TProject;
class TTrack;
class TTake;
class TEnvelope;
class TEnvelopes;
class TEPoints;
class TEItems;

struct TEPointValues {
  double Position = 0;
  double Value = 0;
  double Tension = 0;
  int Shape = 0;
  bool Selected = false;
};

class TEPoint final : public TObject {
public:
  TEPoint(TEPoints& owner, int index, const TEPointValues& values);
  ~TEPoint() override;
  void Assign(int index, const TEPointValues& values);

  TEPoints& Owner() const { return fOwner; }
  int Index() const { return fIndex; }
  double Position() const { return fValues.Position; }
  void SetPosition(double value);
  double Value() const { return fValues.Value; }
  void SetValue(double value);
  double Tension() const { return fValues.Tension; }
  void SetTension(double value);
  int Shape() const { return fValues.Shape; }
  void SetShape(int value);
  bool Selected() const { return fValues.Selected; }
  void SetSelected(bool value);
  double MemPos = -1.0;
  std::string valueStr() const;
  std::string shapeStr() const;
  void ShowContextMenu();

  static constexpr std::string_view ScriptMethods[] = {"procedure ShowContextMenu;"};

private:
  TEPoints& fOwner;
  int fIndex;
  TEPointValues fValues;
};

// The points of an envelope (AutoItemID -1) or of one of its automation items.
class TEPoints final : public TObject {
public:
  TEPoints(TEnvelope& owner, int autoItemId);
  ~TEPoints() override;

  TEnvelope& Owner() const { return fOwner; }
  int AutoItemID() const { return fAutoItemId; }
  // REAPER's live count.
  int Count() const;
  int countSelected();
  TEPoint* Active() const { return fActive; }
  void SetActive(TEPoint* point);
  TEPoint* Next();
  TEPoint* Prev();
  TEPoint* firstSelected();
  TEPoint* lastSelected();
  TEPoint* items(int index);
  TEPoint* add(double aPos, double aValue, int aShape, double aTension, bool aSelected = true);
  TEPoint* clone(double aPos);
  TEPoint* findNearest(double pos);
  int selectAll();
  int UnselectAll();
  void ShowContextMenu();

  void Refresh();
  // The next read rebuilds the cache.
  void Invalidate() { fStamp.Invalidate(); }
  // Called by a point being freed.
  void Forget(const TEPoint* point);
  std::size_t CachedCount() const { return fItems.size(); }

  static constexpr std::string_view ScriptMethods[] = {
      "function add(aPos:double; aValue:double; aShape:integer; aTension:double; aSelected:boolean "
      "= true) : TEPoint;",
      "function clone(aPos:double) : TEPoint;",
      "function findNearest(pos : double) : TEPoint;",
      "function selectAll: integer;",
      "function UnselectAll: integer;",
      "procedure ShowContextMenu;",
  };

private:
  int SetAllSelected(bool selected);

  TEnvelope& fOwner;
  int fAutoItemId;
  std::vector<std::unique_ptr<TEPoint>> fItems;
  TActionStamp fStamp;
  TEPoint* fActive = nullptr;
};

class TEItem final : public TObject {
public:
  explicit TEItem(TEItems& owner);
  ~TEItem() override;

  TEItems& Owner() const { return fOwner; }
  int Index() const { return fIndex; }
  // A new index gives the item a new point list.
  void SetIndex(int index);
  TEPoints& Points() { return *fPoints; }

  static constexpr TInfoProperty InfoProperties[] = {
      {"poolID", "D_POOL_ID", ikInteger},   {"Position", "D_POSITION", ikDouble},
      {"Length", "D_LENGTH", ikDouble},     {"Offset", "D_STARTOFFS", ikDouble},
      {"Playrate", "D_PLAYRATE", ikDouble}, {"Baseline", "D_BASELINE", ikDouble},
      {"Loop", "D_LOOPSRC", ikBoolean},     {"Amplitude", "D_AMPLITUDE", ikDouble},
      {"Selected", "D_UISEL", ikBoolean},   {"PoolQNLen", "D_POOL_QNLEN", ikDouble},
  };
  static const TInfoProperty* FindInfoProperty(std::string_view name) {
    return qev::ext::FindInfoProperty(InfoProperties, name);
  }
  double GetInfo(const TInfoProperty& property) const;
  void SetInfo(const TInfoProperty& property, double value);

  std::string Name() const;
  void SetName(const std::string& value);
  bool Muted() const;
  int poolID() const;
  double Position() const;
  bool Selected() const;
  void SetSelected(bool value);
  void ShowContextMenu();

  static constexpr std::string_view ScriptMethods[] = {"procedure ShowContextMenu;"};

private:
  double Info(const char* key) const;

  TEItems& fOwner;
  int fIndex = -1;
  std::unique_ptr<TEPoints> fPoints;
};

class TEItems final : public TObject {
public:
  explicit TEItems(TEnvelope& owner) : fOwner(owner) {}
  ~TEItems() override;

  TEnvelope& Owner() const { return fOwner; }
  int Count() const;
  int CountSelected();
  TEItem* Active() const { return fActive; }
  void SetActive(TEItem* item) { fActive = item; }
  TEItem* Next();
  TEItem* Prev();
  TEItem* items(int index);
  TEItem* add(double aPos, double aLen, int aPoolID = -1);
  TEItem* findNearest(double pos);
  int selectAll();
  int UnselectAll();
  int selectAllPoints();
  int UnselectAllPoints();
  void ShowContextMenu();

  void Refresh();
  std::size_t CachedCount() const { return fItems.size(); }

  static constexpr std::string_view ScriptMethods[] = {
      "function add(aPos, aLen: double; aPoolID: integer = -1): TEItem;",
      "function findNearest(pos : double) : TEItem;",
      "function selectAll: integer;",
      "function UnselectAll: integer;",
      "function selectAllPoints: integer;",
      "function UnselectAllPoints: integer;",
      "procedure ShowContextMenu;",
  };

private:
  int SetAllSelected(bool selected);

  TEnvelope& fOwner;
  std::vector<std::unique_ptr<TEItem>> fItems;
  TActionStamp fStamp;
  TEItem* fActive = nullptr;
};

class TEnvelope final : public TObject {
public:
  TEnvelope(TEnvelopes& owner, TrackEnvelope* handle);
  ~TEnvelope() override;

  TrackEnvelope* Handle() const { return fHandle; }
  TEnvelopes& Owner() const { return fOwner; }
  // The FX parameter, the send, or the owning track or take (the FX chain is not wrapped yet:
  // an FX parameter's envelope answers its track or take).
  TObject* Parent();
  std::string Name();
  std::string nameEnv() const;
  int Index() const { return fIndex; }
  void SetIndex(int index) { fIndex = index; }
  TEItems& Items() { return *fItems; }
  TEPoints& Points() { return *fPoints; }
  double sourcePosition() const;
  TEItem* selectedItem();
  bool recArmed() const;
  void SetRecArmed(bool value);
  bool byPass() const;
  void SetByPass(bool value);
  bool Visible() const;
  void SetVisible(bool value);
  int countPoints();
  int countSelectedPoints();
  void Remove();
  int selectAllPoints();
  int unselectAllPoints();
  void Update();
  void ShowContextMenu();
  double ShowTime() const { return fShowTime; }
  // A free value for scripts; the wrapper never reads it.
  std::any Data;

  // Whether point times are the take's (divided by its play rate): a take's own envelope.
  bool UsesTakeTime() const;
  double PlayRate() const;
  std::string GetChunkValue(std::string_view key, int n, std::string_view defaultValue) const;
  std::string GetPoolInstValue(int poolID, int n, std::string_view defaultValue) const;
  // Sets the show time from the flags of one chunk read (the whole chunk, or "" to read it).
  void UpdateShowTime(const std::string& chunk = {});
  // Whether the chunk shows the envelope (VIS 1).
  static bool ChunkVisible(const std::string& chunk);

  static constexpr std::string_view ScriptMethods[] = {
      "procedure Remove;",
      "function selectAllPoints: integer;",
      "function unselectAllPoints: integer;",
      "procedure Update;",
      "procedure ShowContextMenu;",
  };

private:
  void SetFlag(std::string_view key, bool on);

  TEnvelopes& fOwner;
  TrackEnvelope* fHandle;
  int fIndex = -1;
  std::unique_ptr<TEItems> fItems;
  std::unique_ptr<TEPoints> fPoints;
  double fShowTime = 0;
};

// The envelopes of one track or take: wrappers in first-request order, found by handle.
class TEnvelopes final : public TObject {
public:
  explicit TEnvelopes(TTrack& track) : fTrack(&track) {}
  explicit TEnvelopes(TTake& take) : fTake(&take) {}
  ~TEnvelopes() override;

  TObject* Owner() const;
  TTrack* Track() const { return fTrack; }
  TTake* Take() const { return fTake; }
  int Count() const;
  int countVisibled();
  TEnvelope* Active();
  void SetActive(TEnvelope* envelope);
  TEnvelope* Next();
  TEnvelope* Prev();
  TEnvelope* lastShow();
  // Null for an index REAPER has no envelope for.
  TEnvelope* items(int index);
  void unselectAllPoints();
  TEnvelope* Find(std::string_view aName);

  TEnvelope* FindEnvelope(TrackEnvelope* handle);
  // FindEnvelope, or the wrapper made for the handle when REAPER lists it.
  TEnvelope* FindListed(TrackEnvelope* handle);
  // Frees one wrapper (Remove).
  void Drop(TEnvelope* envelope);
  // Called by a wrapper being freed.
  void Forget(const TEnvelope* envelope);
  TProject& GetProject() const;
  static std::string GetEnvelopeChunk(TrackEnvelope* envelope);
  // Gives an envelope REAPER names but does not list yet a point, so that it becomes real: when
  // it has no points and no automation items, a point at 0 of value 1.0 (a volume or mute
  // envelope) or 0.0, in the envelope's default shape.
  static void MakeReal(TrackEnvelope* envelope, std::string_view name);

  static constexpr std::string_view ScriptMethods[] = {
      "procedure unselectAllPoints;",
      "function Find(aName : string): TEnvelope;",
  };

private:
  // The wrapper found or made, its show time set from the chunk given ("" reads it).
  TEnvelope* Wrapper(TrackEnvelope* handle, int index, const std::string& chunk);

  TTrack* fTrack = nullptr;
  TTake* fTake = nullptr;
  THandleCache<TEnvelope, TrackEnvelope> fItems;
  TEnvelope* fActive = nullptr;
};

} // namespace qev::ext
