// The interface base: its creation, the state machine whose every step waits on the UI thread's
// queue, the compile and run of its script with the error report, its close and free, and its
// game-data list.
#include "client/shell/Interf.custom.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.system.h"
#include "client/scripter/htscriptparse.h"
#include "client/shell/glob.h"
#include "client/shell/main.h"
#include "client/shell/mirel_form.h"
#include "common/utf.h"
#include "platform/clock.h"
#include "platform/ui/runtime.h"
#include "platform/win.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <exception>
#include <string>

namespace qev::client {

namespace {

// Built on first use, so a creator can be registered from another unit's static initialisation.
// The kind's value is the index, which must stay below 4; a slot is empty until it is set.
std::array<TExDataCreator, 4>& ExDataCreators() {
  static std::array<TExDataCreator, 4> creators;
  return creators;
}

// A control is taken only when its toolkit object exists, a form only when it has a container;
// anything else raises before the panel is built, since this runs in the base initialiser.
platform::ui::Control& InterfaceHostOf(TObject* aOwner) {
  if (auto* control = dynamic_cast<TCustomControl*>(aOwner); control && control->Obj())
    return *control->Obj();
  if (auto* form = dynamic_cast<TMirelForm*>(aOwner); form && form->Container())
    return *form->Container();
  RaiseScriptError(InvalidPanelOwnerError);
}

platform::ui::UiRuntime& RunningUi() {
  platform::ui::UiRuntime* ui = ClientUi();
  if (ui == nullptr)
    RaiseScriptError(u"The client is not running");
  return *ui;
}

// The form in which start names, game-data names and language keys are compared: " Login " and
// "login" are the same.
std::u16string TrimmedLower(std::u16string_view text) {
  return LowerName(TrimStr(std::u16string(text)));
}

// A compile error leaves the parser without the text of the failing line, which the report
// shows as it does for run errors.
void NoteFailingLine(THtScriptParser& parser, std::u16string_view source,
                     const ScriptException& error) {
  const EHtScriptException* failure = error.AsScriptError();
  if (!parser.ExceptionLineText.empty() || failure == nullptr)
    return;
  // An error that brings its own line text, lies in a unit or has no line number is not looked up
  // in source, which is the main program only.
  if (!failure->LastLineText.empty() || !failure->ScriptUnit.empty() || failure->Line < 0) {
    parser.ExceptionLineText = failure->LastLineText;
    return;
  }
  size_t start = 0;
  // Line counts from zero: for 2, two line breaks are passed and start lands on the third line. A
  // source with fewer lines ends as npos and leaves the report without a line.
  for (int line = 0; line < failure->Line && start != std::u16string_view::npos; ++line) {
    start = source.find(u'\n', start);
    if (start != std::u16string_view::npos)
      ++start;
  }
  if (start == std::u16string_view::npos)
    return;
  // On the last line find gives npos; the count is then huge and substr cuts it at the end of the
  // source.
  std::u16string_view text = source.substr(start, source.find(u'\n', start) - start);
  if (!text.empty() && text.back() == u'\r')
    text.remove_suffix(1);
  parser.ExceptionLineText = std::u16string(text);
}

// While a nested loop runs inside the interface's script, held steps are looked at again this
// often; the frame's own return releases them at once.
constexpr std::chrono::milliseconds HeldStepsPoll{10};

} // namespace

void SetExDataCreator(TExDataKind kind, TExDataCreator creator) {
  // An empty creator clears the slot, and FindExDataCreator then answers null for the kind.
  ExDataCreators()[static_cast<size_t>(kind)] = std::move(creator);
}

const TExDataCreator* FindExDataCreator(TExDataKind kind) {
  const TExDataCreator& creator = ExDataCreators()[static_cast<size_t>(kind)];
  return creator ? &creator : nullptr;
}

// Brings a script value into the form of a parameter list: null gives no parameters, an array
// gives its items, and a single value such as 5 becomes a list of one.
TVariantDynArray VariantToParams(const Variant& value) {
  if (value.IsNull())
    return {};
  if (value.IsArray())
    return value.RawArray().Items;
  return {value};
}

// --- Creation and destruction -------------------------------------------------------------

TCustomInterf::TCustomInterf(TObject* aOwner, std::u16string aName)
    : TPanel(InterfaceHostOf(aOwner), aName, true), fInterfIDStr(std::move(aName)),
      fInterfIDNum(NextInterfaceNumber()), fUi(&RunningUi()) {
  SetInterf(this);
  SetFlexGrow(1);
  // Without the global language fLang stays null, and the methods that use it fall back: Translate
  // returns the key, LanguageId returns "en".
  if (TCustomLang* lang = Globals().Lang.get())
    fLang = std::make_unique<TLang>(*lang, static_cast<TLangInterface&>(*this));
}

TCustomInterf::~TCustomInterf() {
  // Set first, because SetICS ignores every change from here on: a Start or Restart made by a
  // handler during teardown cannot queue a state step after RemoveQueued has run. Queued steps and
  // the timer hold a bare this, so both must go with the object.
  fDestroyed = true;
  fUi->RemoveQueued(this);
  if (fHeldTimer != 0)
    fUi->KillTimer(fHeldTimer);
  RemoveOpenInterface(*this);
  // The form may already show another interface, which must not be unhooked.
  if (fForm != nullptr && fForm->Interf() == this)
    fForm->setInterf(nullptr);
  fExDataList.clear();
  try {
    FreeScript();
  } catch (...) {
    WriteLog(u"TCustomInterf: the script could not be torn down.");
  }
  fparams.clear();
  // The tree goes while the interface can still answer its controls.
  Clear();
  SetInterf(nullptr);
}

bool TCustomInterf::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TCustomInterf") || TPanel::InheritsFrom(className);
}

