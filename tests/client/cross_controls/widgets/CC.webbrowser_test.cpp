// The web view over both engines: the runtime page by language when the runtime is missing, a URL
// before the browser is ready, HTML then a URL with the offline switch kept, URLs written in
// capitals counting as HTML, the page's cancel button and the close query, a window shortcut
// pressed inside a page, focus after loading, sizing, the creation routine's retries and the
// bounded wait for a browser that never finishes initialising.
#include "client/cross_controls/text_manager.h"
#include "platform/ui/webview.h"
#include "tests/client/cross_controls/widgets/widget_fixture.h"

#include <chrono>
#include <string>
#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using namespace std::chrono_literals;

// A runtime browser as the wrapper gives it: creation starts in a window, initialisation ends
// when the test says so (or never), and every request is recorded.
class StandInBrowser : public platform::ui::WebViewBrowser {
public:
  // The log belongs to the engines object and not to the browser, so the entry written by the
  // destructor can still be read after a widget has freed its browser.
  explicit StandInBrowser(std::vector<std::string>& log) : fLog(log) {}
  ~StandInBrowser() override { fLog.push_back("freed"); }
  // A refused creation returns before anything is logged and leaves Created false. A successful
  // one runs OnCreated inside the call, so the widget's handler is finished before the caller sees
  // the result.
  bool CreateBrowser(platform::ui::Control&) override {
    if (!CreationStarts)
      return false;
    fLog.push_back("create");
    Created = true;
    if (OnCreated)
      OnCreated();
    return true;
  }
  bool Initialized() const override { return fInitialised; }
  void Navigate(const std::string& url) override { fLog.push_back("navigate " + url); }
  void NavigateToString(const std::string& html) override { fLog.push_back("html " + html); }
  void SetOffline(bool offline) override { Offline = offline; }
  void SetFocus() override { fLog.push_back("focus"); }
  void SizeToParent() override { ++Sized; }
  // Nothing is signalled to the widget here. It has to find out by asking Initialized() again,
  // which is why the tests let the window's timers run after this call. A default address, if one
  // is set, is logged as the first navigation.
  void FinishInitialisation() {
    fInitialised = true;
    if (!DefaultURL.empty())
      fLog.push_back("navigate " + DefaultURL);
  }

  bool CreationStarts = true;
  bool Created = false;
  bool Offline = false;
  int Sized = 0;

private:
  std::vector<std::string>& fLog;
  bool fInitialised = false;
};

// A document engine whose pages load only when the test says so: it stays loading (as the
// system's control does where it renders nothing), completes, or reports an error.
class StalledDocument : public platform::ui::DocumentBrowser {
public:
  // A navigation sets the state to 1 and fires no event, so the page stays loading until the test
  // calls Complete(). The blank page passes through here too and is recorded like a URL.
  void Navigate(const std::string& url) override {
    Navigations.push_back(url);
    fReadyState = 1;
  }
  void NavigateBlank() override { Navigate("about:blank"); }
  int ReadyState() const override { return fReadyState; }
  void LoadFromStream(const std::string& html) override { Html = html; }
  bool CanFocus() const override { return true; }
  void FocusDocumentWindow() override { ++FocusCount; }
  void SetBounds(platform::ui::Rect) override {}
  // The state changes first and the event follows: a handler that asks ReadyState() from within
  // OnDocumentComplete must already see a complete page. Fail() leaves the state as it was.
  void Complete() {
    fReadyState = platform::ui::ReadyStateComplete;
    OnDocumentComplete();
  }
  void Fail() { OnNavigateError(); }

  std::vector<std::string> Navigations;
  std::string Html;
  int FocusCount = 0;

private:
  int fReadyState = 0;
};

