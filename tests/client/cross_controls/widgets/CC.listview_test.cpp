// The list view: "|" and "\" in rows, the current row through deletions and exchanges, row
// values by position, select modes, columns, check-box clicks, positions outside the rows, the
// script members and the container's addlistview.
#include "platform/ui/listview.h"
#include "tests/client/cross_controls/widgets/widget_fixture.h"

#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;

// Supplies MakeList, which puts a list view with one-letter rows into the container. The tests
// then work at two levels: through the widget's own members, and through List(), the platform
// control beneath it, to check that both agree.
class ListViewTest : public WidgetTest {
protected:
  // Rows are captioned a, b, c by position, which lets a test tell where a row went. The view goes
  // to the container before the unique_ptr gives it up, so it has an owner at every moment.
  // Clearing the container ends the use of the reference.
  TListView& MakeList(int rows = 0) {
    auto made = std::make_unique<TListView>(&fInterf, u"list");
    TListView& view = *made;
    fInterf.addChild(view);
    made.release(); // the container owns its children
    view.Obj()->SetBounds({0, 0, 200, 160});
    for (int i = 0; i < rows; ++i)
      view.addItem(Variant(std::u16string(1, static_cast<char16_t>(u'a' + i))), nullptr);
    return view;
  }
};

// Captions and subitems treat the two characters in opposite ways. A caption turns a backslash
// into a bar, so "c\d" reads "c|d", while a subitem turns a bar into a backslash, so "a|b" reads
// "a\b". A bar given to addItem does not split the row, unlike a string list's line given to
// additems in ScriptMembers.
TEST_F(ListViewTest, BarsAndBackslashesInRows) {
  TListView& view = MakeList();
  view.addItem(Variant(u"a|b"), nullptr);
  view.addValues({Variant(u"x"), Variant(u"a|b"), Variant(u"c\\d")}, nullptr);
  view.addItem(Variant(u"c\\d"), nullptr);
  struct Case {
    int row;
    std::u16string caption;
    std::vector<std::u16string> subitems;
  } cases[] = {
      {0, u"a|b", {}},
      {1, u"x", {u"a\\b", u"c\\d"}},
      {2, u"c|d", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(view.items(c.row), c.caption);
    EXPECT_EQ(view.subitems(c.row), c.subitems);
  }
  view.SetSubItem(1, 0, u"p|q");
  EXPECT_EQ(view.subitem(1, 0), u"p\\q");
  // Row 1 has two subitems, so 2 is the first position outside them. Row 0 has none, so even a
  // single value fails at 0: these writes replace subitems and do not add any.
  EXPECT_EQ(HostError([&] { view.SetSubItem(1, 2, u"z"); }), "List index out of bounds (2)");
  EXPECT_EQ(HostError([&] { view.SetSubItems(0, {u"z"}); }), "List index out of bounds (0)");
}

TEST_F(ListViewTest, DeletingRowsKeepsTheCurrentRowWhereItBelongs) {
  struct Case {
    int current;
    int deleted;
    int expected;
    bool focusEvent;
  } cases[] = {
      {4, 4, 3, true},   // the last row goes: the new last one
      {2, 2, -1, true},  // the current row in the middle goes: none
      {2, 0, 1, false},  // a row above: the same row, moved up
      {2, 4, 2, false},  // a row below: nothing changes
      {-1, 1, -1, false} // no current row: left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.deleted));
    TListView& view = MakeList(5);
    view.SetItemIndex(c.current);
    // Read before the deletion, to recognise the row afterwards. With no current row the position
    // is -1 and the text is empty.
    const std::u16string currentCaption = view.items(c.current);
    // The handlers are attached after the current row is set, and the log is cleared, so what
    // follows comes from deleteRow alone.
    view.OnFocusItem = Event(u"Focused");
    view.OnDeleteItem = Event(u"Deleted");
    ClearLog();
    view.deleteRow(c.deleted);
    EXPECT_EQ(view.ItemIndex(), c.expected);
    EXPECT_EQ(view.Count(), 4);
    EXPECT_EQ(Log().find("focus") != std::string::npos, c.focusEvent) << Log();
    EXPECT_NE(Log().find("delete"), std::string::npos);
    // Only when another row was deleted must the current row keep its content. After deleting row
    // 4 of 5 while it is current, row 3 becomes current and holds a different text.
    if (c.expected >= 0 && c.current != c.deleted) {
      EXPECT_EQ(view.items(c.expected), currentCaption);
    }
    if (c.expected >= 0) {
      EXPECT_EQ(view.List().ItemIndex(), c.expected);
    }
    fInterf.Clear();
  }
}

// Texts, objects and row values trade places, while each uid stays at its position. The current
// row follows the content: "a" was current at 0 and is current at 1 afterwards.
TEST_F(ListViewTest, ExchangeMovesContentsNotIdentities) {
  TListView& view = MakeList(3);
  TObject first, second;
  view.Setobjects(0, &first);
  view.Setobjects(1, &second);
  view.Setvariables(1, Variant(u"v1"));
  view.SetItemIndex(0);
  const int64_t uid0 = view.uids(0);
  view.Exchange(0, 1);
  EXPECT_EQ(view.ItemIndex(), 1);
  EXPECT_EQ(view.uids(0), uid0);
  EXPECT_EQ(view.items(0), u"b");
  EXPECT_EQ(view.items(1), u"a");
  EXPECT_EQ(view.objects(0), &second);
  EXPECT_EQ(view.objects(1), &first);
  EXPECT_EQ(view.variables(0).ToText(), u"v1");
  EXPECT_TRUE(view.variables(1).IsEmpty());
  EXPECT_EQ(view.indexOfObject(&first), 1);
  // Rows 0 and 1 carry objects, so the search for null finds row 2, which has none.
  EXPECT_EQ(view.indexOfObject(nullptr), 2);
  view.Exchange(2, 2);
  EXPECT_EQ(view.items(2), u"c");
}

// Row values are kept by position and do not depend on rows. Writing position 7 in an empty list
// works, leaves the skipped position 3 empty, and leaves position 8, beyond the last one written,
// null. Clear removes the rows and keeps the values.
TEST_F(ListViewTest, RowValuesStayByPosition) {
  TListView& view = MakeList();
  view.Setvariables(7, Variant(u"seven"));
  EXPECT_EQ(view.variables(7).ToText(), u"seven");
  EXPECT_TRUE(view.variables(3).IsEmpty());
  EXPECT_TRUE(view.variables(8).IsNull());
  view.addItem(Variant(u"row"), nullptr);
  view.Clear();
  EXPECT_EQ(view.variables(7).ToText(), u"seven");
  // A negative position is ignored without an error, but one past MaxRowValuePosition is refused,
  // with the position in the message.
  view.Setvariables(-1, Variant(u"x"));
  EXPECT_TRUE(view.variables(-1).IsNull());
  EXPECT_EQ(HostError([&] { view.Setvariables(MaxRowValuePosition + 1, Variant(1)); }),
            "List index out of bounds (1048577)");
}

TEST_F(ListViewTest, SelectModesAndWhatSelectedReads) {
  TListView& view = MakeList(3);
  EXPECT_EQ(view.selectMode(), siSingle);
  view.SetselectMode(siMulti);
  EXPECT_EQ(view.selectMode(), siMulti);
  view.SelectAll();
  EXPECT_TRUE(view.selected(0) && view.selected(2));
  view.ClearSelection();
  EXPECT_FALSE(view.selected(1));
  view.SetselectMode(siExtended);
  EXPECT_EQ(view.selectMode(), siExtended);
  // In the extended mode selecting a row ticks its check box, so selected(1) and Checked(1) agree,
  // and row 0 is untouched.
  view.Setselected(1, true);
  EXPECT_TRUE(view.selected(1));
  EXPECT_TRUE(view.List().Checked(1));
  EXPECT_FALSE(view.List().Selected(0));
}

TEST_F(ListViewTest, ColumnsGetNodesAndHeadersOnlyWithAFirstCaption) {
  fInterf.Texts[u"name"] = u"Name";
  TListView& plain = MakeList();
  // The first caption decides whether the headers appear: it is empty here, so they stay hidden
  // although the second column has one. All three columns are still made, each with a grow factor
  // of 1.
  plain.addColumns({u"", u"b", u""});
  EXPECT_EQ(plain.countColumns(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(plain.columnFlexGrow(i), 1.0);
  EXPECT_FALSE(plain.List().ShowColumnHeaders);
  EXPECT_EQ(plain.List().Columns[2].caption, "");

  TListView& named = MakeList();
  named.addColumns({u"name", u"age"});
  EXPECT_TRUE(named.List().ShowColumnHeaders);
  // Column captions are translated: "name" has an entry and becomes "Name".
  EXPECT_EQ(named.List().Columns[0].caption, "Name");
  named.SetcolumnMinWidth(1, 30);
  EXPECT_EQ(named.columnMinWidth(1), 30);
}

TEST_F(ListViewTest, ACheckBoxClickSelectsWithoutAClick) {
  TListView& view = MakeList(3);
  view.SetselectMode(siExtended);
  view.SetonClick(Event(u"Clicked"));
  view.OnSelectItem = Event(u"Selected");
  // With rows 16 high and no header row, y = 20 lies in the row at position 1.
  const int rowY = 16 + 4; // the second row
  auto press = [&](int x) {
    view.Obj()->Mouse({platform::ui::MouseAction::Down, x, rowY});
    view.Obj()->Mouse({platform::ui::MouseAction::Up, x, rowY});
    fWindow.Process();
  };
  // The extended mode shows a check box at the left edge. At x = 4 the press changes the mark and
  // logs a selection only, while at x = 100 the same row gives a click.
  press(4); // on the check box
  EXPECT_TRUE(view.selected(1));
  EXPECT_EQ(Log(), "select ");
  ClearLog();
  press(100); // elsewhere on the row
  EXPECT_TRUE(view.selected(1));
  EXPECT_NE(Log().find("click "), std::string::npos);
  // A mark written from code leaves the user's next click a click.
  view.Setselected(2, true);
  view.Exchange(0, 2);
  ClearLog();
  press(100);
  EXPECT_NE(Log().find("click "), std::string::npos);
}

TEST_F(ListViewTest, UpdatesEndWithAFocusEventOnTheList) {
  TListView& view = MakeList(2);
  // Emptied so that the count below starts with the update.
  fWindow.Form.Log().Clear();
  view.beginUpdate();
  view.addItem(Variant(u"c"), nullptr);
  EXPECT_TRUE(view.List().Updating());
  view.endUpdate();
  view.focusUpdate();
  int focusEvents = 0;
  // Focus events of other controls are left out. The expected two are one from the end of the
  // update and one from focusUpdate.
  for (const auto& e : fWindow.Form.Log().Events())
    if (e.kind == platform::ui::AccEventKind::Focus && e.control == view.Obj())
      ++focusEvents;
  EXPECT_EQ(focusEvents, 2);
}

TEST_F(ListViewTest, PositionsOutsideTheRows) {
  TListView& view = MakeList(2);
  EXPECT_EQ(view.items(5), u"");
  EXPECT_EQ(view.items(-1), u"");
  EXPECT_EQ(view.objects(2), nullptr);
  EXPECT_EQ(view.uids(2), 0);
  EXPECT_FALSE(view.selected(9));
  // Each write names a position outside the two rows and must raise an error. insertRow is tried
  // at 4, well past the end. The final count of 2 shows that no refused call added or removed a
  // row.
  for (auto write : std::vector<std::function<void()>>{
           [&] { view.Setitems(2, u"x"); }, [&] { view.Setselected(-1, true); },
           [&] { view.Setobjects(3, nullptr); }, [&] { view.deleteRow(2); },
           [&] { view.Exchange(0, 7); }, [&] { view.insertRow(4, {Variant(1)}, nullptr); }})
    EXPECT_NE(HostError(write), "no error");
  EXPECT_EQ(view.Count(), 2);
}

// A uid belongs to its row for as long as the row exists. The row at 3 moves to 2 when row 0 goes,
// and back to 3 when a new row, with a uid of its own, is put in front. A uid without a row gives
// -1, both after Clear and for a number that was not handed out.
TEST_F(ListViewTest, IdentitiesFindTheirRowsAfterChanges) {
  TListView& view = MakeList(5);
  const int64_t third = view.uids(3);
  EXPECT_EQ(view.UidToIndex(third), 3);
  view.deleteRow(0);
  EXPECT_EQ(view.UidToIndex(third), 2);
  view.insertRow(0, {Variant(u"new")}, nullptr);
  EXPECT_EQ(view.UidToIndex(third), 3);
  EXPECT_NE(view.uids(0), third);
  view.Clear();
  EXPECT_EQ(view.UidToIndex(third), -1);
  EXPECT_EQ(view.UidToIndex(12345), -1);
}

TEST_F(ListViewTest, ScriptMembers) {
  // The string list's line is split at its bars into caption a with subitems b and c. Rows x and y
  // follow, so add returns 3; the insertion at 0 then moves all of them down and makes five rows.
  // That is why items[1] is "a" and l[2] is "x". A countMainColumns of 3 reads back as 1.
  const Variant r = Run(
      u"l := main.addListView('l');\n"
      u"s := TStringList.Create(); s.Add('a|b|c');\n"
      u"l.additems(s); l.additems(['x', 'y']);\n"
      u"p := l.add('z'); q := l.insert(0, ['first', 'second']);\n"
      u"l.variables[2] := 'two';\n"
      u"l.subitems(0, 0, 'u|v');\n"
      u"l.countMainColumns := 3;\n"
      u"r := l.items[1] + '/' + l.subitems(1, 1) + '/' + l.subitems(0, 0) + '/' + l[2] + '/' +"
      u" IntToStr(l.Count) + '/' + IntToStr(p) + '/' + IntToStr(q) + '/' + l.variables[2] + '/' +"
      u" IntToStr(l.countMainColumns) + '/' + IntToStr(l.columnFontSize[0]);\n");
  EXPECT_EQ(r.ToText(), u"a/c/u\\v/x/5/3/0/two/1/0");
}

TEST_F(ListViewTest, ContainerFactory) {
  fInterf.Texts[u"who"] = u"Who";
  // With columns alone there are no rows and the current row is -1. Once rows are given, an index
  // of -5 becomes 0. An empty caption array still leaves one column.
  struct Case {
    const char16_t* call;
    int count;
    int columns;
    int itemIndex;
  } cases[] = {
      {u"l := main.addListView('l', ['who', 'where']);", 0, 2, -1},
      {u"l := main.addListView('l', ['who'], ['a', 'b|c'], 1, 50, 40);", 2, 1, 1},
      {u"l := main.addListView('l', [], ['a'], -5);", 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.call));
    Run(c.call);
    auto* view = dynamic_cast<TListView*>(fParser->GetVar(u"l").AsObject());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Count(), c.count);
    EXPECT_EQ(view->countColumns(), c.columns);
    EXPECT_EQ(view->ItemIndex(), c.itemIndex);
    EXPECT_EQ(view->OwnerContainer(), &fInterf);
    fInterf.Clear();
  }
  // A separate call for the sizes and texts, as the loop compares only counts, the current row and
  // the owner.
  Run(u"l := main.addListView('l', ['who'], ['a'], 0, 50, 40);");
  auto* view = dynamic_cast<TListView*>(fParser->GetVar(u"l").AsObject());
  EXPECT_EQ(view->MinWidth(), 50);
  EXPECT_EQ(view->MinHeight(), 40);
  EXPECT_EQ(view->List().Columns[0].caption, "Who");
  EXPECT_EQ(view->items(0), u"a");
}

// A null owner gives the same message from host code and from a script's nil.
TEST_F(ListViewTest, OwnersThatCannotHoldAList) {
  EXPECT_EQ(HostError([] { TListView view(nullptr, u"x"); }),
            "Invalid aOwner parameter for TListView constructor!");
  EXPECT_EQ(RunError(u"l := TListView.Create(nil, 'x');"),
            "Invalid aOwner parameter for TListView constructor!");
}

} // namespace
} // namespace qev::client
