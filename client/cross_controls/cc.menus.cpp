// The menu model and its mirror in the native menus: entries, captions, shortcuts, actions,
// hot keys and queued clicks.
#include "client/cross_controls/cc.menus.h"

#include "client/cross_controls/CC.control.h"
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.errors.h"
#include "common/utf.h"
#include "platform/textcase.h"
#include "platform/ui/atoms.h"
#include "platform/ui/controls.h"
#include "platform/ui/hotkeys.h"
#include "platform/ui/runtime.h"
#include "platform/ui/shortcuts.h"

#include <algorithm>

namespace qev::client {

namespace {

// Shortcut texts come from the service's scripts: nothing longer names a key.
constexpr size_t MaxShortCutText = 64;

std::string Utf8(const std::u16string& text) {
  return common::Utf16ToUtf8(text);
}

} // namespace

// A result of 0 stands for no shortcut. Empty text and text of more than 64 UTF-16 units give it
// without reaching the platform parser, so a long string from a script is never converted.
int ParseMenuShortCut(const std::u16string& text) {
  if (text.empty() || text.size() > MaxShortCutText)
    return 0;
  return platform::ui::TextToShortCut(Utf8(text));
}

// The low byte of the code is the virtual key and the modifiers are reduced to the bits 1, 2 and
// 4. Ctrl with key 0x41 gives virtualKey 65 and modifiers 2, and JoinShortCut turns that pair back
// into the code.
THotKeyCombination SplitShortCut(int shortCut) {
  THotKeyCombination c;
  c.virtualKey = shortCut & 0xFF;
  c.modifiers = static_cast<int>(platform::ui::HotKeyModifiersOf(shortCut));
  return c;
}

// Each modifier bit is tested alone, so modifiers 6 adds Ctrl and Shift but not Alt. Key bits
// above the low byte and modifier bits above 4 are dropped.
int JoinShortCut(THotKeyCombination c) {
  int shortCut = c.virtualKey & 0xFF;
  if (c.modifiers & 1)
    shortCut |= platform::ui::ScAlt;
  if (c.modifiers & 2)
    shortCut |= platform::ui::ScCtrl;
  if (c.modifiers & 4)
    shortCut |= platform::ui::ScShift;
  return shortCut;
}

// --- TCustomMenuItem ------------------------------------------------------------------------

TCustomMenuItem::TCustomMenuItem(TCustomMenu* aOwnerMenu, std::u16string aName,
                                 TMenuItemList* aParent)
    : fOwnerMenu(aOwnerMenu), fParent(aParent), fName(std::move(aName)) {}

// The qualified call is deliberate: the derived parts are already destroyed here, so each derived
// destructor runs its own nativeFree first. This later call then finds fNativeItem null and
// returns.
TCustomMenuItem::~TCustomMenuItem() {
  TCustomMenuItem::nativeFree();
}

bool TCustomMenuItem::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TCustomMenuItem") || TObject::InheritsFrom(className);
}

void TCustomMenuItem::nativeFree() {
  if (!fNativeItem)
    return;
  // The member is cleared before the native delete, so a nested or repeated call finds nothing to
  // free. The index is looked up again because the item's place in its parent may have changed
  // since it was added.
  platform::ui::MenuItem* item = fNativeItem;
  fNativeItem = nullptr;
  if (fNativeParent) {
    const int index = fNativeParent->IndexOf(item);
    if (index >= 0)
      fNativeParent->Delete(index);
  }
  fNativeParent = nullptr;
}

// Picks the native holder by depth. An entry of a nested list goes under that list's native item,
// while an entry of the root list goes straight under the menu's native root, because the root
// list has no native item of its own.
void TCustomMenuItem::MakeNativeItem() {
  platform::ui::MenuItem* holder = nullptr;
  if (fParent && fParent->Parent())
    holder = fParent->NativeItem();
  else if (fOwnerMenu)
    holder = fOwnerMenu->NativeRoot();
  // Without a holder the entry lives in the model only. The setters then just store their values,
  // which are copied to the native item when one is made.
  if (!holder)
    return;
  fNativeParent = holder;
  fNativeItem = &holder->Add({});
  fNativeItem->Visible = fVisible;
  fNativeItem->Enabled = fEnabled;
  fNativeItem->Caption = Utf8(fCaption);
}

