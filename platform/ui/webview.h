// The two web engines a web view can run, as the client sees them. The runtime engine is made of
// a client-wide loader and a browser per view, created in a window of its host once the
// runtime's environment is ready; it navigates to URLs and HTML texts, holds a default URL for
// the moment it exists, can be switched offline and reports keys, focus moves, close requests and
// loading. The document engine is the system's older browser control: it navigates, loads a
// document from a stream once its ready state says it is interactive, and reports the document
// complete, the window closing and script errors.
//
// Without a display `HeadlessWebEngines` reports the runtime missing and gives a document engine
// that keeps what it was given (URLs, the loaded HTML) without showing it, which is what the
// toolkit's behaviour around the engines needs; a display backend may bring a real runtime
// engine (MakeWebEngines).
#pragma once

#include "platform/ui/controls.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qev::platform::ui {

class UiRuntime;

// The runtime engine's loader, one for the client.
class WebViewLoader {
public:
  virtual ~WebViewLoader() = default;
  std::string UserDataFolder;
  bool CheckRuntimeFiles = false;
  bool ShowMessageBox = true;
  // Starts the runtime; what went wrong is kept for InitializationError.
  virtual void Start() = 0;
  virtual bool InitializationError() const = 0;
  // The environment is ready for browsers.
  virtual bool Initialized() const = 0;
};

struct WebViewAcceleratorKey {
  int VirtualKey = 0;
  std::int32_t LParam = 0; // negative for a key release
  bool Handled = false;
};

enum class WebViewMoveFocusReason { Programmatic, Next, Previous };

// A runtime browser in its window parent.
class WebViewBrowser {
public:
  virtual ~WebViewBrowser() = default;
  // The browser is created in `windowParent`; true when its creation started.
  virtual bool CreateBrowser(Control& windowParent) = 0;
  virtual bool Initialized() const = 0;
  virtual void Navigate(const std::string& url) = 0;
  virtual void NavigateToString(const std::string& html) = 0;
  // Opened once the browser exists.
  std::string DefaultURL;
  virtual void SetOffline(bool offline) = 0;
  virtual void SetFocus() = 0;
  // Sizes the browser's window to its window parent.
  virtual void SizeToParent() = 0;

  bool DefaultContextMenusEnabled = true;
  bool DevToolsEnabled = true;
  bool HostObjectsAllowed = true;
  bool StatusBarEnabled = true;

  std::function<void(WebViewAcceleratorKey&)> OnAcceleratorKeyPressed;
  std::function<void(WebViewMoveFocusReason, bool& handled)> OnMoveFocusRequested;
  std::function<void()> OnWindowCloseRequested;
  std::function<void()> OnCreated;
  std::function<void()> OnNavigationCompleted;
  std::function<void()> OnDOMContentLoaded;
};

// Ready states of the document engine; above Loaded the document can be used.
inline constexpr int ReadyStateLoaded = 2, ReadyStateInteractive = 3, ReadyStateComplete = 4;

class DocumentBrowser {
public:
  virtual ~DocumentBrowser() = default;
  virtual void Navigate(const std::string& url) = 0;
  virtual void NavigateBlank() = 0;
  virtual int ReadyState() const = 0;
  // Loads the document from a stream of UTF-8 HTML.
  virtual void LoadFromStream(const std::string& html) = 0;
  virtual bool CanFocus() const = 0;
  virtual void FocusDocumentWindow() = 0;
  virtual void SetBounds(Rect bounds) = 0;

  bool InternetExplorerOnly = false;
  bool FullScreen = true;
  bool Offline = false;
  bool Silent = false;

  std::function<void()> OnDocumentComplete;
  // The top-level page could not be fetched or shown (the server not reached, an error status);
  // an engine that shows nothing at all reports nothing, and its page simply never completes.
  std::function<void()> OnNavigateError;
  std::function<void(bool& cancel)> OnWindowClosing;
  std::function<void(bool& handled)> OnScriptError;
  std::function<void()> OnProgressChange;
};

// Runs a host's handler from inside an engine's own call (a toolkit's signal, a control's event):
// nothing may escape into the engine's code, so a failure is only reported.
template <typename Handler, typename... Args> void TellHost(const Handler& handler, Args&... args) {
  if (!handler) {
    return;
  }
  try {
    handler(args...);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qev web view: a handler failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "qev web view: a handler failed\n");
  }
}

// What a client's engines come from.
class WebEngines {
public:
  virtual ~WebEngines() = default;
  virtual WebViewLoader& Loader() = 0;
  virtual std::unique_ptr<WebViewBrowser> MakeBrowser() = 0;
  virtual std::unique_ptr<DocumentBrowser> MakeDocumentBrowser(Control& host) = 0;
};

// A document engine without a renderer: it keeps the URLs it was sent to and the HTML it loaded,
// and its navigations complete on the UI thread's next turn, as a real control's do.
class HeadlessDocument : public DocumentBrowser {
public:
  explicit HeadlessDocument(UiRuntime& ui);
  ~HeadlessDocument() override;
  void Navigate(const std::string& url) override;
  void NavigateBlank() override;
  int ReadyState() const override { return fReadyState; }
  void LoadFromStream(const std::string& html) override;
  bool CanFocus() const override { return true; }
  void FocusDocumentWindow() override { ++fFocusCount; }
  void SetBounds(Rect bounds) override { fBounds = bounds; }

  const std::vector<std::string>& Navigations() const { return fNavigations; }
  const std::string& Html() const { return fHtml; }
  int FocusCount() const { return fFocusCount; }
  Rect Bounds() const { return fBounds; }
  // The page's own script closes its window (its cancel button): the engine tells its owner.
  void CloseWindowFromPage();

private:
  void Start(const std::string& url);

  UiRuntime& fUi;
  int fReadyState = 0;
  std::vector<std::string> fNavigations;
  std::string fHtml;
  int fFocusCount = 0;
  Rect fBounds;
};

// The engines of this build: the runtime is reported missing; documents are headless.
class HeadlessWebEngines : public WebEngines {
public:
  explicit HeadlessWebEngines(UiRuntime& ui);
  WebViewLoader& Loader() override { return fLoader; }
  std::unique_ptr<WebViewBrowser> MakeBrowser() override { return nullptr; }
  std::unique_ptr<DocumentBrowser> MakeDocumentBrowser(Control& host) override;

private:
  class MissingRuntime : public WebViewLoader {
  public:
    void Start() override {}
    bool InitializationError() const override { return true; }
    bool Initialized() const override { return false; }
  };
  UiRuntime& fUi;
  MissingRuntime fLoader;
};

// A client's engines: those of the display backend where it has them (Qt WebEngine's runtime
// engine under Qt; the system's browser control as the document engine on Windows), the
// headless ones otherwise.
std::unique_ptr<WebEngines> MakeWebEngines(UiRuntime& ui);

} // namespace qev::platform::ui
