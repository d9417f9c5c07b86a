// Threads over _beginthreadex, which lets the stack size be chosen and keeps the C runtime's
// per-thread state right for code that calls it.
#include "platform/thread.h"

#include "platform/thread_start.h"

#include <process.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

namespace qev::platform {

struct Thread::Impl {
  HANDLE handle = nullptr;
};

namespace {

unsigned __stdcall RunThreadBody(void* raw) {
  RunThreadStart(std::unique_ptr<ThreadStart>(static_cast<ThreadStart*>(raw)));
  return 0;
}

} // namespace

Thread::Thread(std::unique_ptr<Impl> impl) : fImpl(std::move(impl)) {}

std::unique_ptr<Thread> Thread::Start(std::function<void()> body, std::size_t stackSize,
                                      Ownership ownership, std::string name) {
  auto data = std::make_unique<ThreadStart>(ThreadStart{std::move(body), std::move(name)});
  // The size is the stack's reservation, as on Linux; the system commits pages as they are used.
  const std::uintptr_t started =
      _beginthreadex(nullptr, static_cast<unsigned>(stackSize), RunThreadBody, data.get(),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (started == 0) {
    return nullptr;
  }
  data.release(); // the thread owns it now
  auto impl = std::make_unique<Impl>();
  impl->handle = reinterpret_cast<HANDLE>(started);
  if (ownership == Ownership::Detached) {
    CloseHandle(impl->handle);
    impl->handle = nullptr;
  }
  return std::unique_ptr<Thread>(new Thread(std::move(impl)));
}

void Thread::Join() {
  if (fImpl->handle != nullptr) {
    WaitForSingleObject(fImpl->handle, INFINITE);
    CloseHandle(fImpl->handle);
    fImpl->handle = nullptr;
  }
}

Thread::~Thread() {
  Join();
}

std::optional<std::size_t> ProcessThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  const DWORD own = GetCurrentProcessId();
  std::size_t count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    count += entry.th32OwnerProcessID == own ? 1 : 0;
  }
  CloseHandle(snapshot);
  return count;
}

} // namespace qev::platform
