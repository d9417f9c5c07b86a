// The compile of the algorithms over a small tree written into a temporary folder: the program
// runs and answers keys, the installed program and the digests stay exactly as they were when a
// compile or a load fails, modules get their own files, and a start outside developer mode reads
// nothing but the installed program.
#include "extension/commands/reacommands.algorithms.h"
#include "extension/commands/reacommands.bindings.h"
#include "tests/extension/commands/command_model_fixture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

namespace qev::ext::testing {
namespace {

// Compiles a small source tree in a temporary folder and checks the files written, the digest
// cache and the behaviour of the resulting script. A test writes sources with WriteAlg, Build runs
// the loaders into a new TAlgorithms, Compile turns the collected parts into the installed
// program, and Execute runs it. A second Build stands for a new start: the files on disk, Reports
// and Ready carry over from the first, the object does not. The callbacks made in Options capture
// the fixture, so no object may outlive its test.
class Algorithms : public CommandModel {
protected:
  TAlgorithmsOptions Options(bool developer) {
    TAlgorithmsOptions options;
    options.Base = Folder.Path("base");
    options.Algorithms = Folder.Path("base/algorithms");
    options.Modules = Folder.Path("base/modules");
    options.Languages = Folder.Path("base/languages");
    options.Configurations = Folder.Path("configurations");
    options.Keymap = "advanced";
    options.DeveloperMode = developer;
    // The second argument is dropped; the tests compare the text of a report and nothing else.
    options.Report = [this](const std::string& report, bool) { Reports.push_back(report); };
    // Building is read when an engine is bound, not when the options are made. Once a test has
    // moved the list away, the host gets null instead of a pointer to a list it no longer owns.
    options.Bindings = [this](script::Engine& engine) {
      Host.Sections = Building ? Building.get() : nullptr;
      Host.Say = [this](const std::string& text, bool) { Said.push_back(text); };
      RegisterFrameBindings(engine, Host);
    };
    // Ready is read through the fixture at each call, so a test can change it after the object has
    // been built.
    options.AlgorithmsReady = [this] { return Ready; };
    options.RequestRecompile = [this] { ++Recompiles; };
    options.StartUpdateCheck = [this](const std::string& version) { Updates.push_back(version); };
    return options;
  }

  // The loaders' first pass into a new object.
  std::unique_ptr<TAlgorithms> Build(bool developer) {
    // The loaders below write into this object through context.Parts. The context and the
    // definitions live on this stack frame, so both loading calls have to finish before the
    // return.
    auto algorithms = std::make_unique<TAlgorithms>(Options(developer));
    TDefCommands definitions(Folder.Path("base/algorithms"));
    TSourceContext context;
    context.DeveloperMode = developer;
    context.Algorithms = Folder.Path("base/algorithms");
    context.CyclicSwitchings = context.Algorithms + "/cyclicswitchings";
    context.Multipressing = context.Algorithms + "/multipressing";
    context.Keymap = "advanced";
    context.Parts = algorithms.get();
    context.Definitions = &definitions;
    LoadActionScripts(context, "#def");
    TSectionSources(context, 0, Main).LoadAll("main", "main");
    return algorithms;
  }

  void WriteAlg(const std::string& relative, const std::string& text) {
    Folder.Write("base/algorithms/" + relative, text);
  }
  std::string Installed() { return Folder.Read("base/qev.algorithms"); }
  std::string Cache() { return Folder.Read("configurations/cache.ini"); }
  // Takes 38 characters from the line break on: 5 for the break and "qev=", then 33 of what
  // follows. The break in the search text keeps a longer key that merely ends in "qev=" from
  // matching. A cache without the key gives an empty string.
  static std::string QevDigestOf(const std::string& cache) {
    const size_t at = cache.find("\nqev=");
    return at == std::string::npos ? std::string() : cache.substr(at, 38);
  }
  std::string QevDigest() { return QevDigestOf(Cache()); }
  bool Exists(const std::string& relative) {
    return std::filesystem::exists(ToFsPath(Folder.Path(relative)));
  }

