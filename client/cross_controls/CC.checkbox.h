// The check box. The native box inverts itself on a click or Space before it reports the click;
// while the box has a click, double-click or long-click handler or a menu, it undoes that change
// and lets the click detector decide, so that a double or long click leaves the state alone.
#pragma once

#include "client/cross_controls/CC.control.h"

#include <string>

namespace qev::platform::ui {
class CheckBox;
}

namespace qev::client {

inline constexpr const char16_t* InvalidCheckBoxOwnerError =
    u"Invalid aOwner parameter for TCheckBox constructor!";

class TCheckBox : public TControl {
public:
  TCheckBox(TObject* aOwner, std::u16string aName, bool aChecked);
  std::u16string ClassName() const override { return u"TCheckBox"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void UpdateSize() override;
  int32_t GetfontSize() override;
  void SetfontSize(int32_t value) override;
  bool GetAutosize() override { return fAutosize; }
  void SetAutosize(bool value) override { fAutosize = value; }
  // Inverts the state, then raises onClick (when the box is enabled).
  void Click() override;
  void setFocus() override;
  TMenuItemList* Menu() override;
  int32_t GetbackgroundColor() override;
  void SetbackgroundColor(int32_t value) override;
  void objClick() override;
  void contextPopup() override { TControl::contextPopup(); }

  bool Checked() const;
  // Silent: no event follows.
  void SetChecked(bool value);
  std::u16string Caption() const;
  void SetCaption(const std::u16string& value);
  platform::ui::CheckBox& Box() const;

private:
  bool HasHandlers();
  void UpdateEventHooks() override;

  bool fAutosize = true;
  bool fToggleGuard = false;
};

// Registers TCheckBox with the engine.
void RegisterCheckBoxScript(THtScriptParser& engine);

} // namespace qev::client
