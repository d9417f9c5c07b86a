// The documentation writer over a synthetic tree (pages of the current language only, numbered
// folders, a shared "^" folder that shares only what lies below it, the same files on a second
// run, no deletion for a keymap name that is no plain folder name) and the developer hook (a
// REAPER action without a script gets a new one in the keymap's folder and it is opened, a
// command a definition lists opens the definition's action script, the extension's own command
// without a script is announced, a settings folder that climbs out is not followed).
#include "extension/commands/reacommands.documentation.h"
#include "platform/files.h"
#include "tests/extension/commands/command_model_fixture.h"

#include <filesystem>
#include <map>

namespace qev::ext::testing {
namespace {

namespace fs = std::filesystem;

// Every file below a folder with its content, by its path relative to the folder.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).generic_string()] =
          ReadFileToString(entry.path().string()).value_or("?");
    }
  }
  return files;
}

class Documentation : public ::testing::Test {
protected:
  TDocumentationOptions Options() {
    TDocumentationOptions options;
    options.DeveloperMode = true;
    options.Algorithms = Folder.Path("base/algorithms");
    options.Base = Folder.Path("base");
    options.Keymap = "advanced";
    options.Language = "en";
    options.KeymapIndex = 2;
    return options;
  }
  TTestFolder Folder;
};

TEST_F(Documentation, PagesOfTheLanguageGoBelowTheKeymapAndASharedFolderSharesOnlyItself) {
  const std::string docs = "base/algorithms/documentations/";
  Folder.Write(docs + "en.qev", "Top page");
  Folder.Write(docs + "en.10#intro.qev", "Intro\r\nThe body");
  Folder.Write(docs + "de.10#intro.qev", "Einleitung\r\nText");
  Folder.Write(docs + "20#mixer/en.5#faders.qev", "Faders\nMove them");
  Folder.Write(docs + "mixer/en.1#lost.qev", "Not numbered\nnot entered");
  Folder.Write(docs + "^5#common/en.1#shared.qev", "Shared\nFor every keymap");
  Folder.Write(docs + ".advanced/en.30#own.qev", "Own\nThis keymap's");
  Folder.Write(docs + ".basic/en.30#other.qev", "Other\nAnother keymap's");
  Folder.Write("base/documentations/advanced/en/stale.dat", "from an earlier run");

  ASSERT_TRUE(WriteDocumentation(Options()));
  const std::map<std::string, std::string> expected = {
      {"advanced/en/.ord", "2"},
      {"advanced/en/.qev", "Top page"},
      // Written after the "^" folder was walked, and still the keymap's.
      {"advanced/en/intro.qev", "Intro"},
      {"advanced/en/intro.dat", "The body"},
      {"advanced/en/intro.ord", "10"},
      {"advanced/en/own.qev", "Own"},
      {"advanced/en/own.dat", "This keymap's"},
      {"advanced/en/own.ord", "30"},
      {"advanced/en/mixer/.ord", "20"},
      {"advanced/en/mixer/faders.qev", "Faders"},
      {"advanced/en/mixer/faders.dat", "Move them"},
      {"advanced/en/mixer/faders.ord", "5"},
      {"common/en/.ord", "5"},
      {"common/en/shared.qev", "Shared"},
      {"common/en/shared.dat", "For every keymap"},
      {"common/en/shared.ord", "1"},
  };
  EXPECT_EQ(FilesBelow(Folder.Path("base/documentations")), expected);
  ASSERT_TRUE(WriteDocumentation(Options()));
  EXPECT_EQ(FilesBelow(Folder.Path("base/documentations")), expected);
}

TEST_F(Documentation,
       NothingIsWrittenOrDeletedForTheLocalKeymapAnUnsafeNameOrOutsideDeveloperMode) {
  Folder.Write("base/algorithms/documentations/en.qev", "Top page");
  Folder.Write("base/documentations/kept/en/page.dat", "kept");
  for (const char* keymap : {"local", "..", "../kept", "/tmp/x", ""}) {
    TDocumentationOptions options = Options();
    options.Keymap = keymap;
    EXPECT_FALSE(WriteDocumentation(options)) << keymap;
  }
  TDocumentationOptions outside = Options();
  outside.DeveloperMode = false;
  EXPECT_FALSE(WriteDocumentation(outside));
  EXPECT_EQ(FilesBelow(Folder.Path("base/documentations")),
            (std::map<std::string, std::string>{{"kept/en/page.dat", "kept"}}));
}

