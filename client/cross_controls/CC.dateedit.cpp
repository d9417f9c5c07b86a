// The date edit: construction with its limits, the date and its Unix time, measuring the date's
// text, and its script side.
#include "client/cross_controls/CC.dateedit.h"

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/colors.h"
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"
#include "platform/ui/datepicker.h"

namespace qev::client {

namespace {

// The room of the drop-down button, measured as five digits of the date's font.
constexpr const char16_t* DateButtonSample = u"12345";
// Room added to the measured text, across here and down in the next constant; UpdateSize hands
// both to MeasureCaption.
constexpr int DateEditExtraWidth = 10;
constexpr int DateEditExtraHeight = 8;

// A limit the picker cannot take (past the other one, outside its calendar) is a script error.
void CheckLimit(bool taken, double value) {
  // The value is cut to a whole number for the message, so a refused limit of 45000.75 is reported
  // as 45000.
  if (!taken)
    RaiseScriptError(u"Invalid date limit: " +
                     common::Utf8ToUtf16(std::to_string(static_cast<int64_t>(value))));
}

} // namespace

// Builds the native picker under the owner's native control, applies the limits and the date, and
// then connects the events. A limit or date that the picker refuses raises a script error out of
// the constructor.
TDateEdit::TDateEdit(TObject* aOwner, std::u16string aName, double aDate, double aMin, double aMax)
    : TControl(aOwner, std::move(aName)) {
  // Runs first because the picker needs a native parent; an owner without a usable one is reported
  // with the date edit's own error text.
  platform::ui::Control& parent = WidgetNativeParent(aOwner, InvalidDateEditOwnerError);
  auto& picker = parent.OwnerForm().Add<platform::ui::DatePicker>(parent);
  // Has to come before the limits and the date: their setters reach the picker through Picker(),
  // which reads Obj().
  SetObj(&picker);
  // Zero, the default, means that no limit was given. The date comes last so that it is checked
  // against both limits: with a maximum of 45000, a date of 45001 is refused here.
  if (aMax > 0)
    SetmaxDate(aMax);
  if (aMin > 0)
    SetminDate(aMin);
  if (aDate > 0)
    SetDate(aDate);
  // Both handlers capture this. They are connected after the limits and the date, so those first
  // settings cannot reach a script's onChanged, and a constructor that raised above leaves no
  // handler pointing at a half-built object.
  picker.OnClick = [this](platform::ui::Control&) { objClick(); };
  picker.OnChange = [this](platform::ui::Control&) { onChanged.AsNotifyEvent(*this); };
  PlaceWidgetRelative(*this);
  TCustomControl::SetParent(&parent);
}

// The handlers hold this, so they are cleared in case the picker lives longer than the date edit.
// Without a native control there is nothing to clear.
TDateEdit::~TDateEdit() {
  if (Obj()) {
    Obj()->OnChange = nullptr;
    Obj()->OnClick = nullptr;
  }
}

bool TDateEdit::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TDateEdit") || TControl::InheritsFrom(className);
}

// The cast is unchecked. It relies on the constructor having stored a DatePicker with SetObj, and
// on Obj() not being null when the date edit's members are used.
platform::ui::DatePicker& TDateEdit::Picker() const {
  return *static_cast<platform::ui::DatePicker*>(Obj());
}

double TDateEdit::Date() const {
  return Picker().Date();
}

// The picker decides whether the date fits and answers with an error code; its text for that code
// is UTF-8 and is converted for the script error.
void TDateEdit::SetDate(double value) {
  if (const platform::ui::DateError error = Picker().SetDate(value);
      error != platform::ui::DateError::None)
    RaiseScriptError(common::Utf8ToUtf16(Picker().ErrorText(error)));
}

double TDateEdit::minDate() const {
  return Picker().MinDate();
}

// Goes through CheckLimit, as SetmaxDate does, so a refused limit raises an error that shows the
// value.
void TDateEdit::SetminDate(double value) {
  CheckLimit(Picker().SetMinDate(value), value);
}

double TDateEdit::maxDate() const {
  return Picker().MaxDate();
}

void TDateEdit::SetmaxDate(double value) {
  CheckLimit(Picker().SetMaxDate(value), value);
}

