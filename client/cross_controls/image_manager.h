// Pictures of interfaces and games: TBitMapImage (one picture, loaded from a package's image
// folder, from the client's resources or made blank, resized and drawn on once, turned in
// quarter turns), TImageManager (an interface's cache of pictures by name that forgets a picture
// idle for a minute) and TPainter (drawing with one colour, paint style, stroke width and text
// size on a canvas it does not own). UI thread only.
//
// Lifetimes: the cache holds its pictures by shared ownership. When the idle sweep, Clear or the
// manager's end drops a picture that a game item, an animation or other host code still holds,
// the picture stays alive for them; the cache only forgets it.
#pragma once

#include "client/cross_controls/colors.h"
#include "client/cross_controls/image_manager.picture.h"
#include "client/scripter/htscriptparse.values.h"
#include "platform/clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::platform::ui {
class Canvas;
class Bitmap;
} // namespace qev::platform::ui

namespace qev::client {

enum TPaintStyle : uint8_t { psFill = 0, psFillAndStroke = 1, psStroke = 2 };

// A picture that cannot be loaded: the file is missing and no resource stands in for it, or the
// bytes do not decode. The text reaches the calling script as a run-time error.
class EImageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// How long a cached picture (or sound) may stay unused before the next access forgets it.
inline constexpr std::chrono::seconds CacheIdleTime{60};

// The clock of the caches when their owner names none.
const platform::Clock& DefaultMediaClock();

class TPainter : public TObject {
public:
  std::u16string ClassName() const override { return u"TPainter"; }

  // Binds the painter to `canvas` (not owned) of a drawing area of width x height; resets the
  // tools (clrWhite, psStroke, stroke width 1, text size 20) and clears the area when asked.
  TPainter& Bind(TObject* owner, platform::ui::Canvas* canvas, bool clear, int width, int height);
  TObject* Owner() const { return fOwner; }
  bool Bound() const { return fCanvas != nullptr; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }

  TPaintStyle Style() const { return fStyle; }
  void SetStyle(TPaintStyle style) { fStyle = style; }
  int32_t Color() const;
  void SetColor(int32_t color);
  int32_t StrokeWidth() const;
  void SetStrokeWidth(int32_t value);
  int32_t TextSize() const;
  void SetTextSize(int32_t value);

  void Clear();
  int32_t TextWidth(std::u16string_view text) const;
  int32_t TextHeight(std::u16string_view text) const;
  void DrawText(std::u16string_view text, int32_t x, int32_t y);
  void DrawBitmap(const class TBitMapImage* bmp, int32_t aLeft, int32_t aTop);
  void DrawStretchBitmap(const class TBitMapImage* bmp, int32_t aLeft, int32_t aTop, int32_t aWidth,
                         int32_t aHeight);
  void drawPoint(int32_t aX, int32_t aY);
  void drawRectangle(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight);
  void drawOval(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight);
  void drawLine(int32_t aX1, int32_t aY1, int32_t aX2, int32_t aY2);

private:
  void ApplyBrush();
  TObject* fOwner = nullptr;
  platform::ui::Canvas* fCanvas = nullptr;
  int fWidth = 0;
  int fHeight = 0;
  TPaintStyle fStyle = psStroke;
};

class TBitMapImage : public TObject {
public:
  // A named picture: ImgDir + "\" + SFN, else the client resource of SFN's key. Throws
  // EImageError when neither gives a picture.
  TBitMapImage(const platform::Clock& clock, std::u16string_view ImgDir, std::u16string_view SFN);
  // A blank memory picture, each side at least 4 pixels, black transparent.
  TBitMapImage(const platform::Clock& clock, int aWidth, int aHeight);
  std::u16string ClassName() const override { return u"TBitMapImage"; }
  // A memory picture of those pixels.
  TBitMapImage(const platform::Clock& clock, TPicture16 aPicture);
  // A new picture holding a copy of this one's pixels (not its name or flags).
  std::shared_ptr<TBitMapImage> Copy() const;

  platform::TimePoint LastUsed() const { return fLastUsed; }
  const TPicture16& Obj() const { return fBitmap; }
  const std::u16string& FileName() const { return fFileName; }
  int Width() const { return fBitmap.Width; }
  int Height() const { return fBitmap.Height; }
  int Angle() const { return fAngle; }
  bool Modified() const { return fModify; }
  bool Resized() const { return fResized; }

  TBitMapImage& Resize(int aWidth, int aHeight);
  TBitMapImage& Rotate(int aAngle);
  void Update() { fLastUsed = fClock.Now(); }
  // Binds `painter` to the picture's canvas, calls back with it, and keeps what was drawn. Once
  // per picture; nothing (and no flag) without a callback.
  using TPaintCallback = std::function<void(TPainter& painter)>;
  TBitMapImage& Modify(TPainter& painter, const TPaintCallback& aCallback, bool clrArea,
                       TObject* aOwner);

private:
  const platform::Clock& fClock;
  platform::TimePoint fLastUsed;
  TPicture16 fBitmap;
  std::u16string fFileName;
  bool fModify = false;
  bool fResized = false;
  int fAngle = 0;
};

// Draws the picture's pixels into a canvas bitmap and back (the painter's target).
void PictureToBitmap(const TPicture16& picture, platform::ui::Bitmap& bitmap);
void BitmapToPicture(const platform::ui::Bitmap& bitmap, TPicture16& picture);

using TBitMapImageRef = std::shared_ptr<TBitMapImage>;

class TImageManager : public TObject {
public:
  explicit TImageManager(const platform::Clock& clock = DefaultMediaClock());
  ~TImageManager() override;
  std::u16string ClassName() const override { return u"TImageManager"; }

  // The picture of the name, cached under its key; throws EImageError when it cannot be made.
  TBitMapImageRef items(std::u16string_view name);
  TBitMapImageRef Memory(int aWidth, int aHeight, std::u16string_view aName = {});
  bool Exists(std::u16string_view index) const;
  void Clear();
  void SetFolder(std::u16string_view path);
  const std::u16string& Folder() const { return fFolder; }
  size_t Count() const { return fOrder.size(); }
  // The cached keys in cache order.
  std::vector<std::u16string> Keys() const;

private:
  TBitMapImageRef Find(const std::u16string& key);
  void Add(const std::u16string& key, TBitMapImageRef picture);
  void RemoveAt(size_t index);
  // Forgets every picture idle longer than the idle time. Runs in full only when the oldest
  // use of the cache may lie that far back.
  void Sweep();

  const platform::Clock& fClock;
  std::u16string fFolder;
  std::vector<std::pair<std::u16string, TBitMapImageRef>> fOrder;
  std::unordered_map<std::u16string, size_t> fIndex; // key -> position in fOrder
  platform::TimePoint fOldestUse{};                  // no later than any picture's last use
};

} // namespace qev::client
