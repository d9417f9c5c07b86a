// The events of one MIDI take as wrappers: notes, CC-type channel messages and text/SysEx
// events. A wrapper stands for REAPER's event at its index and is reloaded on every lookup; the
// take's TMIDI keeps the wrappers, the navigation the MIDI editor's commands walk with (note by
// note or chord by chord, from an event, the active event or the editor's cursor), and the
// editor's event filter of the take (TMidiFilter).
#pragma once

#include "extension/host/reapersdk.h"
#include "extension/model/modelbase.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qev::ext {

class TTake;
class TMIDI;

enum TMidiCursorContext { mcNotes, mcCCs, mcTextSysExs };

// A script's free value on an event.
using TMidiData = std::variant<std::monostate, std::int64_t, double, std::string>;

class TMidiEvent : public TObject {
public:
  ~TMidiEvent() override;

  TMIDI& Owner() const { return fOwner; }
  int Index() const { return fIndex; }
  bool Enabled() const { return fEnabled; }
  bool Selected() const { return fSelected; }
  bool Muted() const { return fMuted; }
  int Channel() const { return fChannel; }
  double PPQPosition() const { return fPPQPosition; }

  bool Memorized = false;
  TMidiData Data;

  virtual bool Delete() { return false; }
  virtual void LoadEvent(int index) { fIndex = index; }
  virtual void SetSelected(bool value) { fSelected = value; }
  virtual void SetMuted(bool value) { fMuted = value; }
  virtual void SetPPQPosition(double value) { fPPQPosition = value; }
  virtual std::string GetName() { return {}; }
  virtual void SetChannel(int value) { fChannel = value; }

  double Position() const;
  void SetPosition(double value);
  std::string Name() { return GetName(); }
  // Reloads the event; one REAPER no longer has stops being the active event.
  void Update();

  static constexpr std::string_view ScriptMethods[] = {
      "procedure Update;",
      "function Delete: Boolean;",
  };

protected:
  TMidiEvent(TMIDI& owner, int index) : fOwner(owner), fIndex(index) {}
  MediaItem_Take* TakeHandle() const;
  // What every REAPER write passes as its no-sort argument.
  const bool* NoSort() const;

  TMIDI& fOwner;
  int fIndex;
  int fChannel = -1;
  bool fEnabled = false;
  bool fSelected = false;
  bool fMuted = false;
  double fPPQPosition = 0;
};

class TMidiNote final : public TMidiEvent {
public:
  TMidiNote(TMIDI& owner, int index);

  bool Delete() override;
  void LoadEvent(int index) override;
  void SetSelected(bool value) override;
  void SetMuted(bool value) override;
  void SetPPQPosition(double value) override;
  std::string GetName() override;
  void SetChannel(int value) override;

  double EndPPQPos() const { return fEndPPQPos; }
  void SetEndPPQPos(double value);
  double endPos() const;
  void SetEndPos(double value);
  int Pitch() const { return fPitch; }
  void SetPitch(int value);
  int Velocity() const { return fVelocity; }
  void SetVelocity(int value);
  std::string pitchStr() const;
  std::string DurationStr() const;

private:
  // MIDI_SetNote with only the given values.
  bool Write(const bool* selected, const bool* muted, const double* start, const double* end,
             const int* chan, const int* pitch, const int* vel);

  double fEndPPQPos = 0;
  int fPitch = 0;
  int fVelocity = 0;
};

class TMidiCC final : public TMidiEvent {
public:
  TMidiCC(TMIDI& owner, int index);

  bool Delete() override;
  void LoadEvent(int index) override;
  void SetSelected(bool value) override;
  void SetMuted(bool value) override;
  void SetPPQPosition(double value) override;
  std::string GetName() override;
  void SetChannel(int value) override;

  int Msg() const { return fMsg; }
  void SetMsg(int value);
  int Msg2() const { return fMsg2; }
  void SetMsg2(int value);
  int Msg3() const { return fMsg3; }
  void SetMsg3(int value);
  int Value() const;
  void SetValue(int value);
  int Shape() const { return fShape; }
  void SetShape(int value);
  double Beztension() const { return fBeztension; }
  void SetBeztension(double value);
  std::string shapeStr() const;
  std::string ValueStr() const;

private:
  bool Write(const bool* selected, const bool* muted, const double* position, const int* chanmsg,
             const int* chan, const int* msg2, const int* msg3);
  bool WriteShape(int shape, double tension);

