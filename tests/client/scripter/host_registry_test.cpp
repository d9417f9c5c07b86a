// Host classes as scripts see them: a small registered test class exercises every registration
// form (constructors, methods, overloads, var parameters, defaults, properties, indexed and
// default properties, fields, events, generic handlers, enumerators, enumerations), and the
// script files host-*.pas use it. This file registers it before any test runs.
#include "client/scripter/htscriptparse.async.h"
#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/scripter/htscriptparse.library.classes.h"
#include "common/utf.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

// Registers host classes, two functions and an enumeration with the script engine during static
// initialisation, then checks them from both sides. Some tests run a script in a THtScriptParser
// and read its variables or its error back; others ask the registry directly through look-ups such
// as FindMethodFor and FindProperty. TTestThing carries the bulk of the registered members and
// counts its live objects, which is how ownership is checked. The tests near the end register
// further classes of their own, in a local engine or in the global one, and there the order of
// registrations and look-ups is the thing under test.
class TTestThing : public TObject {
public:
  explicit TTestThing(std::u16string name, int32_t pos = 50) : Pos(pos), fName(std::move(name)) {
    ++Live;
  }
  ~TTestThing() override { --Live; }
  std::u16string ClassName() const override { return u"TTestThing"; }
  int32_t Add(std::u16string item) {
    fItems.push_back(std::move(item));
    // The index of the item just added: the first item makes the size 1 and returns 0.
    return static_cast<int32_t>(fItems.size()) - 1;
  }
  std::u16string GetCaption() const { return fName; }
  void SetCaption(std::u16string caption) { fName = std::move(caption); }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  std::u16string GetItem(int32_t index) const {
    // With two items, 0 and 1 pass, while -1 and 2 throw. The exception is a plain C++ one on
    // purpose: CallErrorsNameTheRoutine expects the engine to turn it into a script error.
    if (index < 0 || index >= Count())
      throw std::out_of_range("List index out of bounds");
    return fItems[index];
  }
  void SetItem(int32_t index, std::u16string value) {
    if (index < 0 || index >= Count())
      throw std::out_of_range("List index out of bounds");
    fItems[index] = std::move(value);
  }
  void Click() { OnClick.AsNotifyEvent(*this); }

  // Shared by TTestThing and its descendants, since their constructors and destructors pass
  // through this class. A test must compare it with a value taken beforehand, not with zero.
  static inline int Live = 0;
  int32_t Pos;
  int32_t Tag = 0;
  TScriptEvent OnClick;
  std::vector<std::u16string> fItems;

private:
  std::u16string fName;
};

// The inherited constructor keeps its default argument, so a child made from a name alone has Pos
// 50.
class TTestChild : public TTestThing {
public:
  using TTestThing::TTestThing;
  std::u16string ClassName() const override { return u"TTestChild"; }
};

class TTestGrandChild : public TTestChild {
public:
  using TTestChild::TTestChild;
  std::u16string ClassName() const override { return u"TTestGrandChild"; }
};

class TTestFaulty : public TObject {
public:
  std::u16string ClassName() const override { return u"TTestFaulty"; }
};

// A control whose constructor is its ancestor's (TComponent.Create(AOwner)).
class TTestButton : public TComponent {
public:
  std::u16string ClassName() const override { return u"TTestButton"; }
  bool InheritsFrom(std::u16string_view name) const override {
    return SameText(name, u"TTestButton") || TComponent::InheritsFrom(name);
  }
  std::u16string Caption = u"OK";
};

// Walks the items of a thing for script loops. It holds a reference, so the thing must outlive it,
// and it asks for the count at each step, so items added during a loop are visited too.
class TTestThingEnumerator : public THtScriptEnumerator {
public:
  explicit TTestThingEnumerator(TTestThing& thing) : fThing(thing) {}
  // The index starts at -1 and moves before the comparison. With two items the calls give true at
  // 0, true at 1 and false at 2; an empty thing gives false at once. GetCurrent needs a Next that
  // returned true, as GetItem throws at -1 or past the end.
  bool Next() override { return ++fIndex < fThing.Count(); }
  void GetCurrent(Variant& value) override { value = Variant(fThing.GetItem(fIndex)); }

private:
  TTestThing& fThing;
  int32_t fIndex = -1;
};

