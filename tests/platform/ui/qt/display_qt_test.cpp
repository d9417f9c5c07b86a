// The Qt display backend where only a real display shows it: modal loops of Qt's own serve the
// deferred queue, timers and workers' synchronous calls; a freed control's accessible object is
// gone, while the object a reader was told of stays while its control or row lives; the
// backend's objects go with its stop, so that a library that used it can be unloaded
// and loaded again. Run on a display of its own (tests/atspi/with_display.sh).
#include "platform/dynlib.h"
#include "platform/ui/backend.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/edit.h"
#include "platform/ui/listview.h"
#include "platform/ui/menus.h"
#include "platform/ui/runtime.h"
#include "platform/ui/shortcuts.h"
#include "platform/win_sim.h"
#include "tests/platform/ui/system_keyboard.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qev::platform::ui {
namespace {

using namespace std::chrono_literals;

// A window system on the real clock, as a program on a display has it.
class DisplayTest : public ::testing::Test {
protected:
  DisplayTest() : fPrevious(InstallWindowSystem(&fWindows)) {}
  ~DisplayTest() override { InstallWindowSystem(fPrevious); }

  SimWindowSystem fWindows;
  WindowSystem* fPrevious;
};

TEST_F(DisplayTest, AMessageBoxOfQtsOwnServesTheQueueTimersAndWorkers) {
  UiRuntime ui(fWindows);
  ASSERT_NE(ActiveBackend(), nullptr) << BackendError();
  std::atomic<bool> deferredRan{false};
  std::atomic<bool> synchronizedRan{false};
  int ticks = 0;
  ui.Queue([&] { deferredRan = true; });
  const UiRuntime::TimerId timer = ui.SetTimer(5ms, [&] {
    ++ticks;
    // Everything the loop owes has been served inside the box: the person answers it.
    if (deferredRan && synchronizedRan) {
      if (QWidget* box = QApplication::activeModalWidget()) {
        box->close();
      }
    }
  });
  CallResult fromWorker;
  std::thread worker([&] {
    fromWorker = ui.SynchronizeFor([&] { synchronizedRan = true; }, 30s);
  });
  // Bounds a failure only: a box nobody closes ends here and the checks below fail.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      box->close();
    }
  });
  guard.start(60'000);
  const int answer = ShowMessageBox(nullptr, "Busy", "Test", MessageIcon::Information);
  worker.join();
  ui.KillTimer(timer);
  EXPECT_EQ(answer, IdOk);
  EXPECT_TRUE(deferredRan);
  EXPECT_TRUE(synchronizedRan);
  EXPECT_EQ(fromWorker.outcome, CallOutcome::Ran);
  EXPECT_GE(ticks, 1);
  EXPECT_TRUE(guard.isActive()) << "the box had to be closed by the guard";
}

TEST_F(DisplayTest, AFreedControlsAccessibleObjectIsGone) {
  UiRuntime ui(fWindows);
  Form form;
  form.SetBounds({0, 0, 200, 100});
  auto& button = form.Add<PushButton>(form);
  button.SetText("Gone soon");
  button.SetBounds({10, 10, 80, 24});
  form.ShowWindow();
  ui.ProcessMessages();
  ASSERT_NE(form.Peer(), nullptr);
  QWidget* window = QWidget::find(static_cast<WId>(form.Peer()->NativeHandle()));
  ASSERT_NE(window, nullptr);
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->childCount(), 1);
  QAccessibleInterface* child = root->child(0);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->text(QAccessible::Name), "Gone soon");
  const QAccessible::Id id = QAccessible::uniqueId(child);
  form.Destroy(button);
  EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
  EXPECT_EQ(root->childCount(), 0);
}

// What a screen reader says of a name is what a person would: captions padded for their look are
// said without the padding, and a menu item's name is its caption, its key its key binding.
TEST_F(DisplayTest, NamesAreSaidWithoutPaddingAndMenuItemsWithoutTheirKeys) {
  UiRuntime ui(fWindows);
  Form form;
  form.SetBounds({0, 0, 200, 100});
  form.SetText(" Lobby ");
  auto& button = form.Add<PushButton>(form);
  button.SetText("  Next   ");
  button.SetBounds({10, 10, 80, 24});
  form.MainMenu().Add(" Manage ").Add("Chat", TextToShortCut("Ctrl+F5"));
  form.ShowWindow();
  ui.ProcessMessages();
  ASSERT_NE(form.Peer(), nullptr);
  QWidget* window = QWidget::find(static_cast<WId>(form.Peer()->NativeHandle()));
  ASSERT_NE(window, nullptr);
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(QAccessible::Name), "Lobby");
  ASSERT_EQ(root->childCount(), 2); // the menu bar, the button
  EXPECT_EQ(root->child(1)->text(QAccessible::Name), "Next");
  QAccessibleInterface* top = root->child(0)->child(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->text(QAccessible::Name), "Manage");
  ASSERT_EQ(top->childCount(), 1); // its pop-up menu
  QAccessibleInterface* item = top->child(0)->child(0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(QAccessible::Name), "Chat");
  EXPECT_EQ(item->text(QAccessible::Accelerator), "Ctrl+F5");
}

// Handles the display's events until the condition holds; bounded (a bound, not a measure).
template <class Condition> bool ServeUntil(UiRuntime& ui, Condition done) {
  for (int looks = 0; looks < 1500 && !done(); ++looks) {
    ui.ProcessMessages();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(2ms);
  }
  return done();
}

