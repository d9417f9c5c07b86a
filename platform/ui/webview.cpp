// The headless document engine, the engines of a build without a browser, and the choice of a
// client's engines.
#include "platform/ui/webview.h"

#include "platform/ui/backend.h"
#include "platform/ui/runtime.h"

namespace qev::platform::ui {

HeadlessDocument::HeadlessDocument(UiRuntime& ui) : fUi(ui) {}

HeadlessDocument::~HeadlessDocument() {
  fUi.RemoveQueued(this);
}

void HeadlessDocument::Start(const std::string& url) {
  fNavigations.push_back(url);
  fReadyState = 1;
  fUi.RemoveQueued(this);
  fUi.Queue(
      [this] {
        fReadyState = ReadyStateComplete;
        if (OnDocumentComplete) {
          OnDocumentComplete();
        }
      },
      this);
}

void HeadlessDocument::Navigate(const std::string& url) {
  fHtml.clear();
  Start(url);
}

void HeadlessDocument::NavigateBlank() {
  fHtml.clear();
  Start("about:blank");
}

void HeadlessDocument::LoadFromStream(const std::string& html) {
  fHtml = html;
  if (OnDocumentComplete) {
    OnDocumentComplete();
  }
}

void HeadlessDocument::CloseWindowFromPage() {
  bool cancel = false;
  if (OnWindowClosing) {
    OnWindowClosing(cancel);
  }
}

HeadlessWebEngines::HeadlessWebEngines(UiRuntime& ui) : fUi(ui) {}

std::unique_ptr<DocumentBrowser> HeadlessWebEngines::MakeDocumentBrowser(Control&) {
  return std::make_unique<HeadlessDocument>(fUi);
}

namespace {

// The display's engines, with the headless document engine standing in where the display has no
// document engine (or cannot make one): a client whose runtime failed still gets a document
// engine that keeps what it is given.
class DisplayWebEngines final : public WebEngines {
public:
  DisplayWebEngines(WebEngines& display, UiRuntime& ui) : fDisplay(display), fDocuments(ui) {}
  WebViewLoader& Loader() override { return fDisplay.Loader(); }
  std::unique_ptr<WebViewBrowser> MakeBrowser() override { return fDisplay.MakeBrowser(); }
  std::unique_ptr<DocumentBrowser> MakeDocumentBrowser(Control& host) override {
    if (std::unique_ptr<DocumentBrowser> shown = fDisplay.MakeDocumentBrowser(host)) {
      return shown;
    }
    return fDocuments.MakeDocumentBrowser(host);
  }

private:
  WebEngines& fDisplay;
  HeadlessWebEngines fDocuments;
};

} // namespace

std::unique_ptr<WebEngines> MakeWebEngines(UiRuntime& ui) {
  UiBackend* backend = ActiveBackend();
  if (WebEngines* display = backend != nullptr ? backend->Engines() : nullptr) {
    return std::make_unique<DisplayWebEngines>(*display, ui);
  }
  return std::make_unique<HeadlessWebEngines>(ui);
}

} // namespace qev::platform::ui
