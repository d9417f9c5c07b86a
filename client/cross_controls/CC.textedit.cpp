// The text edit: construction, the keys it takes, its flags over the native edit, measuring a
// sample of its maximum length, and its script side with the container's addtextedit.
#include "client/cross_controls/CC.textedit.h"

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/colors.h"
#include "client/cross_controls/msa.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"
#include "platform/ui/edit.h"

namespace qev::client {

namespace {

// Wraps a native edit that the owner's form creates, so text, selection, mask, limit and colours
// live in that edit and the accessors read and write it through EditObj(). The wrapper itself
// holds only the keyboard type, the caption and the autosize flag. Typed characters arrive through
// the OnKeyPress closure, while key presses and releases come to KeyDown and KeyUp, which keep
// typing keys away from the click handling in TControl. UpdateEventHooks chooses between hooked
// events and a plain click handler, and has to run again when a menu appears. Scripts reach the
// class through the registration and the container's factory at the end.
constexpr char32_t SelectAllChar = 1; // Ctrl+A
constexpr char32_t ReturnChar = 13;
constexpr char32_t PasswordMask = U'*';
// An edit without a maximum length is measured for 32 letters.
constexpr size_t UnlimitedSampleLength = 32;
constexpr int EditExtraWidth = 16;
constexpr int EditExtraHeight = 10;

} // namespace

// Builds the native edit first, then connects events, then places the control. The selection comes
// last and is applied only for a start of 0 or more.
TTextEdit::TTextEdit(TObject* aOwner, std::u16string aName, const std::u16string& aText,
                     int32_t aKeyboardType, int32_t aSelectionStart, int32_t aSelectionLength)
    : TControl(aOwner, std::move(aName)) {
  platform::ui::Control& parent = WidgetNativeParent(aOwner, InvalidTextEditOwnerError);
  auto& edit = parent.OwnerForm().Add<platform::ui::Edit>(parent);
  // Has to come before UpdateEventHooks, which sets the click handler only when Obj() is there.
  SetObj(&edit);
  // The first text comes before any event is connected: it raises no onChanged.
  edit.SetText(common::Utf16ToUtf8(aText));
  fKeyboardType = aKeyboardType;
  // The character comes by reference, and setting it to 0 uses it up. Enter without an assigned
  // handler passes through unchanged.
  edit.OnKeyPress = [this](platform::ui::Edit& e, char32_t& ch) {
    if (ch == SelectAllChar) {
      e.SelectAll(platform::ui::MovedBy::User);
      ch = 0;
    } else if (ch == ReturnChar && OnReturnKeyPressed.Assigned()) {
      ch = 0;
      OnReturnKeyPressed.AsNotifyEvent(*this);
    }
  };
  // Inside this constructor the virtual call runs TTextEdit's own version, even when a derived
  // edit is being built.
  UpdateEventHooks();
  edit.OnChange = [this](platform::ui::Control&) { onChanged.AsNotifyEvent(*this); };
  // Both must be negative. A start of -1 with a length of 3 turns auto-selection off and selects
  // nothing, since the length is applied only with a valid start; a start of 2 with a length of -1
  // just puts the caret at 2.
  edit.AutoSelect = aSelectionStart < 0 && aSelectionLength < 0;
  PlaceWidgetRelative(*this);
  TCustomControl::SetParent(&parent);
  if (aSelectionStart >= 0) {
    edit.SetSelStart(aSelectionStart);
    if (aSelectionLength >= 0)
      edit.SetSelLength(aSelectionLength);
  }
}

// The native edit belongs to the form and can outlive this object, and both closures capture this,
// so they are disconnected here.
TTextEdit::~TTextEdit() {
  if (Obj()) {
    Obj()->OnChange = nullptr;
    EditObj().OnKeyPress = nullptr;
  }
}

bool TTextEdit::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TTextEdit") || TControl::InheritsFrom(className);
}

// The cast is unchecked: it relies on the constructor having stored an Edit, and Obj() must not be
// null.
platform::ui::Edit& TTextEdit::EditObj() const {
  return *static_cast<platform::ui::Edit*>(Obj());
}

std::u16string TTextEdit::Text() const {
  return common::Utf8ToUtf16(EditObj().Text());
}

// Goes through the native edit's OnChange, so a change made by code or script raises onChanged
// just as typing does.
void TTextEdit::SetText(const std::u16string& value) {
  EditObj().SetText(common::Utf16ToUtf8(value));
}

// Leaves the edit's text alone; Caption() returns the copy kept here, not the native name.
void TTextEdit::SetCaption(const std::u16string& value) {
  fCaption = value;
  SetAccName(EditObj(), value, false);
}

// There is no separate flag: a mask character other than 0 means password mode.
bool TTextEdit::Password() const {
  return EditObj().PasswordChar() != 0;
}

