// Timers and asynchronous calls: creation, replacement of a pending timer of the same routine,
// cancelling, delivery on the UI thread, and the timer-list text that rooms keep.
#include "client/scripter/htscriptparse.async.h"

#include "client/scripter/htscriptparse.hostcalls.h"
#include "common/utf.h"

#include <algorithm>

namespace qev::client {

namespace {

const platform::Clock& ProcessClock() {
  static const platform::RealClock clock;
  return clock;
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

} // namespace

THtAsyncQueue::THtAsyncQueue(THtScriptParser& engine) : Clock(&ProcessClock()), fEngine(engine) {}

THtAsyncQueue::~THtAsyncQueue() = default;

THtAsync& THtAsyncQueue::Add(std::unique_ptr<THtAsync> entry) {
  // A new entry for the same routine replaces the pending one.
  for (auto& e : fEntries)
    if (e->After == entry->After && !e->Cleared)
      e->Cleared = true;
  entry->Sequence = fNextSequence++;
  fEntries.push_back(std::move(entry));
  return *fEntries.back();
}

THtAsync& THtAsyncQueue::AddTimer(TScriptFunc* after, int milliseconds,
                                  std::vector<Variant> params) {
  auto entry = std::make_unique<THtAsync>();
  entry->After = after;
  entry->SleepTime = std::max(0, milliseconds);
  entry->Params = std::move(params);
  entry->Due = Clock->Now() + std::chrono::milliseconds(entry->SleepTime);
  return Add(std::move(entry));
}

THtAsync& THtAsyncQueue::AddCall(TScriptFunc* func, TScriptFunc* after,
                                 std::vector<Variant> params) {
  auto entry = std::make_unique<THtAsync>();
  entry->Func = func;
  entry->After = after;
  entry->Params = std::move(params);
  entry->Due = Clock->Now();
  return Add(std::move(entry));
}

void THtAsyncQueue::Cancel(const TObject* entry) {
  for (auto& e : fEntries)
    if (e.get() == entry)
      e->Cleared = true;
}

std::optional<platform::TimePoint> THtAsyncQueue::NextDue() const {
  std::optional<platform::TimePoint> next;
  for (const auto& e : fEntries) {
    const platform::TimePoint when = e->Cleared ? Clock->Now() : e->Due;
    if (!next || when < *next)
      next = when;
  }
  return next;
}

int THtAsyncQueue::RunDue() {
  int ran = 0;
  // Entries that the delivered routines add wait for the next round, so a routine that sets
  // a timer of 0 ms for itself cannot hold the UI thread.
  const uint64_t limit = fNextSequence;
  for (;;) {
    const platform::TimePoint now = Clock->Now();
    auto due = fEntries.end();
    for (auto it = fEntries.begin(); it != fEntries.end(); ++it) {
      const THtAsync& e = **it;
      if (e.Sequence >= limit || !(e.Cleared || e.Due <= now))
        continue;
      if (due == fEntries.end() || e.Due < (*due)->Due)
        due = it;
    }
    if (due == fEntries.end())
      return ran;
    std::unique_ptr<THtAsync> entry = std::move(*due);
    fEntries.erase(due);
    if (!entry->Cleared && entry->After) {
      Deliver(*entry);
      ++ran;
    }
  }
}

void THtAsyncQueue::Deliver(THtAsync& entry) {
  auto report = [&](const std::u16string& message) { ReportHostCallbackError(fEngine, message); };
  auto guarded = [&](auto&& body) {
    try {
      body();
      return true;
    } catch (const ScriptException& e) {
      report(e.Message());
    } catch (const std::exception& e) {
      report(common::Utf8ToUtf16(e.what()));
    }
    return false;
  };
  if (entry.Func) {
    // The call's own routine runs here, on the UI thread, so it never races the engine.
    if (!guarded([&] { entry.Res = fEngine.RunFunction(*entry.Func, entry.Params); }))
      return;
    if (entry.Res.IsEmptyOrNull())
      return;
    entry.Params.push_back(entry.Res);
    guarded([&] { fEngine.RunFunction(*entry.After, entry.Params); });
    return;
  }
  BeginTimeout = true;
  TNotifyHook hook = OnInterf;
  if (hook)
    guarded([&] { hook(fEngine); });
  guarded([&] { fEngine.RunFunction(*entry.After, entry.Params); });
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
      AddTimer(f, delay);
  }
}

void THtAsyncQueue::ClearAll() {
  fEntries.clear();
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

} // namespace qev::client
