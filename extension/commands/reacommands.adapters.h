// Script routines as handlers of native events: the command's execute event, a control's
// value-formatting event, a dialog's two key events and the plain notify event. Each adapter calls
// the routine with the event's values in order, the by-reference one second, and copies that
// parameter's final value back; an error of the routine passes to the event's caller.
#pragma once

#include "extension/commands/reacommands.sections.h"
#include "extension/script/engine.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qev::ext {

// The object an event is raised for, as the script sees it.
struct TScriptSender {
  void* Instance = nullptr;
  std::string ClassName = "TObject";
};

using TScriptNotifyEvent = std::function<void(const TScriptSender& sender)>;
using TScriptFormattedValueEvent =
    std::function<void(const TScriptSender& sender, std::string& valStr)>;
using TKeyPressEvent = std::function<void(const TScriptSender& sender, std::uint16_t& key, bool alt,
                                          bool shift, bool ctrl)>;
using TKeyboardPreprocessorEvent = std::function<void(
    const TScriptSender& sender, std::uint16_t& key, bool down, bool alt, bool shift, bool ctrl)>;

// Each gives an empty handler for an empty name or "0" and raises "Method event not found: "
// with the name when no script routine has it. The engine must outlive the handler.
TCommandExecuteEvent CommandExecuteAdapter(script::Engine& engine, const std::string& routine);
TScriptFormattedValueEvent FormattedValueAdapter(script::Engine& engine,
                                                 const std::string& routine);
TKeyPressEvent KeyPressAdapter(script::Engine& engine, const std::string& routine);
TKeyboardPreprocessorEvent KeyboardPreprocessorAdapter(script::Engine& engine,
                                                       const std::string& routine);
TScriptNotifyEvent NotifyAdapter(script::Engine& engine, const std::string& routine);

} // namespace qev::ext
