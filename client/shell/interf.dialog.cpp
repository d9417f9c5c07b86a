#include "client/shell/interf.dialog.h"

#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.system.h"
#include "common/filebytes.h"
#include "client/cross_controls/speech_manager.h"
#include "client/cross_controls/uplatform.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/shell/dialog.h"
#include "common/utf.h"
#include "platform/ui/menus.h"

#include <charconv>
#include <filesystem>

namespace qev::client {

namespace {

bool DialogFileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// A setting read as the settings files' Booleans are: a whole number, true unless 0; anything
// else is the fallback.
bool DialogIniBool(const std::optional<std::u16string>& text, bool fallback) {
  if (!text)
    return fallback;
  const std::string value = common::Utf16ToUtf8(TrimStr(*text));
  long long number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc{} || end != value.data() + value.size() || value.empty())
    return fallback;
  return number != 0;
}

} // namespace

TDialogInterf::TDialogInterf(const std::u16string& aName, TCustomInterf* aReplaced, int aCount,
                             const TVariantDynArray& aParams, TObject* aParent,
                             TDialogForm& aForm)
    : TGuiInterf(aForm, std::u16string(DialogIdPrefix) + aName,
                 aParent != nullptr ? aParent : &aForm) {
  std::u16string name = aName;
  if (!name.empty() && name.front() == u'@') {
    name.erase(0, 1);
    fDev = std::make_unique<TDialogDev>(this, name);
  }
  std::vector<std::u16string> texts;
  SetParamsKey(BuildParamsKey(aParams, aCount, &texts));
  fparams = aParams;
  SetReplacedInterface(dynamic_cast<TGuiInterf*>(aReplaced));

  std::u16string validator(NoDigest);
  if (fDev) {
    if (!fDev->Load()) {
      // A package that cannot be read (or would be read from outside the development folder)
      // has nothing to run.
      Close(false);
      return;
    }
    // The package is there: the window is prepared and its program compiled in the next steps.
    SetICS(icsDownloaded);
  } else if (DialogFileExists(Packages().CacheFile(InterfIDStr(), u"cin"))) {
    // The data cache of a dialog with parameters is named after its unique id, and so is the
    // marker that keeps its data out of the cache.
    const bool dataCached = DialogFileExists(DataCacheMarker()) ||
                            DialogFileExists(Packages().CacheFile(uniqueID(), u"cda"));
    if (!dataCacheEnabled() || dataCached)
      validator = Packages().LoadCachedPackage(u"main");
  }

  TVariantDynArray textParams;
  textParams.reserve(texts.size());
  for (std::u16string& text : texts)
    textParams.emplace_back(std::move(text));
  const bool sent = SendPackageRequest(textParams, validator);
  SetIWM(iwmOnline);

  platform::ui::StatusBar& bar = aForm.statusBar();
  bar.OnMouse = [this](platform::ui::Control&, const platform::ui::MouseEvent& event) {
    if (event.action == platform::ui::MouseAction::Down)
      StatusBarMouseDown(true);
    else if (event.action == platform::ui::MouseAction::Up)
      StatusBarMouseUp();
  };

  // Nothing will come: no request went out and nothing usable is cached. The dialog would wait
  // unseen in the open-interface list for ever.
  if (!sent && !fDev && validator == NoDigest)
    Close(false);
}

TDialogInterf::~TDialogInterf() {
  // A dialog that replaces this one on the form has set its own.
  if (TDialogForm* form = DialogForm(); form != nullptr && !Replacing())
    form->statusBar().OnMouse = nullptr;
}

bool TDialogInterf::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TDialogInterf") || TGuiInterf::InheritsFrom(className);
}

TDialogForm* TDialogInterf::DialogForm() const {
  return dynamic_cast<TDialogForm*>(fForm);
}

std::filesystem::path TDialogInterf::DataCacheMarker() {
  return Packages().CacheFile(uniqueID(), u"ncd");
}

void TDialogInterf::SetDevelopmentMenu(TMenuItemList* menu) {
  if (fDev)
    fDev->SetMenu(menu);
}

std::u16string TDialogInterf::RequestPath() const {
  // A development dialog asks under its package name, without the "@"; every other the way all
  // windows do.
  return fDev ? InterfaceRequestPath(std::u16string(DialogIdPrefix) + fDev->Name())
              : TGuiInterf::RequestPath();
}

// --- The window -----------------------------------------------------------------------------

