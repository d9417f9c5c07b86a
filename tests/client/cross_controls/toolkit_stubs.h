// Minimal stand-ins for what the toolkit's controls use of their neighbours: a window (its UI
// thread in virtual time, its form and the 400 x 300 native host of its content), an interface
// that is its own root panel, widgets over a few native kinds, the rooms' game-data panels and
// items, the card panel and a chat-room interface, and script routines that log the events.
#pragma once

#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/CC.panel.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/cc.menus.hotkeys.h"
#include "client/cross_controls/msa.h"
#include "client/cross_controls/qevcontrols.h"
#include "platform/ui/controls.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qev::client::testing {

// A client window in virtual time with a native host of its content.
struct TStubWindow {
  TStubWindow() : Host(Form.Add<TQevLayout>(Form)) {
    Form.SetBounds({0, 0, 400, 300});
    Host.SetBounds({0, 0, 400, 300});
    Host.SetColor(0xFF00000F); // the window face, a system colour
  }
  void RunFor(int ms) { Sim.System().RunFor(std::chrono::milliseconds(ms)); }
  void Process() { Ui.ProcessMessages(); }

  platform::ScopedSimWindowSystem Sim;
  platform::ui::UiRuntime Ui{Sim.System()};
  platform::ui::Form Form;
  TQevLayout& Host;
  THotKeyRouter HotKeys{Form};
};

// The shell's window with its two hidden live-region texts: made live regions when the window
// is created, the current ones while it is active, forgotten when it goes.
struct TStubShellWindow : TStubWindow {
  TStubShellWindow()
      : Polite(Form.Add<platform::ui::StaticText>(Form)),
        Assertive(Form.Add<platform::ui::StaticText>(Form)) {
    for (platform::ui::StaticText* text : {&Polite, &Assertive})
      text->SetBounds({0, 0, 1, 1});
    InitLiveRegions(Polite, Assertive);
  }
  ~TStubShellWindow() { ForgetLiveRegions(&Polite); }
  void Activate() { SetLiveRegions(&Polite, &Assertive); }

  platform::ui::StaticText& Polite;
  platform::ui::StaticText& Assertive;
};

// An interface: its own root panel under the window's host, with a language of a few texts.
class TStubInterf : public TPanel, public TControlInterf {
public:
  explicit TStubInterf(TStubWindow& window) : TPanel(window.Host, u"main", true), fWindow(window) {
    SetInterf(this);
  }
  ~TStubInterf() override {
    // The tree goes while the interface can still answer its controls.
    Clear();
    SetInterf(nullptr);
  }
  platform::ui::UiRuntime& Ui() override { return fWindow.Ui; }
  platform::ui::Form* InterfForm() override { return &fWindow.Form; }
  platform::ui::Control* FormContainer() override { return &fWindow.Host; }
  std::u16string Translate(const std::u16string& key) override {
    const auto it = Texts.find(key);
    return it == Texts.end() ? key : it->second;
  }
  TCustomControl* FocusControl() override { return Focus; }
  void SetSoftFocusControl(TCustomControl* control) override { Focus = control; }
  void Announcement(const std::u16string& text, int32_t, bool) override {
    Announced.push_back(text);
  }
  bool Deactivated() const override { return IsDeactivated; }
  bool Destroyed() const override { return false; }
  bool interfInitialized() const override { return true; }
  THotKeyWindow* HotKeyWindow() override { return &fWindow.HotKeys; }
  TTextManager* InterfTexts() override { return TextStore; }
  std::u16string LanguageId() override { return Language; }
  bool CloseQuery(bool& canClose) override {
    if (!OnCloseQuery)
      return false;
    OnCloseQuery(canClose);
    return true;
  }
  void Close(bool) override { ++Closes; }
  bool ClientClosing() const override { return Closing; }

  TTextManager* TextStore = nullptr;
  std::u16string Language = u"en";
  std::function<void(bool& canClose)> OnCloseQuery;
  int Closes = 0;
  bool Closing = false;

  std::map<std::u16string, std::u16string> Texts;
  TCustomControl* Focus = nullptr;
  std::vector<std::u16string> Announced;
  bool IsDeactivated = false; // Deactivate ran and Activate did not since

private:
  TStubWindow& fWindow;
};

