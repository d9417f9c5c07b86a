// Where the native stack of the running thread ends, as the system reports it: the engine stops
// nested calls before they reach it (TCallFrame).
#include "client/scripter/htscriptparse.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <pthread.h>
#endif

namespace qev::client::callstack {

namespace {

// The lowest address of this thread's stack; 0 when the system does not say.
uintptr_t StackEnd() {
#if defined(_WIN32)
  // The stack is one reservation: its base is the lowest address the stack may grow to (the
  // guard pages at its end lie inside the reserve kept above it).
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(&region, &region, sizeof region) == 0)
    return 0;
  return reinterpret_cast<uintptr_t>(region.AllocationBase);
#elif defined(__linux__)
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0)
    return 0;
  void* low = nullptr;
  size_t size = 0;
  const int got = pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  return got == 0 ? reinterpret_cast<uintptr_t>(low) : 0;
#else
  return 0;
#endif
}

} // namespace

uintptr_t LowestCallAddress(uintptr_t outermost) {
  if (const uintptr_t end = StackEnd())
    return end + StackReserveBytes;
  return outermost > MaxCallStackBytes ? outermost - MaxCallStackBytes : 1;
}

} // namespace qev::client::callstack
