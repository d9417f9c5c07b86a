// The debugger's bookkeeping of one engine: where a step started, the expression checked last,
// where to run to, where compiled code stands at each call depth, and the wait of a paused thread
// that is not the UI thread.
#pragma once

#include "client/scripter/htscriptparse.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace qev::client {

struct THtDebugState {
  struct TPlace {
    int Line = -1;
    int Pos = -1;
    THtScriptUnit* Unit = nullptr;
    int Depth = 0;
  };
  TPlace From; // where the running step started
  TPlace Last; // the expression checked last: a line's pass starts where this moves back or away
  THtScriptUnit* RunToUnit = nullptr;
  int RunToLine = -1;
  // By call depth, the compiled code that ran an instruction there last while watched, and its
  // frame; cleared whenever watching starts, so no entry outlives the run it was noted in
  // unless a later run at that depth replaced it.
  struct TCodePlace {
    TRoutineCode* Code = nullptr;
    Variant* Frame = nullptr;
  };
  std::vector<TCodePlace> Places;
  std::mutex PauseLock;
  std::condition_variable PauseWake;
};

} // namespace qev::client
