// The interpreter against Lua 5.4 and LuaJIT -joff on each workload class: qev-client-script-run
// runs the script, lua5.4 and luajit the same program in Lua (see bench/child_workloads.h for how
// all three are timed and checked).
// Each workload runs in two forms: inside a routine ("name") and in the main program
// ("name.main", on global variables; Lua's main chunk keeps its variables local, as Lua programs
// do).
#include "bench/child_workloads.h"

namespace {

const int Registered = [] {
  qev::bench::RegisterWorkloads({QEV_SCRIPT_RUN, QEV_WORKLOADS_DIR, ".pas"},
                                {"int64",      "int64.main",      "modulo",      "modulo.main",
                                 "arrayfill",  "arrayfill.main",  "quicksort",   "quicksort.main",
                                 "sieve",      "sieve.main",      "strings",     "strings.main",
                                 "stringlist", "stringlist.main", "calls",       "calls.main",
                                 "recursion",  "recursion.main",  "stringbuild", "stringbuild.main",
                                 "mandelbrot", "mandelbrot.main", "textsort",    "textsort.main",
                                 "lookups",    "lookups.main",    "charscan",    "charscan.main",
                                 "life",       "life.main",       "empty"});
  return 0;
}();

} // namespace