void TTextEdit::SetPassword(bool value) {
  EditObj().SetPasswordChar(value ? PasswordMask : 0);
}

bool TTextEdit::readOnly() const {
  return EditObj().ReadOnly;
}

void TTextEdit::SetreadOnly(bool value) {
  EditObj().ReadOnly = value;
}

bool TTextEdit::autoSelect() const {
  return EditObj().AutoSelect;
}

void TTextEdit::SetautoSelect(bool value) {
  EditObj().AutoSelect = value;
}

int32_t TTextEdit::selectionStart() const {
  return EditObj().SelStart();
}

void TTextEdit::SetselectionStart(int32_t value) {
  EditObj().SetSelStart(value);
}

int32_t TTextEdit::selectionLength() const {
  return EditObj().SelLength();
}

void TTextEdit::SetselectionLength(int32_t value) {
  EditObj().SetSelLength(value);
}

int32_t TTextEdit::maxLength() const {
  return EditObj().MaxLength;
}

// A negative limit is stored as 0, which means no limit, so setting -5 reads back as 0.
void TTextEdit::SetmaxLength(int32_t value) {
  EditObj().MaxLength = value < 0 ? 0 : value;
}

void TTextEdit::selectAll() {
  EditObj().SelectAll();
}

// Measures a row of capital O's, five more than the limit: a limit of 30 gives 35 letters, and no
// limit gives 32. SetmaxLength does not call this, so a new limit affects the size only at the
// next call.
void TTextEdit::UpdateSize() {
  if (!fAutosize)
    return;
  const int32_t limit = maxLength();
  const size_t letters = limit <= 0 ? UnlimitedSampleLength : 4 + static_cast<size_t>(limit) + 1;
  MeasureCaption(*this, std::u16string(letters, u'O'), EditObj().FontSize(), EditExtraWidth,
                 EditExtraHeight);
}

int32_t TTextEdit::GetfontSize() {
  return EditObj().FontSize();
}

void TTextEdit::SetfontSize(int32_t value) {
  EditObj().SetFontSize(value);
}

// Scripts use colour indexes while the native edit holds a colour, so reading maps that colour
// back to the nearest index.
int32_t TTextEdit::GetbackgroundColor() {
  return NearestColorIndex(EditObj().Color());
}

void TTextEdit::SetbackgroundColor(int32_t value) {
  EditObj().SetColor(ColorByIndex(value));
}

void TTextEdit::SetDescription(const std::u16string& value) {
  SetAccDescription(EditObj(), value, true);
}

void TTextEdit::setFocus() {
  WidgetSetFocus(*this);
}

// The popup menu has to exist before the hooks are updated, because having a menu is one of the
// reasons to hook the keys. Merely asking for the menu can therefore turn the hooks on.
TMenuItemList* TTextEdit::Menu() {
  EnsurePopupMenu();
  UpdateEventHooks();
  return TControl::Menu();
}

// Checked afresh for each key, so assigning or clearing OnReturnKeyPressed takes effect at once.
bool TTextEdit::TypedKey(int key) const {
  return key == platform::ui::VkSpace ||
         (key == platform::ui::VkReturn && OnReturnKeyPressed.Assigned());
}

// A menu or a click handler hooks the edit's keys to the click detector, which takes Enter and
// Space as presses and drops them: a blank is text here, and Enter is the edit's own when it has
// a handler for it. Both count as other keys, as typing does.
void TTextEdit::KeyDown(int& key, int shift) {
  if (TypedKey(key)) {
    // The early return skips TControl's click handling and leaves key as it was, so the edit still
    // receives it.
    fOtherKey = true;
    fKeyboardPress = false;
    return;
  }
  TControl::KeyDown(key, shift);
}

// Uses the same test as KeyDown, so TControl does not see the release of a key whose press was
// withheld from it.
void TTextEdit::KeyUp(int& key, int shift) {
  if (TypedKey(key)) {
    fOtherKey = true;
    return;
  }
  TControl::KeyUp(key, shift);
}

// Called with either answer, so it can also remove hooks. Without hooks, clicks go straight to
// objClick, and that handler is set after HookNativeEvents has run.
void TTextEdit::UpdateEventHooks() {
  const bool hook = NeedsEventHooks(*this);
  HookNativeEvents(hook);
  if (!hook && Obj())
    Obj()->OnClick = [this](platform::ui::Control&) { objClick(); };
}

