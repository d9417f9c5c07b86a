// The Qt backend's start and end, its loop shared with the simulated window system, message boxes
// and the folder dialog, and the module's entry points.
#include "platform/ui/qt/qt_backend.h"

#include "platform/ui/qt/qt_display_loss.h"
#include "platform/ui/qt/qt_hotkeys.h"
#include "platform/ui/webview.h"
#ifdef QEV_UI_QT_WEBENGINE
#include "platform/ui/qt/qt_webengine.h"
#endif

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace qev::platform::ui::qt {

namespace {

// Posted to the backend when the window system has messages for a loop of Qt's own.
const QEvent::Type PumpEvent = static_cast<QEvent::Type>(QEvent::User + 0x51);

// Ended by the last StopBackend. At the process's exit it is left alone: Qt's own globals may
// be gone by then, and the process's end frees everything anyway.
std::unique_ptr<QtBackend>& TheBackend() {
  static auto* backend = std::make_unique<std::unique_ptr<QtBackend>>().release();
  return *backend;
}
int gUsers = 0;

// Qt ends the process when it cannot reach the display; a host must get an error instead.
bool DisplayReachable(std::string* error) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool ok = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (!ok && error != nullptr) {
    *error = "the X display cannot be reached";
  }
  return ok;
}

// QApplication keeps references to these for its whole life.
int gArgc = 1;
char gArgv0[] = "qev";
char* gArgv[] = {gArgv0, nullptr};

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QtBackend* RunningBackend() {
  return TheBackend().get();
}

QtBackend::QtBackend() {
  // Before the application connects: a display gone from then on ends the process cleanly.
  WatchForDisplayLoss();
  if (QCoreApplication::instance() == nullptr) {
    // Screen readers find the application through the accessibility bus only when Qt's bridge is
    // on; with no screen reader registered yet (a test's reader starts after the window) Qt would
    // leave it off.
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 0);
#ifdef QEV_UI_QT_WEBENGINE
    // The web engine draws with contexts shared with the application's, which only an
    // application made with this attribute has.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    fOwnApplication = std::make_unique<QApplication>(gArgc, gArgv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  InstallAccessibleFactory();
  fReaderTimer.setSingleShot(true);
  connect(&fReaderTimer, &QTimer::timeout, this, [this] { TellReadersTheFocus(); });
  QAccessible::installActivationObserver(this);
  if (QAccessible::isActive()) {
    ListenForReaders();
  }
  // A clipboard that a host or a test installed stays theirs.
  if (Clipboard* previous = InstallClipboard(&fClipboard); previous != nullptr) {
    InstallClipboard(previous);
  } else {
    fClipboardInstalled = true;
  }
  fWaitTimer.setSingleShot(true);
  fSimTimer.setSingleShot(true);
  connect(&fSimTimer, &QTimer::timeout, this, [this] { ServeSimulated(); });
}

QtBackend::~QtBackend() {
  if (fSim != nullptr) {
    fSim->SetNativeEventLoop(nullptr);
    fSim = nullptr;
  }
  fEngines.reset();
  fHotKeys.reset(); // its grabs go while the connection is there
  if (fClipboardInstalled) {
    // Put back only if it is still ours: whoever replaced it owns what is there now.
    if (Clipboard* current = InstallClipboard(nullptr); current != &fClipboard) {
      InstallClipboard(current);
    }
  }
  QAccessible::removeActivationObserver(this);
  fReaderTimer.stop();
  RemoveAccessibleFactory();
  fWaitTimer.stop();
  fSimTimer.stop();
  // Events posted to this object die with it; the application goes last.
  QCoreApplication::removePostedEvents(this);
  if (fOwnApplication) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fOwnApplication.reset();
  }
  StopWatchingForDisplayLoss();
}

std::unique_ptr<FormPeer> QtBackend::CreateFormPeer(Form& form) {
  ServeWindowSystem(platform::Windows());
  return std::make_unique<QtFormPeer>(*this, form);
}

