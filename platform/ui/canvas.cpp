// The headless canvas over cairo, on both systems: the same drawing code gives the same pictures.
#include "platform/ui/canvas.h"

#include "platform/ui/cairo_text.h"
#include "platform/ui/syscolor.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <numbers>
#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace qev::platform::ui {

namespace {

// Bitmap owns a cairo image surface of premultiplied 32-bit pixels, and Canvas owns a cairo
// context that draws on that surface. Fills, lines and text set their colour through SetRgb just
// before painting, so they do not depend on the colour of an earlier call, while origin and clip
// stay in the context until Restore. Pixel access bypasses the context and works on the surface's
// memory, so it flushes cairo's pending drawing first and marks the surface dirty after writing.
void SetRgb(cairo_t* cr, std::uint32_t rgb) {
  rgb = ResolveSystemColor(rgb);
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
}

#ifndef _WIN32
// Cairo's pixel library sets up its tables once per load and never frees them: a library that
// carries the canvas and is unloaded and loaded again (the extension inside REAPER) would leave
// them behind each time. The pixel library is made resident the first time a library carrying
// the canvas is loaded, so that its tables stay in use. (On Windows it is linked into the DLL.)
[[maybe_unused]] const bool gPixelLibraryResident = [] {
  // RTLD_NOLOAD finds the library only if the process already has it; RTLD_NODELETE then pins that
  // loaded copy.
  return dlopen("libpixman-1.so.0", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}();
#endif

} // namespace

struct Bitmap::Impl {
  cairo_surface_t* surface;
};

// Negative sizes become 0, because cairo answers a negative width or height with an error surface.
Bitmap::Bitmap(int width, int height)
    : fImpl(std::make_unique<Impl>(Impl{cairo_image_surface_create(
          CAIRO_FORMAT_ARGB32, std::max(width, 0), std::max(height, 0))})) {}

std::unique_ptr<Bitmap> Bitmap::LoadPng(const std::string& path) {
  cairo_surface_t* loaded = cairo_image_surface_create_from_png(path.c_str());
  // Cairo reports failure through the surface's status, not a null pointer, so the status is what
  // must be tested.
  if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(loaded);
    return nullptr;
  }
  // Drawn into a surface of our own format, so that Pixel reads it as any other bitmap.
  auto bitmap = std::make_unique<Bitmap>(cairo_image_surface_get_width(loaded),
                                         cairo_image_surface_get_height(loaded));
  cairo_t* cr = cairo_create(bitmap->fImpl->surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, loaded, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(loaded);
  return bitmap;
}

Bitmap::~Bitmap() {
  cairo_surface_destroy(fImpl->surface);
}

int Bitmap::Width() const {
  return cairo_image_surface_get_width(fImpl->surface);
}

int Bitmap::Height() const {
  return cairo_image_surface_get_height(fImpl->surface);
}

std::uint32_t Bitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) {
    return 0;
  }
  cairo_surface_flush(fImpl->surface);
  const unsigned char* data = cairo_image_surface_get_data(fImpl->surface);
  const int stride = cairo_image_surface_get_stride(fImpl->surface);
  std::uint32_t pixel;
  // Rows are stride bytes apart and pixels 4 bytes: with a stride of 40, pixel (3, 2) starts at
  // byte 92.
  std::copy_n(data + y * stride + x * 4, 4, reinterpret_cast<unsigned char*>(&pixel));
  return pixel;
}

void Bitmap::CopyFrom(const Bitmap& source, Rect area, int x, int y) {
  cairo_t* cr = cairo_create(fImpl->surface);
  cairo_rectangle(cr, x, y, area.width, area.height);
  // The clip confines the paint below, which would otherwise replace the whole bitmap.
  cairo_clip(cr);
  // SOURCE copies alpha too, so transparent source pixels overwrite what was there instead of
  // leaving it visible.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Places the source's own origin: with area.left 10 and x 50 it goes to 40, so source column 10
  // lands on 50.
  cairo_set_source_surface(cr, source.fImpl->surface, x - area.left, y - area.top);
  cairo_paint(cr);
  cairo_destroy(cr);
}

