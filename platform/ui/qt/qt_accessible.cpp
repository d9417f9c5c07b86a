// What Qt's accessibility bridge reads of a form: the window, each control and each row of a list
// or a combo box as accessible objects answering from the form's model (name, description, value,
// role, states, extents, the text of edits and the chosen item of combo boxes, the value of
// sliders, the press of buttons). The platform's role numbers are Qt's (both follow the same
// table), so roles pass through unchanged. An object whose control was freed answers as gone:
// invalid, no parent, no children, no text.
#include "platform/ui/qt/qt_backend.h"

#include "platform/ui/combobox.h"
#include "platform/ui/edit.h"
#include "platform/ui/listbox.h"
#include "platform/ui/listview.h"
#include "platform/ui/progressbar.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/trackbar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenuBar>
#include <QWindow>

namespace qev::platform::ui::qt {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The platform's roles are numbered as Qt's are; Qt's bridge has no AT-SPI role for a drop-down
// list, whose nearest is the combo box (docs/ui.md has the table).
QAccessible::Role RoleOf(int role) {
  return role == AccRole::DropList ? QAccessible::ComboBox : static_cast<QAccessible::Role>(role);
}

// The platform's child list of a control as a screen reader sees it: its visible children.
std::vector<const Control*> VisibleChildren(const Control& control) {
  std::vector<const Control*> children;
  for (const Control* child : control.Children()) {
    if (child->Visible()) {
      children.push_back(child);
    }
  }
  return children;
}

} // namespace

int AccessibleRowCount(const Control& control) {
  if (const auto* list = dynamic_cast<const ListView*>(&control)) {
    return list->Count();
  }
  if (const auto* box = dynamic_cast<const ListBox*>(&control)) {
    return box->Count();
  }
  if (const auto* combo = dynamic_cast<const ComboBox*>(&control)) {
    return combo->Count();
  }
  if (const auto* bar = dynamic_cast<const StatusBar*>(&control)) {
    return static_cast<int>(bar->Panels().size());
  }
  return 0;
}

namespace {

int IndexOfChild(const QAccessibleInterface& parent, const QAccessibleInterface* child) {
  for (int i = 0; i < parent.childCount(); ++i) {
    if (parent.child(i) == child) {
      return i;
    }
  }
  return -1;
}

// The topmost child at the screen point: later children are drawn over earlier ones.
QAccessibleInterface* ChildAt(const QAccessibleInterface& parent, int x, int y) {
  for (int i = parent.childCount() - 1; i >= 0; --i) {
    QAccessibleInterface* c = parent.child(i);
    if (c != nullptr && c->rect().contains(x, y)) {
      return c;
    }
  }
  return nullptr;
}

QRect ScreenRect(QtFormPeer& peer, Rect client) {
  FormWindow& window = peer.Window();
  const QPoint topLeft = window.mapToGlobal(QPoint(client.left, client.top + window.ClientTop()));
  return {topLeft, QSize(client.width, client.height)};
}

class FormAccessible final : public QAccessibleWidget {
public:
  FormAccessible(QtFormPeer& peer, QWidget* window)
      : QAccessibleWidget(window, QAccessible::Window), fPeer(peer) {}

