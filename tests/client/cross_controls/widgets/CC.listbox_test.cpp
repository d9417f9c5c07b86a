// The list box: translated and untranslated texts, keys that are not clicks, the user's changes
// raising OnSelectItem while a script's writes do not, select modes, positions outside the
// items, and the container's addlistbox.
#include "platform/ui/listbox.h"
#include "tests/client/cross_controls/widgets/widget_fixture.h"

#include <functional>
#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::KeyPhase;

// Holds the two helpers the tests share: MakeBox puts a filled list box into the container, and
// Press sends a whole key stroke to the form. Most tests attach handlers that write a word to the
// log, clear the log after the setup, act as the user would, and compare the words and their
// order.
class ListBoxTest : public WidgetTest {
protected:
  // Items are named a, b, c and so on by position, so MakeBox(3) holds "a", "b" and "c". The
  // reference is taken before release() empties the pointer, and it stays usable only until the
  // container is cleared.
  TListBox& MakeBox(int items = 0) {
    auto made = std::make_unique<TListBox>(&fInterf, u"box");
    TListBox& box = *made;
    fInterf.addChild(box);
    made.release(); // the container owns its children
    box.Obj()->SetBounds({0, 0, 200, 160});
    for (int i = 0; i < items; ++i)
      box.add(std::u16string(1, static_cast<char16_t>(u'a' + i)), nullptr);
    return box;
  }
  // Keys go to the form and not to a control, so the box must have the focus first. Process() then
  // runs what the stroke left pending, so the log is complete when Press returns.
  void Press(int key) {
    fWindow.Form.Key(key, KeyPhase::Down);
    fWindow.Form.Key(key, KeyPhase::Up);
    fWindow.Process();
  }
};

TEST_F(ListBoxTest, AddKeepsTheKeyAndAddItemsTranslates) {
  fInterf.Texts[u"hello"] = u"Hello";
  TListBox& box = MakeBox();
  // add stores the text as given even though "hello" has a translation, and returns the new
  // position. addItems below looks each text up: "hello" becomes "Hello", while "other" has no
  // entry and stays.
  EXPECT_EQ(box.add(u"hello", nullptr), 0);
  box.addItems({u"hello", u"other"});
  EXPECT_EQ(box.items(0), u"hello");
  EXPECT_EQ(box.items(1), u"Hello");
  EXPECT_EQ(box.items(2), u"other");
  // addItems must leave no update open on the inner list.
  EXPECT_FALSE(box.List().Updating());
}

TEST_F(ListBoxTest, KeysMoveWithoutClicksAndEnterClicksOnce) {
  struct Case {
    int key;
    std::string log;
  } cases[] = {
      {platform::ui::VkDown, "select "},
      {platform::ui::VkReturn, "click "},
  };
  // Both rounds start at item 0 with the focus set. Down moves to the next item and logs only
  // "select "; Enter moves nothing and logs only "click ".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TListBox& box = MakeBox(3);
    box.SetonClick(Event(u"Clicked"));
    box.OnSelectItem = Event(u"Selected");
    box.SetItemIndex(0);
    box.Obj()->SetFocus();
    // Drops whatever the setup logged, so the comparison covers the key alone.
    ClearLog();
    Press(c.key);
    EXPECT_EQ(Log(), c.log);
    fInterf.Clear();
  }
}

TEST_F(ListBoxTest, TheUsersChangesRaiseOnSelectItemAndScriptWritesDoNot) {
  TListBox& box = MakeBox(4);
  box.OnSelectItem = Event(u"Selected");
  box.SetonClick(Event(u"Clicked"));
  // Five writes from code, among them a mode change and a selection of everything, must leave the
  // log empty although both handlers are attached.
  box.SetItemIndex(1);
  box.Setselected(2, true);
  box.SetselectMode(siMulti);
  box.SelectAll();
  box.ClearSelection();
  EXPECT_EQ(Log(), "");

  // Rows are 16 high, so y = 16 * 3 + 2 = 50 falls in the fourth row, position 3. The click is
  // logged before the selection change.
  box.Obj()->Mouse({platform::ui::MouseAction::Down, 10, 16 * 3 + 2});
  box.Obj()->Mouse({platform::ui::MouseAction::Up, 10, 16 * 3 + 2});
  fWindow.Process();
  EXPECT_EQ(Log(), "click select ");
  EXPECT_TRUE(box.selected(3));
  ClearLog();
  Press(platform::ui::VkUp); // the caret only, in the multiple mode
  EXPECT_EQ(box.ItemIndex(), 2);
  EXPECT_EQ(Log(), "select ");
  ClearLog();
  // The caret stands on item 2 after the Up key, and Space selects the item under it.
  Press(platform::ui::VkSpace);
  EXPECT_TRUE(box.selected(2));
  EXPECT_EQ(Log(), "click select "); // one click for one press
}

