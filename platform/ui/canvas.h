// Pictures and drawing for the headless backend: a bitmap over a cairo image surface and a
// canvas that draws into it with a movable origin and a clip, as a device context does. Text is
// drawn and measured in the same font (fontmetrics.h), so what is measured is what is drawn.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/fontmetrics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The system's header makes TextOut a macro for its own text function; the canvas's member keeps
// its name in every file, whatever was included before.
#ifdef TextOut
#undef TextOut
#endif

namespace qev::platform::ui {

class Bitmap {
public:
  Bitmap(int width, int height); // cleared to transparent black
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  int Width() const;
  int Height() const;
  // 0xAARRGGBB; 0 outside the bitmap.
  std::uint32_t Pixel(int x, int y) const;
  // Copies `area` of `source` so that its top-left lands at (x, y).
  void CopyFrom(const Bitmap& source, Rect area, int x, int y);
  bool SavePng(const std::string& path) const;
  // Every pixel as 0xAARRGGBB (not premultiplied), rows top to bottom; and the reverse, for
  // pictures kept in another form that are drawn on through a canvas.
  std::vector<std::uint32_t> ToArgb() const;
  void FromArgb(const std::vector<std::uint32_t>& pixels);
  // The pixels as they are kept, for a display to show without a copy: premultiplied 0xAARRGGBB
  // words in the machine's byte order, rows Stride() bytes apart.
  const std::uint8_t* PremultipliedData() const;
  int Stride() const;
  // Null when the file is missing or not a PNG.
  static std::unique_ptr<Bitmap> LoadPng(const std::string& path);

private:
  friend class Canvas;
  struct Impl;
  std::unique_ptr<Impl> fImpl;
};

class Canvas {
public:
  explicit Canvas(Bitmap& target);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // The device-context state: origin and clip, saved and restored as a pair.
  void Save();
  void Restore();
  // Drawing at (x, y) lands at (x + dx, y + dy) of the bitmap from now on.
  void MoveOrigin(int dx, int dy);
  // Narrows the clip to `area` (in current coordinates).
  void ClipTo(Rect area);

  void FillRect(Rect area, std::uint32_t rgb);
  // A one-pixel line just inside `area`.
  void FrameRect(Rect area, std::uint32_t rgb);
  void TextOut(int x, int y, std::string_view utf8);
  int FontSize = DefaultFontSize;
  std::uint32_t FontColor = 0x000000;
  int TextWidth(std::string_view utf8) const;
  int TextHeight() const;

  // A pen and a brush as a device context has them (colours 0xRRGGBB). The shapes take the
  // corners' coordinates, right and bottom exclusive; a clear brush leaves the inside alone.
  std::uint32_t PenColor = 0x000000;
  int PenWidth = 1;
  std::uint32_t BrushColor = 0xFFFFFF;
  bool BrushSolid = true;
  void SetPixel(int x, int y, std::uint32_t rgb);
  void Line(int x1, int y1, int x2, int y2);
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  // Draws all of `source` stretched into `area`, over what is there (its alpha respected).
  void StretchDraw(const Bitmap& source, Rect area);

private:
  struct Impl;
  std::unique_ptr<Impl> fImpl;
};

} // namespace qev::platform::ui