  int childCount() const override {
    return MenuOffset() + static_cast<int>(VisibleChildren(fPeer.GetForm()).size());
  }
  QAccessibleInterface* child(int index) const override {
    if (index < MenuOffset()) {
      return QAccessible::queryAccessibleInterface(fPeer.Window().MenuBar());
    }
    const auto children = VisibleChildren(fPeer.GetForm());
    const auto at = static_cast<std::size_t>(index - MenuOffset());
    return at < children.size() ? fPeer.AccessibleOf(*children[at]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return IndexOfChild(*this, child);
  }
  QAccessibleInterface* childAt(int x, int y) const override { return ChildAt(*this, x, y); }
  QAccessibleInterface* focusChild() const override {
    const Control* focused = fPeer.GetForm().FocusedControl();
    return focused != nullptr ? fPeer.AccessibleOf(*focused) : nullptr;
  }
  // The window holds Qt's focus for the form, but a reader looks for the focused object from the
  // window down, and a window that says it is focused hides the control that is: a reader
  // started after the window opened would take the window for the focus.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const Control* focused = fPeer.GetForm().FocusedControl();
    if (focused != nullptr && focused != &fPeer.GetForm()) {
      s.focused = false;
    }
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      return Q(fPeer.GetForm().SpokenName()).trimmed();
    }
    if (t == QAccessible::Description) {
      return Q(fPeer.GetForm().Accessible().description);
    }
    return QAccessibleWidget::text(t);
  }

private:
  int MenuOffset() const { return fPeer.Window().MenuBar() != nullptr ? 1 : 0; }
  QtFormPeer& fPeer;
};

// Shared by controls and rows: gone once MarkGone ran.
class ModelAccessible : public QAccessibleInterface {
public:
  explicit ModelAccessible(QtFormPeer& peer) : fPeer(&peer) {}
  void Gone() { fPeer = nullptr; }
  bool isValid() const override { return fPeer != nullptr && IsAlive(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return fPeer != nullptr ? fPeer->Window().windowHandle() : nullptr;
  }
  void setText(QAccessible::Text, const QString&) override {}

protected:
  virtual bool IsAlive() const = 0;
  QtFormPeer* fPeer;
};

// One of the window's announcements: a notification that shows with its text. Screen readers
// speak a notification that appears, wherever the focus is; they pass over a label's changes.
// Each announcement is a notification of its own: a reader that comes to an announcement after
// the next one was made reads the text it had, not the next one's. It is no child of the window
// (a notification stands apart from the controls' tree), but it names the window as its parent.
class AnnouncementAccessible final : public ModelAccessible {
public:
  AnnouncementAccessible(QtFormPeer& peer, QString text)
      : ModelAccessible(peer), fText(std::move(text)) {}
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return isValid() ? fPeer->AccessibleOf(fPeer->GetForm()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    return isValid() && t == QAccessible::Name ? fText : QString();
  }
  QRect rect() const override {
    return isValid() ? QRect(fPeer->Window().mapToGlobal(QPoint(0, 0)), QSize(1, 1)) : QRect();
  }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.invalid = !isValid();
    return s;
  }

protected:
  bool IsAlive() const override { return true; }

private:
  QString fText;
};

class RowAccessible final : public ModelAccessible {
public:
  RowAccessible(QtFormPeer& peer, const Control& control, int row)
      : ModelAccessible(peer), fControl(&control), fRow(row) {}
  void ControlGone() { fControl = nullptr; }

  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return isValid() ? fPeer->AccessibleOf(*fControl) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (!isValid() || t != QAccessible::Name) {
      return {};
    }
    if (const auto* list = dynamic_cast<const ListView*>(fControl)) {
      const auto& columns = list->Row(fRow).columns;
      return columns.empty() ? QString() : Q(columns.front());
    }
    if (const StatusBar* bar = Bar()) {
      return Q(bar->Panels()[static_cast<std::size_t>(fRow)].Text);
    }
    if (const auto* combo = dynamic_cast<const ComboBox*>(fControl)) {
      return Q(combo->Item(fRow));
    }
    return Q(static_cast<const ListBox*>(fControl)->Text(fRow));
  }
  QRect rect() const override {
    if (!isValid()) {
      return {};
    }
    Rect r = fPeer->ClientRectOf(*fControl);
    if (const StatusBar* bar = Bar()) {
      const Rect panel = bar->PanelRect(fRow);
      return ScreenRect(*fPeer, {r.left + panel.left, r.top, panel.width, panel.height});
    }
    // Rows of 16 pixels from the list's top, as the headless look draws them.
    r.top += fRow * 16;
    r.height = 16;
    return ScreenRect(*fPeer, r);
  }
  // A status bar's panels are texts of the bar; the rows of lists are items. A row with a check
  // box is a check box: readers speak a check box's state as it changes, an item's only when
  // the item is come to (Orca 43 says nothing when the focused item is checked).
  QAccessible::Role role() const override {
    if (Bar() != nullptr) {
      return QAccessible::StaticText;
    }
    const auto* list = dynamic_cast<const ListView*>(fControl);
    return list != nullptr && list->CheckBoxes ? QAccessible::CheckBox : QAccessible::ListItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    if (Bar() != nullptr) {
      return s;
    }
    s.selectable = true;
    s.focusable = true;
    bool current = false;
    if (const auto* list = dynamic_cast<const ListView*>(fControl)) {
      s.selected = list->Selected(fRow);
      current = list->ItemIndex() == fRow;
      if (list->CheckBoxes) {
        s.checkable = true;
        s.checked = list->Checked(fRow);
      }
    } else if (const auto* combo = dynamic_cast<const ComboBox*>(fControl)) {
      current = combo->ItemIndex() == fRow;
      s.selected = current;
    } else {
      const auto* box = static_cast<const ListBox*>(fControl);
      s.selected = box->Selected(fRow);
      current = box->ItemIndex() == fRow;
    }
    s.focused = current && fControl->Focused();
    return s;
  }

