// The date edit: a date picker with a drop-down calendar, optional limits set before the date so
// that the date meets them, and onChanged for the user's changes. readOnly is kept as it always
// was: writes change nothing and reads give the picker's enabled state.
#pragma once

#include "client/cross_controls/CC.control.h"

#include <string>

namespace qev::platform::ui {
class DatePicker;
}

namespace qev::client {

inline constexpr const char16_t* InvalidDateEditOwnerError =
    u"Invalid aOwner parameter for TDateEdit constructor!";

class TDateEdit : public TControl {
public:
  // Limits and the date apply only above 0: the maximum, then the minimum, then the date.
  TDateEdit(TObject* aOwner, std::u16string aName, double aDate = 0, double aMin = 0,
            double aMax = 0);
  ~TDateEdit() override;
  std::u16string ClassName() const override { return u"TDateEdit"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void UpdateSize() override;
  bool GetAutosize() override { return fAutosize; }
  void SetAutosize(bool value) override { fAutosize = value; }
  void setFocus() override;
  TMenuItemList* Menu() override;
  int32_t GetbackgroundColor() override;
  void SetbackgroundColor(int32_t value) override;

  double Date() const;
  // A date the picker refuses (outside its limits or its calendar) is a script error with the
  // calendar's message; the picker keeps its date.
  void SetDate(double value);
  double minDate() const;
  void SetminDate(double value);
  double maxDate() const;
  void SetmaxDate(double value);
  int64_t Unix() const;
  void SetUnix(int64_t value);
  bool readOnly() const;
  platform::ui::DatePicker& Picker() const;

  TScriptEvent onChanged;

private:
  bool fAutosize = true;
};

// Registers TDateEdit and addDateEdit on the container.
void RegisterDateEditScript(THtScriptParser& engine);

} // namespace qev::client