bool Bitmap::SavePng(const std::string& path) const {
  return cairo_surface_write_to_png(fImpl->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::vector<std::uint32_t> Bitmap::ToArgb() const {
  const int w = Width(), h = Height();
  std::vector<std::uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = Pixel(x, y);
      const std::uint32_t a = p >> 24;
      auto channel = [&](int shift) {
        const std::uint32_t c = (p >> shift) & 0xFF;
        // Undoes the premultiplication, rounding to nearest: alpha 128 with a stored 64 gives
        // (16320 + 64) / 128 = 128. Alpha 0 has no colour to recover and would divide by zero.
        return a == 0 ? 0u : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
      };
      pixels[static_cast<size_t>(y) * w + x] =
          (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
    }
  return pixels;
}

const std::uint8_t* Bitmap::PremultipliedData() const {
  cairo_surface_flush(fImpl->surface);
  return cairo_image_surface_get_data(fImpl->surface);
}

int Bitmap::Stride() const {
  return cairo_image_surface_get_stride(fImpl->surface);
}

void Bitmap::FromArgb(const std::vector<std::uint32_t>& pixels) {
  const int w = Width(), h = Height();
  // A vector of the wrong size leaves the bitmap unchanged; it would otherwise be read past its
  // end or fill the rows wrongly.
  if (pixels.size() != static_cast<size_t>(w) * h)
    return;
  cairo_surface_flush(fImpl->surface);
  unsigned char* data = cairo_image_surface_get_data(fImpl->surface);
  const int stride = cairo_image_surface_get_stride(fImpl->surface);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = pixels[static_cast<size_t>(y) * w + x];
      const std::uint32_t a = p >> 24;
      // Premultiplies, rounding to nearest: 128 at alpha 128 gives (16384 + 127) / 255 = 64, which
      // ToArgb turns back into 128.
      auto channel = [&](int shift) { return (((p >> shift) & 0xFF) * a + 127) / 255; };
      const std::uint32_t value = (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
      std::copy_n(reinterpret_cast<const unsigned char*>(&value), 4, data + y * stride + x * 4);
    }
  // Tells cairo that the memory changed behind its back, so that it does not go on using anything
  // it cached.
  cairo_surface_mark_dirty(fImpl->surface);
}

struct Canvas::Impl {
  cairo_t* cr;
};

Canvas::Canvas(Bitmap& target)
    : fImpl(std::make_unique<Impl>(Impl{cairo_create(target.fImpl->surface)})) {
  // Shape edges stay hard, each pixel painted fully or not at all; cairo's text smoothing is a
  // separate font option.
  cairo_set_antialias(fImpl->cr, CAIRO_ANTIALIAS_NONE);
}

Canvas::~Canvas() {
  cairo_destroy(fImpl->cr);
}

void Canvas::Save() {
  cairo_save(fImpl->cr);
}

void Canvas::Restore() {
  cairo_restore(fImpl->cr);
}

// Moves add up until Restore brings back the saved origin.
void Canvas::MoveOrigin(int dx, int dy) {
  cairo_translate(fImpl->cr, dx, dy);
}

void Canvas::ClipTo(Rect area) {
  cairo_rectangle(fImpl->cr, area.left, area.top, area.width, area.height);
  cairo_clip(fImpl->cr);
}

void Canvas::FillRect(Rect area, std::uint32_t rgb) {
  SetRgb(fImpl->cr, rgb);
  cairo_rectangle(fImpl->cr, area.left, area.top, area.width, area.height);
  cairo_fill(fImpl->cr);
}

void Canvas::FrameRect(Rect area, std::uint32_t rgb) {
  if (area.width <= 0 || area.height <= 0) {
    return;
  }
  FillRect({area.left, area.top, area.width, 1}, rgb);
  FillRect({area.left, area.top + area.height - 1, area.width, 1}, rgb);
  FillRect({area.left, area.top, 1, area.height}, rgb);
  // Right and bottom are exclusive: left 5 and width 10 put this line in column 14.
  FillRect({area.left + area.width - 1, area.top, 1, area.height}, rgb);
}

void Canvas::TextOut(int x, int y, std::string_view utf8) {
  // The text's top-left corner at (x, y): its baseline one ascent of the font below, in the font
  // the metrics measure with.
  SetRgb(fImpl->cr, FontColor);
  UseClientFont(fImpl->cr, FontSize);
  cairo_move_to(fImpl->cr, x, y + ClientFontAscent(fImpl->cr));
  // cairo_show_text needs a terminating NUL, which a string_view does not promise.
  const std::string text(utf8);
  cairo_show_text(fImpl->cr, text.c_str());
}

void Canvas::SetPixel(int x, int y, std::uint32_t rgb) {
  FillRect({x, y, 1, 1}, rgb);
}

void Canvas::Line(int x1, int y1, int x2, int y2) {
  SetRgb(fImpl->cr, PenColor);
  cairo_set_line_width(fImpl->cr, std::max(PenWidth, 1));
  // Half a pixel moves the line to pixel centres: a one-pixel vertical line at 3.5 covers column 3
  // exactly, while at 3 it would straddle columns 2 and 3.
  cairo_move_to(fImpl->cr, x1 + 0.5, y1 + 0.5);
  cairo_line_to(fImpl->cr, x2 + 0.5, y2 + 0.5);
  cairo_stroke(fImpl->cr);
}

namespace {

// Fills with the brush when it is solid, then outlines with the pen, along the path `shape`
// makes of the rectangle inside the corners.
template <typename Shape>
void FillAndOutline(cairo_t* cr, const Canvas& canvas, double left, double top, double right,
                    double bottom, Shape shape) {
  if (right <= left || bottom <= top)
    return;
  if (canvas.BrushSolid) {
    shape(left, top, right, bottom);
    SetRgb(cr, canvas.BrushColor);
    // Filling also clears the path, so the outline below starts from an empty one.
    cairo_fill(cr);
  }
  // A stroke is centred on its path, so the path moves in by half the pen. From 0 to 10 with pen 2
  // it runs from 1 to 9, and the ink stays within 0 to 10.
  const double half = std::max(canvas.PenWidth, 1) / 2.0;
  shape(left + half, top + half, right - half, bottom - half);
  SetRgb(cr, canvas.PenColor);
  cairo_set_line_width(cr, std::max(canvas.PenWidth, 1));
  cairo_stroke(cr);
}

} // namespace

void Canvas::Rectangle(int left, int top, int right, int bottom) {
  cairo_t* cr = fImpl->cr;
  FillAndOutline(cr, *this, left, top, right, bottom, [cr](double l, double t, double r, double b) {
    cairo_rectangle(cr, l, t, r - l, b - t);
  });
}

void Canvas::Ellipse(int left, int top, int right, int bottom) {
  cairo_t* cr = fImpl->cr;
  FillAndOutline(cr, *this, left, top, right, bottom, [cr](double l, double t, double r, double b) {
    cairo_save(cr);
    cairo_translate(cr, (l + r) / 2, (t + b) / 2);
    // A thick pen can shrink the inset shape to nothing; the minimum radius avoids a zero scale,
    // which cairo treats as an error.
    cairo_scale(cr, std::max((r - l) / 2, 0.5), std::max((b - t) / 2, 0.5));
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    // The path survives the restore but the scaling does not, so the pen keeps an even width
    // around the ellipse.
    cairo_restore(cr);
  });
}

void Canvas::StretchDraw(const Bitmap& source, Rect area) {
  if (area.width <= 0 || area.height <= 0 || source.Width() <= 0 || source.Height() <= 0)
    return;
  cairo_t* cr = fImpl->cr;
  cairo_save(cr);
  // The clip is set before the translation and scaling, while area is still in the canvas's
  // coordinates.
  cairo_rectangle(cr, area.left, area.top, area.width, area.height);
  cairo_clip(cr);
  cairo_translate(cr, area.left, area.top);
  cairo_scale(cr, static_cast<double>(area.width) / source.Width(),
              static_cast<double>(area.height) / source.Height());
  cairo_set_source_surface(cr, source.fImpl->surface, 0, 0);
  // The filter belongs to the source pattern, so it is set after the source. NEAREST repeats or
  // drops whole pixels without blending them.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Measures at the same FontSize that TextOut draws with, without touching the cairo context.
int Canvas::TextWidth(std::string_view utf8) const {
  return DefaultFontMetrics().TextWidth(utf8, FontSize);
}

int Canvas::TextHeight() const {
  return DefaultFontMetrics().TextHeight(FontSize);
}

} // namespace qev::platform::ui
