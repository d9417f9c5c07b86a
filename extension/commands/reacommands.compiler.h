// The compile thread: builds a complete new set (key sections, definitions, compiled algorithms)
// beside the set in force, and hands it to REAPER's UI thread, which swaps it in.
//
// The swap never happens on the worker: the worker posts a message, and the UI thread publishes
// when it handles it, or, when a command of the old set is running (a script waiting in sleep, a
// timer handler), as soon as the outermost one has returned. Everything that registers with
// REAPER, frees the old set or runs the new program therefore runs on the UI thread, while keys
// pressed during a compile run the old set. The worker then writes the documentation and, in this
// order, posts the compiled message, compiles again when a recompile was requested meanwhile, or
// uploads.
#pragma once

#include "extension/commands/reacommands.algorithms.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/commands/reacommands.sources.h"
#include "platform/clock.h"
#include "platform/thread.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace qev::ext {

// One build: what the compile thread makes and the UI thread swaps in.
struct TCompileSet {
  std::unique_ptr<TSectionList> Sections;
  std::unique_ptr<TDefCommands> Definitions;
  std::unique_ptr<TAlgorithms> Algorithms;
  ~TCompileSet();
};

struct TCompilerOptions {
  // On the worker, into the set's own list (never the UI thread's current list): the first pass
  // of the builders and the loaders, then the compile. True when the set may be published.
  std::function<bool(TCompileSet&)> Build;
  // On the UI thread, after the swap: the second pass of the builders (register true).
  std::function<void(TCompileSet&)> SecondPass;
  // Hands the publish message to the UI thread (any thread calls it); the UI thread answers with
  // TThreadCompiler::OnPublishMessage.
  std::function<void()> PostPublish;
  // On the worker after a publish: the documentation, message 118506, the upload.
  std::function<void()> WriteDocumentation;
  std::function<void()> PostCompiled;
  std::function<void()> Upload;
  platform::Clock* Clock = nullptr;
};

class TThreadCompiler {
public:
  explicit TThreadCompiler(TCompilerOptions options);
  // Shuts down: see Shutdown.
  ~TThreadCompiler();
  TThreadCompiler(const TThreadCompiler&) = delete;
  TThreadCompiler& operator=(const TThreadCompiler&) = delete;

  // Starts a compile, or, while one runs, asks for another after it. `publishAfter` uploads the
  // algorithms after a successful compile (no compiled message then).
  void Start(bool publishAfter = false);
  bool Running() const { return fRunning.load(); }
  // Another compile was asked for while this one ran.
  bool RecompileRequested() const { return fRecompile.load(); }
  bool Closing() const { return fClosing.load(); }
  // Kept by the UI thread: a virtual dialog is active; a compile does not start while it is.
  void SetDialogActive(bool active);

  // UI thread: the posted message. Publishes the built set unless a command handler runs.
  void OnPublishMessage();
  // Unload: ends the worker (a running program of the set being built is stopped), frees a set
  // that was never published and the set in force.
  void Shutdown();

  // The set in force (UI thread).
  TAlgorithms* Published() const { return fInForce.Algorithms.get(); }
  int Publishes() const { return fPublishes; }

private:
  void Body();
  void Publish();
  void SleepTick(std::unique_lock<std::mutex>& lock);
  platform::Clock& Clock() const;

  TCompilerOptions fOptions;
  std::mutex fLock;
  std::condition_variable fWake;
  std::atomic<bool> fRunning{false};
  std::atomic<bool> fClosing{false};
  std::atomic<bool> fRecompile{false};
  std::atomic<bool> fPublishAfter{false};
  std::atomic<bool> fDialogActive{false};
  // Guarded by fLock: the built set waiting for the UI thread, and whether it was taken.
  std::unique_ptr<TCompileSet> fReady;
  bool fPublished = false;
  std::atomic<TAlgorithms*> fBuilding{nullptr};
  // UI thread only.
  TCompileSet fInForce;
  bool fPublishPending = false;
  int fPublishes = 0;
  std::unique_ptr<platform::Thread> fThread;
};

} // namespace qev::ext
