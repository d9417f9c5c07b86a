// The parts of the client's globals that stand on the toolkit's drawn controls: the web view's
// loader and the registrations of the units that draw (glob.canvas.cpp).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace qev::platform::ui {
class UiRuntime;
}

namespace qev::client {

class THtScriptParser;
struct TPanelMakers;
struct TUnitRegistration;

// Starts the web view's loader (the display's web engine where the display backend has one,
// else the headless engines) with its user data below TDirs.Data, and stops it once the windows
// are gone.
void StartClientWebView(platform::ui::UiRuntime& ui);
void StopClientWebView();

// The registration of a unit that draws, by its name in the fixed order (docs/client-shell.md);
// one the build does not have registers nothing.
void RegisterDrawingUnit(std::string_view unit, THtScriptParser& engine,
                         const TPanelMakers& makers);

} // namespace qev::client
