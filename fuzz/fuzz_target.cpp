// The fuzz program's entries for libFuzzer: the target is picked once, from the name the program
// was started by, and every input goes to it.
#include "fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace qev::fuzz {
namespace {

// Filled by the targets' registrations during start-up, before libFuzzer calls anything here.
std::map<std::string, TFuzzEntry>& Targets() {
  static std::map<std::string, TFuzzEntry> targets;
  return targets;
}

TFuzzEntry gEntry = nullptr;

}  // namespace

TFuzzTargetRegistration::TFuzzTargetRegistration(const char* name, TFuzzEntry entry) {
  Targets().emplace(name, entry);
}

}  // namespace qev::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace qev::fuzz;
  const char* path = *argc > 0 ? (*argv)[0] : "";
  const char* slash = std::strrchr(path, '/');
  const std::string name = slash ? slash + 1 : path;
  auto found = Targets().find(name);
  if (found == Targets().end()) {
    std::fprintf(stderr, "qev-fuzz: start me by a target's name (a link to me named so); "
                         "\"%s\" is none of the %zu targets:\n", name.c_str(), Targets().size());
    for (const auto& [target, entry] : Targets())
      std::fprintf(stderr, "  %s\n", target.c_str());
    std::exit(2);
  }
  gEntry = found->second;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qev::fuzz::gEntry(data, size);
}
