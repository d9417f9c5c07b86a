// The engine against Lua 5.4 on each workload class: qev-script-run runs the algorithm, lua5.4
// the Lua text (see bench/child_workloads.h for how both are timed and checked).
#include "bench/child_workloads.h"

namespace {

const int Registered = [] {
  qev::bench::RegisterWorkloads({QEV_SCRIPT_RUN, QEV_WORKLOADS_DIR, ".alg"},
                                {"modulo", "arrayfill", "quicksort", "sieve", "strings",
                                 "stringlist", "calls", "recursion", "stringbuild", "empty"});
  return 0;
}();

} // namespace