// --- The queue and the frames ---------------------------------------------------------------

TCustomInterf::TFrame::TFrame(TCustomInterf& interf) : fInterf(interf) {
  ++fInterf.fFrames;
}

TCustomInterf::TFrame::~TFrame() {
  // The release is queued and not called here, as the code that opened the frame is still on the
  // stack and a held free would delete the interface beneath it.
  if (--fInterf.fFrames == 0 && !fInterf.fHeld.empty())
    fInterf.fUi->Queue([interf = &fInterf] { interf->ReleaseHeldSteps(); }, &fInterf);
}

bool TCustomInterf::Busy() const {
  // CallDepth covers a script running directly on the parser, where no frame is open.
  return fFrames > 0 || (fSP && fSP->CallDepth > 0);
}

// Never runs the step inside the caller. The second argument tags the entry with this interface,
// which lets the destructor remove it.
void TCustomInterf::Defer(std::function<void()> step) {
  fUi->Queue([this, step = std::move(step)] { RunStep(step); }, this);
}

void TCustomInterf::RunStep(const std::function<void()>& step) {
  // A step that comes after the free has nothing left to continue.
  if (fFreeing)
    return;
  // Steps already held come first, even when the interface is idle again; otherwise a new step
  // would overtake them.
  if (Busy() || !fHeld.empty()) {
    Hold(step);
    return;
  }
  TFrame frame(*this);
  step();
}

void TCustomInterf::Hold(std::function<void()> step) {
  fHeld.push_back(std::move(step));
  // A frame's end releases the held steps; a script run straight on the parser has no frame to
  // end, so its return is seen by polling while anything is held.
  if (fHeldTimer == 0)
    fHeldTimer = fUi->SetTimer(HeldStepsPoll, [this] { ReleaseHeldSteps(); });
}

void TCustomInterf::ReleaseHeldSteps() {
  // Asked again before each step, because the previous one may have left a script running or held
  // further steps.
  while (!fHeld.empty() && !Busy()) {
    // Moved out and popped before it runs, as the step may itself add to fHeld.
    std::function<void()> step = std::move(fHeld.front());
    fHeld.pop_front();
    if (fHeld.empty() && fHeldTimer != 0) {
      fUi->KillTimer(fHeldTimer);
      fHeldTimer = 0;
    }
    if (!step) {
      delete this; // the free is the last step held: nothing of the interface is used after it
      return;
    }
    TFrame frame(*this);
    // Released from a timer or the queue alike: a failure that is not a script error is
    // reported as the queue reports it, and the next held step still runs.
    try {
      step();
    } catch (const std::exception& error) {
      WriteLogUtf8(std::string("TCustomInterf: a step failed: ") + error.what());
    } catch (...) {
      WriteLog(u"TCustomInterf: a step failed.");
    }
  }
}

