// The command model: key sections (TSection) owning their commands (TCommand), the press patterns
// a section holds (key chains, long presses; multi-press and cyclic lists on commands), the
// section lists the dispatcher reads, and the seams to the compiled algorithms and the virtual
// dialogs, which sit in other parts of the command system.
#pragma once

#include "extension/host/funcs.sections.h"
#include "extension/host/reapersdk.h"
#include "platform/win.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qev::ext {

class TSection;
class TCommand;
class TConfigManager;

// REAPER's key-section record as the extension fills it for a section of its own: the unique id
// first, as REAPER lays it out, then the name and the callback REAPER calls for the section's
// actions that no hook took. The rest stays zero.
struct TKbdSectionRecord {
  std::int32_t uniqueID = 0;
  const char* name = nullptr;
  void* action_list = nullptr;
  std::int32_t action_list_cnt = 0;
  void* def_keys = nullptr;
  std::int32_t def_keys_cnt = 0;
  bool (*onAction)(int cmd, int val, int valhw, int relmode, platform::Hwnd hwnd) = nullptr;
  void* reserved[32] = {};
};
// The unique id of a key-section record; null is the main section.
std::int32_t SectionUniqueId(const KbdSectionInfo* info);

// What REAPER's "custom_action" registration takes.
struct TCustomActionRecord {
  std::int32_t uniqueSectionId = 0;
  const char* idStr = nullptr;
  const char* name = nullptr;
  void* extra = nullptr;
};

using TCommandExecuteEvent = std::function<void(TCommand& sender, bool& done)>;

// One element of a multi-press or cyclic list: the command, its section and the argument the
// section's Data carries while it runs.
struct TPatternStep {
  std::int32_t Id = 0;
  TSection* Section = nullptr;
  std::string Argument;
};

class TKeychain {
public:
  std::int32_t Target = 0;
  TSection* TargetSection = nullptr;
  std::string Argument;
  TCommand* Command = nullptr;
};

class TCommand final : public TCommandView {
public:
  // The constructors append the command to the section and register it with REAPER.
  static TCommand* Create(TSection& owner, std::string_view name, std::string_view caption,
                          std::string_view kind, int toggleState, TCommandExecuteEvent handler);
  static TCommand* CreateAction(TSection& owner, std::string_view name, std::string_view caption,
                                int toggleState, TCommandExecuteEvent handler);
  // kind: "cyclicswitchings" or "multipressing".
  static TCommand* CreateCycle(TSection& owner, std::string_view name, std::string_view kind,
                               TCommandExecuteEvent handler);
  static TCommand* CreateFromIDs(TSection& owner, TCommandExecuteEvent handler, std::int32_t id);
  static TCommand* CreateCopy(TSection& owner, TCommand& source);
  // Unregisters what the constructor registered and leaves the owner's list.
  ~TCommand() override;
  TCommand(const TCommand&) = delete;
  TCommand& operator=(const TCommand&) = delete;

  TSection& Owner() const { return fOwner; }
  const std::string& Name() const { return fName; }
  const std::string& ActionReference() const { return fActionReference; }
  bool Own() const { return fOwn; }
  TCommand* Source() const { return fSource; }
  std::int32_t KeychainIndex = -1;

  // The run: its owner's CommandExecute with the command's id and stored values.
  bool execute(bool gag = false);

  std::string Desc();
  std::string ShortDesc() const override;
  std::string ToggleDesc() const override;
  std::string shortCut() const override;
  std::int32_t id() const override { return ID; }
  std::vector<std::int32_t> variants() const override;
  bool isToggled() const override;
  bool Toggle() const override;
  void SetToggle(bool on);
  int GetToggleState() const;

  std::int32_t ID = 0;
  std::string Data;
  int val = 0, valhw = 0, relmode = 0;
  TCommandExecuteEvent OnExecute;
  std::vector<TPatternStep> CyclicList;
  std::vector<TPatternStep> MultipressList;
  // The name holds "COPY_KEYCHAIN": such a command sees the chain typed before it.
  bool CopiesKeychain() const { return fCopiesKeychain; }

private:
  TCommand(TSection& owner, std::string name);
  void Register(bool widenRange, bool usable);

