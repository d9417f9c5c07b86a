// Worker threads with a chosen stack size. The body runs guarded: an exception that escapes it is
// reported and ends only that thread, never the host program.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qev::platform {

// The stack of every worker thread of the extension.
inline constexpr std::size_t WorkerStackSize = 4 * 1024 * 1024;

class Thread {
public:
  enum class Ownership { Joinable, Detached };

  // Starts `body` on a new thread; null when the system refuses (the body then never runs). A
  // detached thread frees itself when done and the returned object only tells it started.
  static std::unique_ptr<Thread> Start(std::function<void()> body, std::size_t stackSize,
                                       Ownership ownership = Ownership::Joinable,
                                       std::string name = {});
  // Joins a joinable thread that was not joined yet.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void Join();

private:
  struct Impl;
  explicit Thread(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> fImpl;
};

// The threads of this process, as the system lists them; empty when it cannot tell.
std::optional<std::size_t> ProcessThreadCount();

} // namespace qev::platform
