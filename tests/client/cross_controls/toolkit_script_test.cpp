// The toolkit as the service's scripts and the client's upper layers meet it: the table of
// registrations, the member handlers (setbounds, children by name, find, flexorder), the panel
// factories read by scripts, and an acceptance table of what the shell, rooms and games use.
#include "tests/client/cross_controls/toolkit_stubs.h"

#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qev::client {
namespace {

using namespace qev::client::testing;

// What the stand-in list factory of the handler was given.
std::vector<std::u16string>& FactoryArgs() {
  // Shared by the whole test program, because the handler that fills it is registered once in the
  // global parser. A test sets it before its call and compares it afterwards.
  static std::vector<std::u16string> seen;
  return seen;
}

// Registers the toolkit's classes and factories in the global script parser. That parser outlives
// the single test, so the static guard runs the lambda on the first call and later fixtures reuse
// the result.
void RegisterToolkitOnce() {
  static const bool done = [] {
    THtScriptParser& g = GetScriptGlobal();
    RegisterControlScript(g);
    THandlerFactories handlerFactories;
    // The 5 is the most arguments the handler is given: of a longer call it gets the last five, of
    // a shorter one all of them. It keeps them as text and makes no control.
    handlerFactories[u"addlistbox"] = {5, [](TContainer&, const TScriptArgs& args) {
                                         FactoryArgs().clear();
                                         for (int i = 0; i < args.Count(); ++i)
                                           FactoryArgs().push_back(args[i].ToText());
                                         return Variant();
                                       }};
    RegisterContainerScript(g, handlerFactories);
    RegisterPanelScript(g);
    TPanelMakers makers;
    // Only the cards maker is filled in. The others stay empty, so a script calling addDiceExPanel
    // gets the "not available" error that a test below expects.
    makers.CardsExPanel = [](TContainer& owner, const std::u16string& name, TObject*, int mode) {
      return std::unique_ptr<TContainer>(std::make_unique<TStubCardsPanel>(owner, name, mode));
    };
    RegisterContainerFactories(g, makers);
    RegisterMenuScript(g);
    return true;
  }();
  (void)done;
}

class ToolkitScriptTest : public ::testing::Test {
protected:
  ToolkitScriptTest() { RegisterToolkitOnce(); }

  // Runs a script with the interface as `main`; its variable r is the result.
  Variant Run(const std::u16string& text) {
    // A fresh parser for each run: script variables do not carry over to the next call, but
    // controls do, because main stays the same fInterf. The parser is kept in a member so that a
    // test can read further variables afterwards.
    fParser = std::make_unique<THtScriptParser>(text);
    fParser->SetObj(u"main", &fInterf);
    fParser->Run();
    return fParser->GetVar(u"r");
  }
  // Turns a script exception into its message. A script that runs through gives "no error", which
  // contains none of the texts searched for, so a missing exception fails the test.
  std::string RunError(const std::u16string& text) {
    try {
      Run(text);
    } catch (const ScriptException& e) {
      return common::Utf16ToUtf8(e.Message());
    }
    return "no error";
  }