// Every object a reader was told of, by event: the focus moves and name changes as the bridge
// would have sent them. The bridge itself is out of the way meanwhile.
class ToldObjects {
public:
  ToldObjects() : fPrevious(QAccessible::installUpdateHandler(&Record)) { fToldNow = this; }
  ~ToldObjects() {
    QAccessible::installUpdateHandler(fPrevious);
    fToldNow = nullptr;
  }
  // The id of the object the latest focus event named (0 for none).
  QAccessible::Id LastFocused() const { return fLastFocused; }
  // What the announcements told so far said, the oldest first.
  const std::vector<std::string>& Announced() const { return fAnnounced; }
  // The focus moves (by the name of the object) and the announcements, in their order.
  const std::vector<std::string>& Told() const { return fTold; }
  // How many times a window was told active.
  int Activations() const { return fActivations; }
  // Whether readers' events still come here: nothing put a handler of its own in their way.
  static bool StillTheWay() {
    const QAccessible::UpdateHandler now = QAccessible::installUpdateHandler(&Record);
    return now == &Record;
  }

private:
  static void Record(QAccessibleEvent* event) {
    if (fToldNow == nullptr) {
      return;
    }
    QAccessibleInterface* object = event->accessibleInterface();
    if (event->type() == QAccessible::Focus) {
      fToldNow->fLastFocused = QAccessible::uniqueId(object);
      fToldNow->fTold.push_back(
          "focus " + (object != nullptr ? object->text(QAccessible::Name).toStdString() : ""));
    } else if (event->type() == QAccessible::StateChanged && object != nullptr &&
               object->role() == QAccessible::Window &&
               static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().active &&
               object->state().active) {
      ++fToldNow->fActivations;
    } else if (event->type() == QAccessible::NameChanged && object != nullptr &&
               object->role() == QAccessible::Notification) {
      fToldNow->fAnnounced.push_back(object->text(QAccessible::Name).toStdString());
      fToldNow->fTold.push_back("notification " + fToldNow->fAnnounced.back());
    }
  }
  static inline ToldObjects* fToldNow = nullptr;
  QAccessible::UpdateHandler fPrevious;
  QAccessible::Id fLastFocused = 0;
  int fActivations = 0;
  std::vector<std::string> fAnnounced;
  std::vector<std::string> fTold;
};

// Alt pressed and released alone, or F10, walks the menu bar from its first entry, as a window's
// menu bar is walked on the desktop the client comes from: the arrows move along it, Enter runs a
// command of the bar itself (a room's Close, an action of the bar, not an empty menu) and gives
// the keyboard back; Alt with a letter types nothing into the edit, the letter alone does.
TEST_F(DisplayTest, AltAloneOrF10WalksTheMenuBarWhoseCommandsRunAndAltWithALetterTypesNothing) {
  UiRuntime ui(fWindows);
  ASSERT_NE(ActiveBackend(), nullptr) << BackendError();
  Form form;
  form.SetBounds({0, 0, 300, 200});
  auto& edit = form.Add<Edit>(form);
  edit.SetBounds({10, 10, 200, 24});
  std::vector<std::string> clicked;
  const auto record = [&clicked](MenuItem& item) { clicked.push_back(item.Caption); };
  form.MainMenu().Add("Manage").Add("Chat", TextToShortCut("Ctrl+F5")).OnClick = record;
  form.MainMenu().Add("Close", TextToShortCut("Esc")).OnClick = record;
  form.ShowWindow();
  edit.SetFocus();
  ui.ProcessMessages();
  ASSERT_NE(form.Peer(), nullptr);
  QWidget* window = QWidget::find(static_cast<WId>(form.Peer()->NativeHandle()));
  ASSERT_NE(window, nullptr);
  auto* bar = window->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 2);
  EXPECT_NE(bar->actions().at(0)->menu(), nullptr);
  EXPECT_EQ(bar->actions().at(1)->menu(), nullptr) << "the bar's own command";
  // The window has the keyboard, as the display gives it to a window shown.
  ASSERT_TRUE(ServeUntil(ui, [&] { return QApplication::focusWidget() == window; }));

  form.Peer()->InjectKey(VkMenu, true, ScAlt);
  form.Peer()->InjectKey(VkMenu, false, 0);
  ASSERT_TRUE(ServeUntil(ui, [&] { return QApplication::focusWidget() == bar; }));
  ASSERT_NE(bar->activeAction(), nullptr);
  EXPECT_EQ(bar->activeAction()->text(), "Manage");
  const auto key = [](int code) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
  };
  key(Qt::Key_Right);
  ASSERT_NE(bar->activeAction(), nullptr);
  EXPECT_EQ(bar->activeAction()->text(), "Close");
  key(Qt::Key_Return);
  EXPECT_TRUE(ServeUntil(ui, [&] { return QApplication::focusWidget() == window; }));
  ui.ProcessMessages();
  EXPECT_EQ(clicked, std::vector<std::string>{"Close"});

  form.Peer()->InjectTypedKey('A', ScAlt, U"a");
  form.Peer()->InjectTypedKey('B', 0, U"b");
  ui.ProcessMessages();
  EXPECT_EQ(edit.Text(), "b");

  constexpr int KeyF10 = 0x79;
  // F10 walks the bar as Alt does, from its first entry, and Escape gives the keyboard back;
  // Shift+F10 is the focused control's, never the bar's.
  form.Peer()->InjectKey(KeyF10, true, 0);
  form.Peer()->InjectKey(KeyF10, false, 0);
  ASSERT_TRUE(ServeUntil(ui, [&] { return QApplication::focusWidget() == bar; }));
  ASSERT_NE(bar->activeAction(), nullptr);
  EXPECT_EQ(bar->activeAction()->text(), "Manage");
  key(Qt::Key_Escape);
  EXPECT_TRUE(ServeUntil(ui, [&] { return QApplication::focusWidget() == window; }));
  form.Peer()->InjectKey(KeyF10, true, ScShift);
  form.Peer()->InjectKey(KeyF10, false, ScShift);
  ui.ProcessMessages();
  EXPECT_EQ(QApplication::focusWidget(), window);
}