void TCustomInterf::QueueFree() {
  // Only one free may ever be queued, since a second would delete the object twice.
  if (fFreeQueued)
    return;
  fFreeQueued = true;
  fUi->Queue(
      [this] {
        // Set when the queue reaches the free, not when it is asked for: steps queued earlier
        // still run, and RunStep drops those that come later. Steps already held are run by
        // ReleaseHeldSteps, which does not look at the flag.
        fFreeing = true;
        if (Busy() || !fHeld.empty()) {
          // An empty step marks the free: it runs after every step held before it.
          Hold(nullptr);
          return;
        }
        delete this;
      },
      this);
}

void TCustomInterf::Free() {
  // Called from the interface's own script, a direct delete would pull the parser from under the
  // running call. It leaves the open list at once and the object goes later.
  if (Busy()) {
    RemoveOpenInterface(*this);
    QueueFree();
    return;
  }
  delete this;
}

// --- The creation state ---------------------------------------------------------------------

void TCustomInterf::SetICS(TInterfaceCreationState aValue) {
  // Setting the current state again queues nothing. Two Start calls before the first step runs
  // therefore make one step, which reads fStart and so starts the second name.
  if (fDestroyed || aValue == fICS)
    return;
  fICS = aValue;
  switch (aValue) {
  case icsInitialized:
  case icsDownloaded:
  case icsPreCompile:
  case icsCompiled:
  case icsDone:
    // A step queued for a state the interface has left would take the later state's step twice.
    Defer([this, aValue] {
      if (fICS == aValue)
        ProcessState();
    });
    return;
  case icsRestart:
    Defer([this] { RestartScript(); });
    return;
  case icsStart:
    Defer([this] { StartStep(); });
    return;
  default:
    return;
  }
}

// Takes the state one step further. After a load the path is icsPreCompile, compileAndRun,
// icsCompiled, icsDone, and only there DoInitialized and the ready event; each arrow passes
// through SetICS and the queue. States without a case here do nothing.
void TCustomInterf::ProcessState() {
  if (fDestroyed)
    return;
  switch (fICS) {
  case icsDone:
    DoInitialized();
    ScheduleReady();
    return;
  case icsPreCompile:
    compileAndRun(true);
    return;
  case icsCompiled:
    SetICS(icsDone);
    return;
  default:
    return;
  }
}

void TCustomInterf::StartStep() {
  if (!StartScript(fStart))
    return;
  // The working mode changes only after a successful load; a failed one returns above with the
  // mode and the caches as they were.
  if (fIWM == iwmOnline)
    ClearCaches();
  fIWM = iwmOffline;
}

bool TCustomInterf::StartScript(const std::u16string& aName) {
  fScriptName = aName;
  // Written directly, so no step is queued and the SetICS below sees a change even if the state
  // was icsPreCompile before.
  fICS = icsInitialization;
  // Must come before SetICS: tearing down the old script sets fDestroyed, under which SetICS does
  // nothing, and the reset in LoadSource clears it again. An override has to keep that.
  const bool result = LoadSource(aName, true);
  SetICS(icsPreCompile);
  return result;
}

// The base only tears down the previous script and reports that nothing was loaded; finding the
// source is left to overrides.
bool TCustomInterf::LoadSource(const std::u16string& /*aName*/, bool aReset) {
  if (aReset) {
    FreeScript();
    if (fDestroyed)
      OpenInterfaceChanged();
    fDestroyed = false;
  }
  return false;
}

void TCustomInterf::BindScriptGlobals(THtScriptParser& aParser) {
  // The parser calls back through a bare this, so it must not outlive the interface.
  aParser.OnGetUnit = [this](THtScriptParser&, const std::u16string& name, std::u16string& text) {
    return GetScriptUnit(name, text);
  };
}

bool TCustomInterf::GetScriptUnit(const std::u16string& /*unitName*/, std::u16string& /*text*/) {
  return false;
}

void TCustomInterf::compileAndRun(bool aNotify) {
  fICS = icsCompiling;
  fSP = std::make_unique<THtScriptParser>(fSource);
  BindScriptGlobals(*fSP);
  try {
    fSP->Parse();
    fSP->Compile();
  } catch (const ScriptException& error) {
    const std::u16string message = error.Message();
    NoteFailingLine(*fSP, *fSource, error);
    if (!fCached)
      showMessageErr(message);
    // Reported before the parser is dropped, because fsScriptError takes the failing line from it.
    // The null parser then goes to InterfaceRun, which decides between closing and the login.
    fsScriptError(u"compileAndRun", message);
    fError = message;
    fSP.reset();
  }
  InterfaceRun(std::move(fSP), aNotify);
}

