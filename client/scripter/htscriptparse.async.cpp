// Timers and asynchronous calls: creation, replacement of a pending timer of the same routine,
// cancelling, the workers that wait or run a call's routine, the delivery on the UI thread, and
// the timer-list text that rooms keep.
#include "client/scripter/htscriptparse.async.h"

#include "client/scripter/htscriptparse.hostcalls.h"
#include "common/utf.h"
#include "platform/ui/worker.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace qev::client {

namespace {

// The UI thread the client bound, and every queue that lives, so that a stop reaches them all.
struct TAsyncBinding {
  std::mutex Lock;
  platform::ui::UiRuntime* Ui = nullptr;
  std::set<THtAsyncQueue*> Queues;
};

TAsyncBinding& Binding() {
  static TAsyncBinding* binding = new TAsyncBinding; // lives until the process ends
  return *binding;
}

TScriptFunc* FunctionArgument(THtScriptParser& p, TSlot& slot) {
  if (slot.Var)
    slot.Var->RunGetHook();
  TObject* o = VarToObjectChecked(slot.Get());
  auto* f = dynamic_cast<TScriptFunc*>(o);
  if (!f)
    p.RuntimeError(u"Invalid class typecast: " + o->ClassName() + u" is not a routine");
  return f;
}

// Holds the clock's work count up, from the moment the worker's part began, until the result has
// been handed to the UI thread.
class TWorkHold {
public:
  explicit TWorkHold(platform::Clock* clock) : fClock(clock) {}
  ~TWorkHold() {
    if (fClock)
      fClock->EndWork();
  }
  TWorkHold(const TWorkHold&) = delete;
  TWorkHold& operator=(const TWorkHold&) = delete;

private:
  platform::Clock* fClock;
};

// The routine's twin in the call's own engine: a declared routine by its name, a routine written
// in place by its place among those the parse made. Host routines never leave the UI thread.
TScriptFunc* TwinOf(THtScriptParser& engine, THtScriptParser& twin, TScriptFunc& func) {
  if (func.IsExternal || func.MagicFunc || func.Owner != &engine)
    return nullptr;
  if (!func.Name.empty() && engine.FindFunction(func.Name) == &func)
    return twin.FindFunction(func.Name);
  const auto& own = engine.AnonymousFunctions;
  const auto at =
      std::find_if(own.begin(), own.end(), [&](const auto& f) { return f.get() == &func; });
  const auto index = static_cast<size_t>(at - own.begin());
  if (at == own.end() || index >= twin.AnonymousFunctions.size())
    return nullptr;
  TScriptFunc* candidate = twin.AnonymousFunctions[index].get();
  const bool same = candidate->Declaration == func.Declaration &&
                    candidate->DeclarationLine == func.DeclarationLine &&
                    candidate->Params.size() == func.Params.size();
  return same ? candidate : nullptr;
}

std::unique_ptr<THtScriptParser> CallEngineFor(THtScriptParser& engine) {
  auto twin = std::make_unique<THtScriptParser>(engine.Script());
  twin->ScriptGlobal = engine.ScriptGlobal;
  twin->Name = engine.Name;
  twin->CompileRoutines = engine.CompileRoutines;
  twin->TolerantMode = engine.TolerantMode;
  HostStateOf(*twin).Origin = HostStateOf(engine).Origin;
  // Units come as the calling engine has them, or from its host; only while parsing, here.
  twin->OnGetUnit = [&engine](THtScriptParser& sender, const std::u16string& name,
                              std::u16string& text) {
    if (THtScriptUnit* unit = engine.UnitbyName(name); unit && !unit->UnitText().empty()) {
      text = unit->UnitText();
      return true;
    }
    return engine.OnGetUnit && engine.OnGetUnit(sender, name, text);
  };
  twin->Parse();
  twin->Compile();
  twin->OnGetUnit = nullptr;
  return twin;
}

} // namespace

THtAsync::THtAsync() = default;
THtAsync::~THtAsync() = default;

THtAsyncQueue::THtAsyncQueue(THtScriptParser& engine)
    : fEngine(engine), fSelf(std::make_shared<THtAsyncQueue*>(this)) {
  TAsyncBinding& binding = Binding();
  std::lock_guard lock(binding.Lock);
  binding.Queues.insert(this);
}

