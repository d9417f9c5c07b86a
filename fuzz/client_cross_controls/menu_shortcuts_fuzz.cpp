// Shortcut texts of menu commands, which come from the service's scripts: any text, as a command
// with an action and a global key, gives the command the code the text names (or none), a hot
// key held with the display exactly when the text names one, and frees every registration with
// the command.
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/cc.menus.hotkeys.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/runtime.h"
#include "platform/ui/shortcuts.h"
#include "platform/win_sim.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace menu_shortcuts_fuzz {

namespace {

using namespace qev;

class FuzzInterf : public client::TControlInterf {
public:
  platform::ui::UiRuntime& Ui() override { return fUi; }
  platform::ui::Form* InterfForm() override { return &Form; }
  platform::ui::Control* FormContainer() override { return &Form; }
  std::u16string Translate(const std::u16string& key) override { return key; }
  client::TCustomControl* FocusControl() override { return nullptr; }
  void SetSoftFocusControl(client::TCustomControl*) override {}
  void Announcement(const std::u16string&, int32_t, bool) override {}
  bool Deactivated() const override { return false; }
  bool Destroyed() const override { return false; }
  bool interfInitialized() const override { return true; }
  client::THotKeyWindow* HotKeyWindow() override { return &fHotKeys; }

  platform::ScopedSimWindowSystem fSim;
  platform::ui::UiRuntime fUi{fSim.System()};
  platform::ui::Form Form;
  client::THotKeyRouter fHotKeys{Form};
};

// The simulated system's holder of the combination is the client's.
bool HeldByTheClient(FuzzInterf& interf, int code) {
  const client::THotKeyCombination keys = client::SplitShortCut(code);
  const auto holder = interf.fSim.System().HotKeyHolderOf(static_cast<unsigned>(keys.modifiers),
                                                          static_cast<unsigned>(keys.virtualKey));
  return holder && holder->Id != 0;
}

void Check(bool condition) {
  if (!condition)
    std::abort();
}

} // namespace

QEV_FUZZ_TARGET(fuzz_client_menu_shortcuts, const std::uint8_t* data, std::size_t size) {
  static FuzzInterf interf;
  // Without a display the simulated window system holds the client's hot keys.
  const bool headless = platform::ui::ActiveBackend() == nullptr;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = common::Utf8ToUtf16(bytes);
  const int code = client::ParseMenuShortCut(text);
  {
    client::TMainMenu menu(interf, interf.Form.MainMenu(), interf.Form);
    client::TMenuItem* item = menu.Items().addItem(u"cmd", text, true, true);
    Check(item->NativeItem() != nullptr);
    Check(item->NativeItem()->ShortCut == (text.empty() ? 0 : code));
    Check((item->Atom() != 0) == (code != 0 && (code & 0xFF) != 0));
    if (code != 0) {
      Check(interf.fHotKeys.Registered(item->Atom()));
      Check(client::JoinShortCut(client::SplitShortCut(code)) == code);
      Check(!headless || HeldByTheClient(interf, code));
    }
  }
  Check(interf.fHotKeys.Atoms().Count() == 0);
  Check(code == 0 || !headless || !HeldByTheClient(interf, code));
  Check(interf.Form.MainMenu().Count() == 0);
  return 0;
}

} // namespace menu_shortcuts_fuzz
