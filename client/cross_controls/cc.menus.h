// Menus as scripts build them: item lists holding commands and further lists, mirrored at once
// into a window's menu bar or a widget's popup menu, with translated captions stripped of their
// list's caption, shortcuts, actions, system-wide hot keys under global atoms, check marks and
// visible and enabled states. Every click is queued and runs after the current event.
#pragma once

#include "client/cross_controls/CC.control.interf.h"
#include "client/scripter/htscriptparse.registry.h"
#include "platform/ui/menus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qev::platform::ui {
class Form;
}

namespace qev::client {

class TControl;
class TCustomMenu;
class TMenuItemList;

// The suffix of a hot key's global atom name, after the command's name.
inline constexpr const char16_t* HotKeyAtomSuffix = u"_Partitioning";

class TCustomMenuItem : public TObject {
public:
  TCustomMenuItem(TCustomMenu* aOwnerMenu, std::u16string aName, TMenuItemList* aParent);
  ~TCustomMenuItem() override;
  std::u16string ClassName() const override { return u"TCustomMenuItem"; }
  bool InheritsFrom(std::u16string_view className) const override;

  // --- Virtual operations ---
  virtual void nativeFree();
  virtual void nativeCreate(bool) {}
  virtual bool ApplyHotKey(uint16_t) { return false; }
  virtual std::u16string GetCaption();
  virtual void SetCaption(const std::u16string& text);

  bool Visible() const { return fVisible; }
  void SetVisible(bool value);
  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool value);
  TCustomMenu* Owner() const { return fOwnerMenu; }
  TMenuItemList* Parent() const { return fParent; }
  void SetParentList(TMenuItemList* list) { fParent = list; }
  const std::u16string& Name() const { return fName; }
  int Index() const;
  // Removes the entry from its parent list and frees it; false for an entry in no list.
  bool Delete();
  platform::ui::MenuItem* NativeItem() const { return fNativeItem; }
  // The caption resolved once when the entry was added.
  void ResolveCaption() { fCaption = GetCaption(); }

  Variant fData;

protected:
  // The translation of `text`, without the caption of the first ancestor list it begins with.
  std::u16string StrippedTranslation(const std::u16string& text) const;
  // A native item for the entry where its parent list's native item (or the menu) holds entries.
  void MakeNativeItem();

  bool fVisible = true;
  bool fEnabled = true;
  platform::ui::MenuItem* fNativeItem = nullptr;
  platform::ui::MenuItem* fNativeParent = nullptr;
  TCustomMenu* fOwnerMenu;
  TMenuItemList* fParent;
  std::u16string fName;
  std::u16string fCaption;
};