// Ancestors are registered before their descendants, because a class takes over the generic
// handler its ancestor has at that moment. The result is there so that a constant's initialiser
// can make the call.
bool RegisterTestClasses() {
  // The text is what scripts see and the callable is what runs, so the two must agree: a var
  // parameter pairs with a non-const reference and a class with a pointer, which Adopt accepts as
  // null and answers with -1. Twin returns a unique_ptr, handing a new object to the engine, while
  // Self returns a raw pointer to an object that already exists.
  RegisterScriptClass<TTestThing>(u"TTestThing")
      .Constructor(u"Create(aName: string; aPos: Integer = 50)",
                   [](std::u16string name, int32_t pos) {
                     return std::make_unique<TTestThing>(std::move(name), pos);
                   })
      .Method(u"add(s: string): Integer", &TTestThing::Add)
      .Method(u"Describe(x: integer): string",
              [](TTestThing&, int32_t x) { return u"number " + IntToText(x); })
      .Method(u"Describe(s: string): string",
              [](TTestThing&, std::u16string s) { return u"text " + s; })
      .Method(u"Swap(var a: integer; var b: integer)",
              [](TTestThing&, int32_t& a, int32_t& b) { std::swap(a, b); })
      .Method(u"Shadowed(): string", [](TTestThing&) { return std::u16string(u"method"); })
      .Method(u"Click()", &TTestThing::Click)
      .Method(u"Twin(): TTestThing",
              [](TTestThing& self) { return std::make_unique<TTestThing>(self.GetCaption()); })
      .Method(u"Self(): TTestThing", [](TTestThing& self) { return &self; })
      .Method(u"Adopt(other: TTestThing): integer",
              [](TTestThing&, TTestThing* other) { return other ? other->Count() : -1; })
      .ClassMethod(u"Instances(): integer", [] { return static_cast<int32_t>(TTestThing::Live); })
      .Property(u"Caption", u"string", &TTestThing::GetCaption, &TTestThing::SetCaption)
      .Property(u"Count", u"integer", &TTestThing::Count)
      .IndexedProperty(u"Items", u"string", u"integer", &TTestThing::GetItem, &TTestThing::SetItem,
                       TDefaultProperty::Yes)
      .Field(u"Pos", u"integer", &TTestThing::Pos)
      .Field(u"Tag", u"integer", &TTestThing::Tag)
      .Event(u"OnClick", &TTestThing::OnClick)
      .Handler([](THtScriptParser&, TObject*, const std::u16string& member, TSlot*, int,
                  Variant& result) {
        // Returning true means the member was served and result is filled in. Shadowed is also a
        // registered method with a different answer, "method" against "handler Shadowed", so a
        // script can tell which of the two ran; Dynamic exists only here.
        if (SameText(member, u"Shadowed") || SameText(member, u"Dynamic")) {
          result = Variant(u"handler " + member);
          return true;
        }
        return false;
      })
      .Enumerator<TTestThingEnumerator>();
  // Every member it serves fails, as a host's refusal or fault would.
  RegisterScriptClass<TTestFaulty>(u"TTestFaulty")
      .Constructor(u"Create()", [] { return std::make_unique<TTestFaulty>(); })
      .Handler([](THtScriptParser&, TObject*, const std::u16string& member, TSlot*, int,
                  Variant&) -> bool {
        // Three kinds of failure are needed: a standard exception, the variant error and a script
        // error. An assignment to Refused arrives under the name Refused__set, so both names must
        // be refused for reading and writing to fail alike.
        if (SameText(member, u"StdFault"))
          throw std::out_of_range("host fault");
        if (SameText(member, u"VariantFault"))
          throw EVariantError("Could not convert");
        if (SameText(member, u"Refused") || SameText(member, u"Refused__set"))
          RaiseScriptError(u"refused");
        return false;
      });
  RegisterScriptClass<TTestChild, TTestThing>(u"TTestChild")
      .Constructor(u"Create(aName: string)", [](std::u16string name) {
        return std::make_unique<TTestChild>(std::move(name));
      });
  // Adds no members, so a look-up on this class has to climb through two ancestors to reach those
  // of TTestThing.
  RegisterScriptClass<TTestGrandChild, TTestChild>(u"TTestGrandChild");
  RegisterScriptClass<TTestButton, TComponent>(u"TTestButton")
      .Field(u"Caption", u"string", &TTestButton::Caption);
  // With b left out the declared default applies, so HostSum(5) is 15.
  RegisterFunction(u"HostSum(a: integer; b: integer = 10): integer",
                   [](int32_t a, int32_t b) { return a + b; });
  // b is read before it is overwritten: with a = 'x' and b = 'y' the caller's variable becomes
  // 'xy'.
  RegisterFunction(u"HostJoin(a: string; var b: string)",
                   [](std::u16string a, std::u16string& b) { b = a + b; });
  RegisterEnum(GetScriptGlobal(), {u"tkNone", u"tkSome", u"tkAll"});
  GetScriptGlobal().RegisterMagic(u"SetTimeout", -1, DoSetTimeout,
                                  u"function SetTimeout(Proc: procedure; ms: integer): THtAsync");
  return true;
}