protected:
  bool IsAlive() const override {
    return fControl != nullptr && fRow < AccessibleRowCount(*fControl);
  }
  const StatusBar* Bar() const { return dynamic_cast<const StatusBar*>(fControl); }

private:
  const Control* fControl;
  int fRow;
};

class ControlAccessible final : public ModelAccessible,
                                public QAccessibleValueInterface,
                                public QAccessibleTextInterface,
                                public QAccessibleActionInterface {
public:
  ControlAccessible(QtFormPeer& peer, const Control& control)
      : ModelAccessible(peer), fControl(&control) {}
  void ControlGone() { fControl = nullptr; }
  const Control* TheControl() const { return fControl; }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (!isValid()) {
      return nullptr;
    }
    switch (type) {
    case QAccessible::ValueInterface:
      return Slider() != nullptr || Progress() != nullptr
                 ? static_cast<QAccessibleValueInterface*>(this)
                 : nullptr;
    case QAccessible::TextInterface:
      // A combo box shows its chosen item as its text, which is what readers say as its value.
      return TheEdit() != nullptr || fControl->Kind() == ControlKind::StaticText ||
                     TheCombo() != nullptr
                 ? static_cast<QAccessibleTextInterface*>(this)
                 : nullptr;
    case QAccessible::ActionInterface:
      return static_cast<QAccessibleActionInterface*>(this);
    default:
      return nullptr;
    }
  }

  // --- the object ---
  QAccessibleInterface* parent() const override {
    if (!isValid()) {
      return nullptr;
    }
    const Control* parent = fControl->Parent();
    return parent != nullptr ? fPeer->AccessibleOf(*parent) : nullptr;
  }
  int childCount() const override {
    if (!isValid()) {
      return 0;
    }
    return AccessibleRowCount(*fControl) + static_cast<int>(VisibleChildren(*fControl).size()) +
           (Embedded() != nullptr ? 1 : 0);
  }
  QAccessibleInterface* child(int index) const override {
    if (!isValid() || index < 0) {
      return nullptr;
    }
    const int rows = AccessibleRowCount(*fControl);
    if (index < rows) {
      return fPeer->AccessibleOfRow(*fControl, index);
    }
    const auto children = VisibleChildren(*fControl);
    const auto at = static_cast<std::size_t>(index - rows);
    if (at < children.size()) {
      return fPeer->AccessibleOf(*children[at]);
    }
    // A native widget in the control's place (a web page) comes after the model's children.
    QWidget* embedded = at == children.size() ? Embedded() : nullptr;
    return embedded != nullptr ? QAccessible::queryAccessibleInterface(embedded) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return IndexOfChild(*this, child);
  }
  QAccessibleInterface* childAt(int x, int y) const override { return ChildAt(*this, x, y); }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) {
      return {};
    }
    switch (t) {
    case QAccessible::Name:
      // An edit's text is its value, not its name.
      // Captions padded with spaces for their look are said without them.
      return Q(TheEdit() != nullptr ? fControl->Accessible().name : fControl->SpokenName())
          .trimmed();
    case QAccessible::Description:
      if (const auto* list = dynamic_cast<const ListView*>(fControl);
          list != nullptr && list->Count() == 0 && fControl->Accessible().description.empty()) {
        return Q(list->EmptyDescription);
      }
      return Q(fControl->Accessible().description);
    case QAccessible::Value:
      return Q(fControl->Accessible().value);
    default:
      return {};
    }
  }
  QRect rect() const override {
    return isValid() ? ScreenRect(*fPeer, fPeer->ClientRectOf(*fControl)) : QRect();
  }
  QAccessible::Role role() const override {
    return isValid() ? RoleOf(fControl->Accessible().role) : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.disabled = !fControl->Enabled();
    s.invisible = !fControl->Visible();
    s.focusable = fControl->TabStop();
    const bool hasCurrentRow = (dynamic_cast<const ListView*>(fControl) != nullptr &&
                                static_cast<const ListView*>(fControl)->ItemIndex() >= 0) ||
                               (dynamic_cast<const ListBox*>(fControl) != nullptr &&
                                static_cast<const ListBox*>(fControl)->ItemIndex() >= 0);
    s.focused = fControl->Focused() && !hasCurrentRow;
    if (const auto* box = dynamic_cast<const CheckBox*>(fControl)) {
      s.checkable = true;
      s.checked = box->Checked();
    }
    if (const auto* button = dynamic_cast<const PushButton*>(fControl)) {
      s.defaultButton = button->Default;
    }
    if (const Edit* edit = TheEdit()) {
      s.editable = !edit->ReadOnly;
      s.readOnly = edit->ReadOnly;
      s.passwordEdit = edit->PasswordChar() != 0;
      s.multiLine = edit->MultiLine;
    }
    if (const auto* combo = dynamic_cast<const ComboBox*>(fControl)) {
      s.expandable = true;
      s.expanded = combo->DroppedDown();
    }
    return s;
  }

  // --- values (track bars, progress bars) ---
  void setCurrentValue(const QVariant&) override {}
  QVariant currentValue() const override {
    if (const TrackBar* slider = Slider()) {
      return slider->Position();
    }
    if (const ProgressBar* progress = Progress()) {
      return progress->Position();
    }
    return {};
  }
  QVariant maximumValue() const override {
    if (const TrackBar* slider = Slider()) {
      return slider->Max();
    }
    return Progress() != nullptr ? QVariant(Progress()->Max()) : QVariant();
  }
  QVariant minimumValue() const override {
    if (const TrackBar* slider = Slider()) {
      return slider->Min();
    }
    return Progress() != nullptr ? QVariant(Progress()->Min()) : QVariant();
  }
  QVariant minimumStepSize() const override { return 1; }

  // --- text (edits) ---
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (const Edit* edit = TheEdit(); edit != nullptr && index == 0 && edit->SelLength() > 0) {
      *start = edit->SelStart();
      *end = edit->SelStart() + edit->SelLength();
    }
  }
  int selectionCount() const override {
    const Edit* edit = TheEdit();
    return edit != nullptr && edit->SelLength() > 0 ? 1 : 0;
  }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override {
    const Edit* edit = TheEdit();
    return edit != nullptr ? edit->Caret() : 0;
  }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override { return Shown().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(Shown().size()); }
  QRect characterRect(int) const override { return rect(); }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  // The whole text has one direction: its window's reading order, in the attribute names Qt's
  // bridge takes (it tells AT-SPI "direction" for "writing-mode").
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return isValid() && fControl->OwnerForm().RightToLeft() ? QStringLiteral("writing-mode:rl;")
                                                            : QString();
  }

  // --- actions ---
  QStringList actionNames() const override {
    if (!isValid()) {
      return {};
    }
    QStringList names;
    if (dynamic_cast<const PushButton*>(fControl) != nullptr) {
      names << pressAction();
    } else if (dynamic_cast<const CheckBox*>(fControl) != nullptr) {
      names << toggleAction();
    }
    if (fControl->TabStop()) {
      names << setFocusAction();
    }
    return names;
  }
  void doAction(const QString& name) override {
    if (!isValid()) {
      return;
    }
    auto* control = const_cast<Control*>(fControl);
    if (name == pressAction() || name == toggleAction()) {
      control->SetFocus();
      control->Click();
    } else if (name == setFocusAction()) {
      control->SetFocus();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
  bool IsAlive() const override { return fControl != nullptr; }

private:
  QWidget* Embedded() const { return fPeer->EmbeddedIn(*fControl); }
  const Edit* TheEdit() const { return dynamic_cast<const Edit*>(fControl); }
  const ComboBox* TheCombo() const { return dynamic_cast<const ComboBox*>(fControl); }
  const TrackBar* Slider() const { return dynamic_cast<const TrackBar*>(fControl); }
  const ProgressBar* Progress() const { return dynamic_cast<const ProgressBar*>(fControl); }
  // What the edit shows: the password character in place of each character of a password.
  QString Shown() const {
    if (!isValid()) {
      return {};
    }
    if (const ComboBox* combo = TheCombo()) {
      return Q(combo->SelectedText());
    }
    const Edit* edit = TheEdit();
    if (edit == nullptr) {
      return Q(fControl->SpokenName()); // a label's text
    }
    if (edit->PasswordChar() != 0) {
      return Q(edit->Accessible().value);
    }
    return Q(edit->Text());
  }

  const Control* fControl;
};

// Only our forms' windows are answered; they are found by address, before anything of the
// object is asked.
QEV_TAKES_ANY_QT_OBJECT QAccessibleInterface* Factory(const QString&, QObject* object) {
  QtBackend* backend = RunningBackend();
  QtFormPeer* peer = backend != nullptr ? backend->PeerOfWindow(object) : nullptr;
  return peer != nullptr ? new FormAccessible(*peer, &peer->Window()) // Qt's cache owns it
                         : nullptr;
}

} // namespace

