// Where the native stack of the running thread ends, as the system reports it: the engine stops
// nested calls before they reach it (TCallFrame).
#include "client/scripter/htscriptparse.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <pthread.h>
#endif

#include <mutex>

namespace qev::client::callstack {

namespace {

// The lowest address of the given thread's stack (Linux), or of this thread's; 0 when the system
// does not say.
uintptr_t StackEnd([[maybe_unused]] TStackOwner owner) {
#if defined(_WIN32)
  // The stack is one reservation: its base is the lowest address the stack may grow to (the
  // guard pages at its end lie inside the reserve kept above it).
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(&region, &region, sizeof region) == 0)
    return 0;
  return reinterpret_cast<uintptr_t>(region.AllocationBase);
#elif defined(__linux__)
  const pthread_t thread =
      owner.Thread != 0 ? static_cast<pthread_t>(owner.Thread) : pthread_self();
  pthread_attr_t attributes;
  if (pthread_getattr_np(thread, &attributes) != 0)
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

// The answer prepared for one thread; taken by that thread's first call.
struct TPreparedEnd {
  std::mutex Lock;
  TStackOwner Owner;
  uintptr_t End = 0;
};

TPreparedEnd& PreparedEnd() {
  static TPreparedEnd prepared;
  return prepared;
}

uintptr_t TakePreparedEnd() {
#if defined(__linux__)
  TPreparedEnd& prepared = PreparedEnd();
  std::lock_guard lock(prepared.Lock);
  if (prepared.End == 0 ||
      !pthread_equal(static_cast<pthread_t>(prepared.Owner.Thread), pthread_self()))
    return 0;
  const uintptr_t end = prepared.End;
  prepared.Owner = {};
  prepared.End = 0;
  return end;
#else
  return 0;
#endif
}

} // namespace

TStackOwner CurrentStackOwner() {
#if defined(__linux__)
  return TStackOwner{static_cast<uintptr_t>(pthread_self())};
#else
  return {};
#endif
}

void PrepareLowestCallAddress([[maybe_unused]] TStackOwner owner) {
#if defined(__linux__)
  if (owner.Thread == 0)
    return;
  const uintptr_t end = StackEnd(owner);
  TPreparedEnd& prepared = PreparedEnd();
  std::lock_guard lock(prepared.Lock);
  prepared.Owner = owner;
  prepared.End = end;
#endif
}

uintptr_t LowestCallAddress(uintptr_t outermost) {
  uintptr_t end = TakePreparedEnd();
  if (end == 0)
    end = StackEnd(TStackOwner{});
  if (end != 0)
    return end + StackReserveBytes;
  return outermost > MaxCallStackBytes ? outermost - MaxCallStackBytes : 1;
}

} // namespace qev::client::callstack
