// Object slots: a project remembers a track, an item, an effect or an effect parameter by the
// stable ids that lead to it (GUID texts, indexes), never by its wrapper, and finds the wrapper
// again on every read, so a slot answers nil once its object is gone. The numbered slots travel
// with the project file in its extension state; the last-used slot lives as long as the wrapper.
#pragma once

#include "extension/model/modelbase.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

class TProject;
class TTrack;
class TItem;
class TSlots;
class TEPoint;
class TEnvelope;
class TTake;
class TFXs;

// What a slot holds, as the saved text writes it.
struct TSlotFields {
  std::int32_t Number = 0;
  std::uint8_t Kind = 0;
  std::string Path;
  double Position = -1.0;
  std::string Detail;
  std::int32_t Index = 0;
};

// The saved text's lines read into slots, in order. A line with fewer than six fields is
// skipped; so is a line whose number, kind, position or index does not read, which `skipped`
// is told about (the line's text) while the other lines are kept.
std::vector<TSlotFields> ParseSlotText(std::string_view text,
                                       const std::function<void(std::string_view line)>& skipped);
// The saved text of these slots: one line each, CR LF between them, trimmed.
std::string SerializeSlots(const std::vector<const TSlotFields*>& slots);

class TSlot final : public TObject {
public:
  TSlot(TSlots& owner, std::int32_t number);

  TSlotFields Fields;
  void Store(const TObject* object);
  TObject* Resolve();

private:
  TObject* ResolveKind();
  TTrack* TrackOfPath();
  TTrack* FindTrack(MediaTrack* handle, const std::string* wanted);
  TItem* FindItem(MediaItem_Take* take);
  TItem* ItemOfPath(MediaItem_Take** take);
  bool StorePoint(const TEPoint& point);
  // The path's take when it is still its item's active take.
  TTake* ActiveTakeOfPath(TItem** item);
  TObject* PointOf(TEnvelope* envelope);
  TEnvelope* SendEnvelope(TTrack& track);
  // The envelope of "<FX GUID>#<parameter number>", found in the first chain that has the
  // effect; never made.
  TEnvelope* FxParamEnvelope(std::initializer_list<TFXs*> chains);

  TSlots& fOwner;
};

class TSlots final : public TObject {
public:
  explicit TSlots(TProject& owner);
  ~TSlots() override;

  TProject& Owner() const { return fOwner; }
  void Clear();
  void Load();
  void Save();
  std::string Serialize() const;
  void Parse(std::string_view text);
  TSlot* FindSlot(std::int32_t number) const;
  TObject* GetSlot(std::int32_t number);
  void SetSlot(std::int32_t number, const TObject* object);
  TObject* GetLastUsed();
  void SetLastUsed(const TObject* object);
  std::size_t Count() const { return fSlots.size(); }

  static constexpr const char* Section = "reaqev";
  static constexpr const char* Key = "slots";

private:
  TProject& fOwner;
  std::unique_ptr<TSlot> fLastUsed;
  TWeakObject fLastStored; // not owned: the reference knows when the wrapper is gone
  std::vector<std::unique_ptr<TSlot>> fSlots;
};

} // namespace qev::ext