int64_t TDateEdit::Unix() const {
  return DateTimeToUnixTime(Date());
}

// Converts and then uses SetDate, so a Unix time outside the limits raises the same error as a
// date would.
void TDateEdit::SetUnix(int64_t value) {
  SetDate(UnixTimeToDateTime(value));
}

bool TDateEdit::readOnly() const {
  return Picker().Enabled();
}

// Measures the date as it is shown, in the picker's font size, with the sample digits appended for
// the button. A date shown in ten characters is therefore measured as fifteen, plus the extra
// width and height. With autosize off the size is left alone.
void TDateEdit::UpdateSize() {
  if (!fAutosize)
    return;
  MeasureCaption(*this, common::Utf8ToUtf16(Picker().DateText()) + DateButtonSample,
                 Picker().FontSize(), DateEditExtraWidth, DateEditExtraHeight);
}

// The picker holds a colour and scripts use an index, so a colour that is not in the palette reads
// as its nearest entry.
int32_t TDateEdit::GetbackgroundColor() {
  return NearestColorIndex(Picker().Color());
}

void TDateEdit::SetbackgroundColor(int32_t value) {
  Picker().SetColor(ColorByIndex(value));
}

void TDateEdit::setFocus() {
  WidgetSetFocus(*this);
}

TMenuItemList* TDateEdit::Menu() {
  // The picker's keys stay its own: no hooks and no click timer.
  return WidgetMenuItems(*this);
}

// Registers the class and then adds addDateEdit to the container. Dates cross to scripts as
// TDateTimeValue, whose Days is the double that the date edit works with. Unix passes as a 64-bit
// integer.
void RegisterDateEditScript(THtScriptParser& engine) {
  RegisterScriptClass<TDateEdit, TControl>(u"TDateEdit", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     return std::make_unique<TDateEdit>(owner, std::move(name));
                   })
      .Method(u"setFocus()", [](TDateEdit& d) { d.setFocus(); })
      .Method(u"Menu(): TMenuItemList", [](TDateEdit& d) { return d.Menu(); })
      .Property(
          u"backgroundColor", u"TColor", [](TDateEdit& d) { return d.GetbackgroundColor(); },
          [](TDateEdit& d, int32_t v) { d.SetbackgroundColor(v); })
      .Property(
          u"readOnly", u"boolean", [](TDateEdit& d) { return d.readOnly(); },
          [](TDateEdit&, bool) {})
      .Property(
          u"Date", u"TDateTime", [](TDateEdit& d) { return TDateTimeValue{d.Date()}; },
          [](TDateEdit& d, TDateTimeValue v) { d.SetDate(v.Days); })
      .Property(
          u"minDate", u"TDateTime", [](TDateEdit& d) { return TDateTimeValue{d.minDate()}; },
          [](TDateEdit& d, TDateTimeValue v) { d.SetminDate(v.Days); })
      .Property(
          u"maxDate", u"TDateTime", [](TDateEdit& d) { return TDateTimeValue{d.maxDate()}; },
          [](TDateEdit& d, TDateTimeValue v) { d.SetmaxDate(v.Days); })
      .Property(
          u"Unix", u"integer", [](TDateEdit& d) { return d.Unix(); },
          [](TDateEdit& d, int64_t v) { d.SetUnix(v); })
      .Event(u"onChanged", &TDateEdit::onChanged);
  // The container is passed as the owner and AppendWidget takes over the new date edit, so the
  // script gets a pointer to an object that it does not own. Dates left out arrive as 0, which the
  // constructor takes as not given.
  RegisterScriptClass<TContainer, TControl>(u"TContainer", engine)
      .Method(u"addDateEdit(aName: String = ''; aDate: TDateTime = 0; aMin: TDateTime = 0; aMax: "
              u"TDateTime = 0): TTextEdit",
              [](TContainer& c, std::u16string name, TDateTimeValue date, TDateTimeValue min,
                 TDateTimeValue max) -> TDateEdit* {
                return &AppendWidget(c, std::make_unique<TDateEdit>(&c, std::move(name), date.Days,
                                                                    min.Days, max.Days));
              });
}

} // namespace qev::client
