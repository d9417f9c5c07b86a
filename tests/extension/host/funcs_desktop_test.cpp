/*
 * Opens URLs, files and folders against a recording shell instead of the real desktop. The fixture
 * installs its own shell before a test body runs and puts the previous one back afterwards, so a
 * test sets the browser and results first, calls, then reads what was opened or started.
 */
#include "extension/host/funcs.desktop.h"
#include "tests/extension/host/host_test_folder.h"

#include <gtest/gtest.h>

namespace qev::ext {
namespace {

using testing::TTestFolder;

struct TRecordingShell : TDesktopShell {
  std::vector<std::string> Opened;
  std::vector<std::vector<std::string>> Started;
  std::optional<TBrowser> Browser;
  bool OpenResult = true;
  bool StartResult = true;

  bool ShellOpen(const std::string& target) override {
    Opened.push_back(target);
    return OpenResult;
  }
  bool StartProcess(const std::string& program, const std::vector<std::string>& args) override {
    Started.push_back({program});
    Started.back().insert(Started.back().end(), args.begin(), args.end());
    return StartResult;
  }
  std::optional<TBrowser> DefaultBrowser() override { return Browser; }
  void MessageBeep() override {}
};

class DesktopTest : public ::testing::Test {
protected:
  // fShell is declared before fPrevious, so it is built before its address is installed.
  DesktopTest() : fPrevious(InstallDesktopShell(&fShell)) {}
  ~DesktopTest() override { InstallDesktopShell(fPrevious); }
  TRecordingShell fShell;
  TDesktopShell* fPrevious;
};

TEST_F(DesktopTest, TheBrowsersTemplateGetsTheUrlAndIsSplitAtSpaces) {
  fShell.Browser = TBrowser{"/usr/bin/browser", "--new-window  %s -x"};
  // The URL's own blank splits it into two arguments, while the two blanks after --new-window give
  // no empty one.
  EXPECT_TRUE(OpenUrlByDefaultBrouser("https://example.org/a b"));
  ASSERT_EQ(fShell.Started.size(), 1u);
  EXPECT_EQ(fShell.Started[0], (std::vector<std::string>{"/usr/bin/browser", "--new-window",
                                                         "https://example.org/a", "b", "-x"}));
  EXPECT_TRUE(fShell.Opened.empty());
}

TEST_F(DesktopTest, WithoutABrowserTheDesktopOpensTheUrlAndItsResultCounts) {
  EXPECT_TRUE(OpenUrlByDefaultBrouser("https://example.org"));
  // A template without %s counts as no browser: the URL goes to ShellOpen, whose false comes back.
  fShell.Browser = TBrowser{"browser", "no placeholder"};
  fShell.OpenResult = false;
  EXPECT_FALSE(OpenUrlByDefaultBrouser("https://example.org"));
  EXPECT_EQ(fShell.Opened.size(), 2u);
  EXPECT_TRUE(fShell.Started.empty());
}

TEST_F(DesktopTest, FilesAndFoldersMustExistAndTheShellsResultIsReturned) {
  TTestFolder folder;
  folder.Write("doc.txt", "x");
  EXPECT_TRUE(OpenFileByDefaultEditor(folder.Path("doc.txt")));
  EXPECT_FALSE(OpenFileByDefaultEditor(folder.Path("missing.txt")));
  EXPECT_FALSE(OpenFileByDefaultEditor(folder.Path()));
  EXPECT_TRUE(OpenFolder(folder.Path()));
  EXPECT_FALSE(OpenFolder(folder.Path("doc.txt")));
  fShell.OpenResult = false;
  EXPECT_FALSE(OpenFolder(folder.Path()));
  // Three of the six calls reach the shell: doc.txt once and the folder twice. The refused ones
  // stop before it.
  EXPECT_EQ(fShell.Opened.size(), 3u);
}

} // namespace
} // namespace qev::ext
