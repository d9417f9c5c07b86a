// Windows: the system's clipboard, as Unicode text.
#include "platform/clipboard.h"

#include "platform/wide_text.h"

#include <cstring>
#include <windows.h>

namespace qev::platform {

namespace {

// Carries text between UTF-8 and the system clipboard's UTF-16. SetText fills a global memory
// block before opening the clipboard, so the clipboard is held only briefly, and then hands the
// block over; Text copies the content out before closing.
class SystemTextClipboard final : public Clipboard {
public:
  bool SetText(std::string_view text) override {
    const std::wstring wide = WideFromUtf8(text);
    // The terminating zero is counted in: "abc" takes 4 units, 8 bytes.
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) {
      return false;
    }
    void* target = GlobalLock(memory);
    if (target == nullptr) {
      GlobalFree(memory);
      return false;
    }
    std::memcpy(target, wide.c_str(), bytes);
    GlobalUnlock(memory);
    if (!OpenClipboard(nullptr)) {
      GlobalFree(memory);
      return false;
    }
    // Emptying removes the old content in its other formats too.
    EmptyClipboard();
    const bool placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    if (!placed) {
      GlobalFree(memory); // the system owns it only when it took it
    }
    return placed;
  }

  std::optional<std::string> Text() override {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr)) {
      return std::nullopt;
    }
    std::optional<std::string> text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
        // The handle stays the clipboard's, so the text is copied before unlocking and closing,
        // and the handle is not freed.
        text = Utf8FromWide(wide);
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
    return text;
  }
};

} // namespace

Clipboard& DefaultClipboard() {
  static SystemTextClipboard clipboard;
  return clipboard;
}

} // namespace qev::platform
