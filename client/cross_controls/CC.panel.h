// The box scripts and the client build windows from: a container over a TQevLayout with an
// accessible caption, a background colour, focusability, transparency and margins, and growth
// to fit its children. Every interface (window) is itself a panel.
#pragma once

#include "client/cross_controls/CC.container.h"

namespace qev::client {

class TQevLayout;

inline constexpr const char16_t* InvalidPanelOwnerError =
    u"Invalid aOwner parameter for TPanel constructor!";
// The accessible role of a panel with a caption.
inline constexpr int GroupingRole = 20;

class TPanel : public TContainer {
public:
  // The argument order of addPanel. An owner that is neither a control with a native control
  // nor a native control is refused with InvalidPanelOwnerError.
  TPanel(TObject* aOwner, std::u16string aName, bool aTransparent = false, bool aVisible = true,
         int32_t aLeft = -1, int32_t aTop = -1, int32_t aWidth = -1, int32_t aHeight = -1);
  // A panel whose native parent is a native control (an interface's window container).
  TPanel(platform::ui::Control& nativeParent, std::u16string aName, bool aTransparent = false,
         bool aVisible = true);
  std::u16string ClassName() const override { return u"TPanel"; }
  bool InheritsFrom(std::u16string_view className) const override;

  virtual void SetCaption(const std::u16string& text);

  bool GetFocusable() override;
  void SetFocusable(bool value) override;
  bool GetAutosize() override;
  void SetAutosize(bool value) override;
  void setFocus() override;
  bool UpdateBounds() override;
  int32_t GetbackgroundColor() override;
  void SetbackgroundColor(int32_t color) override;
  bool GetFocused() override;

  void clearSpacing();
  TQevLayout& Layout() const;

private:
  void Construct(platform::ui::Control& parent, bool aTransparent, bool aVisible, int32_t aLeft,
                 int32_t aTop, int32_t aWidth, int32_t aHeight);
  bool fAutosize = false;
};

// Registers TPanel with the engine.
void RegisterPanelScript(THtScriptParser& engine);

} // namespace qev::client
