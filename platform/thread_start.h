// What a new thread starts with, shared by the thread backends: the body and its name, and the
// guarded run that keeps an error inside the thread that raised it. Internal to the platform.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qev::platform {

struct ThreadStart {
  std::function<void()> body;
  std::string name;
};

// Runs the body and frees the start data; an exception that escapes the body is reported on
// standard error and ends only this thread.
void RunThreadStart(std::unique_ptr<ThreadStart> start) noexcept;

} // namespace qev::platform