// An entry without a parent is looked up in the menu's root list. The root list itself therefore
// gets -1, as it does not contain itself.
int TCustomMenuItem::Index() const {
  if (fParent)
    return fParent->IndexOf(this);
  if (!fOwnerMenu)
    return -1;
  return fOwnerMenu->Items().IndexOf(this);
}

bool TCustomMenuItem::Delete() {
  if (!fParent || fParent->IndexOf(this) < 0)
    return false;
  // The list lets go of the entry first, so its destructor runs with the list already consistent.
  // After the reset this object no longer exists, and nothing below may touch a member.
  std::unique_ptr<TCustomMenuItem> self = fParent->Extract(this);
  self.reset();
  return true;
}

void TCustomMenuItem::SetVisible(bool value) {
  if (value == fVisible)
    return;
  fVisible = value;
  if (fNativeItem)
    fNativeItem->Visible = value;
}

void TCustomMenuItem::SetEnabled(bool value) {
  if (value == fEnabled)
    return;
  fEnabled = value;
  if (fNativeItem)
    fNativeItem->Enabled = value;
}

// Ancestors are tried from the nearest outwards, and the first match ends the search. Under a list
// captioned "Order", "Order send" passes the test at position 5, leaves "send" and returns "Send".
// "Orders" stays whole because no space follows the prefix. The root list has an empty caption and
// is skipped.
std::u16string TCustomMenuItem::StrippedTranslation(const std::u16string& text) const {
  TControlInterf* interf = fOwnerMenu ? fOwnerMenu->Interf() : nullptr;
  const std::u16string t = interf ? interf->Translate(text) : text;
  for (TMenuItemList* list = fParent; list; list = list->Parent()) {
    const std::u16string prefix = list->GetCaption();
    if (prefix.empty() || t.size() <= prefix.size() || t.compare(0, prefix.size(), prefix) != 0 ||
        t[prefix.size()] != u' ')
      continue;
    std::u16string rest = TrimStr(t.substr(prefix.size() + 1));
    // A remainder of a single character keeps its case.
    if (rest.size() > 1)
      rest = platform::UpperCaseText(rest.substr(0, 1)) + rest.substr(1);
    return rest;
  }
  return t;
}

// Until a caption is stored, it is worked out from the name on each call, which is what
// ResolveCaption relies on to fill fCaption. The last return is reached only when caption and name
// are both empty.
std::u16string TCustomMenuItem::GetCaption() {
  if (fCaption.empty() && !fName.empty())
    return StrippedTranslation(fName);
  if (!fCaption.empty())
    return fCaption;
  return fName;
}

// Empty text leaves the old caption in place. Other text is translated and stripped just as the
// name is.
void TCustomMenuItem::SetCaption(const std::u16string& text) {
  if (text.empty())
    return;
  fCaption = StrippedTranslation(text);
  if (fNativeItem)
    fNativeItem->Caption = Utf8(fCaption);
}

// --- TMenuItem ------------------------------------------------------------------------------

TMenuItem::TMenuItem(TCustomMenu* aOwnerMenu, std::u16string aName, TMenuItemList* aParent,
                     std::u16string aShortCut, bool addAct, bool aGlobalKey)
    : TCustomMenuItem(aOwnerMenu, std::move(aName), aParent), fAddAction(addAct),
      fGlobalKey(aGlobalKey), fShortCutText(std::move(aShortCut)) {}

// All three steps reach through the owner menu, so the menu must still be alive. The last one
// drops clicks that were queued under this object and have not run yet.
TMenuItem::~TMenuItem() {
  UnregisterHotKey();
  TMenuItem::nativeFree();
  if (fOwnerMenu && fOwnerMenu->Interf())
    fOwnerMenu->Interf()->Ui().RemoveQueued(this);
}

bool TMenuItem::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TMenuItem") || TCustomMenuItem::InheritsFrom(className);
}

