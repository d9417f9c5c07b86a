// How hosts declare themselves to scripts: Pascal-style declaration headers, and the handler
// convention (instance, class, upper-case member name, parameters in declaration order with
// defaults filled in, var parameters written back, NAME.GET and NAME.SET for indexed properties).
#include "tests/extension/script/script_fixture.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace qev::ext::script::testing {
namespace {

// Checks how host declarations become callable script names. ParseDeclaration turns one
// Pascal-style header into a Signature, a Library gathers methods, classes, properties, constants
// and types, and an Engine that has been given the library compiles and runs script text whose
// calls reach the handlers as Call objects. A library has to be added before the program that uses
// its names is compiled. Handlers leave their evidence in a local vector or in the fixture host's
// transcript, so an expected list or string fixes both the content and the order of the calls.
TEST(Declarations, ParseEveryFormTheBindingsUse) {
  Signature sig;
  std::string error;
  ASSERT_TRUE(ParseDeclaration("Procedure lang(const ident : string; const gender: TGender = "
                               "g_male; const numdecl : longint = lang_no_numeric; const flag : "
                               "boolean = false);",
                               sig, error))
      << error;
  EXPECT_EQ(sig.name, "lang");
  EXPECT_FALSE(sig.isFunction);
  ASSERT_EQ(sig.params.size(), 4u);
  EXPECT_EQ(sig.params[1].typeName, "TGender");
  // A default written as a name is not resolved while parsing. It is kept in upper case, so g_male
  // becomes G_MALE, and neither TGender nor the constant has to be known here.
  EXPECT_EQ(sig.params[1].defaultName, "G_MALE");
  EXPECT_EQ(sig.params[2].kind, TypeKind::Int);
  EXPECT_EQ(sig.params[2].defaultName, "LANG_NO_NUMERIC");
  EXPECT_EQ(sig.params[3].defaultValue.kind, Literal::Kind::Bool);

  ASSERT_TRUE(ParseDeclaration("function Explode(const separator, s: String; limit  : integer = "
                               "0): Array Of String;",
                               sig, error));
  // The same sig is filled again, so a parse must drop what the previous one left: 3 parameters,
  // not the 4 of lang plus 3. Names that share one type become separate parameters, each with that
  // type.
  EXPECT_EQ(sig.params.size(), 3u);
  EXPECT_EQ(sig.params[1].name, "s");
  EXPECT_EQ(sig.params[1].kind, TypeKind::String);
  EXPECT_EQ(sig.resultKind, TypeKind::Array);
  EXPECT_TRUE(sig.isFunction);

  ASSERT_TRUE(ParseDeclaration("PROCEDURE DecodeTime(Time: TDateTime; VAR Hour, Min, Sec, MSec: "
                               "Word)",
                               sig, error));
  EXPECT_EQ(sig.params.size(), 5u);
  EXPECT_FALSE(sig.params[0].byRef);
  // VAR holds for the whole group of names up to the closing parenthesis, so MSec at index 4 is by
  // reference just as Hour is, while Time in the group before it is not.
  EXPECT_TRUE(sig.params[4].byRef);
  EXPECT_EQ(sig.params[0].kind, TypeKind::Double);

  ASSERT_TRUE(ParseDeclaration("Constructor Create(aName : string = ''; aOnOK: TEvent = nil);", sig,
                               error));
  EXPECT_TRUE(sig.isConstructor);
  EXPECT_EQ(sig.params[0].defaultValue.kind, Literal::Kind::String);
  // nil has no literal kind of its own. It is held as an Int, which is also why a script's nil
  // reaches an event handler as 0 in the tests below.
  EXPECT_EQ(sig.params[1].defaultValue.kind, Literal::Kind::Int);

  ASSERT_TRUE(ParseDeclaration("function get(const ident : string; const numdecl : longint = "
                               "-2147483648) : String;",
                               sig, error));
  // The sign has to be taken as part of the default. The lowest 32-bit value is the edge case,
  // since 2147483648 without its sign no longer fits a 32-bit int.
  EXPECT_EQ(sig.params[1].defaultValue.i, -2147483648LL);
  // Parentheses and the closing semicolon may both be missing. The empty list also shows that the
  // two parameters of the previous parse are gone.
  ASSERT_TRUE(ParseDeclaration("function Pi: Extended", sig, error));
  EXPECT_TRUE(sig.params.empty());
  ASSERT_TRUE(ParseDeclaration("function addListBox(aName : string = ''; aItems : array of string "
                               "= nil; aItemIndex : integer = -1; aOnChanged : TEvent = nil) : "
                               "TListBox;",
                               sig, error));
  // A type of several words stays one type name, and the default after it is still found.
  EXPECT_EQ(sig.params[1].typeName, "array of string");
  EXPECT_EQ(sig.resultType, "TListBox");
  ASSERT_TRUE(ParseDeclaration("procedure x(s: string = 'it''s')", sig, error));
  // Inside a Pascal text a doubled quote stands for one quote and does not end the literal.
  EXPECT_EQ(sig.params[0].defaultValue.s, "it's");
}

// TInt and THandle appear in host declarations only: their arguments and results cross as
// integers, while a script cannot name them as types.
TEST(Declarations, HostOnlyTypeNamesCrossAsIntegersAndStayHiddenFromScripts) {
  Signature sig;
  std::string error;
  ASSERT_TRUE(
      ParseDeclaration("function getNoteName(pitch: TInt; chan: tint=0): THandle;", sig, error))
      << error;
  EXPECT_EQ(sig.params[0].kind, TypeKind::Int);
  EXPECT_EQ(sig.params[1].kind, TypeKind::Int);
  EXPECT_EQ(sig.resultKind, TypeKind::Int);

  std::vector<std::string> seen;
  auto lib = std::make_shared<Library>();
  // Records the kind number and the text of the argument as the handler sees it, then answers with
  // a text although a THandle is declared, so that the conversion of arguments and of results is
  // tested in one program.
  lib->AddMethod("function twice(n: TInt): THandle;", [&seen](Call& c) {
    seen.push_back(std::to_string(static_cast<int>(c.params[0].Kind())) + ":" +
                   c.params[0].ToString());
    c.result = Value("84");
  });
  Engine engine;
  engine.AddLibrary(lib);
  ASSERT_TRUE(engine.Compile("{ variant r = twice(\"42\"); twice(r + 1); }"))
      << engine.ErrorMessage();
  ASSERT_TRUE(engine.Run()) << engine.ErrorMessage();
  const std::string asInt = std::to_string(static_cast<int>(ValueKind::Int));
  // The text "42" arrives as the integer 42. The result "84" takes part in r + 1 as a number, so
  // the second call receives the integer 85.
  EXPECT_EQ(seen, (std::vector<std::string>{asInt + ":42", asInt + ":85"}));
  // The names are refused both as the type of a variable and as the result type of a routine,
  // although the library that uses them in a declaration is still added to this engine.
  for (const char* program : {"{ TInt n = 1; }", "{ THandle h = 1; }", "TInt f() { return 1; }"}) {
    EXPECT_FALSE(engine.Compile(program)) << program;
  }
}

TEST(Declarations, MalformedOnesAreReportedAndLeftOut) {
  const char* bad[] = {"",
                       "func f;",
                       "function (a: integer)",
                       "procedure f(a: integer",
                       "procedure f(a: ; b: integer)",
                       "procedure f(a = )",
                       "function f: ;",
                       "procedure f(a: integer) extra"};
  for (const char* text : bad) {
    Signature sig;
    std::string error;
    // A failed parse must give a reason as well as false, because the text in error is all a host
    // has to find the bad declaration.
    EXPECT_FALSE(ParseDeclaration(text, sig, error)) << text;
    EXPECT_FALSE(error.empty());
  }
  Library lib;
  // The null handler does no harm here: the declaration is refused, so no entry is made that could
  // call it.
  EXPECT_FALSE(lib.AddMethod("procedure broken(", nullptr));
  lib.AddClass("TThing", "TObject").AddMethod("function (", nullptr);
  // A class reports into the list of the library it belongs to, which gives one error from the
  // library's own method and one from TThing.
  EXPECT_EQ(lib.Errors().size(), 2u);
  // Functions are looked up by their upper-case name. Finding nothing shows that the refused
  // declaration left no partial entry behind.
  EXPECT_EQ(lib.FindFunction("BROKEN"), nullptr);
}

// Records every call a handler receives.
struct Recorder {
  std::vector<std::string> calls;
  // The handler keeps a pointer to this Recorder, so the Recorder must stay in place and outlive
  // each engine that may call it.
  Handler Record() {
    return [this](Call& c) {
      // Builds NAME(obj or nil,class,arguments). A call without arguments ends right after the
      // class name, as in VALUE(obj,TBase).
      std::string line = c.name + "(" + (c.instance ? "obj" : "nil") + "," +
                         (c.cls ? c.cls->Name() : std::string("-"));
      for (const Value& p : c.params)
        line += "," + p.ToString();
      calls.push_back(line + ")");
      // The exchange comes after the line is recorded, so the log shows the arguments as they
      // arrived, while the script's variables receive them exchanged.
      if (c.name == "SWAP") {
        std::swap(c.params[0], c.params[1]);
        c.result = Value("swapped");
      }
      // The getter and the setter of a plain property are both called as VALUE, without a suffix.
      // Only the parameters tell them apart: none for reading, the new value for writing.
      if (c.name == "VALUE")
        c.result = Value(int64_t{7});
    };
  }
};

TEST(Handlers, ReceiveInstanceClassUpperNameAndFilledDefaults) {
  Recorder rec;
  auto lib = std::make_shared<Library>();
  lib->AddEnum("TMode", "mdOne,mdTwo,mdThree");
  // The Greet declaration below names this constant as its default, so a call that leaves n out
  // must deliver 3 and not the name.
  lib->AddConst("DefaultCount", "integer", Value(int64_t{3}));
  ClassDef& base = lib->AddClass("TBase", "TObject");
  base.AddMethod("procedure Greet(who: string = 'you'; mode: TMode = mdThree; n: integer = "
                 "DefaultCount);",
                 rec.Record());
  base.AddProperty("Value", "integer", rec.Record(), rec.Record());
  // The parent is given in lower case on purpose: class names match whatever their case, and
  // without that match Greet and Value would not be found on a TDerived.
  ClassDef& derived = lib->AddClass("TDerived", "tbase");
  derived.AddMethod("function Swap(var a: string; var b: string): string", rec.Record());
  derived.AddIndexProperty("Cell", "Integer, String", "Variant", rec.Record());
  derived.AddEvent("onDone", "TNotifyEvent", rec.Record());
  // The address of rec only serves as an instance that is not null. The handlers test c.instance
  // and never use what it points to.
  lib->AddObject("thing", &rec, "TDerived");

  Engine engine;
  engine.AddLibrary(lib);
  ASSERT_TRUE(engine.Compile("void handler() { }\n{ thing.greet(); thing.GREET(\"me\", mdOne); "
                             "string a = \"1\"; string b = \"2\"; string r = thing.Swap(a, b); "
                             "thing.Greet(a + b + r); thing.Value = thing.value + 1; "
                             "thing.cell[2, \"x\"] = thing.Cell[1, \"y\"]; "
                             "thing.onDone = &handler; thing.onDone = nil; }"))
      << engine.ErrorMessage();
  ASSERT_TRUE(engine.Run()) << engine.ErrorMessage();
  // Inherited members report TBase, the class that declares them, though thing is a TDerived.
  // After Swap a is "2", b is "1" and r is "swapped", which joins to 21swapped. The getter gives
  // 7, so the setter receives 8. In the cell assignment the right side is read first, and as the
  // recorder sets no result for it, the setter's last argument is an empty text. An event receives
  // the routine's name, or 0 for nil.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{
                           "GREET(obj,TBase,you,2,3)",
                           "GREET(obj,TBase,me,0,3)",
                           "SWAP(obj,TDerived,1,2)",
                           "GREET(obj,TBase,21swapped,2,3)",
                           "VALUE(obj,TBase)",
                           "VALUE(obj,TBase,8)",
                           "CELL.GET(obj,TDerived,1,y)",
                           "CELL.SET(obj,TDerived,2,x,)",
                           "ONDONE.SET(obj,TDerived,handler)",
                           "ONDONE.SET(obj,TDerived,0)",
                       }));
}

