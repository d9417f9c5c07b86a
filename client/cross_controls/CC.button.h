// The push button: a caption measured for its size, the form's default and cancel flags, its
// own accessible name and description, and Up and Down moving the focus while it has a click
// handler or a menu.
#pragma once

#include "client/cross_controls/CC.control.h"

#include <string>

namespace qev::platform::ui {
class PushButton;
}

namespace qev::client {

inline constexpr const char16_t* InvalidButtonOwnerError =
    u"Invalid aOwner parameter for TButton constructor!";

class TButton : public TControl {
public:
  TButton(TObject* aOwner, std::u16string aName);
  std::u16string ClassName() const override { return u"TButton"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void UpdateSize() override;
  int32_t GetfontSize() override;
  void SetfontSize(int32_t value) override;
  bool GetAutosize() override { return fAutosize; }
  void SetAutosize(bool value) override { fAutosize = value; }
  void setFocus() override;
  TMenuItemList* Menu() override;
  void SetaccessibilityCaption(const std::u16string& value) override;
  int32_t GetbackgroundColor() override;
  void SetbackgroundColor(int32_t value) override;
  void SetDescription(const std::u16string& value) override;

  std::u16string Caption() const;
  void SetCaption(const std::u16string& value);
  bool Default() const;
  void SetDefault(bool value);
  bool Cancel() const;
  void SetCancel(bool value);
  platform::ui::PushButton& Button() const;

private:
  void UpdateEventHooks() override;

  bool fAutosize = true;
};

// Registers TButton with the engine.
void RegisterButtonScript(THtScriptParser& engine);

// addButton and addCheckBox on the container.
void RegisterButtonFactories(THtScriptParser& engine);

} // namespace qev::client
