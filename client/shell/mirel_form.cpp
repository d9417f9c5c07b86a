// The client's windows (mirel_form.h): creation, activation, close, hide, keys, resize, the
// dialog keys and the window system's window behind each form.
#include "client/shell/mirel_form.h"

#include "client/cross_controls/CC.control.h"
#include "client/cross_controls/msa.h"
#include "client/services/config_manager.h"
#include "client/shell/glob.h"
#include "client/shell/glob.session.h"
#include "client/shell/glob.system.h"
#include "client/shell/main.h"
#include "common/utf.h"
#include "platform/ui/shortcuts.h"

namespace qev::client {

namespace {

using platform::ui::ControlKind;

constexpr std::uint32_t WmClose = 0x0010;
constexpr int VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12, VkF4 = 0x73;

TMirelForm* gActiveForm = nullptr;
// Every window that exists, so that none outlives the client's start.
std::vector<TMirelForm*> gLiveForms;

// The context-menu key, and Shift+F10 as the system's shortcut for it.
constexpr int VkApps = 0x5D, VkF10 = 0x79;

// Where a control lies on the screen: its form's place and its parents' on the way down.
struct TScreenPlace {
  int x = 0, y = 0;
};
TScreenPlace ScreenPlaceOf(const platform::ui::Control& control, const platform::ui::Form& form) {
  TScreenPlace at{form.Bounds().left, form.Bounds().top};
  for (const platform::ui::Control* c = &control; c != nullptr; c = c->Parent()) {
    at.x += c->Bounds().left;
    at.y += c->Bounds().top;
  }
  return at;
}

// The modifiers the keyboard holds now, as shortcut bits.
int HeldModifiers() {
  platform::WindowSystem& windows = platform::Windows();
  const auto down = [&](int key) { return (windows.GetKeyState(key) & 0x8000) != 0; };
  return (down(VkShift) ? platform::ui::ScShift : 0) |
         (down(VkControl) ? platform::ui::ScCtrl : 0) | (down(VkMenu) ? platform::ui::ScAlt : 0);
}

bool SignedIn() {
  TShellSession* session = Globals().Session.get();
  return session != nullptr && session->IsAuthorized();
}

} // namespace

bool AppSetting(std::u16string_view section, std::u16string_view name, bool fallback) {
  TConfigParam* param = FindAppParam(section, name);
  return param != nullptr ? param->GetValue().AsBoolean() : fallback;
}

TMirelForm::TMirelForm(TObject* aOwner, bool isMainForm) : fOwner(aOwner) {
  gLiveForms.push_back(this);
  SetBounds({0, 0, 308, 237});
  SetFontSize(8);     // Tahoma of 11 pixels
  SetColor(0xF0F0F0); // the button face
  fOldWidth = Bounds().width;
  fOldHeight = Bounds().height;
  fPolite = &Add<platform::ui::StaticText>(*this);
  fPolite->SetBounds({0, 0, 1, 1});
  fPolite->AutoSize = false;
  fPolite->SetVisible(false);
  fAssertive = &Add<platform::ui::StaticText>(*this);
  fAssertive->SetBounds({1, 1, 1, 1});
  fAssertive->AutoSize = false;
  fAssertive->SetVisible(false);
  SetVisible(false);
  // The main form makes its live regions in its own creation handler, after the globals.
  if (!isMainForm) {
    MakeLiveRegions();
  }
  KeyPreview = true;
  OnKey = [this](platform::ui::Control&, int& key, platform::ui::KeyPhase phase) {
    if (phase == platform::ui::KeyPhase::Down) {
      if (key != 0 && formShortCut(key | KeyModifiers())) {
        key = 0;
        return;
      }
      FormKeyDown(key, KeyModifiers());
    } else {
      FormKeyUp(key);
    }
  };
  OnDialogKey = [this](platform::ui::Form&, platform::ui::Control& focused, int key) {
    return CMDialogKey(focused, key);
  };
  // The window on the display closed by the user (its close button, the window manager) closes
  // the form as the system's close does: only hidden, the window would leave the client's loop
  // running with nothing left on the screen to end it.
  OnCloseRequest = [this](platform::ui::Form&) { Close(); };
}

TMirelForm::~TMirelForm() {
  std::erase(gLiveForms, this);
  ForgetLiveRegions(fPolite);
  if (gActiveForm == this) {
    gActiveForm = nullptr;
  }
  ShellSystem().FormGone(*this);
  // The display's window goes with the form's peer.
  if (fWindow != nullptr && !fDisplayWindow) {
    platform::Windows().DestroyWindow(fWindow);
  }
}

bool TMirelForm::IsMainForm() const {
  const TMirelForm* main = Library().MainForm;
  return main != nullptr && main == this;
}

TMirelForm* TMirelForm::ActiveForm() {
  return gActiveForm;
}

void TMirelForm::MakeLiveRegions() {
  InitLiveRegions(*fPolite, *fAssertive);
}

void TMirelForm::FormActivate() {
  const TLibraryState& library = Library();
  if (!library.Closing && !library.MainInterfaceClosing && !OpenInterfaces().empty() &&
      IsMainForm()) {
    if (TShellMainInterface* main = LiveMainInterface()) {
      main->ShowInterface();
    }
  }
  fActivated = true;
  SetLiveRegions(fPolite, fAssertive);
}

void TMirelForm::FormClose(TCloseAction& action) {
  if (TShellInterface* interf = fInterf) {
    fInterf = nullptr;
    interf->SetForm(nullptr);
    interf->Close(false);
  }
  action = caFree;
  fActivated = false;
  if (!Library().Closing && !AnyInterfaceFormVisible()) {
    if (TShellMainInterface* main = LiveMainInterface()) {
      main->ShowInterface();
    }
  }
}

void TMirelForm::FormHide() {
  if (IsMainForm() || Library().Closing || AnyInterfaceFormVisible()) {
    return;
  }
  if (TShellMainInterface* main = LiveMainInterface()) {
    main->ShowInterface();
  }
}

void TMirelForm::FormCloseQuery(bool& canClose) {
  const TLibraryState& library = Library();
  if (!library.MainInterfaceClosing && library.GlobalsMade && SignedIn() && IsMainForm() &&
      platform::ui::Form::Visible() && !AppSetting(u"init", u"close_on_back", true)) {
    canClose = false;
    if (TShellMainInterface* main = LiveMainInterface()) {
      main->HideInterface();
    }
    return;
  }
  canClose = library.Closing || fInterf == nullptr || fInterf->Destroying();
  if (!canClose) {
    fInterf->Close(false);
  }
}

void TMirelForm::FormKeyDown(int& key, int modifiers) {
  if (key == VkShift || key == VkControl || key == VkMenu) {
    return;
  }
  if ((key == VkApps && modifiers == 0) || (key == VkF10 && modifiers == platform::ui::ScShift)) {
    if (ShowFocusedPopupMenu()) {
      key = 0;
      return;
    }
  }
  fEnterReleaseTaken = false;
  if (fInterf == nullptr) {
    return;
  }
  // A character typed into an edit is the edit's: a program's single-letter key (a game's R that
  // rolls, D that draws) would take letters out of a chat message and act on them.
  const platform::ui::Control* focused = FocusedControl();
  if (focused != nullptr && focused->Kind() == ControlKind::Edit &&
      (modifiers & (platform::ui::ScCtrl | platform::ui::ScAlt)) == 0 &&
      platform::ui::KeyCharacter(key, modifiers) >= 0x20) {
    return;
  }
  const int shortCut = key | modifiers;
  if (fInterf->ShortCut(shortCut, common::Utf8ToUtf16(platform::ui::ShortCutToText(shortCut)))) {
    key = 0;
    return;
  }
  if (key == platform::ui::VkReturn && modifiers == 0 && focused != nullptr &&
      focused->Kind() == ControlKind::CheckBox) {
    // Enter is the default button's, with the box as it is: the box would take the release that
    // follows as a click of its own and turn itself over after the button acted on it.
    if (platform::ui::PushButton* button = ShowingButton(true)) {
      key = 0;
      fEnterReleaseTaken = true;
      button->Click();
    }
    return;
  }
  if (key == platform::ui::VkEscape && modifiers == 0 && fEscapeCloses &&
      ShowingButton(false) == nullptr) {
    key = 0;
    Close();
  }
}

void TMirelForm::FormKeyUp(int& key) {
  if (key == platform::ui::VkReturn && fEnterReleaseTaken) {
    key = 0;
  }
  fEnterReleaseTaken = false;
}

platform::ui::PushButton* TMirelForm::ShowingButton(bool isDefault) const {
  for (platform::ui::Control* control : CreationOrder()) {
    auto* button = dynamic_cast<platform::ui::PushButton*>(control);
    if (button != nullptr && button->Showing() && button->Enabled() &&
        (isDefault ? button->Default : button->Cancel)) {
      return button;
    }
  }
  return nullptr;
}

void TMirelForm::FormResize() {
  const platform::ui::Rect bounds = Bounds();
  if (bounds.width != fOldWidth || bounds.height != fOldHeight) {
    if (fInterf != nullptr && fInterf->Initialized()) {
      fInterf->Relayout();
    }
    fOldWidth = bounds.width;
    fOldHeight = bounds.height;
  }
  if (AppSetting(u"init", u"auto_centering_windows", true)) {
    const platform::ui::Rect area = ShellSystem().WorkArea();
    SetBounds({std::max(0, (area.width - bounds.width) / 2),
               std::max(0, (area.height - bounds.height) / 2), bounds.width, bounds.height});
  }
}

void TMirelForm::BoundsChanged(platform::ui::Rect) {
  FormResize();
}

bool TMirelForm::ShowFocusedPopupMenu() {
  platform::ui::PopupMenu* menu = TControl::ContextMenuFor(*this);
  if (menu == nullptr) {
    return false;
  }
  const platform::ui::Control* focused = FocusedControl();
  const TScreenPlace at = focused != nullptr ? ScreenPlaceOf(*focused, *this)
                                             : TScreenPlace{Bounds().left, Bounds().top};
  menu->Popup(at.x, at.y);
  return true;
}

bool TMirelForm::formShortCut(int shortCut) {
  platform::ui::Control* focused = FocusedControl();
  if (focused == nullptr) {
    return false;
  }
  switch (focused->Kind()) {
  case ControlKind::ListView:
  case ControlKind::ListBox:
  case ControlKind::HostLayout:
  case ControlKind::PushButton:
  case ControlKind::ComboBox:
    break;
  default:
    return false;
  }
  platform::ui::PopupMenu* menu = TControl::NativePopupMenuOf(*focused);
  platform::ui::MenuItem* item = menu != nullptr ? menu->FindShortCut(shortCut) : nullptr;
  if (item == nullptr) {
    return false;
  }
  item->Click();
  return true;
}

bool TMirelForm::CMDialogKey(platform::ui::Control& focused, int key) {
  const bool layout = focused.Kind() == ControlKind::HostLayout;
  if (key == platform::ui::VkReturn) {
    // A toolkit button's own key handler has seen Enter already and left it: the default button.
    return layout;
  }
  const bool navigation =
      key == platform::ui::VkTab || (key >= platform::ui::VkEnd && key <= platform::ui::VkDown);
  return navigation && layout && static_cast<bool>(focused.OnKey);
}

void TMirelForm::EnsureWindow() {
  if (fWindow != nullptr) {
    return;
  }
#ifdef _WIN32
  // Under the system's own display the form's window there is the form's one window, whose
  // close and keys reach the form through the display: a second one beside it, empty, could be
  // closed while the other kept the client's loop running. Its handle is the system's own, as
  // this build's window system takes handles.
  if (const platform::ui::FormPeer* peer = Peer()) {
    fWindow = reinterpret_cast<platform::Hwnd>(peer->NativeHandle());
    fDisplayWindow = fWindow != nullptr;
    if (fDisplayWindow) {
      return;
    }
  }
#endif
  fWindow = platform::Windows().CreateHiddenWindow(
      Text(), [this](platform::Hwnd, std::uint32_t message, platform::WParam wParam,
                     platform::LParam) { return WindowMessage(message, wParam); });
}

platform::LResult TMirelForm::WindowMessage(std::uint32_t message, platform::WParam wParam) {
  const int key = static_cast<int>(wParam);
  switch (message) {
  case WmClose:
    Close();
    return 0;
  case platform::WmKeyDown:
  case platform::WmSysKeyDown: {
    const int modifiers = HeldModifiers();
    // The system's close command of a window.
    if (key == VkF4 && modifiers == platform::ui::ScAlt) {
      Close();
      return 0;
    }
    Key(key, platform::ui::KeyPhase::Down, modifiers);
    return 0;
  }
  case platform::WmKeyUp:
  case platform::WmSysKeyUp:
    Key(key, platform::ui::KeyPhase::Up, HeldModifiers());
    return 0;
  default:
    return 0;
  }
}

void TMirelForm::Show() {
  EnsureWindow();
  if (!platform::ui::Form::Visible()) {
    SetVisible(true);
    if (fWindow != nullptr && !fDisplayWindow) {
      platform::Windows().ShowWindow(fWindow, 5);
    }
    FormShow();
  }
  ShellSystem().BringToFront(*this);
  // The window on the display (where a display backend runs) follows: without it the client's
  // window stays off the screen and no screen reader finds it. Shown after the window is
  // brought to the front, it gives the keyboard focus to the focused control's own window, where
  // a screen reader reads it, rather than leaving it on the frame.
  platform::ui::Form::ShowWindow();
  Activate();
}

void TMirelForm::Hide() {
  if (!platform::ui::Form::Visible()) {
    return;
  }
  SetVisible(false);
  HideWindows();
  if (gActiveForm == this) {
    gActiveForm = nullptr;
    FormDeactivate();
    ActivateFormCameFrom();
  }
  FormHide();
}

void TMirelForm::ActivateFormCameFrom() {
  TMirelForm* back = std::exchange(fActivatedFrom, nullptr);
  if (back != nullptr && back != this && gActiveForm == nullptr &&
      std::find(gLiveForms.begin(), gLiveForms.end(), back) != gLiveForms.end() &&
      !back->fReleased && back->platform::ui::Form::Visible()) {
    back->Activate();
  }
}

void TMirelForm::HideWindows() {
  if (fWindow != nullptr && !fDisplayWindow) {
    platform::Windows().ShowWindow(fWindow, 0);
  }
  platform::ui::Form::HideWindow();
}

void TMirelForm::Activate() {
  if (gActiveForm == this) {
    return;
  }
  TMirelForm* previous = gActiveForm;
  if (previous != nullptr) {
    gActiveForm = nullptr;
    previous->FormDeactivate();
  }
  fActivatedFrom = previous;
  gActiveForm = this;
  FormActivate();
}

void TMirelForm::Close() {
  if (fReleased) {
    return;
  }
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    return;
  }
  TCloseAction action = caHide;
  FormClose(action);
  if (action == caHide) {
    Hide();
  }
  if (action == caFree) {
    // A window that goes is not hidden first: its hide handler does not run.
    SetVisible(false);
    HideWindows();
    if (gActiveForm == this) {
      gActiveForm = nullptr;
      ActivateFormCameFrom();
    }
    Release();
  }
}

