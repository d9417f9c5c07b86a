/*
 * Loads a room package, fills its development submenu and opens test clients. A menu click is
 * queued to the window and then runs a captureless function on the package; for a new client that
 * leads to ConnectThrough, which opens a window by the given opener and adds its package to the
 * serving one. Derived kinds supply just their opener.
 */
#include "client/rooms/Dev.customroom.h"

#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/rooms/Interf.customroom.h"
#include "client/shell/Interf.main.h"
#include "common/utf.h"
#include "platform/ui/menus.h"

#include <exception>

namespace qev::client {

TCustomRoomDev::TCustomRoomDev(TGuiInterf* aInterf, std::u16string aName)
    : TCustomDev(aInterf, std::move(aName), u"rcus") {}

TCustomRoomDev::TCustomRoomDev(TGuiInterf* aInterf, std::u16string aName, std::u16string_view aKind)
    : TCustomDev(aInterf, std::move(aName), aKind) {}

TCustomRoomInterf* TCustomRoomDev::RoomInterf() const {
  return dynamic_cast<TCustomRoomInterf*>(Interf());
}

bool TCustomRoomDev::Load() {
  if (!TCustomDev::Load())
    return false;
  bool loaded = LoadLanguage();
  const std::u16string inc = JoinPathU(SourcePath(), u"inc");
  // LoadDevText stands left of the && so that one failed file does not keep the rest from loading;
  // the result still tells of the failure. A file a\b is loaded from the disk under inc but named
  // inc/a/b.
  for (const std::u16string& name : DevFileNames(inc))
    loaded =
        LoadDevText(*Interf(), ReplaceAll(u"inc\\" + name, u"\\", u"/"), JoinPathU(inc, name)) &&
        loaded;
  return loaded;
}

TMenuItem* TCustomRoomDev::AddMenuItem(const std::u16string& name, const std::u16string& shortCut,
                                       void (*run)(TCustomRoomDev& dev)) {
  TMenuItem* item = Menu()->addItem(name, shortCut, true, false);
  // The click runs after the key's own message, and not at all once the window is gone.
  TCustomInterf* window = Interf();
  // An item without a native action, or a package without a window, gets no click handler.
  if (platform::ui::Action* action = item->NativeAction(); action != nullptr && window != nullptr)
    action->OnExecute = [this, window, run](platform::ui::Action&) {
      window->Ui().Queue([this, run] { run(*this); }, window);
    };
  return item;
}

void TCustomRoomDev::FillMenu() {
  TCustomRoomInterf* window = RoomInterf();
  TMenuItem* item = AddMenuItem(u"developmentconnect_client", u"alt+shift+ctrl+c",
                                [](TCustomRoomDev& dev) { dev.ConnectClient(); });
  // The state is read once, as the menu is filled.
  item->SetEnabled(window != nullptr && window->roomState() == rsDone);
}

void TCustomRoomDev::ConnectClient() {
  ConnectThrough([](TMainInterf& main, const std::u16string& name, int64_t serverId) {
    return main.startCustomRoom(name, serverId, -1, {});
  });
}

void TCustomRoomDev::ConnectThrough(TRoomOpener open) {
  // A client's clients are the server's: every window of a package is served by the first.
  TCustomDev* server = Server() != nullptr ? Server() : this;
  auto* serverWindow = dynamic_cast<TCustomRoomInterf*>(server->Interf());
  TMainInterf* main = RoomsMainWindow();
  // The client needs the serving room's ID, so nothing opens before that room exists.
  if (serverWindow == nullptr || serverWindow->Room() == nullptr || main == nullptr)
    return;
  TGuiInterf* made = nullptr;
  try {
    // The opener gets the package name behind an @ mark. A failure to open is logged and goes no
    // further, so a click never throws into the menu code.
    made = open(*main, u"@" + server->Name(), serverWindow->Room()->ID());
  } catch (const std::exception& error) {
    WriteLogUtf8("development package: no test client: " + std::string(error.what()));
    return;
  }
  // The cast also gives null when the opener made no window.
  auto* window = dynamic_cast<TCustomRoomInterf*>(made);
  if (window == nullptr || window->DevPackage() == nullptr)
    return;
  server->addClient(window->DevPackage());
}

void RegisterCustomRoomDevScript(THtScriptParser& engine) {
  RegisterDevClass<TCustomRoomDev, TCustomDev>(engine, u"TCustomRoomDev");
}

} // namespace qev::client