TEST(Handlers, StaticClassesAndConstructorsHaveNoInstance) {
  Recorder rec;
  auto lib = std::make_shared<Library>();
  ClassDef& cls = lib->AddClass("TMaker", "TObject");
  // An inherited constructor receives the class the script named, so new TSubMaker reports
  // TSubMaker. This differs from an inherited method, which reports the class that declares it.
  // The handler must pass c.cls on to the new object, or the object would have the wrong class.
  cls.AddConstructor("constructor Create(aName: string = 'made')", [&rec](Call& c) {
    rec.calls.push_back("CREATE " + c.params[0].ToString() + " " + c.cls->Name() +
                        (c.instance ? " instance" : ""));
    c.result = Value::Object(&rec, c.cls);
  });
  lib->AddClass("TSubMaker", "TMaker");
  lib->AddClass("MidiEditor", "TObject").AddMethod("procedure Ping;", rec.Record());
  Engine engine;
  engine.AddLibrary(lib);
  // Create and Ping are also called without parentheses, which must still run them and fill in the
  // default 'made'. The lower-case midieditor is reported under its registered spelling.
  ASSERT_TRUE(engine.Compile("{ variant a = new TSubMaker(\"x\"); variant b = TMaker.Create; "
                             "MidiEditor.Ping; midieditor.ping(); }"))
      << engine.ErrorMessage();
  ASSERT_TRUE(engine.Run()) << engine.ErrorMessage();
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"CREATE x TSubMaker", "CREATE made TMaker",
                                                 "PING(nil,MidiEditor)", "PING(nil,MidiEditor)"}));
}