void TMirelForm::Release() {
  if (fReleased) {
    return;
  }
  fReleased = true;
  platform::ui::UiRuntime* ui = ClientUi();
  if (ui == nullptr) {
    delete this;
    return;
  }
  // The form may be gone by the time the call runs: the client's end frees what is left.
  ui->Queue([handle = Handle()] { delete dynamic_cast<TMirelForm*>(ObjectOfHandle(handle)); });
}

void KeyboardBackAfterBox(TMirelForm* owner) {
  const auto showing = [](TMirelForm* form) {
    return form != nullptr &&
           std::find(gLiveForms.begin(), gLiveForms.end(), form) != gLiveForms.end() &&
           !form->fReleased && form->platform::ui::Form::Visible();
  };
  TMirelForm* back = showing(owner) ? owner : Library().MainForm;
  if (showing(back))
    back->Show();
}

void FreeLeftForms() {
  const std::vector<TMirelForm*> left = gLiveForms;
  for (TMirelForm* form : left) {
    form->fReleased = true;
  }
  for (TMirelForm* form : left) {
    delete form;
  }
}

void TMirelForm::Caption(const std::u16string& text) {
  SetText(common::Utf16ToUtf8(text));
}

std::u16string TMirelForm::Caption() const {
  return common::Utf8ToUtf16(Text());
}

void TMirelForm::SetFirstControl(TCustomControl* aValue) {
  fFirstControl = aValue;
  if (aValue != nullptr && aValue->Obj() != nullptr) {
    aValue->Obj()->SetFocus();
  }
}

} // namespace qev::client
