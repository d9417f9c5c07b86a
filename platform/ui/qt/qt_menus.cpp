// The form's menus under Qt, its menu bar's and its controls' pop-up menus alike: what readers
// hear of an item (its caption as its name, its keys as its shortcut), a pop-up menu told as it
// opens, Space choosing an item as Return does, the item told again where a key leaves the user
// on it, and the focus told again when the user leaves the menus.
#include "common/scoped_flag.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/shortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QProxyStyle>
#include <QThread>
#include <QTimer>

#include <optional>
#include <utility>

namespace qev::platform::ui::qt {

namespace {

QString Caption(const MenuItem& item) {
  return QString::fromStdString(item.Caption).trimmed();
}

// The client's users press Space on buttons and list items, and so on a menu's item: it chooses
// the item, as Return does (the display's default style leaves Space to nothing).
class MenuStyle final : public QProxyStyle {
public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_Menu_SpaceActivatesItem) {
      return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

bool MovesInMenu(int key) {
  switch (key) {
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    return true;
  default:
    return false;
  }
}

// A key that would move the focus in a menu but leaves it on its item (Tab or Down in a menu of
// one friend, Left in a pop-up without submenus) may tell readers nothing: a reader hears no
// focus event for the object it is on. The user, who heard only his key, is then told the item
// he is still on, as the window's notification. Where Qt chose the item anew for the key (it
// does so for some keys even when the item stays), it told readers of it as it did, and a
// reader says it: a notification as well would say the item twice.
class MenuKeysTold final : public QObject {
public:
  explicit MenuKeysTold(QMenu& menu) : QObject(&menu) {
    connect(&menu, &QMenu::hovered, this, [this] { fChosenAnew = true; });
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu == nullptr || event->type() != QEvent::KeyPress ||
        !MovesInMenu(static_cast<QKeyEvent*>(event)->key())) {
      return false;
    }
    fChosenAnew = false;
    // Looked at once the menu (or the window's walk of its bar) has served the key.
    QTimer::singleShot(0, menu, [this, menu, before = QPointer<QAction>(menu->activeAction())] {
      QAction* now = menu->activeAction();
      if (now == nullptr || now != before || fChosenAnew ||
          QApplication::activePopupWidget() != menu) {
        return;
      }
      QtBackend* backend = RunningBackend();
      if (QtFormPeer* peer =
              backend != nullptr ? backend->PeerOfWindow(QApplication::activeWindow()) : nullptr) {
        peer->Announce(now->text());
      }
    });
    return false;
  }

private:
  // Whether Qt chose an item (told readers of it) since the last key came.
  bool fChosenAnew = false;
};

// A menu's keys as the client's users press them (see above); the helpers go with the menu.
void TakeMenuKeys(QMenu& menu) {
  auto* style = new MenuStyle;
  style->setParent(&menu);
  menu.setStyle(style);
  menu.installEventFilter(new MenuKeysTold(menu));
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
  TakeMenuKeys(menu);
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
