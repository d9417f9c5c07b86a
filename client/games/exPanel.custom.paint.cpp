// How game items fit their pictures: nine ways to place, cut or scale a picture inside an item,
// and the drawing of the caption of a text item into the picture it shows.
#include "client/cross_controls/colors.h"
#include "client/games/exPanel.custom.h"
#include "common/utf.h"
#include "platform/ui/canvas.h"

#include <cmath>
#include <vector>

namespace qev::client {

namespace {

// Rounds half to even, as the rectangles of pictures were always rounded.
int Rounded(double value) {
  return static_cast<int>(std::nearbyint(value));
}

struct TAxis {
  int Source = 0, Size = 0, Offset = 0;
};

enum class TPlace { Start, Middle, End };

// One direction of the cutting modes: a picture longer than the item is cut to the item's length
// showing the part `cut` names; a shorter one is placed where `place` says.
TAxis CutOrPlace(int item, int picture, TPlace cut, TPlace place) {
  if (picture > item) {
    const int source = cut == TPlace::End      ? picture - item
                       : cut == TPlace::Middle ? (picture - item) / 2
                                               : 0;
    return {source, item, 0};
  }
  const int offset = place == TPlace::End      ? item - picture
                     : place == TPlace::Middle ? (item - picture) / 2
                                               : 0;
  return {0, picture, offset};
}

TPictureFit FromAxes(TAxis x, TAxis y) {
  return {x.Source, y.Source, x.Size, y.Size, {x.Offset, y.Offset, x.Size, y.Size}};
}

// Scales to fill one side of the item keeping the proportions, at the top left.
TPictureFit Adaptive(int w, int h, int iw, int ih) {
  TPictureFit fit{0, 0, iw, ih, {0, 0, iw, ih}};
  if (w == iw && h == ih)
    return fit;
  const double fx = static_cast<double>(w) / iw, fy = static_cast<double>(h) / ih;
  bool useX = false;
  if (fx >= 1 && fy >= 1)
    useX = fx <= fy;
  else
    useX = fx < 1 && (fy >= 1 || fx < fy);
  if (useX)
    fit.Target = {0, 0, w, Rounded(ih * fx)};
  else
    fit.Target = {0, 0, Rounded(iw * fy), h};
  return fit;
}

// The cutting and placing modes: per direction, which part of a longer picture shows and where
// a shorter one goes.
struct TCutRule {
  TDrawImageMode Mode;
  TPlace CutX, PlaceX, CutY, PlaceY;
};
constexpr TCutRule CutRules[] = {
    {dimStart, TPlace::Start, TPlace::Start, TPlace::Start, TPlace::Start},
    {dimLeft, TPlace::Start, TPlace::Start, TPlace::Start, TPlace::Middle},
    {dimTop, TPlace::Start, TPlace::Middle, TPlace::Start, TPlace::Start},
    {dimRight, TPlace::End, TPlace::End, TPlace::Start, TPlace::Middle},
    {dimBottom, TPlace::Start, TPlace::Middle, TPlace::End, TPlace::End},
    {dimCenter, TPlace::Start, TPlace::Middle, TPlace::Start, TPlace::Middle},
    {dimCenterFloat, TPlace::Middle, TPlace::Middle, TPlace::Middle, TPlace::Middle},
};

} // namespace

TPictureFit FitPicture(TDrawImageMode mode, int w, int h, int iw, int ih) {
  if (iw <= 0 || ih <= 0)
    return {};
  if (mode == dimStretchAdaptive)
    return Adaptive(w, h, iw, ih);
  if (mode == dimStretch)
    return {0, 0, iw, ih, {0, 0, w, h}};
  const TCutRule* rule = &CutRules[0];
  for (const TCutRule& r : CutRules)
    if (r.Mode == mode)
      rule = &r;
  return FromAxes(CutOrPlace(w, iw, rule->CutX, rule->PlaceX),
                  CutOrPlace(h, ih, rule->CutY, rule->PlaceY));
}

void TCustomExItem::DrawImage(const TBitMapImage* picture, platform::ui::Canvas* canvas,
                              bool invert) {
  const platform::ui::Rect own = Obj()->Bounds();
  if (canvas) {
    const TPlatformColor background = Obj()->Color();
    canvas->FillRect({0, 0, own.width, own.height},
                     IsSystemColor(background) ? ColorByIndex(clrWhiteSmoke) : background);
  }
  if (!picture)
    return;
  const int iw = picture->Width(), ih = picture->Height();
  const TPictureFit fit = FitPicture(fPanel.fDrawImageMode, own.width, own.height, iw, ih);
  if (fKeepPictureRect)
    fPictureRect = fit.Target;
  // Where nothing is kept, the picture still lands where this fitting puts it: a rectangle kept
  // from an earlier drawing (or none at all) would place it wrongly.
  if (isMoving() || !canvas || fit.Target.width <= 0 || fit.Target.height <= 0)
    return;
  platform::ui::Bitmap whole(iw, ih);
  PictureToBitmap(picture->Obj(), whole);
  if (invert) {
    std::vector<std::uint32_t> pixels = whole.ToArgb();
    for (std::uint32_t& pixel : pixels)
      pixel = (pixel & 0xFF000000u) | (~pixel & 0x00FFFFFFu);
    whole.FromArgb(pixels);
  }
  const bool natural =
      fit.SourceLeft == 0 && fit.SourceTop == 0 && fit.SourceWidth == iw && fit.SourceHeight == ih;
  // The stretching modes always take the whole picture.
  if (natural) {
    canvas->StretchDraw(whole, fit.Target);
    return;
  }
  platform::ui::Bitmap part(fit.SourceWidth, fit.SourceHeight);
  part.CopyFrom(whole, {fit.SourceLeft, fit.SourceTop, fit.SourceWidth, fit.SourceHeight}, 0, 0);
  canvas->StretchDraw(part, fit.Target);
}

void TCustomExItem::DrawTextPicture() {
  if (!fPicture)
    return;
  // A picture takes one drawing only: every caption gets a fresh one of the same size.
  auto picture =
      std::make_shared<TBitMapImage>(DefaultMediaClock(), fPicture->Width(), fPicture->Height());
  const bool label = !fCaption.empty() && fCaption.back() == u':';
  const std::u16string caption = fCaption;
  const int32_t background = GetbackgroundColor();
  TPainter painter;
  picture->Modify(
      painter,
      [&](TPainter& p) {
        const int w = p.Width(), h = p.Height();
        p.SetTextSize(10);
        p.SetStyle(psFillAndStroke);
        p.SetColor(label ? clrWhite : background);
        p.drawRectangle(0, 0, w, h);
        p.SetStyle(psStroke);
        if (label) {
          p.SetColor(clrGray);
          p.drawRectangle(0, 0, w, h);
        }
        p.SetColor(label ? clrBlack : clrWhite);
        const int x = label ? (w - p.TextWidth(caption)) / 2 : 0;
        const int y = label ? (h - p.TextHeight(caption)) / 2 : 0;
        p.DrawText(caption, x, y);
      },
      true, this);
  fPicture = std::move(picture);
}

} // namespace qev::client