TEST(Handlers, HostMayExtendTheEnginesStringList) {
  auto lib = std::make_shared<Library>();
  // TStrings is a class of the engine itself, so it is extended rather than added. What is
  // declared on it here is then used through TStringList variables.
  ClassDef& ext = lib->ExtendClass("TStrings");
  ext.AddMethod("procedure addStrings(s : TStrings);", [](Call& c) {
    // The instance comes as a bare pointer, while AsStrings works on a Value, so the pointer is
    // first wrapped together with the engine's string list class.
    ScriptStrings* self = AsStrings(
        Value::Managed(static_cast<ManagedObject*>(c.instance), c.engine.StringListClass()));
    ScriptStrings* other = AsStrings(c.params[0]);
    if (self && other)
      for (const auto& line : other->Lines())
        self->Add(line.text);
  });
  ext.AddIndexProperty("ValueFromIndex", "Integer", "String", [](Call& c) {
    ScriptStrings* self = AsStrings(
        Value::Managed(static_cast<ManagedObject*>(c.instance), c.engine.StringListClass()));
    std::string line = self->Lines().at(static_cast<size_t>(c.params[0].ToInt())).text;
    // Takes what follows the first equals sign, so "a=1" gives "1". Without one, find returns
    // npos, adding 1 wraps to 0 and the whole line is returned.
    c.result = Value(line.substr(line.find('=') + 1));
  });
  // The engine keeps a pointer to the host, so the host is declared first and is destroyed last.
  FakeHost host;
  auto engine = MakeEngine(host);
  engine->AddLibrary(lib);
  // The single line of a is appended twice, which gives a count of 2 and shows that the engine's
  // own Add and Count still work beside the added members.
  EXPECT_EQ(RunScript(*engine, "{ TStringList a = new TStringList; a.Add(\"a=1\"); "
                               "TStringList b = new TStringList; b.addStrings(a); b.addStrings(a); "
                               "print(b.Count); print(b.ValueFromIndex[0]); }"),
            "2\n1\n");
}