TEST_F(ListBoxTest, SelectModesReadBack) {
  TListBox& box = MakeBox(3);
  // Each pair is the value written and the value read back. The unknown mode 7 reads back as
  // siSingle.
  const std::pair<int, TListItemSelectMode> modes[] = {
      {siMulti, siMulti}, {siExtended, siExtended}, {siSingle, siSingle}, {7, siSingle}};
  box.SetselectMode(siMulti);
  box.SelectAll();
  for (const auto& [written, read] : modes) {
    box.SetselectMode(written);
    EXPECT_EQ(box.selectMode(), read) << written;
  }
  // All three items were selected in the multiple mode. The loop ends in the single mode, where at
  // most one may remain selected.
  EXPECT_LE(box.List().SelectedCount(), 1);
  box.SetColumns(3);
  EXPECT_EQ(box.List().Columns, 3);
}

TEST_F(ListBoxTest, PositionsOutsideTheItems) {
  TListBox& box = MakeBox(2);
  // Reads outside the items give an empty text, null or false and raise nothing, unlike the writes
  // below.
  EXPECT_EQ(box.items(2), u"");
  EXPECT_EQ(box.objects(-1), nullptr);
  EXPECT_FALSE(box.selected(5));
  // Each write must raise an error. For SetItemIndex the refused values are 2, which is the count,
  // and -2; -1 is accepted and means no current item, as the next lines show.
  for (auto write : std::vector<std::function<void()>>{
           [&] { box.Setitems(2, u"x"); }, [&] { box.Setobjects(-1, nullptr); },
           [&] { box.Setselected(9, true); }, [&] { box.deleteItem(2); },
           [&] { box.SetItemIndex(2); }, [&] { box.SetItemIndex(-2); }})
    EXPECT_NE(HostError(write), "no error");
  box.SetItemIndex(1);
  box.SetItemIndex(-1);
  EXPECT_EQ(box.ItemIndex(), -1);
  EXPECT_EQ(box.Count(), 2);
}

TEST_F(ListBoxTest, ContainerFactory) {
  fInterf.Texts[u"one"] = u"One";
  // An index below zero is raised to the first item, so -3 gives 0, but a box without items keeps
  // -1. In the longest call the name is the third argument. A minWidth of 0 in the table means the
  // width is not checked.
  struct Case {
    const char16_t* call;
    int count;
    int itemIndex;
    double minWidth;
  } cases[] = {
      {u"b := main.addListBox('x', 'y', 'b', ['one', 'two'], 1, 60, 0);", 2, 1, 60},
      {u"b := main.addListBox('b', ['one'], -3);", 1, 0, 0},
      {u"b := main.addListBox('b');", 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.call));
    Run(c.call);
    auto* box = dynamic_cast<TListBox*>(fParser->GetVar(u"b").AsObject());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Name(), u"b");
    EXPECT_EQ(box->Count(), c.count);
    EXPECT_EQ(box->ItemIndex(), c.itemIndex);
    // The empty box has no first item to compare; in the other two "one" must have been
    // translated.
    if (c.count > 0) {
      EXPECT_EQ(box->items(0), u"One");
    }
    if (c.minWidth > 0) {
      EXPECT_EQ(box->MinWidth(), c.minWidth);
    }
    fInterf.Clear();
  }
}

TEST_F(ListBoxTest, ScriptMembers) {
  // The two texts take positions 0 and 1, so add returns 2 and the count is 3. With siExtended
  // reading as 2 and two columns, the result is "q/2/3/2/2". If enabled or visible still read
  // true, the whole text would be replaced by "still on", so one comparison covers them as well.
  const Variant r = Run(u"b := main.addListBox('b');\n"
                        u"b.additems(['p', 'q']); n := b.add('r');\n"
                        u"b.enabled := false; b.visible := false;\n"
                        u"b.Columns := 2; b.selectMode := siExtended;\n"
                        u"r := b[1] + '/' + IntToStr(n) + '/' + IntToStr(b.Count) + '/' +"
                        u" IntToStr(b.selectMode) + '/' + IntToStr(b.Columns);\n"
                        u"if b.enabled or b.visible then r := 'still on';\n");
  EXPECT_EQ(r.ToText(), u"q/2/3/2/2");
  EXPECT_EQ(RunError(u"b := TListBox.Create(nil, 'x');"),
            "Invalid aOwner parameter for TListBox constructor!");
}

} // namespace
} // namespace qev::client
