// What the shell's interfaces rely on of the script engine, as they use it: member handlers asked
// before registered members and inherited by the nearest registered class, the arguments of raw
// functions in their order, a constant replaced for every parser made afterwards, and the values
// a routine leaves in its var parameters copied back to the caller.
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

class TAcceptBase : public TObject {
public:
  std::u16string ClassName() const override { return u"TAcceptBase"; }
};
class TAcceptMid : public TAcceptBase {
public:
  std::u16string ClassName() const override { return u"TAcceptMid"; }
};
// Not registered, and answering with its registered ancestor's class name as the shell's
// unregistered interface classes do: scripts see it as that class.
class TAcceptLeaf : public TAcceptMid {};

const bool Registered = [] {
  THtScriptGlobal& g = GetScriptGlobal();
  RegisterScriptClass<TAcceptBase>(u"TAcceptBase", g)
      .Method(u"who(): string", [](TAcceptBase&) { return std::u16string(u"method"); })
      .Method(u"plain(): string", [](TAcceptBase&) { return std::u16string(u"plain method"); })
      .Handler([](THtScriptParser&, TObject*, const std::u16string& member, TSlot*, int count,
                  Variant& result) {
        if (!SameText(member, u"who") && !SameText(member, u"handled"))
          return false;
        result = Variant(u"base handler " + common::Utf8ToUtf16(std::to_string(count)));
        return true;
      });
  RegisterScriptClass<TAcceptMid, TAcceptBase>(u"TAcceptMid", g)
      .Method(u"mid(): string", [](TAcceptMid&) { return std::u16string(u"mid method"); });
  g.RegisterMagic(u"acceptargs", 3, [](THtScriptParser&, TSlot* args, int count, Variant& result) {
    std::u16string text = common::Utf8ToUtf16(std::to_string(count)) + u":";
    for (int i = 0; i < count; ++i)
      text += u" " + args[i].Get().ToText();
    result = Variant(text);
  });
  return true;
}();

std::string EvaluateOn(const std::u16string& expression, TObject* object) {
  THtScriptParser parser(u"");
  parser.SetObj(u"o", object);
  return common::Utf16ToUtf8(parser.Evaluate(expression).ToText());
}

TEST(ScriptServices, HandlersComeFirstAndTheNearestRegisteredClassServesUnregisteredOnes) {
  ASSERT_TRUE(Registered);
  TAcceptBase base;
  TAcceptMid mid;
  TAcceptLeaf leaf;
  struct Case {
    TObject* object;
    const char16_t* expression;
    const char* expected;
  };
  const Case cases[] = {
      {&base, u"o.who()", "base handler 0"}, // the handler before the method of the name
      {&base, u"o.handled(1, 2)", "base handler 2"},
      {&base, u"o.plain()", "plain method"}, // the handler declines: the method
      {&mid, u"o.who()", "base handler 0"},  // inherited by the class without its own
      {&mid, u"o.mid()", "mid method"},
      {&leaf, u"o.who()", "base handler 0"}, // an unregistered class: its nearest registered
      {&leaf, u"o.mid()", "mid method"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EvaluateOn(c.expression, c.object), c.expected) << common::Utf16ToUtf8(c.expression);
}

TEST(ScriptServices, ARawFunctionReadsItsArgumentsInOrderAndRefusesMoreThanItsMaximum) {
  ASSERT_TRUE(Registered);
  THtScriptParser parser(u"");
  EXPECT_EQ(parser.Evaluate(u"acceptargs()").ToText(), u"0:");
  EXPECT_EQ(parser.Evaluate(u"acceptargs('a')").ToText(), u"1: a");
  EXPECT_EQ(parser.Evaluate(u"acceptargs('a', 2, 'c')").ToText(), u"3: a 2 c");
  THtScriptParser tooMany(u"x := acceptargs(1, 2, 3, 4);");
  EXPECT_THROW(
      {
        tooMany.Parse();
        tooMany.Compile();
      },
      ScriptException);
}

TEST(ScriptServices, AReplacedConstantIsSeenByEveryParserMadeAfterwards) {
  THtScriptGlobal& g = GetScriptGlobal();
  g.SetConst(u"_acceptconst", Variant(u"first"));
  THtScriptParser before(u"");
  EXPECT_EQ(before.Evaluate(u"_acceptconst").ToText(), u"first");
  g.SetConst(u"_acceptconst", Variant(u"second"));
  THtScriptParser after(u"");
  EXPECT_EQ(after.Evaluate(u"_acceptconst").ToText(), u"second");
}

TEST(ScriptServices, RunVarFunctionCopiesBackOnlyTheVarParameters) {
  THtScriptParser parser(u"procedure bump(var a: integer; b: integer; var c: string);\n"
                         u"begin a := a + 10; b := b + 10; c := c + '!'; end;\n"
                         u"procedure fail(var a: integer);\n"
                         u"begin a := 5; raise Exception.Create('no'); end;\n");
  parser.Parse();
  parser.Compile();
  std::vector<Variant> args = {Variant(1), Variant(2), Variant(u"x")};
  parser.RunVarFunction(u"bump", args);
  EXPECT_EQ(args[0].AsInteger(), 11);
  EXPECT_EQ(args[1].AsInteger(), 2);
  EXPECT_EQ(args[2].ToText(), u"x!");

  // A plain run leaves the caller's values alone.
  const std::vector<Variant> kept = {Variant(1), Variant(2), Variant(u"x")};
  parser.RunFunction(u"bump", kept);
  EXPECT_EQ(kept[0].AsInteger(), 1);

  // What the routine wrote before it failed reaches the caller too.
  std::vector<Variant> failing = {Variant(0)};
  EXPECT_THROW(parser.RunVarFunction(u"fail", failing), ScriptException);
  EXPECT_EQ(failing[0].AsInteger(), 5);
}

} // namespace
} // namespace qev::client
