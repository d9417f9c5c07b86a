// Script units (lines, code marks, breakpoints) and the visualizers a debugger would show.
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

// Checks how a script unit splits its text into lines and keeps code marks and breakpoints, and
// what HTML the visualizers write for values. Code marks are read after the script was parsed, and
// object values come from scripts that were run first. The object visualizer tests share a fixture
// whose script creates one variable for each case. The last test feeds the parser units through a
// hook until it refuses to go deeper.
TEST(ScriptUnit, CountsLinesLikeTheTokenizer) {
  THtScriptUnit unit(u"u", u"a\r\nb\rc\nd");
  EXPECT_EQ(unit.GetLine(0), u"a");
  EXPECT_EQ(unit.GetLine(1), u"b");
  EXPECT_EQ(unit.GetLine(2), u"c");
  EXPECT_EQ(unit.GetLine(3), u"d");
  // An index behind the last line or below zero gives an empty text instead of an error.
  EXPECT_EQ(unit.GetLine(4), u"");
  EXPECT_EQ(unit.GetLine(-1), u"");
}

TEST(ScriptUnit, TakesBreakpointsOnlyOnCode) {
  THtScriptParser p(u"x := 1;\n\ny := 2;");
  // Parsing has to come first, as the marks tested below tell which lines hold code. Lines count
  // from 0: statements stand on 0 and 2, and 1 is blank.
  p.Parse();
  THtScriptUnit& unit = *p.MainUnit;
  EXPECT_TRUE(unit.HasCodeAt(0));
  EXPECT_FALSE(unit.HasCodeAt(1));
  EXPECT_TRUE(unit.HasCodeAt(2));
  EXPECT_EQ(unit.AddBreakPoint(1, 0, {}), nullptr);
  // Fatal on failure, because the breakpoint is dereferenced further down.
  ASSERT_NE(unit.AddBreakPoint(2, 3, u"y > 1"), nullptr);
  EXPECT_EQ(unit.AddBreakPoint(2, 0, {}), nullptr) << "one breakpoint per line";
  EXPECT_EQ(unit.GetBreakpointAt(2)->PassCount, 3);
  // A line with code alone reads 1, and one with code and a breakpoint reads 3.
  auto marks = unit.GetLinesAttributes();
  EXPECT_EQ(marks[0], 1);
  EXPECT_EQ(marks[2], 3);
  unit.ToggleBreakpoint(2);
  EXPECT_FALSE(unit.HasBreakpointAt(2));
  unit.ToggleBreakpoint(0);
  EXPECT_EQ(unit.BreakpointCount(), 1);
}

TEST(Visualizers, ShowValuesByTheirKind) {
  TExVariable flag(u"Flag");
  flag.FValue = Variant(true);
  ASSERT_NE(GetVariableVisualizer(flag), nullptr);
  EXPECT_NE(GetVariableVisualizer(flag)->GetVariableValue(flag, 0).find(u"checked"),
            std::u16string::npos);
  TExVariable colour(u"c");
  colour.FValue = Variant(int32_t{0x0000FF}); // red, stored blue-green-red
  // The variable holds a plain integer, which says nothing of a colour, so the visualizer is asked
  // for by type name.
  EXPECT_NE(GetTypeVisualizer(u"TColor")->GetVariableValue(colour, 0).find(u"$FF0000"),
            std::u16string::npos);
  TExVariable text(u"<b>");
  text.FValue = Variant(u"a&b");
  // The base class is usable by itself: it writes the name in bold, then the value, with markup
  // characters of both encoded.
  THtScriptDebuggerVisualizer base;
  EXPECT_EQ(base.GetVariableValue(text, 0), u"<b>&lt;b&gt;</b>: a&amp;b");
  EXPECT_EQ(GetVariableVisualizer(text), nullptr) << "no string visualizer is registered";
}

