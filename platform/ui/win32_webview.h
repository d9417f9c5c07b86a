// The web view's engines on Windows. The runtime engine's loader looks for the Edge web runtime
// (its installation as the system's registry records it, and the loader library a program ships
// beside itself); this build carries no declarations of the runtime's browser interfaces, so the
// loader reports an initialisation error whatever it finds, and every web view runs the document
// engine: the system's web browser control, an OLE object placed in the window of the control
// that hosts the view.
#pragma once

#include "platform/ui/webview.h"

#include <memory>
#include <string>

struct IWebBrowser2;

namespace qev::platform::ui::win32 {

// The runtime's version as its installer recorded it (per machine, then per user); empty when it
// is not installed.
std::wstring InstalledEdgeRuntimeVersion();

// Why the runtime engine is not there.
enum class RuntimeAbsence {
  NotInstalled,    // no installation recorded
  NoLoader,        // installed, but no loader library beside the program
  NoBrowserDriver, // installed and loadable, but this build cannot drive its browser
};

class Win32WebLoader final : public WebViewLoader {
public:
  void Start() override;
  bool InitializationError() const override { return true; }
  bool Initialized() const override { return false; }
  bool Started() const { return fStarted; }
  RuntimeAbsence Absence() const { return fAbsence; }

private:
  bool fStarted = false;
  RuntimeAbsence fAbsence = RuntimeAbsence::NotInstalled;
};

class Win32WebEngines final : public WebEngines {
public:
  WebViewLoader& Loader() override { return fLoader; }
  std::unique_ptr<WebViewBrowser> MakeBrowser() override { return nullptr; }
  // The system's browser control in `host`'s window; null when the system cannot make one.
  std::unique_ptr<DocumentBrowser> MakeDocumentBrowser(Control& host) override;

private:
  Win32WebLoader fLoader;
};

// The browser control under a document engine that this backend made (null for any other), for
// those who read its document as a screen reader does.
IWebBrowser2* BrowserControlOf(DocumentBrowser& browser);

} // namespace qev::platform::ui::win32
