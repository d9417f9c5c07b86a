// Keys pressed in the focused window the way the keyboard sends them, so that the keyboard hooks
// of the UI thread see them, the key state follows and the window gets the key messages: through
// the simulated window system's input queue on Linux, through the system's own input on Windows.
#pragma once

namespace qev::sim {

// One key going down (again, while held: a repeat) or up. False when the window system takes no
// keys from here; nothing is pressed then.
bool InjectKey(int virtualKey, bool down);

} // namespace qev::sim