void RegisterTextEditScript(THtScriptParser& engine) {
  // The names stand in the order of the enum's values, 0 to 8, so a script's ktURL is 7 here too.
  // The class below uses the type in its constructor and its keyboardType property.
  RegisterEnum(engine,
               {u"ktDefault", u"ktNumbersAndPunctuation", u"ktNumberPad", u"ktPhonePad",
                u"ktNamePhonePad", u"ktEmailAddress", u"ktDecimalPad", u"ktURL", u"ktAlphabet"});
  // autoKeyboard is accepted but has no effect: it reads false and ignores what is written.
  // onStartLongClick is a property rather than an event because assigning it must go through its
  // setter.
  RegisterScriptClass<TTextEdit, TControl>(u"TTextEdit", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string; aText: String = ''; aKeyboardType: "
                   u"TKeyboardType = KTDefault; aSelectionStart: Integer = -1; "
                   u"aSelectionLength: Integer = -1)",
                   [](TObject* owner, std::u16string name, std::u16string text, int32_t type,
                      int32_t start, int32_t length) {
                     return std::make_unique<TTextEdit>(owner, std::move(name), text, type, start,
                                                        length);
                   })
      .Method(u"selectAll()", [](TTextEdit& t) { t.selectAll(); })
      .Method(u"setFocus()", [](TTextEdit& t) { t.setFocus(); })
      .Method(u"showKeyboard()", [](TTextEdit& t) { t.showKeyboard(); })
      .Method(u"Menu(): TMenuItemList", [](TTextEdit& t) { return t.Menu(); })
      .Property(
          u"backgroundColor", u"TColor", [](TTextEdit& t) { return t.GetbackgroundColor(); },
          [](TTextEdit& t, int32_t v) { t.SetbackgroundColor(v); })
      .Property(
          u"fontSize", u"integer", [](TTextEdit& t) { return t.GetfontSize(); },
          [](TTextEdit& t, int32_t v) { t.SetfontSize(v); })
      .Property(
          u"Text", u"string", [](TTextEdit& t) { return t.Text(); },
          [](TTextEdit& t, std::u16string v) { t.SetText(v); })
      .Property(
          u"Caption", u"string", [](TTextEdit& t) { return t.Caption(); },
          [](TTextEdit& t, std::u16string v) { t.SetCaption(v); })
      .Property(
          u"Password", u"boolean", [](TTextEdit& t) { return t.Password(); },
          [](TTextEdit& t, bool v) { t.SetPassword(v); })
      .Property(
          u"readOnly", u"boolean", [](TTextEdit& t) { return t.readOnly(); },
          [](TTextEdit& t, bool v) { t.SetreadOnly(v); })
      .Property(
          u"autoSelect", u"boolean", [](TTextEdit& t) { return t.autoSelect(); },
          [](TTextEdit& t, bool v) { t.SetautoSelect(v); })
      .Property(
          u"autoKeyboard", u"boolean", [](TTextEdit&) { return false; }, [](TTextEdit&, bool) {})
      .Property(
          u"keyboardType", u"TKeyboardType", [](TTextEdit& t) { return t.keyboardType(); },
          [](TTextEdit& t, int32_t v) { t.SetkeyboardType(v); })
      .Property(
          u"selectionStart", u"integer", [](TTextEdit& t) { return t.selectionStart(); },
          [](TTextEdit& t, int32_t v) { t.SetselectionStart(v); })
      .Property(
          u"selectionLength", u"integer", [](TTextEdit& t) { return t.selectionLength(); },
          [](TTextEdit& t, int32_t v) { t.SetselectionLength(v); })
      .Property(
          u"maxLength", u"integer", [](TTextEdit& t) { return t.maxLength(); },
          [](TTextEdit& t, int32_t v) { t.SetmaxLength(v); })
      .Property(
          u"onStartLongClick", u"variant",
          [](TTextEdit& t) -> TObject* { return t.onStartLongClick.Func(); },
          [](TTextEdit& t, Variant v) { t.SetonStartLongClick(WidgetEventOf(v)); })
      .Event(u"OnReturnKeyPressed", &TTextEdit::OnReturnKeyPressed)
      .Event(u"onChanged", &TTextEdit::onChanged)
      .Event(u"onStopLongClick", &TTextEdit::onStopLongClick);
}

THandlerFactory TextEditFactory() {
  return {5, [](TContainer& owner, const TScriptArgs& args) {
            // An empty or null argument takes the fallback, but an explicit 0 does not: a
            // selection start of 0 puts the caret at the beginning and turns auto-selection off,
            // while an empty start and length leave it on.
            auto argOr = [&args](int i, int32_t fallback) {
              return args[i].IsEmptyOrNull() ? fallback : args[i].AsInteger();
            };
            TTextEdit& edit = AppendWidget(
                owner,
                std::make_unique<TTextEdit>(&owner, args[0].ToText(), args[1].ToText(),
                                            argOr(2, ktDefault), argOr(3, -1), argOr(4, -1)));
            return ObjectToVar(&edit);
          }};
}

} // namespace qev::client