void TMenuItem::UnregisterHotKey() {
  if (fAtom == 0)
    return;
  THotKeyWindow* window =
      fOwnerMenu && fOwnerMenu->Interf() ? fOwnerMenu->Interf()->HotKeyWindow() : nullptr;
  if (window) {
    // The registration is filed under the atom, so it is released before the atom itself is
    // deleted.
    window->UnregisterHotKey(fAtom);
    window->Atoms().Delete(fAtom);
  }
  fAtom = 0;
}

// Frees the action and the native item but keeps fAtom. A rebuild by TCustomMenu::Update thus goes
// on with the same hot key atom, and only the destructor gives it up.
void TMenuItem::nativeFree() {
  if (fAction) {
    platform::ui::Action* action = fAction;
    fAction = nullptr;
    if (fOwnerMenu)
      fOwnerMenu->FreeAction(*action);
  }
  TCustomMenuItem::nativeFree();
}

void TMenuItem::QueueClick() {
  TControlInterf* interf = fOwnerMenu ? fOwnerMenu->Interf() : nullptr;
  if (!interf)
    return;
  // By handle: a command freed before its turn is simply gone.
  const uint32_t handle = HandleOfObject(this);
  // The second argument tags the queued call with this command, and the destructor passes the same
  // pointer to RemoveQueued.
  interf->Ui().Queue(
      [handle] {
        if (auto* item = dynamic_cast<TMenuItem*>(ObjectOfHandle(handle)))
          item->onClick.AsNotifyEvent(*item);
      },
      this);
}

void TMenuItem::click() {
  if (fEnabled)
    QueueClick();
}

// The flag is ignored, since a command has no children. The native item must come first because
// the shortcut, the hot key and the check mark are all written to it or read from it.
void TMenuItem::nativeCreate(bool) {
  MakeNativeItem();
  if (!fNativeItem)
    return;
  fNativeItem->Caption = Utf8(fCaption);
  const int parsed = ParseMenuShortCut(fShortCutText);
  // fAction is assigned inside the condition. When the menu has no action list, newAction returns
  // null and the command falls back to the branch that queues clicks directly.
  if (fAddAction && fOwnerMenu && (fAction = fOwnerMenu->newAction()) != nullptr) {
    fAction->OnExecute = [this](platform::ui::Action&) { QueueClick(); };
    if (!fShortCutText.empty()) {
      fAction->ShortCut = parsed;
      fNativeItem->ShortCut = fAction->ShortCut;
    }
    // True for entries of the root list, whose own parent is null. Their action caption gets a tab
    // and the key text appended, so "Send" with a key shown as "F5" becomes "Send", a tab and
    // "F5".
    const bool atRoot = fParent && !fParent->Parent();
    const std::string keys = platform::ui::ShortCutToText(fNativeItem->ShortCut);
    fAction->Caption = atRoot && fNativeItem->ShortCut != 0 && !keys.empty()
                           ? Utf8(fCaption) + "\t" + keys
                           : Utf8(fCaption);
    // The click goes through the action, so a disabled action swallows it. fAction is tested at
    // click time because nativeFree sets it to null.
    fNativeItem->OnClick = [this](platform::ui::MenuItem&) {
      if (fAction && fAction->Enabled && fAction->OnExecute)
        fAction->OnExecute(*fAction);
    };
  } else {
    fNativeItem->OnClick = [this](platform::ui::MenuItem&) { QueueClick(); };
    if (!fShortCutText.empty())
      fNativeItem->ShortCut = parsed;
  }
  if (fGlobalKey) {
    THotKeyWindow* window =
        fOwnerMenu && fOwnerMenu->Interf() ? fOwnerMenu->Interf()->HotKeyWindow() : nullptr;
    if (window) {
      // A nonzero atom is left from an earlier build of the native menu. Its registration has to
      // go first, because THotKeyRouter refuses an atom that is still registered.
      if (fAtom != 0)
        window->UnregisterHotKey(fAtom);
      else
        fAtom = window->Atoms().Add(Utf8(fName + HotKeyAtomSuffix));
      if (fAtom != 0) {
        const THotKeyCombination keys = SplitShortCut(fNativeItem->ShortCut);
        // On refusal the atom is given back and zeroed, so ApplyHotKey cannot match this command
        // and the destructor has nothing to release.
        if (!window->RegisterHotKey(fAtom, keys.modifiers, keys.virtualKey, *fOwnerMenu)) {
          window->Atoms().Delete(fAtom);
          fAtom = 0;
        }
      }
    }
  }
  // State 0 means SetChecked was never called, and the native item keeps its own default. State 1
  // is unchecked and 2 is checked.
  if (fCheckState != 0)
    fNativeItem->Checked = fCheckState == 2;
  fNativeItem->Visible = fVisible;
  fNativeItem->Enabled = fEnabled;
}

