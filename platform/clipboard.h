// The clipboard's text. The process has one clipboard: the system's on Windows; on Linux one kept
// in the process that also remembers every text put on it, which is what the simulated REAPER
// and tests read back to see what the extension or the client copied.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::platform {

class Clipboard {
public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with the text (UTF-8); false when the clipboard is busy.
  virtual bool SetText(std::string_view text) = 0;
  // The text on the clipboard; none when it holds no text or cannot be opened.
  virtual std::optional<std::string> Text() = 0;
};

// A clipboard that lives in the process and records what was put on it. Safe to use from any
// thread.
class MemoryClipboard final : public Clipboard {
public:
  bool SetText(std::string_view text) override;
  std::optional<std::string> Text() override;
  // Every text put on it, oldest first.
  std::vector<std::string> Placed();

private:
  std::mutex fLock;
  std::optional<std::string> fText;
  std::vector<std::string> fPlaced;
};

// The process's clipboard: the one installed, else the build's own.
Clipboard& SystemClipboard();
// Makes `clipboard` the process's clipboard and returns the previous one (null for the build's
// own). The caller keeps ownership and puts the previous one back before destroying it.
Clipboard* InstallClipboard(Clipboard* clipboard);
// The build's own clipboard (the system's on Windows, a MemoryClipboard on Linux).
Clipboard& DefaultClipboard();

} // namespace qev::platform