TEST(Visualizers, ShowTheFirstLinesOfAStringList) {
  THtScriptParser p(
      u"l := TStringList.Create(); for i := 0 to 30 do l.Add('<' + IntToStr(i) + '>');"
      u" n := TStringList.Create(); n := nil;");
  p.Run();
  TExVariable* list = p.FindVariable(u"l", false, false);
  ASSERT_NE(list, nullptr);
  THtScriptDebuggerVisualizer* v = GetVariableVisualizer(*list);
  ASSERT_NE(v, nullptr);
  const std::u16string html = v->GetVariableValue(*list, 0);
  // The first 47 characters are exactly one line: the index in blue, the encoded text and a break.
  // The script adds 31 items, 0 to 30, so item 20 is the last to show.
  EXPECT_EQ(html.substr(0, 47), u"<span style=\"color:blue\">0</span> &lt;0&gt;<br>");
  EXPECT_NE(html.find(u"&lt;20&gt;"), std::u16string::npos);
  EXPECT_EQ(html.find(u"&lt;21&gt;"), std::u16string::npos) << "21 lines at most";
  TExVariable nothing(u"n");
  // A nil object shows as a plain word, without a table or list around it.
  nothing.FValue = ObjectToVar(nullptr);
  EXPECT_EQ(GetTypeVisualizer(u"TStringList")->GetVariableValue(nothing, 0), u"nil");
}

// The objects of a small script, for the object visualizer.
class ObjectVisualizerTest : public ::testing::Test {
protected:
  // Runs the script anew for each test, as GoogleTest builds a fresh fixture every time. A fatal
  // failure here keeps the test body from running.
  void SetUp() override {
    p.Run();
    visualizer = GetTypeVisualizer(u"TObject");
    ASSERT_NE(visualizer, nullptr);
  }
  // Gives the parser's own variable, not a copy. The check is EXPECT because ASSERT returns
  // without a value and so needs a void function; callers must pass a name that the script sets.
  TExVariable& Var(const char16_t* name) {
    TExVariable* v = p.FindVariable(name, false, false);
    EXPECT_NE(v, nullptr) << common::Utf16ToUtf8(name);
    return *v;
  }
  static bool Has(const std::u16string& html, const std::u16string& part) {
    return html.find(part) != std::u16string::npos;
  }
  THtScriptParser p{u"l := TStringList.Create(); l.CommaText := 'a,<b>,c'; l.Sorted := true;"
                    u"s := TStrings.Create(); s.Add('x');"
                    u"c := TCollection.Create(TCollectionItem); i := c.Add();"
                    u"z := TZipFile.Create(); o := TComponent.Create(nil); n := nil;"};
  THtScriptDebuggerVisualizer* visualizer = nullptr;
};

TEST_F(ObjectVisualizerTest, ShowsTheFieldsOfOneClassLevelBehindALinkToTheNext) {
  const std::u16string own = visualizer->GetVariableValue(Var(u"l"), 0);
  // The link carries the object's handle as a decimal number and the level to show next, so
  // following it takes no pointer.
  const std::u16string handle =
      common::Utf8ToUtf16(std::to_string(HandleOfObject(Var(u"l").FValue.AsObject())));
  EXPECT_TRUE(
      Has(own, u"<tr><td>TStringList</td><td><a href=\"" + handle +
                   u"\" level=\"1\"><i class=\"fa fa-plus-square-o\"></i> <b>TStrings</b></a>"))
      << common::Utf16ToUtf8(own);
  EXPECT_TRUE(Has(own, u"<tr><td>Sorted</td><td><input type=\"checkbox\" onclick=\"return false\" "
                       u"checked></td></tr>"))
      << "a Boolean field shows through the boolean visualizer";
  EXPECT_TRUE(Has(own, u"<tr><td>Duplicates</td><td>0</td></tr>"));
  EXPECT_FALSE(Has(own, u"<td>Count</td>")) << "the ancestor's fields wait for their level";

  // Level 0 is the object's own class and level 1 its parent. The link now leads to level 2.
  const std::u16string base = visualizer->GetVariableValue(Var(u"l"), 1);
  EXPECT_TRUE(Has(base, u"level=\"2\"")) << common::Utf16ToUtf8(base);
  EXPECT_TRUE(Has(base, u"<tr><td>Count</td><td>3</td></tr>"));
  EXPECT_TRUE(Has(base, u"<tr><td>CommaText</td><td>&lt;b&gt;,a,c</td></tr>")) << "sorted, encoded";
  EXPECT_FALSE(Has(base, u"<td>Sorted</td>"));
}