void InstallAccessibleFactory() {
  QAccessible::installFactory(&Factory);
}

void RemoveAccessibleFactory() {
  QAccessible::removeFactory(&Factory);
}

QAccessibleInterface* MakeControlAccessible(QtFormPeer& peer, const Control& control) {
  return new ControlAccessible(peer, control); // registered with Qt, which owns it
}

QAccessibleInterface* MakeRowAccessible(QtFormPeer& peer, const Control& control, int row) {
  return new RowAccessible(peer, control, row); // registered with Qt, which owns it
}

QAccessibleInterface* MakeAnnouncementAccessible(QtFormPeer& peer, const QString& text) {
  return new AnnouncementAccessible(peer, text); // registered with Qt, which owns it
}

const Control* ControlOfAccessible(QAccessibleInterface* accessible) {
  auto* control = dynamic_cast<ControlAccessible*>(accessible);
  return control != nullptr ? control->TheControl() : nullptr;
}

void MarkGone(QAccessibleInterface* accessible) {
  if (auto* model = dynamic_cast<ModelAccessible*>(accessible)) {
    model->Gone();
  }
  if (auto* control = dynamic_cast<ControlAccessible*>(accessible)) {
    control->ControlGone();
  }
  if (auto* row = dynamic_cast<RowAccessible*>(accessible)) {
    row->ControlGone();
  }
}

} // namespace qev::platform::ui::qt
