// The date picker in date mode: a date-time (days since 1899-12-30, the fraction the time of
// day, which the picker keeps) within optional limits, shown as text in a date format. Closed,
// Left and Right choose the day, month or year field, Up and Down step it, Home and End go to
// its ends and digits type it; F4 or Alt with an arrow opens the calendar, where the arrows move
// by a day or a week and the page keys by a month, Enter takes the date and Escape goes back.
// A change made by the user is told through OnChange; the accessible value is the date's text.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/dateformat.h"

#include <string>
#include <vector>

namespace qev::platform::ui {

enum class DateError {
  None,
  BelowMinimum, // before the picker's minimum
  AboveMaximum, // after the picker's maximum
  OutOfRange,   // not a date the platform's calendar has (before 1601, after 9999, not finite)
};

// The platform's calendar error for a refused date, with the limit in the picker's format.
std::string DateErrorText(DateError error, const std::string& limit);

class DatePicker : public Control {
public:
  DatePicker(Form& form, Control* parent);

  double Date() const { return fDate; }
  // From code (no OnChange). A date outside the limits is refused and the picker keeps its own.
  DateError SetDate(double date);
  // 0 when the picker has no such limit. The limits compare days, not times.
  double MinDate() const { return fMinDate; }
  double MaxDate() const { return fMaxDate; }
  // False (nothing changed) for a limit past the other one or outside the calendar. A date
  // outside the new limits moves to the nearest one.
  bool SetMinDate(double date);
  bool SetMaxDate(double date);

  // "d", "dd", "M", "MM", "yy" and "yyyy", other characters as they stand: the short date format
  // of the user's locale, as it was when the picker was made.
  std::string DateFormat = UserShortDateFormat();
  std::string Text(double date) const;
  std::string DateText() const { return Text(fDate); }
  // The error a refused date gives, with the limit it broke as text.
  std::string ErrorText(DateError error) const;

  bool DroppedDown() const { return fDroppedDown; }
  void SetDroppedDown(bool dropped);
  // The field the arrows change: 0 is the format's first.
  int CurrentField() const { return fField; }

  void DefaultKey(int key, KeyPhase phase) override;
  bool WantsKey(int key) const override;

private:
  enum class Field { Day, Month, Year };
  std::vector<Field> Fields() const;
  void Move(double date); // the date, kept within the limits, and its accessible value
  void UserMove(double date);
  void StepField(int delta);
  void FieldEnd(bool last);
  void TypeDigit(int digit);
  void CalendarKey(int key);

  double fDate;
  double fMinDate = 0;
  double fMaxDate = 0;
  bool fDroppedDown = false;
  double fDateWhenDropped = 0;
  mutable int fField = 0;
  std::string fTyped;
};

} // namespace qev::platform::ui