  void WriteGoodTree() {
    // The spaces are not part of the version: the compiled program is expected to say "one 1.2".
    WriteAlg("version.qev", " 1.2 ");
    WriteAlg("actions/main/40001.qev", "$m\r\nsay.text(\"one \" + script_version);");
    // The folder .advanced matches the keymap named in Options, and the routine made from this
    // script carries that name too. The script calls tell() without an include of its own;
    // tools.inc brings the module in.
    WriteAlg("actions/main/.advanced/40042.qev", "$m\r\nsay.text(tell());");
    WriteAlg("actions/main/tools.inc", "#include \"tools\"");
    WriteAlg("modules/qev/tools.qev", "string tell() { return \"from tools\"; }");
    WriteAlg("multipressing/main/k.keychains", "40010+40011=40012");
  }

  // One host serves every object a test builds, because the bindings of each engine are registered
  // against it.
  TFrameHost Host;
  std::vector<std::string> Said;
  std::vector<std::string> Reports;
  std::vector<std::string> Updates;
  int Recompiles = 0;
  // Answers AlgorithmsReady. While it is false no program counts as being in force, and a failed
  // load asks for a recompile; the failure test sets it to true and expects no such request.
  bool Ready = false;
};

TEST_F(Algorithms, ACompiledProgramRunsAndAnswersKeys) {
  WriteGoodTree();
  auto algorithms = Build(true);
  // A failed compile need not have left a report, so the list is checked before its first entry is
  // printed.
  ASSERT_TRUE(algorithms->Compile(true, true)) << (Reports.empty() ? "" : Reports[0]);
  EXPECT_TRUE(Exists("base/qev.algorithms"));
  // The .dev file must be gone after a compile that worked, and the failing compiles in the next
  // test must not leave it either.
  EXPECT_FALSE(Exists("base/qev.algorithms.dev"));
  EXPECT_TRUE(Exists("base/advanced.algorithms"));
  EXPECT_TRUE(Exists("base/modules/qev/tools.mod"));
  EXPECT_NE(Cache().find("qev\\tools="), std::string::npos) << Cache();
  ASSERT_TRUE(algorithms->Execute()) << algorithms->Script().ErrorMessage();
  ASSERT_TRUE(RunInitialized(algorithms->Script(), Host));
  EXPECT_EQ(algorithms->Script().GetValue("keymap_version").ToString(), "advanced-0.0.0.0");
  // The one chain is 40010+40011=40012 from k.keychains.
  EXPECT_EQ(Main->countKeyChains(), 1);
  EXPECT_TRUE(algorithms->Script().IsRoutine("___advanced_qev40042mainevnt"));
  EXPECT_NE(Main->FindCommand(40042), nullptr);

  // The list changes owner here and Building is empty afterwards, while Main still points into the
  // published set. The swap comes before the key presses because HookCommand2 is to meet the new
  // commands.
  TSectionLists::Publish(std::move(Building), algorithms.get(), true);
  EXPECT_TRUE(HookCommand2(Main->info(), 40001, -1, -1, -1, MainHwnd));
  EXPECT_TRUE(HookCommand2(Main->info(), 40042, -1, -1, -1, MainHwnd));
  EXPECT_EQ(Said, (std::vector<std::string>{"one 1.2", "from tools"}));
  // Publish was given a plain pointer to the algorithms object, so the sections are freed while
  // that object is still alive.
  TSectionCommon::FreeSections();
}

TEST_F(Algorithms, AFailingCompileOrLoadKeepsTheInstalledProgramAndTheDigests) {
  WriteGoodTree();
  // The object is a temporary and is gone after this line; what remains to compare against is what
  // it wrote to disk.
  ASSERT_TRUE(Build(true)->Compile(true, true));
  const std::string installed = Installed();
  const std::string cache = Cache();
  // From here on a program counts as in force, so the failures below must keep it and leave
  // Recompiles at 0.
  Ready = true;

  // A syntax error in a command script.
  WriteAlg("actions/main/40001.qev", "$m\r\nsay.text(;");
  auto broken = Build(true);
  EXPECT_FALSE(broken->Compile(true, true));
  ASSERT_EQ(Reports.size(), 1u);
  // A report is its kind, a carriage return and the message. Searching backwards from position 0
  // can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(Reports[0].rfind("parse\r", 0), 0u) << Reports[0];
  EXPECT_EQ(Installed(), installed);
  EXPECT_EQ(Cache(), cache);
  EXPECT_FALSE(Exists("base/qev.algorithms.dev"));
  EXPECT_EQ(Recompiles, 0);

  // A program that compiles but does not load (a routine no unit provides): still the old one.
  WriteAlg("actions/main/40001.qev", "$m\r\nnowhere();");
  // This edit is valid, so the module itself can compile while the program around it fails to
  // load.
  WriteAlg("modules/qev/tools.qev", "string tell() { return \"changed\"; }");
  Reports.clear();
  EXPECT_FALSE(Build(true)->Compile(true, true));
  EXPECT_EQ(Installed(), installed);
  EXPECT_FALSE(Exists("base/qev.algorithms.dev"));
  // Just the program's digest is compared: tools was edited in the same step, so its own line in
  // the cache may have changed.
  EXPECT_EQ(QevDigest(), QevDigestOf(cache));

  // A module that does not compile leaves no file and keeps its digest.
  WriteAlg("actions/main/40001.qev", "$m\r\nsay.text(tell());");
  WriteAlg("modules/qev/tools.qev", "string tell( { ");
  // Taken afresh, since the previous step may have moved the digest of tools on from the first
  // cache.
  const std::string cacheBefore = Cache();
  // With the old compiled file removed, one found after the compile could only have come from the
  // failing module.
  std::filesystem::remove(ToFsPath(Folder.Path("base/modules/qev/tools.mod")));
  Reports.clear();
  EXPECT_FALSE(Build(true)->Compile(true, true));
  EXPECT_FALSE(Exists("base/modules/qev/tools.mod"));
  EXPECT_EQ(Installed(), installed);
  EXPECT_EQ(Cache(), cacheBefore);
}

TEST_F(Algorithms, AnUnchangedTreeLoadsTheInstalledProgramWhereItLies) {
  WriteGoodTree();
  ASSERT_TRUE(Build(true)->Compile(true, true));
  // Equal contents would not reveal that the same bytes were written again, so the file's time is
  // compared as well.
  const auto written =
      std::filesystem::last_write_time(ToFsPath(Folder.Path("base/qev.algorithms")));
  const std::string installed = Installed();
  auto again = Build(true);
  ASSERT_TRUE(again->Compile(true, true));
  EXPECT_EQ(Installed(), installed);
  EXPECT_EQ(std::filesystem::last_write_time(ToFsPath(Folder.Path("base/qev.algorithms"))),
            written);
  EXPECT_TRUE(again->Execute()) << again->Script().ErrorMessage();
}

// The program text stays the same while the modules change under it: an edit to the main module
// (compiled into the program), to a module an include file names, or to a module that one
// includes takes effect at the next compile, and a module nobody edited keeps its compiled file.
TEST_F(Algorithms, AnEditedModuleTakesEffectAndAnUnchangedOneKeepsItsFile) {
  WriteGoodTree();
  WriteAlg("modules/qev.qev", "string lead() { return \"m1\"; }");
  // A change in helpers reaches tell() through two modules: tell() returns helper(), which is "h1"
  // at first.
  WriteAlg("modules/qev/tools.qev", "#include \"helpers\"\nstring tell() { return helper(); }");
  WriteAlg("modules/qev/helpers.qev", "string helper() { return \"h1\"; }");
  WriteAlg("modules/qev/other.qev", "string other() { return \"o1\"; }");
  WriteAlg("actions/main/other.inc", "#include \"other\"");
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed call is
  // recorded and the test goes on with the text of an unset value.
  const auto answer = [](TAlgorithms& algorithms, std::string_view routine) {
    script::Value result;
    EXPECT_TRUE(
        algorithms.Script().CallRoutine(algorithms.Script().FindRoutine(routine), {}, &result))
        << algorithms.Script().ErrorMessage();
    return result.ToString();
  };
  // Files not written by a compile keep the time set here, as the file system stores it (Windows
  // keeps it in steps of 100 ns).
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::map<std::string, std::filesystem::file_time_type> aged;
  const auto age = [&](const std::string& relative) {
    std::filesystem::last_write_time(ToFsPath(Folder.Path(relative)), old);
    aged[relative] = std::filesystem::last_write_time(ToFsPath(Folder.Path(relative)));
  };
  // Meaningful for files that age() has handled before, because aged[relative] would otherwise
  // insert a default time to compare with.
  const auto untouched = [&](const std::string& relative) {
    return std::filesystem::last_write_time(ToFsPath(Folder.Path(relative))) == aged[relative];
  };
  // The main module qev.qev has no entry, since it ends up inside qev.algorithms and gets no file
  // of its own.
  const std::vector<std::string> compiled = {"base/qev.algorithms", "base/modules/qev/tools.mod",
                                             "base/modules/qev/helpers.mod",
                                             "base/modules/qev/other.mod"};
  {
    auto first = Build(true);
    ASSERT_TRUE(first->Compile(true, true)) << (Reports.empty() ? "" : Reports[0]);
    ASSERT_TRUE(first->Execute()) << first->Script().ErrorMessage();
    EXPECT_EQ(answer(*first, "lead") + answer(*first, "tell"), "m1h1");
  }
  Ready = true;

  // Nothing edited: nothing is written.
  for (const std::string& file : compiled) {
    age(file);
  }
  {
    auto again = Build(true);
    ASSERT_TRUE(again->Compile(true, true)) << (Reports.empty() ? "" : Reports[0]);
    ASSERT_TRUE(again->Execute()) << again->Script().ErrorMessage();
    EXPECT_EQ(answer(*again, "other"), "o1");
  }
  for (const std::string& file : compiled) {
    EXPECT_TRUE(untouched(file)) << file;
  }

  struct Edit {
    std::string source, text, routine, expected;
    std::vector<std::string> rewritten; // the rest of `compiled` is not
  };
  // The edits build on one another, as no source is put back. tell() goes from "h1" to "t2h1" and
  // then, when helpers changes, to "t2h3". The helpers edit also rewrites tools.mod, because tools
  // includes it; other.mod is in none of the lists.
  const Edit edits[] = {
      {"modules/qev/tools.qev",
       "#include \"helpers\"\nstring tell() { return \"t2\" + helper(); }",
       "tell",
       "t2h1",
       {"base/qev.algorithms", "base/modules/qev/tools.mod"}},
      {"modules/qev/helpers.qev",
       "string helper() { return \"h3\"; }",
       "tell",
       "t2h3",
       {"base/qev.algorithms", "base/modules/qev/tools.mod", "base/modules/qev/helpers.mod"}},
      {"modules/qev.qev",
       "string lead() { return \"m4\"; }",
       "lead",
       "m4",
       {"base/qev.algorithms"}},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.source);
    WriteAlg(edit.source, edit.text);
    // Ages all files again, so that those rewritten for the previous edit do not count as new for
    // this one.
    for (const std::string& file : compiled) {
      age(file);
    }
    Reports.clear();
    auto edited = Build(true);
    ASSERT_TRUE(edited->Compile(true, true)) << (Reports.empty() ? "" : Reports[0]);
    ASSERT_TRUE(edited->Execute()) << edited->Script().ErrorMessage();
    EXPECT_EQ(answer(*edited, edit.routine), edit.expected);
    EXPECT_EQ(answer(*edited, "other"), "o1");
    for (const std::string& file : compiled) {
      const bool rewritten =
          std::find(edit.rewritten.begin(), edit.rewritten.end(), file) != edit.rewritten.end();
      // Checks both directions: a listed file must have been written and an unlisted one must not.
      EXPECT_EQ(!untouched(file), rewritten) << file;
    }
  }
}

TEST_F(Algorithms, OutsideDeveloperModeOnlyTheInstalledProgramIsRead) {
  WriteGoodTree();
  ASSERT_TRUE(Build(true)->Compile(true, true));
  // The sources go; a restart outside developer mode needs none of them.
  std::filesystem::remove_all(ToFsPath(Folder.Path("base/algorithms")));
  // The loaders find no source folder this time, so this object's program has to come from the
  // installed file.
  auto restarted = Build(false);
  ASSERT_TRUE(restarted->Compile(false, false)) << (Reports.empty() ? "" : Reports[0]);
  ASSERT_TRUE(restarted->Execute()) << restarted->Script().ErrorMessage();
  EXPECT_NE(Main->FindCommand(40001), nullptr);
}

TEST_F(Algorithms, ADamagedInstalledProgramIsReportedKeptAndFallsBack) {
  Folder.Write("base/qev.algorithms", "not a packed program");
  auto algorithms = Build(false);
  EXPECT_FALSE(algorithms->Compile(false, false));
  // Outside developer mode too, a file that cannot be unpacked gives a report of the kind
  // "compile".
  EXPECT_EQ(Reports, (std::vector<std::string>{"compile\rInvalid file format"}));
  EXPECT_EQ(Installed(), "not a packed program");
  // Nothing in force yet: a compile from source is requested.
  EXPECT_EQ(Recompiles, 1);
  // The options asked for developer mode off; the fallback has switched it on in the object.
  EXPECT_TRUE(algorithms->DeveloperMode());
}

TEST_F(Algorithms, TemplatesModuleNamesAndLanguageLines) {
  TAlgorithmParts::TParts parts;
  parts.Interface = {"/* IMPLEMENTATION */ x();", "  "};
  parts.Implementation = {"impl();"};
  parts.Include = {"#include \"a\""};
  parts.Initialized = {"init();"};
  // The parts are joined with carriage returns and the blank entry leaves no trace. "impl();"
  // replaces the marker in the interface text, which gives "impl(); x();". Filling also empties
  // the interface list, as checked below.
  const std::string filled = TAlgorithms::FillTemplate(TAlgorithms::MainTemplate, parts);
  // The marker inside the interface part is the first occurrence the next replacement finds.
  EXPECT_NE(filled.find("#include \"$current_keymap_module$\",\"qev\"\r#include \"a\"\rimpl(); "
                        "x();\rvoid ___mainreaqevinitializedevent(reaper sender) {\rinit();\r}"),
            std::string::npos)
      << filled;
  // The template's own marker is still in place, because the one in the interface text took the
  // replacement.
  EXPECT_NE(filled.find("/* implementation */\r___current_keymap_implementation();\r}"),
            std::string::npos);
  EXPECT_TRUE(parts.Interface.empty());

  // The first separator stays as a backslash and a later one becomes an underscore, so a module
  // lies at most one folder deep. A last part "main" is dropped: "qev/menus/main" gives
  // "qev\menus", not "qev\menus_main".
  const std::pair<const char*, const char*> names[] = {{"qev\\tools", "qev\\tools"},
                                                       {"qev\\menus\\items", "qev\\menus_items"},
                                                       {"qev/menus/main", "qev\\menus"},
                                                       {"tools", "tools"}};
  for (const auto& [name, file] : names) {
    EXPECT_EQ(TAlgorithms::ModuleFileName(name), file);
  }

  // One of the three lines survives: a line without an equals sign and a commented line are left
  // out. The name tools.de.lng turns into the folder tools with the file de.lng.
  WriteAlg("modules/qev/tools.de.lng", "hello = Hello\r\nno equals\r\n// bye = Bye # x\r\n");
  // The two keys differ in case alone and count as one, with the later line winning, so the result
  // holds "_app_hello=2" and no 1.
  WriteAlg("actions/main/t.lng", "Hello=1\r\nhello = 2\r\n");
  auto algorithms = std::make_unique<TAlgorithms>(Options(true));
  algorithms->LoadLanguageStrings(Folder.Path("base/algorithms/modules/qev/tools.de.lng"), 3);
  algorithms->LoadLanguageStrings(Folder.Path("base/algorithms/actions/main/t.lng"), 1);
  EXPECT_EQ(Folder.Read("base/languages/qev/tools/de.lng"), "_app_hello=Hello");
  EXPECT_EQ(Folder.Read("base/languages/.advanced/t.lng"), "_app_hello=2");
}

} // namespace
} // namespace qev::ext::testing
