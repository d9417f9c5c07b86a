// The end of a process whose display went away under it (the X server ended or was killed, the
// desktop session closed).
#pragma once

#include <QStringView>

namespace qev::platform::ui::qt {

// While watched, the connection's loss ends the process at once: Qt's platform plugin says the
// connection broke and then calls exit() from inside its event handling, on whichever thread
// noticed, and exit() would run the static destructors and exit handlers of every loaded library
// while the host's, the client's and the web engine's threads still run and windows are still
// open: the client's globals, which its own end frees first, were freed by their destructor in
// the middle of its loop and called into a screen-reader library already gone, which crashed the
// host. The watch ends the process before that, with a line that says why, its streams flushed
// and the status Qt would have given (not 0). Nothing the user has waits for the end (the client
// writes its settings as they change), and what the process holds (its files, sockets, the web
// engine's processes, which end with it) the system takes back.
void WatchForDisplayLoss();
// Gives the messages back to the handler that had them before the watch.
void StopWatchingForDisplayLoss();
// Whether the message is Qt's word that the display's connection broke (Qt ends the process next).
bool IsDisplayLossMessage(QStringView message);

} // namespace qev::platform::ui::qt
