// The simulated REAPER's projects: tabs holding tracks, items, takes and their sources, kept as
// REAPER keeps them, as lines of its text chunk format. Info values read and write those lines,
// so a state chunk and the info values always agree, and a project file is the same format.
// Handles given to the extension are the addresses of these objects; a deleted object's address
// no longer validates.
#pragma once

#include "extension/host/reapersdk.h"
#include "sim/reaper/sim_chunk.h"
#include "sim/reaper/sim_chunk.lines.h"
#include "sim/reaper/sim_fx.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qev::sim {

class SimProject;
class SimTrack;
class SimItem;
class SimTake;
class SimEnvelope;
struct SimMidiTake;

enum class SimKind { Project, Track, Item, Take, Source, Envelope };

// Whether `address` is a live object of that kind (what ValidatePtr answers).
bool IsLive(const void* address, SimKind kind);

// Registers itself as live for as long as it exists.
class SimLive {
public:
  SimLive(const SimLive&) = delete;
  SimLive& operator=(const SimLive&) = delete;

protected:
  explicit SimLive(SimKind kind);
  ~SimLive();
};

// The envelope handles REAPER has made for a track or take, kept for the owner's life
// (sim_envelopes.*).
struct SimEnvelopeHandles {
  SimEnvelopeHandles();
  ~SimEnvelopeHandles();
  SimEnvelopeHandles(const SimEnvelopeHandles&) = delete;
  SimEnvelopeHandles& operator=(const SimEnvelopeHandles&) = delete;
  std::vector<std::unique_ptr<SimEnvelope>> List;
};

// An object's lines as read from a project file, byte for byte: its opening line (with what
// stands before it), its own lines before its children, its own lines after them with its
// closing line, and the lines that follow it before the next object of its kind.
struct SimText {
  std::string Open;
  SimLines Own;
  SimLines Tail;
  std::string After;
};

// A source: a take's, read from the "<SOURCE" block among the take's lines, or one of its own
// (made from a file, or taken out of a take whose source was replaced) that holds its block until
// it is set into a take or destroyed (sim_sources.*).
class SimSource : SimLive {
public:
  explicit SimSource(SimTake& owner) : SimLive(SimKind::Source), fOwner(&owner) {}
  SimSource(std::string block, std::optional<double> length)
      : SimLive(SimKind::Source), fOwner(nullptr), fBlock(std::move(block)), fLength(length) {}
  // The take it belongs to, or null for a source of its own.
  SimTake* Owner() const { return fOwner; }
  // The block as read, or nothing when the take has none.
  std::optional<ChunkNode> Node() const;
  std::string Type() const; // WAVE, MIDI, MIDIPOOL, SECTION, ...
  // Whether the take has a readable block (Node() would give one), and the section values of
  // its own lines (STARTPOS, LENGTH, MODE; the fallback where a line is missing): read once per
  // version of the take's text.
  bool Readable() const;
  double SectionValue(std::string_view key, double fallback) const;
  // The length of the media itself where it is known (a source made from a file).
  std::optional<double> MediaLength() const { return fLength; }

private:
  friend class SimSources;
  struct Derived {
    std::uint64_t Version = 0;
    bool Readable = false;
    std::optional<double> StartPos, Length, Mode;
  };
  const Derived& Read() const;

  SimTake* fOwner;
  std::string fBlock; // a source of its own: its raw block
  std::optional<double> fLength;
  mutable Derived fDerived;
};

// One take lane of an item. An empty lane ("TAKE NULL") counts among the item's takes but REAPER
// hands out no take for it.
class SimTake : SimLive {
public:
  explicit SimTake(SimItem& owner);
  SimItem& Owner() const { return *fOwner; }
  int Index() const;

  // Its TAKE line (none for a first take written without one), NAME, ..., the SOURCE block.
  SimLines Text;
  // The P_EXT values, kept in an EXT block at the end of the take's lines so that they are saved
  // with the project and follow its state chunk: a value a chunk word holds as it is stands on a
  // line of its key, any other (line breaks, control characters) as a block of its key holding
  // the value in base64 lines.
  std::optional<std::string> ExtValue(std::string_view key) const;
  void SetExtValue(std::string_view key, std::string_view value);
  // The texts whose addresses GetSetMediaItemTakeInfo hands out for P_EXT values.
  std::map<std::string, std::string, std::less<>> ExtBuffers;
  // The current source; replaced as a whole when the take is given another (sim_sources.*).
  SimSource& Source() const { return *fSource; }
  SimEnvelopeHandles Envelopes;
  // The events of a MIDI source once asked for (sim_midi.h); its text is brought up to date
  // before it is read.
  std::shared_ptr<SimMidiTake> Midi;