// Dynamic initialisation of this constant does the registering, before gtest starts the tests. The
// first test asserts it.
const bool Registered = RegisterTestClasses();

// The script makes three objects: a, b and the twin in c. Freeing b leaves two, and d is a second
// reference to a, not a fourth object. If the engine freed once for each variable, a would be
// destroyed twice at the end of the block.
TEST(HostRegistry, ObjectsTheScriptMadeAreFreedWithTheEngineAndOnlyOnce) {
  ASSERT_TRUE(Registered);
  const int before = TTestThing::Live;
  {
    THtScriptParser parser(u"a := TTestThing.Create('a'); b := TTestThing.Create('b');\n"
                           u"c := a.Twin(); b.free; d := a.Self();");
    parser.Run();
    EXPECT_EQ(TTestThing::Live, before + 2);
    // Freeing through a variable also clears it, so the script keeps no dangling reference.
    EXPECT_TRUE(parser.GetVar(u"b").IsNull());
  }
  EXPECT_EQ(TTestThing::Live, before);
}

// The object lives on the stack, so the engine must not delete it when the script calls free. The
// script's variable is cleared all the same, which is why y, copied from x afterwards, holds no
// object.
TEST(HostRegistry, HostObjectsStayWithTheHost) {
  TTestThing host(u"host");
  THtScriptParser parser(u"x.free; y := x;");
  RegisterObject(parser, u"x", &host);
  parser.Run();
  EXPECT_EQ(VarToObject(parser.GetVar(u"y")), nullptr);
  EXPECT_EQ(host.GetCaption(), u"host");
}

// Runs the text and returns the message of its script error, or an empty string when it succeeds,
// which then fails a caller's comparison with a non-empty prefix. Exceptions of other types pass
// through and fail the test.
std::string ErrorOfScript(const std::u16string& text) {
  THtScriptParser parser(text);
  try {
    parser.Run();
  } catch (const ScriptException& e) {
    return common::Utf16ToUtf8(e.Message());
  }
  return "";
}

TEST(HostRegistry, CallErrorsNameTheRoutine) {
  EXPECT_EQ(ErrorOfScript(u"t := TTestThing.Create('t');\nt.add('a', 'b');")
                .rfind("Parameter count mismatch for function add\r\nfunction add(s: string): "
                       "Integer at line 1",
                       0),
            0u);
  EXPECT_EQ(ErrorOfScript(u"t := TTestThing.Create('t');\nt.Adopt(TStringList.Create());")
                .rfind("Cannot cast TStringList to TTestThing when calling Adopt", 0),
            0u);
  // The new thing holds no items, so index 3 reaches SetItem and fails there, inside the host's
  // code.
  EXPECT_EQ(ErrorOfScript(u"t := TTestThing.Create('t');\nt.Items[3] := 'x';")
                .rfind("List index out of bounds at line 1", 0),
            0u)
      << "a fault of the host routine is a script error";
  // Count was registered with a getter alone, so assigning to it is refused.
  EXPECT_EQ(ErrorOfScript(u"t := TTestThing.Create('t');\nt.Count := 3;")
                .rfind("Property 'Count' not found or is read-only", 0),
            0u);
}