class StandInEngines : public platform::ui::WebEngines {
public:
  class StandInLoader : public platform::ui::WebViewLoader {
  public:
    void Start() override { Started = true; }
    bool InitializationError() const override { return Error; }
    bool Initialized() const override { return Ready; }
    // Ready is true from the start, so the loader holds up creation only in the test that sets it
    // to false before making its view.
    bool Started = false, Error = false, Ready = true;
  };
  explicit StandInEngines(platform::ui::UiRuntime& ui) : fUi(ui) {}
  platform::ui::WebViewLoader& Loader() override { return TheLoader; }
  // The caller becomes the owner of the browser. Last is a plain pointer through which the test
  // drives it, and it dangles once the widget is freed, so it has to be read again after each new
  // view.
  std::unique_ptr<platform::ui::WebViewBrowser> MakeBrowser() override {
    auto made = std::make_unique<StandInBrowser>(Log);
    made->CreationStarts = CreationStarts;
    Last = made.get();
    return made;
  }
  // Stalls is read at each call, so it must be set before the view is made. Only the pointer of
  // the chosen kind is updated: with Stalls on, LastDocument keeps its earlier value.
  std::unique_ptr<platform::ui::DocumentBrowser>
  MakeDocumentBrowser(platform::ui::Control&) override {
    if (Stalls) {
      auto stalled = std::make_unique<StalledDocument>();
      LastStalled = stalled.get();
      return stalled;
    }
    auto made = std::make_unique<platform::ui::HeadlessDocument>(fUi);
    LastDocument = made.get();
    return made;
  }

  StandInLoader TheLoader;
  std::vector<std::string> Log;
  StandInBrowser* Last = nullptr;
  platform::ui::HeadlessDocument* LastDocument = nullptr;
  StalledDocument* LastStalled = nullptr;
  bool CreationStarts = true;
  bool Stalls = false;

private:
  platform::ui::UiRuntime& fUi;
};

class WebBrowserTest : public WidgetTest {
protected:
  WebBrowserTest() { fInterf.TextStore = &fTexts; }
  // Browsers write to fEngines.Log when they are freed, and fEngines is destroyed before the base
  // class's fInterf. Clearing the interface here frees the views while the log and the text store
  // still exist.
  ~WebBrowserTest() override {
    fInterf.Clear();
    StopWebView2();
  }
  // The flag must be set before StartWebView2(). With true, views made afterwards use the document
  // engine; with false they use the runtime browser. A test may call this again without stopping
  // first, to switch between the two.
  void Start(bool runtimeError) {
    fEngines.TheLoader.Error = runtimeError;
    StartWebView2(fEngines, u"/client");
  }
  // Each entry is followed by a separator, the last one too. An empty log therefore gives an empty
  // text, and the beginning of a log can be compared by whole entries.
  std::string Joined() {
    std::string all;
    for (const std::string& line : fEngines.Log)
      all += line + "; ";
    return all;
  }

  TTextManager fTexts;
  StandInEngines fEngines{fWindow.Ui};
};

TEST_F(WebBrowserTest, TheLoaderStartsOnceWithTheClientsFolder) {
  Start(false);
  EXPECT_TRUE(fEngines.TheLoader.Started);
  EXPECT_TRUE(fEngines.TheLoader.CheckRuntimeFiles);
  EXPECT_FALSE(fEngines.TheLoader.ShowMessageBox);
  EXPECT_EQ(fEngines.TheLoader.UserDataFolder, "/client/browser");
  EXPECT_TRUE(IsWebView2Ready());
  Start(true);
  EXPECT_FALSE(IsWebView2Ready());
  // The fixture's destructor stops it once more, so StopWebView2() has to accept a second call
  // with nothing left to stop.
  StopWebView2();
  EXPECT_FALSE(IsWebView2Ready());
}

