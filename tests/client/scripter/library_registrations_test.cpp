// The library is whole: every constant, routine, magic routine and class the library declares is
// registered with the global engine under its name, with the parameter count of its declaration
// and a constructor where the class is made by scripts. A name that is missing would otherwise
// read in a script as a fresh variable holding nothing, and fail far from its cause.
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <vector>

namespace qev::client {
namespace {

struct TDeclared {
  const char16_t* Name;
  int ParamCount; // -1: any number
};

std::string Utf8(std::u16string_view s) {
  return common::Utf16ToUtf8(std::u16string(s));
}

TEST(LibraryRegistrations, EveryDeclaredRoutineIsRegisteredWithItsParameterCount) {
  static const TDeclared routines[] = {
      // The core and the system unit.
      {u"TDateTime", 1},
      {u"double", 1},
      {u"Abs", 1},
      {u"ArcTan", 1},
      {u"Cos", 1},
      {u"Exp", 1},
      {u"Frac", 1},
      {u"Ln", 1},
      {u"Sqrt", 1},
      {u"Sin", 1},
      {u"char", 1},
      {u"Integer", 1},
      {u"Odd", 1},
      {u"Ord", 1},
      {u"Pi", 0},
      {u"Pred", 1},
      {u"ParamCount", 0},
      {u"ParamStr", 1},
      {u"Randomize", 0},
      {u"Random", 1},
      {u"Round", 1},
      {u"Sqr", 1},
      {u"string", 1},
      {u"Succ", 1},
      {u"Swap", 1},
      {u"Sleep", 1},
      {u"Tangent", 1},
      {u"Trunc", 1},
      {u"UTF8Encode", 1},
      {u"UTF8Decode", 1},
      // The utilities.
      {u"Abort", 0},
      {u"AnsiLowerCase", 1},
      {u"AnsiSameStr", 2},
      {u"AnsiSameText", 2},
      {u"AnsiUpperCase", 1},
      {u"AnsiQuotedStr", 1},
      {u"ChangeFileExt", 2},
      {u"CompareText", 2},
      {u"CurrentYear", 0},
      {u"DirectoryExists", 1},
      {u"Date", 0},
      {u"DateToStr", 1},
      {u"DayOfWeek", 1},
      {u"DeleteFile", 1},
      {u"DiskFree", 1},
      {u"EncodeDate", 3},
      {u"EncodeTime", 4},
      {u"FileOpen", 2},
      {u"FileClose", 1},
      {u"ForceDirectories", 1},
      {u"FormatDateTime", 2},
      {u"FormatFloat", 2},
      {u"FloatToStr", 1},
      {u"FloatToStrF", 4},
      {u"IncMonth", 2},
      {u"IntToStr", 1},
      {u"IntToStr64", 1},
      {u"IntToHex", 2},
      {u"Now", 0},
      {u"QuotedStr", 1},
      {u"StrToInt", 1},
      {u"StrToIntDef", 2},
      {u"StrToFloat", 1},
      {u"StrToFloatDef", 2},
      {u"StrToBool", 1},
      {u"StrToTime", 1},
      {u"StrToDate", 1},
      {u"StrToDateTime", 1},
      {u"Trim", 1},
      {u"TrimLeft", 1},
      {u"TrimRight", 1},
      {u"TimetoStr", 1},
      {u"SameStr", 2},
      {u"SameText", 2},
      {u"SplitString", 2},
      // Mathematics and dates.
      {u"Ceil", 1},
      {u"Floor", 1},
      {u"Power", 2},
      {u"Sign", 1},
      {u"RoundTo", 2},
      {u"SimpleRoundTo", 2},
      {u"YearOf", 1},
      {u"MonthOf", 1},
      {u"WeekOf", 1},
      {u"DayOf", 1},
      {u"HourOf", 1},
      {u"MinuteOf", 1},
      {u"SecondOf", 1},
      {u"MillisecondOf", 1},
      {u"StartOfTheYear", 1},
      {u"EndOfTheYear", 1},
      {u"StartOfTheMonth", 1},
      {u"EndOfTheMonth", 1},
      {u"StartOfTheWeek", 1},
      {u"EndOfTheWeek", 1},
      {u"DaysInYear", 1},
      {u"DaysInAYear", 1},
      {u"DaysInMonth", 1},
      {u"DaysInAMonth", 2},
      {u"MonthsBetween", 2},
      // Documents and texts.
      {u"AnsiStartsWith", 2},
      {u"StartsWith", 2},
      {u"AnsiEndsWith", 2},
      {u"EndsWith", 2},
      {u"FindChar", 3},
      {u"BlankString", 1},
      {u"HtEncodeUrl", 1},
      {u"HTMLEncode", 2},
      {u"HTMLEncodeAttr", 2},
      {u"HTMLColortoHex", 1},
      {u"HTMLColortoStr", 1},
      {u"CalcStrCrc32", 1},
      {u"iStrToFloat", 1},
      {u"StrToDateFmt", 2},
      {u"MonthNameEn", 1},
      {u"DayNameEn", 1},
      {u"StringtoBytes", 1},
      {u"Base64DecodetoBytes", 1},
      {u"ObjecttoXML", 4},
      // Routines on the raw argument stack: the count registered (a call may give fewer).
      {u"_createarray", -1},
      {u"MakeArray", -1},
      {u"ReleaseObject", -1},
      {u"JQuery", 2},
      {u"High", 1},
      {u"Length", 1},
      {u"Iif", 3},
      {u"IfThen", 3},
      {u"Decode", -1},
      {u"Delete", 3},
      {u"Insert", 3},
      {u"Inc", -1},
      {u"Dec", -1},
      {u"Assigned", 1},
      {u"InRange", 3},
      {u"Max", 2},
      {u"Min", 2},
      {u"StrIn", -1},
      {u"Format", 2},
      {u"Async", -1},
      {u"ClearInterval", -1},
      {u"ExceptionMessage", 0},
      {u"Eval", 1},
      {u"SetLength", 2},
      {u"FreeAndNil", 1},
  };
  THtScriptGlobal& g = GetScriptGlobal();
  for (const auto& r : routines) {
    SCOPED_TRACE(Utf8(r.Name));
    const TScriptFunc* f = g.FindFunction(r.Name);
    ASSERT_NE(f, nullptr) << "not registered";
    EXPECT_EQ(f->ParamCount, r.ParamCount);
  }
}

TEST(LibraryRegistrations, EveryDeclaredConstantHoldsItsValueAndType) {
  struct TConstant {
    const char16_t* Name;
    TVarType Type;
    const char16_t* Text;
  };
  static const TConstant constants[] = {
      {u"Null", varNull, u""},         {u"MaxInt", varInteger, u"2147483647"},
      {u"MaxWord", varWord, u"65535"}, {u"Pi", varDouble, u"3.14159265358979"},
      {u"ssShift", varByte, u"0"},     {u"ssAlt", varByte, u"1"},
      {u"ssCtrl", varByte, u"2"},      {u"ssLeft", varByte, u"3"},
      {u"ssRight", varByte, u"4"},     {u"ssMiddle", varByte, u"5"},
      {u"ssDouble", varByte, u"6"},    {u"ssTouch", varByte, u"7"},
      {u"ssPen", varByte, u"8"},       {u"ssCommand", varByte, u"9"},
  };
  THtScriptGlobal& g = GetScriptGlobal();
  for (const auto& c : constants) {
    SCOPED_TRACE(Utf8(c.Name));
    const Variant* v = g.FindConst(LowerName(c.Name));
    ASSERT_NE(v, nullptr) << "not registered";
    EXPECT_EQ(v->Type(), c.Type);
    if (!v->IsNull()) {
      EXPECT_EQ(v->ToText(), c.Text);
    }
  }
  for (const char16_t* name : {u"nil", u"MaxCurrency", u"sLineBreak"})
    EXPECT_NE(g.FindConst(LowerName(name)), nullptr) << Utf8(name);
  EXPECT_EQ(g.FindConst(u"nil")->Type(), varObject);
  EXPECT_EQ(g.FindConst(u"maxcurrency")->Type(), varCurrency);
  EXPECT_EQ(g.FindConst(u"slinebreak")->ToText(), u"\r\n");
}

// The constructor a class answers Create with: its own or an ancestor's.
const TScriptFunc* ConstructorOf(const TScriptClass* cls) {
  for (; cls; cls = cls->Parent)
    if (const TScriptFunc* f = cls->FindMethod(u"create"))
      return f;
  return nullptr;
}

TEST(LibraryRegistrations, EveryDeclaredClassHasItsConstructor) {
  static const TDeclared classes[] = {
      {u"TObject", 0},         {u"THtConsole", 0},    {u"ECustomException", 1}, {u"Exception", 1},
      {u"TBits", 0},           {u"TCollection", 1},   {u"TStrings", 0},         {u"TStringList", 0},
      {u"TList", 0},           {u"TComponent", 1},    {u"TIniFile", 1},         {u"TObjectList", 0},
      {u"TObjectStack", 0},    {u"TObjectQueue", 0},  {u"TZipFile", 0},         {u"THtNode", 0},
      {u"THtNodeList", 0},     {u"THtInetClient", 0}, {u"THtXMLNode", 1},       {u"THtmlNode", 0},
      {u"THtScriptParser", 1},
  };
  THtScriptGlobal& g = GetScriptGlobal();
  for (const auto& c : classes) {
    SCOPED_TRACE(Utf8(c.Name));
    const TScriptClass* cls = g.FindClass(c.Name);
    ASSERT_NE(cls, nullptr) << "not registered";
    const TScriptFunc* create = ConstructorOf(cls);
    ASSERT_NE(create, nullptr) << "no constructor";
    EXPECT_EQ(create->ParamCount, c.ParamCount);
  }
  // Static helpers, called on the type name.
  for (const char16_t* helper : {u"TDirectory", u"TPath", u"TFile"})
    EXPECT_NE(g.FindClass(helper), nullptr) << Utf8(helper);
  // Members the declarations name beside the constructors.
  ASSERT_NE(g.FindClass(u"TObject")->FindMethod(u"free"), nullptr);
  EXPECT_TRUE(g.FindClass(u"TObject")->FindMethod(u"free")->IsDestructor);
  ASSERT_NE(g.FindClass(u"TList")->FindMethod(u"addlist"), nullptr);
  EXPECT_EQ(g.FindClass(u"TList")->FindMethod(u"addlist")->ParamCount, 3);
  EXPECT_TRUE(g.FindClass(u"TStrings")->EnumeratorClass) << "for .. in over the strings";
  EXPECT_TRUE(g.FindClass(u"TList")->EnumeratorClass) << "for .. in over the items";
}

// What a script sees when it names each one: never the empty value of an unknown name.
TEST(LibraryRegistrations, ScriptsReadTheNamesAsValues) {
  THtScriptParser p(u"");
  for (const char16_t* name :
       {u"MaxInt", u"Pi", u"ssCommand", u"sLineBreak", u"MaxCurrency", u"zmWrite", u"zcDeflate",
        u"dupError", u"laDestUnique", u"soAllDirectories"}) {
    SCOPED_TRACE(Utf8(name));
    const Variant v = p.Evaluate(name);
    EXPECT_FALSE(v.IsEmptyOrNull());
  }
  EXPECT_EQ(p.Evaluate(u"Pi()").ToText(), u"3.14159265358979");
  EXPECT_EQ(p.Evaluate(u"TStrings.Create().ClassName()").ToText(), u"TStrings");
  EXPECT_EQ(p.Evaluate(u"THtConsole.Create().ClassName()").ToText(), u"THtConsole");
}

// The library is registered when something first needs it; an engine recognises the need by the
// names it looks up. A name the library registers that the engines do not know as its own would
// read as unknown in a script run before anything else named the library.
TEST(LibraryRegistrations, TheLibraryNamesAreExactlyTheNamesItRegisters) {
  THtScriptGlobal global;
  global.RegisterCore();
  auto keys = [](const auto& map) {
    std::set<std::u16string> out;
    for (const auto& [key, value] : map)
      out.insert(key);
    return out;
  };
  // The routines as scripts see them: those of the library that wait to be read included.
  auto routineNames = [&] {
    std::set<std::u16string> out;
    ForEachRoutine(global, [&](std::u16string_view name, TScriptFunc&) { out.emplace(name); });
    return out;
  };
  const auto consts = keys(global.Consts), routines = routineNames(),
             classes = keys(global.Classes);
  EXPECT_FALSE(global.LibraryRegistered());
  global.EnsureLibrary();
  ASSERT_TRUE(global.LibraryRegistered());
  const struct {
    TGlobalName Kind;
    std::set<std::u16string> Core, All;
  } kinds[] = {{TGlobalName::Const, consts, keys(global.Consts)},
               {TGlobalName::Routine, routines, routineNames()},
               {TGlobalName::Class, classes, keys(global.Classes)}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(static_cast<int>(k.Kind));
    std::string added, listed;
    for (const auto& name : k.All)
      if (!k.Core.contains(name))
        added += Utf8(name) + " ";
    const auto names = THtScriptGlobal::LibraryNames(k.Kind);
    for (const auto& name : names)
      listed += Utf8(name) + " ";
    EXPECT_EQ(listed, added);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  }
}

// The library's routines wait with their declarations unread; a look-up that names one reads it
// once, and scripts, hosts and walks of the routines see it as if it had been read at once.
TEST(LibraryRegistrations, ALibraryRoutineIsReadWhenFirstNamed) {
  THtScriptGlobal global;
  global.RegisterCore();
  global.EnsureLibrary();
  const THtWaitingRoutines& waiting = *global.WaitingRoutines;
  for (const char16_t* name : {u"abs", u"cos", u"sin", u"roundto"}) {
    SCOPED_TRACE(Utf8(name));
    EXPECT_EQ(waiting.Find(name)->Read.load(), nullptr) << "registering read it";
  }
  TScriptFunc* abs = global.FindFunction(u"ABS");
  ASSERT_NE(abs, nullptr);
  EXPECT_EQ(abs->Declaration, u"function Abs(X: double): double");
  EXPECT_EQ(abs->ParamCount, 1);
  EXPECT_TRUE(abs->SeesOnlyArguments);
  EXPECT_EQ(global.FindFunction(u"abs"), abs) << "read once";

  THtScriptParser p(u"got := FloatToStr(Abs(-2.5) + RoundTo(1.2345)) + ' ' + IntToStr(Ceil(0.2));");
  p.ScriptGlobal = &global;
  p.Run();
  EXPECT_EQ(p.GetVar(u"got").ToText(), u"3.73 1");

  // A host's routine of a library routine's name is refused at its registration, read or not.
  for (const char16_t* declaration : {u"abs(x: integer): integer", u"Cos(x: integer): integer"}) {
    SCOPED_TRACE(Utf8(declaration));
    try {
      RegisterFunction(global, declaration, [](int32_t x) { return x; });
      ADD_FAILURE() << "a second routine of the name was accepted";
    } catch (const ScriptException& e) {
      EXPECT_EQ(Utf8(e.Message())
                    .rfind("Error registering function " + Utf8(declaration) +
                               ": Duplicate function declaration: ",
                           0),
                0u)
          << Utf8(e.Message());
    }
  }
  EXPECT_EQ(waiting.Find(u"cos")->Read.load(), nullptr);

  // Unregistered, it is gone; a magic routine of its name takes its place.
  EXPECT_TRUE(global.UnregisterFunc(u"Cos"));
  EXPECT_FALSE(global.UnregisterFunc(u"Cos"));
  EXPECT_EQ(global.FindFunction(u"cos"), nullptr);
  global.RegisterMagic(u"Sin", 1,
                       [](THtScriptParser&, TSlot*, int, Variant& r) { r = Variant(int32_t{7}); });
  EXPECT_EQ(global.FindFunction(u"sin")->Declaration, u"");
  int seen = 0;
  ForEachRoutine(global, [&](std::u16string_view name, TScriptFunc&) {
    seen += name == u"sin" || name == u"cos";
  });
  EXPECT_EQ(seen, 1);
}

// A library routine whose declaration does not read is reported to the look-up that first names
// it, which then finds nothing; a second registration of a name is refused at once.
TEST(LibraryRegistrations, ALibraryRoutineThatDoesNotReadIsReportedToItsFirstLookUp) {
  THtScriptGlobal global;
  global.RegisterCore();
  global.WaitingRoutines =
      std::make_unique<THtWaitingRoutines>(THtScriptGlobal::LibraryNames(TGlobalName::Routine));
  RegisterLibraryFunction(global, u"Abs(X: ): double", [](double x) { return x; });
  RegisterLibraryFunction(global, u"Cos(X: double): double", [](double x) { return x; });
  EXPECT_THROW(
      RegisterLibraryFunction(global, u"cos(X: double): double", [](double x) { return x; }),
      ScriptException);
  // A name the library does not list is registered at once.
  RegisterLibraryFunction(global, u"NotListed(a: integer): integer", [](int32_t a) { return a; });
  EXPECT_EQ(global.Procedures.count(u"notlisted"), 1u);
  try {
    global.FindFunction(u"abs");
    ADD_FAILURE() << "the declaration that does not read was not reported";
  } catch (const ScriptException& e) {
    EXPECT_EQ(Utf8(e.Message()).rfind("Error registering function Abs(X: ): double: ", 0), 0u)
        << Utf8(e.Message());
  }
  EXPECT_EQ(global.FindFunction(u"abs"), nullptr);
  EXPECT_NE(global.FindFunction(u"cos"), nullptr);
}

// An engine whose script names nothing of the library runs without it; the first name of each
// kind, or an object of a library class, brings it in before the name is read.
TEST(LibraryRegistrations, AnEngineHasTheLibraryRegisteredWhenItFirstNamesIt) {
  const struct {
    const char16_t* Script;
    bool Needed;
    const char16_t* Value; // of got after the run
  } cases[] = {
      {u"got := 1 + 2; console.log(got);", false, u"3"},
      {u"function F(a: integer): integer; begin result := a * 2; end; got := F(4);", false, u"8"},
      {u"got := MaxInt;", true, u"2147483647"},
      {u"got := IntToStr(12) + 'a';", true, u"12a"},
      // A class named only as a type.
      {u"function G(): integer; var l: TStringList; begin result := 5; end; got := G();", true,
       u"5"},
      {u"got := TStringList.Create().ClassName();", true, u"TStringList"},
      {u"got := scripter.ClassName();", false, u"THtScriptParser"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Script));
    THtScriptGlobal global;
    global.RegisterCore();
    THtScriptParser p(c.Script);
    p.ScriptGlobal = &global;
    p.Compile();
    p.Run();
    EXPECT_EQ(global.LibraryRegistered(), c.Needed);
    EXPECT_EQ(p.GetVar(u"got").ToText(), c.Value);
  }
}

// A host's registrations wait with the library for the global's first use. Their names are not
// known before they run, so a look-up of any name brings the library and then them in, in their
// order; one that fails keeps none of the later ones out, and one made once the library is there
// runs at once.
TEST(LibraryRegistrations, AHostsRegistrationsRunAfterTheLibraryAtTheFirstLookUp) {
  THtScriptGlobal global;
  global.RegisterCore();
  std::vector<std::string> ran;
  global.RegisterOnFirstUse([&](THtScriptGlobal& g) {
    ran.push_back(g.FindFunction(u"inttostr") ? "first, after the library" : "first, alone");
    RegisterFunction(g, u"HostTwice(a: integer): integer", [](int32_t a) { return a * 2; });
  });
  global.RegisterOnFirstUse([&](THtScriptGlobal&) {
    ran.push_back("failing");
    throw std::runtime_error("a declaration that does not read");
  });
  global.RegisterOnFirstUse([&](THtScriptGlobal& g) {
    ran.push_back("third");
    g.RegisterConst(u"HostConst", Variant(int32_t{5}));
  });
  EXPECT_TRUE(ran.empty());
  EXPECT_FALSE(global.LibraryRegistered());

  THtScriptParser p(u"got := HostTwice(HostConst);");
  p.ScriptGlobal = &global;
  p.Compile();
  p.Run();
  EXPECT_EQ(p.GetVar(u"got").ToText(), u"10");
  EXPECT_TRUE(global.LibraryRegistered());
  EXPECT_EQ(ran, (std::vector<std::string>{"first, after the library", "failing", "third"}));

  global.RegisterOnFirstUse([&](THtScriptGlobal&) { ran.push_back("late"); });
  EXPECT_EQ(ran.back(), "late");
}

} // namespace
} // namespace qev::client
