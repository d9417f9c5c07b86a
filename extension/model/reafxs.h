// Effect chains as scripts, speech, the slots and the virtual dialogs see them: the chains of a
// track (normal and record input) and of a take, one effect with its presets, options and pin
// views, and its parameters, whose value texts the FX slider steps through key by key.
#pragma once

#include "extension/host/configuration.h"
#include "extension/host/reapersdk.h"
#include "extension/model/modelbase.h"
#include "platform/win.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

class TTrack;
class TTake;
class TFX;
class TFXParams;
class TFXRouting;
class TFXRoutingInput;
class TFXRoutingOutput;
class TEnvelope;

class TFXs final : public TObject {
public:
  TFXs(TTrack& owner, bool isMonitoring);
  explicit TFXs(TTake& owner);
  ~TFXs() override;

  // The monitoring chain's effects are numbered from here in every track call.
  static constexpr int MonitoringOffset = 0x1000000;
  int GetIndexOffset() const { return fIsMonitoring ? MonitoringOffset : 0; }

  int Count() const;
  TFX* items(int index);
  TFX* lastSel();
  void SetLastSel(TFX* fx);
  bool isMonitoring() const { return fIsMonitoring; }
  bool ownerIsTrack() const { return fTrack != nullptr; }
  bool ownerIsTake() const { return fTake != nullptr; }
  TTrack* OwnerTrack() const { return fTrack; }
  TTake* OwnerTake() const { return fTake; }
  void Clear();

  // Frees one effect wrapper of the list (after REAPER deleted its effect).
  void Release(TFX* fx);
  // The wrappers made so far, in creation order.
  std::size_t CachedCount() const { return fItems.size(); }

private:
  TTrack* fTrack = nullptr;
  TTake* fTake = nullptr;
  bool fIsMonitoring = false;
  std::vector<std::unique_ptr<TFX>> fItems;
};

class TFXParam;

class TFXParams final : public TObject {
public:
  explicit TFXParams(TFX& owner);
  ~TFXParams() override;

  TFX& Owner() const { return fOwner; }
  int Count() const;
  TFXParam* items(int index);

  // A per-effect option of section "algorithms": false / 0 when it is not there.
  bool GetOptionBool(std::string_view key) const;
  std::int64_t GetOptionValue(std::string_view key) const;

  // Speaks the parameter's value after the "delayed_speaking" interval; a pending timer is
  // restarted for the new parameter.
  void StartSpeakTimer(int index);
  bool SpeakTimerPending() const { return fTimerPending; }

  // The text a later spoken value is compared with (the beep for an unchanged text).
  std::string LastText;

private:
  void OnSpeakTimer();
  void StopSpeakTimer();

  TFX& fOwner;
  std::vector<std::unique_ptr<TFXParam>> fItems;
  platform::Hwnd fTimerWindow = nullptr;
  int fTimerTag = -1;
  bool fTimerPending = false;
};

class TFXParam final : public TObject {
public:
  TFXParam(TFXParams& owner, int index);

  TFXParams& Owner() const { return fOwner; }
  const std::string& Name() const { return fName; }
  int Index() const { return fIndex; }
  double Value() const { return fValue; }
  void SetValue(double value);
  double valueNormalized();
  void SetValueNormalized(double value);
  std::string valueFormatted() { return FormatValue(); }
  double minValue() const { return fMinValue; }
  double midValue() const { return fMidValue; }
  double maxValue() const { return fMaxValue; }
  double Step() const { return fStep; }
  double minStep() const { return fMinStep; }
  double maxStep() const { return fMaxStep; }
  bool isToggle() const { return fIsToggle; }
  bool Cockos = false;
  std::string Ident() const;

  // The parameter's envelope, found among its owner's envelopes (made when aCreate is true).
  TEnvelope* Envelope(bool aCreate = false);
  double ChangeValue(std::uint8_t algorithm, std::uint8_t modificators = 0);