void TCustomInterf::InterfaceRun(std::unique_ptr<THtScriptParser> aParser, bool aNotify) {
  // Steps that the script causes while it runs, such as a Start or its own free, are held until
  // this frame ends.
  TFrame frame(*this);
  fSP = std::move(aParser);
  if (!fSP) {
    // An ordinary window without a program closes; the main window goes to "login" instead.
    if (!isMWNDTS()) {
      Close(false);
      return;
    }
    // A main window whose "login" does not compile would start it again without end: it keeps
    // the report and stays as it is.
    if (fStart != u"login")
      Start(u"login", TVariantDynArray{});
    return;
  }
  if (fForm != nullptr) {
    fForm->BeginFormUpdate();
    // Set at every run: a restart may come with another language.
    fForm->SetRightToLeft(fLang != nullptr && fLang->IsRightToLeft());
  }
  try {
    // Ends the form update on every way out. An exception unwinds this block before the handler
    // below runs, so the error is reported with the form updating normally.
    struct TEndUpdate {
      TMirelForm* Form;
      ~TEndUpdate() {
        if (Form != nullptr)
          Form->EndFormUpdate();
      }
    } endUpdate{fForm};
    fSP->Run();
  } catch (const ScriptException& error) {
    fError = error.Message();
    if (fCached)
      WriteLog(fError);
    else
      fsScriptError(u"InterfaceRun", fError);
    ClearCaches();
    fSP.reset();
    // The same guard against an endless login as above, here for a run that fails.
    if (fStart == u"login")
      return;
    if (isMWNDTS())
      Start(u"login", TVariantDynArray{});
    else
      Close(false);
    return;
  }
  // With notification the remaining states follow through the queue; without it the interface is
  // done at once and DoInitialized is not reached from here.
  if (aNotify)
    SetICS(icsCompiled);
  else
    fICS = icsDone;
}

// Runs the parser already compiled once more, without loading or compiling. The controls of the
// previous run are cleared first, as the script builds them again.
void TCustomInterf::RestartScript() {
  Clear();
  fInterfInitialized = false;
  InterfaceRun(std::move(fSP), true);
}

// --- Errors ---------------------------------------------------------------------------------

void TCustomInterf::fsScriptError(const std::u16string& strClass, const std::u16string& strMess) {
  std::u16string text = TrimStr(strMess);
  // With a parser the text is the place, the message and the failing line, then the interface's
  // name, separated by "\r". The trims drop the separators left by empty parts.
  if (fSP)
    text = TrimStr(strClass + u"\r" + text + u"\r" + fSP->ExceptionLineText);
  text = TrimStr(text + u"\r" + fInterfIDStr);
  WriteLog(text);
  // The log gets each error; the message is shown only until the interface has been updated.
  if (!fInterfaceUpdated)
    showMessageErr(text);
}

void TCustomInterf::showMessage(const std::u16string& msg) {
  WriteLog(msg);
}

void TCustomInterf::showMessageErr(const std::u16string& msg) {
  WriteLog(msg);
}

// --- Teardown and close ---------------------------------------------------------------------

void TCustomInterf::FreeScript() {
  if (!fSP)
    return;
  // Set before the handler runs, so a Start or Restart from fOnClose is ignored. It stays set
  // until LoadSource resets it.
  fDestroyed = true;
  // Indexes of the open interfaces leave out torn-down windows: they are built again.
  OpenInterfaceChanged();
  fInterfInitialized = false;
  // The close handler, the game data and the controls are dealt with while the parser still
  // exists; the events are dropped last, since fOnClose is needed here.
  if (fOnClose)
    fOnClose(this);
  exDataClearItems();
  Clear();
  fSP.reset();
  ClearEvents();
}

void TCustomInterf::ClearEvents() {
  fOnClose = nullptr;
  fOnCloseQuery = nullptr;
  fOnReady = nullptr;
  onDestroy.Clear();
}

void TCustomInterf::Close(bool aBeSureToClose) {
  // The handler is not asked when the script is already torn down, the caller insists or the whole
  // client is closing.
  if (!fDestroyed && !aBeSureToClose && !Library().Closing && fOnCloseQuery) {
    bool canClose = true;
    fOnCloseQuery(this, canClose);
    if (!canClose)
      return;
  }
  const TOpenInterfaceList* list = Globals().Interfaces.get();
  // An interface no longer in the open list is already on its way out, so a second Close does
  // nothing.
  if (list == nullptr ||
      std::ranges::none_of(*list, [this](const auto& entry) { return entry.second == this; }))
    return;
  RemoveOpenInterface(*this);
  // The window disappears at once although the object is freed later, unless its destruction is
  // marked as deferred.
  if (!fIsDeferredDestruction && fForm != nullptr)
    fForm->Hide();
  QueueFree();
}

