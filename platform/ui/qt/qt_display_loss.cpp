// The end of a process whose display went away (qt_display_loss.h).
#include "platform/ui/qt/qt_display_loss.h"

#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace qev::platform::ui::qt {

namespace {

// Qt's handler before the watch (its default one when nobody had installed one); called first,
// so that whatever it does with Qt's own line (the standard error, a host's log) is still done.
std::atomic<QtMessageHandler> gPrevious{nullptr};

[[noreturn]] void EndForLostDisplay() {
  static constexpr char Text[] =
      "qev: the connection to the display is lost (the X server went away): the program ends\n";
  std::fflush(nullptr);
  // Written at once, whatever the state of the streams' buffers.
  const ssize_t written = ::write(STDERR_FILENO, Text, sizeof(Text) - 1);
  (void)written;
  // The status of Qt's own end; no exit handler, static destructor or sanitizer report runs:
  // they are what the threads still running would trip over.
  std::_Exit(EXIT_FAILURE);
}

void WatchMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (const QtMessageHandler previous = gPrevious.load()) {
    previous(type, context, message);
  }
  if (type == QtWarningMsg && IsDisplayLossMessage(message)) {
    EndForLostDisplay();
  }
}

} // namespace

bool IsDisplayLossMessage(QStringView message) {
  // The platform plugin's two notices: one from its event handling, one from the X library's
  // handler of a broken connection ("The X11 connection broke: I/O error (code 1)").
  return message.startsWith(u"The X11 connection broke");
}

void WatchForDisplayLoss() {
  const QtMessageHandler previous = qInstallMessageHandler(WatchMessage);
  if (previous != WatchMessage) {
    gPrevious = previous;
  }
}

void StopWatchingForDisplayLoss() {
  const QtMessageHandler current = qInstallMessageHandler(gPrevious.load());
  if (current != WatchMessage) {
    // Someone installed theirs after the watch began: it stays.
    qInstallMessageHandler(current);
  }
}

} // namespace qev::platform::ui::qt