  std::string FormatValue();
  void Update();
  void SpeakValue();
  // Which route gave the last value text: 0 a number, 1 FormatParamValue, 2 the formatted value.
  int FormatSource() const { return fFormatSource; }
  // How many passes the last ChangeValue scanned (its repeat included).
  int LastPasses() const { return fLastPasses; }

  // No key stays held long enough to need more: a text that changes at all changes well within
  // this many passes, and a scan that would go on (a text that never changes on an unbounded
  // range) ends here.
  static constexpr int MaxScanPasses = 1000;

  static constexpr std::string_view ScriptMethods[] = {
      "function Envelope(aCreate: boolean=false): TEnvelope;",
      "function ChangeValue(algorithm: byte; modificators: byte=0): double;",
  };

private:
  friend class TFXParams;
  void ReadOnce();
  void StoreRange(double value, double minValue, double maxValue, double midValue);
  double StepSize(std::uint8_t modificators, const std::string& before) const;
  double ChangeValue(std::uint8_t algorithm, std::uint8_t modificators, bool repeat);

  TFXParams& fOwner;
  std::string fName;
  int fIndex = -1;
  double fValue = 0;
  double fMinValue = 0, fMidValue = 0, fMaxValue = 0;
  double fStep = 0, fMinStep = 0, fMaxStep = 0;
  bool fIsToggle = false;
  bool fEditMode = false;
  int fFormatSource = 0;
  int fLastPasses = 0;
};

class TFX final : public TObject {
public:
  TFX(TFXs& owner, int index, const TGUID* guid);
  ~TFX() override;

  // The size of the buffers REAPER fills with an effect's, a parameter's or a pin's names and
  // named config values.
  static constexpr int NameBufferSize = 256;

  TFXs& Owner() const { return fOwner; }
  int Index() const { return fIndex; }
  void SetIndex(int index) { fIndex = index; }
  // The address REAPER gives for the effect's GUID: the effect's identity.
  const TGUID* Guid() const { return fGuid; }
  // The effect number of REAPER's track calls (the chain's offset added); the index for a take.
  int Number() const;
  MediaTrack* TrackHandle() const;
  MediaItem_Take* TakeHandle() const;

  std::string Name();
  std::string shortName() const;
  bool Enabled() const;
  void SetEnabled(bool value);
  bool Offline() const;
  void SetOffline(bool value);
  bool Open() const;
  void SetOpen(bool value);
  bool Installed() const;
  int presetIndex() const;
  void SetPresetIndex(int value);
  int countPresets() const;
  std::string presetName() const;
  TFXParams& Params() { return *fParams; }
  TFXRouting& RoutingInput();
  TFXRouting& RoutingOutput();
  TConfigManager* Config() const { return fConfig.get(); }
  std::uint32_t HWND() const;
  std::string conf(const std::string& name) const;

  bool setPreset(const std::string& aName);
  bool Delete();
  void Show(int aFlag = 1);
  void moveTo(TFXs& aFXs, int aIndex);
  void copyTo(TFXs& aFXs, int aIndex);
  int GetParamFromIdent(const std::string& IDStr) const;

  // The options file's name inside the FX folder of the configurations: the effect's name made
  // safe for every file system (no separators, no "..", nothing Windows refuses).
  static std::string OptionFileName(std::string_view shortName);

  static constexpr std::string_view ScriptMethods[] = {
      "function setPreset(aName: string): boolean;",
      "function Delete : boolean;",
      "procedure Show(aFlag: integer = 1);",
      "procedure moveTo(aFXs: TFXs; aIndex: integer);",
      "procedure copyTo(aFXs: TFXs; aIndex: integer);",
      "function GetParamFromIdent(IDStr: String): Integer;",
  };

private:
  void CreateConfig();
  void Transfer(TFXs& aFXs, int aIndex, bool move);

  TFXs& fOwner;
  int fIndex;
  const TGUID* fGuid;
  std::unique_ptr<TFXParams> fParams;
  std::unique_ptr<TFXRouting> fRoutingInput;
  std::unique_ptr<TFXRouting> fRoutingOutput;
  std::unique_ptr<TConfigManager> fConfig;
};

} // namespace qev::ext