// With full functionality a missing runtime replaces whatever was asked for by the runtime page,
// in Russian for ru and in English for de and en. Without it the request goes through: the URL is
// navigated, and the HTML is written into a blank page.
TEST_F(WebBrowserTest, RuntimePagesByLanguageWhenTheRuntimeIsMissing) {
  struct Case {
    const char16_t* language;
    bool full;
    const char16_t* data;
    const char* expectInHtml; // empty: a navigation to the URL itself
  } cases[] = {
      {u"ru", true, u"https://example.org/register", "Внимание! Внимание! Внимание!"},
      {u"de", true, u"https://example.org/register", "Attention! Attention! Attention!"},
      {u"en", true, u"<p>news</p>", "Additional components need to be installed"},
      {u"ru", false, u"https://example.org/register", ""},
      {u"ru", false, u"<p>news</p>", "<p>news</p>"},
  };
  Start(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.language) + " " + common::Utf16ToUtf8(c.data));
    fInterf.Language = c.language;
    TWebBrowser& view = Make<TWebBrowser>(u"web", c.full);
    ASSERT_FALSE(view.UsesRuntime());
    // The document belongs to the view, so this reference is good only until the interface is
    // cleared at the end of the round.
    platform::ui::HeadlessDocument& doc = *fEngines.LastDocument;
    EXPECT_TRUE(doc.InternetExplorerOnly && doc.Offline && doc.Silent && !doc.FullScreen);
    view.Load(c.data);
    fWindow.Process();
    if (*c.expectInHtml == 0) {
      EXPECT_EQ(doc.Navigations().back(), common::Utf16ToUtf8(c.data));
      EXPECT_EQ(doc.Html(), "");
    } else {
      EXPECT_EQ(doc.Navigations().back(), "about:blank");
      EXPECT_NE(doc.Html().find(c.expectInHtml), std::string::npos) << doc.Html();
    }
    EXPECT_GE(doc.FocusCount(), 1) << "the loaded document takes the focus";
    fInterf.Clear();
  }
}

// In the row with HTML followed by a URL neither request is lost. The URL is navigated when
// initialisation ends and the HTML is written after it, so the log shows them in the reverse of
// the order in which they were asked for.
TEST_F(WebBrowserTest, RequestsBeforeTheBrowserIsReadyAreHeld) {
  struct Case {
    const char* name;
    std::vector<const char16_t*> loads;
    std::string logAfterReady;
    bool offline;
  } cases[] = {
      {"a URL before the browser exists opens when it is ready",
       {u"https://example.org/news"},
       "create; navigate https://example.org/news; ",
       false},
      {"HTML, then a URL: the URL is navigated with the offline switch on",
       {u"<b>hi</b>", u"http://example.org/"},
       "create; navigate http://example.org/; html <b>hi</b>; ",
       true},
      {"a URL whose scheme is in capitals counts as HTML",
       {u"HTTP://EXAMPLE.ORG/"},
       "create; html HTTP://EXAMPLE.ORG/; ",
       true},
      {"a text of the store is shown by name", {u"edge-runtime.en"}, "create; html ", true},
      {"empty does nothing", {u""}, "create; ", false},
  };
  Start(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fEngines.Log.clear();
    TWebBrowser& view = Make<TWebBrowser>(u"web", true);
    ASSERT_TRUE(view.UsesRuntime());
    StandInBrowser& browser = *fEngines.Last;
    EXPECT_FALSE(browser.DefaultContextMenusEnabled || browser.DevToolsEnabled ||
                 browser.HostObjectsAllowed || browser.StatusBarEnabled);
    for (const char16_t* data : c.loads)
      view.Load(data);
    // This run leaves the browser created but not initialised, so the requests must stay held. The
    // run after FinishInitialisation() gives the widget time to notice the change and release
    // them.
    fWindow.RunFor(30);
    browser.FinishInitialisation();
    fWindow.RunFor(30);
    const std::string log = Joined();
    // Only the beginning is compared, because more can follow: the row for the text store gives
    // "html " and does not spell out the text itself.
    EXPECT_EQ(log.substr(0, c.logAfterReady.size()), c.logAfterReady);
    EXPECT_EQ(browser.Offline, c.offline);
    EXPECT_EQ(view.PendingHtml(), "");
    fEngines.Log.clear();
    // No time passes between this call and the check, so the navigation must have been made inside
    // Load() and not by a later retry.
    view.Load(u"https://example.org/later");
    EXPECT_EQ(Joined(), "navigate https://example.org/later; ") << "ready: at once";
    fInterf.Clear();
  }
}

TEST_F(WebBrowserTest, TheCreationRoutineRetriesEveryTenMillisecondsUntilTheLoaderIsReady) {
  Start(false);
  fEngines.TheLoader.Ready = false;
  TWebBrowser& view = Make<TWebBrowser>(u"web");
  // With a try every 10 ms, 95 ms covers those at 10 to 90 and stops between two of them. The
  // next, at 100, falls in the following run, which ends at 105. The last run ends at 115 and
  // covers the one at 110.
  fWindow.RunFor(95);
  EXPECT_FALSE(view.BrowserCreated());
  EXPECT_EQ(Joined(), "");
  fEngines.TheLoader.Ready = true;
  fWindow.RunFor(10);
  EXPECT_TRUE(view.BrowserCreated());
  EXPECT_EQ(Joined(), "create; ");
  EXPECT_EQ(fWindow.Ui.TimerCount(), 1u) << "retrying while the browser initialises";
  fEngines.Last->FinishInitialisation();
  fWindow.RunFor(10);
  EXPECT_EQ(fWindow.Ui.TimerCount(), 0u) << "and no more once it is initialised";
}

