// Parses and runs any text as a script, stopping it after a short time the way a host halts a
// script: whatever the script does, the engine must end with a result or a script error.
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

using namespace qev::client;

// Halts the running engine once its time is up; one thread serves every run.
class Watchdog {
public:
  Watchdog() : fThread([this] { Loop(); }) {}
  ~Watchdog() {
    {
      std::lock_guard guard(fLock);
      fQuit = true;
    }
    fWake.notify_all();
    fThread.join();
  }
  void Start(THtScriptParser* parser) {
    std::lock_guard guard(fLock);
    fParser = parser;
    fDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    fWake.notify_all();
  }
  void Stop() {
    std::lock_guard guard(fLock);
    fParser = nullptr;
  }

private:
  void Loop() {
    std::unique_lock lock(fLock);
    while (!fQuit) {
      if (fParser && std::chrono::steady_clock::now() >= fDeadline) {
        fParser->Halt(); // again and again: Run clears the flag when it starts
        fWake.wait_for(lock, std::chrono::milliseconds(1));
        continue;
      }
      if (fParser)
        fWake.wait_until(lock, fDeadline);
      else
        fWake.wait(lock);
    }
  }

  std::mutex fLock;
  std::condition_variable fWake;
  THtScriptParser* fParser = nullptr;
  std::chrono::steady_clock::time_point fDeadline;
  bool fQuit = false;
  std::thread fThread;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12)
    return 0;
  static Watchdog watchdog;
  std::u16string text =
      qev::common::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  THtScriptParser parser(text);
  watchdog.Start(&parser);
  try {
    parser.Run();
  } catch (const ScriptException&) {
  } catch (const EVariantError&) {
  }
  watchdog.Stop();
  return 0;
}