bool TMenuItem::ApplyHotKey(uint16_t aAtom) {
  // Atom 0 is "no hot key": it never matches a command without one.
  if (aAtom == 0 || aAtom != fAtom)
    return false;
  QueueClick();
  return true;
}

std::u16string TMenuItem::GetCaption() {
  return TCustomMenuItem::GetCaption();
}

void TMenuItem::SetCaption(const std::u16string& text) {
  TCustomMenuItem::SetCaption(text);
  if (!text.empty() && fAction)
    fAction->Caption = Utf8(fCaption);
}

void TMenuItem::SetChecked(bool value) {
  fCheckState = value ? 2 : 1;
  if (fNativeItem)
    fNativeItem->Checked = value;
}

// --- TMenuItemList --------------------------------------------------------------------------

TMenuItemList::TMenuItemList(TCustomMenu* aOwnerMenu, std::u16string aName,
                             TMenuItemList* aParent)
    : TCustomMenuItem(aOwnerMenu, std::move(aName), aParent) {}

// The native items go while the children still exist, and only then are the children destroyed.
TMenuItemList::~TMenuItemList() {
  TMenuItemList::nativeFree();
  Clear();
}

bool TMenuItemList::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TMenuItemList") || TCustomMenuItem::InheritsFrom(className);
}

// Children go first because their fNativeParent points at this list's native item. For the root
// list, which has none, only the children's items are removed.
void TMenuItemList::nativeFree() {
  for (const auto& item : fItems)
    item->nativeFree();
  TCustomMenuItem::nativeFree();
}

// The list's own item is made before its children's, since each child looks it up as its holder.
void TMenuItemList::nativeCreate(bool createchilds) {
  MakeNativeItem();
  if (!createchilds)
    return;
  for (const auto& item : fItems)
    item->nativeCreate(true);
}

// Searches depth first and stops at the first command that takes the atom.
bool TMenuItemList::ApplyHotKey(uint16_t aAtom) {
  for (const auto& item : fItems)
    if (item->ApplyHotKey(aAtom))
      return true;
  return false;
}

void TMenuItemList::SetCaption(const std::u16string& text) {
  TCustomMenuItem::SetCaption(text);
}

// The caption is resolved before the native item is made, because MakeNativeItem copies it. The
// list keeps ownership, and the returned pointer stays good until the entry is deleted, even when
// the vector grows.
TMenuItemList* TMenuItemList::addList(const std::u16string& aName) {
  auto list = std::make_unique<TMenuItemList>(fOwnerMenu, aName, this);
  list->ResolveCaption();
  list->nativeCreate(false);
  fItems.push_back(std::move(list));
  return static_cast<TMenuItemList*>(fItems.back().get());
}

TMenuItem* TMenuItemList::addItem(const std::u16string& aName, const std::u16string& aShortCut,
                                  bool addAct, bool aGlobalKey) {
  auto item = std::make_unique<TMenuItem>(fOwnerMenu, aName, this, aShortCut, addAct, aGlobalKey);
  item->ResolveCaption();
  item->nativeCreate(false);
  fItems.push_back(std::move(item));
  return static_cast<TMenuItem*>(fItems.back().get());
}