void QtBackend::ServeWindowSystem(WindowSystem& windows) {
  auto* sim = dynamic_cast<SimWindowSystem*>(&windows);
  if (sim == fSim || QThread::currentThread() != thread()) {
    return;
  }
  if (fSim != nullptr) {
    fSim->SetNativeEventLoop(nullptr);
  }
  fSim = sim;
  if (fSim != nullptr) {
    fSim->SetNativeEventLoop(this);
  }
}

void QtBackend::WindowSystemGone(SimWindowSystem& system) {
  if (fSim == &system) {
    fSim = nullptr;
    fSimTimer.stop();
  }
}

void QtBackend::PeerGone(QtFormPeer* peer) {
  std::erase(fPeers, peer);
}

void QtBackend::PeerActivated(QtFormPeer* peer) {
  if (const auto at = std::find(fPeers.begin(), fPeers.end(), peer); at != fPeers.end()) {
    std::rotate(at, at + 1, fPeers.end());
  }
}

QtFormPeer* QtBackend::PreviouslyActive(const QtFormPeer* leaving) const {
  for (auto at = fPeers.rbegin(); at != fPeers.rend(); ++at) {
    if (*at != leaving && (*at)->Shown()) {
      return *at;
    }
  }
  return nullptr;
}

QtFormPeer* QtBackend::PeerOfWindow(const QObject* window) const {
  for (QtFormPeer* peer : fPeers) {
    if (&peer->Window() == window) {
      return peer;
    }
  }
  return nullptr;
}

void QtBackend::ProcessNativeEvents() {
  ++fSimCalling;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  --fSimCalling;
}

void QtBackend::WaitForNativeEvents(std::optional<Duration> within) {
  ++fSimCalling;
  if (within) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*within).count();
    fWaitTimer.start(static_cast<int>(std::clamp<long long>(ms, 0, 24 * 3600 * 1000)));
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  fWaitTimer.stop();
  --fSimCalling;
}

void QtBackend::MessagesWaiting() {
  if (!fPumpPosted.exchange(true)) {
    QCoreApplication::postEvent(this, new QEvent(PumpEvent));
  }
}

bool QtBackend::event(QEvent* event) {
  if (event->type() != PumpEvent) {
    return QObject::event(event);
  }
  fPumpPosted = false;
  // When the window system called us, the event only ends its wait: its own loop takes the
  // messages. Otherwise a loop of Qt's own runs (a modal dialog of Qt's) and serves them here.
  if (fSimCalling == 0) {
    ServeSimulated();
  }
  return true;
}

void QtBackend::ServeSimulated() {
  if (fSim == nullptr || fSimCalling != 0) {
    return;
  }
  ++fSimCalling;
  fSim->PumpMessages();
  --fSimCalling;
  ArmSimulatedTimer();
}

void QtBackend::ArmSimulatedTimer() {
  if (fSim == nullptr || dynamic_cast<ManualClock*>(&fSim->GetClock()) != nullptr) {
    return;
  }
  const std::optional<TimePoint> due = fSim->NextTimerDue();
  if (!due) {
    fSimTimer.stop();
    return;
  }
  const auto ms =
      std::chrono::ceil<std::chrono::milliseconds>(*due - fSim->GetClock().Now()).count();
  fSimTimer.start(static_cast<int>(std::clamp<long long>(ms, 0, 24 * 3600 * 1000)));
}

