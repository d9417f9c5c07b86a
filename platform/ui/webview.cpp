// The headless document engine and the engines of a build without a browser.
#include "platform/ui/webview.h"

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

} // namespace qev::platform::ui