// A room rebuilds its menu while the user walks its bar (a game's start renames Close to Give
// up): the bar shown stays under the user, and what he chooses runs the entry of the menu as it
// is now, found in the same place under the same caption; an entry gone runs nothing. Down on a
// command of the bar, which has no menu to open, runs it.
TEST_F(DisplayTest, AMenuRebuiltWhileItsBarIsOpenRunsItsEntryAsItIsNow) {
  UiRuntime ui(fWindows);
  ASSERT_NE(ActiveBackend(), nullptr) << BackendError();
  Form form;
  form.SetBounds({0, 0, 300, 200});
  std::vector<std::string> clicked;
  const auto build = [&](const std::string& round, const std::string& chat) {
    form.MainMenu().Clear();
    const auto record = [&clicked, round](MenuItem& item) {
      clicked.push_back(round + " " + item.Caption);
    };
    form.MainMenu().Add("Manage").Add(chat).OnClick = record;
    form.MainMenu().Add("Close", TextToShortCut("Esc")).OnClick = record;
  };
  build("first", "Chat");
  form.ShowWindow();
  ui.ProcessMessages();
  ASSERT_NE(form.Peer(), nullptr);
  QWidget* window = QWidget::find(static_cast<WId>(form.Peer()->NativeHandle()));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(ServeUntil(ui, [&] { return QApplication::focusWidget() == window; }));
  ToldObjects told;
  const auto key = [](int code) {
    QWidget* target = QApplication::activePopupWidget() != nullptr
                          ? QApplication::activePopupWidget()
                          : QApplication::focusWidget();
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
  };
  const auto walkBar = [&] {
    form.Peer()->InjectKey(VkMenu, true, ScAlt);
    form.Peer()->InjectKey(VkMenu, false, 0);
    return ServeUntil(ui, [&] { return window->findChild<QMenuBar*>() != nullptr &&
                                       QApplication::focusWidget() ==
                                           window->findChild<QMenuBar*>(); });
  };

  struct Case {
    const char* what;
    std::string chatAfter; // the caption in Chat's place once rebuilt
    std::vector<std::string> runs;
  };
  const std::vector<Case> cases = {
      {"the same entry, made anew", "Chat", {"second Chat"}},
      {"another entry in its place", "Invite", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicked.clear();
    build("first", "Chat");
    ASSERT_TRUE(walkBar());
    key(Qt::Key_Down); // Manage opens at Chat
    ASSERT_TRUE(ServeUntil(ui, [] { return QApplication::activePopupWidget() != nullptr; }));
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(ServeUntil(ui, [&] { return open->activeAction() != nullptr; }));
    EXPECT_EQ(open->activeAction()->text(), "Chat");
    build("second", c.chatAfter); // the entries the bar was made from are freed
    key(Qt::Key_Return);
    EXPECT_TRUE(ServeUntil(ui, [&] { return QApplication::focusWidget() == window; }));
    ui.ProcessMessages();
    EXPECT_EQ(clicked, c.runs);
  }

  // The bar is made again from the menu as it is now. Down or Up on its command, which has no
  // menu to open, runs nothing (a user exploring would leave the room unawares) and says the
  // command the user is on, available or not.
  struct Down {
    const char* what;
    int key;
    bool enabled;
    std::vector<std::string> announced;
  };
  const std::vector<Down> downs = {
      {"Down on a command", Qt::Key_Down, true, {"Close"}},
      {"an unavailable command", Qt::Key_Down, false, {"Close"}},
      {"Up on a command", Qt::Key_Up, true, {"Close"}},
  };
  for (const Down& d : downs) {
    SCOPED_TRACE(d.what);
    clicked.clear();
    build("third", "Chat");
    form.MainMenu().Item(1).Enabled = d.enabled;
    ASSERT_TRUE(walkBar());
    key(Qt::Key_Right);
    auto* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar->activeAction(), nullptr);
    EXPECT_EQ(bar->activeAction()->text(), "Close");
    build("fourth", "Chat");
    form.MainMenu().Item(1).Enabled = d.enabled;
    ToldObjects heard;
    key(d.key);
    ui.ProcessMessages();
    EXPECT_EQ(heard.Announced(), d.announced);
    EXPECT_EQ(QApplication::focusWidget(), bar) << "the key leaves the user on the command";
    key(Qt::Key_Escape);
    ui.ProcessMessages();
    EXPECT_TRUE(clicked.empty()) << ::testing::PrintToString(clicked);
  }
}

// A window is hidden and shown again as its screen changes (a room's window when its game
// starts); what the program announces meanwhile is heard once the window shows, in its order,
// not lost.
TEST_F(DisplayTest, WhatAHiddenWindowAnnouncesIsToldWhenItShowsAgain) {
  UiRuntime ui(fWindows);
  Form form;
  form.SetBounds({0, 0, 200, 100});
  auto& status = form.Add<StaticText>(form);
  status.SetBounds({10, 10, 150, 20});
  status.SetLiveSetting(LiveSetting::Polite);
  form.ShowWindow();
  ASSERT_TRUE(ServeUntil(ui, [&] { return form.WindowShown(); }));
  ToldObjects told;
  const auto announce = [&](const char* text) {
    status.SetAccName(text, Announce::No);
    status.RaiseLiveRegionChanged();
    ui.ProcessMessages();
  };
  announce("Player");
  form.HideWindow();
  announce("White to move");
  announce("Game");
  EXPECT_EQ(told.Announced(), (std::vector<std::string>{"Player"}));
  form.ShowWindow();
  ui.ProcessMessages();
  EXPECT_EQ(told.Announced(), (std::vector<std::string>{"Player", "White to move", "Game"}));
  announce("Black to move");
  EXPECT_EQ(told.Announced().back(), "Black to move");
  EXPECT_EQ(told.Announced().size(), 4U);
}

