// The web view: the client's loader, the choice of engine, the creation routine that waits for
// the host window and the runtime, loading URLs and HTML, the engines' events, focus, sizing and
// a destruction that waits a bounded time for a browser still initialising.
#include "client/cross_controls/CC.webbrowser.h"

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/qevcontrols.h"
#include "client/cross_controls/text_manager.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"
#include "platform/ui/webview.h"

#include <condition_variable>
#include <mutex>

namespace qev::client {

namespace {

// The client's engines and their loader, from StartWebView2 on.
platform::ui::WebEngines* gEngines = nullptr;

constexpr std::u16string_view RuntimePagePrefix = u"edge-runtime.";
constexpr std::u16string_view RuntimePageFallback = u"edge-runtime.en";
// How long a page may take to become usable before HTML is loaded into it.
constexpr std::chrono::seconds DocumentReadyWait{5};
// The longest single wait while the UI thread's work is handled.
constexpr std::chrono::milliseconds ProcessStep{100};

bool IsUrl(std::u16string_view text) {
  return text.starts_with(u"http://") || text.starts_with(u"https://");
}

} // namespace

void StartWebView2(platform::ui::WebEngines& engines, const std::u16string& rootFolder) {
  gEngines = &engines;
  platform::ui::WebViewLoader& loader = engines.Loader();
  loader.CheckRuntimeFiles = true;
  loader.ShowMessageBox = false;
  loader.UserDataFolder = common::Utf16ToUtf8(rootFolder) + "/browser";
  loader.Start();
}

void StopWebView2() {
  // The engines go with the client's globals: nothing may reach them afterwards.
  gEngines = nullptr;
}

bool IsWebView2Ready() {
  return gEngines != nullptr && !gEngines->Loader().InitializationError();
}

TWebBrowser::TWebBrowser(TObject* aOwner, std::u16string aName, bool aFullFunctionality)
    : TControl(aOwner, aName), fFullFunctionality(aFullFunctionality) {
  platform::ui::Control& parent = WidgetNativeParent(aOwner, InvalidWebBrowserOwnerError);
  platform::ui::Form& form = parent.OwnerForm();
  auto& host = form.Add<TQevLayout>(parent);
  SetObj(&host);
  if (IsWebView2Ready())
    fBrowser = gEngines->MakeBrowser();
  if (fBrowser) {
    fWindowParent = &form.AddControl(host, platform::ui::ControlKind::HostLayout);
    fBrowser->DefaultContextMenusEnabled = false;
    fBrowser->DevToolsEnabled = false;
    fBrowser->HostObjectsAllowed = false;
    fBrowser->StatusBarEnabled = false;
    fBrowser->OnAcceleratorKeyPressed = [this](platform::ui::WebViewAcceleratorKey& key) {
      // The window's shortcuts work while a page has the focus; the page sees the key too.
      platform::ui::Form* window = Interf() ? Interf()->InterfForm() : nullptr;
      if (!window)
        return;
      const auto phase = key.LParam < 0 ? platform::ui::KeyPhase::Up : platform::ui::KeyPhase::Down;
      const int vk = key.VirtualKey;
      Interf()->Ui().Queue([window, vk, phase] { window->Key(vk, phase); });
    };
    fBrowser->OnMoveFocusRequested = [](platform::ui::WebViewMoveFocusReason reason,
                                        bool& handled) {
      // Tabbing out of the page's first or last element keeps the focus in the page.
      if (reason != platform::ui::WebViewMoveFocusReason::Programmatic)
        handled = true;
    };
    fBrowser->OnWindowCloseRequested = [this] { CloseRequested(); };
    fBrowser->OnCreated = [this] { fBrowser->SizeToParent(); };
    fBrowser->OnNavigationCompleted = [this] { QueueFocus(); };
    fBrowser->OnDOMContentLoaded = [this] { QueueFocus(); };
  } else {
    if (gEngines)
      fFallback = gEngines->MakeDocumentBrowser(host);
    else if (Interf())
      fFallback = std::make_unique<platform::ui::HeadlessDocument>(Interf()->Ui());
    if (fFallback) {
      fFallback->OnDocumentComplete = [this] { PageLoaded(); };
      fFallback->OnNavigateError = [this] { PageNotLoaded(); };
      fFallback->OnWindowClosing = [this](bool& cancel) {
        cancel = true;
        CloseRequested();
      };
      fFallback->OnScriptError = [](bool& handled) { handled = true; };
      fFallback->OnProgressChange = [] {};
      fFallback->InternetExplorerOnly = true;
      fFallback->FullScreen = false;
      fFallback->Offline = true;
      fFallback->Silent = true;
    }
  }
  host.OnClick = [this](platform::ui::Control&) { objClick(); };
  PlaceWidgetRelative(*this);
  TCustomControl::SetParent(&parent);
  if (fBrowser) {
    if (!host.Parent() || !gEngines->Loader().Initialized())
      QueueCreation();
    else
      fBrowserCreated = fBrowser->CreateBrowser(*fWindowParent);
  }
}

TWebBrowser::~TWebBrowser() {
  if (fCreationTimer && Interf())
    Interf()->Ui().KillTimer(fCreationTimer);
  fCreationTimer = 0;
  StopWatch();
  if (Interf())
    Interf()->Ui().RemoveQueued(&fFocusTag);
  if (fBrowser) {
    // The browser may not be freed while it initialises; a browser that never finishes is
    // given up after a bounded wait.
    if (fBrowserCreated && Interf() && !Interf()->ClientClosing())
      ProcessUntil([this] { return fBrowser->Initialized(); }, WebViewInitialisationWait);
    fBrowser.reset();
    if (fWindowParent)
      fWindowParent->OwnerForm().Destroy(*fWindowParent);
    fWindowParent = nullptr;
  }
  fFallback.reset();
  if (Obj())
    Obj()->OnClick = nullptr;
}

bool TWebBrowser::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TWebBrowser") || TControl::InheritsFrom(className);
}

