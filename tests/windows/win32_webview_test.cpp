// The web view's engines on Windows against the system: the look for the Edge web runtime, as its
// installer's records say, and the system's web browser control placed in the window of the
// control that hosts a view, a page loaded into it and read back through its document as a screen
// reader reads it.
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/webview.h"
#include "platform/ui/win32_backend.h"
#include "platform/ui/win32_webview.h"
#include "tests/windows/win32_display_fixture.h"

#include <exdisp.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mshtml.h>
#include <string>
#include <windows.h>

namespace qev::platform::ui {
namespace {

using Win32WebView = Win32BackendTest;

constexpr const wchar_t* PerUserRuntimeKey =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The per-user record of the runtime as its installer leaves it, taken away at the end.
class RecordedRuntime {
public:
  explicit RecordedRuntime(const wchar_t* version) {
    if (version == nullptr) {
      return;
    }
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, PerUserRuntimeKey, 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const auto bytes = static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t));
    RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), bytes);
    RegCloseKey(key);
  }
  ~RecordedRuntime() { RegDeleteKeyW(HKEY_CURRENT_USER, PerUserRuntimeKey); }
  RecordedRuntime(const RecordedRuntime&) = delete;
  RecordedRuntime& operator=(const RecordedRuntime&) = delete;
};

TEST_F(Win32WebView, TheRuntimeIsLookedForInItsInstallersRecords) {
  struct Case {
    const wchar_t* recorded; // null: no record
    const wchar_t* version;
    win32::RuntimeAbsence absence;
  };
  const Case cases[] = {
      {nullptr, L"", win32::RuntimeAbsence::NotInstalled},
      // An uninstalled runtime leaves its key with a zero version.
      {L"0.0.0.0", L"", win32::RuntimeAbsence::NotInstalled},
      {L"", L"", win32::RuntimeAbsence::NotInstalled},
      // Installed, but no loader library ships beside the test program.
      {L"120.0.2210.91", L"120.0.2210.91", win32::RuntimeAbsence::NoLoader},
  };
  WebEngines* engines = ActiveBackend()->Engines();
  ASSERT_NE(engines, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded != nullptr ? std::string(c.recorded, c.recorded + wcslen(c.recorded))
                                       : "no record");
    const RecordedRuntime record(c.recorded);
    EXPECT_EQ(win32::InstalledEdgeRuntimeVersion(), c.version);
    win32::Win32WebLoader loader;
    loader.Start();
    EXPECT_TRUE(loader.Started());
    EXPECT_EQ(loader.Absence(), c.absence);
    // Whatever was found, no runtime browser can be made: the views run the browser control.
    EXPECT_TRUE(loader.InitializationError());
    EXPECT_FALSE(loader.Initialized());
  }
  engines->Loader().Start();
  EXPECT_TRUE(engines->Loader().InitializationError());
  EXPECT_EQ(engines->MakeBrowser(), nullptr);
}

// Turns the thread's loop until `done` holds, for at most `turns` waits of a tenth of a second.
bool TurnUntil(const std::function<bool()>& done, int turns = 100) {
  for (int turn = 0; turn < turns; ++turn) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) {
      return true;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  return done();
}

std::wstring Read(BSTR text) {
  std::wstring read = text != nullptr ? text : L"";
  SysFreeString(text);
  return read;
}

struct DocumentText {
  std::wstring title, body;
};

// What a screen reader reads of the page: the document's title and its body's text.
DocumentText ReadDocument(IWebBrowser2& browser) {
  DocumentText text;
  IDispatch* dispatch = nullptr;
  if (FAILED(browser.get_Document(&dispatch)) || dispatch == nullptr) {
    return text;
  }
  IHTMLDocument2* document = nullptr;
  dispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document));
  dispatch->Release();
  if (document == nullptr) {
    return text;
  }
  BSTR title = nullptr;
  document->get_title(&title);
  text.title = Read(title);
  IHTMLElement* body = nullptr;
  if (SUCCEEDED(document->get_body(&body)) && body != nullptr) {
    BSTR inner = nullptr;
    body->get_innerText(&inner);
    text.body = Read(inner);
    body->Release();
  }
  document->Release();
  return text;
}

