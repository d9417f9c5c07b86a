// Native menus and actions.
#include "platform/ui/menus.h"

#include "platform/ui/backend.h"
#include "platform/ui/shortcuts.h"

namespace qev::platform::ui {

MenuItem& MenuItem::Add(std::string caption, int shortCut) {
  fItems.push_back(std::make_unique<MenuItem>(std::move(caption), shortCut));
  return *fItems.back();
}

MenuItem& MenuItem::Insert(int index, std::string caption, int shortCut) {
  const int at = index < 0 ? 0 : (index > Count() ? Count() : index);
  const auto made =
      fItems.insert(fItems.begin() + at, std::make_unique<MenuItem>(std::move(caption), shortCut));
  return **made;
}

int MenuItem::IndexOf(const MenuItem* item) const {
  for (int i = 0; i < Count(); ++i) {
    if (fItems[static_cast<std::size_t>(i)].get() == item) {
      return i;
    }
  }
  return -1;
}

void MenuItem::Delete(int index) {
  if (index >= 0 && index < Count()) {
    fItems.erase(fItems.begin() + index);
  }
}

std::string MenuItem::DisplayText() const {
  const std::string keys = ShortCutToText(ShortCut);
  return keys.empty() ? Caption : Caption + "\t" + keys;
}

bool MenuItem::Click() {
  // A hidden item is not offered, but its key still works (a window's keys live in hidden
  // items); a disabled one does nothing.
  if (!Enabled) {
    return false;
  }
  // The handler may free or replace itself (a menu rebuilt by its own item): it runs from a copy.
  if (const std::function<void(MenuItem&)> handler = OnClick) {
    handler(*this);
  }
  return true;
}

MenuItem* MenuItem::FindShortCut(int shortCut) {
  if (shortCut == 0) {
    return nullptr;
  }
  // Hidden items keep their keys: only a disabled item (or list) is passed over.
  for (const auto& item : fItems) {
    if (!item->Enabled) {
      continue;
    }
    if (item->ShortCut == shortCut) {
      return item.get();
    }
    if (MenuItem* inner = item->FindShortCut(shortCut)) {
      return inner;
    }
  }
  return nullptr;
}

void PopupMenu::Popup(int x, int y) {
  if (Count() == 0) {
    return;
  }
  ++PopupCount;
  PopupX = x;
  PopupY = y;
  if (OnPopup) {
    OnPopup(*this);
    return;
  }
  // Without a display nobody could choose from it: the menu is only recorded as shown.
  if (UiBackend* display = ActiveBackend()) {
    display->ShowPopupMenu(*this, x, y);
  }
}

namespace {

void MirrorItems(MenuItem& into, MenuItem& source, MenuItem& root, std::vector<int> path) {
  for (int i = 0; i < source.Count(); ++i) {
    const MenuItem& item = source.Item(i);
    MenuItem& copy = into.Add(item.Caption, item.ShortCut);
    copy.Enabled = item.Enabled;
    copy.Visible = item.Visible;
    copy.Checked = item.Checked;
    std::vector<int> at = path;
    at.push_back(i);
    if (item.Count() > 0) {
      MirrorItems(copy, source.Item(i), root, at);
      continue;
    }
    // The source may have changed while the menu was open: the item is clicked only when it is
    // still where it was, under its caption.
    copy.OnClick = [&root, place = MenuPlace{at, item.Caption}](MenuItem&) {
      if (MenuItem* found = FindMenuPlace(root, place)) {
        found->Click();
      }
    };
  }
}

} // namespace

MenuItem* FindMenuPlace(MenuItem& root, const MenuPlace& place) {
  MenuItem* found = &root;
  for (const int index : place.Path) {
    if (index < 0 || index >= found->Count()) {
      return nullptr;
    }
    found = &found->Item(index);
  }
  return found->Caption == place.Caption ? found : nullptr;
}

void MirrorMenu(PopupMenu& popup, MenuItem& source) {
  popup.Clear();
  MirrorItems(popup, source, source, {});
}

int NextBarEntry(int count, int from, int step, const std::function<bool(int)>& takes) {
  if (count <= 0 || step == 0) {
    return -1;
  }
  const int by = step > 0 ? 1 : -1;
  int at = from < 0 || from >= count ? (by > 0 ? count - 1 : 0) : from;
  // One round at most: the entry the walk left is no move.
  for (int tried = 0; tried < count; ++tried) {
    at = (at + by + count) % count;
    if (at == from) {
      return -1;
    }
    if (takes(at)) {
      return at;
    }
  }
  return -1;
}

std::string MenuSignature(const MenuItem& item) {
  std::string out;
  for (int i = 0; i < item.Count(); ++i) {
    const MenuItem& child = item.Item(i);
    out += child.DisplayText();
    out += child.Enabled ? '+' : '-';
    out += child.Visible ? '+' : '-';
    out += child.Checked ? '+' : '-';
    out += '{' + MenuSignature(child) + '}';
  }
  return out;
}

} // namespace qev::platform::ui
