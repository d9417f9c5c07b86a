// The painter over the cairo canvas of the UI layer, and the one drawing a script may make on a
// picture: the picture goes into a canvas bitmap, the script draws, and the result comes back.
#include "client/cross_controls/image_manager.h"

#include "common/utf.h"
#include "platform/ui/canvas.h"

namespace qev::client {

namespace {

// Platform colours keep red in the low byte; the canvas takes 0xRRGGBB.
uint32_t CanvasRgb(TPlatformColor color) {
  // Swaps the lowest and third bytes and keeps the middle one: 0x0000FF becomes 0xFF0000. Bits
  // above the third byte are dropped.
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

TPlatformColor PlatformRgb(uint32_t rgb) {
  // The swap is its own inverse, so the same function converts back.
  return CanvasRgb(rgb);
}

// psFillAndStroke answers true both here and in Fills, so a colour set under it reaches pen and
// brush alike.
bool Strokes(TPaintStyle style) {
  return style == psFillAndStroke || style == psStroke;
}

bool Fills(TPaintStyle style) {
  return style == psFill || style == psFillAndStroke;
}

} // namespace

TPainter& TPainter::Bind(TObject* owner, platform::ui::Canvas* canvas, bool clear, int width,
                         int height) {
  // The area and style are set even for a null canvas, which is how Modify detaches the painter.
  // The size must be stored before Clear, which fills exactly that area.
  fOwner = owner;
  fCanvas = canvas;
  fWidth = width;
  fHeight = height;
  fStyle = psStroke;
  if (fCanvas) {
    // The tools start white for every style, whatever the previous binding left.
    fCanvas->PenColor = fCanvas->BrushColor = fCanvas->FontColor =
        CanvasRgb(ColorByIndex(clrWhite));
    fCanvas->PenWidth = 1;
    fCanvas->FontSize = 20;
    fCanvas->BrushSolid = true;
    if (clear)
      Clear();
  }
  return *this;
}

int32_t TPainter::Color() const {
  if (!fCanvas)
    return clrDefault;
  // The canvas keeps RGB values, not indexes, so the index is looked up again by nearest colour.
  // With psFillAndStroke the pen's colour is the one reported.
  return NearestColorIndex(PlatformRgb(Strokes(fStyle) ? fCanvas->PenColor : fCanvas->BrushColor));
}

void TPainter::SetColor(int32_t color) {
  if (!fCanvas)
    return;
  const uint32_t rgb = CanvasRgb(ColorByIndex(color));
  // Text follows the pen: under psFill only the brush changes, and text keeps its former colour.
  // Switching the style later does not carry a colour over from one tool to the other.
  if (Strokes(fStyle))
    fCanvas->PenColor = fCanvas->FontColor = rgb;
  if (Fills(fStyle))
    fCanvas->BrushColor = rgb;
}

int32_t TPainter::StrokeWidth() const {
  return fCanvas ? fCanvas->PenWidth : 0;
}

void TPainter::SetStrokeWidth(int32_t value) {
  // Only the low 16 bits are kept, so 65537 becomes 1; SetTextSize narrows in the same way.
  if (fCanvas)
    fCanvas->PenWidth = static_cast<uint16_t>(value);
}

int32_t TPainter::TextSize() const {
  return fCanvas ? fCanvas->FontSize : 0;
}

void TPainter::SetTextSize(int32_t value) {
  if (fCanvas)
    fCanvas->FontSize = static_cast<uint16_t>(value);
}

void TPainter::Clear() {
  if (fCanvas)
    fCanvas->FillRect({0, 0, fWidth, fHeight}, 0x000000);
}

int32_t TPainter::TextWidth(std::u16string_view text) const {
  // Unbound, the text measures give -1, unlike StrokeWidth and TextSize, which give 0.
  return fCanvas ? fCanvas->TextWidth(common::Utf16ToUtf8(text)) : -1;
}

int32_t TPainter::TextHeight(std::u16string_view) const {
  return fCanvas ? fCanvas->TextHeight() : -1;
}

void TPainter::DrawText(std::u16string_view text, int32_t x, int32_t y) {
  if (!fCanvas)
    return;
  // Turns the solid brush off for the text. It stays off afterwards, which is harmless to shapes
  // because drawRectangle and drawOval set it again through ApplyBrush.
  if (!text.empty())
    fCanvas->BrushSolid = false;
  fCanvas->TextOut(x, y, common::Utf16ToUtf8(text));
}

void TPainter::DrawBitmap(const TBitMapImage* bmp, int32_t aLeft, int32_t aTop) {
  // The extra pixel cancels the one DrawStretchBitmap takes off: a picture 10 wide is passed as 11
  // and drawn with 10.
  if (bmp)
    DrawStretchBitmap(bmp, aLeft, aTop, bmp->Width() + 1, bmp->Height() + 1);
}

void TPainter::DrawStretchBitmap(const TBitMapImage* bmp, int32_t aLeft, int32_t aTop,
                                 int32_t aWidth, int32_t aHeight) {
  if (!fCanvas || !bmp)
    return;
  // The pixels are converted afresh on each call, so the drawing shows the picture's current
  // state, with black already made transparent where the picture asks for it.
  platform::ui::Bitmap source(bmp->Width(), bmp->Height());
  PictureToBitmap(bmp->Obj(), source);
  // Right and bottom exclusive at left + width - 1: one pixel less than drawRectangle.
  fCanvas->StretchDraw(source, {aLeft, aTop, aWidth - 1, aHeight - 1});
}

void TPainter::drawPoint(int32_t aX, int32_t aY) {
  if (fCanvas)
    fCanvas->SetPixel(aX, aY, fCanvas->PenColor);
}

// Uses fCanvas unchecked; callers must have tested it.
void TPainter::ApplyBrush() {
  fCanvas->BrushSolid = Fills(fStyle);
}

void TPainter::drawRectangle(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight) {
  if (!fCanvas)
    return;
  ApplyBrush();
  // Takes edges, not sizes: left 5 with width 10 gives a right edge of 15.
  fCanvas->Rectangle(aLeft, aTop, aLeft + aWidth, aTop + aHeight);
}

void TPainter::drawOval(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight) {
  if (!fCanvas)
    return;
  ApplyBrush();
  fCanvas->Ellipse(aLeft, aTop, aLeft + aWidth, aTop + aHeight);
}

void TPainter::drawLine(int32_t aX1, int32_t aY1, int32_t aX2, int32_t aY2) {
  if (fCanvas)
    fCanvas->Line(aX1, aY1, aX2, aY2);
}

// The bitmap must have the picture's size, as both callers ensure. Argb keeps the high byte of
// each channel, so a later trip back through BitmapToPicture turns 0x1234 into 0x1212.
void PictureToBitmap(const TPicture16& picture, platform::ui::Bitmap& bitmap) {
  std::vector<uint32_t> pixels(static_cast<size_t>(picture.Width) * picture.Height);
  for (int y = 0; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x)
      pixels[static_cast<size_t>(y) * picture.Width + x] = picture.Argb(x, y);
  bitmap.FromArgb(pixels);
}

void BitmapToPicture(const platform::ui::Bitmap& bitmap, TPicture16& picture) {
  const std::vector<uint32_t> pixels = bitmap.ToArgb();
  // A bitmap of another pixel count leaves the picture untouched.
  if (pixels.size() != static_cast<size_t>(picture.Width) * picture.Height)
    return;
  for (int y = 0; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * picture.Width + x];
      uint16_t* out = picture.At(x, y);
      // Multiplying by 257 repeats the byte in both halves, so 0xFF becomes 0xFFFF and 0x80
      // becomes 0x8080.
      out[0] = static_cast<uint16_t>(((p >> 16) & 0xFF) * 257);
      out[1] = static_cast<uint16_t>(((p >> 8) & 0xFF) * 257);
      out[2] = static_cast<uint16_t>((p & 0xFF) * 257);
      // A black-transparent picture keeps its pixels opaque: black alone marks transparency.
      out[3] = picture.BlackTransparent ? 0xFFFF : static_cast<uint16_t>((p >> 24) * 257);
    }
}

TBitMapImage& TBitMapImage::Modify(TPainter& painter, const TPaintCallback& aCallback, bool clrArea,
                                   TObject* aOwner) {
  // Checked before any work: a second call returns without running its callback.
  if (fModify || !aCallback)
    return *this;
  platform::ui::Bitmap bitmap(fBitmap.Width, fBitmap.Height);
  PictureToBitmap(fBitmap, bitmap);
  {
    platform::ui::Canvas canvas(bitmap);
    painter.Bind(aOwner, &canvas, clrArea, fBitmap.Width, fBitmap.Height);
    aCallback(painter);
    // The canvas ends here: the painter must not keep pointing at it.
    painter.Bind(aOwner, nullptr, false, fBitmap.Width, fBitmap.Height);
  }
  // Read back only after the inner block has ended the canvas, so the bitmap holds the finished
  // drawing.
  BitmapToPicture(bitmap, fBitmap);
  fModify = true;
  return *this;
}

} // namespace qev::client
