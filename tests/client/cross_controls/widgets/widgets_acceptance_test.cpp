// What the other parts of the client use of the widgets, each service once, as they call it:
// the button, the text edit, the combo box, the list view and the container's factories.
#include "client/cross_controls/colors.h"
#include "client/scripter/htscriptparse.library.classes.h"
#include "tests/client/cross_controls/widgets/widget_fixture.h"

#include <functional>
#include <string>

namespace qev::client {
namespace {

using namespace qev::client::testing;

// Exercises the widgets through the calls the rest of the client makes, one row of a table for
// each group of services. A row holds a routine that makes its widget, uses it and packs the
// results into one text, which the loop compares with the expected one. Events go through the
// fixture's script routines, so their words appear in that text as well. The loop empties the log
// before a row and frees the widgets after it.
class WidgetServicesTest : public WidgetTest {
protected:
  static std::string Text(const std::u16string& text) { return common::Utf16ToUtf8(text); }
  static std::string Number(int64_t n) { return std::to_string(n); }
  // Two rows with objects and a current row, as the friend list has them.
  TListView& Friends() {
    TListView& view = Make<TListView>(u"friends");
    view.addColumns({u"who", u"status"});
    view.addValues({Variant(u"ann"), Variant(u"online")}, &fObjectA);
    view.addValues({Variant(u"bob"), Variant(u"away")}, &fObjectB);
    return view;
  }

  TStringList fObjectA, fObjectB;
};

TEST_F(WidgetServicesTest, EachServiceAsTheClientCallsIt) {
  struct Case {
    const char* service;
    // Building the table makes no widget. Each routine runs when the loop calls it, after the log
    // has been emptied.
    std::function<std::string()> call;
    std::string expected;
  } cases[] = {
      {"TButton Caption, Default, Enabled",
       [&] {
         TButton& b = Make<TButton>(u"send");
         b.SetCaption(u"Send");
         b.SetDefault(true);
         b.SetEnabled(false);
         return Text(b.Caption()) + (b.Default() ? " default" : "") +
                (b.Enabled() ? " enabled" : " disabled");
       },
       "Send default disabled"},
      {"TButton click event",
       [&] {
         TButton& b = Make<TButton>(u"send");
         b.SetonClick(Event(u"Clicked"));
         b.Click();
         return Log();
       },
       "click "},
      {"TTextEdit Text, Caption, maxLength, readOnly, selection",
       [&] {
         // The last two arguments are the start and length of the selection, which come back as
         // "1+3".
         TTextEdit& e = Make<TTextEdit>(u"msg", u"hello", ktDefault, 1, 3);
         e.SetCaption(u"Message");
         e.SetmaxLength(200);
         e.SetreadOnly(true);
         return Text(e.Text()) + " " + e.Obj()->Accessible().name + " " + Number(e.maxLength()) +
                (e.readOnly() ? " ro " : " rw ") + Number(e.selectionStart()) + "+" +
                Number(e.selectionLength());
       },
       "hello Message 200 ro 1+3"},
      {"TTextEdit onChanged and Menu",
       [&] {
         TTextEdit& e = Make<TTextEdit>(u"msg");
         // The handler is set before the text, so the change made from code is logged as "changed
         // ".
         e.onChanged = Event(u"Changed");
         e.SetText(u"typed");
         return Log() + (e.Menu() != nullptr ? "menu" : "no menu");
       },
       "changed menu"},
      {"TComboBox add, ItemIndex, change event, font size, Enabled",
       [&] {
         TComboBox& c = Make<TComboBox>(u"status");
         c.onChanged = Event(u"Changed");
         c.add(u"online");
         c.add(u"away");
         // The word "changed " is expected once, so the two add() calls must not raise the event
         // and this selection must.
         c.SetItemIndex(1);
         c.SetfontSize(12);
         c.SetEnabled(false);
         return Log() + Number(c.ItemIndex()) + " " + Number(c.GetfontSize()) +
                (c.Enabled() ? " enabled" : " disabled");
       },
       "changed 1 12 disabled"},
      {"TListView addItem, addValues, Count, items, objects, uids",
       [&] {
         TListView& v = Friends();
         // The result is the index of the new row, 2 after ann and bob, while the count becomes 3.
         const int32_t added = v.addItem(Variant(u"cy"), nullptr);
         return Number(added) + " " + Number(v.Count()) + " " + Text(v.items(1)) +
                (v.objects(0) == &fObjectA ? " objA" : " ?") +
                (v.uids(0) != v.uids(1) ? " uids" : "");
       },
       "2 3 bob objA uids"},
      {"TListView indexOfObject, delete, Exchange",
       [&] {
         TListView& v = Friends();
         v.addValues({Variant(u"cy")}, nullptr);
         // The rows ann, bob, cy become cy, bob, ann; deleting row 1 removes bob and leaves cy,
         // ann. The first object is therefore found at 1, the second gives -1, and row 0 reads cy.
         v.Exchange(0, 2);
         v.deleteRow(1);
         return Number(v.indexOfObject(&fObjectA)) + " " + Number(v.indexOfObject(&fObjectB)) +
                " " + Text(v.items(0));
       },
       "1 -1 cy"},
      {"TListView beginUpdate, endUpdate, ItemIndex, OnFocusItem",
       [&] {
         TListView& v = Friends();
         // The handler is in place before rows are added, so a focus event raised by the update
         // itself would show as a second word in the log.
         v.OnFocusItem = Event(u"Focused");
         v.beginUpdate();
         v.addValues({Variant(u"cy")}, nullptr);
         v.endUpdate();
         v.SetItemIndex(2);
         return Log() + Number(v.ItemIndex());
       },
       "focus 2"},
      {"TListView selected (check marks), Caption, selectMode, Menu",
       [&] {
         TListView& v = Friends();
         v.SetselectMode(siExtended);
         v.SetCaption(u"Friends");
         v.Setselected(1, true);
         return std::string(v.selected(1) ? "marked " : "") + Text(v.Caption()) + " " +
                Number(v.selectMode()) + (v.Menu() != nullptr ? " menu" : "");
       },
       "marked Friends 2 menu"},
      {"TContainer addScrollBox, addTextEdit, addButton, addListView",
       [&] {
         // The count is that of the scroll box and not of main: the edit, the button and the list
         // make 3.
         Run(u"s := main.addScrollBox('box'); e := s.addTextEdit('name'); "
             u"b := s.addButton('ok'); l := s.addListView('l', ['who']); r := s.Count;");
         return Number(fParser->GetVar(u"r").AsInteger()) + " " +
                Text(dynamic_cast<TControl*>(fParser->GetVar(u"e").AsObject())->Name());
       },
       "3 name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    ClearLog();
    EXPECT_EQ(c.call(), c.expected);
    fInterf.Clear();
  }
}

} // namespace
} // namespace qev::client
