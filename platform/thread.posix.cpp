// Threads over pthreads, which let the stack size be chosen.
#include "platform/thread.h"

#include "platform/thread_start.h"

#include <filesystem>
#include <pthread.h>

namespace qev::platform {

// Starts, joins and counts threads through pthreads. Start puts the body and its name in a heap
// ThreadStart and passes the raw pointer to pthread_create; RunThreadBody takes it back into a
// unique_ptr on the new thread, which runs and frees it. The joinable flag decides whether Join,
// which the destructor also calls, waits.
struct Thread::Impl {
  pthread_t handle{};
  bool joinable = false;
};

namespace {

void* RunThreadBody(void* raw) {
  RunThreadStart(std::unique_ptr<ThreadStart>(static_cast<ThreadStart*>(raw)));
  return nullptr;
}

} // namespace

Thread::Thread(std::unique_ptr<Impl> impl) : fImpl(std::move(impl)) {}

std::unique_ptr<Thread> Thread::Start(std::function<void()> body, std::size_t stackSize,
                                      Ownership ownership, std::string name) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return nullptr;
  }
  pthread_attr_setstacksize(&attributes, stackSize);
  if (ownership == Ownership::Detached) {
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  }
  auto data = std::make_unique<ThreadStart>(ThreadStart{std::move(body), std::move(name)});
  auto impl = std::make_unique<Impl>();
  // `data` keeps ownership until the call succeeds, so a refusal frees the start data on return.
  const int failed = pthread_create(&impl->handle, &attributes, RunThreadBody, data.get());
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    return nullptr;
  }
  data.release(); // the thread owns it now
  impl->joinable = ownership == Ownership::Joinable;
  return std::unique_ptr<Thread>(new Thread(std::move(impl)));
}

void Thread::Join() {
  if (fImpl->joinable) {
    pthread_join(fImpl->handle, nullptr);
    // A handle may be joined only once; the destructor after an explicit Join must find nothing to
    // do.
    fImpl->joinable = false;
  }
}

Thread::~Thread() {
  Join();
}

std::optional<std::size_t> ProcessThreadCount() {
  std::error_code error;
  std::size_t count = 0;
  // Each entry here is one thread; an error on opening or stepping discards the partial count.
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return error ? std::nullopt : std::optional<std::size_t>(count);
}

} // namespace qev::platform
