// The main window (main.h): its designed parts, the start and end of the globals, the message
// loop, the status bar's click, and the browser-emulation value of the host program.
#include "client/shell/main.h"

#include "client/cross_controls/CC.checkbox.h"
#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/audio_recorder.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/cross_controls/msa.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.h"
#include "client/services/funcs.lookups.h"
#include "client/services/lang.h"
#include "client/services/userinfo.h"
#include "client/shell/glob.h"
#include "client/shell/glob.session.h"
#include "client/shell/glob.system.h"
#include "common/utf.h"
#include "platform/files.h"

namespace qev::client {

namespace {

constexpr int StatusBarHeight = 23;
constexpr int ModalResultCancel = 2;

// Whether a Boolean parameter of the settings holds.
bool ParamOn(std::u16string_view section, std::u16string_view name) {
  return AppSetting(section, name, false);
}

// A parameter that cannot be found reads as 0, so for speech_mode a missing parameter counts as
// mode 0 in the checks below.
int32_t ParamInt(std::u16string_view section, std::u16string_view name) {
  TConfigParam* param = FindAppParam(section, name);
  return param != nullptr ? param->GetValue().AsInteger() : 0;
}

// The settings control of a parameter while the settings window shows it.
TCustomControl* ShownControl(std::u16string_view section, std::u16string_view name) {
  TConfigParam* param = FindAppParam(section, name);
  return param != nullptr ? dynamic_cast<TCustomControl*>(param->getControl()) : nullptr;
}

// Does nothing while the parameter has no control on screen. The display handlers further down
// apply the same conditions when a control is handed to them, so a change made meanwhile is not
// lost.
void EnableShown(std::u16string_view section, std::u16string_view name, bool enabled) {
  if (TCustomControl* control = ShownControl(section, name)) {
    control->SetEnabled(enabled);
  }
}

} // namespace

// The status bar and the main panel are made, and the form entered in Library(), before FormCreate
// runs, because FormCreate already uses the status bar and hands the form to InitGlobals.
TMainForm::TMainForm(TObject* aOwner) : TMirelForm(aOwner, true) {
  SetBounds({0, 0, 176, 394});
  SetFontSize(9); // Segoe UI of 12 pixels
  fStatusBar = &Add<TStatusBar>(*this);
  fStatusBar->SetBounds({0, 367, 176, 27});
  fStatusBar->SetPanelWidths({50, 50, 50});
  fStatusBar->OnMouse = [this](platform::ui::Control&, const platform::ui::MouseEvent& event) {
    if (event.action == platform::ui::MouseAction::Up) {
      statusBarClick(event.x);
    }
  };
  fMainPanel = &AddControl(*this, platform::ui::ControlKind::HostLayout);
  fMainPanel->SetBounds({0, 0, 136, 367});
  Library().MainForm = this;
  FormCreate();
}

TMainForm::~TMainForm() {
  // A loop that ended without the close (an error, a quit of the host) leaves the globals made.
  if (Library().GlobalsMade) {
    // RunClient destroys the form before it makes its own DoneGlobals call, so on such an exit the
    // globals end here, while the form still exists.
    DoneGlobals();
  }
  // Only the form that is registered clears the entry; another instance leaves it alone.
  if (Library().MainForm == this) {
    Library().MainForm = nullptr;
  }
}

void TMainForm::FormCreate() {
  fStatusBar->SetFontSize(4);
  fFriendList = fDialogList = fNotificationList = fGameList = nullptr;
  // An exception from here leaves the constructor, so the destructor never runs; RunClient then
  // catches it, ends the globals and clears Library().MainForm itself.
  InitGlobals(*this);
  Localize();
  MakeLiveRegions();
  try {
    SetBrowserEmulation();
  } catch (...) {
    // The embedded browser then renders in its older mode; the client works without it.
  }
}

void TMainForm::BeginFormUpdate() {
  TMirelForm::BeginFormUpdate();
  // Hidden inside the base class's update and shown again before that update ends: EndFormUpdate
  // undoes the two steps in reverse order.
  fMainPanel->SetVisible(false);
}

void TMainForm::EndFormUpdate() {
  fMainPanel->SetVisible(true);
  TMirelForm::EndFormUpdate();
}

void TMainForm::Realign() {
  TMirelForm::Realign();
  const platform::ui::Rect client = Bounds();
  // The panel takes what the status bar leaves: a client area of 176 by 394 gives a panel 371 high
  // and the bar at y = 371, replacing the heights set in the constructor.
  fMainPanel->SetBounds({0, 0, client.width, client.height - StatusBarHeight});
  fStatusBar->SetBounds({0, client.height - StatusBarHeight, client.width, StatusBarHeight});
}

void TMainForm::FormShow() {
  // Set first, so that whatever RunPendingReady runs already finds the form marked as showing.
  fShowing = true;
  if (TShellInterface* interf = Interf()) {
    interf->RunPendingReady();
  }
}

void TMainForm::FormHide() {
  fShowing = false;
  TMirelForm::FormHide();
}

void TMainForm::FormClose(TCloseAction& action) {
  // The form is hidden and not freed, since RunClient owns it and destroys it after the loop.
  action = caHide;
  if (TShellInterface* interf = Interf()) {
    // Both directions of the link are cut before DoneGlobals, so form and interface no longer
    // reach each other during the teardown. The local pointer is needed because the form forgets
    // the interface first.
    setInterf(nullptr);
    interf->SetForm(nullptr);
  }
  // A result other than 0 is what ends the modal loop that RunAndShow entered.
  SetModalResult(ModalResultCancel);
  DoneGlobals();
}

void TMainForm::RunAndShow() {
  // A result left from an earlier close would end the new loop at once. Without a runtime there is
  // no loop and the call simply returns.
  SetModalResult(0);
  if (platform::ui::UiRuntime* ui = ClientUi()) {
    ui->RunModal(*this);
  }
}

// An attached interface decides the title, and is laid out again only once it is initialised; the
// application's own title is used only when there is none.
void TMainForm::Localize() {
  if (TShellInterface* interf = Interf()) {
    interf->TitleUpdate();
    if (interf->Initialized()) {
      interf->Relayout();
    }
    return;
  }
  Caption(GetAppTitle(ShellClientContext()));
}

void TMainForm::statusBarClick(int x) {
  if (TShellInterface* interf = Interf()) {
    interf->StatusBarClick(fStatusBar->PanelAt(x));
  }
}

// --- The settings' handlers ------------------------------------------------------------------

void TMainForm::doOfflineChanged(TConfigParam& param) {
  if (!Library().GlobalsMade) {
    return;
  }
  TShellMainInterface* main = LiveMainInterface();
  if (main == nullptr) {
    ShellSystem().Beep();
    return;
  }
  if (param.GetValue().AsBoolean()) {
    // The ID is set before the offline screen starts, so the screen's start already finds it.
    // Switching back to the login screen does not touch it here.
    if (TUser* me = Globals().Me.get()) {
      me->SetID(1);
    }
    main->StartScreen(u"offline");
    return;
  }
  main->StartScreen(u"login");
}

void TMainForm::doLanguageChanged(TConfigParam& param) {
  if (!Library().GlobalsMade || !Globals().Lang) {
    return;
  }
  TCustomLang& lang = *Globals().Lang;
  // The selection comes first: the ID read after it is that of the new language, and goes to both
  // the global code and the user.
  lang.SelectLanguage(param.GetValue().AsInteger());
  CurrentLanguageCode = lang.ID();
  if (TUser* me = Globals().Me.get()) {
    me->SetLang(lang.ID());
  }
}

void TMainForm::doAudioOutChanged(TConfigParam&) {
  if (TShellMainInterface* main = LiveMainInterface()) {
    main->ApplyAudio();
  }
}

void TMainForm::doAudioInVolumeChanged(TConfigParam& param) {
  if (Library().GlobalsMade && Globals().Recorder) {
    Globals().Recorder->SetVolume(static_cast<float>(param.GetValue().AsDouble()));
  }
}

void TMainForm::doNothing(TConfigParam&) {}

void TMainForm::doNothingDisplay(TConfigParam&, TObject&) {}

void TMainForm::doHostChanged(TConfigParam& param) {
  std::u16string host = TrimStr(param.GetValue().ToText());
  // The text is trimmed before the test, so a value of blanks alone also falls back to the
  // built-in host, the same value RegisterUnits sets at first.
  GetScriptGlobal().SetConst(
      u"_host", Variant(host.empty() ? std::u16string(BuiltInHostName) : std::move(host)));
}

void TMainForm::doBlindModeChanged(TConfigParam& param) {
  // jfw_hwnd needs both blind mode and speech mode 0: with blind mode on and mode 2, speech_mode
  // is enabled and jfw_hwnd disabled. doSpeechModeChanged and doJfwHwndDisplay apply the same
  // condition, so the three must change together.
  const bool blind = param.GetValue().AsBoolean();
  EnableShown(u"accessibility", u"speech_mode", blind);
  EnableShown(u"accessibility", u"jfw_hwnd",
              blind && ParamInt(u"accessibility", u"speech_mode") == 0);
}

void TMainForm::doSpeechModeChanged(TConfigParam& param) {
  const int32_t mode = param.GetValue().AsInteger();
  EnableShown(u"accessibility", u"jfw_hwnd", mode == 0 && ParamOn(u"accessibility", u"blind_mode"));
  // Modes 1 and 2 pass through; everything else, 0 included, becomes 3. This happens whether or
  // not blind mode is on.
  SpeechSetMode(mode == 1 ? 1 : mode == 2 ? 2 : 3);
}

void TMainForm::doSpeechModeDisplay(TConfigParam&, TObject& control) {
  auto* container = dynamic_cast<TContainer*>(&control);
  if (container == nullptr) {
    return;
  }
  // Only the first direct child that is a combo box is switched; the container and its other
  // children keep their state.
  for (int i = 0; i < container->Count(); ++i) {
    TCustomControl* child = container->Child(i);
    if (child->ClassName() == u"TComboBox") {
      child->SetEnabled(ParamOn(u"accessibility", u"blind_mode"));
      return;
    }
  }
}

void TMainForm::doJfwHwndDisplay(TConfigParam&, TObject& control) {
  if (auto* shown = dynamic_cast<TCustomControl*>(&control)) {
    shown->SetEnabled(ParamOn(u"accessibility", u"blind_mode") &&
                      ParamInt(u"accessibility", u"speech_mode") == 0);
  }
}

void TMainForm::doDevelopmentPathChanged(TConfigParam& param) {
  const std::u16string path = param.GetValue().ToText();
  if (path.empty()) {
    // An empty path is ignored, and TDirs.Dev keeps its previous folder.
    return;
  }
  TDirs.Dev = path;
  if (auto* edit = dynamic_cast<TTextEdit*>(param.getControl())) {
    edit->SetText(path);
  }
}

void TMainForm::doBetAllowedDisplay(TConfigParam&, TObject& control) {
  auto* shown = dynamic_cast<TCustomControl*>(&control);
  if (shown == nullptr) {
    return;
  }
  TShellMainInterface* main = LiveMainInterface();
  // Without a live main interface bets count as not allowed.
  const bool allowed = main != nullptr && main->BetsAllowed();
  shown->SetEnabled(allowed);
  // Disabling alone would leave a ticked box ticked, so it is cleared too. When bets are allowed,
  // the tick is left as it was.
  if (!allowed) {
    if (auto* box = dynamic_cast<TCheckBox*>(shown)) {
      box->SetChecked(false);
    }
  }
}

// --- The browser emulation -------------------------------------------------------------------

void SetBrowserEmulation() {
  platform::UserRegistry* registry =
      ShellSystem().Registry(TRegistryHive::CurrentUser, TRegistryView::Default);
  if (registry == nullptr) {
    return;
  }
  const std::string key =
      "SOFTWARE\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION\\";
  std::string program = platform::ProgramFile();
  // The value is named after the running program's file without its folder, so "C:\Apps\host.exe"
  // gives "host.exe". As the client is a library, that is the host's file.
  const std::size_t slash = program.find_last_of("/\\");
  if (slash != std::string::npos) {
    program.erase(0, slash + 1);
  }
  if (program.empty() || !registry->OpenOrCreateKey(key)) {
    return;
  }
  // Written only when the stored value differs, so later starts leave the registry untouched.
  if (registry->ReadInteger(key, program) != BrowserEmulationMode) {
    registry->WriteInteger(key, program, BrowserEmulationMode);
  }
}

} // namespace qev::client
