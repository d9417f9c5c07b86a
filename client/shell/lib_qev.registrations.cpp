// Every unit's script-visible classes, methods, properties, enumerations, constants and functions,
// registered with the global script engine once, before the first window exists, in one fixed
// order: the toolkit, the services, the shell, then the layers above it. A class comes after the
// class it derives from; docs/client-shell.md lists the order.
#include "client/shell/lib_qev.h"

#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.chatpanel.h"
#include "client/cross_controls/CC.checkbox.h"
#include "client/cross_controls/CC.common.h"
#include "client/cross_controls/CC.control.h"
#include "client/cross_controls/CC.dateedit.h"
#include "client/cross_controls/CC.image.h"
#include "client/cross_controls/CC.labelet.h"
#include "client/cross_controls/CC.paintbox.h"
#include "client/cross_controls/CC.shortcutedit.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/CC.trackbar.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/cc.scrollbox.h"
#include "client/cross_controls/colors.h"
#include "client/cross_controls/funcs.system.h"
#include "client/cross_controls/speech_manager.h"
#include "client/cross_controls/uplatform.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/alterauth.h"
#include "client/services/config_manager.script.h"
#include "client/services/lang.h"
#include "client/services/request.reply.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.main.h"
#include "client/shell/glob.canvas.h"
#include "client/shell/reamanager.h"

#include <optional>

namespace qev::client {

namespace {

// A unit that draws: registered by the build that has the canvas.
TUnitRegistration Drawing(std::string_view unit, const TClientLibraryServices& services) {
  TPanelMakers makers = services.PanelMakers;
  // The chat panel is the toolkit's own; a layer above may still give another.
  if (!makers.ChatPanel)
    makers.ChatPanel = &MakeChatPanel;
  return {unit,
          [unit, makers](THtScriptParser& engine) { RegisterDrawingUnit(unit, engine, makers); }};
}

} // namespace

std::vector<TUnitRegistration> UnitRegistrations(const TClientLibraryServices& services) {
  std::vector<TUnitRegistration> units = {
      // The toolkit.
      {"colors", &RegisterColorScript},
      {"uplatform", &RegisterPlatformScript},
      {"funcs", &RegisterSystemRoutinesScript},
      {"CC.control", &RegisterControlScript},
      Drawing("CC.container", services),
      Drawing("CC.panel", services),
      {"cc.menus", &RegisterMenuScript},
      {"CC.common", &RegisterCommonScript},
      {"CC.labelet", &RegisterLabelScript},
      Drawing("CC.container.factories", services),
      // Queues that scripts make run on the client's runtime, which exists only while it runs.
      {"speech_manager",
       [](THtScriptParser& engine) { RegisterSpeechManagerScript(engine, &ClientUi); }},
      {"CC.checkbox", &RegisterCheckBoxScript},
      {"CC.button",
       [](THtScriptParser& engine) {
         RegisterButtonScript(engine);
         RegisterButtonFactories(engine);
       }},
      {"CC.image", [](THtScriptParser& engine) { RegisterImageScript(engine); }},
      {"CC.paintbox", &RegisterPaintBoxScript},
      Drawing("CC.combobox", services),
      {"CC.trackbar", &RegisterTrackBarScript},
      Drawing("CC.listview", services),
      Drawing("CC.listbox", services),
      {"CC.textedit", &RegisterTextEditScript},
      {"CC.shortcutedit", &RegisterShortCutEditScript},
      {"CC.dateedit", &RegisterDateEditScript},
      {"cc.scrollbox", &RegisterScrollBoxScript},
      {"CC.chatpanel", &RegisterChatPanelScript},
      Drawing("CC.webbrowser", services),
      Drawing("image_manager", services),
      Drawing("text_manager", services),
      Drawing("audio_manager", services),
      Drawing("CC.animation", services),
      // The services.
      {"config_manager", &RegisterConfigScriptClasses},
      {"lang", &RegisterLangScript},
      // TUser, TRating and TResources.
      {"userinfo", &RegisterUserScript},
      {"request", &RegisterRequestReplyScript},
      {"alterauth", &RegisterAltAuthScript},
      // The shell.
      Drawing("Interf.custom", services),
      Drawing("Interf.gui", services),
      Drawing("Dev.dialog", services),
      Drawing("interf.dialog", services),
      {"Interf.main", &RegisterMainInterfScript},
      {"reamanager", &RegisterReaManagerScript},
  };
  // The shell's own units register here as they come; then the rooms and the games.
  units.insert(units.end(), services.UpperUnits.begin(), services.UpperUnits.end());
  return units;
}

bool RegisterUnits(const TClientLibraryServices& services) {
  static std::optional<bool> outcome;
  if (outcome) {
    return *outcome;
  }
  outcome = true;
  THtScriptParser& engine = GetScriptGlobal();
  // The script constant the settings' init.host changes; the service's own host until then.
  engine.SetConst(u"_host", Variant(std::u16string(BuiltInHostName)));
  for (const TUnitRegistration& unit : UnitRegistrations(services)) {
    try {
      unit.Register(engine);
    } catch (const std::exception& error) {
      WriteLogUtf8("The unit " + std::string(unit.Unit) +
                   " could not register its script names: " + error.what());
      outcome = false;
    }
  }
  return *outcome;
}

void RegisterUnitsOnFirstUse(const TClientLibraryServices& services) {
  RegisterWithGlobalOnFirstUse([&services](THtScriptGlobal&) { RegisterUnits(services); });
}

} // namespace qev::client
