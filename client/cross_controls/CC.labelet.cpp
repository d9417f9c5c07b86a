// The label: construction, announcements, the caption and the focus control it names,
// alignment, measuring once, colours and the click routing.
#include "client/cross_controls/CC.labelet.h"

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/colors.h"
#include "client/cross_controls/msa.h"
#include "client/cross_controls/speech_manager.h"
#include "client/scripter/htscriptparse.errors.h"
#include "common/utf.h"
#include "platform/ui/fontmetrics.h"

namespace qev::client {

namespace {

// Graphic controls have no window of their own and cannot parent a static text.
bool Windowed(const platform::ui::Control& control) {
  // These two kinds are the graphic ones; any other kind counts as windowed.
  const auto kind = control.Kind();
  return kind != platform::ui::ControlKind::Image && kind != platform::ui::ControlKind::PaintBox;
}

// Hands back the control it was given, so a constructor can check its parent within the call to
// Construct.
platform::ui::Control& WindowedParent(platform::ui::Control& parent) {
  if (!Windowed(parent))
    RaiseScriptError(InvalidLabelOwnerError);
  return parent;
}

// The space around the text that the measured size adds.
constexpr int MeasuredExtraWidth = 16;
// With the width constant above: a text measured as 100 by 15 gives a minimum size of 116 by 17.
constexpr int MeasuredExtraHeight = 2;

} // namespace

TLabel::TLabel(TObject* aOwner, std::u16string aName, bool aWordWrap)
    : TControl(aOwner, std::move(aName)) {
  Construct(WidgetNativeParent(aOwner, InvalidLabelOwnerError), aWordWrap);
}

// This label has no script owner, so the base gets null and the native parent is checked here.
TLabel::TLabel(platform::ui::Control& nativeParent, std::u16string aName, bool aWordWrap)
    : TControl(nullptr, std::move(aName)) {
  Construct(WindowedParent(nativeParent), aWordWrap);
}

TLabel::~TLabel() = default;

// Shared by both constructors. The native text has to be stored with SetObj first, because
// Static() and everything that uses it read it from there. The caption is set near the end, once
// alignment, wrapping and parent are in place.
void TLabel::Construct(platform::ui::Control& parent, bool aWordWrap) {
  auto& text = parent.OwnerForm().Add<platform::ui::StaticText>(parent);
  SetObj(&text);
  // The native control must not size itself, because UpdateSize works out the minimum size.
  text.AutoSize = false;
  fSized = false;
  UpdateEventHooks();
  SetTextAlign(taCenter);
  // A wrapping label starts without autosize, so UpdateSize neither measures it nor limits its
  // height.
  SetAutosize(!aWordWrap);
  fWordWrap = aWordWrap;
  text.WordWrap = aWordWrap;
  SetPositionType(static_cast<int32_t>(TPositionType::Relative));
  SetMargin(TEdge::Top, 1);
  SetMargin(TEdge::Right, 1);
  SetMargin(TEdge::Bottom, 1);
  SetMargin(TEdge::Left, 1);
  TCustomControl::SetParent(&parent);
  if (!Name().empty())
    SetCaption(Translate(Name()));
}

bool TLabel::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TLabel") || TControl::InheritsFrom(className);
}

// Unchecked cast: valid because Construct stores a StaticText, and in need of an Obj() that is not
// null.
platform::ui::StaticText& TLabel::Static() const {
  return *static_cast<platform::ui::StaticText*>(Obj());
}

// Without an interface to translate with, the key itself is shown.
std::u16string TLabel::Translate(const std::u16string& key) const {
  return fInterf ? fInterf->Translate(key) : key;
}

// --- Caption and focus control ---------------------------------------------------------------

std::u16string TLabel::Caption() const {
  return common::Utf8ToUtf16(Static().Text());
}

void TLabel::SetCaption(const std::u16string& text) {
  Static().SetText(common::Utf16ToUtf8(text));
  NameFocusControl(text);
}