// A form with a layout host, shown, and the browser control made in the host as a web view makes
// it, with the view's settings.
class BrowserControlTest : public Win32WebView {
protected:
  void SetUp() override {
    Win32WebView::SetUp();
    form = std::make_unique<Form>();
    form->SetText("News");
    form->SetBounds({10, 10, 420, 320});
    host = &form->AddControl(*form, ControlKind::HostLayout);
    host->SetBounds({0, 0, 400, 300});
    form->Peer()->SetShown(true);
    hostWindow = static_cast<win32::Win32FormPeer*>(form->Peer())->WindowOf(*host);
    ASSERT_NE(hostWindow, nullptr);
    page = ActiveBackend()->Engines()->MakeDocumentBrowser(*host);
    ASSERT_NE(page, nullptr) << "the system made no web browser control";
    browser = win32::BrowserControlOf(*page);
    ASSERT_NE(browser, nullptr);
    page->OnDocumentComplete = [this] { ++completed; };
    page->InternetExplorerOnly = true;
    page->FullScreen = false;
    page->Offline = true;
    page->Silent = true;
    page->SetBounds({0, 0, 400, 300});
  }
  void TearDown() override {
    // The view's control goes before the host's window, and the form before the backend.
    page.reset();
    form.reset();
    Win32WebView::TearDown();
  }

  std::unique_ptr<Form> form;
  Control* host = nullptr;
  HWND hostWindow = nullptr;
  std::unique_ptr<DocumentBrowser> page;
  IWebBrowser2* browser = nullptr;
  int completed = 0;
};

TEST_F(BrowserControlTest, TheControlStandsInTheHostsWindowWithTheViewsSettings) {
  page->NavigateBlank();
  // Placed in the host's window, the control has no top-level window of its own.
  SHANDLE_PTR own = 0;
  EXPECT_EQ(browser->get_HWND(&own), E_FAIL);
  const HWND placed = FindWindowExW(hostWindow, nullptr, nullptr, nullptr);
  ASSERT_NE(placed, nullptr) << "no window of the control inside the host's";
  RECT area{};
  GetClientRect(placed, &area);
  EXPECT_EQ(area.right - area.left, 400);
  EXPECT_EQ(area.bottom - area.top, 300);
  page->SetBounds({0, 0, 200, 100});
  GetClientRect(placed, &area);
  EXPECT_EQ(area.right - area.left, 200);
  EXPECT_EQ(area.bottom - area.top, 100);

  VARIANT_BOOL offline = VARIANT_FALSE, silent = VARIANT_FALSE, full = VARIANT_TRUE;
  browser->get_Offline(&offline);
  browser->get_Silent(&silent);
  browser->get_FullScreen(&full);
  EXPECT_EQ(offline, VARIANT_TRUE);
  EXPECT_EQ(silent, VARIANT_TRUE);
  EXPECT_EQ(full, VARIANT_FALSE);
  // The navigation started; the view waits for it to become usable.
  EXPECT_GE(page->ReadyState(), 1);
  EXPECT_TRUE(page->CanFocus());
  // Freed while it navigates, as a view closed at once is.
}

// Needs the system's HTML renderer behind the control, which Wine takes from its own add-on
// package; no package of this project's sources provides it, so this runs only where it is
// installed (--gtest_also_run_disabled_tests).
TEST_F(BrowserControlTest, DISABLED_APageLoadedIntoTheControlIsReadThroughItsDocument) {
  // Loaded as the view loads HTML: a blank page first, then the text streamed into its document.
  page->NavigateBlank();
  ASSERT_TRUE(TurnUntil([&] { return page->ReadyState() > ReadyStateLoaded; }))
      << "the blank page never became usable; ready state " << page->ReadyState();
  EXPECT_GE(completed, 1);
  page->LoadFromStream(
      "<html><head><title>Spring news</title></head>"
      "<body><h1>Fr\xC3\xBChling</h1><p>The rooms open at noon.</p></body></html>");
  DocumentText read;
  EXPECT_TRUE(TurnUntil([&] {
    read = ReadDocument(*browser);
    return read.title == L"Spring news";
  }));
  EXPECT_NE(read.body.find(L"Fr\u00FChling"), std::wstring::npos);
  EXPECT_NE(read.body.find(L"The rooms open at noon."), std::wstring::npos);
}

} // namespace
} // namespace qev::platform::ui