TEST(Handlers, HostMadeStringListsReachScripts) {
  FakeHost host;
  auto engine = MakeEngine(host);
  // Own() is the library of this one engine, so the function can be added after MakeEngine, as
  // long as that happens before the program is compiled.
  engine->Own().AddMethod("function names: TStrings;", [](Call& c) {
    Value list = NewStringList(c.engine);
    AsStrings(list)->Add("first");
    AsStrings(list)->Add("second");
    c.result = list;
  });
  // Indexes start at 0, so s[1] is the second line. Text ends every line with CR LF, the last one
  // too, and print adds its own LF after that.
  EXPECT_EQ(RunScript(*engine, "{ TStrings s = names(); print(s.Count); print(s[1]); "
                               "print(s.Text); }"),
            "2\nsecond\nfirst\r\nsecond\r\n\n");
}

TEST(Handlers, GlobalKindsTellRoutinesFromEverythingElse) {
  FakeHost host;
  auto engine = MakeEngine(host);
  // The program is only compiled, not run: the kinds of its globals are known from compiling
  // alone.
  ASSERT_TRUE(engine->Compile("#define ver \"1\"\nint counter;\nvoid proc() { }\n{ }"));
  EXPECT_EQ(engine->FindGlobal("PROC"), GlobalKind::Routine);
  EXPECT_TRUE(engine->IsRoutine("proc"));
  EXPECT_EQ(engine->FindGlobal("counter"), GlobalKind::Variable);
  EXPECT_EQ(engine->FindGlobal("ver"), GlobalKind::Define);
  EXPECT_EQ(engine->FindGlobal("sectionMain"), GlobalKind::Object);
  EXPECT_EQ(engine->FindGlobal("print"), GlobalKind::HostFunction);
  EXPECT_EQ(engine->FindGlobal("say"), GlobalKind::Class);
  EXPECT_EQ(engine->FindGlobal("g_female"), GlobalKind::Constant);
  EXPECT_EQ(engine->FindGlobal("nothing"), GlobalKind::None);
  EXPECT_FALSE(engine->IsRoutine("sectionMain"));
  // The lookup ignores case, but the name handed back is spelled as the script declared it.
  EXPECT_EQ(engine->RoutineName(engine->FindRoutine("PROC")), "proc");
  EXPECT_TRUE(engine->GetValue("nothing").IsEmpty());
}