// A reader asks about the object a focus event named some time after the event, when the program
// may have changed the list again: the row's object must still be there, the list's child in the
// row's place, answering with what the row says now. Only rows past the list's end go.
TEST_F(DisplayTest, AFocusedRowKeepsItsObjectWhileItsListChanges) {
  UiRuntime ui(fWindows);
  Form form;
  form.SetBounds({0, 0, 200, 160});
  auto& list = form.Add<ListView>(form);
  list.CheckBoxes = true;
  list.SetBounds({10, 10, 150, 120});
  for (const char* name : {"Alice", "Bob", "Carol", "Dave"}) {
    list.Add(static_cast<std::uint64_t>(list.Count()) + 1, {name});
  }
  form.ShowWindow();
  ASSERT_TRUE(ServeUntil(ui, [&] { return list.Focused(); }));
  ToldObjects told;
  list.SetItemIndex(1);
  const QAccessible::Id bob = told.LastFocused();
  ASSERT_NE(bob, 0U);
  QAccessibleInterface* listObject = QAccessible::accessibleInterface(bob)->parent();
  ASSERT_NE(listObject, nullptr);
  const QAccessible::Id carol = QAccessible::uniqueId(listObject->child(2));
  const QAccessible::Id dave = QAccessible::uniqueId(listObject->child(3));

  // What the loop serves once the program's change is over.
  const auto serve = [&] {
    ui.ProcessMessages();
    QCoreApplication::processEvents();
  };
  const auto fill = [&](std::vector<std::string> names) {
    list.Clear();
    for (std::string& name : names) {
      list.Add(static_cast<std::uint64_t>(list.Count()) + 1, {std::move(name)});
    }
  };
  struct Change {
    const char* what;
    std::function<void()> make;
    const char* bobSays;
  };
  const std::vector<Change> changes = {
      {"the row checked", [&] { list.SetChecked(1, true); }, "Bob"},
      {"another row selected", [&] { list.SetSelected(0, true); }, "Bob"},
      {"a row added", [&] { list.Add(9, {"Erin"}); }, "Bob"},
      {"the list emptied and filled anew",
       [&] { fill({"Alice", "Bob (ready)", "Carol", "Dave", "Erin"}); }, "Bob (ready)"},
      {"a row after it deleted", [&] { list.Delete(2); }, "Bob (ready)"},
  };
  for (const Change& change : changes) {
    change.make();
    serve();
    QAccessibleInterface* row = QAccessible::accessibleInterface(bob);
    ASSERT_NE(row, nullptr) << change.what;
    EXPECT_TRUE(row->isValid()) << change.what;
    EXPECT_EQ(row->text(QAccessible::Name).toStdString(), change.bobSays) << change.what;
    EXPECT_EQ(listObject->child(1), row) << change.what;
  }
  // Carol's place holds Dave now. The last place, deleted, answers as gone at once, and its
  // object goes once the change is over.
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(QAccessible::uniqueId(listObject->child(2)), carol);
  EXPECT_EQ(listObject->child(2)->text(QAccessible::Name), "Dave");
  list.Delete(3);
  QAccessibleInterface* past = QAccessible::accessibleInterface(dave);
  EXPECT_TRUE(past == nullptr || !past->isValid());
  EXPECT_EQ(listObject->childCount(), 3);
  serve();
  EXPECT_EQ(QAccessible::accessibleInterface(dave), nullptr);
}

// A square of a board is a control of its own: moving the focus onto it and renaming it as the
// focus arrives keep the one object a reader was told of.
TEST_F(DisplayTest, AControlKeepsItsObjectAcrossFocusMovesAndRenames) {
  UiRuntime ui(fWindows);
  Form form;
  form.SetBounds({0, 0, 200, 100});
  std::vector<PushButton*> squares;
  for (const char* caption : {"A1", "B1"}) {
    auto& square = form.Add<PushButton>(form);
    square.SetText(caption);
    square.SetAccRole(AccRole::ListItem);
    square.SetBounds({10 + 40 * static_cast<int>(squares.size()), 10, 30, 30});
    squares.push_back(&square);
  }
  form.ShowWindow();
  ASSERT_TRUE(ServeUntil(ui, [&] { return squares[0]->Focused(); }));
  ToldObjects told;
  std::vector<QAccessible::Id> focused;
  for (PushButton* square : {squares[1], squares[0], squares[1]}) {
    square->SetAccName("white knight " + square->Text(), Announce::No);
    square->SetFocus();
    square->SetAccName("white knight " + square->Text(), Announce::Yes);
    ui.ProcessMessages();
    focused.push_back(told.LastFocused());
    QAccessibleInterface* object = QAccessible::accessibleInterface(focused.back());
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isValid());
    EXPECT_EQ(object->text(QAccessible::Name).toStdString(), "white knight " + square->Text());
    EXPECT_TRUE(object->state().focused);
  }
  EXPECT_NE(focused[0], focused[1]);
  EXPECT_EQ(focused[0], focused[2]);
}