THtAsyncQueue::~THtAsyncQueue() {
  {
    TAsyncBinding& binding = Binding();
    std::lock_guard lock(binding.Lock);
    binding.Queues.erase(this);
  }
  ClearAll();
}

void THtAsyncQueue::Report(const std::u16string& message) {
  ReportHostCallbackError(fEngine, message);
}

THtAsync& THtAsyncQueue::Add(std::unique_ptr<THtAsync> entry) {
  platform::ui::UiRuntime* ui = nullptr;
  {
    TAsyncBinding& binding = Binding();
    std::lock_guard lock(binding.Lock);
    ui = binding.Ui;
  }
  if (!ui)
    fEngine.RuntimeError(u"Timers and asynchronous calls need the client's UI thread");
  if (!ui->OnUiThread())
    fEngine.RuntimeError(u"Timers and asynchronous calls start only on the client's UI thread");
  // A new entry for the same routine replaces the pending one.
  for (auto& e : fEntries) {
    if (e->After == entry->After && !e->Cleared)
      Cancel(e.get());
  }
  THtAsync& added = *entry;
  added.fUi = ui;
  fEntries.push_back(std::move(entry));

  // The delivery finds the entry again by its address, and only while this queue lives.
  std::weak_ptr<THtAsyncQueue*> self = fSelf;
  auto deliver = [self, raw = &added] {
    if (std::shared_ptr<THtAsyncQueue*> queue = self.lock())
      (*queue)->Deliver(raw);
  };
  platform::Clock& clock = ui->GetClock();
  platform::ui::Worker::Body body;
  if (added.fCallFunc) {
    // The call's routine takes no virtual time: the clock holds still from now until its
    // result waits in the UI thread's queue.
    clock.BeginWork();
    body = [raw = &added, deliver, &clock](platform::ui::Worker& worker) {
      TWorkHold hold(&clock);
      try {
        raw->Res = raw->fCallEngine->RunFunction(*raw->fCallFunc, raw->Params);
      } catch (const ScriptException& e) {
        raw->Res = Variant::Null();
        raw->fCallError = e.Message();
      } catch (const std::exception& e) {
        raw->Res = Variant::Null();
        raw->fCallError = common::Utf8ToUtf16(e.what());
      }
      worker.Ui().Queue(deliver, raw);
    };
  } else {
    // Virtual time must not pass the timer's moment while its worker is still starting: the
    // clock holds still until the worker's sleep is known to it.
    clock.BeginWork();
    const platform::TimePoint due = clock.Now() + std::chrono::milliseconds(added.SleepTime);
    body = [raw = &added, deliver, due](platform::ui::Worker& worker) {
      platform::Clock& clock = worker.Ui().GetClock();
      const bool working = worker.SleepUntilThenWork(due, true);
      TWorkHold hold(working ? &clock : nullptr);
      worker.Ui().Queue(deliver, raw);
      std::lock_guard lock(raw->fHandOverLock);
      raw->fHandedOver = true;
      if (raw->fCancelHolds)
        clock.EndWork();
    };
  }
  added.fWorker = platform::ui::Worker::Start(*ui, std::move(body), {}, "qev script async");
  if (!added.fWorker) {
    clock.EndWork();
    fEntries.pop_back();
    fEngine.RuntimeError(u"No thread could be started for the timer or call");
  }
  return added;
}

THtAsync& THtAsyncQueue::AddTimer(TScriptFunc* after, int milliseconds,
                                  std::vector<Variant> params) {
  auto entry = std::make_unique<THtAsync>();
  entry->After = after;
  entry->SleepTime = std::max(0, milliseconds);
  entry->Params = std::move(params);
  return Add(std::move(entry));
}

THtAsync& THtAsyncQueue::AddCall(TScriptFunc* func, TScriptFunc* after,
                                 std::vector<Variant> params) {
  auto entry = std::make_unique<THtAsync>();
  entry->Func = func;
  entry->After = after;
  entry->Params = std::move(params);
  entry->fCallEngine = CallEngineFor(fEngine);
  entry->fCallFunc = TwinOf(fEngine, *entry->fCallEngine, *func);
  if (!entry->fCallFunc)
    fEngine.RuntimeError(u"Async runs only a routine of the script itself");
  return Add(std::move(entry));
}

