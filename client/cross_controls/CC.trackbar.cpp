// The slider: construction with its bounds and position, measuring, and its script side.
#include "client/cross_controls/CC.trackbar.h"

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/scripter/htscriptparse.registry.h"
#include "platform/ui/trackbar.h"

namespace qev::client {

namespace {

// Wraps a native track bar created on the owner's form; position and bounds live in that bar, and
// the wrapper adds only the autosize flag and the onChanged event. The constructor sets the bounds
// before the position, and a native change is passed on to scripts through onChanged. UpdateSize
// lets the width vary but fixes the height. Scripts create a slider with the class constructor or
// with addTrackBar on a container.
constexpr int MeasuredMinWidth = 100;
constexpr int MeasuredHeight = 25;

} // namespace

TTrackBar::TTrackBar(TObject* aOwner, std::u16string aName, int32_t aPos, int32_t aMin,
                     int32_t aMax)
    : TControl(aOwner, std::move(aName)) {
  platform::ui::Control& parent = WidgetNativeParent(aOwner, InvalidTrackBarOwnerError);
  auto& bar = parent.OwnerForm().Add<platform::ui::TrackBar>(parent);
  SetObj(&bar);
  // Connected before the bounds and position are set, but no script can have assigned onChanged
  // while the constructor runs.
  bar.OnChange = [this](platform::ui::Control&) { onChanged.AsNotifyEvent(*this); };
  bar.LineSize = 1;
  // Fixed, not scaled to the range: ten page steps cross the default 0 to 100, but 0 to 1000 takes
  // a hundred.
  bar.PageSize = 10;
  // Both bounds come before the position, which is kept within them: with bounds 0 to 200, a
  // position of 150 set first would be held to the bar's initial range.
  bar.SetMin(aMin);
  bar.SetMax(aMax);
  bar.SetPosition(aPos);
  PlaceWidgetRelative(*this);
  TCustomControl::SetParent(&parent);
}

// The closure captures this, and the form's bar can outlive the wrapper.
TTrackBar::~TTrackBar() {
  if (Obj())
    Obj()->OnChange = nullptr;
}

bool TTrackBar::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TTrackBar") || TControl::InheritsFrom(className);
}

// Unchecked cast: valid only while Obj() holds the TrackBar stored by the constructor.
platform::ui::TrackBar& TTrackBar::Bar() const {
  return *static_cast<platform::ui::TrackBar*>(Obj());
}

int32_t TTrackBar::Pos() const {
  return Bar().Position();
}

void TTrackBar::SetPos(int32_t value) {
  Bar().SetPosition(value);
}

int32_t TTrackBar::Min() const {
  return Bar().Min();
}

void TTrackBar::SetMin(int32_t value) {
  Bar().SetMin(value);
}

int32_t TTrackBar::Max() const {
  return Bar().Max();
}

void TTrackBar::SetMax(int32_t value) {
  Bar().SetMax(value);
}

void TTrackBar::UpdateSize() {
  if (fAutosize) {
    SetMinWidth(MeasuredMinWidth);
    // In a parent 640 wide the slider may take 100 to 640; without a parent the maximum width
    // stays as it was.
    if (const platform::ui::Control* parent = Bar().Parent())
      SetMaxWidth(parent->Bounds().width);
    SetMinHeight(MeasuredHeight);
    SetMaxHeight(MeasuredHeight);
  }
  // Runs with autosize off as well, so the height is always pinned to the minimum, including one
  // set by the caller.
  SetMaxHeight(MinHeight());
}

void TTrackBar::setFocus() {
  WidgetSetFocus(*this);
}

TMenuItemList* TTrackBar::Menu() {
  // The slider's keys stay its own: no hooks and no click timer.
  return WidgetMenuItems(*this);
}

void RegisterTrackBarScript(THtScriptParser& engine) {
  RegisterScriptClass<TTrackBar, TControl>(u"TTrackBar", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string; aPos: Integer = 50; aMin: Integer = "
                   u"0; aMax: Integer = 100)",
                   [](TObject* owner, std::u16string name, int32_t pos, int32_t min, int32_t max) {
                     return std::make_unique<TTrackBar>(owner, std::move(name), pos, min, max);
                   })
      .Method(u"setFocus()", [](TTrackBar& t) { t.setFocus(); })
      .Method(u"Menu(): TMenuItemList", [](TTrackBar& t) { return t.Menu(); })
      .Property(
          u"Pos", u"integer", [](TTrackBar& t) { return t.Pos(); },
          [](TTrackBar& t, int32_t v) { t.SetPos(v); })
      .Property(
          u"Min", u"integer", [](TTrackBar& t) { return t.Min(); },
          [](TTrackBar& t, int32_t v) { t.SetMin(v); })
      .Property(
          u"Max", u"integer", [](TTrackBar& t) { return t.Max(); },
          [](TTrackBar& t, int32_t v) { t.SetMax(v); })
      .Event(u"onChanged", &TTrackBar::onChanged);
  // Adds the container's method beside the class, with the same defaults for position and bounds
  // as the constructor.
  RegisterScriptClass<TContainer, TControl>(u"TContainer", engine)
      .Method(u"addTrackBar(aName: String = ''; aPos: Integer = 50; aMin: Integer = 0; aMax: "
              u"Integer = 100): TTrackBar",
              [](TContainer& c, std::u16string name, int32_t pos, int32_t min,
                 int32_t max) -> TTrackBar* {
                // The container receives the unique_ptr; the script gets a plain pointer that owns
                // nothing.
                return &AppendWidget(
                    c, std::make_unique<TTrackBar>(&c, std::move(name), pos, min, max));
              });
}

} // namespace qev::client
