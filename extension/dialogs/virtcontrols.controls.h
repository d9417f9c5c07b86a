// The items of a virtual dialog: none is drawn; each describes itself for speech, knows what a
// click does and how it answers the value keys the dialog gives it.
#pragma once

#include "extension/dialogs/dialoghost.h"
#include "extension/host/glob.h"
#include "extension/model/modelbase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qev::ext {

class TDialog;
class TPopupMenu;
class TMenuEntry;

// A value of a script's that the dialogs only keep and hand back (an object, an array): the
// script bindings box it, and the box goes with the slot.
class TVariantBox {
public:
  virtual ~TVariantBox() = default;
};

// The free slot scripts keep values in. A TObject is one of the dialogs' own (the managed dialog
// of "manage_filters"); whoever reads it checks it is still alive.
using TVariantData = std::variant<std::monostate, bool, std::int64_t, double, std::string, TObject*,
                                  std::shared_ptr<const TVariantBox>>;

using TNotifyEvent = std::function<void(TObject* sender)>;
// May rewrite the value text.
using TFormattedValueEvent = std::function<void(TObject* sender, std::string& value)>;

// Dialogs, controls, pop-up menus and menu items alive now (UI thread). A script may keep one after
// its dialog closed and freed it, so the script bindings look here before they touch one.
bool IsLiveDialogObject(const TObject* object);
void NoteDialogObject(const TObject* object, bool alive);

class TControl : public TObject {
public:
  TControl(TDialog& owner, std::string name);
  ~TControl() override;

  TDialog& Owner() const { return fOwner; }
  const std::string& Name() const { return fName; }
  void SetName(std::string name) { fName = std::move(name); }
  // The explicit caption, else the language text of "_app_" + Name in Gender.
  std::string Caption() const;
  void SetCaption(std::string caption) { fCaption = std::move(caption); }
  // The spoken description.
  std::string Desc();
  int Index() const;
  int visibleIndex() const;

  virtual void Click();
  virtual void KeyPress(std::uint16_t key);
  virtual std::string GetValueStr(bool speech);
  // Sliders answer the value keys of any dialog kind.
  virtual bool IsSlider() const { return false; }
  // The class-specific middle of the description (after the caption).
  virtual std::string DescBody(bool typeWords);

  TPopupMenu& popupMenu();
  bool popupMenuExists() const { return fPopupMenu != nullptr; }

  std::string Group;
  TGender Gender = g_male;
  TVariantData Data;
  bool ClickOnPressReturn = false;
  bool CloseDialogOnClick = false;
  bool Enabled = true;
  bool Visible = true;
  bool saveFocus = true;
  bool doNotFilter = false;
  bool readOnly = false;
  TControl* gotoAfterMidiHook = nullptr;
  TNotifyEvent OnClick;
  TNotifyEvent onFocus;
  TNotifyEvent OnDestroy;
  TFormattedValueEvent onFormattedValue;

  // The menu entry this button shows in an open pop-up menu dialog; the entry is told when the
  // button goes (and clears this when it goes first).
  TMenuEntry* LinkedEntry = nullptr;

protected:
  std::string Formatted(std::string value);

private:
  TDialog& fOwner;
  std::string fName;
  std::string fCaption;
  std::unique_ptr<TPopupMenu> fPopupMenu;
};

class TLabel final : public TControl {
public:
  using TControl::TControl;
};

class TButton final : public TControl {
public:
  TButton(TDialog& owner, std::string name);
  void Click() override;
  std::string DescBody(bool typeWords) override;

  std::string LinkUrl;
  std::string shortCut;
  bool CheckItem = false;
};

class TMenu final : public TControl {
public:
  TMenu(TDialog& owner, std::string name);
  void Click() override;
  std::string DescBody(bool typeWords) override;
};

class TEdit final : public TControl {
public:
  using TControl::TControl;
  void Click() override;
  std::string DescBody(bool typeWords) override;
  const std::string& Value() const { return fValue; }
  void SetValue(const std::string& value);
  // At creation: no change event.
  void InitValue(std::string value) { fValue = std::move(value); }

  TNotifyEvent onChanged;

private:
  std::string fValue;
};

class TCheckbox final : public TControl {
public:
  using TControl::TControl;
  void Click() override;
  void KeyPress(std::uint16_t key) override;
  std::string DescBody(bool typeWords) override;

  bool Checked = false;
};

class TListBox final : public TControl {
public:
  using TControl::TControl;
  void Click() override;
  void KeyPress(std::uint16_t key) override;
  std::string GetValueStr(bool speech) override;
  std::string DescBody(bool typeWords) override;

  int ItemIndex() const { return fItemIndex; }
  // Out of -1 .. count - 1 is refused (false).
  bool SetItemIndex(int index);
  void InitItemIndex(int index) { fItemIndex = index; }
  std::string valueStr() { return GetValueStr(false); }
  // The language text of an item's name part, as spoken and searched.
  static std::string ItemText(const std::string& item);

  std::vector<std::string> Items;
  bool sayPos = true;
  bool speakAlterMode = false;
  TNotifyEvent OnChanged;

private:
  int fItemIndex = -1;
};

} // namespace qev::ext