// Remembers what the desktop was asked to open.
class TOpened final : public TDesktopShell {
public:
  std::vector<std::string> Paths;
  int Beeps = 0;
  bool ShellOpen(const std::string& target) override {
    Paths.push_back(target);
    return true;
  }
  bool StartProcess(const std::string&, const std::vector<std::string>&) override { return false; }
  std::optional<TBrowser> DefaultBrowser() override { return std::nullopt; }
  void MessageBeep() override { ++Beeps; }
};

class DeveloperHook : public CommandModel {
protected:
  void SetUp() override {
    CommandModel::SetUp();
    fPrevious = InstallDesktopShell(&Opened);
    Publish();
    CommandState.HookAlgorithmMode = true;
    Lookup.Algorithms = Folder.Path("alg");
    Lookup.Keymap = "advanced";
    Lookup.Definitions = &Definitions;
  }
  void TearDown() override {
    CommandState.HookAlgorithmMode = false;
    InstallDesktopShell(fPrevious);
    CommandModel::TearDown();
  }
  bool Open(std::int32_t id) { return OpenAlgorithmSource(Main->info(), id, Lookup); }

  TOpened Opened;
  TSourceLookup Lookup;
  TDefCommands Definitions{""};

private:
  TDesktopShell* fPrevious = nullptr;
};

TEST_F(DeveloperHook, AnActionWithoutAScriptGetsANewOneInTheKeymapsFolderAndItIsOpened) {
  EXPECT_TRUE(Open(40285));
  const std::string made = Folder.Path("alg/actions/main/.advanced/new");
  const std::map<std::string, std::string> files = FilesBelow(made);
  ASSERT_EQ(files.size(), 1U);
  EXPECT_TRUE(files.begin()->first.starts_with("40285#")) << files.begin()->first;
  EXPECT_EQ(files.begin()->second, "/* Track: Go to next track */");
  // Compared as paths: the test's folders are written with "/", which Windows also reads.
  ASSERT_EQ(Opened.Paths.size(), 1U);
  EXPECT_EQ(fs::path(Opened.Paths[0]), fs::path(made) / files.begin()->first);
  EXPECT_FALSE(CommandState.HookAlgorithmMode);

  // A script found is opened as it is.
  CommandState.HookAlgorithmMode = true;
  EXPECT_TRUE(Open(40285));
  EXPECT_EQ(Opened.Paths.size(), 2U);
  EXPECT_EQ(Opened.Paths[1], Opened.Paths[0]);
  EXPECT_EQ(FilesBelow(made).size(), 1U);
}

TEST_F(DeveloperHook, ACommandADefinitionListsOpensTheDefinitionsActionScript) {
  Folder.Write("alg/actions/main/nav.def", "40286");
  Folder.Write("alg/actions/#def/nav.qev", "say.text(\"nav\");");
  Definitions.Add("nav", "say.text(\"nav\");", "proc").IDsForSection(0).Ids = {"40286"};
  EXPECT_TRUE(Open(40286));
  ASSERT_EQ(Opened.Paths.size(), 1U);
  EXPECT_EQ(fs::path(Opened.Paths[0]), fs::path(Folder.Path("alg/actions/#def")) / "nav.qev");
}

TEST_F(DeveloperHook, AnOwnCommandWithoutAScriptIsAnnouncedAndAClimbingFolderIsNotFollowed) {
  TCommand* own = Main->AddBuiltinCommand(
      "own_switch", [](TCommand&, bool&) {}, -1);
  EXPECT_TRUE(Open(own->ID));
  EXPECT_EQ(Opened.Beeps, 1);
  EXPECT_TRUE(Opened.Paths.empty());
  EXPECT_FALSE(CommandState.HookAlgorithmMode);

  Lookup.NewScriptsFolder = "..\\..\\outside\\";
  EXPECT_TRUE(Open(40042));
  ASSERT_EQ(Opened.Paths.size(), 1U);
  EXPECT_TRUE(
      fs::path(Opened.Paths[0])
          .generic_string()
          .starts_with(fs::path(Folder.Path("alg/actions/main/.advanced/new")).generic_string()))
      << Opened.Paths[0];
  EXPECT_FALSE(fs::exists(Folder.Path("outside")));
}

} // namespace
} // namespace qev::ext::testing