  double fBeztension = 0;
  int fMsg = 0;
  int fMsg2 = 0;
  int fMsg3 = 0;
  int fShape = 0;
};

class TMidiTextSysEx final : public TMidiEvent {
public:
  TMidiTextSysEx(TMIDI& owner, int index);

  bool Delete() override;
  void LoadEvent(int index) override;
  void SetSelected(bool value) override;
  void SetMuted(bool value) override;
  void SetPPQPosition(double value) override;

  int eventType() const { return fEventType; }
  void SeteventType(int value);
  // The message bytes as the last load found them.
  const std::string& Message() const { return fMessage; }

private:
  bool Write(const bool* selected, const bool* muted, const double* position, const int* type);

  int fEventType = 0;
  std::string fMessage;
};

// The take's event filter of REAPER's MIDI editor: the 18 values of the EVTFILTER line of the
// item's state chunk.
class TMidiFilter final : public TObject {
public:
  explicit TMidiFilter(TMIDI& owner) : fOwner(owner) {}

  TMIDI& Owner() const { return fOwner; }
  bool Changed() const { return fChanged; }

  // The values in the order of the line, with what Reset gives each.
  enum TField {
    fChannels, fEventType, fKey, fValLo, fValHi, fParam6, fState, fVal, fLen, fLenLo, fLenHi,
    fPosLo, fPosHi, fPos, fPosRepeat, fParam, fParamLo, fParamHi, FieldCount
  };
  struct TFieldInfo {
    std::string_view Name;
    bool Real;
    double Default; // when missing on Load, and what Reset stores
  };
  static const TFieldInfo Fields[FieldCount];
  static int FieldByName(std::string_view name);

  double Get(TField field) const { return fValues[field]; }
  // Marks the filter changed when the value differs (reals compare unordered-or-different).
  void Set(TField field, double value);
  std::string eventTypeStr() const;

  // Reads the first EVTFILTER line of the item; a value that is not a decimal integer raises
  // the model's error, with the values before it stored.
  void Load();
  void Reset();
  // Writes the values into the line when the filter was changed (the flag stays set).
  void Save();

  static constexpr std::string_view ScriptMethods[] = {
      "procedure Load;",
      "procedure Reset;",
      "procedure Save;",
  };

private:
  TMIDI& fOwner;
  bool fChanged = false;
  double fValues[FieldCount] = {};
};

// Wrappers of one kind of event, most recently made first: a lookup by REAPER index finds the
// wrapper in constant time, and one found beyond position 64 moves to the front.
template <typename TWrapper> class TMidiEventList {
public:
  TWrapper* Lookup(TMIDI& owner, int index);
  // Takes the wrapper out of the list (null when it is not there).
  std::unique_ptr<TWrapper> Remove(const TMidiEvent* wrapper);
  // After REAPER deleted event k: every wrapper above it is reloaded one index lower.
  void Deleted(int k);
  void ClearMemorized(std::size_t keep);
  std::vector<int> Order() const;
  std::size_t Size() const { return fList.size(); }
  void Clear();

private:
  using TIterator = typename std::list<std::unique_ptr<TWrapper>>::iterator;
  void Reindex();

  std::list<std::unique_ptr<TWrapper>> fList;
  std::unordered_map<int, TIterator> fByIndex;
};

class TMIDI final : public TObject {
public:
  explicit TMIDI(TTake& owner);
  ~TMIDI() override;

  TTake& Owner() const { return fOwner; }
  MediaItem_Take* TakeHandle() const;
  TMidiCursorContext CursorContext = mcNotes;
  // REAPER's no-sort argument: true between beginUpdate and endUpdate.
  bool UpdateFlag = false;

  TMidiEvent* activeEvent() const { return fActiveEvent; }
  // Stores the event; a note becoming active zooms the editor to it when the settings ask. An
  // event of another take is refused with the model's error.
  void SetActiveEvent(TMidiEvent* event);
  void ClearActiveEvent() { fActiveEvent = nullptr; }

  std::string Hash() const;
  int countNotes() const;
  int countCCs() const;
  int countTextSysEx() const;
  int countEnabledNotes() const;
  int countEnabledCCs() const;
  int countEnabledTextSysEx() const;
  int countSelectedNotes() const;
  int countSelectedCCs() const;
  int countSelectedTextSysEx() const;
  TMidiFilter& Filter();

