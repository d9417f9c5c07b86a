// A fuzz target of its folder's fuzz program. The program starts as the target its link is named
// after (fuzz_client_chess), so each target's file defines its entry under the target's name:
//
//   QEV_FUZZ_TARGET(fuzz_client_chess, const std::uint8_t* data, std::size_t size) { ... }
//
// which libFuzzer calls as it would call LLVMFuzzerTestOneInput in a program of its own. The
// program compiles its folder's files in batches: each file keeps everything after its includes
// in a namespace named after the file (`namespace chunk_fuzz { ... }`).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qev::fuzz {

using TFuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

// Made at start-up, one per target: adds the target to the program's list.
struct TFuzzTargetRegistration {
  TFuzzTargetRegistration(const char* name, TFuzzEntry entry);
};

}  // namespace qev::fuzz

#define QEV_FUZZ_TARGET(name, ...)                                                          \
  static int name(__VA_ARGS__);                                                             \
  static const ::qev::fuzz::TFuzzTargetRegistration name##_registration{#name, &name};      \
  static int name(__VA_ARGS__)