// A member that a generic handler serves fails as a registered routine does: a script error at
// the script's line, which try/except catches and which reports the line when nothing does.
TEST(HostRegistry, FailuresOfAGenericHandlerAreScriptErrors) {
  struct Case {
    const char16_t* statement;
    const char* message; // what E.Message starts with
  };
  const Case cases[] = {
      {u"x := t.StdFault", "host fault at line 2 "},
      {u"x := t.VariantFault", "Could not convert at line 2 "},
      {u"x := TTestFaulty.StdFault", "host fault at line 2 "},
      // A script error keeps its message and gets the line.
      {u"x := t.Refused", "refused"},
      {u"t.Refused := 1", "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.statement));
    // The message is stored in seen by the script's own except block, and after is set behind it,
    // which shows that the script carried on normally once the error was caught.
    THtScriptParser caught(u"t := TTestFaulty.Create();\ntry\n  " + std::u16string(c.statement) +
                           u";\nexcept\n  on E: Exception do seen := E.Message;\nend;\n"
                           u"after := 1;\n");
    try {
      caught.Run();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "left the script: " << e.what();
      // The script stopped early, so its variables say nothing and the remaining checks of this
      // case are skipped.
      continue;
    }
    EXPECT_EQ(common::Utf16ToUtf8(caught.GetVar(u"seen").ToText()).rfind(c.message, 0), 0u)
        << common::Utf16ToUtf8(caught.GetVar(u"seen").ToText());
    EXPECT_EQ(caught.GetVar(u"after").AsInteger(), 1);

    // Without try the statement is on the second line, so the expected Line is 1 here and not 2.
    THtScriptParser uncaught(u"t := TTestFaulty.Create();\n" + std::u16string(c.statement) + u";");
    try {
      uncaught.Run();
      ADD_FAILURE() << "no error";
    } catch (const ScriptException& e) {
      ASSERT_NE(e.AsScriptError(), nullptr);
      EXPECT_EQ(e.AsScriptError()->Line, 1);
      // The error names the engine that ran the script, not the global one where the class is
      // registered.
      EXPECT_EQ(e.AsScriptError()->Sender, &uncaught);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not a script error: " << e.what();
    }
  }
}

// Four different digits make a mix-up visible: exchanging Button and Shift would give 2134 in
// place of 1234.
TEST(HostRegistry, MouseAdaptersPassTheirArguments) {
  THtScriptParser parser(u"procedure Down(Sender: TObject; Button, Shift, X, Y: integer);\n"
                         u"begin\n  seen := IntToStr(Button) + IntToStr(Shift) + IntToStr(X) + "
                         u"IntToStr(Y);\nend;\nseen := '';\n");
  // The run sets seen to an empty text; the event is raised after it and writes into the same
  // variable.
  parser.Run();
  TScriptEvent event;
  event.Set(parser.FindFunction(u"Down"), &parser);
  TTestThing sender(u"s");
  event.AsMouseDown(sender, 1, 2, 3, 4);
  EXPECT_EQ(parser.GetVar(u"seen").ToText(), u"1234");
}

// The event is declared outside the block so that it survives the parser. Once the parser is gone
// it must report itself unassigned, and Call must return false without touching the destroyed
// engine.
TEST(HostRegistry, AnEventOutlivingItsEngineIsUnset) {
  TScriptEvent event;
  {
    THtScriptParser parser(u"procedure Clicked(Sender: TObject);\nbegin\nend;\n");
    parser.Run();
    event.Set(parser.FindFunction(u"Clicked"), &parser);
    EXPECT_TRUE(event.Assigned());
  }
  EXPECT_FALSE(event.Assigned());
  TTestThing sender(u"s");
  EXPECT_FALSE(event.Call({ObjectToVar(&sender)}));
}

TEST(HostRegistry, RegistrationErrorsNameTheDeclaration) {
  THtScriptGlobal& g = GetScriptGlobal();
  try {
    // Registering a class again is allowed and must not throw; the error expected in this block
    // comes from the second HostSum, although its parameters differ from the first.
    RegisterScriptClass<TTestGrandChild, TTestChild>(u"TTestGrandChild");
    RegisterFunction(u"HostSum(a: integer): integer", [](int32_t a) { return a; });
    FAIL() << "a second global function of the same name was accepted";
  } catch (const ScriptException& e) {
    EXPECT_EQ(common::Utf16ToUtf8(e.Message())
                  .rfind("Error registering function HostSum(a: integer): integer: Duplicate", 0),
              0u)
        << common::Utf16ToUtf8(e.Message());
  }
  // A global function's declaration is read at registration, so the missing type fails here at
  // once, unlike that of a class member, which waits for its look-up. The failed attempt leaves no
  // entry behind, as the next check shows.
  EXPECT_THROW(RegisterFunction(u"Broken(a: ): integer", [](int32_t a) { return a; }),
               ScriptException);
  EXPECT_EQ(g.FindProcedure(u"broken"), nullptr);
  g.RegisterConst(u"HostConstX", Variant(int32_t{1}));
  // Repeating a constant with the same value is harmless. The same name in other letter case with
  // the value 2 is a conflict, so names are compared without regard to case.
  EXPECT_NO_THROW(g.RegisterConst(u"HostConstX", Variant(int32_t{1})));
  EXPECT_THROW(g.RegisterConst(u"hostconstx", Variant(int32_t{2})), ScriptException);
}

TEST(HostRegistry, OverloadsAreChosenByArgumentTypesAndUnknownNamesGoToTheParent) {
  TScriptClass* thing = HostClassOf(GetScriptGlobal(), typeid(TTestThing));
  TScriptClass* child = HostClassOf(GetScriptGlobal(), typeid(TTestChild));
  ASSERT_TRUE(thing && child);
  EXPECT_EQ(child->Parent, thing);
  TScriptFunc* byInt = FindMethodFor(*thing, u"describe", {varInteger}, false);
  TScriptFunc* byText = FindMethodFor(*thing, u"describe", {varUString}, false);
  ASSERT_TRUE(byInt && byText);
  EXPECT_NE(byInt, byText);
  EXPECT_EQ(byText->Params[0].ParamType, varUString);
  // The child declares no Describe, so the look-up returns the very entry its parent holds. An
  // object fits neither the integer nor the string overload, and the answer is then null instead
  // of a nearest match.
  EXPECT_EQ(FindMethodFor(*child, u"describe", {varInteger}, false), byInt);
  EXPECT_EQ(FindMethodFor(*child, u"describe", {varObject}, false), nullptr);
  // The default property is chosen by the type of the index: Items takes an integer, so a string
  // index finds none.
  EXPECT_EQ(FindDefaultProperty(*child, varInteger), FindProperty(*thing, u"items"));
  EXPECT_EQ(FindDefaultProperty(*child, varUString), nullptr);
  std::vector<std::u16string> declarations;
  // The last argument filters by the start of the name: Caption matches "ca", Count does not. A
  // property shows up twice, as its getter function and as the property.
  GetDeclarations(*thing, declarations, false, u"ca");
  EXPECT_EQ(declarations, (std::vector<std::u16string>{u"function Caption: string",
                                                       u"property Caption: string"}));
}

// The first click makes hits 1. The second raises it to 2 before the routine fails, so the count
// stays 2. After Unhook sets the event to nil, a third click changes nothing.
TEST(HostRegistry, EventsRunTheScriptRoutineAndReportItsErrors) {
  THtScriptParser parser(u"procedure Clicked(Sender: TObject);\nbegin\n  hits := hits + 1;\n"
                         u"  if hits > 1 then raise Exception.Create('twice');\nend;\n"
                         u"procedure Unhook();\nbegin\n  t.OnClick := nil;\nend;\n"
                         u"hits := 0;\nt := TTestThing.Create('t');\nt.OnClick := @Clicked;\n");
  try {
    parser.Run();
  } catch (const ScriptException& e) {
    FAIL() << common::Utf16ToUtf8(e.Message());
  }
  // The script made this object and its engine owns it, so the pointer is good only while parser
  // lives and must not be deleted here.
  auto* thing = dynamic_cast<TTestThing*>(VarToObject(parser.GetVar(u"t")));
  ASSERT_NE(thing, nullptr);
  thing->Click();
  EXPECT_EQ(parser.GetVar(u"hits").AsInteger(), 1);
  thing->Click(); // the routine fails: reported, not thrown into the host
  EXPECT_EQ(common::Utf16ToUtf8(HostStateOf(parser).LastError).rfind("twice", 0), 0u);
  parser.RunFunction(u"Unhook", {});
  thing->Click();
  EXPECT_EQ(parser.GetVar(u"hits").AsInteger(), 2);
}

// Three bare types for the next test, registered in an engine of its own so that their names do
// not reach the global one.
class TBase : public TObject {};
class TEarly : public TBase {};
class TLater : public TBase {};

TEST(HostRegistry, AClassTakesTheHandlerItsAncestorHadWhenItWasRegistered) {
  THtScriptParser engine(u"");
  RegisterScriptClass<TBase>(u"TBase", engine).Constructor(u"Create()", [] {
    return std::make_unique<TBase>();
  });
  // Registered while TBase has no handler yet; TLater follows after TBase has gained one. That
  // order is the whole difference between the two classes.
  TScriptClass& early = RegisterScriptClass<TEarly, TBase>(u"TEarly", engine).Class();
  TScriptClass& base =
      RegisterScriptClass<TBase>(u"TBase", engine)
          .Constructor(u"Create(a: integer)", [](int32_t) { return std::make_unique<TBase>(); })
          .Handler([](THtScriptParser&, TObject*, const std::u16string&, TSlot*, int, Variant&) {
            return false;
          })
          .Class();
  TScriptClass& later = RegisterScriptClass<TLater, TBase>(u"TLater", engine).Class();
  EXPECT_EQ(&base, HostClassOf(engine, typeid(TBase))) << "a second registration is the same class";
  // Members are read on demand, so the overloads must be brought in before they are counted. The
  // two registrations of TBase each added a Create, giving 2.
  EnsureHostMembers(base);
  EXPECT_EQ(base.Overloads[u"create"].size(), 2u);
  EXPECT_TRUE(static_cast<bool>(later.InheritedGenericHandler));
  EXPECT_FALSE(static_cast<bool>(early.InheritedGenericHandler));
  // This search climbs the ancestors at the time of the call, so it finds the handler that came
  // too late for the stored copy.
  EXPECT_EQ(FindGenericHandlerClass(engine, &early), &base) << "instances still reach it";
  // Two host types under one name: the later takes the name, the earlier stays reachable.
  TScriptClass& again = RegisterScriptClass<TEarly, TBase>(u"TLater", engine).Class();
  // TEarly already has a class in this engine, so registering it under another name returns that
  // class, and the name TLater stays with its first holder.
  EXPECT_EQ(&again, &early);
  EXPECT_EQ(engine.FindClass(u"TLater"), &later);
  // TTestThing is new to this engine, so it takes the name TBase. The former holder is renamed and
  // can still be found by its C++ type.
  TScriptClass& renamed = RegisterScriptClass<TTestThing>(u"TBase", engine).Class();
  EXPECT_EQ(engine.FindClass(u"tbase"), &renamed);
  EXPECT_EQ(base.Name, u"earlier.TBase");
  EXPECT_EQ(HostClassOf(engine, typeid(TBase)), &base);
  TScriptClass* byName = engine.RegisterClass(u"TByNameOnly");
  EXPECT_NE(FindMethodFor(*byName, u"free", {}, false), nullptr) << "the root's members reach it";
}

class TLazyThing : public TObject {};

// The look-up of "broken", whose declaration does not read, reports it.
void ExpectBrokenReported(const TScriptClass& cls) {
  try {
    FindMethodFor(cls, u"broken", {varInteger}, false);
    FAIL() << "the declaration that cannot be read was not reported";
  } catch (const ScriptException& e) {
    EXPECT_EQ(common::Utf16ToUtf8(e.Message()).rfind("Error registering function Broken(a: ): ", 0),
              0u)
        << common::Utf16ToUtf8(e.Message());
  }
}
// Two C++ types that register under the single script name TLazyShape. Which of them a declaration
// resolved to shows the moment its class names were fixed.
class TLazyShapeA : public TObject {};
class TLazyShapeB : public TObject {};

// Registering a member reads nothing; a look-up by name reads the members of that name, in the
// order registered, each naming the classes there were when it was registered, and reports a
// declaration it cannot read to that look-up only; a look at all of them reads the rest.
TEST(HostRegistry, AClassReadsTheMembersOfANameWhenFirstLookedUpAsTheyWereRegistered) {
  // Declarations name the classes of the global engine, where every host class registers.
  THtScriptParser& engine = GetScriptGlobal();
  auto shapes = [](TLazyThing&, TObject* shape) { return shape; };
  auto number = [](TLazyThing&, int32_t a) { return a; };
  // No TLazyShape exists yet, so Early must resolve to no class, even though two are registered
  // before it is first looked up. Middle is registered after the first and Late after the second.
  TScriptClass& lazy =
      RegisterScriptClass<TLazyThing>(u"TLazyThing", engine)
          .Method(u"Early(a: TLazyShape): TLazyShape", shapes)
          .Method(u"Broken(a: ): integer", number)
          .Method(u"Pick(a: integer): integer", number)
          .Method(u"Pick(a: string): integer", [](TLazyThing&, std::u16string) { return 0; })
          .Method(u"Plain(a: integer): integer", number)
          .SeeOnlyArguments({u"pick", u"plain"})
          .Method(u"Plain(a: string): integer", [](TLazyThing&, std::u16string) { return 1; })
          .Class();
  TScriptClass& shapeA = RegisterScriptClass<TLazyShapeA>(u"TLazyShape", engine).Class();
  RegisterScriptClass<TLazyThing>(u"TLazyThing", engine)
      .Method(u"Middle(a: TLazyShape): TLazyShape", shapes);
  TScriptClass& shapeB = RegisterScriptClass<TLazyShapeB>(u"TLazyShape", engine).Class();
  RegisterScriptClass<TLazyThing>(u"TLazyThing", engine)
      .Method(u"Late(a: TLazyShape): TLazyShape", shapes)
      .Property(
          u"Shape", u"TLazyShape", [](TLazyThing&) -> TObject* { return nullptr; },
          [](TLazyThing&, TObject*) {});
  EXPECT_TRUE(lazy.MembersPending.load()) << "registering read no declaration";
  // Asking for the string overload first must still read both, in the order they were registered.
  const TScriptFunc* byText = FindMethodFor(lazy, u"pick", {varUString}, false);
  const TScriptFunc* byNumber = FindMethodFor(lazy, u"pick", {varInteger}, false);
  ASSERT_TRUE(byText && byNumber);
  EXPECT_EQ(byText->Params[0].ParamType, varUString);
  EXPECT_EQ(byNumber->Params[0].ParamType, varInteger);
  EXPECT_TRUE(byText->SeesOnlyArguments && byNumber->SeesOnlyArguments);
  EXPECT_TRUE(lazy.MembersPending.load()) << "the other names still wait";
  // Looks into the map directly, because a look-up through FindMethodFor would itself read the
  // member.
  EXPECT_EQ(lazy.Methods.count(u"early"), 0u);
  ExpectBrokenReported(lazy);
  EXPECT_EQ(lazy.FindMethod(u"broken"), nullptr) << "reported once";
  const struct {
    const char16_t* Name;
    TScriptClass* Shape;
  } rows[] = {{u"early", nullptr}, {u"middle", &shapeA}, {u"late", &shapeB}, {u"shape", &shapeB}};
  for (const auto& row : rows) {
    SCOPED_TRACE(common::Utf16ToUtf8(row.Name));
    const TScriptFunc* f = FindMethodFor(lazy, row.Name, {}, false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ResultClass, row.Shape);
    // The getter of Shape has no parameters, so only its result class can be compared.
    if (!f->Params.empty()) {
      EXPECT_EQ(f->Params[0].ParamClass, row.Shape);
    }
  }
  // A property's setter is read with it, whichever name is looked up first.
  const THtClassProperty* shape = FindProperty(lazy, u"shape");
  ASSERT_NE(shape, nullptr);
  // A property is stored as two methods, one under its own name and one with __set appended, and
  // the property must point to those same entries.
  EXPECT_EQ(shape->Getter, FindMethodFor(lazy, u"shape", {}, false));
  EXPECT_EQ(shape->Setter, FindMethodFor(lazy, u"shape__set", {varObject}, false));
  // Reads whatever still waits. The unreadable declaration was already reported above, so it does
  // not throw again here.
  EnsureHostMembers(lazy);
  EXPECT_FALSE(lazy.MembersPending.load());
  ASSERT_EQ(lazy.Overloads[u"pick"].size(), 2u);
  EXPECT_EQ(lazy.Overloads[u"pick"][0], byNumber) << "overloads stay in registration order";
  // The mark covers only what was registered above it.
  ASSERT_EQ(lazy.Overloads[u"plain"].size(), 2u);
  EXPECT_TRUE(lazy.Overloads[u"plain"][0]->SeesOnlyArguments);
  EXPECT_FALSE(lazy.Overloads[u"plain"][1]->SeesOnlyArguments);
}

// A parent and child pair: reading ahead names the child alone, and the parent's members must be
// reached through it.
class TAheadThing : public TObject {};
class TAheadChild : public TAheadThing {};

// Reading ahead (a start's preparation reads what its first screen looks up) reads, in the named
// classes and their ancestors, what the first look-up of those names would have read; a
// declaration it cannot read is reported to that look-up, once, also when nothing else of the
// class waits.
TEST(HostRegistry, MembersReadAheadAreWhatTheirFirstLookUpWouldReadWithItsError) {
  THtScriptParser& engine = GetScriptGlobal();
  auto number = [](TAheadThing&, int32_t a) { return a; };
  TScriptClass& ahead =
      RegisterScriptClass<TAheadThing>(u"TAheadThing", engine)
          .Method(u"Pick(a: integer): integer", number)
          .Method(u"Pick(a: string): integer", [](TAheadThing&, std::u16string) { return 0; })
          .Method(u"Broken(a: ): integer", number)
          .Class();
  TScriptClass& child = RegisterScriptClass<TAheadChild, TAheadThing>(u"TAheadChild", engine)
                            .Method(u"Own(a: integer): integer", number)
                            .Class();
  // A class or member name that does not exist is passed over without an error, and so is the
  // unreadable Broken, whose error is kept for later. Own is left out of the names on purpose.
  ReadHostMembersAhead(engine, {u"TAheadChild", u"TNoSuchClass"}, {u"pick", u"broken", u"absent"});
  ASSERT_EQ(ahead.Methods.count(u"pick"), 1u);
  EXPECT_EQ(ahead.Overloads[u"pick"].size(), 2u);
  EXPECT_EQ(ahead.Overloads[u"pick"][0]->Params[0].ParamType, varInteger) << "in their order";
  // Pick is already read, so the stored error of Broken is all that keeps this flag set; it clears
  // once that error has been delivered.
  EXPECT_TRUE(ahead.MembersPending.load()) << "an error waits for its look-up";
  EXPECT_TRUE(child.MembersPending.load()) << "a name not read ahead still waits";
  EXPECT_EQ(child.Methods.count(u"own"), 0u);
  EXPECT_NE(FindMethodFor(ahead, u"pick", {varUString}, false), nullptr);
  ExpectBrokenReported(ahead);
  EXPECT_EQ(FindMethodFor(ahead, u"broken", {varInteger}, false), nullptr) << "reported once";
  EXPECT_FALSE(ahead.MembersPending.load());
}

} // namespace
} // namespace qev::client