TEST_F(WebBrowserTest, TheCancelButtonClosesUnlessOnCloseQueryRefuses) {
  struct Case {
    const char* name;
    bool hasHandler, allow;
    int closes;
  } cases[] = {
      {"no handler", false, false, 1},
      {"the handler allows", true, true, 1},
      {"the handler refuses", true, false, 0},
  };
  for (bool runtime : {false, true}) {
    // The document engine is reached by making the loader report an error, hence the negation:
    // runtime false becomes Start(true).
    Start(!runtime);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (runtime ? ", runtime" : ", document engine"));
      // The interface is shared by the rows, so the count and the handler are reset. Otherwise the
      // row without a handler would, in the second round, still be answered by the refusing
      // handler that ended the first.
      fInterf.Closes = 0;
      fInterf.OnCloseQuery = nullptr;
      if (c.hasHandler)
        fInterf.OnCloseQuery = [allow = c.allow](bool& canClose) { canClose = allow; };
      TWebBrowser& view = Make<TWebBrowser>(u"web", true);
      view.Load(u"https://example.org/");
      fWindow.Process();
      // Each engine has its own event for a page that asks to be closed. Both must lead to the
      // same close query and the same number of closes.
      if (runtime)
        fEngines.Last->OnWindowCloseRequested();
      else
        fEngines.LastDocument->CloseWindowFromPage();
      EXPECT_EQ(fInterf.Closes, c.closes);
      fInterf.Clear();
    }
  }
}

TEST_F(WebBrowserTest, AWindowShortcutPressedInAPageReachesTheWindow) {
  Start(false);
  std::vector<std::string> keys;
  Make<TWebBrowser>(u"web");
  fWindow.RunFor(10);
  StandInBrowser& browser = *fEngines.Last;
  browser.FinishInitialisation();
  fWindow.Form.OnKey = [&](platform::ui::Control&, int& key, platform::ui::KeyPhase phase) {
    keys.push_back((phase == platform::ui::KeyPhase::Down ? "down " : "up ") + std::to_string(key));
  };
  // The two values differ in their top two bits alone, and the expected phases, down and up,
  // depend on that difference. The key 0x74 is the 116 in the expected texts.
  platform::ui::WebViewAcceleratorKey down{0x74, 0x003F0001};
  browser.OnAcceleratorKeyPressed(down);
  // The cast is needed because 0xC03F0001 is larger than the greatest signed 32-bit number, and
  // braces do not allow a narrowing conversion.
  platform::ui::WebViewAcceleratorKey up{0x74, static_cast<std::int32_t>(0xC03F0001)};
  browser.OnAcceleratorKeyPressed(up);
  EXPECT_FALSE(down.Handled || up.Handled) << "the page handles the key too";
  EXPECT_TRUE(keys.empty()) << "posted, not sent";
  fWindow.Process();
  EXPECT_EQ(keys, (std::vector<std::string>{"down 116", "up 116"}));
  bool handled = false;
  browser.OnMoveFocusRequested(platform::ui::WebViewMoveFocusReason::Next, handled);
  EXPECT_TRUE(handled) << "tabbing out of the page keeps the focus in it";
  // The call before left the flag true, so it is reset; without this the check could not tell a
  // request that was declined from one that was ignored.
  handled = false;
  browser.OnMoveFocusRequested(platform::ui::WebViewMoveFocusReason::Programmatic, handled);
  EXPECT_FALSE(handled);
}