// A window that opens with nothing focused gives the focus to its first control once active; a
// focused control that is hidden, disabled or freed hands it on to the next one.
TEST_F(DisplayTest, TheFocusStaysOnAControlAsWindowsOpenAndControlsGo) {
  UiRuntime ui(fWindows);
  Form form;
  form.SetBounds({0, 0, 300, 100});
  std::vector<PushButton*> buttons;
  for (const char* caption : {"First", "Second", "Third", "Fourth"}) {
    auto& button = form.Add<PushButton>(form);
    button.SetText(caption);
    button.SetBounds({10 + 70 * static_cast<int>(buttons.size()), 10, 60, 24});
    buttons.push_back(&button);
  }
  form.ShowWindow();
  const auto focusedIs = [&](const char* caption) {
    return form.FocusedControl() != nullptr && form.FocusedControl()->Text() == caption;
  };
  EXPECT_TRUE(ServeUntil(ui, [&] { return focusedIs("First"); }));
  buttons[0]->SetVisible(false);
  EXPECT_TRUE(ServeUntil(ui, [&] { return focusedIs("Second"); }));
  buttons[1]->SetEnabled(false);
  EXPECT_TRUE(ServeUntil(ui, [&] { return focusedIs("Third"); }));
  form.Destroy(*buttons[2]);
  EXPECT_TRUE(ServeUntil(ui, [&] { return focusedIs("Fourth"); }));
}

// The folder dialog of the display: a dialog window titled as asked, opening in the start folder;
// the folder the person picks comes back, and nothing when they cancel.
TEST_F(DisplayTest, TheFolderDialogGivesTheFolderPickedOrNothingWhenCancelled) {
  UiRuntime ui(fWindows);
  ASSERT_NE(ActiveBackend(), nullptr) << BackendError();
  namespace fs = std::filesystem;
  const fs::path start = fs::temp_directory_path() / ("qev-folders-" + std::to_string(::getpid()));
  const fs::path picked = start / "songs";
  fs::create_directories(picked);
  struct Case {
    const char* what;
    std::function<void(QFileDialog&)> answer;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"picked",
       [&](QFileDialog& dialog) {
         dialog.selectFile(QString::fromStdString(picked.string()));
         QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
       },
       picked.string()},
      {"cancelled",
       [](QFileDialog& dialog) {
         QMetaObject::invokeMethod(&dialog, "reject", Qt::DirectConnection);
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string title;
    std::string opened;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        return;
      }
      person.stop();
      title = dialog->windowTitle().toStdString();
      opened = dialog->directory().absolutePath().toStdString();
      c.answer(*dialog);
    });
    person.start(20);
    // Bounds a failure only: a dialog nobody answers ends here and the checks below fail.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
      if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->close();
      }
    });
    guard.start(60'000);
    const std::optional<std::string> chosen =
        ActiveBackend()->BrowseForFolder(nullptr, "Where the songs are", start.string());
    EXPECT_EQ(title, "Where the songs are");
    EXPECT_EQ(fs::path(opened), start);
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
    if (chosen) {
      EXPECT_EQ(fs::path(*chosen), fs::path(*c.chosen));
    }
    EXPECT_TRUE(guard.isActive()) << "the dialog had to be closed by the guard";
  }
  fs::remove_all(start);
}

// Shows the menu as its control would and answers it as a person would once it is open with an
// item chosen: `answer` gets the menu and closes it, or chooses from it. False when the menu had
// to be closed by the guard (it never opened so).
bool PopUpAndAnswer(PopupMenu& menu, const std::function<void(QMenu&)>& answer) {
  QTimer person;
  QObject::connect(&person, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (shown == nullptr || shown->activeAction() == nullptr) {
      return;
    }
    person.stop();
    answer(*shown);
  });
  person.start(20);
  // Bounds a failure only: a menu that never opens as it should is closed here.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* shown = QApplication::activePopupWidget()) {
      shown->close();
    }
  });
  guard.start(60'000);
  menu.Popup(100, 100);
  return guard.isActive();
}

// A control's pop-up menu is the display's own menu, which a screen reader reads as a menu of
// its items, each named by its caption with its keys as its shortcut, and which opens with its
// first item chosen; the item chosen runs its click once the menu is gone, a dismissed menu runs
// none.
TEST_F(DisplayTest, APopUpMenuIsTheDisplaysMenuAndRunsTheItemChosen) {
  UiRuntime ui(fWindows);
  ASSERT_NE(ActiveBackend(), nullptr) << BackendError();
  PopupMenu menu;
  std::vector<std::string> clicked;
  for (const auto& [caption, keys] : {std::pair{"Open", ScCtrl | 'O'}, std::pair{"Delete", 0}}) {
    menu.Add(caption, keys).OnClick = [&clicked](MenuItem& item) {
      clicked.push_back(item.Caption);
    };
  }
  menu.Add("Hidden").Visible = false;
  struct Case {
    const char* what;
    int choose; // the item's place among the menu's actions; -1 dismisses the menu
    std::vector<std::string> clicked;
  };
  const Case cases[] = {
      {"the second item chosen", 1, {"Delete"}},
      {"dismissed", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicked.clear();
    QAccessible::Role role = QAccessible::NoRole;
    std::vector<std::string> read;
    std::string openKeys;
    bool firstChosen = false;
    const bool answered = PopUpAndAnswer(menu, [&](QMenu& shown) {
      firstChosen = shown.activeAction() == shown.actions().at(0);
      openKeys = shown.actions().at(0)->shortcut().toString().toStdString();
      if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&shown)) {
        role = accessible->role();
        for (int i = 0; i < accessible->childCount(); ++i) {
          read.push_back(accessible->child(i)->text(QAccessible::Name).toStdString());
        }
      }
      if (c.choose >= 0) {
        shown.actions().at(c.choose)->trigger();
      }
      shown.close();
    });
    EXPECT_EQ(role, QAccessible::PopupMenu);
    EXPECT_EQ(read, (std::vector<std::string>{"Open", "Delete"}));
    EXPECT_EQ(openKeys, "Ctrl+O");
    EXPECT_TRUE(firstChosen) << "the menu opens with its first item chosen";
    EXPECT_EQ(clicked, c.clicked);
    EXPECT_TRUE(answered) << "the menu had to be closed by the guard";
  }
}