TEST(Handlers, EnumerationsSetsAndAliasesDeclareTypesAndConstants) {
  auto lib = std::make_shared<Library>();
  // Members of a set are single bits, 1, 2, 4 and so on, so MK_ALT | MK_SHIFT is 1 + 4 = 5. The
  // members of a plain enumeration count from 0, which makes g_neuter 2.
  lib->AddEnumSet("TModKey", "MK_ALT,MK_CONTROL,MK_SHIFT,MK_WIN");
  lib->AddType("TEvent", TypeKind::Variant);
  lib->AddType("QWord", TypeKind::Int);
  FakeHost host;
  auto engine = MakeEngine(host);
  engine->AddLibrary(lib);
  // An alias converts like the kind behind it: QWord turns "12" into a number, so adding 1 gives
  // 13, while the variant TEvent keeps the routine and prints its name.
  EXPECT_EQ(RunScript(*engine, "void p() { }\n{ TModKey m = MK_ALT | MK_SHIFT; print(m); "
                               "TEvent e = &p; print(e); QWord q = \"12\"; print(q + 1); "
                               "TGender g = g_neuter; print(g); }"),
            "5\np\n13\n2\n");
}

TEST(Handlers, HandlersMayCallBackIntoTheRunningProgram) {
  FakeHost host;
  auto engine = MakeEngine(host);
  engine->Own().AddMethod("function run(name: string; v: integer): variant", [](Call& c) {
    Value args[1] = {c.params[1]};
    Value result;
    // A script exception inside the called routine comes back as false, with its text in
    // ErrorMessage. It does not end the program that made the call.
    if (!c.engine.CallRoutine(c.engine.FindRoutine(c.params[0].ToString()), args, &result))
      result = Value("failed: " + c.engine.ErrorMessage());
    c.result = result;
  });
  engine->Own().AddMethod("function reload: string", [](Call& c) {
    // Loading is refused while a program runs. The refusal must leave that program untouched, as
    // the print after it and the check for twice at the end show.
    c.result = Value(c.engine.Load("x") ? "loaded" : c.engine.ErrorMessage());
  });
  // run("twice", 4) enters twice, which calls run again for plusOne: 4 + 1 = 5, times 2 is 10, so
  // calls from handlers may nest.
  EXPECT_EQ(RunScript(*engine, "int twice(int x) { return run(\"plusOne\", x) * 2; }\n"
                               "int plusOne(int x) { if (x < 0) RaiseException(\"negative\"); "
                               "return x + 1; }\n"
                               "{ print(run(\"twice\", 4)); print(run(\"plusOne\", -1)); "
                               "print(reload()); print(\"still running\"); }"),
            "10\nfailed: negative\nA program cannot be loaded while the engine runs one\n"
            "still running\n");
  EXPECT_TRUE(engine->IsRoutine("twice"));
}