  TSection& fOwner;
  TCommand* fSource = nullptr;
  std::string fActionReference;
  std::string fName;
  mutable std::string fDesc;
  bool fOwn = false;
  bool fHasToggle = false;
  mutable int fToggleState = -1;
  // What the constructor registered, taken back exactly by the destructor.
  bool fRegistered = false;
  bool fRegisteredCommandId = false;
  bool fRegisteredCustomAction = false;
  std::string fRegisteredDesc;
  bool fCopiesKeychain = false;
  friend class TSection;
};

using TSectionList = std::vector<TSection*>;

class TSection final : public TSectionView {
public:
  // Wraps one of REAPER's key sections and appends it to the current section list (UI thread).
  static TSection* CreateWithInfo(std::string_view objectName, KbdSectionInfo* info,
                                  std::string_view prefix);
  // The same for a set being built on the compile thread: appended to `building`, the set's own
  // list, and touching nothing the UI thread reads until the set is handed over and published.
  static TSection* CreateWithInfo(std::string_view objectName, KbdSectionInfo* info,
                                  std::string_view prefix, TSectionList& building);
  // The script constructor: a section of REAPER found by its id, or one the extension creates and
  // registers (aID 0 takes the next id of the section-id counter).
  static TSection* Create(std::string_view aName, std::uint32_t aID = 0,
                          std::string_view aGloFix = {});
  // The same on the compile thread for a set being built, over a section REAPER already has
  // (registered on REAPER's thread before the compile): it joins `building`. Null when REAPER
  // has no section of that id.
  static TSection* Create(std::string_view aName, std::uint32_t aID, std::string_view aGloFix,
                          TSectionList& building);
  ~TSection() override;
  TSection(const TSection&) = delete;
  TSection& operator=(const TSection&) = delete;

  const std::string& Name() const { return fName; }
  const std::string& objectName() const { return fObjectName; }
  bool custom() const { return fCustom; }
  KbdSectionInfo* info() const { return fInfo; }
  std::int32_t UniqueId() const { return SectionUniqueId(fInfo); }
  std::string Data;
  platform::Hwnd LastHwnd = nullptr;
  bool CycleMark = false;

  // TSectionView
  std::string prefix() const override { return fPrefix; }
  KbdSectionInfo* keySection() const override { return fInfo; }
  int Count() const override { return static_cast<int>(fCommands.size()); }
  const TCommandView& Commands(int index) const override { return *fCommands[index]; }
  int countKeyChains() const override { return static_cast<int>(fKeychains.size()); }
  TKeyChainView KeyChains(int index) const override;

  TCommand& Command(int index) const { return *fCommands[static_cast<std::size_t>(index)]; }
  // The first command with that id, or null; every command with it, in list order.
  TCommand* FindCommand(std::int32_t id) const;
  const std::vector<TCommand*>* CommandsWithId(std::int32_t id) const;

  TCommand* addCmd(std::string_view commandName, TCommandExecuteEvent handler);
  TCommand* addActions(std::string_view reference);
  TCommand* addCommands(std::string_view name, std::string_view caption, int toggleState);
  TCommand* newCmd(std::string_view name, std::string_view caption, TCommandExecuteEvent handler,
                   std::string_view data, int toggleState);
  TCommand* AddBuiltinCommand(std::string_view name, TCommandExecuteEvent handler, int toggleState);
  TCommand* ShareCommand(TCommand* command);
  TCommand* newCycle(std::string_view aCmdName, const std::vector<std::string>& aIDS);
  TCommand* newMultipress(std::string_view aCmdName, const std::vector<std::string>& aIDS);
  void newKeychain(std::string_view aCmdID, const std::vector<std::string>& aIDS);
  void newLongpress(std::string_view aSrcCmd, std::string_view aDstCmd);

  // A text id must name a command of this section; a numeric one must be held by the section or
  // have an action text in it.
  bool CommandExists(std::string_view aID) const;
  bool CommandExists(std::int32_t aID) const;
  int getToggleState(std::int32_t cmdID) const;
  void showActionList() const;

  bool CommandExecute(std::int32_t aID, bool passhook, TSection* section, int val, int valhw,
                      int relmode, bool gag);
  bool CommandExecuteByName(std::string_view name, bool passhook, TSection* section, int val,
                            int valhw, int relmode, bool gag);
  bool ExecuteCommand(std::int32_t id, int val, int valhw, int relmode, platform::Hwnd hwnd,
                      bool gag);