class TMenuItem : public TCustomMenuItem {
public:
  TMenuItem(TCustomMenu* aOwnerMenu, std::u16string aName, TMenuItemList* aParent,
            std::u16string aShortCut = {}, bool addAct = false, bool aGlobalKey = false);
  ~TMenuItem() override;
  std::u16string ClassName() const override { return u"TMenuItem"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void nativeFree() override;
  void nativeCreate(bool createchilds) override;
  bool ApplyHotKey(uint16_t aAtom) override;
  std::u16string GetCaption() override;
  void SetCaption(const std::u16string& text) override;

  // The script's click: queued while the command is enabled.
  void click();
  // Queues the command's click: onClick runs after the current event.
  void QueueClick();
  bool Checked() const { return fCheckState == 2; }
  void SetChecked(bool value);
  uint8_t CheckState() const { return fCheckState; }
  uint16_t Atom() const { return fAtom; }
  platform::ui::Action* NativeAction() const { return fAction; }

  TScriptEvent onClick;

private:
  void UnregisterHotKey();

  bool fAddAction;
  bool fGlobalKey;
  uint8_t fCheckState = 0;
  std::u16string fShortCutText;
  uint16_t fAtom = 0;
  platform::ui::Action* fAction = nullptr;
};

class TMenuItemList : public TCustomMenuItem {
public:
  TMenuItemList(TCustomMenu* aOwnerMenu, std::u16string aName, TMenuItemList* aParent);
  ~TMenuItemList() override;
  std::u16string ClassName() const override { return u"TMenuItemList"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void nativeFree() override;
  void nativeCreate(bool createchilds) override;
  bool ApplyHotKey(uint16_t aAtom) override;
  void SetCaption(const std::u16string& text) override;

  TMenuItemList* addList(const std::u16string& aName);
  TMenuItem* addItem(const std::u16string& aName, const std::u16string& aShortCut = {},
                     bool addAct = false, bool aGlobalKey = false);
  int Count() const { return static_cast<int>(fItems.size()); }
  // Raises the list-index error outside the list.
  TCustomMenuItem* items(int index) const;
  int IndexOf(const TCustomMenuItem* item) const;
  // Frees the entry at `index`.
  void Delete(int index);
  // Takes an entry out of the list; the caller frees it.
  std::unique_ptr<TCustomMenuItem> Extract(const TCustomMenuItem* item);
  void Clear();
  // Pops the whole popup menu up; false for an empty one and for a menu bar.
  bool Show();

private:
  std::vector<std::unique_ptr<TCustomMenuItem>> fItems;
};

// A menu over a native menu (a menu bar or a popup menu) whose native actions belong to a
// window's action list.
class TCustomMenu : public TObject {
public:
  TCustomMenu(TControlInterf* interf, platform::ui::MenuItem* nativeRoot = nullptr,
              platform::ui::Form* actionOwner = nullptr);
  ~TCustomMenu() override;
  std::u16string ClassName() const override { return u"TCustomMenu"; }

  // Rebuilds the native menu from the model (nothing without a native menu).
  virtual void Update();
  // A new native item at the end of (or at `index` in) the native menu; nil without one.
  virtual platform::ui::MenuItem* newNativeItem();
  virtual platform::ui::MenuItem* insertNativeItem(int index);
  // A new native action in the action list; nil without one.
  virtual platform::ui::Action* newAction();
  // The native item that holds the root list's entries; nil without a native menu.
  platform::ui::MenuItem* NativeRoot() const { return fNativeRoot; }
  // Frees a native action this menu made.
  void FreeAction(platform::ui::Action& action);

  TMenuItemList& Items() const { return *fMenuItemList; }
  TControlInterf* Interf() const { return fInterf; }
  bool ApplyHotKey(uint16_t aAtom) { return fMenuItemList->ApplyHotKey(aAtom); }

protected:
  TControlInterf* fInterf;
  platform::ui::MenuItem* fNativeRoot;
  platform::ui::Form* fActionOwner;
  std::unique_ptr<TMenuItemList> fMenuItemList;
};

// A widget's popup menu; its actions go to the interface window's action list.
class TPopupMenu : public TCustomMenu {
public:
  TPopupMenu(TControl& widget, TControlInterf* interf, platform::ui::PopupMenu& nativePopup);
  std::u16string ClassName() const override { return u"TPopupMenu"; }
  TControl& Widget() const { return fWidget; }
  platform::ui::PopupMenu& NativePopup() const { return fNativePopup; }

private:
  TControl& fWidget;
  platform::ui::PopupMenu& fNativePopup;
};

// A window's menu bar.
class TMainMenu : public TCustomMenu {
public:
  TMainMenu(TControlInterf& interf, platform::ui::MenuItem& nativeMainMenu,
            platform::ui::Form& actionOwner)
      : TCustomMenu(&interf, &nativeMainMenu, &actionOwner) {}
  std::u16string ClassName() const override { return u"TMainMenu"; }
};

// The shortcut code of a menu's shortcut text; 0 when the text names no key.
int ParseMenuShortCut(const std::u16string& text);
// A shortcut code split for a hot-key registration: the virtual key and the modifiers Alt 1,
// Ctrl 2 and Shift 4.
struct THotKeyCombination {
  int virtualKey = 0;
  int modifiers = 0;
};
THotKeyCombination SplitShortCut(int shortCut);
int JoinShortCut(THotKeyCombination combination);

// Registers TCustomMenuItem, TMenuItem and TMenuItemList with the engine.
void RegisterMenuScript(THtScriptParser& engine);

} // namespace qev::client