TEST_F(WebBrowserTest, FocusAfterLoadingAndSizing) {
  Start(false);
  TWebBrowser& view = Make<TWebBrowser>(u"web");
  fWindow.RunFor(10);
  StandInBrowser& browser = *fEngines.Last;
  EXPECT_EQ(browser.Sized, 1) << "sized when created";
  browser.FinishInitialisation();
  // The "create" entry is dropped here, so that the log holds just what the two page events below
  // cause.
  fEngines.Log.clear();
  browser.OnNavigationCompleted();
  browser.OnDOMContentLoaded();
  fWindow.Process();
  EXPECT_EQ(Joined(), "focus; ") << "one queued setFocus takes back the other";
  // A new layout has to reach the browser as well as its host: the count of sizings was 1 after
  // creation and must now be at least 2.
  fInterf.Realign();
  EXPECT_EQ(view.WindowParent()->Bounds().width, view.Obj()->Bounds().width);
  EXPECT_EQ(view.WindowParent()->Bounds().left, 0);
  EXPECT_GE(browser.Sized, 2);
}

// Where the document engine never completes a page (the system's control with nothing to render
// it with) or reports it failed, the user is told once, through the interface's announcement
// (spoken and shown in the window); a page that completes, in time or late, takes the focus.
TEST_F(WebBrowserTest, APageThatDoesNotLoadIsToldOnceAndOneThatLoadsTakesTheFocus) {
  // These values tell the test which events to raise. StaysLoading raises none, FailsAtOnce raises
  // the error straight after Load(), and the other two complete the page before or after the
  // announcement is due.
  enum class Engine { StaysLoading, FailsAtOnce, CompletesAfterThreeSeconds, CompletesLate };
  struct Case {
    const char* name;
    const char16_t* data;
    Engine engine;
    // A value of 1 ms stands for an announcement made without the wait. The HTML row leaves the
    // loop before this field is read, so its 0 does not mean that nothing is announced.
    std::chrono::milliseconds toldAfter; // 0: never told
  } cases[] = {
      {"a URL left loading", u"https://example.org/news", Engine::StaysLoading, PageLoadWait},
      {"a URL the engine reports failed", u"https://example.org/news", Engine::FailsAtOnce, 1ms},
      {"a URL that loads", u"https://example.org/news", Engine::CompletesAfterThreeSeconds, 0ms},
      {"a URL that loads after the wait", u"https://example.org/news", Engine::CompletesLate,
       PageLoadWait},
      {"HTML whose blank page never becomes usable", u"<p>news</p>", Engine::StaysLoading, 0ms},
  };
  // Both settings must come before the first view: the error sends it to the document engine, and
  // Stalls makes that engine the one driven by hand.
  fEngines.Stalls = true;
  Start(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fInterf.Announced.clear();
    TWebBrowser& view = Make<TWebBrowser>(u"web");
    StalledDocument& doc = *fEngines.LastStalled;
    // Load() can itself let time pass on the window's clock. For HTML it waits inside the call for
    // the blank page, here at least 5000 ms, while for a URL it returns with the page still
    // loading.
    const auto started = fWindow.Ui.GetClock().Now();
    view.Load(c.data);
    // Loading HTML waits for the blank page; a page that never becomes usable is told then.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        fWindow.Ui.GetClock().Now() - started);
    const bool html = doc.Navigations.back() == "about:blank";
    if (html) {
      EXPECT_EQ(fInterf.Announced, std::vector<std::u16string>{PageNotLoadedText});
      EXPECT_GE(waited, 5000ms);
      EXPECT_EQ(doc.Html, "") << "nothing to load the text into";
      fInterf.Clear();
      continue;
    }
    if (c.engine == Engine::FailsAtOnce)
      doc.Fail();
    if (c.engine == Engine::CompletesAfterThreeSeconds) {
      fWindow.RunFor(3000);
      doc.Complete();
    }
    const auto beforeWait =
        std::chrono::duration_cast<std::chrono::milliseconds>(PageLoadWait) - 1ms;
    if (c.toldAfter > 1ms) {
      fWindow.RunFor(static_cast<int>(beforeWait.count()));
      EXPECT_TRUE(fInterf.Announced.empty()) << "told before the wait ended";
    }
    // For the rows told after the wait this is the second run, and the total is two whole waits:
    // twice the wait less 1 ms, plus 2. For the others it ends 1 ms past a full wait, so an
    // announcement wrongly made by the timer would already show.
    fWindow.RunFor(static_cast<int>(beforeWait.count()) + 2);
    if (c.toldAfter == 0ms)
      EXPECT_TRUE(fInterf.Announced.empty());
    else
      EXPECT_EQ(fInterf.Announced, std::vector<std::u16string>{PageNotLoadedText});
    // The factor turns a wait counted in seconds into three waits in milliseconds, long enough for
    // a repeated announcement to appear.
    fWindow.RunFor(static_cast<int>(PageLoadWait.count()) * 3000);
    EXPECT_LE(fInterf.Announced.size(), 1u) << "told once";
    // The announcement has been made by now. Completing the page after it must still give the page
    // the focus, as if it had loaded in time.
    if (c.engine == Engine::CompletesLate)
      doc.Complete();
    // The request for focus is queued, so the queue has to be processed before the focus is looked
    // at.
    fWindow.Process();
    const bool loads =
        c.engine == Engine::CompletesAfterThreeSeconds || c.engine == Engine::CompletesLate;
    EXPECT_EQ(view.Obj()->Focused(), loads) << "the page's host has the window's focus";
    EXPECT_EQ(doc.FocusCount >= 1, loads) << "and the page its own";
    fInterf.Clear();
  }
}