// A widget over one native kind, with its events routed to the detector and a popup menu.
class TStubWidget : public TControl {
public:
  TStubWidget(TContainer& owner, std::u16string name, platform::ui::ControlKind kind)
      : TControl(&owner, std::move(name)) {
    platform::ui::Control& parent = *owner.Obj();
    platform::ui::Form& form = parent.OwnerForm();
    platform::ui::Control* obj = nullptr;
    if (kind == platform::ui::ControlKind::PushButton)
      obj = &form.Add<platform::ui::PushButton>(parent);
    else if (kind == platform::ui::ControlKind::CheckBox)
      obj = &form.Add<platform::ui::CheckBox>(parent);
    else
      obj = &form.AddControl(parent, kind);
    SetObj(obj);
    obj->SetBounds({0, 0, 40, 20});
    HookNativeEvents(true);
    if (kind == platform::ui::ControlKind::PushButton)
      fArrowNavigation = true;
  }
  ~TStubWidget() override {
    if (Gone)
      Gone->push_back(Name());
  }
  TMenuItemList* Menu() override {
    EnsurePopupMenu();
    // The menu is only recorded as shown: on a display the display's own menu would wait for a
    // person to choose from it (tests/platform/ui/qt shows that one).
    if (NativePopupMenu() != nullptr && !NativePopupMenu()->OnPopup)
      NativePopupMenu()->OnPopup = [](platform::ui::PopupMenu&) {};
    return TControl::Menu();
  }
  void setFocus() override {
    if (Obj())
      Obj()->SetFocus();
  }
  bool GetFocused() override { return Obj() && Obj()->Focused(); }
  bool GetFocusable() override { return Focusable; }

  bool Focusable = true;
  std::vector<std::u16string>* Gone = nullptr;
};

// A child made and appended as the factories do.
template <typename T, typename... A> T& AddChild(TContainer& owner, A&&... args) {
  auto made = std::make_unique<T>(owner, std::forward<A>(args)...);
  T& result = *made;
  owner.addChild(result);
  made.release(); // the container owns its children
  return result;
}

inline TStubWidget&
AddWidget(TContainer& owner, std::u16string name,
          platform::ui::ControlKind kind = platform::ui::ControlKind::PushButton) {
  return AddChild<TStubWidget>(owner, std::move(name), kind);
}

inline TPanel& AddBox(TContainer& owner, std::u16string name) {
  return AddPanel(owner, name, true, true, -1, -1, -1, -1);
}

// A game-data panel of the rooms: one unit for the focus order, refreshed from its data.
class TStubExPanel : public TPanel, public TGameDataPanel {
public:
  TStubExPanel(TContainer& owner, std::u16string name, std::vector<std::u16string>* refreshed)
      : TPanel(&owner, std::move(name), true), fRefreshed(refreshed) {
    SetFocusable(true);
  }
  TControlKind Kind() const override { return TControlKind::GameDataPanel; }
  void Update(bool) override {
    if (fRefreshed)
      fRefreshed->push_back(Name());
  }

private:
  std::vector<std::u16string>* fRefreshed;
};

// A text item of a game: draws its caption as a picture.
class TStubTextItem : public TPanel {
public:
  TStubTextItem(TContainer& owner, std::u16string name) : TPanel(&owner, std::move(name), true) {}
  TControlKind Kind() const override { return TControlKind::TextItem; }
};

// A card panel: counts the items made without a card.
class TStubCardsPanel : public TPanel, public TCardsPanel {
public:
  TStubCardsPanel(TContainer& owner, std::u16string name, int viewMode)
      : TPanel(&owner, std::move(name), true), ViewMode(viewMode) {}
  void AddCard(TObject* card, bool animate) override {
    if (!card && animate)
      ++FirstItems;
  }
  int ViewMode;
  int FirstItems = 0;
};

// A chat-room interface: an interface that takes its chat panel.
class TStubChatRoom : public TStubInterf, public TChatPanelOwner {
public:
  using TStubInterf::TStubInterf;
  void SetChatPanel(TContainer& panel) override { ChatPanel = &panel; }
  TContainer* ChatPanel = nullptr;
};

// Script routines that write each event into the variable log.
inline constexpr const char16_t* EventLogScript =
    u"procedure Clicked(Sender: TObject);\nbegin\n  log := log + 'click ';\nend;\n"
    u"procedure Doubled(Sender: TObject);\nbegin\n  log := log + 'double ';\nend;\n"
    u"procedure LongStart(Sender: TObject);\nbegin\n  log := log + 'long ';\nend;\n"
    u"procedure LongStop(Sender: TObject);\nbegin\n  log := log + 'stop ';\nend;\n"
    u"log := '';\n";

} // namespace qev::client::testing