  // The press side of the patterns.
  bool HandleLongPress(std::int32_t id, bool force);
  bool HandleKeychain(std::int32_t id, bool force);
  bool HasLongPress(std::int32_t id);
  std::vector<std::string> GetKeychainTexts() const;
  // The target of a long press from `source`, 0 with none; the first source whose target is
  // `target`, 0 with none.
  std::pair<std::int32_t, TSection*> LongPressTarget(std::int32_t source) const;
  std::int32_t LongPressSource(std::int32_t target) const;

  // Chains as stored: the text joined by "+" and the chain.
  struct TKeychainEntry {
    std::string Text;     // as written, "^" marks kept
    std::string Stripped; // every "^" removed
    bool HeldAtStart = false;
    bool HeldAtEnd = false;
    std::unique_ptr<TKeychain> Chain;
  };
  const std::vector<TKeychainEntry>& Keychains() const { return fKeychains; }
  // What the chains that extend a typed text (stripped, names joined by "+") have in common.
  struct TChainPrefix {
    std::vector<std::int32_t> Extending; // entry indexes, in list order
    // The first of them whose last name, or first name, is marked held ("^"); -1 for none.
    std::int32_t FirstHeldAtEnd = -1;
    std::int32_t FirstHeldAtStart = -1;
  };
  // The first entry matching `text` exactly, or -1; the chains extending it, or null.
  int FindKeychain(std::string_view text) const;
  const TChainPrefix* ChainsExtending(std::string_view text) const;

private:
  TSection(std::string objectName, KbdSectionInfo* info, std::string prefix);
  void Append(TCommand* command);
  void Remove(TCommand* command);
  TSection* MainHandler();
  void AddKeychain(std::string text, std::unique_ptr<TKeychain> chain);
  bool ResolveCompletedChain(std::int32_t& id, TSection*& section);
  bool ChordRule(std::int32_t id);

  std::string fName;
  std::string fObjectName;
  std::string fPrefix;
  bool fCustom = false;
  KbdSectionInfo* fInfo = nullptr;
  std::unique_ptr<TKbdSectionRecord> fOwnedInfo;
  std::string fOwnedName;
  std::vector<TCommand*> fCommands; // owned
  std::unordered_map<std::int32_t, std::vector<TCommand*>> fById;
  std::vector<TKeychainEntry> fKeychains;
  std::unordered_map<std::string, std::int32_t> fKeychainByText;
  std::unordered_map<std::string, TChainPrefix> fChainPrefixes;
  std::vector<std::pair<std::string, TSection*>> fLongpresses; // "source=target", target section
  std::unordered_map<std::int32_t, std::pair<std::int32_t, TSection*>> fLongpressBySource;
  // Set for a section of a set under construction, with the list it was built into; cleared on
  // the UI thread when the set is published.
  TSectionList* fBuilding = nullptr;
  friend class TCommand;
  friend class TSectionLists;
};

// A section or command of `section`'s list came or went: the published indexes are rebuilt
// before their next use (null: whatever changed).
void MarkSectionsChanged(const TSection* section);

// The compiled algorithms as the dispatcher uses them: where a handler's error is reported and
// what the developer hook does with a command.
class TCompiledAlgorithms {
public:
  virtual ~TCompiledAlgorithms() = default;
  virtual void ReportError(std::string_view where, std::string_view message) = 0;
  // Opens the command's algorithm source instead of running it; the dispatcher's answer.
  virtual bool OpenAlgorithmSource(KbdSectionInfo* section, std::int32_t id) = 0;
};

// The virtual dialogs' side of linked actions and of sections the extension creates.
class TDialogLinks {
public:
  virtual ~TDialogLinks() = default;
  virtual void SetPendingMenuCommand(std::int32_t id) = 0;
  virtual void SetLinkedAction(bool on) = 0;
  virtual bool TranslatingAccelerator() = 0;
  // Clicks the item of the active dialog's pop-up menu that carries the command, when a dialog
  // is active; clears the linked-action flag first.
  virtual void ClickMenuCommand(std::int32_t id) = 0;
};

