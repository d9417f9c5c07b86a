// The scroll box: a container whose content may be taller than itself. Its flex node lets the
// content overflow and scroll, and it shows a vertical scroll bar as soon as a child reaches below
// its visible area (or starts above it); once shown, the bar stays.
#pragma once

#include "client/cross_controls/CC.container.h"

namespace qev::platform::ui {
class ScrollBox;
}

namespace qev::client {

inline constexpr const char16_t* InvalidScrollBoxOwnerError =
    u"Invalid aOwner parameter for TScrollBox constructor!";
// The vertical bar's thickness when the box shows it.
inline constexpr int ScrollBarSize = 16;

class TScrollBox : public TContainer {
public:
  TScrollBox(TObject* aOwner, std::u16string aName);
  std::u16string ClassName() const override { return u"TScrollBox"; }
  bool InheritsFrom(std::u16string_view className) const override;

  bool GetFocusable() override;
  void SetFocusable(bool value) override;
  void setFocus() override;
  // False after it showed the vertical bar: the container lays out again in the narrower space.
  bool UpdateBounds() override;
  int32_t GetbackgroundColor() override;
  void SetbackgroundColor(int32_t value) override;

  bool autoScroll() const;
  void SetautoScroll(bool value);
  bool horzScrollBarVisible() const;
  void SethorzScrollBarVisible(bool value);
  bool vertScrollBarVisible() const;
  void SetvertScrollBarVisible(bool value);
  // Scrolls until the child's native control shows.
  void ScrollInView(const TCustomControl& child);
  platform::ui::ScrollBox& Box() const;
};

// Registers TScrollBox and addScrollBox on the container.
void RegisterScrollBoxScript(THtScriptParser& engine);

} // namespace qev::client