// A window whose one button, "Invite friends", has the focus, shown and active as the display
// gives it; its window, or null when it never got so.
QWidget* ShowInviteButton(UiRuntime& ui, Form& form, PushButton& button) {
  form.SetBounds({0, 0, 200, 100});
  button.SetText("Invite friends");
  button.SetBounds({10, 10, 120, 24});
  form.ShowWindow();
  if (!ServeUntil(ui, [&] { return button.Focused(); }) || form.Peer() == nullptr) {
    return nullptr;
  }
  QWidget* window = QWidget::find(static_cast<WId>(form.Peer()->NativeHandle()));
  if (window == nullptr || !ServeUntil(ui, [&] { return window->isActiveWindow(); })) {
    return nullptr;
  }
  return window;
}

// The keys of an open pop-up menu as the client's users press them: Space chooses the item as
// Return does, Tab moves on as Down does, and a key that leaves the user on his item (Tab or Down
// in a menu of one friend) tells the item again, which readers would otherwise not hear, once:
// where Qt tells it anew itself, no notification says it a second time.
TEST_F(DisplayTest, SpaceChoosesAPopUpMenusItemAndAKeyThatStaysOnItTellsItAgain) {
  UiRuntime ui(fWindows);
  Form form;
  ASSERT_NE(ShowInviteButton(ui, form, form.Add<PushButton>(form)), nullptr);
  struct Case {
    const char* what;
    std::vector<std::string> friends;
    std::vector<int> keys; // the last closes the menu
    std::vector<std::string> chosen;
    std::vector<std::string> announced;
  };
  const std::vector<Case> cases = {
      {"Space on the second", {"Bob", "Carol"}, {Qt::Key_Down, Qt::Key_Space}, {"Carol"}, {}},
      {"Space on the first", {"Bob"}, {Qt::Key_Space}, {"Bob"}, {}},
      {"Tab to the second", {"Bob", "Carol"}, {Qt::Key_Tab, Qt::Key_Return}, {"Carol"}, {}},
      {"Tab in a menu of one", {"Bob"}, {Qt::Key_Tab, Qt::Key_Escape}, {}, {"Bob"}},
      {"Down and Up in a menu of one",
       {"Bob"},
       {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return},
       {"Bob"},
       {"Bob", "Bob"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PopupMenu menu;
    std::vector<std::string> chosen;
    for (const std::string& name : c.friends) {
      menu.Add(name).OnClick = [&chosen](MenuItem& item) { chosen.push_back(item.Caption); };
    }
    ToldObjects told;
    EXPECT_TRUE(PopUpAndAnswer(menu, [&](QMenu& shown) {
      for (const int key : c.keys) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&shown, &press);
        // What the key left behind is told once the loop has served it.
        QCoreApplication::processEvents();
      }
    }));
    ui.ProcessMessages();
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(told.Announced(), c.announced);
  }
}

// Each key that would move in a menu of one item tells the item exactly once, by Qt's own focus
// event or, where Qt tells nothing, by the window's notification: never both, never neither.
TEST_F(DisplayTest, EveryMoveInAMenuOfOneTellsItsItemOnce) {
  UiRuntime ui(fWindows);
  Form form;
  ASSERT_NE(ShowInviteButton(ui, form, form.Add<PushButton>(form)), nullptr);
  const std::pair<const char*, int> keys[] = {
      {"Down", Qt::Key_Down},   {"Up", Qt::Key_Up},         {"Tab", Qt::Key_Tab},
      {"Shift+Tab", Qt::Key_Backtab}, {"Home", Qt::Key_Home},     {"End", Qt::Key_End},
      {"Page Up", Qt::Key_PageUp},    {"Page Down", Qt::Key_PageDown}, {"Left", Qt::Key_Left},
      {"Right", Qt::Key_Right},
  };
  PopupMenu menu;
  menu.Add("Bob");
  std::vector<std::string> toldPerKey;
  EXPECT_TRUE(PopUpAndAnswer(menu, [&](QMenu& shown) {
    for (const auto& [name, key] : keys) {
      ToldObjects told;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QCoreApplication::sendEvent(&shown, &press);
      QCoreApplication::processEvents();
      std::string line = name;
      for (const std::string& what : told.Told()) {
        line += " / " + what;
      }
      toldPerKey.push_back(line);
    }
    shown.close();
  }));
  ui.ProcessMessages();
  ASSERT_EQ(toldPerKey.size(), std::size(keys));
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    const std::string& line = toldPerKey[i];
    const auto times = [&line](const std::string& what) {
      std::size_t count = 0;
      for (std::size_t at = line.find(what); at != std::string::npos;
           at = line.find(what, at + 1)) {
        ++count;
      }
      return count;
    };
    EXPECT_EQ(times("focus Bob") + times("notification Bob"), 1U) << line;
  }
}

