// The guarded run of a thread's body, the same on every system.
#include "platform/thread_start.h"

#include <cstdio>
#include <exception>

namespace qev::platform {

void RunThreadStart(std::unique_ptr<ThreadStart> start) noexcept {
  try {
    start->body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qev thread %s ended by an error: %s\n", start->name.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "qev thread %s ended by an error\n", start->name.c_str());
  }
}

} // namespace qev::platform