// Passes the caption on to the labelled control for screen readers. Edits, combo boxes and track
// bars take it as their name; push buttons, check boxes and date pickers take it as a description
// and keep their name. Other kinds, or no focus control, leave it unused.
void TLabel::NameFocusControl(const std::u16string& text) {
  platform::ui::Control* target = Static().FocusControl();
  if (!target)
    return;
  using platform::ui::ControlKind;
  switch (target->Kind()) {
  case ControlKind::Edit:
  case ControlKind::ComboBox:
  case ControlKind::TrackBar:
    SetAccName(*target, text, false);
    break;
  case ControlKind::PushButton:
  case ControlKind::CheckBox:
    SetAccDescription(*target, text, false);
    break;
  case ControlKind::DatePicker:
    SetAccDescription(*target, text, true);
    break;
  default:
    break;
  }
}

// The static text knows the native control, so the matching script-side control is looked up among
// the siblings. The result is null when there is no target, no match, or a match that is not a
// TControl.
TControl* TLabel::FocusControl() const {
  platform::ui::Control* target = Static().FocusControl();
  return target ? dynamic_cast<TControl*>(findSiblingByObj(target)) : nullptr;
}

// Null removes the link. The current caption is passed on at once, so it does not matter whether a
// script sets the caption or the focus control first.
void TLabel::SetFocusControl(TControl* control) {
  Static().SetFocusControl(control ? control->Obj() : nullptr);
  NameFocusControl(Caption());
}

TTextAlign TLabel::TextAlign() const {
  switch (Static().Alignment) {
  case platform::ui::TextAlignment::Left:
    return taLeft;
  case platform::ui::TextAlignment::Right:
    return taRight;
  default:
    return taCenter;
  }
}

void TLabel::SetTextAlign(int32_t value) {
  Static().Alignment = value == taLeft    ? platform::ui::TextAlignment::Left
                       : value == taRight ? platform::ui::TextAlignment::Right
                                          : platform::ui::TextAlignment::Center;
}

// --- Announcements ----------------------------------------------------------------------------

void TLabel::Announcement(const std::u16string& aText, int32_t aLifetime, bool aInterupt) {
  // Made unsigned so that the upper half shifts down without sign bits. For example, 32771000 is
  // 500 * 65536 + 3000: shown for 3000 ms, spoken after 500 ms.
  const auto packed = static_cast<uint32_t>(aLifetime);
  const int32_t lifetime = static_cast<int32_t>(packed & 0xFFFF);
  const int32_t delay = static_cast<int32_t>((packed >> 16) & 0xFFFF);
  if (lifetime > 0) {
    // The caption is saved just when none is waiting. A second announcement during the first would
    // otherwise save the first one's text, and clearAnnouncement would bring that back instead of
    // the label's own caption.
    if (PendingAnnouncement().empty())
      SetPendingAnnouncement(Caption());
    startAnnouncementTimer(lifetime);
  } else {
    // A lifetime of 0 stops a running timer, so the new text stays.
    stopAnnouncementTimer();
  }
  // An empty text repeats the current caption, which is already translated; a given text is
  // treated as a key.
  const std::u16string text = aText.empty() ? Caption() : Translate(aText);
  TSpeechSettings& settings = SpeechSettings();
  // Blind mode is required, together with a speech mode above 0, a delay, or a JAWS window. The
  // window search stands last and is skipped when an earlier condition holds.
  const bool speak =
      settings.BlindMode() && (settings.SpeechModeSetting() > 0 || delay > 0 || FindJawsWindow());
  if (speak) {
    TSpeech* speech = ClientSpeech();
    // Without a speech object, or with a deactivated interface, nothing is spoken, but the caption
    // below still changes.
    if (speech && !(fInterf && fInterf->Deactivated())) {
      speech->Cancel();
      speech->Text(text, aInterupt, delay);
    }
    SetCaption(text);
    return;
  }
  // The live setting is in place before the text changes, and the notification follows last, when
  // the new text can be read. clearAnnouncement sets it back to 0.
  SetLiveSetting(Static(), aInterupt ? 2 : 1);
  if (!text.empty())
    SetCaption(text);
  NotifyNameAndLiveRegion(Static());
}