std::optional<int> QtBackend::ShowMessageBox(Hwnd, std::string_view text, std::string_view caption,
                                             unsigned type) {
  QMessageBox box;
  box.setText(FromUtf8(text));
  box.setWindowTitle(FromUtf8(caption));
  switch (type & 0xF0) {
  case 0x10:
    box.setIcon(QMessageBox::Critical);
    break;
  case 0x20:
    box.setIcon(QMessageBox::Question);
    break;
  case 0x30:
    box.setIcon(QMessageBox::Warning);
    break;
  case 0x40:
    box.setIcon(QMessageBox::Information);
    break;
  default:
    break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    int answer;
  };
  std::vector<Choice> choices;
  switch (type & 0xF) {
  case MbOkCancel:
    choices = {{QMessageBox::Ok, IdOk}, {QMessageBox::Cancel, IdCancel}};
    break;
  case MbAbortRetryIgnore:
    choices = {{QMessageBox::Abort, IdAbort}, {QMessageBox::Retry, IdRetry},
               {QMessageBox::Ignore, IdIgnore}};
    break;
  case MbYesNoCancel:
    choices = {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}, {QMessageBox::Cancel, IdCancel}};
    break;
  case MbYesNo:
    choices = {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}};
    break;
  case MbRetryCancel:
    choices = {{QMessageBox::Retry, IdRetry}, {QMessageBox::Cancel, IdCancel}};
    break;
  default:
    choices = {{QMessageBox::Ok, IdOk}};
    break;
  }
  QMessageBox::StandardButtons buttons;
  for (const Choice& c : choices) {
    buttons |= c.button;
  }
  box.setStandardButtons(buttons);
  box.setDefaultButton(choices.front().button);
  // Qt's own modal loop: the window system's messages, the deferred queue and workers'
  // synchronous calls are served from it through the pump event.
  ArmSimulatedTimer();
  const int pressed = box.exec();
  for (const Choice& c : choices) {
    if (c.button == pressed) {
      return c.answer;
    }
  }
  // Closed without a button: what Escape means for the box.
  return (type & 0xF) == MbOk ? IdOk : (type & 0xF) == MbYesNo ? IdNo : IdCancel;
}

namespace {

bool OnGuiThread() {
  return QCoreApplication::instance() != nullptr &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

bool QtClipboard::SetText(std::string_view text) {
  if (!OnGuiThread()) {
    return false;
  }
  QGuiApplication::clipboard()->setText(FromUtf8(text));
  return true;
}

std::optional<std::string> QtClipboard::Text() {
  if (!OnGuiThread()) {
    return std::nullopt;
  }
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) {
    return std::nullopt;
  }
  return data->text().toStdString();
}

std::optional<std::string> QtBackend::BrowseForFolder(Form* owner, std::string_view title,
                                                      std::string_view start) {
  QWidget* parent = owner != nullptr && owner->Peer() != nullptr
                        ? &static_cast<QtFormPeer*>(owner->Peer())->Window()
                        : nullptr;
  ArmSimulatedTimer();
  const QString chosen = QFileDialog::getExistingDirectory(parent, FromUtf8(title),
                                                           FromUtf8(start),
                                                           QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) {
    return std::nullopt;
  }
  return chosen.toStdString();
}

void QtBackend::Beep() {
  if (OnGuiThread()) {
    QApplication::beep();
  }
}

Rect QtBackend::WorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return {};
  }
  const QRect area = screen->availableGeometry();
  return {area.x(), area.y(), area.width(), area.height()};
}

WebEngines* QtBackend::Engines() {
#ifdef QEV_UI_QT_WEBENGINE
  // Made when first asked for: a process that shows no page never starts the engine.
  if (!fEngines) {
    // The engine leaves pages out of the accessibility tree on Linux unless asked; the people
    // this client is for read pages with a screen reader.
    ::setenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1", 0);
    fEngines = MakeQtWebEngines();
  }
#endif
  return fEngines.get();
}

} // namespace qev::platform::ui::qt

extern "C" __attribute__((visibility("default"))) qev::platform::ui::UiBackend*
qev_ui_backend_start(std::string* error) {
  using namespace qev::platform::ui::qt;
  try {
    std::unique_ptr<QtBackend>& backend = TheBackend();
    if (!backend) {
      if (QCoreApplication::instance() == nullptr && !DisplayReachable(error)) {
        return nullptr;
      }
      backend = std::make_unique<QtBackend>();
    }
    ++gUsers;
    return backend.get();
  } catch (const std::exception& e) {
    if (error != nullptr) {
      *error = e.what();
    }
  } catch (...) {
    if (error != nullptr) {
      *error = "unknown error";
    }
  }
  return nullptr;
}

extern "C" __attribute__((visibility("default"))) void qev_ui_backend_stop() {
  using namespace qev::platform::ui::qt;
  if (gUsers > 0 && --gUsers == 0) {
    TheBackend().reset();
  }
}