// The result tells whether a handler was asked; without one canClose keeps the caller's value.
bool TCustomInterf::CloseQuery(bool& canClose) {
  if (!fOnCloseQuery)
    return false;
  fOnCloseQuery(this, canClose);
  return true;
}

bool TCustomInterf::ClientClosing() const {
  return Library().Closing;
}

// --- Start, restart, call -------------------------------------------------------------------

void TCustomInterf::Start(const std::u16string& aName, const TVariantDynArray& aparams) {
  fparams = aparams;
  // Lower-cased here, which the comparisons with u"login" rely on. The start itself happens later,
  // in StartStep.
  fStart = TrimmedLower(aName);
  SetICS(icsStart);
}

void TCustomInterf::Start(const std::u16string& aName, const Variant& aparams) {
  Start(aName, VariantToParams(aparams));
}

void TCustomInterf::Start(const std::u16string& aName) {
  // While the offline parameter is set, one start without parameters is swallowed and the flag
  // cleared; the next one goes through.
  if (TConfigParam* offline = FindAppParam(u"init", u"offline");
      offline != nullptr && offline->GetValue().AsBoolean()) {
    offline->SetValue(Variant(false));
    return;
  }
  // A copy, so the list handed on is not a reference to the member that Start overwrites.
  const TVariantDynArray current = fparams;
  Start(aName, current);
}

void TCustomInterf::Restart(const TVariantDynArray& aparams) {
  fparams = aparams;
  SetICS(icsRestart);
}

void TCustomInterf::Restart(const Variant& aparams) {
  Restart(VariantToParams(aparams));
}

void TCustomInterf::Restart() {
  const TVariantDynArray current = fparams;
  Restart(current);
}

Variant TCustomInterf::Call(const std::u16string& aMethod, const TVariantDynArray& aParams) {
  // Null comes back without a script and for an unknown function alike, so it does not prove that
  // the function ran.
  if (!fSP)
    return Variant();
  TScriptFunc* func = fSP->FindFunction(aMethod);
  if (func == nullptr)
    return Variant();
  // If the function closes the interface, the free waits until the frame has ended and the result
  // is on its way.
  TFrame frame(*this);
  return fSP->RunFunction(*func, aParams);
}

Variant TCustomInterf::Call(const std::u16string& aMethod, const Variant& aParams) {
  return Call(aMethod, VariantToParams(aParams));
}

void TCustomInterf::SetParam(int aIndex, const Variant& aValue) {
  // Replaces an existing parameter only; the list cannot grow this way.
  if (aIndex < 0 || aIndex >= countParams())
    RaiseScriptError(u"Parameter index out of bounds");
  fparams[static_cast<size_t>(aIndex)] = aValue;
}

int TCustomInterf::getBias() {
  const std::time_t now =
      std::chrono::system_clock::to_time_t(platform::Windows().GetClock().WallNow());
  std::tm local{};
  std::tm utc{};
#ifdef _WIN32
  localtime_s(&local, &now);
  gmtime_s(&utc, &now);
#else
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
#endif
  int days = local.tm_yday - utc.tm_yday;
  // Over New Year the day numbers cannot be subtracted. With UTC at 22:30 on 31 December and local
  // time 01:00 on 1 January, days is 1 and minutes (24 + 1 - 22) * 60 - 30 = 150.
  if (local.tm_year != utc.tm_year)
    days = local.tm_year > utc.tm_year ? 1 : -1;
  const int minutes = (days * 24 + local.tm_hour - utc.tm_hour) * 60 + local.tm_min - utc.tm_min;
  // Whole hours, cut towards zero: 150 gives 2, and -210 gives -3.
  return minutes / 60;
}

// --- Properties -----------------------------------------------------------------------------

std::u16string TCustomInterf::fullID() const {
  // The number tells apart interfaces opened under the same name.
  return fInterfIDStr + u"_" + common::Utf8ToUtf16(std::to_string(fInterfIDNum));
}

bool TCustomInterf::isMWND() const {
  return fInterfIDStr == u"mwnd_" + Library().MainInterfaceName;
}