  // The order matters: the interface is built on the window, and the parser, which refers to the
  // interface as main, is destroyed first.
  TStubWindow fWindow;
  TStubInterf fInterf{fWindow};
  std::unique_ptr<THtScriptParser> fParser;
};

TEST_F(ToolkitScriptTest, RegistrationsTable) {
  // Methods and properties are looked up separately, so a member registered as the wrong kind
  // fails its row.
  struct Row {
    const char16_t* cls;
    const char16_t* member;
    enum { Method, Property } kind;
  };
  const Row rows[] = {
      {u"TCustomControl", u"create", Row::Method},   {u"TCustomControl", u"setenabled", Row::Method},
      {u"TCustomControl", u"setvisible", Row::Method}, {u"TCustomControl", u"owner", Row::Method},
      {u"TCustomControl", u"getself", Row::Method},  {u"TCustomControl", u"data", Row::Property},
      {u"TCustomControl", u"calculatedwidth", Row::Property},
      {u"TCustomControl", u"width", Row::Property},  {u"TCustomControl", u"left", Row::Property},
      {u"TCustomControl", u"positiontype", Row::Property},
      {u"TCustomControl", u"flexgrow", Row::Property},
      {u"TCustomControl", u"maxheight", Row::Property},
      {u"TCustomControl", u"alignself", Row::Property},
      {u"TCustomControl", u"direction", Row::Property},
      {u"TCustomControl", u"marginstop", Row::Property},
      {u"TControl", u"create", Row::Method},         {u"TControl", u"click", Row::Method},
      {u"TControl", u"setsize", Row::Method},        {u"TControl", u"name", Row::Property},
      {u"TControl", u"description", Row::Property},  {u"TControl", u"onclick", Row::Property},
      {u"TControl", u"ondestroy", Row::Property},    {u"TContainer", u"create", Row::Method},
      {u"TContainer", u"clear", Row::Method},        {u"TContainer", u"delete", Row::Method},
      {u"TContainer", u"indexof", Row::Method},      {u"TContainer", u"childrens", Row::Method},
      {u"TContainer", u"addpanel", Row::Method},     {u"TContainer", u"addchatpanel", Row::Method},
      {u"TContainer", u"addcustomexpanel", Row::Method},
      {u"TContainer", u"addcardsexpanel", Row::Method},
      {u"TContainer", u"addboardexpanel", Row::Method},
      {u"TContainer", u"adddiceexpanel", Row::Method},
      {u"TContainer", u"count", Row::Property},      {u"TContainer", u"flexdirection", Row::Property},
      {u"TContainer", u"flexwrap", Row::Property},   {u"TContainer", u"justifycontent", Row::Property},
      {u"TContainer", u"alignitems", Row::Property}, {u"TContainer", u"aligncontent", Row::Property},
      {u"TContainer", u"paddingstop", Row::Property}, {u"TPanel", u"create", Row::Method},
      {u"TPanel", u"caption", Row::Property},        {u"TPanel", u"backgroundcolor", Row::Property},
      {u"TPanel", u"focused", Row::Property},        {u"TCustomMenuItem", u"create", Row::Method},
      {u"TCustomMenuItem", u"delete", Row::Method},  {u"TCustomMenuItem", u"caption", Row::Property},
      {u"TCustomMenuItem", u"index", Row::Property}, {u"TMenuItem", u"create", Row::Method},
      {u"TMenuItem", u"click", Row::Method},         {u"TMenuItem", u"onclick", Row::Property},
      {u"TMenuItemList", u"create", Row::Method},    {u"TMenuItemList", u"addlist", Row::Method},
      {u"TMenuItemList", u"additem", Row::Method},   {u"TMenuItemList", u"clear", Row::Method},
      {u"TMenuItemList", u"show", Row::Method},      {u"TMenuItemList", u"items", Row::Property},
      {u"TMenuItemList", u"count", Row::Property},
  };
  THtScriptParser& g = GetScriptGlobal();
  for (const Row& row : rows) {
    SCOPED_TRACE(common::Utf16ToUtf8(std::u16string(row.cls) + u"." + row.member));
    TScriptClass* cls = g.FindClass(row.cls);
    ASSERT_NE(cls, nullptr);
    if (row.kind == Row::Method)
      EXPECT_NE(cls->FindMethod(row.member), nullptr);
    else
      EXPECT_NE(FindProperty(*cls, row.member), nullptr);
  }
  // These classes also need the handler that answers members outside the table, such as setbounds,
  // children by name or checked.
  for (const char16_t* cls : {u"TCustomControl", u"TContainer", u"TMenuItem"})
    EXPECT_TRUE(static_cast<bool>(g.FindClass(cls)->GenericHandler)) << common::Utf16ToUtf8(cls);
  // Scripts see the enumerations as plain integers, so the numbers themselves have to stay: fdRow
  // is 2, not 1, and alStretch is 4.
  const std::pair<const char16_t*, int> constants[] = {
      {u"fdColumn", 0}, {u"fdRow", 2},      {u"fdRowReverse", 3},  {u"alAuto", 0},
      {u"alStretch", 4}, {u"alSpaceAround", 7}, {u"jcCenter", 1}, {u"jcSpaceEvenly", 5},
      {u"fwDisable", 0}, {u"fwEnable", 1},  {u"fwReverse", 2}};
  for (const auto& [name, value] : constants) {
    const Variant* v = g.FindConst(LowerName(name));
    ASSERT_NE(v, nullptr) << common::Utf16ToUtf8(name);
    EXPECT_EQ(v->AsInteger(), value) << common::Utf16ToUtf8(name);
  }
}

TEST_F(ToolkitScriptTest, AddPanelTakesAllSevenArguments) {
  // The arguments are the name, two flags, left, top, width and height. With coordinates the panel
  // reports position type 1 and has its bounds without a call to Realign; the call without
  // arguments further down gives 0.
  EXPECT_EQ(Run(u"b := main.addPanel('Box', false, false, 10, 20, 100, 50);\n"
                u"r := b.PositionType;\n")
                .AsInteger(),
            1);
  // Found as box although it was made as Box: case does not matter in names.
  TControl* box = fInterf.find(u"box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Obj()->Bounds(), (platform::ui::Rect{10, 20, 100, 50}));
  EXPECT_FALSE(box->Visible());
  EXPECT_EQ(Run(u"r := main.addPanel().PositionType;").AsInteger(), 0);
}

TEST_F(ToolkitScriptTest, SetboundsNeedsFourNumbers) {
  Run(u"w := main.addPanel('w');\nw.setbounds(1, 2, 30, 40);\n");
  EXPECT_EQ(fInterf.find(u"w")->Obj()->Bounds(), (platform::ui::Rect{1, 2, 30, 40}));
  // Three numbers must raise a script error instead of leaving the height to a default.
  const std::string error = RunError(u"w := main.addPanel('v');\nw.setbounds(1, 2, 30);\n");
  EXPECT_NE(error.find("setbounds needs four numbers"), std::string::npos) << error;
}

TEST_F(ToolkitScriptTest, ChildrenByNameHideOtherMembers) {
  // A child named count is found before the Count property, so r is the panel object and not the
  // number 1.
  const Variant r = Run(u"c := main.addPanel('count');\nr := main.Count;\n");
  EXPECT_EQ(VarToObject(r), fInterf.find(u"count"));
  // The panel of the previous run is still a child of main. Assigning to main.count must neither
  // fail nor remove it, and find accepts the name in capitals with spaces around it.
  EXPECT_EQ(Run(u"main.count := 5; r := main.find(' COUNT ') = main.childrens(0);").AsBoolean(),
            true);
}

TEST_F(ToolkitScriptTest, FlexorderListsAndValues) {
  // Results list a, b and c. A control named in the call, by name or as an object, gets its
  // position there and the rest get -1: flexorder('b', 'a') gives b 0, a 1 and c -1. nil places
  // nothing, and flexpriority leaves the orders at -1.
  struct Case {
    const char16_t* call;
    const char* result;
  } cases[] = {
      {u"main.flexorder('b', 'a');", "1 0 -1"},
      {u"main.flexorder(c);", "-1 -1 0"},
      {u"main.flexorder(nil);", "-1 -1 -1"},
      {u"main.flexpriority('c', 'b');", "-1 -1 -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.call));
    // Removes the previous case's panels, so that the names a, b and c belong to the new ones.
    fInterf.Clear();
    const Variant r = Run(std::u16string(u"a := main.addPanel('a'); b := main.addPanel('b');\n"
                                         u"c := main.addPanel('c');\n") +
                          c.call +
                          u"\nr := IntToStr(a.flexorder) + ' ' + IntToStr(b.flexorder) + ' ' + "
                          u"IntToStr(c.flexorder);\n");
    EXPECT_EQ(common::Utf16ToUtf8(r.ToText()), c.result);
  }
  // Assigned instead of called, the same name sets the order value of main itself.
  EXPECT_EQ(Run(u"main.flexorder := 3; r := main.flexorder;").AsInteger(), 3);
  // Three panels are left from the last case, so the valid indexes are 0 to 2.
  EXPECT_NE(RunError(u"r := main.childrens(7);").find("out of range"), std::string::npos);
}

TEST_F(ToolkitScriptTest, SetParentMovesAControlIntoAnotherContainer) {
  // x starts in a. After the move it must be child 0 of b and gone from a, whose count falls from
  // 1 to 0, so that a single container holds it.
  Run(u"a := main.addPanel('a'); b := main.addPanel('b'); x := a.addPanel('x');\n"
      u"x.SetParent(b);\nr := b.indexOf(x);\n");
  EXPECT_EQ(fParser->GetVar(u"r").AsInteger(), 0);
  EXPECT_EQ(dynamic_cast<TContainer*>(fInterf.find(u"a"))->Count(), 0);
}

TEST_F(ToolkitScriptTest, HandlerMembersReadAndWriteTheControl) {
  Run(u"b := main.addPanel('b');\nb.visible := false; b.enabled := false;\n"
      u"b.focusable := true; b.autosize := true; b.focused := true;\n"
      u"v := b.visible; e := b.enabled; f := b.focusable; a := b.autosize; d := b.focused;\n");
  // The first four values come back as written. focused was set to true but reads false, on a
  // panel that is already hidden and disabled.
  const std::pair<const char16_t*, bool> expected[] = {
      {u"v", false}, {u"e", false}, {u"f", true}, {u"a", true}, {u"d", false}};
  for (const auto& [name, value] : expected)
    EXPECT_EQ(fParser->GetVar(name).AsBoolean(), value) << common::Utf16ToUtf8(name);
}

TEST_F(ToolkitScriptTest, HandlerFactoriesTakeTheLastArgumentsOfALongerCall) {
  struct Case {
    const char16_t* call;
    std::vector<std::u16string> given;
  } cases[] = {
      {u"main.addlistbox('a', 'b', 'c', 'd', 'e', 'f', 'g');", {u"c", u"d", u"e", u"f", u"g"}},
      {u"main.addlistbox('a', 'b');", {u"a", u"b"}},
      {u"main.addlistbox();", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.call));
    // A mark that the handler clears: in the case without arguments, the empty list then proves
    // that it ran.
    FactoryArgs() = {u"untouched"};
    Run(c.call);
    EXPECT_EQ(FactoryArgs(), c.given);
  }
}

// Writes down the calls in their order, because the test compares the whole sequence, above all
// whether the index is set before or after the end of the update.
class RecordingList : public TFillableList {
public:
  void BeginUpdate() override { Steps.push_back("begin"); }
  void EndUpdate() override { Steps.push_back("end"); }
  void AddItem(const std::u16string& text) override {
    Steps.push_back("add " + common::Utf16ToUtf8(text));
  }
  void SetItemIndex(int index) override { Steps.push_back("index " + std::to_string(index)); }
  std::vector<std::string> Steps;
};

TEST(FillItemsTest, ItemsAreTranslatedAndTheIndexSetAtTheWidgetsMoment) {
  const auto upper = [](const std::u16string& t) { return t == u"yes" ? u"Yes" : t; };
  // An index of -1 means none was given and becomes 0, while 3 is passed on even for a single
  // item. The integer 2 is added as the text "2". An empty item list makes no call at all, not
  // even BeginUpdate.
  struct Case {
    const char* name;
    std::vector<Variant> items;
    int index;
    bool translate;
    TIndexAt at;
    std::vector<std::string> steps;
  } cases[] = {
      {"combo box without an index", {Variant(u"yes"), Variant(int32_t{2})}, -1, true,
       TIndexAt::BeforeEndUpdate, {"begin", "add Yes", "add 2", "index 0", "end"}},
      {"list box with an index", {Variant(u"yes")}, 3, true, TIndexAt::AfterEndUpdate,
       {"begin", "add Yes", "end", "index 3"}},
      {"list view rows stay untranslated", {Variant(u"yes")}, 0, false, TIndexAt::AfterEndUpdate,
       {"begin", "add yes", "end", "index 0"}},
      {"no items, no index", {}, 2, true, TIndexAt::AfterEndUpdate, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingList list;
    // Without a translator the text goes in unchanged: yes stays yes, where upper would give Yes.
    FillItems(list, c.items, c.index,
              c.translate ? std::function<std::u16string(const std::u16string&)>(upper) : nullptr,
              c.at);
    EXPECT_EQ(list.Steps, c.steps);
  }
}

TEST_F(ToolkitScriptTest, CardPanelsOfTheDeckAndPlayerGetTheirFirstItem) {
  // The last argument is the mode handed to the maker: mode 1 must give the panel one first item,
  // mode 3 none.
  Run(u"p := main.addCardsExPanel(nil, 'deck', 1);\nq := main.addCardsExPanel(nil, 'list', 3);\n");
  EXPECT_EQ(dynamic_cast<TStubCardsPanel*>(fInterf.find(u"deck"))->FirstItems, 1);
  EXPECT_EQ(dynamic_cast<TStubCardsPanel*>(fInterf.find(u"list"))->FirstItems, 0);
  // The method is registered, but RegisterToolkitOnce supplies no maker for it, so the call itself
  // raises the error.
  EXPECT_NE(RunError(u"p := main.addDiceExPanel(nil, 'dice');").find("not available"),
            std::string::npos);
}

TEST_F(ToolkitScriptTest, CheckedIsTheMenuItemsHandlerMember) {
  TMainMenu menu(fInterf, fWindow.Form.MainMenu(), fWindow.Form);
  TMenuItem* item = menu.Items().addItem(u"sound");
  THtScriptParser p(u"a := item.checked;\nitem.checked := true;\nb := item.checked;\n");
  p.SetObj(u"item", item);
  p.Run();
  EXPECT_FALSE(p.GetVar(u"a").AsBoolean());
  EXPECT_TRUE(p.GetVar(u"b").AsBoolean());
  // The write must reach the native entry, not just the value that the script reads back.
  EXPECT_TRUE(item->NativeItem()->Checked);
}

// What the shell, the rooms and the games use of controls, containers, panels and menus: one
// row per operation, each checked on a small window.
TEST_F(ToolkitScriptTest, AcceptanceOfWhatTheUpperLayersUse) {
  struct Row {
    const char* what;
    std::function<void()> check;
  };
  TMainMenu menu(fInterf, fWindow.Form.MainMenu(), fWindow.Form);
  fInterf.Texts[u"open"] = u"Open";
  const Row rows[] = {
      {"a hidden control leaves the layout",
       [&] {
         TStubWidget& w = AddWidget(fInterf, u"w");
         AddWidget(fInterf, u"v");
         w.SetVisible(false);
         fInterf.FlexBox()->SetFlexDirection(TFlexDirection::Row);
         // With w out of the layout, v is the first control placed in the row and starts at 0
         // instead of behind w.
         fInterf.Realign();
         EXPECT_EQ(fInterf.Child(1)->Obj()->Bounds().left, 0);
       }},
      {"absolutely placed controls report Absolute",
       [&] {
         TStubWidget& w = AddWidget(fInterf, u"w");
         w.setBounds(1, 1, 5, 5);
         EXPECT_EQ(w.PositionType(), static_cast<int32_t>(TPositionType::Absolute));
       }},
      {"the background colour index 144 means none",
       [&] { EXPECT_EQ(AddWidget(fInterf, u"w").GetbackgroundColor(), 144); }},
      {"setSize fixes the size",
       [&] {
         TStubWidget& w = AddWidget(fInterf, u"w");
         w.setSize(30, 40);
         // The layout runs before the check, because it could otherwise overwrite a size that was
         // merely set on the control.
         fInterf.Realign();
         EXPECT_EQ(w.Obj()->Bounds().width, 30);
         EXPECT_EQ(w.Obj()->Bounds().height, 40);
       }},
      {"childrens, indexOf, insertChild",
       [&] {
         TStubWidget& a = AddWidget(fInterf, u"a");
         auto made = std::make_unique<TStubWidget>(fInterf, u"b", platform::ui::ControlKind::Edit);
         // The container owns the child once it is inserted, so the unique_ptr lets go of it
         // afterwards; keeping it would delete the widget twice.
         fInterf.insertChild(0, *made);
         TStubWidget& b = *made.release();
         EXPECT_EQ(fInterf.indexOf(&b), 0);
         EXPECT_EQ(fInterf.indexOf(&a), 1);
         // The layout tree has to follow the order of the children, or b would be first by index
         // but placed second.
         EXPECT_EQ(&fInterf.FlexBox()->GetChild(0), b.FlexBox());
       }},
      {"onDestroy is fired by the destructor",
       [&] {
         THtScriptParser script(EventLogScript);
         script.Run();
         TStubWidget& w = AddWidget(fInterf, u"w");
         w.onDestroy.Set(script.FindFunction(u"Clicked"), &script);
         // Clearing destroys w and fires the event while script is still alive. Left to the Clear
         // in the loop below, the destructor would call into a parser that is already gone.
         fInterf.Clear();
         EXPECT_EQ(common::Utf16ToUtf8(script.GetVar(u"log").ToText()), "click ");
       }},
      {"the popup menu is made on first use",
       [&] {
         TStubWidget& w = AddWidget(fInterf, u"w");
         // Checked before Menu() is called, since that call makes the menu; both calls on the next
         // line must give the same one.
         EXPECT_EQ(w.PopupMenu(), nullptr);
         EXPECT_EQ(w.Menu(), w.Menu());
         EXPECT_NE(w.PopupMenu(), nullptr);
       }},
      {"clearSpacing zeroes margins, paddings and the border",
       [&] {
         TPanel& p = AddPanel(fInterf, u"p", false, true, -1, -1, -1, -1);
         // Sets a border other than zero first, so that the zero read back comes from
         // clearSpacing.
         p.Layout().SetInnerBorder(4);
         p.clearSpacing();
         EXPECT_EQ(p.Layout().InnerBorder(), 0);
         EXPECT_EQ(p.Margin(TEdge::Bottom), 0);
         EXPECT_EQ(p.FlexBox()->GetPadding(TEdge::Top), 0);
       }},
      {"addItem's caption is the language text of its name",
       [&] { EXPECT_EQ(menu.Items().addItem(u"open")->NativeItem()->Caption, "Open"); }},
      {"addList gives the submenu's item list, Count and Clear",
       [&] {
         TMenuItemList* sub = menu.Items().addList(u"file");
         sub->addItem(u"a");
         sub->addItem(u"b");
         EXPECT_EQ(sub->Count(), 2);
         // Clear has to empty the native submenu along with the list, or native entries would
         // remain with no item behind them.
         sub->Clear();
         EXPECT_EQ(sub->Count(), 0);
         EXPECT_EQ(sub->NativeItem()->Count(), 0);
       }},
      {"an entry keeps a stored value and its states",
       [&] {
         TMenuItem* item = menu.Items().addItem(u"x");
         // The stored value is independent of the states: the 7 must still be there after the
         // entry is disabled and hidden.
         item->fData = Variant(int32_t{7});
         item->SetEnabled(false);
         item->SetVisible(false);
         EXPECT_EQ(item->fData.AsInteger(), 7);
         EXPECT_FALSE(item->NativeItem()->Enabled);
         EXPECT_FALSE(item->NativeItem()->Visible);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.check();
    // Rows reuse names such as w and count children from 0, so each one has to leave the interface
    // empty.
    fInterf.Clear();
    // The first row sets the Row direction on the interface itself, not on a child, so it is put
    // back here for the rows that follow.
    fInterf.FlexBox()->SetFlexDirection(TFlexDirection::Column);
  }
}

} // namespace
} // namespace qev::client
