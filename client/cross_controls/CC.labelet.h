// The label: a text on a window over a native static text, which a script can also use as an
// on-screen announcement area. Its Announcement shows a text for a while and either hands it to
// the client's speech queue or makes the label its own live region for that time. Its caption
// names the control it labels (its focus control) for screen readers.
#pragma once

#include "client/cross_controls/CC.common.h"
#include "client/cross_controls/CC.control.h"

namespace qev::platform::ui {
class StaticText;
}

namespace qev::client {

inline constexpr const char16_t* InvalidLabelOwnerError =
    u"Invalid aOwner parameter for TLabel constructor!";

class TLabel : public TControl {
public:
  // The owner is a control with a windowed native control; anything else is refused with
  // InvalidLabelOwnerError.
  TLabel(TObject* aOwner, std::u16string aName, bool aWordWrap = false);
  // A label whose native parent is a windowed native control.
  TLabel(platform::ui::Control& nativeParent, std::u16string aName, bool aWordWrap = false);
  ~TLabel() override;
  std::u16string ClassName() const override { return u"TLabel"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void UpdateSize() override;
  bool GetFocusable() override;
  void SetFocusable(bool value) override;
  int32_t GetfontSize() override;
  void SetfontSize(int32_t value) override;
  bool GetAutosize() override { return fAutosize; }
  void SetAutosize(bool value) override { fAutosize = value; }
  // aLifetime: the low 16 bits the time shown (ms), the high 16 bits the speech delay (ms).
  void Announcement(const std::u16string& aText, int32_t aLifetime, bool aInterupt) override;
  void setFocus() override;
  TMenuItemList* Menu() override;
  void clearAnnouncement() override;
  void SetaccessibilityCaption(const std::u16string& value) override;
  int32_t GetColor() override;
  void SetColor(int32_t value) override;
  int32_t GetbackgroundColor() override;
  void SetbackgroundColor(int32_t value) override;
  bool GetFocused() override;
  void objClick() override;

  std::u16string Caption() const;
  // Sets the text, then the focus control's accessible name or description by its class.
  void SetCaption(const std::u16string& text);
  TTextAlign TextAlign() const;
  // Anything but taLeft and taRight centres.
  void SetTextAlign(int32_t value);
  TControl* FocusControl() const;
  void SetFocusControl(TControl* control);
  bool WordWrap() const { return fWordWrap; }
  void SetWordWrap(bool value);
  bool Sized() const { return fSized; }
  platform::ui::StaticText& Static() const;

private:
  void Construct(platform::ui::Control& parent, bool aWordWrap);
  void NameFocusControl(const std::u16string& text);
  // Mouse and keys reach the click detector while a click event or the menu needs them.
  void UpdateEventHooks() override;
  std::u16string Translate(const std::u16string& key) const;

  bool fAutosize = true;
  bool fSized = false;
  bool fWordWrap = false;
};

// Registers TLabel with the engine.
void RegisterLabelScript(THtScriptParser& engine);

} // namespace qev::client