void THtAsyncQueue::Cancel(const TObject* entry) {
  for (auto& e : fEntries) {
    if (e.get() != entry)
      continue;
    e->Cleared = true;
    // A timer's wait ends at once; a call's routine runs to its end.
    if (e->fCallFunc || !e->fWorker)
      continue;
    {
      std::lock_guard lock(e->fHandOverLock);
      if (!e->fHandedOver && !e->fCancelHolds) {
        e->fUi->GetClock().BeginWork();
        e->fCancelHolds = true;
      }
    }
    e->fWorker->RequestStop();
  }
}

void THtAsyncQueue::Deliver(const THtAsync* raw) {
  auto at = std::find_if(fEntries.begin(), fEntries.end(),
                         [raw](const auto& e) { return e.get() == raw; });
  if (at == fEntries.end())
    return; // detached
  std::unique_ptr<THtAsync> entry = std::move(*at);
  fEntries.erase(at);
  entry->fWorker.reset(); // it has handed over and ends at once
  if (!entry->After || entry->Cleared)
    return;
  // A routine (or the host's hook) may end this engine, closing its window: after each one,
  // nothing of the engine is touched unless it still lives, its error report included.
  std::weak_ptr<THtAsyncQueue*> alive = fSelf;
  auto guarded = [&](auto&& body) {
    std::u16string error;
    try {
      body();
    } catch (const ScriptException& e) {
      error = e.Message();
    } catch (const std::exception& e) {
      error = common::Utf8ToUtf16(e.what());
    }
    if (alive.expired())
      return false;
    if (!error.empty())
      Report(error);
    return true;
  };
  if (entry->fCallFunc) {
    if (!entry->fCallError.empty()) {
      Report(entry->fCallError);
      return;
    }
    if (entry->Res.IsEmptyOrNull())
      return;
    // An object the routine made would go with its engine: the calling engine takes it over.
    if (TObject* made = entry->Res.Type() == varObject ? entry->Res.AsObject() : nullptr) {
      if (std::unique_ptr<TObject> owned = entry->fCallEngine->TakeObject(made))
        fEngine.CreateObject(std::move(owned));
    }
    entry->Params.push_back(entry->Res);
    guarded([&] { fEngine.RunFunction(*entry->After, entry->Params); });
    return;
  }
  BeginTimeout = true;
  TNotifyHook hook = OnInterf;
  if (hook && !guarded([&] { hook(fEngine); }))
    return;
  if (!guarded([&] { fEngine.RunFunction(*entry->After, entry->Params); }))
    return;
  BeginTimeout = false;
  if (hook)
    guarded([&] { hook(fEngine); });
}

std::u16string THtAsyncQueue::GetList() const {
  std::u16string text;
  for (const auto& e : fEntries) {
    if (!e->After || e->After->Name.empty())
      continue;
    if (!text.empty())
      text += u"|";
    text += e->After->Name + u"/" + IntToText(e->SleepTime);
  }
  return text.empty() ? u"*" : text;
}

void THtAsyncQueue::SetList(const std::u16string& text) {
  SetList(text, [this](TScriptFunc& proc, int milliseconds) { AddTimer(&proc, milliseconds); });
}

void THtAsyncQueue::SetList(
    const std::u16string& text,
    const std::function<void(TScriptFunc& proc, int milliseconds)>& startTimer) {
  auto trim = [](std::u16string s) {
    while (!s.empty() && s.back() <= u' ')
      s.pop_back();
    size_t from = 0;
    while (from < s.size() && s[from] <= u' ')
      ++from;
    return s.substr(from);
  };
  const std::u16string all = trim(text);
  if (all.empty() || all == u"*")
    return;
  size_t start = 0;
  while (start <= all.size()) {
    size_t bar = all.find(u'|', start);
    if (bar == std::u16string::npos)
      bar = all.size();
    const std::u16string item = all.substr(start, bar - start);
    start = bar + 1;
    const size_t slash = item.find(u'/');
    if (slash == std::u16string::npos)
      continue;
    const std::u16string name = trim(item.substr(0, slash));
    const std::u16string delayText = trim(item.substr(slash + 1));
    int delay = 1000;
    if (!delayText.empty() && delayText.size() < 10 &&
        std::all_of(delayText.begin(), delayText.end(),
                    [](char16_t c) { return c >= u'0' && c <= u'9'; }))
      delay = static_cast<int>(std::stol(common::Utf16ToUtf8(delayText)));
    if (name.empty())
      continue;
    if (TScriptFunc* f = fEngine.FindFunction(name))
      startTimer(*f, delay);
  }
}

