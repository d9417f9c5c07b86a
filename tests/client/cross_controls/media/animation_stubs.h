// What the animation tests stand in for: a window in virtual time with an interface as the
// animated container (400 x 300), and game items with a picture, its rectangle and the moving
// mark.
#pragma once

#include "client/cross_controls/CC.animation.h"
#include "tests/client/cross_controls/toolkit_stubs.h"

namespace qev::client::testing {

class TStubAnimItem : public TPanel, public TAnimationItem {
public:
  TStubAnimItem(TContainer& owner, const std::u16string& name, platform::ui::Rect bounds,
                platform::ui::Rect picture)
      : TPanel(&owner, name, false, true, bounds.left, bounds.top, bounds.width, bounds.height),
        fRect(picture) {
    owner.addChild(*this);
    Obj()->SetBounds(bounds);
  }
  TBitMapImageRef Picture() const override { return fPicture; }
  void SetPicture(TBitMapImageRef picture) override { fPicture = std::move(picture); }
  platform::ui::Rect PictureRect() const override { return fRect; }
  void MeasurePictureRect(const TBitMapImage& picture) override {
    fRect.width = picture.Width();
    fRect.height = picture.Height();
    ++Measured;
  }
  bool Moving() const override { return fMoving; }
  void SetMoving(bool value) override { fMoving = value; }

  int Measured = 0;

private:
  TBitMapImageRef fPicture;
  platform::ui::Rect fRect;
  bool fMoving = false;
};

struct TAnimationScene {
  TAnimationScene() { Interf.Obj()->SetBounds({0, 0, 400, 300}); }
  TStubAnimItem& Item(const std::u16string& name, platform::ui::Rect bounds,
                      platform::ui::Rect picture = {0, 0, 20, 20}) {
    return *new TStubAnimItem(Interf, name, bounds, picture);
  }
  TAnimationManager& Manager() { return TAnimationManager::GetAnimationManager(Interf, Window.Ui); }
  platform::ManualClock& Clock() { return Window.Sim.Clock(); }

  TStubWindow Window;
  TStubInterf Interf{Window};
};

} // namespace qev::client::testing
