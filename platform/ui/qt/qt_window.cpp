// A form's window under Qt: the form's cairo picture blitted at each paint, the user's keys and
// mouse handed to the form as the platform's key codes and client coordinates (the form sees
// every key first: Qt's own focus chain and shortcuts are not asked), the menu bar mirrored from
// the form's menu, and the accessible objects of its controls kept by control.
#include "platform/ui/qt/qt_backend.h"

#include "platform/ui/combobox.h"
#include "platform/ui/edit.h"
#include "platform/ui/listbox.h"
#include "platform/ui/listview.h"
#include "platform/ui/menus.h"
#include "platform/ui/render.h"
#include "platform/ui/shortcuts.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QTimer>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <utility>

namespace qev::platform::ui::qt {

namespace {

QString QtText(const std::string& text) {
  return QString::fromStdString(text);
}

// The menu bar walked with the keyboard, as a window's menu bar is on the desktop the client comes
// from: the arrows walk it, Enter or Down opens a menu, Enter runs a command, and Escape goes back.
// Qt's own Alt handling is left off (on Linux its style has none, and switched on it turns the
// walk on and off again within one press of Alt): the window starts the walk itself, and the bar's
// keys work while the walk lasts.
constexpr const char* MenuWalkProperty = "qevMenuWalk";

class WalkedMenuBarStyle final : public QProxyStyle {
public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) {
      return widget != nullptr && widget->property(MenuWalkProperty).toBool() ? 1 : 0;
    }
    // An entry that cannot be used now (a room's Update before its game) is still walked to
    // and heard as unavailable, as the desktop's menu bars do: passed over, it was never heard.
    if (hint == SH_Menu_AllowActiveAndDisabled) {
      return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// Left or Right in a menu of the bar goes to the menu before or after it on the bar (wrapping),
// opened at its first item, over the bar's commands between: Qt would stop on a command and
// close the menu, leaving the user on the bar instead of in a menu. Whether the key was taken.
bool WalkToNextMenu(QMenuBar& bar, QMenu& menu, int key) {
  if (key != Qt::Key_Left && key != Qt::Key_Right) {
    return false;
  }
  QAction* current = menu.activeAction();
  // Right on an item with a submenu opens the submenu.
  if (key == Qt::Key_Right && current != nullptr && current->menu() != nullptr) {
    return false;
  }
  const QList<QAction*> entries = bar.actions();
  const int step = (key == Qt::Key_Right) != bar.isRightToLeft() ? 1 : -1;
  const int next = NextBarEntry(
      static_cast<int>(entries.size()), static_cast<int>(entries.indexOf(menu.menuAction())), step,
      [&entries](int at) {
        const QAction* entry = entries.at(at);
        return entry->isVisible() && entry->menu() != nullptr;
      });
  if (next < 0) {
    return true; // the only menu: the key stays in it
  }
  QAction* target = entries.at(next);
  bar.setActiveAction(target);
  for (QAction* item : target->menu()->actions()) {
    if (item->isVisible() && !item->isSeparator()) {
      target->menu()->setActiveAction(item);
      break;
    }
  }
  return true;
}

} // namespace

QtFormPeer::QtFormPeer(QtBackend& backend, Form& form)
    : fBackend(backend), fForm(form), fWindow(std::make_unique<FormWindow>(*this)) {
  fBackend.PeerMade(this);
  SyncGeometry();
}

QtFormPeer::~QtFormPeer() {
  // A window closed while it was the active one: the keyboard goes back to the window the user
  // came from (see SetShown).
  QtFormPeer* back = fWindow->isVisible() && fWindow->isActiveWindow()
                         ? fBackend.PreviouslyActive(this)
                         : nullptr;
  // Every accessible object of the form is gone with it: a screen reader asking about one later
  // hears that it no longer exists.
  for (const auto& [control, id] : fAccessibles) {
    if (QAccessibleInterface* accessible = QAccessible::accessibleInterface(id)) {
      MarkGone(accessible);
      QAccessible::deleteAccessibleInterface(id);
    }
  }
  for (const auto& [row, id] : fRows) {
    if (QAccessibleInterface* accessible = QAccessible::accessibleInterface(id)) {
      MarkGone(accessible);
      QAccessible::deleteAccessibleInterface(id);
    }
  }
  while (!fAnnouncements.empty()) {
    ForgetOldestAnnouncement();
  }
  fAccessibles.clear();
  fRows.clear();
  fBackend.PeerGone(this);
  fWindow.reset();
  if (back != nullptr) {
    back->TakeKeyboard();
  }
}

void QtFormPeer::ControlChanged(Control& control, ControlChange change) {
  if (change == ControlChange::Removed) {
    ForgetAccessible(control);
    fPainted.erase(&control);
    if (const auto embedded = fEmbedded.find(&control); embedded != fEmbedded.end()) {
      if (embedded->second) {
        embedded->second->hide();
      }
      fEmbedded.erase(embedded);
    }
  }
  if (!fEmbedded.empty() && (change == ControlChange::Bounds || change == ControlChange::Visible ||
                             change == ControlChange::Tree)) {
    SyncEmbedded();
  }
  if (&control == &fForm && (change == ControlChange::Bounds || change == ControlChange::Text)) {
    SyncGeometry();
  }
  if (&control == &fForm && change == ControlChange::Look) {
    fWindow->setLayoutDirection(fForm.RightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  }
  if (change == ControlChange::Removed) {
    ForgetRows(&control, 0);
  }
  if (change == ControlChange::State) {
    PruneRowsLater();
  }
  if (change == ControlChange::Removed || change == ControlChange::Visible ||
      change == ControlChange::Enabled) {
    CheckFocusLater();
  }
  if (change == ControlChange::Accessible || change == ControlChange::Visible ||
      change == ControlChange::Enabled) {
    // Only a state that changed is told: a board that sets each square's state again at every
    // move would otherwise flood a reader, which then drops what is announced meanwhile.
    const std::pair<bool, bool> now{control.Enabled(), control.Visible()};
    const auto told = fToldStates.find(&control);
    const bool same = told != fToldStates.end() && told->second == now;
    fToldStates[&control] = now;
    if (QAccessibleInterface* accessible =
            !same && fAccessibles.contains(&control) ? AccessibleOf(control) : nullptr) {
      QAccessible::State states;
      states.disabled = true;
      states.invisible = true;
      QAccessibleStateChangeEvent event(accessible, states);
      QAccessible::updateAccessibility(&event);
    }
  }
  fWindow->Dirty();
}

void QtFormPeer::AccessibleEvent(const AccEvent& event) {
  fWindow->Dirty();
  if (event.control == nullptr) {
    return;
  }
  const Control& control = *event.control;
  if (!fWindow->isVisible()) {
    // A reader hears of an edit's text from the next change it sees.
    fEditTexts.erase(&control);
    if (event.kind == AccEventKind::LiveRegionChanged) {
      HoldAnnouncement(QtText(event.text).trimmed());
    }
    return;
  }
  const bool known = fAccessibles.contains(&control);
  QAccessibleInterface* accessible = AccessibleOf(control);
  if (!known && event.kind == AccEventKind::ValueChange) {
    fEditTexts.erase(&control); // a reader never read the text before this change
  }
  if (accessible == nullptr) {
    return;
  }
  switch (event.kind) {
  case AccEventKind::Focus: {
    // A list tells of its new current row with the row's text: the row takes the focus.
    int row = -1;
    if (const auto* list = dynamic_cast<const ListView*>(&control)) {
      row = list->ItemIndex();
    } else if (const auto* box = dynamic_cast<const ListBox*>(&control)) {
      row = box->ItemIndex();
    }
    if (row >= 0) {
      accessible = AccessibleOfRow(control, row);
    }
    if (accessible == nullptr) {
      return;
    }
    QAccessibleEvent focus(accessible, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
    if (row >= 0) {
      SelectionMoved(control, row, accessible);
    } else if (const auto* combo = dynamic_cast<const ComboBox*>(&control)) {
      fChosenRows[&control] = combo->ItemIndex(); // the item a new choice leaves
    }
    return;
  }
  case AccEventKind::NameChange: {
    QAccessibleEvent changed(accessible, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    return;
  }
  case AccEventKind::DescriptionChange: {
    QAccessibleEvent changed(accessible, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    return;
  }
  case AccEventKind::ValueChange: {
    if (const auto* combo = dynamic_cast<const ComboBox*>(&control)) {
      // A combo box's value is its chosen item: readers hear of it as of a list's new row, the
      // selection moving to it and, while the box has the focus, the item taking the focus.
      QAccessibleValueChangeEvent changed(accessible, QtText(event.text));
      QAccessible::updateAccessibility(&changed);
      QAccessibleInterface* row =
          combo->ItemIndex() >= 0 ? AccessibleOfRow(control, combo->ItemIndex()) : nullptr;
      if (row == nullptr) {
        return;
      }
      if (combo->Focused()) {
        QAccessibleEvent focus(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
      }
      SelectionMoved(control, combo->ItemIndex(), row);
      return;
    }
    if (dynamic_cast<const CheckBox*>(&control) != nullptr) {
      // A check box's value is its checked state: readers hear the state change.
      QAccessible::State changed;
      changed.checked = true;
      QAccessibleStateChangeEvent toggled(accessible, changed);
      QAccessible::updateAccessibility(&toggled);
    } else if (accessible->valueInterface() != nullptr) {
      QAccessibleValueChangeEvent changed(accessible, accessible->valueInterface()->currentValue());
      QAccessible::updateAccessibility(&changed);
    } else if (accessible->textInterface() != nullptr) {
      TextChanged(control, accessible);
    } else {
      QAccessibleValueChangeEvent changed(accessible, QtText(event.text));
      QAccessible::updateAccessibility(&changed);
    }
    return;
  }
  case AccEventKind::LiveRegionChanged: {
    const QString text = QtText(event.text).trimmed();
    if (text.isEmpty() || (!fBackend.RunningMenuCommand() && !fFocusRetellPending)) {
      Announce(text);
      return;
    }
    fAfterMenuAnnouncements.push_back(text);
    // A command that leaves the window (a dialog it opens) gives it no focus to tell again:
    // its announcements go out as soon as the command is over.
    if (fAfterMenuAnnouncements.size() == 1) {
      QTimer::singleShot(0, fWindow.get(), [this] {
        if (!fFocusRetellPending) {
          for (const QString& told : std::exchange(fAfterMenuAnnouncements, {})) {
            Announce(told);
          }
        }
      });
    }
    return;
  }
  case AccEventKind::CaretMoved:
  case AccEventKind::SelectionChanged:
    CaretOrSelectionMoved(control, accessible, event.kind);
    return;
  case AccEventKind::StateChange: {
    // A list's row checked or not: the row's own state, which readers speak where the row is
    // (Orca: "checked", "not checked").
    QAccessibleInterface* row = event.item >= 0 && event.item < AccessibleRowCount(control)
                                    ? AccessibleOfRow(control, event.item)
                                    : nullptr;
    if (row == nullptr) {
      return;
    }
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent toggled(row, changed);
    QAccessible::updateAccessibility(&toggled);
    return;
  }
  }
}

// An edit's caret and selection as the user moves them: readers speak the character, word or line
// the caret came to (Left, Home, End) and what was selected or unselected (Shift and an arrow),
// reading the edit's text and caret as they are when the event comes. Only the focused edit's:
// a reader follows the caret where the user is.
void QtFormPeer::CaretOrSelectionMoved(const Control& control, QAccessibleInterface* accessible,
                                       AccEventKind kind) {
  const auto* edit = dynamic_cast<const Edit*>(&control);
  if (edit == nullptr || !edit->Focused() || accessible->textInterface() == nullptr) {
    return;
  }
  if (kind == AccEventKind::CaretMoved) {
    QAccessibleTextCursorEvent moved(accessible, edit->Caret());
    QAccessible::updateAccessibility(&moved);
    return;
  }
  QAccessibleTextSelectionEvent selected(accessible, edit->SelStart(),
                                         edit->SelStart() + edit->SelLength());
  selected.setCursorPosition(edit->Caret());
  QAccessible::updateAccessibility(&selected);
}

// The row `row` (its accessible object `current`) is now the one a list or combo box has chosen:
// the row left is told unselected and the new one selected, as readers that follow a selection
// expect.
void QtFormPeer::SelectionMoved(const Control& control, int row, QAccessibleInterface* current) {
  const auto before = fChosenRows.find(&control);
  if (before != fChosenRows.end() && before->second != row) {
    const auto known = fRows.find(std::make_pair(&control, before->second));
    QAccessibleInterface* left =
        known != fRows.end() ? QAccessible::accessibleInterface(known->second) : nullptr;
    if (left != nullptr && left->isValid() && !left->state().selected) {
      QAccessibleEvent unselected(left, QAccessible::SelectionRemove);
      QAccessible::updateAccessibility(&unselected);
    }
  }
  fChosenRows[&control] = row;
  if (!current->state().selected) {
    return;
  }
  QAccessibleEvent selected(current, QAccessible::SelectionAdd);
  QAccessible::updateAccessibility(&selected);
}

// A few announcements are kept: a reader may still be on its way to one when the next comes.
constexpr std::size_t AnnouncementsKept = 8;

void QtFormPeer::Announce(const QString& text) {
  // Emptying a region stops its speech; there is nothing to show.
  if (text.isEmpty()) {
    return;
  }
  while (fAnnouncements.size() >= AnnouncementsKept) {
    ForgetOldestAnnouncement();
  }
  QAccessibleInterface* announcement = MakeAnnouncementAccessible(*this, text);
  fAnnouncements.push_back(QAccessible::registerAccessibleInterface(announcement));
  QAccessibleEvent named(announcement, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&named);
  QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

void QtFormPeer::HoldAnnouncement(const QString& text) {
  if (text.isEmpty()) {
    return;
  }
  if (fHeldAnnouncements.size() >= AnnouncementsKept) {
    fHeldAnnouncements.erase(fHeldAnnouncements.begin());
  }
  fHeldAnnouncements.push_back(text);
}

void QtFormPeer::ForgetOldestAnnouncement() {
  const unsigned id = fAnnouncements.front();
  fAnnouncements.pop_front();
  if (QAccessibleInterface* accessible = QAccessible::accessibleInterface(id)) {
    MarkGone(accessible);
    QAccessible::deleteAccessibleInterface(id);
  }
}

// What the edit shows now against what it showed at its last report: the characters taken out
// and those put in between the unchanged start and end, with their offsets. The caret's move
// follows as an event of its own.
void QtFormPeer::TextChanged(const Control& control, QAccessibleInterface* accessible) {
  QAccessibleTextInterface* text = accessible->textInterface();
  const QString now = text->text(0, text->characterCount());
  const auto known = fEditTexts.find(&control);
  const QString before = known != fEditTexts.end() ? known->second : QString();
  fEditTexts[&control] = now;
  qsizetype start = 0;
  while (start < before.size() && start < now.size() && before[start] == now[start]) {
    ++start;
  }
  qsizetype end = 0;
  while (end < before.size() - start && end < now.size() - start &&
         before[before.size() - 1 - end] == now[now.size() - 1 - end]) {
    ++end;
  }
  const QString removed = before.mid(start, before.size() - start - end);
  const QString inserted = now.mid(start, now.size() - start - end);
  if (!removed.isEmpty()) {
    QAccessibleTextRemoveEvent gone(accessible, static_cast<int>(start), removed);
    QAccessible::updateAccessibility(&gone);
  }
  if (!inserted.isEmpty()) {
    QAccessibleTextInsertEvent put(accessible, static_cast<int>(start), inserted);
    QAccessible::updateAccessibility(&put);
  }
}

bool QtFormPeer::EnsureFocus() {
  const Control* focused = fForm.FocusedControl();
  if (focused != nullptr && focused != &fForm && focused->Showing() && focused->Enabled()) {
    return false;
  }
  // A window, or a screen that replaced another, with nothing focused (or with a focused control
  // that went away or was disabled) hands the focus to the next control that takes it, which
  // tells screen readers of it.
  fForm.FocusNext(false);
  return true;
}

void QtFormPeer::ReportFocus() {
  if (!fWindow->isActiveWindow() || EnsureFocus()) {
    return;
  }
  Control* focused = fForm.FocusedControl();
  AccessibleEvent({AccEventKind::Focus, focused, focused->SpokenName()});
}

void QtFormPeer::RetellFocusLater() {
  fFocusRetellPending = true;
  QTimer::singleShot(0, fWindow.get(), [this] {
    fFocusRetellPending = false;
    ReportFocus();
    for (const QString& text : std::exchange(fAfterMenuAnnouncements, {})) {
      Announce(text);
    }
  });
}

void QtFormPeer::ForgetRows(const Control* control, int from) {
  for (auto it = fRows.begin(); it != fRows.end();) {
    if (it->first.first != control || it->first.second < from) {
      ++it;
      continue;
    }
    if (QAccessibleInterface* accessible = QAccessible::accessibleInterface(it->second)) {
      MarkGone(accessible);
      QAccessible::deleteAccessibleInterface(it->second);
    }
    it = fRows.erase(it);
  }
}

void QtFormPeer::PruneRowsLater() {
  if (fRowPrunePending) {
    return;
  }
  fRowPrunePending = true;
  // Rows may have come or gone. A row still there keeps its object, which answers from the
  // row's place: a reader that was told of it (its focus, its selection) may ask about it only
  // after the list changed again (a check, a new selection, the list filled anew), and an object
  // gone by then is one the reader drops unsaid. A list tells of a change before it makes it,
  // and a program may empty a list and fill it again: what is past the end is known once the
  // program's changes are over. Until then a row taken out answers as gone (its place is past
  // the end).
  QTimer::singleShot(0, fWindow.get(), [this] {
    fRowPrunePending = false;
    std::map<const Control*, int> counts;
    for (const auto& [row, id] : fRows) {
      counts.try_emplace(row.first, AccessibleRowCount(*row.first));
    }
    for (const auto& [control, count] : counts) {
      ForgetRows(control, count);
    }
  });
}

void QtFormPeer::CheckFocusLater() {
  if (fFocusCheckPending) {
    return;
  }
  fFocusCheckPending = true;
  // Once the change is over: a screen being replaced takes its controls away one by one.
  QTimer::singleShot(0, fWindow.get(), [this] {
    fFocusCheckPending = false;
    if (fWindow->isActiveWindow()) {
      EnsureFocus();
    }
  });
}

namespace {

// Whether a window manager runs on the display: one that follows the common conventions names
// its check window on the root window.
bool WindowManagerRuns(xcb_connection_t* connection, xcb_window_t root) {
  static constexpr char Name[] = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, sizeof(Name) - 1, Name), nullptr);
  if (atom == nullptr) {
    return false;
  }
  const xcb_atom_t check = atom->atom;
  std::free(atom);
  if (check == XCB_ATOM_NONE) {
    return false;
  }
  xcb_get_property_reply_t* property = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
  const bool runs = property != nullptr && xcb_get_property_value_length(property) > 0;
  std::free(property);
  return runs;
}

} // namespace

// Where no window manager runs, X gives the keyboard to a window that asks for it only when the
// request is stamped later than the keyboard's last move. Qt stamps it with the time of the last
// event it saw, and a window of this program that was hidden since (a screen replaced by another,
// the window shown again) moved the keyboard later: Qt's request is dropped, the window never
// becomes active, and screen readers, which follow the active window, hear nothing of it. The
// request is made again stamped "now", on Qt's own connection, after Qt's request to show it.
void QtFormPeer::TakeKeyboardWithoutWindowManager(WId window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) {
    return;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (screen == nullptr || WindowManagerRuns(connection, screen->root)) {
    return;
  }
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window),
                      XCB_CURRENT_TIME);
  xcb_flush(connection);
  // A window hidden and shown again in one turn of the loop keeps Qt's focus window, so the
  // keyboard coming back is no change to Qt and the widgets' active window stays empty: the
  // window is made the active one here, as the window system has just made it.
  if (QGuiApplication::focusWindow() == fWindow->windowHandle() &&
      QApplication::activeWindow() != fWindow.get()) {
    QApplication::setActiveWindow(fWindow.get());
  }
}

void QtFormPeer::SetShown(bool shown) {
  if (!shown) {
    // The active window hidden (a dialog closed with Escape): where no window manager runs,
    // nothing would take the keyboard, no window would be active, and the reader would hear
    // nothing more. The window the user came from takes it back, as the desktop gives it back.
    // A window that the program shows next takes it in turn.
    const bool wasActive = fWindow->isVisible() && fWindow->isActiveWindow();
    fWindow->hide();
    if (QtFormPeer* back = wasActive ? fBackend.PreviouslyActive(this) : nullptr) {
      back->TakeKeyboard();
    }
    return;
  }
  SyncGeometry();
  SyncMenu();
  fWindow->show();
  if (QWindow* handle = fWindow->windowHandle()) {
    handle->installEventFilter(fWindow.get()); // once: a filter installed again only moves
  }
  TakeKeyboard();
  for (const QString& text : std::exchange(fHeldAnnouncements, {})) {
    Announce(text);
  }
}

void QtFormPeer::TakeKeyboard() {
  // Nothing activates a window where no window manager runs (Xvfb): the window asks for the
  // keyboard itself, or keys and focus events never reach it.
  fWindow->activateWindow();
  TakeKeyboardWithoutWindowManager(fWindow->winId());
  fWindow->raise();
  fWindow->setFocus(Qt::ActiveWindowFocusReason);
}

void QtFormPeer::Activated() {
  fBackend.PeerActivated(this);
}

bool QtFormPeer::Shown() const {
  return fWindow->isVisible();
}

std::uintptr_t QtFormPeer::NativeHandle() const {
  return static_cast<std::uintptr_t>(fWindow->winId());
}

namespace {

Qt::KeyboardModifiers QtModifiersOf(int modifiers) {
  Qt::KeyboardModifiers qtModifiers;
  if ((modifiers & ScShift) != 0) {
    qtModifiers |= Qt::ShiftModifier;
  }
  if ((modifiers & ScCtrl) != 0) {
    qtModifiers |= Qt::ControlModifier;
  }
  if ((modifiers & ScAlt) != 0) {
    qtModifiers |= Qt::AltModifier;
  }
  return qtModifiers;
}

QString QStringOf(std::u32string_view text) {
  return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void QtFormPeer::InjectKey(int key, bool down, int modifiers) {
  modifiers = WithKeySides(modifiers);
  const QtKey qtKey = QtKeyOf(key, (modifiers & ScShift) != 0);
  // The text the key types, as X gives it with the US layout (Ctrl with a letter gives its
  // control character, which the form takes as the key).
  const char32_t ch = KeyCharacter(key, modifiers);
  const QString text = down && ch != 0 && (modifiers & ScAlt) == 0
                           ? QStringOf(std::u32string_view(&ch, 1))
                           : QString();
  QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey.key, QtModifiersOf(modifiers),
                  ScanCodeOfPlace(key), qtKey.symbol, 0, text);
  QCoreApplication::sendEvent(fWindow.get(), &event);
}

void QtFormPeer::InjectTypedKey(int key, int modifiers, std::u32string_view text) {
  modifiers = WithKeySides(modifiers);
  // As X reports a key of another layout: Qt's key is the upper case of a letter the layout
  // types (a Cyrillic one has no key of the platform's), the key symbol is the character's
  // (Unicode symbols are the character plus 0x1000000) and the key code is the key's place.
  const QtKey usKey = QtKeyOf(key, (modifiers & ScShift) != 0);
  const QString typed = QStringOf(text);
  const bool numberPad = key >= 0x60 && key <= 0x69;
  int qtKey = usKey.key;
  quint32 symbol = usKey.symbol;
  if (!numberPad && text.size() == 1 && text[0] > 0x7F) {
    qtKey = static_cast<int>(QChar::toUpper(static_cast<char32_t>(text[0])));
    symbol = 0x1000000 + static_cast<quint32>(text[0]);
  }
  Qt::KeyboardModifiers qtModifiers = QtModifiersOf(modifiers);
  if (numberPad) {
    qtModifiers |= Qt::KeypadModifier;
  }
  const quint32 place = ScanCodeOfPlace(key);
  QKeyEvent press(QEvent::KeyPress, qtKey, qtModifiers, place, symbol, 0, typed);
  QCoreApplication::sendEvent(fWindow.get(), &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, qtModifiers, place, symbol, 0, typed);
  QCoreApplication::sendEvent(fWindow.get(), &release);
}

void QtFormPeer::InjectText(std::u32string_view text) {
  // The input method's commit: text with no key.
  QInputMethodEvent event;
  event.setCommitString(QStringOf(text));
  QCoreApplication::sendEvent(fWindow.get(), &event);
}

void QtFormPeer::InjectMouse(int x, int y, bool down) {
  const QPointF at(x, y + fWindow->ClientTop());
  QMouseEvent event(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at,
                    fWindow->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(fWindow.get(), &event);
}

namespace {

void DumpAccessible(QAccessibleInterface* accessible, const Control& control, int depth,
                    std::string& out) {
  const std::string value = accessible->text(QAccessible::Value).toStdString();
  std::string name = accessible->text(QAccessible::Name).toStdString();
  if (name.empty()) {
    name = value;
  }
  const QAccessible::State state = accessible->state();
  bool focused = state.focused;
  std::vector<std::pair<QAccessibleInterface*, const Control*>> children;
  for (int i = 0; i < accessible->childCount(); ++i) {
    QAccessibleInterface* child = accessible->child(i);
    if (child == nullptr) {
      continue;
    }
    if (const Control* c = ControlOfAccessible(child)) {
      children.emplace_back(child, c);
    } else if (child->state().focused) {
      focused = true; // a list's focus sits on its current row
    }
  }
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
  out += std::string(control.ClassName()) + " role=" + std::to_string(accessible->role());
  out += " \"" + name + "\"";
  if (!value.empty()) {
    out += " value=\"" + value + "\"";
  }
  const std::string description = accessible->text(QAccessible::Description).toStdString();
  if (!description.empty()) {
    out += " description=\"" + description + "\"";
  }
  if (focused) {
    out += " focused";
  }
  if (state.disabled) {
    out += " unavailable";
  }
  out += "\n";
  for (const auto& [child, c] : children) {
    DumpAccessible(child, *c, depth + 1, out);
  }
}

} // namespace

std::string QtFormPeer::DumpAccessibleTree() {
  QAccessibleInterface* window = AccessibleOf(fForm);
  if (window == nullptr) {
    return {};
  }
  // The window object stands for the form's client too (the platform has two objects there).
  std::string out = std::string(fForm.ClassName()) +
                    " role=" + std::to_string(fForm.Accessible().role) + " \"" +
                    window->text(QAccessible::Name).toStdString() + "\"\n";
  for (int i = 0; i < window->childCount(); ++i) {
    QAccessibleInterface* child = window->child(i);
    if (const Control* c = child != nullptr ? ControlOfAccessible(child) : nullptr) {
      DumpAccessible(child, *c, 1, out);
    }
  }
  return out;
}

QAccessibleInterface* QtFormPeer::AccessibleOf(const Control& control) {
  if (&control == &fForm) {
    return QAccessible::queryAccessibleInterface(fWindow.get());
  }
  if (const auto found = fAccessibles.find(&control); found != fAccessibles.end()) {
    return QAccessible::accessibleInterface(found->second);
  }
  QAccessibleInterface* made = MakeControlAccessible(*this, control);
  fAccessibles[&control] = QAccessible::registerAccessibleInterface(made);
  fToldStates[&control] = {control.Enabled(), control.Visible()};
  if (QAccessibleTextInterface* text = made->textInterface()) {
    fEditTexts[&control] = text->text(0, text->characterCount());
  }
  return made;
}

QAccessibleInterface* QtFormPeer::AccessibleOfRow(const Control& control, int row) {
  const auto key = std::make_pair(&control, row);
  if (const auto found = fRows.find(key); found != fRows.end()) {
    return QAccessible::accessibleInterface(found->second);
  }
  QAccessibleInterface* made = MakeRowAccessible(*this, control, row);
  fRows[key] = QAccessible::registerAccessibleInterface(made);
  return made;
}

void QtFormPeer::ForgetAccessible(const Control& control) {
  fEditTexts.erase(&control);
  fChosenRows.erase(&control);
  fToldStates.erase(&control);
  const auto found = fAccessibles.find(&control);
  if (found == fAccessibles.end()) {
    return;
  }
  const unsigned id = found->second;
  fAccessibles.erase(found);
  if (QAccessibleInterface* accessible = QAccessible::accessibleInterface(id)) {
    MarkGone(accessible);
    QAccessibleEvent gone(accessible, QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&gone);
    QAccessible::deleteAccessibleInterface(id);
  }
}

Rect QtFormPeer::ClientRectOf(const Control& control) const {
  Rect rect = control.Bounds();
  if (&control == &fForm) {
    return {0, 0, rect.width, rect.height};
  }
  for (const Control* parent = control.Parent(); parent != nullptr && parent != &fForm;
       parent = parent->Parent()) {
    rect.left += parent->Bounds().left;
    rect.top += parent->Bounds().top;
  }
  return rect;
}

Control& QtFormPeer::ControlAt(int x, int y) {
  Control* hit = &fForm;
  int originX = 0;
  int originY = 0;
  for (;;) {
    Control* deeper = nullptr;
    const auto& children = hit->Children();
    // The last child is on top.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      const Rect b = (*it)->Bounds();
      if ((*it)->Visible() && x >= originX + b.left && x < originX + b.left + b.width &&
          y >= originY + b.top && y < originY + b.top + b.height) {
        deeper = *it;
        originX += b.left;
        originY += b.top;
        break;
      }
    }
    if (deeper == nullptr) {
      return *hit;
    }
    hit = deeper;
  }
}

void QtFormPeer::Embed(const Control& control, QWidget* widget) {
  fEmbedded[&control] = widget;
  SyncEmbedded();
}

QWidget* QtFormPeer::EmbeddedIn(const Control& control) const {
  const auto found = fEmbedded.find(&control);
  return found != fEmbedded.end() ? found->second.data() : nullptr;
}

void QtFormPeer::SyncEmbedded() {
  for (const auto& [control, widget] : fEmbedded) {
    if (!widget) {
      continue;
    }
    bool visible = true;
    for (const Control* c = control; c != nullptr; c = c->Parent()) {
      visible = visible && c->Visible();
    }
    const Rect r = ClientRectOf(*control);
    widget->setGeometry(r.left, r.top + fWindow->ClientTop(), std::max(r.width, 0),
                        std::max(r.height, 0));
    widget->setVisible(visible);
  }
}

void QtFormPeer::SyncGeometry() {
  const Rect b = fForm.Bounds();
  fWindow->setWindowTitle(QtText(fForm.Text()));
  fWindow->setFixedSize(std::max(b.width, 1), std::max(b.height, 1) + fWindow->ClientTop());
  fWindow->move(b.left, b.top);
}

void QtFormPeer::SyncMenu() {
  const std::string signature = MenuSignature(fForm.MainMenu());
  if (signature == fMenuSignature) {
    return;
  }
  fMenuSignature = signature;
  if (fForm.MainMenu().Count() == 0) {
    fWindow->SetMenuBar(nullptr);
    SyncGeometry();
    return;
  }
  auto* bar = new QMenuBar(fWindow.get()); // owned by the window
  bar->installEventFilter(fWindow.get());   // its arrows tell readers of unavailable entries
  auto* style = new WalkedMenuBarStyle;
  style->setParent(bar); // goes with the bar
  bar->setStyle(style);
  // The entry chosen is found again in the form's menu as it is then: a room may have rebuilt
  // its menu since the bar was made (an open bar is not made again under the user).
  const std::function<void(const MenuPlace&)> click =
      [&root = fForm.MainMenu(), &backend = fBackend](const MenuPlace& place) {
        if (MenuItem* item = FindMenuPlace(root, place)) {
          backend.RunMenuCommand(*item);
        }
      };
  for (int i = 0; i < fForm.MainMenu().Count(); ++i) {
    const MenuItem& top = fForm.MainMenu().Item(i);
    if (!top.Visible) {
      continue;
    }
    // A command at the top (a room's Close) is one on the bar itself, not an empty menu.
    if (top.Count() == 0) {
      SetUpMenuAction(*bar->addAction(QtText(top.Caption).trimmed()), top,
                      MenuPlace{{i}, top.Caption}, click);
      continue;
    }
    QMenu* menu = bar->addMenu(QtText(top.Caption).trimmed());
    menu->setEnabled(top.Enabled);
    menu->installEventFilter(fWindow.get()); // its Left and Right walk the bar's menus
    FillMenu(*menu, top, {i}, click);
  }
  fWindow->SetMenuBar(bar);
  SyncGeometry();
}

FormWindow::FormWindow(QtFormPeer& peer) : fPeer(peer) {
  setFocusPolicy(Qt::StrongFocus);
  // Text of an input method (composed characters, other scripts) comes as its commits.
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setObjectName(QStringLiteral("qevForm"));
}

void FormWindow::Dirty() {
  update();
}

void FormWindow::SetMenuBar(QMenuBar* bar) {
  if (fMenuBar != nullptr) {
    fMenuBar->deleteLater();
  }
  fMenuBar = bar;
  if (fMenuBar != nullptr) {
    fMenuBar->setFocusPolicy(Qt::NoFocus);
    fMenuBar->move(0, 0);
    fMenuBar->resize(fMenuBar->sizeHint().expandedTo(QSize(width(), 0)));
    fMenuBar->show();
  }
}

int FormWindow::ClientTop() const {
  return fMenuBar != nullptr ? fMenuBar->sizeHint().height() : 0;
}

bool FormWindow::event(QEvent* event) {
  switch (event->type()) {
  case QEvent::KeyPress: {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool taken = KeyEvent(key, KeyPhase::Down);
    // Alt alone, or F10 that the window did not take, as the desktop the client comes from
    // walks its menu bars.
    fMenuKeyAlone = !key->isAutoRepeat() &&
                    (key->key() == Qt::Key_Alt ||
                     (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier && !taken));
    return true;
  }
  case QEvent::KeyRelease: {
    if (fStartingWalk) {
      return true; // the release that starts the bar's walk is the bar's alone
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool taken = KeyEvent(key, KeyPhase::Up);
    // Alt or F10 pressed and released alone walks the menu bar, unless the window took the key
    // (a room's push-to-talk).
    const bool menuKey = key->key() == Qt::Key_Alt || key->key() == Qt::Key_F10;
    if (menuKey && std::exchange(fMenuKeyAlone, false) && !taken) {
      EnterMenuBar();
    }
    return true;
  }
  case QEvent::InputMethod: {
    // An input method's commit is typed text with no key of its own; what it is still composing
    // is its own to show.
    const QString commit = static_cast<QInputMethodEvent*>(event)->commitString();
    if (!commit.isEmpty()) {
      const QList<uint> characters = commit.toUcs4();
      fPeer.GetForm().Type(std::u32string(characters.begin(), characters.end()));
      Dirty();
    }
    event->accept();
    return true;
  }
  case QEvent::ShortcutOverride:
    // The form takes every key before any shortcut of Qt's.
    event->accept();
    return true;
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
    MouseEvent(static_cast<QMouseEvent*>(event), MouseAction::Down);
    return true;
  case QEvent::MouseButtonRelease:
    MouseEvent(static_cast<QMouseEvent*>(event), MouseAction::Up);
    return true;
  case QEvent::MouseMove:
    MouseEvent(static_cast<QMouseEvent*>(event), MouseAction::Move);
    return true;
  case QEvent::FocusIn: {
    const bool handled = QWidget::event(event);
    // Back from a menu, the menu bar's or a pop-up: the last a reader heard of was the menu's
    // item, so where the focus is now is told again (Orca said only the window).
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason) {
      fPeer.RetellFocusLater();
    }
    return handled;
  }
  case QEvent::WindowActivate: {
    fPeer.Activated();
    const bool handled = QWidget::event(event);
    // After the window's own activation and focus: readers hear the window, then its control.
    QTimer::singleShot(0, this, [this] { fPeer.ReportFocus(); });
    return handled;
  }
  default:
    return QWidget::event(event);
  }
}

bool FormWindow::KeyEvent(QKeyEvent* event, KeyPhase phase) {
  Form& form = fPeer.GetForm();
  const int key = VirtualKeyOf(event->key(), event->nativeVirtualKey(), event->nativeScanCode());
  int modifiers = ModifiersOf(event->modifiers());
  // Shift+Tab comes from Qt as its own key.
  if (event->key() == Qt::Key_Backtab) {
    modifiers |= ScShift;
  }
  // The key for shortcuts and navigation; the text it typed, as the layout gave it, unless a
  // shortcut or a handler took the key. A key without a platform's code may still type.
  const bool taken = key != 0 && form.Key(key, phase, modifiers, KeyText::Separate);
  // X gives Alt with a letter the letter's text; on the desktop the client comes from that key
  // types nothing (Ctrl with Alt, the AltGr of those keyboards, does).
  const bool altTypes = (modifiers & ScAlt) == 0 || (modifiers & ScCtrl) != 0;
  if (phase == KeyPhase::Down && !taken && altTypes && !event->text().isEmpty()) {
    const QList<uint> characters = event->text().toUcs4();
    form.Type(std::u32string(characters.begin(), characters.end()));
  }
  Dirty();
  return taken;
}

void FormWindow::EnterMenuBar() {
  // The menu as the form has it now: its items may have changed since it was last shown.
  fPeer.SyncMenu();
  if (fMenuBar == nullptr || fMenuBar->actions().isEmpty()) {
    return;
  }
  // The bar's own walk, started as Qt starts it for Alt: the override marks Alt pressed, its
  // release starts the walk at the first entry and gives the bar the keyboard.
  fMenuBar->setProperty(MenuWalkProperty, true);
  QKeyEvent pressed(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
  QCoreApplication::sendEvent(this, &pressed);
  QKeyEvent released(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  fStartingWalk = true;
  QCoreApplication::sendEvent(this, &released);
  fStartingWalk = false;
}

// A pop-up menu takes the keyboard from the window (X moves the input focus to the menu's grab),
// and Qt's widget window, losing the focus, tells readers of its window's "active" state. The
// window still is the active one while its menu is open, so the bridge says the window was
// activated: a reader hears the window again and drops the menu it was just told of (Orca then
// says nothing of the menu's items). Losing the focus to a pop-up of its own changes nothing a
// reader needs: that news alone is kept from the widget window, and every event that is sent
// still reaches the bridge.
bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && fMenuBar != nullptr && watched == fMenuBar) {
    // Down or Up on a command of the bar (a room's Close) opens nothing, and Qt says nothing:
    // the user, who pressed it to look inside, hears the command he is on. It does not run the
    // command: a user who goes down to explore would leave the room unawares (Return runs it).
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (QAction* entry = fMenuBar->activeAction();
        (key == Qt::Key_Down || key == Qt::Key_Up) && entry != nullptr && entry->menu() == nullptr) {
      fPeer.Announce(entry->text());
      return true;
    }
    // Qt tells readers of an entry reached with the arrows only when it is enabled: an
    // unavailable one (a room's Update before its game) would be passed in silence.
    QTimer::singleShot(0, fMenuBar, [bar = fMenuBar] {
      QAction* entry = bar->activeAction();
      if (entry != nullptr && !entry->isEnabled() && QAccessible::isActive()) {
        QAccessibleEvent told(bar, QAccessible::Focus);
        told.setChild(static_cast<int>(bar->actions().indexOf(entry)));
        QAccessible::updateAccessibility(&told);
      }
    });
    return false;
  }
  if (event->type() == QEvent::KeyPress && fMenuBar != nullptr && watched->parent() == fMenuBar) {
    if (auto* menu = qobject_cast<QMenu*>(watched)) {
      return WalkToNextMenu(*fMenuBar, *menu, static_cast<QKeyEvent*>(event)->key());
    }
  }
  if (watched == windowHandle() && event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) {
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void FormWindow::focusInEvent(QFocusEvent* event) {
  // The walk is over (Escape, or a command chosen): Alt is the window's again.
  if (fMenuBar != nullptr) {
    fMenuBar->setProperty(MenuWalkProperty, false);
  }
  QWidget::focusInEvent(event);
}

void FormWindow::MouseEvent(QMouseEvent* event, MouseAction action) {
  if (event->button() != Qt::LeftButton && action != MouseAction::Move) {
    return;
  }
  const QPoint at = event->position().toPoint() - QPoint(0, ClientTop());
  Control& target = fPeer.ControlAt(at.x(), at.y());
  if (&target == &fPeer.GetForm()) {
    return;
  }
  // The control's parent's client area, as the bounds are given.
  const Rect inForm = fPeer.ClientRectOf(target);
  const Rect b = target.Bounds();
  target.Mouse({action, at.x() - inForm.left + b.left, at.y() - inForm.top + b.top});
  Dirty();
}

void FormWindow::paintEvent(QPaintEvent*) {
  Form& form = fPeer.GetForm();
  PaintedAreas painted;
  const std::unique_ptr<Bitmap> picture = RenderForm(form, &painted);
  fPeer.RecordPainted(std::move(painted));
  const QImage image(picture->PremultipliedData(), picture->Width(), picture->Height(),
                     picture->Stride(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  painter.drawImage(QPoint(0, ClientTop()), image);
}

void FormWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  Form& form = fPeer.GetForm();
  if (form.OnCloseRequest) {
    form.OnCloseRequest(form);
    return;
  }
  form.HideWindow();
}

} // namespace qev::platform::ui::qt
