// The date picker's date, limits, fields and calendar keys. Dates travel as the platform's
// date-time numbers: whole days since 1899-12-30, the time of day as the fraction (for days
// before that origin the fraction still counts forward from midnight).
#include "platform/ui/datepicker.h"

#include "platform/ui/listnav.h"
#include "platform/win.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace qev::platform::ui {

namespace {

using namespace std::chrono;

// Keeps one date within optional limits and lets keys edit it, field by field while closed or in
// the open calendar. After construction fDate is written only by Move, which applies the limits
// and updates the accessible value. Code reaches Move through SetDate and the limit setters, and
// the key handlers through UserMove, which also calls Changed. DefaultKey passes a key to the
// calendar or to the field handlers; these take the date apart with Split, change one part and
// rebuild it with Join. fField selects the field, and fTyped holds the digits typed for it so far.
constexpr sys_days Origin = sys_days{year{1899} / December / 30};
constexpr int FirstYear = 1601;
constexpr int LastYear = 9999;
constexpr int VkNumpad0 = 0x60;

struct Parts {
  int year, month, day;
  double time; // fraction of the day
};

// Truncation suits negative dates too: -1.25 gives -1, the day before the origin. The cast is
// undefined for non-finite or huge values, so a date has to pass InCalendar first.
long long DayNumber(double date) {
  return static_cast<long long>(std::trunc(date));
}

// 2.75 becomes 1900-01-01 with time 0.75, and -1.25 becomes 1899-12-29 with time 0.25; fabs keeps
// the time positive before the origin.
Parts Split(double date) {
  const long long dayNumber = DayNumber(date);
  const year_month_day ymd{Origin + days{dayNumber}};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          std::fabs(date - static_cast<double>(dayNumber))};
}

int DaysInMonth(int y, int m) {
  return static_cast<int>(
      static_cast<unsigned>((year{y} / month{static_cast<unsigned>(m)} / last).day()));
}

double Join(Parts p) {
  // A day the month lacks is cut to its last one, so callers may change month or year alone: 31
  // January 2024 moved to February gives the 29th.
  p.day = std::min(p.day, DaysInMonth(p.year, p.month));
  const year_month_day ymd{year{p.year}, month{static_cast<unsigned>(p.month)},
                           day{static_cast<unsigned>(p.day)}};
  const auto dayNumber = static_cast<double>((sys_days{ymd} - Origin).count());
  // Before the origin the time is subtracted, the reverse of Split: day -1 with time 0.25 gives
  // -1.25.
  return dayNumber >= 0 ? dayNumber + p.time : dayNumber - p.time;
}

bool InCalendar(double date) {
  // Checked before Split, whose cast and calendar arithmetic need a bounded number. No valid date
  // is lost, as 9999-12-31 is day 2958465.
  if (!std::isfinite(date) || std::fabs(date) > 3e6) {
    return false;
  }
  const int y = Split(date).year;
  return y >= FirstYear && y <= LastYear;
}

std::string Padded(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// A whole number, so a new picker starts with a time of day of zero.
double Today() {
  const auto now = floor<days>(Windows().GetClock().WallNow());
  return static_cast<double>((now - Origin).count());
}

} // namespace

std::string DateErrorText(DateError error, const std::string& limit) {
  switch (error) {
  case DateError::None:
    return {};
  case DateError::BelowMinimum:
    return "Date is less than minimum of " + limit;
  case DateError::AboveMaximum:
    return "Date exceeds maximum of " + limit;
  case DateError::OutOfRange:
    break;
  }
  return "Invalid date";
}

DatePicker::DatePicker(Form& form, Control* parent)
    : Control(form, parent, ControlKind::DatePicker), fDate(Today()) {
  // DateFormat is already initialised when the body runs, so DateText can use it here.
  Accessible().value = DateText();
}

std::string DatePicker::ErrorText(DateError error) const {
  return DateErrorText(error, error == DateError::BelowMinimum   ? Text(fMinDate)
                              : error == DateError::AboveMaximum ? Text(fMaxDate)
                                                                 : std::string());
}

DateError DatePicker::SetDate(double date) {
  if (!InCalendar(date)) {
    return DateError::OutOfRange;
  }
  // Only day numbers count: with a minimum of 45000.5 the date 45000.25 is accepted.
  if (fMinDate != 0 && DayNumber(date) < DayNumber(fMinDate)) {
    return DateError::BelowMinimum;
  }
  if (fMaxDate != 0 && DayNumber(date) > DayNumber(fMaxDate)) {
    return DateError::AboveMaximum;
  }
  Move(date);
  return DateError::None;
}

