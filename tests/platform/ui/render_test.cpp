// A whole form drawn to a picture and saved as PNG: the picture shows each control's state where
// the control is (the default button's frame, the check mark, the progress fill, the selected
// row, the track bar's thumb, what a paint box drew), hidden controls not at all, and children
// only inside their parent.
#include "platform/ui/driver.h"
#include "platform/ui/fontmetrics.h"
#include "platform/ui/listbox.h"
#include "platform/ui/paintbox.h"
#include "platform/ui/progressbar.h"
#include "platform/ui/render.h"
#include "platform/ui/trackbar.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace qev::platform::ui {
namespace {

// Draws forms with RenderForm and compares pixels of the picture with the colours expected there.
// Two tests share the form that the fixture fills with controls at fixed places; the wrapping test
// builds a form per case and counts the text lines that carry ink. The last test sends the picture
// through a PNG file and compares it pixel by pixel with a fresh drawing. Colours are written
// without alpha while a picture's pixels carry it in the top byte, so expected values get 0xFF
// there first.
constexpr std::uint32_t Opaque(std::uint32_t rgb) {
  return 0xFF000000u | rgb;
}

// GoogleTest builds this anew for each test. Apart from the panel and its child the controls don't
// overlap, so a probed pixel belongs to one control; whoever moves a control must move its probes
// too.
class RenderTest : public ::testing::Test {
protected:
  RenderTest() {
    fForm.SetBounds({0, 0, 300, 200});
    fForm.SetColor(0xF0F0F0);
    auto& ok = fForm.Add<PushButton>(fForm);
    ok.SetText("OK");
    ok.Default = true;
    ok.SetBounds({10, 10, 80, 24});
    auto& sound = fForm.Add<CheckBox>(fForm);
    sound.SetText("Sound");
    sound.SetBounds({10, 40, 100, 20});
    sound.SetChecked(true);
    auto& progress = fForm.Add<ProgressBar>(fForm);
    progress.SetBounds({10, 70, 200, 10});
    // Half of the 200 pixels: the fill should end near x = 110, between the probes at 61 and 161.
    progress.SetPosition(50);
    auto& list = fForm.Add<ListBox>(fForm);
    list.SetBounds({10, 90, 100, 48});
    for (const char* text : {"a", "b", "c"}) {
      list.Add(text);
    }
    list.SetItemIndex(1);
    // The probe at the list's corner expects the focus frame, which needs the list to hold the
    // focus.
    list.SetFocus();
    auto& volume = fForm.Add<TrackBar>(fForm);
    volume.SetBounds({150, 10, 100, 24});
    volume.SetPosition(100);
    auto& drawing = fForm.Add<PaintBox>(fForm);
    drawing.SetBounds({200, 100, 40, 40});
    drawing.OnPaint = [&drawing](Control&) {
      // Painting uses the control's own coordinates: (0, 0) here is (200, 100) on the form.
      drawing.PaintCanvas()->FillRect({0, 0, 40, 40}, 0xFF0000);
    };
    auto& hidden = fForm.Add<PaintBox>(fForm);
    hidden.SetBounds({260, 100, 30, 30});
    hidden.OnPaint = [&hidden](Control&) {
      hidden.PaintCanvas()->FillRect({0, 0, 30, 30}, 0xFF0000);
    };
    // The handler above would paint (275, 115) red, so finding the form's colour there shows that
    // it had no effect.
    hidden.SetVisible(false);
    Control& panel = fForm.AddControl(fForm, ControlKind::HostLayout);
    panel.SetBounds({150, 150, 20, 20});
    auto& inner = fForm.Add<PaintBox>(panel);
    // On the form this spans 160 to 200 both ways, but the panel ends at 170: the pixel at (165,
    // 165) is blue and the one at (175, 175) is not.
    inner.SetBounds({10, 10, 40, 40}); // reaches past its parent
    inner.OnPaint = [&inner](Control&) { inner.PaintCanvas()->FillRect({0, 0, 40, 40}, 0x0000FF); };
  }

