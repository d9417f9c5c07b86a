// Timers and asynchronous calls of scripts. Every entry is delivered on the UI thread by
// RunDue, which the host calls from its message loop (or a test after moving a manual clock), so
// no script code of an engine ever runs beside the UI thread; time comes from the injectable
// clock.
#pragma once

#include "client/scripter/htscriptparse.h"
#include "platform/clock.h"

#include <optional>

namespace qev::client {

// One pending timer or asynchronous call; scripts hold it as the reference ClearInterval takes.
class THtAsync : public TObject {
public:
  std::u16string ClassName() const override { return u"THtAsync"; }
  Variant Res;
  std::vector<Variant> Params;
  TScriptFunc* Func = nullptr; // nil for a timer
  TScriptFunc* After = nullptr;
  int SleepTime = 0;
  bool Cleared = false;
  platform::TimePoint Due{};
  uint64_t Sequence = 0;
};

using TNotifyHook = std::function<void(THtScriptParser& sender)>;

class THtAsyncQueue {
public:
  explicit THtAsyncQueue(THtScriptParser& engine);
  ~THtAsyncQueue();

  THtAsync& AddTimer(TScriptFunc* after, int milliseconds, std::vector<Variant> params = {});
  THtAsync& AddCall(TScriptFunc* func, TScriptFunc* after, std::vector<Variant> params);
  // Cancels the entry if it is still pending; anything else is ignored.
  void Cancel(const TObject* entry);
  // Delivers every entry whose time has come, in the order of their due times; returns how
  // many ran. Errors of the delivered routines are reported, never thrown.
  int RunDue();
  std::optional<platform::TimePoint> NextDue() const;
  size_t Pending() const { return fEntries.size(); }

  // The timer-list text: "name/ms" items joined by "|", "*" for none.
  std::u16string GetList() const;
  void SetList(const std::u16string& text);
  void ClearAll();

  const platform::Clock* Clock;
  TNotifyHook OnInterf;
  bool BeginTimeout = false;

private:
  THtAsync& Add(std::unique_ptr<THtAsync> entry);
  void Deliver(THtAsync& entry);
  THtScriptParser& fEngine;
  std::vector<std::unique_ptr<THtAsync>> fEntries;
  uint64_t fNextSequence = 0;
};

// The engine's queue (created on first use, on the process clock).
THtAsyncQueue& AsyncQueueOf(THtScriptParser& engine);
// SetTimeout(Proc, Milliseconds) for hosts to register under the name they want.
void DoSetTimeout(THtScriptParser& sender, TSlot* args, int count, Variant& result);
// Registers Async and ClearInterval on the engine.
void RegisterAsyncFunctions(THtScriptParser& engine);

} // namespace qev::client
