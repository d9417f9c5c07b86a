// The client's drawn controls: the web view's loader and the registrations of drawing units.
#include "client/shell/glob.h"

#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/CC.combobox.h"
#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.listbox.h"
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.panel.h"
#include "client/cross_controls/CC.webbrowser.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/media.script.h"
#include "client/shell/Interf.custom.globals.h"
#include "client/shell/Interf.custom.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/interf.dialog.h"
#include "client/shell/glob.canvas.h"
#include "platform/ui/webview.h"

#include <functional>
#include <map>

namespace qev::client {

// The engines must be made first, because the loader is started with a reference to the object
// that the globals own.
void StartClientWebView(platform::ui::UiRuntime& ui) {
  TClientGlobals& globals = Globals();
  globals.WebEngines = platform::ui::MakeWebEngines(ui);
  StartWebView2(*globals.WebEngines, TDirs.Data);
}

// The reverse order of the start: the loader stops before the engines it was started with are
// destroyed.
void StopClientWebView() {
  StopWebView2();
  Globals().WebEngines.reset();
}

// Looks the unit up by its exact name and runs its registration on the given engine. Case counts:
// "Interf.gui" is found, "interf.gui" is not. The makers are passed to every entry, but only
// CC.container.factories uses them.
void RegisterDrawingUnit(std::string_view unit, THtScriptParser& engine,
                         const TPanelMakers& makers) {
  // The table is built on the first call and kept for later ones. Its keys are views of string
  // literals, so they stay valid as long as the table does; a key made from a temporary string
  // would not.
  static const std::map<std::string_view,
                        std::function<void(THtScriptParser&, const TPanelMakers&)>>
      units = {
          {"CC.container",
           [](THtScriptParser& e, const TPanelMakers&) {
             RegisterContainerScript(e, WidgetFactories());
           }},
          {"CC.panel", [](THtScriptParser& e, const TPanelMakers&) { RegisterPanelScript(e); }},
          {"CC.container.factories",
           [](THtScriptParser& e, const TPanelMakers& m) { RegisterContainerFactories(e, m); }},
          {"CC.combobox",
           [](THtScriptParser& e, const TPanelMakers&) { RegisterComboBoxScript(e); }},
          {"CC.listview",
           [](THtScriptParser& e, const TPanelMakers&) { RegisterListViewScript(e); }},
          {"CC.listbox", [](THtScriptParser& e, const TPanelMakers&) { RegisterListBoxScript(e); }},
          {"CC.webbrowser",
           [](THtScriptParser& e, const TPanelMakers&) { RegisterWebBrowserScript(e); }},
          // A picture's "modify" draws with the client's painter, made with its globals.
          {"image_manager",
           [](THtScriptParser& e, const TPanelMakers&) {
             // The painter is looked up each time the function is called, not captured here. The
             // unit can therefore be registered before InitGlobals makes the painter, and no stale
             // pointer remains once DoneGlobals has freed it; in both cases the function returns
             // null.
             RegisterImageScript(e, [] { return Globals().Painter.get(); });
           }},
          {"text_manager", [](THtScriptParser& e, const TPanelMakers&) { RegisterTextScript(e); }},
          {"audio_manager",
           [](THtScriptParser& e, const TPanelMakers&) { RegisterAudioScript(e); }},
          {"CC.animation",
           [](THtScriptParser& e, const TPanelMakers&) { RegisterAnimationScript(e); }},
          // The interfaces are panels, and their global functions reach them.
          {"Interf.custom",
           [](THtScriptParser& e, const TPanelMakers&) {
             // One unit name stands for two registrations here, so a caller that registers
             // Interf.custom gets the interfaces' global functions as well.
             RegisterCustomInterfScript(e);
             RegisterInterfaceGlobalsScript(e);
           }},
          {"Interf.gui",
           [](THtScriptParser& e, const TPanelMakers&) { RegisterGuiInterfScript(e); }},
          {"Dev.dialog", [](THtScriptParser& e, const TPanelMakers&) { RegisterDevScript(e); }},
          {"interf.dialog",
           [](THtScriptParser& e, const TPanelMakers&) { RegisterDialogInterfScript(e); }},
      };
  const auto found = units.find(unit);
  // A name that is not in the table leaves the engine untouched and is not reported, so a misspelt
  // unit shows only through its missing script names.
  if (found != units.end()) {
    found->second(engine, makers);
  }
}

} // namespace qev::client
