// The interpreter against Lua 5.4 on each workload class: qev-client-script-run runs the script,
// lua5.4 the same program in Lua (see bench/child_workloads.h for how both are timed and checked).
#include "bench/child_workloads.h"

namespace {

const int Registered = [] {
  qev::bench::RegisterWorkloads({QEV_SCRIPT_RUN, QEV_WORKLOADS_DIR, ".pas"},
                                {"int64", "modulo", "arrayfill", "quicksort", "sieve", "strings",
                                 "stringlist", "calls", "recursion", "stringbuild", "empty"});
  return 0;
}();

} // namespace