TEST_F(WebBrowserTest, FreeingWaitsABoundedTimeForABrowserThatNeverInitialises) {
  Start(false);
  struct Case {
    const char* name;
    bool closing;
    std::chrono::milliseconds waited;
  } cases[] = {
      {"the wait ends after its bound, and the browser is freed", false,
       std::chrono::duration_cast<std::chrono::milliseconds>(WebViewInitialisationWait)},
      {"a closing client does not wait", true, 0ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fInterf.Closing = c.closing;
    Make<TWebBrowser>(u"web");
    fWindow.RunFor(10);
    ASSERT_EQ(Joined(), "create; ");
    const auto before = fWindow.Ui.GetClock().Now();
    // Clearing frees the view, and the wait happens inside this call. FinishInitialisation() is
    // never called in this test, so the wait can end only by reaching its bound.
    fInterf.Clear();
    const auto waited = fWindow.Ui.GetClock().Now() - before;
    EXPECT_GE(waited, c.waited);
    // For the closing client the lower bound is 0 and proves nothing; this upper one does, as
    // freeing must then take less than 200 ms.
    EXPECT_LT(waited, c.waited + 200ms);
    EXPECT_EQ(Joined(), "create; freed; ");
    // The logs are compared whole in this test, so the entries of one row must not remain for the
    // next.
    fEngines.Log.clear();
  }
}

TEST_F(WebBrowserTest, FactoryMinimumSizesOnlyAboveZero) {
  struct Case {
    const char16_t* script;
    // A value of -1 marks a size that must stay at the widget's default. The script with 0 and -5
    // expects it for both, since neither is above zero.
    double minWidth, minHeight;
  } cases[] = {
      {u"w := main.addWebBrowser('w', '', false, 300, 200);", 300, 200},
      {u"w := main.addWebBrowser('w', '', false, 0, -5);", -1, -1},
      {u"w := main.addWebBrowser('w');", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.script));
    // The probe is not appended to the interface and lives on the stack. It supplies the default
    // sizes, so the table need not repeat them.
    TWebBrowser probe(&fInterf, u"probe");
    const double defaultWidth = probe.MinWidth(), defaultHeight = probe.MinHeight();
    Run(c.script);
    auto* view = dynamic_cast<TWebBrowser*>(fParser->GetVar(u"w").AsObject());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->OwnerContainer(), &fInterf);
    EXPECT_EQ(view->MinWidth(), c.minWidth < 0 ? defaultWidth : c.minWidth);
    EXPECT_EQ(view->MinHeight(), c.minHeight < 0 ? defaultHeight : c.minHeight);
    EXPECT_FALSE(view->FullFunctionality());
    fInterf.Clear();
  }
  Start(true);
  // The third argument asks for full functionality. As the runtime is missing, the address is
  // replaced by the runtime page, whose text names WebView2.
  Run(u"w := main.addWebBrowser('w', 'https://example.org/', true);");
  fWindow.Process();
  ASSERT_NE(fEngines.LastDocument, nullptr);
  EXPECT_NE(fEngines.LastDocument->Html().find("WebView2"), std::string::npos)
      << "the content is loaded: here the runtime page";
}

} // namespace
} // namespace qev::client