bool DatePicker::SetMinDate(double date) {
  Invalidate();
  // 0 removes the limit and skips the checks. Both limits may fall on the same day.
  if (date != 0 &&
      (!InCalendar(date) || (fMaxDate != 0 && DayNumber(date) > DayNumber(fMaxDate)))) {
    return false;
  }
  fMinDate = date;
  // Pulls the current date inside the new limit; going through Move rather than UserMove, it does
  // not call Changed.
  Move(fDate);
  return true;
}

bool DatePicker::SetMaxDate(double date) {
  Invalidate();
  if (date != 0 &&
      (!InCalendar(date) || (fMinDate != 0 && DayNumber(date) < DayNumber(fMinDate)))) {
    return false;
  }
  fMaxDate = date;
  Move(fDate);
  return true;
}

void DatePicker::Move(double date) {
  // Within the limits by day, keeping the time of day.
  const double time = Split(date).time;
  if (fMinDate != 0 && DayNumber(date) < DayNumber(fMinDate)) {
    Parts p = Split(fMinDate);
    // With a minimum of 45000.5, a date of 44990.25 becomes 45000.25: the limit's day with the
    // date's own time.
    p.time = time;
    date = Join(p);
  }
  if (fMaxDate != 0 && DayNumber(date) > DayNumber(fMaxDate)) {
    Parts p = Split(fMaxDate);
    p.time = time;
    date = Join(p);
  }
  fDate = date;
  const std::string text = DateText();
  if (text != Accessible().value) {
    SetAccValue(text);
  }
}

void DatePicker::UserMove(double date) {
  if (!InCalendar(date)) {
    return;
  }
  const std::string before = DateText();
  Move(date);
  // Compared after Move has applied the limits, so a step that a limit pushes back to the same day
  // reports nothing.
  if (DateText() != before) {
    Changed();
  }
}

std::string DatePicker::Text(double date) const {
  if (!InCalendar(date)) {
    return {};
  }
  const Parts p = Split(date);
  std::string out;
  for (std::size_t i = 0; i < DateFormat.size();) {
    const char c = DateFormat[i];
    // Works on runs of equal characters: "dd.MM.yyyy" is read as runs of 2, 1, 2, 1 and 4, and 5
    // March 2024 comes out as "05.03.2024".
    std::size_t run = 1;
    while (i + run < DateFormat.size() && DateFormat[i + run] == c) {
      ++run;
    }
    if (c == 'd') {
      out += Padded(p.day, run >= 2 ? 2 : 1);
    } else if (c == 'M') {
      out += Padded(p.month, run >= 2 ? 2 : 1);
    } else if (c == 'y') {
      out += run >= 4 ? Padded(p.year, 4) : Padded(p.year % 100, 2);
    } else {
      out.append(run, c);
    }
    i += run;
  }
  return out;
}

std::vector<DatePicker::Field> DatePicker::Fields() const {
  std::vector<Field> fields;
  // The field in use, from a format that had more of them, falls back to the first below.
  for (std::size_t i = 0; i < DateFormat.size(); ++i) {
    const char c = DateFormat[i];
    // Only the first letter of a run adds a field, so "dd.MM.yyyy" gives day, month, year.
    if ((c == 'd' || c == 'M' || c == 'y') && (i == 0 || DateFormat[i - 1] != c)) {
      fields.push_back(c == 'd' ? Field::Day : c == 'M' ? Field::Month : Field::Year);
    }
  }
  // Keeps fField a valid index for callers, except when the list is empty; they test for that
  // before indexing.
  if (fField >= static_cast<int>(fields.size())) {
    fField = 0;
  }
  return fields;
}

void DatePicker::SetDroppedDown(bool dropped) {
  Invalidate();
  // A repeated call must stop here, or opening an open calendar would overwrite the date that
  // Escape restores.
  if (dropped == fDroppedDown) {
    return;
  }
  fDroppedDown = dropped;
  fDateWhenDropped = fDate;
}

bool DatePicker::WantsKey(int key) const {
  return DropDownTakes(fDroppedDown, key);
}

void DatePicker::StepField(int delta) {
  const std::vector<Field> fields = Fields();
  if (fields.empty()) {
    return;
  }
  Parts p = Split(fDate);
  switch (fields[static_cast<std::size_t>(fField)]) {
  case Field::Day: {
    const int count = DaysInMonth(p.year, p.month);
    // Wraps inside the month without touching the other fields: in January, 31 plus 1 gives 1 and
    // 1 minus 1 gives 31. Adding count keeps the left side of % from going negative.
    p.day = (p.day - 1 + delta % count + count) % count + 1;
    break;
  }
  case Field::Month:
    p.month = (p.month - 1 + delta % 12 + 12) % 12 + 1;
    break;
  case Field::Year:
    p.year = std::clamp(p.year + delta, FirstYear, LastYear);
    break;
  }
  UserMove(Join(p));
}