bool TWebBrowser::ProcessUntil(const std::function<bool()>& done, platform::Duration bound) {
  platform::ui::UiRuntime& ui = Interf()->Ui();
  platform::Clock& clock = ui.GetClock();
  const platform::TimePoint deadline = clock.Now() + bound;
  std::mutex mutex;
  std::condition_variable wake;
  for (;;) {
    ui.ProcessMessages();
    if (done())
      return true;
    const platform::TimePoint now = clock.Now();
    if (now >= deadline)
      return false;
    std::unique_lock lock(mutex);
    clock.WaitUntil(lock, wake, std::min<platform::TimePoint>(now + ProcessStep, deadline));
  }
}

bool TWebBrowser::RuntimeReady() const {
  return Obj() && Obj()->Parent() && fBrowserCreated && fBrowser->Initialized();
}

void TWebBrowser::QueueCreation() {
  if (!Interf() || fCreationTimer)
    return;
  fCreationTimer = Interf()->Ui().SetTimer(WebViewRetryInterval, [this] { CreationRoutine(); });
}

void TWebBrowser::CreationRoutine() {
  if (fCreationTimer && Interf())
    Interf()->Ui().KillTimer(fCreationTimer);
  fCreationTimer = 0;
  if (!gEngines)
    return; // the client's engines are gone: there is nothing to create the browser with
  if (Obj() && Obj()->Parent() && gEngines->Loader().Initialized() &&
      (fBrowserCreated || fBrowser->CreateBrowser(*fWindowParent))) {
    fBrowserCreated = true;
    if (fBrowser->Initialized()) {
      if (!fPendingHtml.empty())
        fBrowser->NavigateToString(std::exchange(fPendingHtml, {}));
      return;
    }
  }
  QueueCreation();
}

std::string TWebBrowser::HtmlOf(const std::u16string& data) const {
  TTextManager* texts = Interf() ? Interf()->InterfTexts() : nullptr;
  if (texts && texts->Exists(data)) {
    const bool prefix = texts->fDataPrefix;
    texts->fDataPrefix = false;
    const std::u16string text = texts->items(data).GetText();
    texts->fDataPrefix = prefix;
    return common::Utf16ToUtf8(text);
  }
  return common::Utf16ToUtf8(data);
}

void TWebBrowser::Load(const std::u16string& aData) {
  std::u16string data = aData;
  if (fFullFunctionality && !fBrowser) {
    TTextManager* texts = Interf() ? Interf()->InterfTexts() : nullptr;
    const std::u16string ownLanguage =
        std::u16string(RuntimePagePrefix) + (Interf() ? Interf()->LanguageId() : u"en");
    data = texts && texts->Exists(ownLanguage) ? ownLanguage : std::u16string(RuntimePageFallback);
  }
  if (data.empty())
    return;
  if (fBrowser) {
    if (IsUrl(data)) {
      if (RuntimeReady())
        fBrowser->Navigate(common::Utf16ToUtf8(data));
      else
        fBrowser->DefaultURL = common::Utf16ToUtf8(data);
      return;
    }
    fBrowser->SetOffline(true);
    std::string html = HtmlOf(data);
    if (RuntimeReady()) {
      fBrowser->NavigateToString(html);
    } else {
      fPendingHtml = std::move(html);
      CreationRoutine();
    }
    return;
  }
  if (!fFallback)
    return;
  if (IsUrl(data)) {
    WatchLoad();
    fFallback->Navigate(common::Utf16ToUtf8(data));
    return;
  }
  WatchLoad();
  fFallback->NavigateBlank();
  if (Interf() &&
      !ProcessUntil([this] { return fFallback->ReadyState() > platform::ui::ReadyStateLoaded; },
                    DocumentReadyWait)) {
    // The blank page never became usable: there is no document to load the text into.
    PageNotLoaded();
    return;
  }
  WatchLoad();
  fFallback->LoadFromStream(HtmlOf(data));
}