  Form fForm;
};

TEST_F(RenderTest, ThePictureShowsEachControlsStateWhereTheControlIs) {
  const auto picture = RenderForm(fForm);
  ASSERT_EQ(picture->Width(), 300);
  ASSERT_EQ(picture->Height(), 200);
  struct Probe {
    int x, y;
    std::uint32_t rgb;
    const char* what;
  };
  const Probe probes[] = {
      {295, 195, 0xF0F0F0, "the form's colour"},
      {10, 10, Look::Highlight, "the default button's frame"},
      {12, 12, Look::Face, "the button's face"},
      {16, 49, Look::Mark, "the check mark"},
      {61, 75, Look::ProgressFill, "the progress bar's first half"},
      {161, 75, Look::Field, "the progress bar's second half"},
      {100, 95, Look::Field, "a row not selected"},
      {100, 110, Look::Highlight, "the selected row"},
      {10, 90, Look::FocusFrame, "the focused list's frame"},
      {160, 21, Look::Channel, "the track bar's channel"},
      {245, 15, Look::Thumb, "the thumb at the maximum"},
      {220, 120, 0xFF0000, "what the paint box drew"},
      {275, 115, 0xF0F0F0, "a hidden paint box draws nothing"},
      {165, 165, 0x0000FF, "a child inside its parent"},
      {175, 175, 0xF0F0F0, "a child past its parent's edge is cut off"},
  };
  for (const Probe& p : probes) {
    // An EXPECT, so one wrong pixel doesn't hide the others; the text names the control at fault.
    EXPECT_EQ(picture->Pixel(p.x, p.y), Opaque(p.rgb)) << p.what;
  }
}

// A text that breaks between words fills the lines its width needs; one that does not keeps to
// its first line, cut at the control's edge.
TEST(RenderTextTest, AWrappingTextTakesTheLinesItsWidthNeeds) {
  struct Case {
    const char* text;
    bool wrap;
    int inkedLines; // of the three the control has room for
  };
  // At this width the second case breaks into "one two", "three" and "four". The fourth gives two
  // lines only if runs of spaces take no more room than single ones.
  const Case cases[] = {
      {"one two three four", false, 1},
      {"one two three four", true, 3},
      {"one", true, 1},
      {"  one   two   three ", true, 2},
      {"", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.wrap ? " (wrapping)" : ""));
    Form form;
    form.SetBounds({0, 0, 100, 100});
    form.SetColor(0xF0F0F0);
    auto& text = form.Add<StaticText>(form);
    // Same colour as the form, so that whatever differs from it below is ink of the letters.
    text.SetColor(0xF0F0F0);
    text.WordWrap = c.wrap;
    text.SetText(c.text);
    const int lineHeight = DefaultFontMetrics().TextHeight(text.FontSize());
    // Room for "one two" but not "one two three" on a line.
    text.SetBounds(
        {0, 0, DefaultFontMetrics().TextWidth("one two", text.FontSize()) + 2, 3 * lineHeight});
    const auto picture = RenderForm(form);
    int inked = 0;
    for (int line = 0; line < 3; ++line) {
      bool ink = false;
      for (int y = line * lineHeight; y < (line + 1) * lineHeight && !ink; ++y) {
        for (int x = 0; x < 100 && !ink; ++x) {
          // The scan covers the form's full width, not just the control's, and stops at a line's
          // first inked pixel.
          ink = picture->Pixel(x, y) != Opaque(0xF0F0F0);
        }
      }
      inked += ink;
    }
    EXPECT_EQ(inked, c.inkedLines);
  }
}

TEST_F(RenderTest, TheDriverSavesThePictureAsAPngThatReadsBackTheSame) {
  const common::testing::TTempFolder folder("qev-render-");
  const std::filesystem::path file = folder.Path() / "form.png";
  ASSERT_TRUE(TestDriver(fForm).RenderPng(file.string()));
  const auto saved = Bitmap::LoadPng(file.string());
  ASSERT_NE(saved, nullptr);
  // Drawn a second time rather than taken from the driver, so the comparison also relies on an
  // unchanged form giving the same picture.
  const auto picture = RenderForm(fForm);
  ASSERT_EQ(saved->Width(), picture->Width());
  ASSERT_EQ(saved->Height(), picture->Height());
  // Counted and checked once, as a check per pixel could report 60000 failures.
  int differing = 0;
  for (int y = 0; y < picture->Height(); ++y) {
    for (int x = 0; x < picture->Width(); ++x) {
      differing += saved->Pixel(x, y) != picture->Pixel(x, y);
    }
  }
  EXPECT_EQ(differing, 0);
  std::filesystem::remove(file);
  EXPECT_EQ(Bitmap::LoadPng(file.string()), nullptr);
  // The file was removed above, so the folders under its path don't exist and saving has to report
  // failure.
  EXPECT_FALSE(TestDriver(fForm).RenderPng((file / "no-such-folder" / "x.png").string()));
}

} // namespace
} // namespace qev::platform::ui
