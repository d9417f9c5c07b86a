// The algorithm sources over small trees written into a temporary folder: the generated script
// text exactly, the directives, ranges, claims by definitions, keymap folders, folding and the
// definition files it rewrites, and the escaping that keeps a file name or list entry inside its
// quotes.
#include "extension/commands/reacommands.sources.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/host/funcs.commands.h"
#include "extension/host/reapersdk.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/extension/host/host_test_folder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qev::ext::testing {
namespace {

// Writes small trees of algorithm files, loads them and compares the script lines gathered in
// TAlgorithmParts with exact lists. The fixture's Context ties the steps together: it names the
// folders and the keymap, and points at the Parts and Definitions that loading fills. Action
// scripts are loaded before the section's sources, so that definition files and command scripts
// can be matched with them. Changes to definition files reach the disk only when the TDefCommands
// object is destroyed.
class TRecordingParts final : public TAlgorithmParts {
public:
  // Calls are kept as file and kind, and nothing is loaded, so a test can see which language files
  // were handed over.
  std::vector<std::pair<std::string, int>> Languages;
  void LoadLanguageStrings(const std::string& file, int kind) override {
    Languages.emplace_back(file, kind);
  }
};

class AlgorithmSources : public ::testing::Test {
protected:
  // The simulated actions live outside the fixture, so they are reset before each test gets its
  // own SimReaper; otherwise one test's registrations could show in the next.
  void SetUp() override {
    sim::ResetActions();
    Reaper = std::make_unique<sim::SimReaper>(sim::SimReaper::Options{});
    ASSERT_TRUE(ImportReaperApi(Reaper->PluginInfo()));
    Context.DeveloperMode = true;
    Context.Algorithms = Folder.Path("algorithms");
    Context.CyclicSwitchings = Folder.Path("algorithms/cyclicswitchings");
    Context.Multipressing = Folder.Path("algorithms/multipressing");
    Context.Keymap = "advanced";
    Context.Parts = &Parts;
    // A plain pointer: the fixture keeps ownership, and Context must not be used for loading once
    // Definitions is reset.
    Context.Definitions = Definitions.get();
    Context.MessageBox = [this](const std::string& text, const std::string& title) {
      Boxes.push_back(title + ": " + text);
    };
  }
  void Write(const std::string& relative, const std::string& text) {
    Folder.Write("algorithms/" + relative, text);
  }
  // The order matters: a .def file binds commands to the action script of the same name, which has
  // to be known by then.
  void LoadMain() {
    LoadActionScripts(Context, "#def");
    TSectionSources(Context, 0, nullptr).LoadAll("main", "main");
  }

