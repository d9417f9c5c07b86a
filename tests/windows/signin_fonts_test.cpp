// The client's sign-in screen under the system's own display, as a user who reads the screen sees
// it: every caption the system draws (labels, buttons, the check box) is drawn in the system's
// message font, as the layout measured it, and fits its control whole. The screen as drawn is
// kept beside the test (signin_screen.png in its working folder) for a person to look at.
#include "platform/ui/backend.h"
#include "platform/ui/canvas.h"
#include "platform/ui/win32_backend.h"
#include "tests/client/shell/builtin_screens_fixture.h"
#include "tests/windows/win32_display_fixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace qev::client::testing {
namespace {

class FontsUnderWindows : public BuiltInScreensTest {
protected:
  FontsUnderWindows() { platform::ui::ChooseBackend(platform::ui::BackendChoice::Win32); }
};

LOGFONTW MessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  return metrics.lfMessageFont;
}

std::string Narrow(const std::wstring& text) {
  return common::Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

// The room a control of the system's gives its caption, and what the caption needs of it in the
// font the control draws with: a label wraps its words into its width, and all its lines must
// show; a push button centres one line inside its frame; a check box puts one line after its box.
struct Fit {
  std::string caption;
  int needed;
  int room;
  int linesHeight; // a label's lines
  int height;
};

Fit FitOf(HWND window, HFONT font) {
  const std::wstring text = platform::ui::TextOf(window);
  RECT client{};
  GetClientRect(window, &client);
  HDC context = GetDC(window);
  const HGDIOBJ old = SelectObject(context, font);
  Fit fit{Narrow(text), 0, client.right, 0, client.bottom};
  SIZE extent{};
  GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &extent);
  const std::wstring kind = platform::ui::ClassOf(window);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  if (kind == L"Static") {
    RECT lines{0, 0, client.right, 0};
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &lines,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    fit.needed = lines.right;
    fit.linesHeight = lines.bottom;
  } else if ((style & BS_TYPEMASK) == BS_CHECKBOX) {
    // The box, and the gap of a blank between it and the caption.
    SIZE blank{};
    GetTextExtentPoint32W(context, L" ", 1, &blank);
    fit.needed = GetSystemMetrics(SM_CXMENUCHECK) + blank.cx + extent.cx;
  } else {
    fit.needed = extent.cx + 2 * GetSystemMetrics(SM_CXEDGE);
  }
  SelectObject(context, old);
  ReleaseDC(window, context);
  return fit;
}

TEST_F(FontsUnderWindows, TheSignInScreensCaptionsAreWholeInTheSystemsMessageFont) {
  ASSERT_NE(platform::ui::ActiveBackend(), nullptr) << platform::ui::BackendError();
  // A first start: the privacy policy's check box is there.
  Start("");
  auto* peer = dynamic_cast<platform::ui::win32::Win32FormPeer*>(form->Peer());
  ASSERT_NE(peer, nullptr);
  const HWND window = reinterpret_cast<HWND>(peer->NativeHandle());
  platform::ui::TurnTheLoop();
  const LOGFONTW message = MessageFont();
  RecordProperty("message_font",
                 Narrow(message.lfFaceName) + " " + std::to_string(message.lfHeight) + " px");

  std::vector<HWND> captioned;
  const std::function<void(HWND)> walk = [&](HWND parent) {
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      const std::wstring kind = platform::ui::ClassOf(child);
      if (IsWindowVisible(child) && (kind == L"Static" || kind == L"Button") &&
          !platform::ui::TextOf(child).empty()) {
        captioned.push_back(child);
      }
      walk(child);
    }
  };
  walk(window);
  // The heading, the phone's label and the terms' label; the check box; Next, Forget me,
  // Cancel, the two outside accounts and the two terms' buttons.
  ASSERT_GE(captioned.size(), 11u);

  for (HWND child : captioned) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
    SCOPED_TRACE(Narrow(platform::ui::TextOf(child)));
    ASSERT_NE(font, nullptr) << "drawn in the stock font";
    LOGFONTW drawn{};
    ASSERT_NE(GetObjectW(font, sizeof(drawn), &drawn), 0);
    EXPECT_EQ(std::wstring(drawn.lfFaceName), std::wstring(message.lfFaceName));
    EXPECT_EQ(drawn.lfWeight, message.lfWeight);
    const Fit fit = FitOf(child, font);
    EXPECT_LE(fit.needed, fit.room) << "the caption is cut";
    EXPECT_LE(fit.linesHeight, fit.height) << "the label's last line is cut off";
  }

  // The screen as a user sees it, kept for a person to look at.
  RECT area{};
  GetClientRect(window, &area);
  const platform::ui::MemoryPicture picture(window, area.right, area.bottom);
  HDC screen = GetDC(window);
  BitBlt(picture.Context(), 0, 0, area.right, area.bottom, screen, 0, 0, SRCCOPY);
  ReleaseDC(window, screen);
  platform::ui::Bitmap shot(area.right, area.bottom);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(area.right) * area.bottom);
  for (int y = 0; y < area.bottom; ++y) {
    for (int x = 0; x < area.right; ++x) {
      pixels[static_cast<std::size_t>(y) * area.right + x] = 0xFF000000u | picture.Rgb(x, y);
    }
  }
  shot.FromArgb(pixels);
  EXPECT_TRUE(shot.SavePng("signin_screen.png"));
}

} // namespace
} // namespace qev::client::testing