void TWebBrowser::WatchLoad() {
  StopWatch();
  fFailureTold = false;
  if (!Interf())
    return;
  fLoadTimer = Interf()->Ui().SetTimer(PageLoadWait, [this] {
    // A page that became usable meanwhile counts as loaded, whether or not its engine said so.
    if (fFallback && fFallback->ReadyState() > platform::ui::ReadyStateLoaded)
      PageLoaded();
    else
      PageNotLoaded();
  });
}

void TWebBrowser::StopWatch() {
  if (fLoadTimer && Interf())
    Interf()->Ui().KillTimer(fLoadTimer);
  fLoadTimer = 0;
}

void TWebBrowser::PageLoaded() {
  StopWatch();
  QueueFocus();
}

void TWebBrowser::PageNotLoaded() {
  StopWatch();
  // Once per page: an engine may report its error and then stay loading past the wait.
  if (fFailureTold || !Interf())
    return;
  fFailureTold = true;
  // Spoken through the user's screen reader and shown in the window's status line.
  Interf()->Announcement(PageNotLoadedText, 0, true);
}

void TWebBrowser::QueueFocus() {
  if (Interf())
    Interf()->Ui().Queue([this] { setFocus(); }, &fFocusTag);
}

void TWebBrowser::CloseRequested() {
  TControlInterf* interf = Interf();
  if (!interf)
    return;
  bool canClose = true;
  const bool asked = interf->CloseQuery(canClose);
  if (!asked || canClose)
    interf->Close(false);
}

void TWebBrowser::setFocus() {
  if (Interf())
    Interf()->Ui().RemoveQueued(&fFocusTag);
  TControl::setFocus();
  // The page's place takes the window's focus, where a screen reader follows the user; the
  // engine then gives the page the focus inside it.
  WidgetSetFocus(*this);
  if (fBrowser) {
    if (fBrowserCreated && fBrowser->Initialized())
      fBrowser->SetFocus();
  } else if (fFallback && fFallback->CanFocus() &&
             fFallback->ReadyState() > platform::ui::ReadyStateLoaded && Interf() &&
             Interf()->interfInitialized() && !Interf()->Destroyed()) {
    fFallback->FocusDocumentWindow();
  }
}

bool TWebBrowser::UpdateBounds() {
  const bool placed = TControl::UpdateBounds();
  const platform::ui::Rect host = Obj()->Bounds();
  const platform::ui::Rect filling{0, 0, host.width, host.height};
  if (fBrowser) {
    if (fWindowParent)
      fWindowParent->SetBounds(filling);
    if (fBrowser->Initialized())
      fBrowser->SizeToParent();
  } else if (fFallback) {
    fFallback->SetBounds(filling);
  }
  return placed;
}

TMenuItemList* TWebBrowser::Menu() {
  // The page's keys and mouse stay its own: no hooks and no click timer.
  return WidgetMenuItems(*this);
}

void RegisterWebBrowserScript(THtScriptParser& engine) {
  RegisterScriptClass<TWebBrowser, TControl>(u"TWebBrowser", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     return std::make_unique<TWebBrowser>(owner, std::move(name));
                   })
      .Method(u"setFocus()", [](TWebBrowser& w) { w.setFocus(); })
      .Method(u"Menu(): TMenuItemList", [](TWebBrowser& w) { return w.Menu(); })
      .Method(u"Load(aData: String)", [](TWebBrowser& w, std::u16string data) { w.Load(data); });
  RegisterScriptClass<TContainer, TControl>(u"TContainer", engine)
      .Method(u"addWebBrowser(aName: String=''; aContent: String=''; aFullFunctionality: "
              u"Boolean=false; aMinWidth: Integer=0; aMinHeight: Integer=0): TWebBrowser",
              [](TContainer& c, std::u16string name, std::u16string content, bool full,
                 int32_t minWidth, int32_t minHeight) -> TWebBrowser* {
                auto made = std::make_unique<TWebBrowser>(&c, std::move(name), full);
                if (minHeight > 0)
                  made->SetMinHeight(minHeight);
                if (minWidth > 0)
                  made->SetMinWidth(minWidth);
                TWebBrowser& view = AppendWidget(c, std::move(made));
                if (!content.empty())
                  view.Load(content);
                return &view;
              });
}

} // namespace qev::client
