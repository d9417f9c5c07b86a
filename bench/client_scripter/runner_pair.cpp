// Two script runners timed against each other on one script (a build from before a change and one
// from after it, say), or one runner on two scripts that must print the same: the sides run in
// turn on the one core this program pins itself to, each a whole process timed by its CPU time
// (user and system, start-up included), and every pair of runs must print the same. Prints each
// side's median and the second's ratio to the first.
//   qev-runner-pair [-n RUNS] RUNNER_A RUNNER_B SCRIPT [SCRIPT_B]
#include "bench/child_workloads.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  int runs = 9;
  int at = 1;
  if (at + 1 < argc && std::string(argv[at]) == "-n") {
    runs = std::max(1, std::atoi(argv[at + 1]));
    at += 2;
  }
  if (argc - at < 3) {
    std::fprintf(stderr, "usage: %s [-n RUNS] RUNNER_A RUNNER_B SCRIPT [SCRIPT_B]\n", argv[0]);
    return 2;
  }
  const std::string runnerA = argv[at], runnerB = argv[at + 1], script = argv[at + 2];
  const std::string scriptB = argc - at > 3 ? argv[at + 3] : script;
  qev::bench::PinToOneCore();
  std::vector<double> a, b;
  std::string printed;
  for (int i = 0; i < runs; ++i) {
    const qev::bench::ChildRun first = qev::bench::RunChild({runnerA, script});
    const qev::bench::ChildRun second = qev::bench::RunChild({runnerB, scriptB});
    if (!first.ok || !second.ok) {
      std::fprintf(stderr, "%s failed\n", (!first.ok ? runnerA : runnerB).c_str());
      return 1;
    }
    if (first.output != second.output) {
      std::fprintf(stderr, "the sides printed \"%s\" and \"%s\"\n", first.output.c_str(),
                   second.output.c_str());
      return 1;
    }
    printed = first.output;
    a.push_back(first.cpuSeconds);
    b.push_back(second.cpuSeconds);
  }
  const double ma = qev::bench::Median(a), mb = qev::bench::Median(b);
  std::printf("first %.1f ms, second %.1f ms, second/first %.2f (median of %d pairs, both "
              "printed \"%s\")\n",
              ma * 1e3, mb * 1e3, ma > 0 ? mb / ma : 0, runs, printed.c_str());
  return 0;
}