// The command system's state that the dispatcher and the press logic share (UI thread, except
// where said).
struct TCommandState {
  // False before the first swap and while a swap is under way; read by REAPER's UI thread,
  // written by whoever publishes.
  std::atomic<bool> AlgorithmsReady{false};
  std::atomic<TCompiledAlgorithms*> PublishedAlgorithms{nullptr};
  std::vector<std::int32_t> PassList;
  bool TopLevel = true;
  // Command handlers running now, nested ones included (a script waiting in sleep pumps
  // messages); a swap of the algorithms waits until none runs. HandlersDone is called when the
  // outermost one has returned.
  int RunningHandlers = 0;
  std::function<void()> HandlersDone;
  bool TrainingMode = false;
  bool HookAlgorithmMode = false;
  // The built-in commands whose references the dispatcher reads; a command's destructor clears
  // its own.
  TCommand* QevEnabledCommand = nullptr;
  TCommand* TrainingModeCommand = nullptr;
  TCommand* HookAlgorithmCommand = nullptr;
  TCommand* CopyKeychainCommand = nullptr;
  TCommand* ReloadAlgorithmsCommand = nullptr;
  TCommand* VirtualDialogsCommand = nullptr;
  TCommand* ScreenreaderEnabledCommand = nullptr;
  TCommand* CallCustomCommand = nullptr;
  TCommand* SleepCommand = nullptr;
  TCommand* SayCommand = nullptr;
  TCommand* HelpCommand = nullptr;
  TCommand* PublishAlgorithmsCommand = nullptr;
  TCommand* MultiselectModeCommand = nullptr;
  // The MIDI editor's toggles the inline MIDI editor shares.
  TCommand* ChordModeCommand = nullptr;
  TCommand* PreviewModeCommand = nullptr;
  TCommand* PreviewShortModeCommand = nullptr;
  // Read by the speech getters and scripts' reaper.GetMultiselectMode.
  bool MultiselectMode = false;
  std::int32_t OwnIdLow = 2147483647, OwnIdHigh = 0;
  std::int32_t MenuIdLow = 0, MenuIdHigh = -1;
  // Starts at 10000 and is never reset; each new key section takes the next value.
  std::int32_t SectionIdCounter = 10000;
  TDialogLinks* Dialogs = nullptr;
  // The keymap settings the ids of created sections are recorded in (the keymaps own it).
  TConfigManager* KeymapSettings = nullptr;
};
extern TCommandState CommandState;

// The section lists: the one constructors append to, and the published one in force. A published
// set carries the indexes of the hot paths and is never changed after its swap.
struct TPublishedSections;
class TSectionLists {
public:
  // The list the constructors of REAPER's UI thread append to (null: none): the published one
  // once a set is in force. UI thread only; the compile thread builds into its set's own list.
  static TSectionList* Current();
  static void SetCurrent(TSectionList* list);
  // The sections in force, swapped in atomically; the previous set is given back, to be freed on
  // the UI thread once nothing reads it. UI thread: the sections of a built set become the UI
  // thread's from here on. `ready` is what AlgorithmsReady becomes after the swap.
  static std::unique_ptr<TSectionList> Publish(std::unique_ptr<TSectionList> list,
                                               TCompiledAlgorithms* algorithms, bool ready);
  // Frees what swaps left behind; UI thread only, after the previous lists were freed.
  static void FreeRetired();
  static const TSectionList* Published();
  // The own commands' toggle states by id, from the published set (-1 for none).
  static int PublishedToggleState(std::int32_t id);
  // Frees the published sections with the list (unload).
  static void FreeSections();
};

// The section lookups and the press logic of the static class, grouped by what they serve.
namespace sections {
TSection* ByName(std::string_view objectName, bool published = true);
TSection* ByInfo(const KbdSectionInfo* info, bool published = true);
KbdSectionInfo* InfoByWindow(platform::Hwnd window, bool published = true);
TSection* Main(bool published = true);
TSection* VirtualDialogs(bool published = true);
bool IsCyclicSwitching(const KbdSectionInfo* info, std::int32_t id);
bool IsMultipressCommand(const KbdSectionInfo* info, std::int32_t id);

// The sections of the published list (or of the current one) by their reference names ("main",
// "midieditor", ...), for command references.
class TByReference final : public TSectionSetView {
public:
  explicit TByReference(bool published) : fPublished(published) {}
  const TSectionView* FindByReference(std::string_view referenceName) const override;

private:
  bool fPublished;
};
} // namespace sections

// REAPER's command hooks and the routine they share.
bool HookCommand2(KbdSectionInfo* section, int command, int val, int valhw, int relmode,
                  platform::Hwnd hwnd);
bool HookCommand(int command, int flag);
int ToggleAction(int command);
bool DispatchCommand(KbdSectionInfo* section, std::int32_t command, int val, int valhw, int relmode,
                     platform::Hwnd hwnd, bool gag);

// The handler of linked actions (addActions, addCommands).
void ExecuteLinkedAction(TCommand& sender, bool& done);

} // namespace qev::ext