// Back from a menu the focus is told again: the last a reader heard of was the menu's item.
TEST_F(DisplayTest, TheFocusIsToldAgainWhenAPopUpMenuCloses) {
  UiRuntime ui(fWindows);
  Form form;
  form.SetBounds({0, 0, 200, 100});
  auto& button = form.Add<PushButton>(form);
  button.SetText("Players");
  button.SetBounds({10, 10, 80, 24});
  form.ShowWindow();
  ASSERT_TRUE(ServeUntil(ui, [&] { return button.Focused(); }));
  QWidget* window = QWidget::find(static_cast<WId>(form.Peer()->NativeHandle()));
  ASSERT_NE(window, nullptr);
  const QAccessible::Id buttonObject =
      QAccessible::uniqueId(QAccessible::queryAccessibleInterface(window)->child(0));
  ToldObjects told;
  PopupMenu menu;
  menu.Add("Move up");
  menu.Add("Move down");
  QAccessible::Id toldWhileOpen = 0;
  const bool answered = PopUpAndAnswer(menu, [&](QMenu& shown) {
    toldWhileOpen = told.LastFocused();
    shown.close();
  });
  EXPECT_TRUE(answered) << "the menu had to be closed by the guard";
  EXPECT_NE(toldWhileOpen, 0U) << "the menu's first item is told as it opens";
  EXPECT_NE(toldWhileOpen, buttonObject);
  EXPECT_TRUE(ServeUntil(ui, [&] { return told.LastFocused() == buttonObject; }))
      << "the button is told again once the menu is gone";
}

