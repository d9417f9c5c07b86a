// The client's font through the system's text machinery (GDI), which the system's controls draw
// their captions with: the system's message font, measured on a memory device context.
#include "platform/ui/fontmetrics.h"

#include "platform/ui/win32_font.h"
#include "platform/wide_text.h"

#include <map>
#include <mutex>

namespace qev::platform::ui {

std::string ClientFontFace() {
  return Utf8FromWide(win32::ClientLogFont(DefaultFontSize).lfFaceName);
}

double ClientFontPixels(int fontSize) {
  const LOGFONTW font = win32::ClientLogFont(fontSize);
  if (font.lfHeight < 0) {
    return -font.lfHeight;
  }
  // A positive height is the character cell's, leading included: the em is the cell less the
  // font's internal leading.
  double pixels = font.lfHeight;
  if (HDC context = CreateCompatibleDC(nullptr)) {
    if (HFONT made = CreateFontIndirectW(&font)) {
      const HGDIOBJ old = SelectObject(context, made);
      TEXTMETRICW metrics{};
      if (GetTextMetricsW(context, &metrics) != FALSE) {
        pixels = metrics.tmHeight - metrics.tmInternalLeading;
      }
      SelectObject(context, old);
      DeleteObject(made);
    }
    DeleteDC(context);
  }
  return pixels;
}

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
      const LOGFONTW wanted = win32::ClientLogFont(fontSize);
      font = CreateFontIndirectW(&wanted);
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