TCustomMenuItem* TMenuItemList::items(int index) const {
  if (index < 0 || index >= Count())
    RaiseScriptError(u"List index out of bounds (" + common::Utf8ToUtf16(std::to_string(index)) +
                     u")");
  return fItems[static_cast<size_t>(index)].get();
}

int TMenuItemList::IndexOf(const TCustomMenuItem* item) const {
  for (int i = 0; i < Count(); ++i)
    if (fItems[static_cast<size_t>(i)].get() == item)
      return i;
  return -1;
}

// Returns null for an entry that is not in this list. The native item is not touched here: it goes
// when the caller destroys the entry.
std::unique_ptr<TCustomMenuItem> TMenuItemList::Extract(const TCustomMenuItem* item) {
  const int index = IndexOf(item);
  if (index < 0)
    return nullptr;
  std::unique_ptr<TCustomMenuItem> out = std::move(fItems[static_cast<size_t>(index)]);
  fItems.erase(fItems.begin() + index);
  return out;
}

void TMenuItemList::Delete(int index) {
  if (index < 0 || index >= Count())
    RaiseScriptError(u"List index out of bounds (" + common::Utf8ToUtf16(std::to_string(index)) +
                     u")");
  // The entry is moved out and erased before it is destroyed at the end of the scope, so its
  // destructor never meets a list with a dead slot.
  std::unique_ptr<TCustomMenuItem> gone = std::move(fItems[static_cast<size_t>(index)]);
  fItems.erase(fItems.begin() + index);
}

void TMenuItemList::Clear() {
  while (!fItems.empty()) {
    std::unique_ptr<TCustomMenuItem> gone = std::move(fItems.back());
    fItems.pop_back();
  }
}

// Whichever list it is called on, the whole popup opens at the widget's left and top, with
// fractions cut off.
bool TMenuItemList::Show() {
  auto* popup = dynamic_cast<TPopupMenu*>(fOwnerMenu);
  if (!popup || popup->NativePopup().Count() == 0)
    return false;
  popup->NativePopup().Popup(static_cast<int>(popup->Widget().Left()),
                             static_cast<int>(popup->Widget().Top()));
  return true;
}

// --- Menus ----------------------------------------------------------------------------------

TCustomMenu::TCustomMenu(TControlInterf* interf, platform::ui::MenuItem* nativeRoot,
                         platform::ui::Form* actionOwner)
    : fInterf(interf), fNativeRoot(nativeRoot), fActionOwner(actionOwner),
      fMenuItemList(std::make_unique<TMenuItemList>(this, u"", nullptr)) {}

// The model goes first, while the menu can still free the native actions it made.
TCustomMenu::~TCustomMenu() {
  fMenuItemList.reset();
}

void TCustomMenu::Update() {
  if (!fNativeRoot)
    return;
  fMenuItemList->nativeFree();
  // Only the root list's children are created, since the native root already stands for the list
  // itself. Going up by index keeps the native order equal to the model's.
  for (int i = 0; i < fMenuItemList->Count(); ++i)
    fMenuItemList->items(i)->nativeCreate(true);
}

platform::ui::MenuItem* TCustomMenu::newNativeItem() {
  return fNativeRoot ? &fNativeRoot->Add({}) : nullptr;
}

platform::ui::MenuItem* TCustomMenu::insertNativeItem(int index) {
  return fNativeRoot ? &fNativeRoot->Insert(index, {}) : nullptr;
}

platform::ui::Action* TCustomMenu::newAction() {
  return fActionOwner ? &fActionOwner->AddAction({}) : nullptr;
}

void TCustomMenu::FreeAction(platform::ui::Action& action) {
  if (fActionOwner)
    fActionOwner->RemoveAction(action);
}

// The native popup itself serves as the root item. With a null interface there is no action owner
// either, so commands are built without actions.
TPopupMenu::TPopupMenu(TControl& widget, TControlInterf* interf,
                       platform::ui::PopupMenu& nativePopup)
    : TCustomMenu(interf, &nativePopup, interf ? interf->InterfForm() : nullptr),
      fWidget(widget), fNativePopup(nativePopup) {}

} // namespace qev::client