// A command chosen in a menu warns ("Press Escape to give up and leave"): the warning is
// told after the focus the menu gives back, which a reader would otherwise speak over it; the
// menu bar's command and a pop-up menu's item alike.
TEST_F(DisplayTest, WhatAMenusCommandAnnouncesIsToldAfterTheFocusTheMenuGivesBack) {
  UiRuntime ui(fWindows);
  Form form;
  form.SetBounds({0, 0, 200, 100});
  auto& button = form.Add<PushButton>(form);
  button.SetText("Players");
  button.SetBounds({10, 10, 80, 24});
  auto& status = form.Add<StaticText>(form);
  status.SetBounds({10, 40, 150, 20});
  status.SetLiveSetting(LiveSetting::Polite);
  int warnings = 0;
  const auto warn = [&](MenuItem&) {
    ++warnings;
    status.SetAccName("Press Escape to give up", Announce::No);
    status.RaiseLiveRegionChanged();
  };
  form.MainMenu().Add("Give up", TextToShortCut("Esc")).OnClick = warn;
  PopupMenu menu;
  menu.Add("Leave").OnClick = warn;
  form.ShowWindow();
  ASSERT_TRUE(ServeUntil(ui, [&] { return button.Focused(); }));
  QWidget* window = QWidget::find(static_cast<WId>(form.Peer()->NativeHandle()));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(ServeUntil(ui, [&] { return QApplication::focusWidget() == window; }));
  const std::vector<std::string> heard{"focus Players", "notification Press Escape to give up"};

  struct Case {
    const char* what;
    std::function<void()> choose;
  };
  const std::vector<Case> cases = {
      {"the bar's command",
       [&] {
         form.Peer()->InjectKey(VkMenu, true, ScAlt);
         form.Peer()->InjectKey(VkMenu, false, 0);
         ASSERT_TRUE(ServeUntil(ui, [&] {
           return QApplication::focusWidget() == window->findChild<QMenuBar*>();
         }));
         QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
         QCoreApplication::sendEvent(QApplication::focusWidget(), &enter);
       }},
      {"a pop-up menu's item",
       [&] {
         EXPECT_TRUE(PopUpAndAnswer(menu, [](QMenu& shown) {
           QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
           QCoreApplication::sendEvent(&shown, &enter);
         }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToldObjects told;
    c.choose();
    EXPECT_TRUE(ServeUntil(ui, [&] { return told.Told().size() >= heard.size(); }));
    ui.ProcessMessages();
    QCoreApplication::processEvents();
    ASSERT_GE(told.Told().size(), heard.size());
    EXPECT_EQ(std::vector<std::string>(told.Told().end() - 2, told.Told().end()), heard);
    EXPECT_EQ(told.Announced(), std::vector<std::string>{"Press Escape to give up"});
  }
  // The answer to the warning is the key it names, in the window the menu gave back.
  ASSERT_EQ(warnings, 2);
  ASSERT_TRUE(ServeUntil(ui, [&] { return QApplication::focusWidget() == window; }));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(QApplication::focusWidget(), &escape);
  ui.ProcessMessages();
  EXPECT_EQ(warnings, 3);

  // A command that opens a window gives the first no focus back: what it announced is told all
  // the same, not held for a focus that never comes.
  Form rules;
  rules.SetBounds({20, 20, 200, 100});
  auto& text = rules.Add<Edit>(rules);
  text.SetBounds({10, 10, 150, 24});
  PopupMenu opens;
  opens.Add("Rules").OnClick = [&](MenuItem&) {
    rules.ShowWindow();
    status.SetAccName("The rules", Announce::No);
    status.RaiseLiveRegionChanged();
  };
  ToldObjects told;
  EXPECT_TRUE(PopUpAndAnswer(opens, [](QMenu& shown) {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&shown, &enter);
  }));
  EXPECT_TRUE(ServeUntil(ui, [&] { return !told.Announced().empty(); }));
  EXPECT_EQ(told.Announced(), std::vector<std::string>{"The rules"});
  rules.HideWindow();
}

// A button's pop-up menu opened by Space on the button, as a person opens it: the menu keeps the
// window's focus while it is open, with its first item the last a reader was told of; the window
// is not activated anew under it as the menu takes the keyboard (a reader that hears the window
// again drops the menu it has just been told of, and Down then says nothing), and the menu puts
// nothing in the way of the events that go to readers. Escape closes it and tells the button
// again.
TEST_F(DisplayTest, AMenuOpenedBySpaceOnAButtonKeepsTheFocusUntilEscapeTellsTheButton) {
  UiRuntime ui(fWindows);
  Form form;
  auto& button = form.Add<PushButton>(form);
  PopupMenu menu;
  menu.Add("Bob");
  menu.Add("Carol");
  button.OnClick = [&menu](Control&) { menu.Popup(20, 40); };
  QWidget* window = ShowInviteButton(ui, form, button);
  ASSERT_NE(window, nullptr);
  const QAccessible::Id buttonObject =
      QAccessible::uniqueId(QAccessible::queryAccessibleInterface(window)->child(0));
  ToldObjects told;
  std::unique_ptr<testing::SystemKeyboard> keyboard = testing::SystemKeyboard::ForDisplay();
  ASSERT_NE(keyboard, nullptr);
  // Once the menu is open and its first item told, what readers hear for a while after.
  QAccessible::Id toldOnOpening = 0, toldAfter = 0;
  int activationsWhileOpen = -1;
  bool wayKept = false;
  QTimer person;
  int ticks = 0;
  QObject::connect(&person, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (shown == nullptr || shown->activeAction() == nullptr) {
      return;
    }
    if (toldOnOpening == 0) {
      toldOnOpening = told.LastFocused();
    }
    // The window system's answers to the menu's opening come within these turns.
    if (++ticks < 25) {
      return;
    }
    person.stop();
    toldAfter = told.LastFocused();
    activationsWhileOpen = told.Activations();
    wayKept = ToldObjects::StillTheWay();
    keyboard->Press(VkEscape);
  });
  person.start(20);
  keyboard->Press(VkSpace);
  EXPECT_TRUE(ServeUntil(ui, [&] { return toldAfter != 0 && told.LastFocused() == buttonObject; }))
      << "Escape tells the button again";
  EXPECT_NE(toldOnOpening, 0U) << "the menu's first item is told as it opens";
  EXPECT_NE(toldOnOpening, buttonObject);
  EXPECT_EQ(toldAfter, toldOnOpening) << "the menu's item stays the last told while it is open";
  EXPECT_EQ(activationsWhileOpen, 0) << "the window was activated anew under its open menu";
  EXPECT_TRUE(wayKept) << "the open menu put a handler in the way of the readers' events";
}

// with_display.sh's screen is 1280 x 1024 and no panel takes any of it.
TEST_F(DisplayTest, TheWorkAreaIsTheScreensLessWhatPanelsTake) {
  ASSERT_NE(ActiveBackend(), nullptr) << BackendError();
  EXPECT_EQ(ActiveBackend()->WorkArea(), (Rect{0, 0, 1280, 1024}));
}

TEST_F(DisplayTest, TheClipboardIsTheDisplaysAndAnInstalledOneStaysTheHosts) {
  UiRuntime ui(fWindows);
  ASSERT_NE(ActiveBackend(), nullptr) << BackendError();
  // What other programs on the display put there is read, and what the client copies reaches
  // them.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("from another program \u00e9"));
  EXPECT_EQ(SystemClipboard().Text(), "from another program \u00e9");
  ASSERT_TRUE(SystemClipboard().SetText("copied"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied");
  // Qt's clipboard is the GUI thread's: a worker finds it busy rather than racing it.
  bool setFromWorker = true;
  std::optional<std::string> readFromWorker = "";
  std::thread([&] {
    setFromWorker = SystemClipboard().SetText("from a worker");
    readFromWorker = SystemClipboard().Text();
  }).join();
  EXPECT_FALSE(setFromWorker);
  EXPECT_EQ(readFromWorker, std::nullopt);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied");

  // A clipboard installed before the backend starts is left in place, and the backend's stop
  // leaves it there too.
  StopBackend();
  MemoryClipboard hosts;
  Clipboard* before = InstallClipboard(&hosts);
  ASSERT_NE(ActiveBackend(), nullptr) << BackendError();
  EXPECT_EQ(&SystemClipboard(), &hosts);
  StopBackend();
  EXPECT_EQ(&SystemClipboard(), &hosts);
  InstallClipboard(before);
}

// What the host's own handler of Qt's messages got of the test's (Qt may have its own to say).
std::vector<QString> gHostsMessages;
void HostsMessageHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (message.startsWith(u"test: ")) {
    gHostsMessages.push_back(message);
  }
}

// The backend watches Qt's messages for the display's loss (which ends the process, so it is
// tried in tests/atspi/display_loss_test.py): a host's own handler still gets every message while
// the backend runs, and is the handler again once it stops.
TEST_F(DisplayTest, QtsMessagesStillReachAHandlerTheHostInstalled) {
  StopBackend();
  gHostsMessages.clear();
  const QtMessageHandler before = qInstallMessageHandler(HostsMessageHandler);
  ASSERT_NE(ActiveBackend(), nullptr) << BackendError();
  qWarning("test: while the backend runs");
  StopBackend();
  qWarning("test: after its stop");
  EXPECT_EQ(qInstallMessageHandler(before), HostsMessageHandler);
  EXPECT_EQ(gHostsMessages,
            (std::vector<QString>{"test: while the backend runs", "test: after its stop"}));
}

TEST(DisplayBackend, ALibraryThatUsedItCanBeUnloadedAndLoadedAgain) {
  // The program's own use of the backend (the tests before) ends first: the backend counts its
  // users, and the library's must be the last.
  StopBackend();
  SimWindowSystem windows;
  WindowSystem* previous = InstallWindowSystem(&windows);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::string error;
    auto probe = DynamicLibrary::Load(QEV_UI_PROBE, &error);
    ASSERT_NE(probe, nullptr) << error;
    const auto run = probe->Function<int (*)()>("qev_probe_run");
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run(), 3);
    // Nothing of the library is left with Qt: no application object, no window, and the
    // window system's loop no longer handed to the display.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(windows.GetNativeEventLoop(), nullptr);
    probe.reset();
  }
  InstallWindowSystem(previous);
}

} // namespace
} // namespace qev::platform::ui