TEST(Handlers, IncludeFoldersServeUnitsWithoutAHandler) {
  // The random suffix keeps test runs that happen at the same time out of each other's folder.
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("qev_script_units_" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder);
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the engine looks for it. The script names the unit without the .qev ending.
  std::ofstream(folder / "helpers.qev") << "string helper() { return \"from the folder\"; }";
  FakeHost host;
  auto engine = MakeEngine(host);
  engine->IncludeFolders().push_back(folder.string());
  EXPECT_EQ(RunScript(*engine, "#include \"helpers\"\n{ print(helper()); }"), "from the folder\n");
  EXPECT_EQ(RunScript(*engine, "#include \"missing\"\n{ }"),
            "ERROR: Unit not found: missing (line 1)");
  // The checks above use EXPECT, which does not leave the test when it fails, so the folder is
  // removed in that case too.
  std::filesystem::remove_all(folder);
}

TEST(Handlers, EventAdaptersReadParametersBackByPosition) {
  FakeHost host;
  auto engine = MakeEngine(host);
  ASSERT_TRUE(
      engine->Compile("void fmt(TObject sender, string valStr) { valStr = valStr + \"%\"; }\n"
                      "void key(TObject sender, int key, bool alt, bool shift, bool ctrl) "
                      "{ if (shift) key = 0; else key = key + 65536; }\n{ }") &&
      engine->Run());
  EventAdapter format(*engine, engine->FindRoutine("fmt"));
  // The script does not declare valStr as var, yet the value the routine leaves in it is copied
  // back to the same position, turning "50" into "50%".
  Value formatArgs[2] = {Value(int64_t{0}), Value("50")};
  ASSERT_TRUE(format.Invoke(formatArgs));
  EXPECT_EQ(formatArgs[1].ToString(), "50%");
  EventAdapter keys(*engine, engine->FindRoutine("key"));
  // The order is sender, key, alt, shift, ctrl. The fourth entry is shift, so the routine sets the
  // key to 0.
  Value shifted[5] = {Value(int64_t{0}), Value(int64_t{65}), Value(false), Value(true),
                      Value(false)};
  ASSERT_TRUE(keys.Invoke(shifted));
  EXPECT_EQ(shifted[1].ToInt(), 0);
  // No modifier is set, so the routine adds 65536 to 65, and the low 16 bits of 65601 are 65
  // again.
  Value plain[5] = {Value(int64_t{0}), Value(int64_t{65}), Value(false), Value(false),
                    Value(false)};
  ASSERT_TRUE(keys.Invoke(plain));
  EXPECT_EQ(plain[1].ToInt(), 65601); // the host's adapter keeps the low 16 bits
}