  TMidiNote* Notes(int index) { return fNotes.Lookup(*this, index); }
  TMidiCC* CCs(int index) { return fCCs.Lookup(*this, index); }
  TMidiTextSysEx* TextSysExs(int index) { return fTexts.Lookup(*this, index); }
  TMidiNote* selectedNotes(int rank);
  TMidiCC* selectedCCs(int rank);
  TMidiTextSysEx* selectedTextSysExs(int rank);

  bool insertNote(bool selected, bool muted, double startpos, double endpos, int chan, int pitch,
                  int vel);
  bool insertCC(bool selected, bool muted, double pos, int chanmsg, int chan, int msg2, int msg3);
  void beginUpdate() { UpdateFlag = true; }
  void endUpdate();
  void ResetNotesMemorized();
  void ResetCCsMemorized();
  void ResetTextSysExsMemorized();
  void ResetAllMemorized();
  unsigned getNotesByBoundaries(std::vector<TMidiNote*>* notes, double startpos, double endpos);
  unsigned getUniqueNotes(std::vector<TMidiNote*>* nts);
  TMidiNote* NextNote(TMidiNote* cn = nullptr, bool samechan = false, bool chord = false,
                      bool samepitch = false);
  TMidiNote* prevNote(TMidiNote* cn = nullptr, bool samechan = false, bool chord = false,
                      bool samepitch = false);
  TMidiCC* NextCC(TMidiCC* ce = nullptr, bool samechan = false, bool chord = false);
  TMidiCC* prevCC(TMidiCC* ce = nullptr, bool samechan = false, bool chord = false);
  void unselectAll();
  void unselectAllNotes();
  void unselectAllCCs();
  void unselectAllTextSysExs();
  int countCCsOf(int aNumber, int aChannel = -1);

  // The REAPER indexes of the wrappers in list order (front first).
  std::vector<int> NoteListOrder() const { return fNotes.Order(); }
  std::vector<int> CCListOrder() const { return fCCs.Order(); }

  // Called by the wrappers.
  void EventDeleted(TMidiEvent& event, TMidiCursorContext kind);
  // The item's range in ticks of the take: [start, end).
  struct TRange {
    double Start, End;
  };
  TRange ItemRange() const;

  static constexpr std::string_view ScriptMethods[] = {
      "function insertNote(selected, muted: boolean; startpos, endpos: double; chan, pitch, vel: "
      "integer): boolean;",
      "function insertCC(selected, muted: boolean; pos: double; chanmsg, chan, msg2, msg3: "
      "integer): boolean;",
      "procedure beginUpdate;",
      "procedure endUpdate;",
      "procedure ResetNotesMemorized;",
      "procedure ResetCCsMemorized;",
      "procedure ResetTextSysExsMemorized;",
      "procedure ResetAllMemorized;",
      "function getNotesByBoundaries(notes: TList; const startpos, endpos: double): cardinal;",
      "function getUniqueNotes(nts: TList): Cardinal;",
      "function NextNote(cn: TMidiNote=nil; samechan: boolean=false; chord: boolean=false; "
      "samepitch: boolean=false): TMidiNote;",
      "function prevNote(cn: TMidiNote=nil; samechan: boolean=false; chord: boolean=false; "
      "samepitch: boolean=false): TMidiNote;",
      "function NextCC(ce: TMidiCC=nil; samechan: boolean=false; chord: boolean=false): TMidiCC;",
      "function prevCC(ce: TMidiCC=nil; samechan: boolean=false; chord: boolean=false): TMidiCC;",
      "procedure unselectAll;",
      "procedure unselectAllNotes;",
      "procedure unselectAllCCs;",
      "procedure unselectAllTextSysExs;",
      "function countCCsOf(aNumber: integer; aChannel: integer = -1): integer;",
  };

private:
  struct TNavigation;
  TMidiNote* StepNote(bool forward, TMidiNote* cn, bool samechan, bool chord, bool samepitch,
                      bool inner, int channelFilter, int pitchFilter);
  TMidiCC* StepCC(bool forward, TMidiCC* ce, bool samechan, bool chord, bool inner,
                  int channelFilter);
  // The selected events' indexes in one enumeration.
  std::vector<int> SelectedIndexes(int (*enumerate)(MediaItem_Take*, int)) const;

  TTake& fOwner;
  TMidiEvent* fActiveEvent = nullptr; // declared before the lists, which clear it as they go
  std::unique_ptr<TMidiFilter> fFilter;
  TMidiEventList<TMidiNote> fNotes;
  TMidiEventList<TMidiCC> fCCs;
  TMidiEventList<TMidiTextSysEx> fTexts;
};

} // namespace qev::ext