TEST_F(ObjectVisualizerTest, ShowsObjectFieldsAsLinksAndFailingFieldsByTheirMessage) {
  const std::u16string item = visualizer->GetVariableValue(Var(u"i"), 0);
  EXPECT_TRUE(Has(item, u"<tr><td>Collection</td><td><a href=\"")) << common::Utf16ToUtf8(item);
  EXPECT_TRUE(Has(item, u"level=\"0\">(TCollection)</a></td></tr>"));
  const std::u16string component = visualizer->GetVariableValue(Var(u"o"), 0);
  EXPECT_TRUE(Has(component, u"<tr><td>Owner</td><td>nil</td></tr>"))
      << common::Utf16ToUtf8(component);
  // No archive was opened, so reading these fields fails. The message takes the place of the value
  // and the table goes on with the next field.
  const std::u16string zip = visualizer->GetVariableValue(Var(u"z"), 0);
  EXPECT_TRUE(Has(zip, u"<tr><td>FileCount</td><td>ZIP: the file is not open</td></tr>"))
      << common::Utf16ToUtf8(zip);
  EXPECT_TRUE(Has(zip, u"<tr><td>FileNames</td><td>ZIP: the file is not open")) << "not (array)";
  EXPECT_EQ(visualizer->GetVariableValue(Var(u"n"), 0), u"nil");
}

TEST_F(ObjectVisualizerTest, PassesLevelsWithoutFieldsAndTheLastLevelHasNoLink) {
  // A level past the top shows the root, which has no fields and no class above it.
  const std::u16string top = visualizer->GetVariableValue(Var(u"s"), 5);
  EXPECT_FALSE(Has(top, u"fa-plus-square-o")) << common::Utf16ToUtf8(top);
  EXPECT_EQ(top, u"<table></table>");
}

TEST_F(ObjectVisualizerTest, AVariableGetsTheVisualizerOfItsNearestRegisteredClass) {
  // Pointers are compared: asking by variable and by type name must lead to the same registered
  // visualizer.
  EXPECT_EQ(GetVariableVisualizer(Var(u"l")), GetTypeVisualizer(u"TStringList"));
  EXPECT_EQ(GetVariableVisualizer(Var(u"s")), visualizer) << "TStrings has none: its ancestor's";
}

TEST_F(ObjectVisualizerTest, TheBaseFieldValueIsTheNameAndTheText) {
  TObject* list = Var(u"s").FValue.AsObject();
  const TScriptClass* strings = GetScriptGlobal().FindClass(u"TStrings");
  ASSERT_NE(strings, nullptr);
  THtScriptDebuggerVisualizer base;
  // Properties are found by a lower-case name but shown in their declared spelling.
  EXPECT_EQ(base.GetFieldValue(*FindProperty(*strings, u"count"), *list), u"<b>Count</b>: 1");
  EXPECT_EQ(base.GetFieldValue(*FindProperty(*strings, u"text"), *list), u"<b>Text</b>: x\r\n");
  EXPECT_EQ(GetTypeVisualizer(u"boolean")
                ->GetFieldValue(*FindProperty(*strings, u"strictdelimiter"), *list),
            u"<input type=\"checkbox\" onclick=\"return false\">");
}

TEST(ScriptUnit, StopsALongChainOfUsesWithAnError) {
  // Every unit uses the next one, as a server could hand out: the chain ends with a parse error
  // instead of exhausting the stack of the program that parses it.
  THtScriptParser p(u"program Room;\nuses U0;\ninitialization\nend.");
  p.OnGetUnit = [](THtScriptParser&, const std::u16string& name, std::u16string& text) {
    // The number is taken from the unit's own name: "U7" gives 7, and the text handed back uses
    // U8. No unit ends the chain, so the parser has to.
    const int n = std::stoi(common::Utf16ToUtf8(name.substr(1)));
    const std::u16string next = u"U" + common::Utf8ToUtf16(std::to_string(n + 1));
    text = u"unit " + name + u";\ninterface\nuses " + next + u";\nimplementation\nend.";
    return true;
  };
  std::string error;
  try {
    p.Parse();
  } catch (const ScriptException& e) {
    error = e.what();
  }
  // Searching backwards from position 0 tests for a prefix, which leaves the rest of the message
  // free. If nothing was thrown, the text is empty and the check fails.
  EXPECT_EQ(error.rfind("Units nested too deeply", 0), 0u) << error;
}

} // namespace
} // namespace qev::client
