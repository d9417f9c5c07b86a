// The form's menus under Qt, its menu bar's and its controls' pop-up menus alike: what readers
// hear of an item (its caption as its name, its keys as its shortcut), a pop-up menu told as it
// opens, and the focus told again when the user leaves the menus.
#include "common/scoped_flag.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/shortcuts.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPoint>
#include <QThread>
#include <QTimer>

#include <optional>
#include <utility>

namespace qev::platform::ui::qt {

namespace {

QString Caption(const MenuItem& item) {
  return QString::fromStdString(item.Caption).trimmed();
}

} // namespace

// An item's name is its caption alone; its key is the action's shortcut, which Qt shows in the
// shortcut column and screen readers read as the item's key binding. The form's own key handling
// runs the key: the shortcut is bound to the open menu only, where the form hears no keys.
void SetUpMenuAction(QAction& action, const MenuItem& item, MenuPlace place,
                     const std::function<void(const MenuPlace&)>& chosen) {
  if (const std::string keys = ShortCutToText(item.ShortCut); !keys.empty()) {
    action.setShortcut(
        QKeySequence::fromString(QString::fromStdString(keys), QKeySequence::PortableText));
    action.setShortcutContext(Qt::WidgetShortcut);
  }
  action.setEnabled(item.Enabled);
  action.setCheckable(item.Checked);
  action.setChecked(item.Checked);
  QObject::connect(&action, &QAction::triggered,
                   [chosen, place = std::move(place)] { chosen(place); });
}

void FillMenu(QMenu& menu, const MenuItem& item, const std::vector<int>& path,
              const std::function<void(const MenuPlace&)>& chosen) {
  for (int i = 0; i < item.Count(); ++i) {
    const MenuItem& child = item.Item(i);
    if (!child.Visible) {
      continue;
    }
    if (child.Caption == "-") {
      menu.addSeparator();
      continue;
    }
    std::vector<int> at = path;
    at.push_back(i);
    if (child.Count() > 0) {
      QMenu* sub = menu.addMenu(Caption(child));
      sub->setEnabled(child.Enabled);
      FillMenu(*sub, child, at, chosen);
      continue;
    }
    SetUpMenuAction(*menu.addAction(Caption(child)), child, MenuPlace{std::move(at), child.Caption},
                    chosen);
  }
}

void QtBackend::ShowPopupMenu(PopupMenu& menu, int x, int y) {
  // Qt's widgets belong to its GUI thread.
  if (QThread::currentThread() != thread()) {
    return;
  }
  QMenu shown;
  std::optional<MenuPlace> chosen;
  FillMenu(shown, menu, {}, [&chosen](const MenuPlace& place) { chosen = place; });
  if (shown.isEmpty()) {
    return;
  }
  // A pop-up menu opens from the keyboard (the context-menu key) with its first item chosen,
  // as a menu of the menu bar does: readers hear the menu open with that item, where they
  // would hear nothing until the first arrow.
  QTimer::singleShot(0, &shown, [&shown] {
    for (QAction* action : shown.actions()) {
      if (!action->isSeparator() && action->isEnabled()) {
        shown.setActiveAction(action);
        return;
      }
    }
  });
  ArmSimulatedTimer();
  shown.exec(QPoint(x, y));
  // The click runs once the menu is gone, as the system's own menus end before their command;
  // the item is looked up again, as the menu may have changed while it was open.
  if (MenuItem* item = chosen ? FindMenuPlace(menu, *chosen) : nullptr) {
    RunMenuCommand(*item);
  }
}

void QtBackend::RunMenuCommand(MenuItem& item) {
  const common::ScopedFlag running(fRunningMenuCommand, true);
  item.Click();
}

} // namespace qev::platform::ui::qt