void TCustomInterf::SetscriptName(const std::u16string& aValue) {
  if (aValue == fScriptName)
    return;
  fScriptName = aValue;
  // The launches are counted per script name, so a new name starts from zero.
  fLaunches = 0;
}

TCustomInterf* TCustomInterf::CallingInterface(THtScriptParser& parser) {
  return dynamic_cast<TCustomInterf*>(parser.GetObj(u"self"));
}

// --- Game data ------------------------------------------------------------------------------

TInterfaceExData* TCustomInterf::findExData(std::u16string_view aName) const {
  const std::u16string name = TrimmedLower(aName);
  // Only the searched name is normalised; an entry whose own name is not trimmed and lower-case is
  // never found.
  for (const auto& data : fExDataList)
    if (data->Name() == name)
      return data.get();
  return nullptr;
}

TInterfaceExData& TCustomInterf::AddExData(std::unique_ptr<TInterfaceExData> data) {
  fExDataList.push_back(std::move(data));
  // The entry sits behind a pointer, so the reference stays good when the list grows.
  return *fExDataList.back();
}

bool TCustomInterf::updateExData(bool resetchanged) {
  bool changed = false;
  for (const auto& data : fExDataList) {
    if (resetchanged)
      data->MarkChanged();
    // Asked before UpdateData, and without leaving the loop, so every entry is updated even after
    // a change was found.
    if (data->Changed())
      changed = true;
    data->UpdateData();
  }
  return changed;
}

// The operation must not add or remove entries, as the loop runs over the list itself.
void TCustomInterf::ForEachExData(void (TInterfaceExData::*operation)()) {
  for (const auto& data : fExDataList)
    (data.get()->*operation)();
}

void TCustomInterf::overExData() {
  ForEachExData(&TInterfaceExData::Over);
}

void TCustomInterf::registerExDataParams() {
  ForEachExData(&TInterfaceExData::registerParams);
}

void TCustomInterf::doneExData() {
  ForEachExData(&TInterfaceExData::Done);
}

void TCustomInterf::exDataClearItems() {
  ForEachExData(&TInterfaceExData::Clear);
}

void TCustomInterf::statusExDataReset() {
  // Scripts may define the idle status as a constant; without it 0 is used.
  const Variant* none = GetScriptGlobal().FindConst(u"exdata_status_none");
  for (const auto& data : fExDataList)
    if (data->StatusResetsAutomatically())
      data->SetStatus(none != nullptr ? *none : Variant(0));
}

// --- The toolkit's and the shell's view -----------------------------------------------------

platform::ui::Form* TCustomInterf::InterfForm() {
  return fForm;
}

THotKeyWindow* TCustomInterf::HotKeyWindow() {
  TMainForm* main = Library().MainForm;
  return main != nullptr ? &main->HotKeys() : nullptr;
}

platform::ui::Control* TCustomInterf::FormContainer() {
  return fForm != nullptr ? fForm->Container() : nullptr;
}

std::u16string TCustomInterf::Translate(const std::u16string& key) {
  return fLang ? fLang->Get(key, 0, false) : key;
}

TCustomControl* TCustomInterf::FocusControl() {
  return fForm != nullptr ? fForm->FirstControl() : nullptr;
}

void TCustomInterf::SetSoftFocusControl(TCustomControl* control) {
  if (fForm != nullptr)
    fForm->setSoftFirstControl(control);
}

void TCustomInterf::Announcement(const std::u16string& /*text*/, int32_t /*lifetime*/,
                                 bool /*interrupt*/) {}

std::u16string TCustomInterf::LanguageId() {
  return fLang ? fLang->ID() : std::u16string(u"en");
}

void TCustomInterf::RunPendingReady() {
  if (TNotifyEvent ready = fOnReady) {
    // Cleared before the call: the handler runs once, and one that it sets itself is kept for the
    // next time.
    fOnReady = nullptr;
    ready(this);
  }
}

std::optional<std::u16string> TCustomInterf::LangText(std::u16string_view key) const {
  const auto found = fLangTexts.find(TrimmedLower(key));
  if (found == fLangTexts.end())
    return std::nullopt;
  return found->second;
}

void TCustomInterf::SetLangText(std::u16string key, std::u16string value) {
  // A later text replaces an earlier one under the same normalised key.
  fLangTexts[TrimmedLower(key)] = std::move(value);
}

} // namespace qev::client