void TDialogInterf::PrepareWindow() {
  TGuiInterf::PrepareWindow();
  if (!fDev) {
    const bool flag = dataCacheEnabled();
    const bool setting = DialogIniBool(WindowSettings().ReadString(u"interface", u"cachedata"), flag);
    const std::filesystem::path marker = DataCacheMarker();
    const bool markerExists = DialogFileExists(marker);
    if (setting && markerExists) {
      std::error_code ignored;
      std::filesystem::remove(marker, ignored);
    }
    if (setting != flag) {
      if (!setting && !markerExists) {
        std::error_code ignored;
        std::filesystem::create_directories(marker.parent_path(), ignored);
        if (!common::WriteFileReplacing(marker, {}).Error.empty())
          WriteLog(InterfIDStr() + u": the data cache marker could not be written.");
      }
      SetdataCacheEnabled(setting);
    }
  }
  // A package without the program to run has nothing to show.
  if (!LoadSource(scriptName(), false))
    Close(false);
}

void TDialogInterf::BindScriptGlobals(THtScriptParser& aParser) {
  aParser.SetObj(u"self", this);
  TGuiInterf::BindScriptGlobals(aParser);
}

TMenuItemList* TDialogInterf::Menu() {
  return &WindowMenu().Items();
}

void TDialogInterf::CreateAnnounceMenu() {
  TGuiInterf::CreateAnnounceMenu();
  TMenuItemList* announce = AnnounceMenu();
  if (announce == nullptr)
    return;
  TMenuItem* item = announce->addItem(u"announce_statusbar", u"f2", true, false);
  if (platform::ui::Action* action = item->NativeAction()) {
    // Speaks the status line after the key's own message, as a menu command's click runs.
    action->OnExecute = [this](platform::ui::Action&) {
      Ui().Queue([this] { Announcement(u"", 0, false); }, this);
    };
  }
}

// --- The status line ------------------------------------------------------------------------

std::u16string TDialogInterf::statusBar() const {
  TDialogForm* form = DialogForm();
  return form != nullptr ? form->StatusText() : std::u16string();
}

void TDialogInterf::SetStatusText(const std::u16string& text) {
  TDialogForm* form = DialogForm();
  if (form == nullptr)
    return;
  const bool visible = form->ShowStatusText(text);
  if (TMenuItemList* announce = AnnounceMenu(); announce != nullptr && TPlatform().isDeskTop())
    announce->SetVisible(visible || announce->Count() > 1);
}

void TDialogInterf::Announcement(const std::u16string& aText, int32_t aLifetime,
                                 bool /*aInterupt*/) {
  const auto packed = static_cast<uint32_t>(aLifetime);
  const auto shown = static_cast<int32_t>(packed & 0xFFFF);
  const auto delay = static_cast<int32_t>(packed >> 16);
  if (shown != 0) {
    if (!fStatusSaved) {
      SetPendingAnnouncement(statusBar());
      fStatusSaved = true;
    }
    startAnnouncementTimer(shown + delay);
  }
  const std::u16string text = aText.empty() ? statusBar() : Translate(aText);
  if (text.empty())
    return;
  if (!Muted())
    if (TSpeech* speech = ClientSpeech()) {
      speech->Cancel();
      speech->Text(text, false, delay);
    }
  SetStatusText(text);
}

void TDialogInterf::clearAnnouncement() {
  if (fStatusSaved) {
    fStatusSaved = false;
    SetStatusText(PendingAnnouncement());
  }
  TGuiInterf::clearAnnouncement();
}

// --- Script ---------------------------------------------------------------------------------

void RegisterDialogInterfScript(THtScriptParser& engine) {
  RegisterScriptClass<TDialogInterf, TGuiInterf>(u"TDialogInterf", engine)
      .Constructor(u"Create()",
                   []() -> std::unique_ptr<TDialogInterf> {
                     RaiseScriptError(u"TDialogInterf: dialogs are opened by the main window");
                   })
      .Method(u"Announcement(aText: String=''; aLifetime: integer=0; aInterupt: Boolean=false)",
              [](TDialogInterf& interf, std::u16string text, int32_t lifetime, bool interrupt) {
                interf.Announcement(text, lifetime, interrupt);
              })
      .Method(u"Menu(): TMenuItemList",
              [](TDialogInterf& interf) -> TObject* { return interf.Menu(); })
      .Property(u"statusBar", u"string",
                [](TDialogInterf& interf) { return interf.statusBar(); });
}

} // namespace qev::client