// A var parameter is the variable for the length of the call, also when the handler changes a
// text in place or fails: another variable holding the same text keeps its own, the same variable
// passed twice is read as it was, a failure keeps what the handler left in the parameter (and the
// variable's value when it left nothing), and globals are read as they were while the call runs.
// Calls that give every argument in its kind take a short way; a default or a conversion, the
// general one: both are tried.
TEST(Handlers, VarParametersAreTheVariablesForTheCall) {
  FakeHost host;
  auto engine = MakeEngine(host);
  Library& own = engine->Own();
  own.AddMethod("procedure grow(var s: String; tail: String)",
                [](Call& c) { c.params[0].AppendText(c.params[1].RawString()); });
  // A call that leaves times out, or gives it as the text "2", takes the general way, and one with
  // an integer the short way. In each case the marks added before the exception must stay in the
  // variable.
  own.AddMethod("procedure growThenFail(var s: String; times: Integer = 1)", [](Call& c) {
    for (int64_t i = 0; i < c.params[1].ToInt(); ++i)
      c.params[0].AppendText("!");
    throw ScriptError("failed after growing");
  });
  own.AddMethod("procedure failAtOnce(var s: Variant; n: Integer = 0)",
                [](Call&) { throw ScriptError("failed at once"); });
  // Replaces the whole value with a number. The script passes a string variable, which stays a
  // text, so u + 1 joins to 71 and does not add up to 8.
  own.AddMethod("procedure replace(var s: Variant)", [](Call& c) { c.params[0] = Value(7); });
  // The parameter already holds "glob+" when the global is read, but the global still gives
  // "glob". The new text arrives in g once the call is over.
  own.AddMethod("function readGlobal(var s: String): String", [](Call& c) {
    c.params[0].AppendText("+");
    c.result = Value(c.engine.GetValue("G").ToString());
  });
  // grow(s, s) doubles abc and grow(s, 1) adds the number as text: abcabc1. Insert puts that whole
  // text before the second character, and Delete removes the first 10 of the 14 characters,
  // leaving abc1. The three growThenFail calls add 1, 1 and 2 marks. failAtOnce changes nothing,
  // so v keeps its text and w its two elements.
  EXPECT_EQ(RunScript(*engine,
                      "string g = \"glob\";\n"
                      "{ string s = \"ab\"; string t = s; grow(s, \"c\"); print(s); print(t); "
                      "grow(s, s); grow(s, 1); print(s); Insert(s, s, 2); print(s); "
                      "Delete(s, 1, 10); print(s); "
                      "try { growThenFail(s, 1); } catch { print(ExceptionMessage); } "
                      "try { growThenFail(s); } catch { } try { growThenFail(s, \"2\"); } "
                      "catch { } print(s); variant v = s; try { failAtOnce(v); } catch { "
                      "print(ExceptionMessage); } try { failAtOnce(v, 0); } catch { } print(v); "
                      "string u = s; replace(u); print(u + 1); array a = [1, 2]; variant w = a; "
                      "try { failAtOnce(w); } catch { } try { failAtOnce(w, 0); } catch { } "
                      "print(Length(w)); print(readGlobal(g)); print(g); }"),
            "abc\nab\nabcabc1\naabcabc1bcabc1\nabc1\nfailed after growing\nabc1!!!!\n"
            "failed at once\nabc1!!!!\n71\n2\nglob\nglob+\n");
}

} // namespace
} // namespace qev::ext::script::testing
