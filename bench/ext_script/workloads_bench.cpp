// The engine against Lua 5.4 and LuaJIT -joff on each workload class: qev-script-run runs the
// algorithm, lua5.4 and luajit the Lua text (see bench/child_workloads.h for how all three are
// timed and checked).
#include "bench/child_workloads.h"

namespace {

const int Registered = [] {
  const qev::bench::WorkloadSet set{QEV_SCRIPT_RUN, QEV_WORKLOADS_DIR, ".alg"};
  qev::bench::RegisterWorkloads(set,
                                {"modulo", "digits", "arrayfill", "quicksort", "quicksort_global",
                                 "sieve", "mandelbrot", "strings", "textroutines", "stringlist",
                                 "sortedlist", "calls", "recursion", "stringbuild", "empty"});
  // The same number of character reads at every length: the times must not grow with it.
  for (const char* alphabet : {"latin", "cyrillic"})
    for (const char* length : {"2000", "4000", "8000"})
      qev::bench::RegisterWorkload(set, std::string("charscan/") + alphabet + "/" + length,
                                   "charscan", {length, alphabet});
  // Growth one element (or byte) at a time, with the client's interpreter doing the same beside.
  qev::bench::RegisterWorkloadsBeside(
      set, {QEV_CLIENT_SCRIPT_RUN, QEV_CLIENT_WORKLOADS_DIR, ".pas"}, {"arraygrow", "textgrow"});
  return 0;
}();

} // namespace
