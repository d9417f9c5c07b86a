// The client's own screens as the product runs them: the main window of the shell, every unit's
// script names registered as the library registers them, the scripts read from the library's
// resources, the scripted session and the window system in virtual time. A user's keys and
// clicks go through the headless layer; what the window says goes to the speech queue, the status
// line and the screen reader's log.
#pragma once

#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.checkbox.h"
#include "client/cross_controls/CC.combobox.h"
#include "client/cross_controls/CC.labelet.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/CC.webbrowser.h"
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/speech_manager.h"
#include "client/cross_controls/uplatform.h"
#include "client/qevAr.services.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/shell/Interf.main.h"
#include "client/shell/lib_qev.h"
#include "platform/process.h"
#include "platform/ui/driver.h"
#include "platform/ui/edit.h"
#include "platform/ui/webview.h"
#include "tests/client/shell/shell_fixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client::testing {

using namespace std::chrono_literals;

inline constexpr const char* Login = "79001112233";

class BuiltInScreensTest : public ShellTest {
protected:
  BuiltInScreensTest() {
    static const bool registered = RegisterUnits(MakeClientServices());
    EXPECT_TRUE(registered);
    // The update's download, recorded: the installer's file is made as a download would.
    TGuiInterf::SetArchiveDownload(
        [this](TGuiInterf&, const std::u16string& url, const std::u16string& target) {
          downloads.push_back(common::Utf16ToUtf8(url));
          std::ofstream(ToFsPath(target), std::ios::binary) << "installer";
          return true;
        });
    Library().MainInterfaceName = u"main";
    Library().LastLogin = common::Utf8ToUtf16(Login);
    GlobalsSetup().MakeMainInterface = [](TMainForm& made) { return MakeMainInterf(made); };
    fPreviousOpener = platform::InstallDesktopOpener(&fOpener);
  }
  ~BuiltInScreensTest() override {
    TGuiInterf::SetArchiveDownload(nullptr);
    form.reset();
    DoneGlobals();
    platform::InstallDesktopOpener(fPreviousOpener);
  }

  std::vector<std::string> downloads;

  TMainInterf& Start(const std::string& ini = "init.accept_of_privacy=1") {
    std::string text = "[init]\r\nversion=" + std::to_string(ClientVersionNumber) +
                       "\r\nlastauth=" + Login + "\r\n";
    if (ini.starts_with("init.")) {
      text += ini.substr(5) + "\r\n";
    } else {
      text += ini;
    }
    WriteAppIni(text);
    MakeMainForm();
    Drain();
    return Main();
  }
  TMainInterf& Main() { return *dynamic_cast<TMainInterf*>(form->Interf()); }
  void Pass(std::chrono::milliseconds span) {
    sim.System().RunFor(span);
    Drain();
  }

  // The control of that name anywhere in the window.
  // A panel and the button in it may share a name: the first control of the kind asked for.
  template <typename T = TControl> T* Find(std::u16string_view name) {
    return FindIn<T>(Main(), LowerName(std::u16string(name)));
  }
  template <typename T> static T* FindIn(const TContainer& box, const std::u16string& name) {
    for (int i = 0; i < box.Count(); ++i) {
      TCustomControl* child = box.Child(i);
      if (auto* control = dynamic_cast<TControl*>(child); control && control->Name() == name)
        if (auto* found = dynamic_cast<T*>(control))
          return found;
      if (const auto* inner = dynamic_cast<const TContainer*>(child))
        if (T* found = FindIn<T>(*inner, name))
          return found;
    }
    return nullptr;
  }
  template <typename T = TControl> T& Get(std::u16string_view name) {
    T* found = Find<T>(name);
    if (found == nullptr)
      throw std::runtime_error("no control " + common::Utf16ToUtf8(std::u16string(name)));
    return *found;
  }
  bool HasFocus(std::u16string_view name) {
    TControl* control = Find(name);
    return control != nullptr && control->Obj() != nullptr && control->Obj()->Focused();
  }
  std::string Focused() {
    platform::ui::Control* focused = form->FocusedControl();
    return focused != nullptr ? focused->SpokenName() : "(nothing)";
  }
  template <typename T = TButton> void Click(std::u16string_view name) {
    platform::ui::TestDriver(*form).ClickOn(*Get<T>(name).Obj());
    Drain();
  }
  // Typed into the edit as keys would type it.
  void Type(std::u16string_view name, std::u32string_view text) {
    auto& edit = Get<TTextEdit>(name);
    edit.EditObj().SetFocus();
    for (char32_t c : text)
      edit.EditObj().Char(c);
    Drain();
  }
  void Enter() {
    platform::ui::TestDriver(*form).Press(platform::ui::VkReturn);
    Drain();
  }
  std::u16string Text(std::u16string_view name) { return Get<TTextEdit>(name).Text(); }

  // The global sounds asked for since the last look.
  std::vector<std::u16string> Sounds() {
    std::vector<std::u16string> keys = Globals().Audio->Keys();
    Globals().Audio->Clear();
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  static std::u16string Sound(std::u16string_view file) { return LangUpperCase(file); }
  bool Played(std::u16string_view file) {
    const std::vector<std::u16string> keys = Sounds();
    return std::find(keys.begin(), keys.end(), Sound(file)) != keys.end();
  }
  std::u16string Pending() { return ClientSpeech()->Pending(); }
  static bool Asked(TGuiInterf& interf, std::u16string_view sound) {
    const std::vector<std::u16string> keys = interf.Audio().Keys();
    return std::find(keys.begin(), keys.end(), Sound(sound)) != keys.end();
  }
  int Delay() { return ClientSpeech()->Interval(); }
  std::u16string Said(std::string_view key) {
    return Globals().Lang->Get(common::Utf8ToUtf16(key), 0, false);
  }
  std::vector<std::string> SignIns() { return session->SignIns(); }
  std::u16string InitSetting(std::u16string_view name) {
    return AppParam(u"init", name).GetValue().ToText();
  }

  // A menu item of the window by name, anywhere in the menu; nil when there is none.
  TMenuItem* MenuItem(std::u16string_view name) { return MenuItemIn(*Main().Menu(), name); }
  static TMenuItem* MenuItemIn(const TMenuItemList& list, std::u16string_view name) {
    for (int i = 0; i < list.Count(); ++i) {
      TCustomMenuItem* item = list.items(i);
      if (item->Name() == name)
        return dynamic_cast<TMenuItem*>(item);
      if (const auto* inner = dynamic_cast<const TMenuItemList*>(item))
        if (TMenuItem* found = MenuItemIn(*inner, name))
          return found;
    }
    return nullptr;
  }
  void Choose(std::u16string_view name) {
    MenuItem(name)->click();
    Drain();
  }
  std::vector<std::string> Opened() { return fOpener.Opened(); }
  static std::string Host() { return common::Utf16ToUtf8(BuiltInHostName); }

  platform::RecordingDesktopOpener fOpener;
  platform::DesktopOpener* fPreviousOpener = nullptr;
};

} // namespace qev::client::testing