void THtAsyncQueue::ClearAll() {
  std::vector<std::unique_ptr<THtAsync>> detached = std::move(fEntries);
  fEntries.clear();
  for (auto& e : detached) {
    if (e->fCallEngine)
      e->fCallEngine->Halt();
    if (e->fWorker)
      e->fWorker->RequestStop();
  }
  for (auto& e : detached) {
    // Joins the worker, serving the synchronous calls it may wait on; then a delivery it queued
    // is taken back.
    e->fWorker.reset();
    if (e->fUi)
      e->fUi->RemoveQueued(e.get());
  }
}

THtAsyncQueue& AsyncQueueOf(THtScriptParser& engine) {
  THtHostState& state = HostStateOf(engine);
  if (!state.Async)
    state.Async = std::make_unique<THtAsyncQueue>(engine);
  return *state.Async;
}

void DoSetTimeout(THtScriptParser& p, TSlot* args, int count, Variant& result) {
  if (count < 2)
    p.RuntimeError(u"Parameter count mismatch for function SetTimeout");
  TScriptFunc* f = FunctionArgument(p, args[count - 2]);
  TSlot& delay = args[count - 1];
  if (delay.Var)
    delay.Var->RunGetHook();
  THtAsync& entry = AsyncQueueOf(p).AddTimer(f, delay.Get().AsInteger());
  result = ObjectToVar(&entry);
}

void RegisterAsyncFunctions(THtScriptParser& engine) {
  engine.RegisterMagic(
      u"Async", -1,
      [](THtScriptParser& p, TSlot* args, int count, Variant&) {
        if (count < 2)
          p.RuntimeError(u"Parameter count mismatch for function Async");
        TScriptFunc* func = FunctionArgument(p, args[0]);
        TScriptFunc* after = FunctionArgument(p, args[1]);
        std::vector<Variant> params;
        if (count >= 3) {
          TSlot& last = args[count - 1];
          if (last.Var)
            last.Var->RunGetHook();
          const Variant& v = last.Get();
          if (v.IsArray())
            params = v.RawArray().Items;
          else
            params.push_back(v);
        }
        AsyncQueueOf(p).AddCall(func, after, std::move(params));
      },
      u"function Async(AsyncFunction, AfterFunction: procedure; [Params: array of variant])");
  engine.RegisterMagic(
      u"ClearInterval", -1,
      [](THtScriptParser& p, TSlot* args, int count, Variant&) {
        if (count < 1)
          return;
        TSlot& last = args[count - 1];
        if (last.Var)
          last.Var->RunGetHook();
        const Variant& v = last.Get();
        if (v.IsEmpty())
          return;
        if (v.Type() != varObject)
          p.RuntimeError(u"Variant is not of object type");
        if (TObject* o = v.AsObject())
          AsyncQueueOf(p).Cancel(o);
      },
      u"procedure ClearInterval(Async: THtAsync)");
}

void BindScriptAsync(platform::ui::UiRuntime& ui) {
  TAsyncBinding& binding = Binding();
  std::lock_guard lock(binding.Lock);
  binding.Ui = &ui;
}

bool OnScriptUiThread() {
  TAsyncBinding& binding = Binding();
  std::lock_guard lock(binding.Lock);
  return !binding.Ui || binding.Ui->OnUiThread();
}

void StopScriptAsync() {
  std::vector<THtAsyncQueue*> queues;
  {
    TAsyncBinding& binding = Binding();
    std::lock_guard lock(binding.Lock);
    binding.Ui = nullptr;
    queues.assign(binding.Queues.begin(), binding.Queues.end());
  }
  for (THtAsyncQueue* queue : queues)
    queue->ClearAll();
}

} // namespace qev::client
