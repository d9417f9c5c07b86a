// The base of every window content and room of the client: a panel whose children a script
// builds. It takes an interface from its start by name through loading, compiling and running to
// "done", one queued step at a time, reports script errors in one fixed form, restarts or closes
// itself after a failure, and keeps its start parameters and its game-data objects.
#pragma once

#include "client/cross_controls/CC.control.interf.h"
#include "client/cross_controls/CC.panel.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/shell/glob.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::platform::ui {
class UiRuntime;
}

namespace qev::client {

class TCustomInterf;
class THtScriptParser;
class TMirelForm;

// --- Game data ------------------------------------------------------------------------------

// What an interface does with its game-data objects (card, dice, board and custom data, which
// come with the rooms and games): it owns them, finds them by name, refreshes them after a
// synchronisation and tells them when the game is over, their parameters are to be registered,
// the room is ready, or their items are to go.
class TInterfaceExData : public TSettingsExData {
public:
  // The lower-cased, trimmed name the data was made with.
  virtual std::u16string Name() const = 0;
  // An item's parameter changed since the last UpdateData.
  virtual bool Changed() const = 0;
  virtual void MarkChanged() = 0;
  // Refreshes the items from their parameters (nothing unless changed and registered).
  virtual void UpdateData() = 0;
  // The game is over: the items' engines are released.
  virtual void Over() = 0;
  // Runs the data's parameter preparation, once.
  virtual void registerParams() = 0;
  // The room is ready: the data is initialised and its items active, once.
  virtual void Done() = 0;
  // Frees the items (the data itself stays).
  virtual void Clear() = 0;
  // The data has a status parameter that the interface resets when asked.
  virtual bool StatusResetsAutomatically() const = 0;
  virtual void SetStatus(const Variant& value) = 0;
  // The room's parameters of the data: its private data (nil where the room keeps none here)
  // and its status.
  virtual void InitConfig(TConfigParam* /*aPrivateData*/, TConfigParam* /*aStatusData*/) {}
};

// The four kinds of game data the script functions make; the rooms and games register a creator
// for each at start-up. Card data takes the bit counts of its code.
enum class TExDataKind : uint8_t { Custom, Cards, Board, Dice };
struct TExDataBits {
  int Index = 6;
  int Value = 4;
  int Suit = 2;
};
using TExDataCreator = std::function<std::unique_ptr<TInterfaceExData>(
    TCustomInterf& owner, const std::u16string& name, const TExDataBits& bits)>;
// An empty creator takes the kind's back; none registered: the kind cannot be made.
void SetExDataCreator(TExDataKind kind, TExDataCreator creator);
const TExDataCreator* FindExDataCreator(TExDataKind kind);

// --- The interface ----------------------------------------------------------------------------

using TNotifyEvent = std::function<void(TObject* sender)>;

// The start parameters of a script value: the elements of an array, none for Null, else the one
// value.
TVariantDynArray VariantToParams(const Variant& value);

class TCustomInterf : public TPanel,
                      public TControlInterf,
                      public TShellInterface,
                      public TLangInterface {
public:
  // The panel inside aOwner: a control with a native control, or a window (its container).
  // Raises InvalidPanelOwnerError for any other owner, and a script error when the client's UI
  // thread is not running. It does not enter the open-interface list.
  TCustomInterf(TObject* aOwner, std::u16string aName);
  ~TCustomInterf() override;
  std::u16string ClassName() const override { return u"TCustomInterf"; }
  bool InheritsFrom(std::u16string_view className) const override;

  // --- Virtual operations ---
  void Close(bool aBeSureToClose) override;
  virtual void Start(const std::u16string& aName, const TVariantDynArray& aparams);
  virtual void Restart(const TVariantDynArray& aparams);
  virtual void ClearCaches() {}
  virtual void statusExDataReset();
  virtual void fsScriptError(const std::u16string& strClass, const std::u16string& strMess);
  virtual void showMessage(const std::u16string& msg);
  virtual void showMessageErr(const std::u16string& msg);
  virtual void ProcessState();
  virtual bool LoadSource(const std::u16string& aName, bool aReset);
  virtual void BindScriptGlobals(THtScriptParser& aParser);
  virtual void InterfaceRun(std::unique_ptr<THtScriptParser> aParser, bool aNotify);
  virtual bool StartScript(const std::u16string& aName);
  virtual void RestartScript();
  virtual void ShowInterface() { fOnReady = nullptr; }
  virtual void ScheduleReady() {}
  virtual void DoInitialized() {}
  virtual bool GetinterfInitialized() const { return fInterfInitialized; }
  virtual void FreeScript();
  virtual void ClearEvents();
  virtual void SetscriptName(const std::u16string& aValue);
  virtual bool GetScriptUnit(const std::u16string& unitName, std::u16string& text);

  // --- Starting, calling, parameters ---
  void Start(const std::u16string& aName, const Variant& aparams);
  // While init.offline is set, clears it and starts nothing (the client goes online, and the
  // main interface to "login"); otherwise starts with the current parameters.
  void Start(const std::u16string& aName);
  void Restart(const Variant& aparams);
  void Restart();
  // The script's function of that name run with the parameters; unassigned when the script has
  // no such function or no script is compiled.
  Variant Call(const std::u16string& aMethod, const TVariantDynArray& aParams);
  Variant Call(const std::u16string& aMethod, const Variant& aParams);
  // Raises a script error for an index outside the parameters.
  void SetParam(int aIndex, const Variant& aValue);
  // The whole hours of the local time zone's current offset from UTC.
  static int getBias();

  // --- The creation state ---
  TInterfaceCreationState ICS() const { return fICS; }
  // Stores the state and queues the step that continues from it; nothing while destroyed or
  // when the state does not change.
  void SetICS(TInterfaceCreationState aValue);
  TInterfaceWorkingMode IWM() const { return fIWM; }
  void SetIWM(TInterfaceWorkingMode aValue) { fIWM = aValue; }
  void compileAndRun(bool aNotify);

  // --- Game data ---
  TInterfaceExData* findExData(std::u16string_view aName) const;
  // Appends data the interface then owns (the script functions that make game data).
  TInterfaceExData& AddExData(std::unique_ptr<TInterfaceExData> data);
  bool updateExData(bool resetchanged);
  void overExData();
  void registerExDataParams();
  void doneExData();
  void exDataClearItems();
  const std::vector<std::unique_ptr<TInterfaceExData>>& ExDataList() const { return fExDataList; }

  // --- Properties ---
  uint32_t Launches() const { return fLaunches; }
  std::u16string fullID() const;
  bool isMWND() const;
  bool isMWNDTS() const { return isMWND(); }
  int countParams() const { return static_cast<int>(fparams.size()); }
  const TVariantDynArray& params() const { return fparams; }
  const TNotifyEvent& OnClose() const { return fOnClose; }
  void SetOnClose(TNotifyEvent handler) { fOnClose = std::move(handler); }
  const TCloseQueryEvent& OnCloseQuery() const { return fOnCloseQuery; }
  void SetOnCloseQuery(TCloseQueryEvent handler) { fOnCloseQuery = std::move(handler); }
  const TNotifyEvent& OnReady() const { return fOnReady; }
  void SetOnReady(TNotifyEvent handler) { fOnReady = std::move(handler); }
  TLang* Lang() const { return fLang.get(); }
  bool interfInitialized() const override { return GetinterfInitialized(); }
  bool Destroyed() const override { return fDestroyed; }
  uint32_t InterfIDNum() const { return fInterfIDNum; }
  const std::u16string& InterfIDStr() const { return fInterfIDStr; }
  THtScriptParser* Scripter() const { return fSP.get(); }
  const std::u16string& scriptName() const { return fScriptName; }
  const std::u16string& StartName() const { return fStart; }
  const std::u16string& Error() const { return fError; }
  bool Cached() const { return fCached; }
  void SetCached(bool value) { fCached = value; }
  bool InterfaceUpdated() const { return fInterfaceUpdated; }
  void SetInterfaceUpdated(bool value) { fInterfaceUpdated = value; }
  bool IsDeferredDestruction() const { return fIsDeferredDestruction; }
  void SetIsDeferredDestruction(bool value) { fIsDeferredDestruction = value; }
  // The source the next compile reads (LoadSource of the subclasses fills it). Kept as one text
  // that the script engine shares: a copy for the engine was a script's size in fresh memory at
  // every start.
  void SetSource(std::u16string source) {
    fSource = std::make_shared<const std::u16string>(std::move(source));
  }
  const std::u16string& Source() const { return *fSource; }

  // The interface whose script runs in `parser`: the one its global self holds; nil when self
  // holds none.
  static TCustomInterf* CallingInterface(THtScriptParser& parser);

  // --- The window and the toolkit (TControlInterf, TShellInterface) ---
  platform::ui::UiRuntime& Ui() override { return *fUi; }
  platform::ui::Form* InterfForm() override;
  platform::ui::Control* FormContainer() override;
  std::u16string Translate(const std::u16string& key) override;
  TCustomControl* FocusControl() override;
  void SetSoftFocusControl(TCustomControl* control) override;
  void Announcement(const std::u16string& text, int32_t lifetime, bool interrupt) override;
  bool Deactivated() const override { return false; }
  // The main window's, while it exists.
  THotKeyWindow* HotKeyWindow() override;
  std::u16string LanguageId() override;
  bool CloseQuery(bool& canClose) override;
  bool ClientClosing() const override;

  std::u16string IDText() const override { return fInterfIDStr; }
  // The interface is gone from the open-interface list and waits for its free.
  bool Destroying() const override { return fFreeQueued; }
  std::optional<int64_t> RoomID() const override { return std::nullopt; }
  std::u16string FullID() const override { return fullID(); }
  TMirelForm* Form() const override { return fForm; }
  void SetForm(TMirelForm* form) override { fForm = form; }
  bool Initialized() const override { return GetinterfInitialized(); }
  void Relayout() override { Realign(); }
  bool ShortCut(int /*code*/, const std::u16string& /*text*/) override { return false; }
  void RunPendingReady() override;
  void TitleUpdate() override {}
  bool StatusBarClick(int /*panel*/) override { return false; }
  // The free of the shell's close: at once unless a frame of the interface is on the stack, in
  // which case it waits for the frame like a queued free.
  void Free() override;

  // --- The language's view of the interface (TLangInterface) ---
  std::u16string InterfaceIDText() const override { return fInterfIDStr; }
  std::optional<std::u16string> LangText(std::u16string_view key) const override;
  void SetLangText(std::u16string key, std::u16string value) override;
  bool IsRoomInterface() const override { return false; }
  std::u16string ControlName() const override { return {}; }
  std::u16string Title() const override { return {}; }

protected:
  // Runs `step` on the UI thread's queue after the current message or script call, in queue
  // order; while a frame of the interface is on the stack (its script runs, also inside a nested
  // loop), the step waits until the frame has returned.
  void Defer(std::function<void()> step);
  // Marks a frame of the interface on the stack for its lifetime.
  class TFrame {
  public:
    explicit TFrame(TCustomInterf& interf);
    ~TFrame();
    TFrame(const TFrame&) = delete;
    TFrame& operator=(const TFrame&) = delete;

  private:
    TCustomInterf& fInterf;
  };
  // A frame of the interface is on the stack: one of its own operations, or its script.
  bool Busy() const;
  // Keeps a step (an empty one: the free) until no frame of the interface is on the stack.
  void Hold(std::function<void()> step);

  TNotifyEvent fOnClose;
  TCloseQueryEvent fOnCloseQuery;
  TMirelForm* fForm = nullptr;
  std::unique_ptr<TLang> fLang;
  bool fIsDeferredDestruction = false;
  bool fInterfInitialized = false;
  std::unique_ptr<THtScriptParser> fSP;
  std::vector<std::unique_ptr<TInterfaceExData>> fExDataList;
  bool fDestroyed = false;
  bool fInterfaceUpdated = false;
  bool fCached = false;
  bool fUpdated = false;
  TInterfaceWorkingMode fIWM = iwmOffline;
  TInterfaceCreationState fICS = icsInitialization;
  std::u16string fError;
  std::u16string fInterfIDStr;
  std::u16string fScriptName = u"main";
  std::u16string fStart;
  std::shared_ptr<const std::u16string> fSource = std::make_shared<const std::u16string>();
  uint32_t fInterfIDNum = 0;
  uint32_t fLaunches = 0;
  TVariantDynArray fparams;
  TNotifyEvent fOnReady;

private:
  void QueueFree();
  void RunStep(const std::function<void()>& step);
  void ReleaseHeldSteps();
  void StartStep();
  void ForEachExData(void (TInterfaceExData::*operation)());

  platform::ui::UiRuntime* fUi = nullptr;
  std::map<std::u16string, std::u16string> fLangTexts;
  int fFrames = 0;
  std::deque<std::function<void()>> fHeld;
  uintptr_t fHeldTimer = 0;
  bool fFreeQueued = false;
  bool fFreeing = false;
};

// The member handler of the script class: start, restart, params, call, destroyed and lang;
// other members go to the handler of the panel. Subclasses put theirs in front and call this
// one for what they do not answer.
bool CustomInterfScriptHandler(THtScriptParser& sender, TObject* instance,
                               const std::u16string& member, TSlot* args, int count,
                               Variant& result);
// Registers TCustomInterf with its constructor, Close() and member handler.
void RegisterCustomInterfScript(THtScriptParser& engine);

} // namespace qev::client
