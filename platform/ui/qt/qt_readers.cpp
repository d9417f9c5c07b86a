// Screen readers that come late: a reader started, or restarted, after the client's windows
// opened, or Qt's bridge to the accessibility bus up only after the first window showed (a busy
// machine). Either way the reader heard nothing of the window's first focus: once the bridge is
// up, and each time a reader registers for events, the active window's focused control is told
// again.
#include "platform/ui/qt/qt_backend.h"

#include <QApplication>
#include <QDBusConnection>

namespace qev::platform::ui::qt {

void QtBackend::accessibilityActiveChanged(bool active) {
  if (!active) {
    return;
  }
  ListenForReaders();
  // The bridge makes what sends the events right after telling its observers it is up.
  fReaderTimer.start(0);
}

void QtBackend::ListenForReaders() {
  if (fListeningForReaders) {
    return;
  }
  // Qt's bridge speaks to the accessibility bus over its connection of this name. A reader tells
  // the bus's registry what events it wants; the bridge asks the registry again on each such
  // registration, over the same connection and before this connection's receiver, so the focus
  // told after it goes out to a reader that listens.
  QDBusConnection bus(QStringLiteral("a11y"));
  if (!bus.isConnected()) {
    return;
  }
  fListeningForReaders = bus.connect(
      QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
      QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("EventListenerRegistered"),
      &fReaderTimer, SLOT(start()));
}

void QtBackend::TellReadersTheFocus() {
  // An open menu has the focus: its items are what a reader follows until it closes, and the
  // window's control is told again then.
  if (QApplication::activePopupWidget() != nullptr) {
    return;
  }
  for (QtFormPeer* peer : fPeers) {
    peer->ReportFocus();
  }
}

} // namespace qev::platform::ui::qt
