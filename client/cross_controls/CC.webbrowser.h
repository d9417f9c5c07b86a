// The web view: web pages and HTML texts inside a client window, over the runtime engine when it
// started, else over the system's document engine, where a page that asked for full
// functionality is replaced by the built-in page that asks the user to install the runtime.
// Requests made before the runtime's browser exists are held (the default URL, the pending HTML)
// and carried out once it is initialised.
#pragma once

#include "client/cross_controls/CC.control.h"
#include "platform/ui/runtime.h"

#include <memory>
#include <string>

namespace qev::platform::ui {
class DocumentBrowser;
class WebEngines;
class WebViewBrowser;
} // namespace qev::platform::ui

namespace qev::client {

inline constexpr const char16_t* InvalidWebBrowserOwnerError =
    u"Invalid aOwner parameter for TWebBrowser constructor!";
// How long the creation routine waits between its tries.
inline constexpr std::chrono::milliseconds WebViewRetryInterval{10};
// How long a web view being freed waits for a browser whose creation started and never ended.
inline constexpr std::chrono::seconds WebViewInitialisationWait{5};
// How long the document engine's page may take to complete before the user is told that it did
// not load (a control that renders nothing leaves it loading for ever).
inline constexpr std::chrono::seconds PageLoadWait{10};
// The language text the user is told then.
inline constexpr const char16_t* PageNotLoadedText = u"page_not_loaded";

// Creates and starts the client's runtime loader over `engines` (owned by the client's globals),
// its user data in the folder "browser" of `rootFolder`; once, at the client's start.
void StartWebView2(platform::ui::WebEngines& engines, const std::u16string& rootFolder);
// The end counterpart: web views made afterwards run the document engine.
void StopWebView2();
// The loader started without an initialisation error.
bool IsWebView2Ready();

class TWebBrowser : public TControl {
public:
  TWebBrowser(TObject* aOwner, std::u16string aName, bool aFullFunctionality = false);
  ~TWebBrowser() override;
  std::u16string ClassName() const override { return u"TWebBrowser"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void setFocus() override;
  bool UpdateBounds() override;
  TMenuItemList* Menu() override;

  // A URL (http:// or https://, as written) is navigated to; any other text is HTML, or the name
  // of a text of the interface's store holding it. Empty does nothing.
  void Load(const std::u16string& aData);

  bool FullFunctionality() const { return fFullFunctionality; }
  bool UsesRuntime() const { return fBrowser != nullptr; }
  bool BrowserCreated() const { return fBrowserCreated; }
  const std::string& PendingHtml() const { return fPendingHtml; }
  platform::ui::WebViewBrowser* Browser() const { return fBrowser.get(); }
  platform::ui::DocumentBrowser* FallbackBrowser() const { return fFallback.get(); }
  platform::ui::Control* WindowParent() const { return fWindowParent; }

private:
  void CreationRoutine();
  void QueueCreation();
  bool RuntimeReady() const;
  void QueueFocus();
  // The document engine's page: watched from its navigation on, done when it completes, failed
  // when the engine says so or when it has not completed in PageLoadWait.
  void WatchLoad();
  void PageLoaded();
  void PageNotLoaded();
  void StopWatch();
  void CloseRequested();
  std::string HtmlOf(const std::u16string& data) const;
  // Handles the UI thread's work until `done` holds or `bound` passes on the clock.
  bool ProcessUntil(const std::function<bool()>& done, platform::Duration bound);

  bool fFullFunctionality;
  bool fBrowserCreated = false;
  platform::ui::Control* fWindowParent = nullptr;
  std::unique_ptr<platform::ui::WebViewBrowser> fBrowser;
  std::unique_ptr<platform::ui::DocumentBrowser> fFallback;
  std::string fPendingHtml;
  platform::ui::UiRuntime::TimerId fCreationTimer = 0;
  platform::ui::UiRuntime::TimerId fLoadTimer = 0;
  bool fFailureTold = false; // the user heard that the current page did not load
  char fFocusTag = 0; // names this view's queued setFocus calls
};

// Registers TWebBrowser and addWebBrowser on the container.
void RegisterWebBrowserScript(THtScriptParser& engine);

} // namespace qev::client
