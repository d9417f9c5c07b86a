// The client's font through the system's text machinery (GDI), which the Windows painter draws
// with: the face at the size in points (96 dpi) on a memory device context that only measures.
#include "platform/ui/fontmetrics.h"

#include "platform/wide_text.h"

#include <map>
#include <mutex>
#include <windows.h>

namespace qev::platform::ui {

namespace {

class GdiFontMetrics final : public FontMetrics {
public:
  GdiFontMetrics() : fContext(CreateCompatibleDC(nullptr)) {}
  ~GdiFontMetrics() override {
    for (const auto& [size, font] : fFonts) {
      DeleteObject(font);
    }
    if (fContext) {
      DeleteDC(fContext);
    }
  }
  GdiFontMetrics(const GdiFontMetrics&) = delete;
  GdiFontMetrics& operator=(const GdiFontMetrics&) = delete;

  int TextWidth(std::string_view utf8, int fontSize) const override {
    if (utf8.empty()) {
      return 0;
    }
    std::lock_guard lock(fLock);
    if (!Select(fontSize)) {
      return 0;
    }
    const std::wstring text = WideFromUtf8(utf8);
    SIZE size{};
    if (!GetTextExtentPoint32W(fContext, text.c_str(), static_cast<int>(text.size()), &size)) {
      return 0;
    }
    return size.cx;
  }

  int TextHeight(int fontSize) const override {
    std::lock_guard lock(fLock);
    TEXTMETRICW metrics{};
    if (!Select(fontSize) || !GetTextMetricsW(fContext, &metrics)) {
      return 0;
    }
    return metrics.tmHeight;
  }

private:
  bool Select(int fontSize) const {
    if (!fContext) {
      return false;
    }
    HFONT& font = fFonts[fontSize];
    if (!font) {
      const std::wstring face = WideFromUtf8(ClientFontFamily);
      font = CreateFontW(-MulDiv(fontSize, 96, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, face.c_str());
    }
    return font && SelectObject(fContext, font);
  }

  mutable std::mutex fLock; // one context, measured from any thread
  HDC fContext;
  mutable std::map<int, HFONT> fFonts;
};

} // namespace

const FontMetrics& DefaultFontMetrics() {
  static const GdiFontMetrics metrics;
  return metrics;
}

} // namespace qev::platform::ui
