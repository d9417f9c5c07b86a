// The tables through which each area of the simulated REAPER hands out its stand-ins of REAPER's
// functions by name.
#pragma once

#include "extension/host/reapersdk.h"

#include <cstddef>
#include <string_view>

namespace qev::sim {

struct SimFunction {
  std::string_view Name;
  void* Function;
};

// A stand-in as the untyped pointer REAPER's function lookup answers.
template <typename F> void* AsFunction(F function) {
  return reinterpret_cast<void*>(function);
}

template <std::size_t N>
void* FindSimFunction(const SimFunction (&table)[N], std::string_view name) {
  for (const SimFunction& entry : table) {
    if (entry.Name == name) {
      return entry.Function;
    }
  }
  return nullptr;
}

} // namespace qev::sim

// An entry for REAPER's function `name`; the cast to the function table's own field type makes a
// stand-in of another signature fail to compile.
#define QEV_SIM_FUNCTION(name, function)                                                           \
  ::qev::sim::SimFunction {                                                                        \
#name,                                                                                         \
        reinterpret_cast < void*>(static_cast <decltype(::qev::ext::TReaperApi::name)>(&function)) \
  }