void DatePicker::FieldEnd(bool last) {
  const std::vector<Field> fields = Fields();
  if (fields.empty()) {
    return;
  }
  Parts p = Split(fDate);
  switch (fields[static_cast<std::size_t>(fField)]) {
  case Field::Day:
    p.day = last ? DaysInMonth(p.year, p.month) : 1;
    break;
  case Field::Month:
    p.month = last ? 12 : 1;
    break;
  // The year has no first or last value to jump to, so Home and End leave it alone.
  case Field::Year:
    return;
  }
  UserMove(Join(p));
}

void DatePicker::TypeDigit(int digit) {
  const std::vector<Field> fields = Fields();
  if (fields.empty()) {
    return;
  }
  const Field field = fields[static_cast<std::size_t>(fField)];
  fTyped += static_cast<char>('0' + digit);
  // fTyped holds digits only and is emptied by the fourth at the latest, so stoi neither throws
  // nor overflows.
  const int value = std::stoi(fTyped);
  Parts p = Split(fDate);
  if (field == Field::Year) {
    // A year is applied only when its fourth digit arrives; until then the date stays as it is.
    if (fTyped.size() < 4) {
      return;
    }
    fTyped.clear();
    if (value < FirstYear) {
      return;
    }
    p.year = value;
    UserMove(Join(p));
    return;
  }
  // In a 31-day month "3" sets day 3 at once and waits, since 30 is still possible, and a
  // following "1" makes 31. "4" ends the entry, since 40 is too large.
  const int most = field == Field::Day ? DaysInMonth(p.year, p.month) : 12;
  // The field is complete when no further digit could make a valid value.
  if (fTyped.size() >= 2 || value * 10 > most) {
    fTyped.clear();
  }
  // A leading "0" changes nothing but stays in fTyped, so "0" then "5" gives 5.
  if (value < 1 || value > most) {
    return;
  }
  (field == Field::Day ? p.day : p.month) = value;
  UserMove(Join(p));
}

void DatePicker::CalendarKey(int key) {
  Parts p = Split(fDate);
  switch (key) {
  case VkLeft:
    UserMove(fDate - 1);
    return;
  case VkRight:
    UserMove(fDate + 1);
    return;
  case VkUp:
    UserMove(fDate - 7);
    return;
  case VkDown:
    UserMove(fDate + 7);
    return;
  case VkPrior:
  case VkNext: {
    // Counting months from year 0 carries over the year's end: December 2024 is 24299, the next is
    // 24300, which is January 2025.
    const int months = p.year * 12 + p.month - 1 + (key == VkNext ? 1 : -1);
    p.year = months / 12;
    p.month = months % 12 + 1;
    if (p.year >= FirstYear && p.year <= LastYear) {
      UserMove(Join(p));
    }
    return;
  }
  case VkReturn:
    // The calendar keys have already applied their moves, so Enter only closes.
    SetDroppedDown(false);
    return;
  case VkEscape: {
    // Copied first because SetDroppedDown also overwrites fDateWhenDropped when it closes.
    const double restore = fDateWhenDropped;
    SetDroppedDown(false);
    UserMove(restore);
    return;
  }
  default:
    return;
  }
}

void DatePicker::DefaultKey(int key, KeyPhase phase) {
  if (phase != KeyPhase::Down) {
    return;
  }
  // Tested before the calendar gets the key, so that the same keys can also close it.
  if (TogglesDropDown(key, OwnerForm().KeyModifiers())) {
    SetDroppedDown(!fDroppedDown);
    return;
  }
  if (fDroppedDown) {
    CalendarKey(key);
    return;
  }
  const int count = static_cast<int>(Fields().size());
  switch (key) {
  case VkLeft:
  case VkRight:
    if (count > 0) {
      // Adding count - 1 steps back with wrapping: with three fields, Left from 0 goes to 2.
      fField = (fField + (key == VkRight ? 1 : count - 1)) % count;
    }
    // Digits typed for one field must not run on into the next.
    fTyped.clear();
    return;
  case VkUp:
    StepField(1);
    return;
  case VkDown:
    StepField(-1);
    return;
  case VkHome:
  case VkEnd:
    FieldEnd(key == VkEnd);
    return;
  default:
    if (key >= '0' && key <= '9') {
      TypeDigit(key - '0');
    } else if (key >= VkNumpad0 && key <= VkNumpad0 + 9) {
      TypeDigit(key - VkNumpad0);
    }
    return;
  }
}

} // namespace qev::platform::ui