void TLabel::clearAnnouncement() {
  SetLiveSetting(Static(), 0);
  // Restores the saved caption before the base call, while it can still be read. If none was
  // saved, the announced text stays.
  if (!PendingAnnouncement().empty())
    SetCaption(PendingAnnouncement());
  TControl::clearAnnouncement();
}

// --- Size ---------------------------------------------------------------------------------------

void TLabel::UpdateSize() {
  if (fSized)
    return;
  const std::u16string c = Caption();
  // Setting the same text again has a purpose: it renews the focus control's name or description.
  if (!c.empty())
    SetCaption(c);
  if (fAutosize && !c.empty()) {
    fSized = true;
    const auto& metrics = platform::ui::DefaultFontMetrics();
    const int fontSize = Static().FontSize();
    SetMinWidth(metrics.TextWidth(common::Utf16ToUtf8(c), fontSize) + MeasuredExtraWidth);
    SetMinHeight(metrics.TextHeight(fontSize) + MeasuredExtraHeight);
  }
  // A label without wrapping may not grow taller than its minimum, so a measured minimum of 17
  // also becomes the maximum. This runs with autosize off too.
  if (!fWordWrap)
    SetMaxHeight(MinHeight());
}

// --- Plain properties -------------------------------------------------------------------------

void TLabel::SetWordWrap(bool value) {
  fWordWrap = value;
  Static().WordWrap = value;
}

bool TLabel::GetFocusable() {
  return Static().TabStop();
}

void TLabel::SetFocusable(bool value) {
  Static().SetTabStop(value);
}

int32_t TLabel::GetfontSize() {
  return Static().FontSize();
}

void TLabel::SetfontSize(int32_t value) {
  Static().SetFontSize(value);
}

bool TLabel::GetFocused() {
  return Static().Focused();
}

int32_t TLabel::GetColor() {
  return NearestColorIndex(Static().FontColor);
}

void TLabel::SetColor(int32_t value) {
  Static().FontColor = ColorByIndex(value);
}

int32_t TLabel::GetbackgroundColor() {
  return NearestColorIndex(Static().Color());
}

void TLabel::SetbackgroundColor(int32_t value) {
  Static().SetColor(ColorByIndex(value));
}

void TLabel::SetaccessibilityCaption(const std::u16string& value) {
  TControl::SetaccessibilityCaption(value);
  SetAccName(Static(), value, true);
}

// --- Focus, menu and clicks -------------------------------------------------------------------

void TLabel::setFocus() {
  platform::ui::Form* form = fInterf ? fInterf->InterfForm() : nullptr;
  // Focus is requested just when the form is visible and the text is showing; without an interface
  // or form the call does nothing.
  if (form && form->Visible() && Static().Showing())
    Static().SetFocus();
}

TMenuItemList* TLabel::Menu() {
  // The menu must exist before the hooks are updated, since PopupMenu() is one of the conditions
  // for full hooking.
  EnsurePopupMenu();
  UpdateEventHooks();
  return TControl::Menu();
}

// A label with a focus control and no onClick passes the click on as focus, as a form label does.
// An assigned onClick takes precedence, and the base handles the click.
void TLabel::objClick() {
  TControl* target = FocusControl();
  if (target && !onClick.Assigned()) {
    target->setFocus();
    return;
  }
  TControl::objClick();
}

void TLabel::UpdateEventHooks() {
  if (onClick.Assigned() || onStartLongClick.Assigned() || onDoubleClick.Assigned() ||
      PopupMenu()) {
    HookNativeEvents(true);
    return;
  }
  // Unhooked, the text still reports its click (a press and release over it).
  HookNativeEvents(false);
  // Acts on the release alone, so a press and release give one objClick, which can then move the
  // focus to the labelled control.
  Static().OnMouse = [this](platform::ui::Control&, const platform::ui::MouseEvent& e) {
    if (e.action == platform::ui::MouseAction::Up)
      objClick();
  };
}

} // namespace qev::client