  bool IsEmpty() const;
  bool IsSelected() const;
  void SetSelected(bool selected);
  std::string Name() const;
  void SetName(std::string_view name);
  double Info(std::string_view parm) const;
  bool SetInfo(std::string_view parm, double value);
  // Read from the GUID line; a take without one has a GUID of its own that is not written.
  ext::TGUID& Guid();
  std::string& NameBuffer() { return fNameBuffer; }
  SimFxChain Fx{"TAKEFX"}; // kept in Text
  // The enumerated envelopes as derived from Text at version EnvelopesVersion (sim_envelopes.*).
  std::uint64_t EnvelopesVersion = 0;
  std::vector<SimEnvelope*> DerivedEnvelopes;

private:
  friend class SimSources;
  SimItem* fOwner;
  std::unique_ptr<SimSource> fSource;
  ext::TGUID fGuid{};
  bool fGuidMade = false;
  std::string fNameBuffer; // the text whose address GetTakeName hands out
};

class SimItem : SimLive {
public:
  explicit SimItem(SimTrack& owner);
  SimTrack& Owner() const { return *fOwner; }
  int Index() const;

  SimText Lines; // the item's own lines (POSITION, LENGTH, ...) around its takes
  std::vector<std::unique_ptr<SimTake>> Takes;
  int ActiveTake = 0;

  // The state chunk as REAPER hands it to extensions.
  std::string Chunk() const;
  // Replaces the item's lines and takes; the takes keep their handles by position.
  bool SetChunk(std::string_view text, std::string* error = nullptr);
  // Reads the raw text of a well-formed ITEM block.
  void Read(std::string_view block);
  void Write(std::string& out) const;
  std::size_t TextSize() const;
  double Info(std::string_view parm) const;
  bool SetInfo(std::string_view parm, double value);
  SimTake& AddTake();

private:
  SimTrack* fOwner;
};

// What the routing and envelope calls derived from a track's own lines, kept while the lines keep
// their version (sim_sends.*, sim_envelopes.*): REAPER answers such counts without reading text.
struct SimTrackDerived {
  std::uint64_t RoutesVersion = 0; // 0: not read yet
  std::vector<int> ReceiveSources; // the sending track's number on each AUXRECV line
  int Outputs = 0;                 // HWOUT lines
  std::uint64_t EnvelopesVersion = 0;
  std::uint64_t EnvelopesSends = 0; // the project's sends as they were then
  std::vector<SimEnvelope*> Envelopes;
};

// A send of a track: the receiving track and the number of its receive.
struct SimSendPlace {
  SimTrack* Receiver = nullptr;
  int Receive = 0;
};

// Every send of a project's tracks by sending track number, derived from the tracks' AUXRECV
// lines; kept while the list of tracks and each one's lines stay as they were.
struct SimProjectSends {
  std::uint64_t Generation = 0; // a new number each time it is derived again
  std::vector<std::pair<const SimTrack*, std::uint64_t>> Tracks; // each track and its version
  std::vector<std::vector<SimSendPlace>> BySource;
  // While neither moved, no track was made, freed or moved and no lines changed: the list holds
  // without comparing each track.
  std::uint64_t ObjectsEpoch = 0;
  std::uint64_t LinesVersion = 0;
};

// Moves whenever an object of the simulated REAPER is made or freed, or tracks are moved.
std::uint64_t ObjectsEpoch();

class SimTrack : SimLive {
public:
  SimTrack(SimProject& owner, bool master);
  SimProject& Owner() const { return *fOwner; }
  bool IsMaster() const { return fMaster; }
  // 0-based position among the project's tracks; -1 for the master track.
  int Index() const;

  SimText Lines; // the track's own lines around its items
  std::vector<std::unique_ptr<SimItem>> Items;
  SimEnvelopeHandles Envelopes;

  std::string Chunk() const;
  // Replaces the track's lines; its items are made anew from the chunk.
  bool SetChunk(std::string_view text, std::string* error = nullptr);
  void Read(std::string_view block);
  void Write(std::string& out) const;
  std::size_t TextSize() const;
  double Info(std::string_view parm) const;
  bool SetInfo(std::string_view parm, double value);
  std::string Name() const;
  void SetName(std::string_view name);
  ext::TGUID& Guid();
  std::string& NameBuffer() { return fNameBuffer; }
  SimItem& AddItem(double position, double length);
  void DeleteItem(SimItem& item);
  SimFxChain Fx{"FXCHAIN"};        // kept in Lines.Own
  SimFxChain RecFx{"FXCHAIN_REC"}; // the record (input) chain, also in Lines.Own
  SimTrackDerived Derived;

private:
  friend class SimProject;
  SimProject* fOwner;
  bool fMaster;
  mutable std::size_t fIndexHint = 0; // where the project last found the track in its list
  std::map<std::string, double, std::less<>> fUnmapped; // values REAPER keeps outside the chunk
  ext::TGUID fGuid{};
  bool fGuidMade = false;
  std::string fNameBuffer;
};

