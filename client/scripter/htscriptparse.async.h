// Timers and asynchronous calls of scripts. Each pending entry has a worker thread: a timer's
// worker waits out the delay, a call's worker runs the call's routine; either then queues the
// delivery to the client's UI thread (the runtime's deferred calls), where the script's routine
// runs. Any message loop of the client serves that queue, a modal one too, so timers fire without
// anyone polling them. Waits are on the runtime's clock, so tests run them in virtual time.
#pragma once

#include "client/scripter/htscriptparse.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qev::platform::ui {
class UiRuntime;
class Worker;
} // namespace qev::platform::ui

namespace qev::client {

// One pending timer or asynchronous call; scripts hold it as the reference ClearInterval takes.
// Everything but the worker's own part runs on the UI thread.
class THtAsync : public TObject {
public:
  THtAsync();
  ~THtAsync() override;
  std::u16string ClassName() const override { return u"THtAsync"; }
  Variant Res; // written by the worker before it hands over, read on the UI thread afterwards
  std::vector<Variant> Params;
  TScriptFunc* Func = nullptr; // nil for a timer
  TScriptFunc* After = nullptr;
  int SleepTime = 0;
  bool Cleared = false;

private:
  friend class THtAsyncQueue;
  // A call's routine runs on an engine of its own, parsed from the same script on the UI thread,
  // so that nothing of the calling engine is ever touched from two threads.
  std::unique_ptr<THtScriptParser> fCallEngine;
  TScriptFunc* fCallFunc = nullptr;
  std::u16string fCallError; // what the call's routine raised, reported on the UI thread
  platform::ui::UiRuntime* fUi = nullptr;
  std::unique_ptr<platform::ui::Worker> fWorker;
  // A timer cancelled before its worker handed over holds the clock still until it has: the
  // cancelled timer leaves the list at the virtual moment of the cancel.
  std::mutex fHandOverLock;
  bool fHandedOver = false;
  bool fCancelHolds = false;
};

using TNotifyHook = std::function<void(THtScriptParser& sender)>;

// The pending entries of one engine (the engine's thread list).
class THtAsyncQueue {
public:
  explicit THtAsyncQueue(THtScriptParser& engine);
  // Detaches every entry and joins its worker: nothing is delivered afterwards.
  ~THtAsyncQueue();
  THtAsyncQueue(const THtAsyncQueue&) = delete;
  THtAsyncQueue& operator=(const THtAsyncQueue&) = delete;

  // Both raise a script error when no UI thread is bound (BindScriptAsync) or the caller is not
  // on it.
  THtAsync& AddTimer(TScriptFunc* after, int milliseconds, std::vector<Variant> params = {});
  THtAsync& AddCall(TScriptFunc* func, TScriptFunc* after, std::vector<Variant> params);
  // Cancels the entry if it is still listed; anything else is ignored. A timer's wait ends at
  // once; a call's routine finishes, and its After is skipped.
  void Cancel(const TObject* entry);
  size_t Pending() const { return fEntries.size(); }

  // The timer-list text: "name/ms" items joined by "|", "*" for none.
  std::u16string GetList() const;
  void SetList(const std::u16string& text);
  // The same, with `start` starting each listed procedure's timer instead (a host that wraps
  // its timers).
  void SetList(const std::u16string& text,
               const std::function<void(TScriptFunc& proc, int milliseconds)>& start);
  // Detaches every entry, ends its wait or its routine and joins its worker.
  void ClearAll();

  TNotifyHook OnInterf;
  bool BeginTimeout = false;

private:
  THtAsync& Add(std::unique_ptr<THtAsync> entry);
  void Deliver(const THtAsync* entry);
  void Report(const std::u16string& message);
  THtScriptParser& fEngine;
  std::vector<std::unique_ptr<THtAsync>> fEntries;
  // Deliveries that wait in the UI thread's queue hold this, so that one arriving after the
  // queue has gone does nothing.
  std::shared_ptr<THtAsyncQueue*> fSelf;
};

// The engine's queue (created on first use).
THtAsyncQueue& AsyncQueueOf(THtScriptParser& engine);
// SetTimeout(Proc, Milliseconds) for hosts to register under the name they want.
void DoSetTimeout(THtScriptParser& sender, TSlot* args, int count, Variant& result);
// Registers Async and ClearInterval on the engine.
void RegisterAsyncFunctions(THtScriptParser& engine);

// The client's UI thread, on which the timers and calls of every engine are delivered: the client
// binds it before its first script runs. StopScriptAsync, when the client stops, detaches every
// pending entry of every engine, joins their workers and unbinds the runtime; later timers and
// calls are script errors.
void BindScriptAsync(platform::ui::UiRuntime& ui);
void StopScriptAsync();
// Whether the caller is on the client's UI thread (any thread is, while none is bound).
bool OnScriptUiThread();

} // namespace qev::client