  // Members are destroyed in reverse order, and Definitions may write its files as it goes, so
  // Folder has to be declared before it.
  platform::ScopedSimWindowSystem Windows;
  TTestFolder Folder;
  std::unique_ptr<sim::SimReaper> Reaper;
  TRecordingParts Parts;
  std::unique_ptr<TDefCommands> Definitions =
      std::make_unique<TDefCommands>(Folder.Path("algorithms"));
  TSourceContext Context;
  std::vector<std::string> Boxes;
};

TEST_F(AlgorithmSources, ActionScriptsDefinitionsAndCommandScriptsGiveTheExactText) {
  // Without a directive the routine first sets ___d and executes the command itself; "$a" in the
  // next script leaves out both lines.
  Write("actions/#def/mute.qev", "say.text(\"m\");\r\n");
  Write("actions/#def/tracks/solo.qev", "$a\r\nsay.text(\"s\");");
  // Blanks around the list are trimmed, and "+" separates the commands that mute.qev is bound to.
  Write("actions/main/mute.def", " 40001+40002 \r\n");
  // No action script is called orphan, so this definition yields nothing.
  Write("actions/main/orphan.def", "40009");
  // mute.def has already claimed both commands, so this script's text appears nowhere in the
  // result.
  Write("actions/main/40001+40002.qev", "say.text(\"claimed\");");
  // The range becomes three commands on one routine, with "t" for "-" in its name. "$m" keeps the
  // ___d line but not self.execute.
  Write("actions/main/40003-40005.qev", "$m\r\nx();");
  // "@" makes a new command through newCmd instead of addCmd, and "#" starts a comment that is cut
  // from the name.
  Write("actions/main/@Tools#my comment.qev", "say.text(\"t\");");
  Write("actions/main/extra.inc", "  #include \"more\"  ");
  Write("actions/main/texts.lng", "a = b");
  Write("actions/main/notes.txt", "ignored");
  LoadMain();

  // The solo routine is written although no definition binds a command to it, so it has no addCmd
  // line below.
  EXPECT_EQ(
      Parts.Main.Interface,
      (TStringList{
          "void ___qev_def_evntf_mute(TCommand self, bool &___d) {", "___d = true;",
          "self.execute;", "say.text(\"m\");", "}",
          "void ___qev_def_evntf_tracks_solo(TCommand self, bool &___d) {", "say.text(\"s\");", "}",
          "void ____qev40003t40005mainevnt(TCommand self, bool &___d) {", "___d = true;", "x();",
          "}", "void ____qevToolsmainevnt(TCommand self, bool &___d) {", "say.text(\"t\");", "}"}));
  EXPECT_EQ(Parts.Main.Implementation,
            (TStringList{
                "sectionMain.addCmd([\"40001\",\"40002\"],&___qev_def_evntf_mute);",
                "sectionMain.addCmd([\"40003\",\"40004\",\"40005\"],&____qev40003t40005mainevnt);",
                "sectionMain.newCmd([\"Tools\"],&____qevToolsmainevnt);"}));
  EXPECT_EQ(Parts.Main.Include, (TStringList{"#include \"more\""}));
  ASSERT_EQ(Parts.Languages.size(), 1u);
  EXPECT_EQ(Parts.Languages[0].second, 0);
  EXPECT_TRUE(Parts.Keymap.Interface.empty());
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(AlgorithmSources, DirectivesNeverReachTheProgram) {
  struct TCase {
    const char* Text;
    TStringList Expected;
  };
  // The directive's letter may be in either case, and the body may follow it on the same line. An
  // unknown letter or a bare "$" is removed and counts as no directive.
  const TCase cases[] = {
      {"$a\r\nbody;", {"body;"}},
      {"$M  body;", {"___d = true;", "body;"}},
      {"$x\r\nbody;", {"___d = true;", "self.execute;", "body;"}},
      {"body;\r\nmore;", {"___d = true;", "self.execute;", "body;", "more;"}},
      {"$\r\nbody;", {"___d = true;", "self.execute;", "body;"}},
  };
  for (const TCase& c : cases) {
    TStringList lines = ProcedureLines("p", ReadDirective(c.Text));
    ASSERT_GE(lines.size(), 2u);
    // The first and last lines are the routine's header and closing brace, so only what lies
    // between is compared.
    EXPECT_EQ(TStringList(lines.begin() + 1, lines.end() - 1), c.Expected) << c.Text;
  }
  // A new-command script reads its directive but gets no lines before its body.
  Write("actions/main/@tools.qev", "$x\r\nbody;");
  LoadMain();
  EXPECT_EQ(Parts.Main.Interface,
            (TStringList{"void ____qevtoolsmainevnt(TCommand self, bool &___d) {", "body;", "}"}));
}

TEST_F(AlgorithmSources, KeymapFoldersGoToTheKeymapModuleOnlyForTheCurrentKeymap) {
  // The folder's name is matched in lower case, so ".Advanced" serves the keymap "advanced", while
  // ".basic" is left out.
  Write("actions/main/.Advanced/40001+40002.qev", "k();");
  Write("actions/main/.basic/40003.qev", "b();");
  Write("actions/main/40001.qev", "m();");
  Write("multipressing/main/.advanced/x.keychains", "40001+40002=40003");
  LoadMain();
  // The keymap is part of the routine's name, which keeps it apart from a section routine for the
  // same commands.
  EXPECT_EQ(Parts.Keymap.Implementation,
            (TStringList{
                "sectionMain.addCmd([\"40001\",\"40002\"],&___advanced_qev40001a40002mainevnt);"}));
  // The section's own script of a command a keymap script took is registered as well.
  EXPECT_EQ(Parts.Main.Implementation,
            (TStringList{"sectionMain.addCmd([\"40001\"],&____qev40001mainevnt);"}));
  EXPECT_EQ(Parts.Keymap.Initialized,
            (TStringList{"sectionMain.newKeychain(\"40003\",[\"40001\",\"40002\"]);"}));

  // Only the folder's name is lowered, not the keymap's: given with a capital, it matches no
  // folder.
  Context.Keymap = "Advanced";
  TRecordingParts other;
  Context.Parts = &other;
  LoadMain();
  EXPECT_TRUE(other.Keymap.Implementation.empty());
}

TEST_F(AlgorithmSources, ListsAndKeychains) {
  // "#" cuts the rest of a line and blank lines are dropped, leaving two entries; the file name in
  // capitals names the list. A file with no entries left, like the next, registers no list.
  Write("cyclicswitchings/main/zoom.qev", "40111 # in\r\n\r\n# only a comment\r\n 40112\r\n");
  Write("cyclicswitchings/main/empty.qev", "# nothing\r\n\r\n");
  Write("multipressing/main/mp#note.qev", "40001\r\n40002");
  // The first chain runs over two lines and is read as one. A single key before "=" makes a long
  // press, whose value keeps its leading blank. The line with two "=" and the last one without any
  // give nothing.
  Write("multipressing/main/k.keychains",
        "40001+40002\r\n=40003\r\n40001= 40004\r\n1=2=3\r\nnoequals\r\n");
  Write("multipressing/etc/tools/t.qev", "a");
  LoadMain();
  // LoadAll for main leaves the etc folder alone, so it is loaded here under the name "tools", and
  // its lines address sections("tools") instead of sectionMain.
  TSectionSources(Context, 0, nullptr).LoadMultipressing("tools", Context.Multipressing + "/etc");
  EXPECT_EQ(Parts.Main.Implementation,
            (TStringList{"sectionMain.newCycle(\"ZOOM\",[\"40111\",\"40112\"]);",
                         "sectionMain.newMultipress(\"MP\",[\"40001\",\"40002\"]);",
                         "sections(\"tools\").newMultipress(\"T\",[\"a\"]);"}));
  EXPECT_EQ(Parts.Main.Initialized,
            (TStringList{"sectionMain.newKeychain(\"40003\",[\"40001\",\"40002\"]);",
                         "sectionMain.newLongpress(\"40001\",\" 40004\");"}));
}

// Each folder of multipressing\etc holds the lists and chains of the section scripts reach by
// that folder's name; files beside the folders belong to no section. Only the first pass loads
// them.
TEST_F(AlgorithmSources, TheEtcFoldersGiveTheirListsAndChainsToTheSectionsOfTheirNames) {
  Write("multipressing/etc/tools/t.qev", "a\r\nb");
  Write("multipressing/etc/tools/k.keychains", "40001+40002=40003\r\n");
  Write("multipressing/etc/mixer/m.qev", "c");
  Write("multipressing/etc/loose.qev", "x");
  TSectionList building;
  // True marks a later pass, which must add nothing, or every list would be registered again.
  LoadEtcFolders(true, &building, &Context);
  EXPECT_TRUE(Parts.Main.Implementation.empty());
  EXPECT_TRUE(Parts.Main.Initialized.empty());
  LoadEtcFolders(false, &building, &Context);
  EXPECT_EQ(Parts.Main.Implementation,
            (TStringList{"sections(\"mixer\").newMultipress(\"M\",[\"c\"]);",
                         "sections(\"tools\").newMultipress(\"T\",[\"a\",\"b\"]);"}));
  EXPECT_EQ(Parts.Main.Initialized,
            (TStringList{"sections(\"tools\").newKeychain(\"40003\",[\"40001\",\"40002\"]);"}));
}

TEST_F(AlgorithmSources, QuotesAndInvalidNamesCannotBreakTheProgram) {
  // The quote is doubled on output, so 40001"); evil(" stays one string literal, "40001"");
  // evil(""", and never becomes a call.
  Write("cyclicswitchings/main/a b.qev", "40001\"); evil(\"\r\n");
  Write("multipressing/main/bad name.keychains", "x\"+y=z");
  Write("actions/#def/my-proc.qev", "p();");
  Write("actions/main/40001 x.qev", "p();");
  LoadMain();
  EXPECT_EQ(Parts.Main.Implementation,
            (TStringList{"sectionMain.newCycle(\"A B\",[\"40001\"\"); evil(\"\"\"]);"}));
  EXPECT_EQ(Parts.Main.Initialized,
            (TStringList{"sectionMain.newKeychain(\"z\",[\"x\"\"\",\"y\"]);"}));
  // The action script whose name is no routine name is reported and left out.
  EXPECT_TRUE(Parts.Main.Interface.empty());
  EXPECT_EQ(Definitions->Count(), 0);
  // Boxes come in loading order. Scripts need their file name for a routine name, so a bad one
  // drops them; lists and keychains are reported but still loaded, as the results above show.
  EXPECT_EQ(Boxes,
            (TStringList{"Load algorithms: my-proc: Invalid name for file of the script!",
                         "Load algorithms: 40001 x: Invalid name for file of the script!",
                         "Load algorithms: a b: Invalid name for file of the script!",
                         "Load algorithms: bad name: Invalid name for file of the keychains!"}));
}

TEST_F(AlgorithmSources, OutsideDeveloperModeNothingIsRead) {
  Write("actions/#def/mute.qev", "x;");
  Write("actions/main/40001.qev", "x;");
  Write("cyclicswitchings/main/zoom.qev", "40001");
  Write("multipressing/main/k.keychains", "1+2=3");
  // Each file above would fill one of the lists below, so their being empty comes from this switch
  // alone.
  Context.DeveloperMode = false;
  LoadMain();
  EXPECT_TRUE(Parts.Main.Interface.empty());
  EXPECT_TRUE(Parts.Main.Implementation.empty());
  EXPECT_TRUE(Parts.Main.Initialized.empty());
}

TEST_F(AlgorithmSources, FoldingRewritesTheDefinitionFileSortedWithRuns) {
  Context.OptimizeDefinition = true;
  // This body and the one of 40001-40003.qev differ only in case and outer blanks, which the
  // comparison ignores, so the three commands fold into mute's definition.
  Write("actions/#def/mute.qev", "Say.Text(\"m\");");
  Write("actions/main/mute.def", "40010");
  Write("actions/main/40001-40003.qev", "  say.text(\"m\");  \r\n");
  LoadMain();
  // Still loaded in this build.
  EXPECT_EQ(Parts.Main.Implementation.size(), 2u);
  EXPECT_EQ(Folder.Read("algorithms/actions/main/mute.def"), "40010");
  // Destroying the object writes the file. 40001 to 40003 join 40010, which moves to the end in
  // sorted order, and the three neighbours are written as a run.
  Definitions.reset();
  EXPECT_EQ(Folder.Read("algorithms/actions/main/mute.def"), "40001-40003+40010");
}

TEST_F(AlgorithmSources, NamesAndForms) {
  // In the command part "+" becomes "a", "&" becomes "b", "-" becomes "t" and underscores go, so
  // 1+2 and 1-2 get different names. The section is lowered, and an empty keymap leaves four
  // underscores in front.
  EXPECT_EQ(CommandScriptProcedureName("", "40001+40002", "Main"), "____qev40001a40002mainevnt");
  EXPECT_EQ(CommandScriptProcedureName("advanced", "_QEV_X&Y-1", "main"),
            "___advanced_qevQEVXbYt1mainevnt");
  EXPECT_EQ(ActionScriptProcedureName("#def", "mute"), "___qev_def_evntf_mute");
  // Line breaks are removed as well as quotes doubled, since the literal has to stay on one line.
  EXPECT_EQ(ScriptQuoted("a\"b\r\nc"), "\"a\"\"bc\"");
  EXPECT_FALSE(IsScriptIdentifier("a-b"));
  EXPECT_FALSE(IsScriptIdentifier("1a"));
  EXPECT_TRUE(IsScriptIdentifier("___a1"));
  // All three kinds of line end split the text, and a break at the very end adds no empty line.
  EXPECT_EQ(SplitTextLines("a\r\nb\rc\nd\r\n"), (TStringList{"a", "b", "c", "d"}));
}

} // namespace
} // namespace qev::ext::testing
