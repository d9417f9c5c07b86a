// The virtual dialogs joined to the command system above them: the dialogs' host over the key
// sections, the menu accelerators of linked actions, the compile thread held back while a dialog
// is open, and the script bindings through which algorithms build and show dialogs.
#pragma once

#include "extension/script/engine.h"

namespace qev::ext {

class TObject;

// Installs the host, the linked-action side and the stack watcher; Disconnect takes them away
// (the dialogs then work without a command system).
void ConnectVirtualDialogs();
void DisconnectVirtualDialogs();

// What stands for an engine's program in the dialogs it creates: their named events are that
// engine's routines. Made on first use (UI thread).
TObject* DialogAlgorithms(script::Engine& engine);
// An engine is about to be freed: when its program made dialogs, every dialog is cancelled while
// the engine can still run their handlers. Any thread may call it; an engine that made no dialog
// (one a compile built and never swapped in) costs a look-up.
void EngineFreed(script::Engine& engine);

// A dialog or control as a script value of its own class; nil for none.
script::Value DialogObjectValue(script::Engine& engine, TObject* object);

// TDialog, the controls and reaper.activeDialog for the algorithms.
void RegisterDialogBindings(script::Engine& engine);

} // namespace qev::ext
