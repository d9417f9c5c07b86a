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

// The addresses of a thread's stack, from its end (the lowest) up.
struct TStackRange {
  uintptr_t End = 0; // 0: the system does not say
  uintptr_t Top = 0;
};

// The given thread's stack (Linux), or this thread's.
TStackRange StackOf([[maybe_unused]] TStackOwner owner) {
#if defined(_WIN32)
  // The stack is one reservation: its base is the lowest address the stack may grow to (the
  // guard pages at its end lie inside the reserve kept above it).
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(&region, &region, sizeof region) == 0)
    return {};
  return {reinterpret_cast<uintptr_t>(region.AllocationBase), 0};
#elif defined(__linux__)
  const pthread_t thread =
      owner.Thread != 0 ? static_cast<pthread_t>(owner.Thread) : pthread_self();
  pthread_attr_t attributes;
  if (pthread_getattr_np(thread, &attributes) != 0)
    return {};
  void* low = nullptr;
  size_t size = 0;
  const int got = pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  if (got != 0)
    return {};
  return {reinterpret_cast<uintptr_t>(low), reinterpret_cast<uintptr_t>(low) + size};
#else
  return {};
#endif
}

#if defined(__linux__)
// The answer prepared for one thread; taken by that thread's first call. (Elsewhere the stack's
// end is cheap to ask.)
struct TPreparedStack {
  std::mutex Lock;
  TStackOwner Owner;
  TStackRange Range;
};

TPreparedStack& PreparedStack() {
  static TPreparedStack prepared;
  return prepared;
}
#endif

// The prepared end for the calling thread, whose call at `here` must lie on the stack prepared:
// a thread that ended may leave its identity to a new thread with a stack of its own.
uintptr_t TakePreparedEnd([[maybe_unused]] uintptr_t here) {
#if defined(__linux__)
  TPreparedStack& prepared = PreparedStack();
  std::lock_guard lock(prepared.Lock);
  if (prepared.Owner.Thread == 0 ||
      !pthread_equal(static_cast<pthread_t>(prepared.Owner.Thread), pthread_self()))
    return 0;
  const TStackRange range = prepared.Range;
  prepared.Owner = {};
  prepared.Range = {};
  return here > range.End && here < range.Top ? range.End : 0;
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
  const TStackRange range = StackOf(owner);
  TPreparedStack& prepared = PreparedStack();
  std::lock_guard lock(prepared.Lock);
  prepared.Owner = owner;
  prepared.Range = range;
#endif
}

uintptr_t LowestCallAddress(uintptr_t outermost) {
  uintptr_t end = TakePreparedEnd(outermost);
  if (end == 0)
    end = StackOf(TStackOwner{}).End;
  if (end != 0)
    return end + StackReserveBytes;
  return outermost > MaxCallStackBytes ? outermost - MaxCallStackBytes : 1;
}

} // namespace qev::client::callstack
