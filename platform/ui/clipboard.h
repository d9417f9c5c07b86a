// The clipboard's text. The process has one clipboard: the system's on Windows; on Linux, until a
// desktop backend (Qt's clipboard) is installed, one kept in the process, which is also what
// tests install to read what the client copied.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qev::platform::ui {

class Clipboard {
public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with the text (UTF-8); false when the clipboard is busy.
  virtual bool SetText(std::string_view text) = 0;
  // The text on the clipboard; none when it holds no text or cannot be opened.
  virtual std::optional<std::string> Text() = 0;
};

// A clipboard that lives in the process. Safe to use from any thread.
class MemoryClipboard final : public Clipboard {
public:
  bool SetText(std::string_view text) override;
  std::optional<std::string> Text() override;

private:
  std::mutex fLock;
  std::optional<std::string> fText;
};

// The process's clipboard: the one installed, else the build's own.
Clipboard& SystemClipboard();
// Makes `clipboard` the process's clipboard and returns the previous one (null for the build's
// own). The caller keeps ownership and puts the previous one back before destroying it.
Clipboard* InstallClipboard(Clipboard* clipboard);
// The build's own clipboard (the system's on Windows, a MemoryClipboard on Linux).
Clipboard& DefaultClipboard();

} // namespace qev::platform::ui