struct SimUndoPoint {
  std::string Description;
  std::string State; // the project after the change
};

class SimProject : SimLive {
public:
  SimProject();
  ~SimProject();

  std::string FileName; // full path; empty for a project never saved
  std::vector<std::unique_ptr<SimTrack>> Tracks;
  SimTrack& Master() { return *fMaster; }

  // Reads a project's text into this tab, replacing what it held (tracks get new handles). The
  // text is kept as read: saving an unchanged project writes the same bytes.
  bool Load(std::string_view text, std::string& error);
  std::string Save() const;
  bool LoadFile(const std::string& path, std::string& error);
  // Writes to a temporary name and renames it into place, then takes the new name.
  bool SaveFile(const std::string& path, std::string& error);

  SimTrack& InsertTrack(int index);
  void DeleteTrack(SimTrack& track);
  int IndexOf(const SimTrack& track) const;
  // Every item, track by track; kept until an object is made or freed or TracksMoved is told.
  const std::vector<SimItem*>& AllItems() const;
  void TracksMoved();
  // The sends of every track (sim_sends.cpp).
  SimProjectSends Sends;

  // The project's own lines around its tracks, for the areas kept in them (markers, tempo map).
  SimText& Lines() { return fLines; }
  const SimText& Lines() const { return fLines; }
  // Project lines (CURSOR, SELECTION, TEMPO, EXTSTATE ...), outside the tracks.
  double HeaderValue(std::string_view key, std::size_t part, double fallback) const;
  void SetHeaderValue(std::string_view key, std::size_t part, double value,
                      std::string_view templateLine);
  std::string ExtState(std::string_view section, std::string_view key) const;
  void SetExtState(std::string_view section, std::string_view key, std::string_view value);

  double GridDivision = 0.25;
  int GridSwingMode = 0;
  double GridSwingAmount = 0;
  int PlayState = 0;
  double PlayRate = 1.0;

  // Undo history: a block collects the changes inside it into one point.
  void BeginUndoBlock() { ++fUndoDepth; }
  void EndUndoBlock(std::string_view description);
  void AddUndoPoint(std::string_view description);
  const char* CanUndo() const;
  const char* CanRedo() const;
  bool Undo();
  bool Redo();
  const std::vector<SimUndoPoint>& UndoPoints() const { return fUndo; }

private:
  bool Read(std::string_view text, std::string& error);
  void StartHistory(std::string base);
  void Restore(const std::string& state);

  SimText fLines; // the project's own lines around its tracks
  std::unique_ptr<SimTrack> fMaster;
  std::string fBaseState; // the project before the first undo point
  std::vector<SimUndoPoint> fUndo;
  std::size_t fUndoPos = 0;
  int fUndoDepth = 0;
  mutable std::vector<SimItem*> fAllItems;
  mutable std::uint64_t fAllItemsEpoch = 0;
};

// What REAPER keeps beside its projects: the tabs, the last touched track, configuration values.
class SimSession {
public:
  SimSession();
  std::vector<std::unique_ptr<SimProject>> Tabs;
  int Current = 0;
  SimTrack* LastTouched = nullptr;
  SimEnvelope* SelectedEnvelope = nullptr; // the last one given to SetCursorContext
  int CursorContext = 0;                   // 0 tracks, 1 items, 2 envelopes (SetCursorContext)
  // The machine's MIDI devices, by name; an empty name is a device that cannot be opened.
  std::vector<std::string> MidiOutputs;
  std::vector<std::string> MidiInputs;
  SimFocusedFx FocusedFx;
  // Sources that belong to no take: made from files, or taken out of takes whose source was
  // replaced; each lives until it is set into a take or destroyed (sim_sources.*).
  std::vector<std::unique_ptr<SimSource>> OwnSources;

  SimProject& CurrentProject() { return *Tabs[static_cast<std::size_t>(Current)]; }
  SimProject& NewTab();
  void CloseTab(int index);
  int TabOf(const SimProject* project) const;
  void* ConfigVar(std::string_view name, int& size);

private:
  std::map<std::string, std::pair<std::int32_t, double>, std::less<>> fConfig;
};

// The session of the process's simulated REAPER; Reset starts it again with one empty tab.
SimSession& Session();
void ResetSession();

// A new GUID (from a fixed seed, so runs repeat), its text as REAPER writes it, and a text read
// back (all zero when it is not one).
ext::TGUID NewGuid();
std::string GuidText(const ext::TGUID& guid);
ext::TGUID ParseGuid(std::string_view text);

// The stand-in of a REAPER function that the project model implements, or null.
void* ModelFunction(std::string_view name);

} // namespace qev::sim
