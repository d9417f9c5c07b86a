// The web view's runtime engine under Qt: Qt WebEngine's view, placed over the control that hosts
// it in the form's window, so that pages are drawn on the display and read by screen readers
// through the window's accessible tree. The document engine stays the headless one: a host that
// has this engine never needs the older one.
#include "platform/ui/qt/qt_webengine.h"

#include "platform/ui/qt/qt_backend.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <atomic>

namespace qev::platform::ui::qt {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Offline, a page reaches nothing outside itself: only its own text and what needs no network.
class OfflineInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme();
    if (Offline && scheme != QLatin1String("data") && scheme != QLatin1String("about")) {
      info.block(true);
    }
  }
  std::atomic<bool> Offline{false};
};

// The loader: the profile that keeps the pages' data in the user data folder.
class QtWebLoader final : public WebViewLoader {
public:
  void Start() override {
    if (fProfile) {
      return;
    }
    if (UserDataFolder.empty()) {
      fProfile = std::make_unique<QWebEngineProfile>();
    } else {
      fProfile = std::make_unique<QWebEngineProfile>(QStringLiteral("qev"));
      fProfile->setPersistentStoragePath(FromUtf8(UserDataFolder));
      fProfile->setCachePath(FromUtf8(UserDataFolder + "/cache"));
    }
  }
  bool InitializationError() const override { return !fProfile; }
  bool Initialized() const override { return static_cast<bool>(fProfile); }
  QWebEngineProfile* Profile() const { return fProfile.get(); }

private:
  std::unique_ptr<QWebEngineProfile> fProfile;
};

class QtWebBrowser final : public QObject, public WebViewBrowser {
public:
  explicit QtWebBrowser(QtWebLoader& loader) : fLoader(loader) {}
  ~QtWebBrowser() override {
    if (QApplication::instance() != nullptr) {
      QApplication::instance()->removeEventFilter(this);
    }
    // The page must go before its profile, which outlives every browser.
    delete fView.data();
  }

  bool CreateBrowser(Control& windowParent) override {
    auto* peer = dynamic_cast<QtFormPeer*>(windowParent.OwnerForm().Peer());
    if (peer == nullptr || fLoader.Profile() == nullptr || fView) {
      return false;
    }
    fView = new QWebEngineView(&peer->Window());
    auto* page = new QWebEnginePage(fLoader.Profile(), fView);
    page->setUrlRequestInterceptor(&fInterceptor);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    fView->setPage(page);
    fView->setContextMenuPolicy(DefaultContextMenusEnabled ? Qt::DefaultContextMenu
                                                           : Qt::NoContextMenu);
    connect(fView, &QWebEngineView::loadFinished, this,
            [this](bool) { TellHost(OnNavigationCompleted); });
    connect(page, &QWebEnginePage::windowCloseRequested, this,
            [this] { TellHost(OnWindowCloseRequested); });
    QApplication::instance()->installEventFilter(this);
    fPeer = peer;
    peer->Embed(windowParent, fView);
    if (!DefaultURL.empty()) {
      Navigate(DefaultURL);
    }
    if (OnCreated) {
      OnCreated();
    }
    return true;
  }
  bool Initialized() const override { return static_cast<bool>(fView); }
  void Navigate(const std::string& url) override {
    if (fView) {
      fView->load(QUrl(FromUtf8(url)));
    }
  }
  void NavigateToString(const std::string& html) override {
    if (fView) {
      fView->setHtml(FromUtf8(html), QUrl(QStringLiteral("about:blank")));
    }
  }
  void SetOffline(bool offline) override { fInterceptor.Offline = offline; }
  void SetFocus() override {
    if (fView) {
      // The page's view made the window draw through OpenGL, for which Qt made the window anew:
      // where no window manager runs, nothing activates the new one but the window itself.
      fView->window()->activateWindow();
      fView->setFocus(Qt::OtherFocusReason);
    }
  }
  void SizeToParent() override {
    if (fPeer != nullptr && fView) {
      fPeer->SyncEmbedded();
    }
  }

protected:
  // The page's keys are told to the host as they reach the page, which handles them too.
  QEV_TAKES_ANY_QT_OBJECT bool eventFilter(QObject* watched, QEvent* event) override {
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !fView ||
        !OnAcceleratorKeyPressed) {
      return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || (widget != fView && !fView->isAncestorOf(widget))) {
      return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    WebViewAcceleratorKey accelerator;
    accelerator.VirtualKey = VirtualKeyOf(key->key(), key->nativeVirtualKey());
    accelerator.LParam = event->type() == QEvent::KeyRelease ? -1 : 1;
    if (accelerator.VirtualKey != 0) {
      TellHost(OnAcceleratorKeyPressed, accelerator);
    }
    return accelerator.Handled;
  }

private:
  QtWebLoader& fLoader;
  OfflineInterceptor fInterceptor;
  QPointer<QWebEngineView> fView;
  QtFormPeer* fPeer = nullptr;
};

class QtWebEnginesImpl final : public WebEngines {
public:
  WebViewLoader& Loader() override { return fLoader; }
  std::unique_ptr<WebViewBrowser> MakeBrowser() override {
    return std::make_unique<QtWebBrowser>(fLoader);
  }
  std::unique_ptr<DocumentBrowser> MakeDocumentBrowser(Control&) override { return nullptr; }

private:
  QtWebLoader fLoader;
};

} // namespace

std::unique_ptr<WebEngines> MakeQtWebEngines() {
  return std::make_unique<QtWebEnginesImpl>();
}

} // namespace qev::platform::ui::qt
