// The paint box: a surface without a window of its own that the script draws on during onPaint,
// placed absolutely when it is given a whole rectangle and by the layout otherwise.
#pragma once

#include "client/cross_controls/CC.control.h"

#include <memory>
#include <string>

namespace qev::platform::ui {
class PaintBox;
}

namespace qev::client {

inline constexpr const char16_t* InvalidPaintBoxOwnerError =
    u"Invalid aOwner parameter for PaintBox constructor!";

// What scripts get as the paint box's Canvas: an object of its own without members yet.
class TPaintCanvas : public TObject {
public:
  std::u16string ClassName() const override { return u"TCanvas"; }
};

class TPaintBox : public TControl {
public:
  TPaintBox(TObject* aOwner, std::u16string aName, bool aVisible = true, int32_t aLeft = -1,
            int32_t aTop = -1, int32_t aWidth = -1, int32_t aHeight = -1);
  ~TPaintBox() override;
  std::u16string ClassName() const override { return u"TPaintBox"; }
  bool InheritsFrom(std::u16string_view className) const override;

  // Always focusable; the setting is ignored.
  bool GetFocusable() override { return true; }
  void SetFocusable(bool) override {}
  TMenuItemList* Menu() override;
  int32_t GetbackgroundColor() override;
  void SetbackgroundColor(int32_t value) override;

  TPaintCanvas* Canvas() { return &fCanvas; }
  platform::ui::PaintBox& Box() const;

  TScriptEvent onPaint;

private:
  void UpdateEventHooks() override;

  TPaintCanvas fCanvas;
};

// Registers TCanvas, TPaintBox and addPaintBox on the container.
void RegisterPaintBoxScript(THtScriptParser& engine);

} // namespace qev::client
