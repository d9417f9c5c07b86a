// The client's update and a script's downloads on the main window in virtual time: the update
// the session lines announce, the updater screen forced on a newer first or second part, the
// installer's command line and what the next start is told to delete, and the names downloads
// get in the temporary folder.
#include "client/cross_controls/funcs.iou.h"
#include "client/shell/interf.dialog.h"
#include "common/utf.h"
#include "tests/client/shell/main_interf_fixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace qev::client::testing {
namespace {

// The fixture's screens and the updater, which notes that it runs.
class TWithUpdater final : public TResourceStore {
public:
  explicit TWithUpdater(const TResourceStore& rest) : fRest(rest) {}
  // Answers just the one name, so a start of the updater screen leaves a single recognisable note,
  // while each other lookup falls through to the wrapped store.
  std::optional<std::string_view> Find(std::string_view name) const override {
    if (name == "UPDATER_PAS")
      return std::string_view("note('screen updater');");
    return fRest.Find(name);
  }

private:
  // Held by reference, not copied: the wrapped store has to outlive this object. The fixture
  // passes its base class's fScreens, which is built before this class's members and destroyed
  // after them.
  const TResourceStore& fRest;
};

class MainUpdateTest : public MainInterfTest {
protected:
  MainUpdateTest() : fUpdater(fScreens), fUseUpdater(fUpdater) {
    // A function-local static runs its initialiser once per process, so the dialog class is
    // registered with the global script a single time however many tests build this fixture.
    static const bool registered = [] {
      RegisterDialogInterfScript(GetScriptGlobal());
      return true;
    }();
    (void)registered;
    // Stands in for the real transfer. The call is recorded as "url > target" before the outcome
    // is decided, so a failed fetch still leaves an entry in downloads; an empty list therefore
    // means that no fetch was tried at all. Success also writes a small file at the target, as a
    // finished download would.
    TGuiInterf::SetArchiveDownload(
        [this](TGuiInterf&, const std::u16string& url, const std::u16string& target) {
          EXPECT_TRUE(TGuiInterf::DownloadWindowOpen());
          downloads.push_back(common::Utf16ToUtf8(url) + " > " + common::Utf16ToUtf8(target));
          if (!downloadSucceeds)
            return false;
          std::ofstream(ToFsPath(target), std::ios::binary) << "payload";
          return true;
        });
  }
  // The hook is static and its lambda captures this, so it must be taken out before the fixture
  // goes; left in place it would call into a destroyed object.
  ~MainUpdateTest() override { TGuiInterf::SetArchiveDownload(nullptr); }

  // Starts online from a cached main whose data carries these session lines.
  TMainInterf& StartWith(const std::u16string& lines, const std::vector<std::u16string>& program) {
    CloseClient();
    // Tests call this once per table row on the same fixture, so the records and the cache of the
    // row before are emptied here. Without that, exact comparisons such as downloads.size() == 1
    // would count earlier rows.
    downloads.clear();
    desktop.Opened.clear();
    fs::remove_all(ToFsPath(TDirs.Cache));
    SaveKey(1000000000);
    CacheMain(u"$ni$=Nick\r\n" + lines, program);
    TMainInterf& main = Start();
    Drain();
    return main;
  }
  static std::u16string Announce(const std::u16string& version, bool silentFlag = false,
                                 const std::u16string& url = u"https://up.example/get/setup.exe") {
    return u"$ve$=" + version + u"\r\n$uu$=" + url + u"\r\n$us$=4096\r\n" +
           (silentFlag ? u"$ns$=yes\r\n" : u"");
  }
  std::string Temp(const std::string& name) const {
    return common::Utf16ToUtf8(JoinPathU(TDirs.Temp, common::Utf8ToUtf16(name)));
  }

  TWithUpdater fUpdater;
  TResourceStoreOverride fUseUpdater;
  std::vector<std::string> downloads;
  bool downloadSucceeds = true;
};

TEST_F(MainUpdateTest, AnAnnouncedVersionIsOfferedForcedOnANewSecondPartOrIgnored) {
  const std::vector<std::u16string> program = {
      u"note('version ' + self.Version + ' ' + self.appVersionStr);",
      u"if self.applicationUpdateExists then note('offered') else note('not offered');"};
  struct Case {
    const char* what;
    std::u16string lines;
    bool forced;
    const char* noted; // the main program's notes when it runs
  };
  const Case cases[] = {
      {"nothing announced", u"", false, "version 1.1.0.2 1.1.0.2"},
      {"a newer third part", Announce(u"1.1.5.0"), false, "version 1.1.5.0 1.1.5.0"},
      {"the same version", Announce(u"1.1.0.2"), false, "version 1.1.0.2 1.1.0.2"},
      {"an older version", Announce(u"1.0.9.9"), false, "version 1.0.9.9 1.0.9.9"},
      {"three parts count as 0", Announce(u"1.2.0"), false, "version 1.2.0 1.2.0"},
      {"a part that is no number counts as 0", Announce(u"1.x.0.0"), false,
       "version 1.x.0.0 1.x.0.0"},
      {"no size: nothing is announced", u"$ve$=1.2.0.0\r\n$uu$=https://up.example/s.exe\r\n", false,
       "version 1.1.0.2 1.1.0.2"},
      {"a newer second part", Announce(u"1.2.0.0"), true, nullptr},
      {"a newer first part", Announce(u"2.0.0.0"), true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMainInterf& main = StartWith(c.lines, program);
    if (c.forced) {
      // The main script has run; once it is done the updater takes the window over.
      ASSERT_FALSE(notes.empty());
      EXPECT_EQ(notes.back(), "screen updater");
      EXPECT_EQ(main.scriptName(), u"updater");
      EXPECT_EQ(main.IWM(), iwmOffline);
      // The main package stays cached for the start after the update.
      EXPECT_TRUE(fs::exists(CacheFile(u"mwnd_main.cin")));
      // Forced rows have a null noted, and building a std::string from it below would be
      // undefined, so they must leave the loop here.
      continue;
    }
    // Derived from the text of the lines, not from a table column: a new row that offers some
    // other version needs this condition extended.
    const bool offered = c.lines.find(u"1.1.5.0") != std::u16string::npos;
    EXPECT_EQ(notes, (std::vector<std::string>{c.noted, offered ? "offered" : "not offered"}));
    EXPECT_EQ(main.IWM(), iwmOnline);
  }
}

TEST_F(MainUpdateTest, AnUpdateIsOfferedOnlyOnlineAndForgottenWithAScreenOtherThanMain) {
  TMainInterf& main = StartWith(Announce(u"1.1.5.0"), {u"note('main runs');"});
  ASSERT_TRUE(main.applicationUpdateExists());
  main.SetIWM(iwmOffline);
  EXPECT_FALSE(main.applicationUpdateExists());
  // Leaving the main script keeps the record; leaving another screen clears it.
  main.Start(u"offline", TVariantDynArray{});
  Drain();
  EXPECT_EQ(main.Version(), u"1.1.5.0");
  main.Start(u"login", TVariantDynArray{});
  Drain();
  EXPECT_EQ(main.Version(), u"1.1.0.2");
}

TEST_F(MainUpdateTest, TheInstallerIsFetchedStartedAndLeftForTheNextStartToDelete) {
  // The installer gets the parent of the program's folder, in quotes so that a path with spaces
  // stays one argument. For a program in /x/app the silent row expects setup.exe followed by
  // /SILENT /DIR="/x".
  const std::string folder = "\"" + common::Utf16ToUtf8(GetParentFolder(TDirs.App)) + "\"";
  struct Case {
    const char* what;
    bool silentFlag;
    std::u16string url;
    bool fetched;
    const char* file;   // in the temporary folder; nil: nothing is fetched
    const char* params; // nil: no installer runs
  };
  const Case cases[] = {
      {"the flag set: the silent installer", true, u"https://up.example/get/setup.exe", true,
       "setup.exe", "/SILENT /DIR="},
      {"the flag clear: the interactive one", false, u"https://up.example/get/setup.exe", true,
       "setup.exe", "/DIR="},
      {"back slashes separate too", false, u"https://up.example/get\\..\\..\\setup.exe", true,
       "setup.exe", "/DIR="},
      {"a name that would climb out is cleaned", false, u"https://up.example/get/..:setup.exe",
       true, "setup.exe", "/DIR="},
      {"a failed download", false, u"https://up.example/get/setup.exe", false, "setup.exe",
       nullptr},
      {"an address naming no file", false, u"https://up.example/get/", true, nullptr, nullptr},
      {"an address whose name is all traversal", false, u"https://up.example/get/..", true, nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMainInterf& main = StartWith(Announce(u"1.1.5.0", c.silentFlag, c.url), {});
    // Set for each row, before the update is asked for, since the hook reads it at the moment of
    // the call and a failing row must not decide the next one.
    downloadSucceeds = c.fetched;
    main.applicationUpdate();
    Drain();
    EXPECT_EQ(downloads, c.file == nullptr ? std::vector<std::string>{}
                                           : std::vector<std::string>{common::Utf16ToUtf8(c.url) +
                                                                      " > " + Temp(c.file)});
    EXPECT_EQ(desktop.Opened, c.params == nullptr ? std::vector<std::u16string>{}
                                                  : std::vector<std::u16string>{common::Utf8ToUtf16(
                                                        Temp(c.file) + " " + c.params + folder)});
    // The window went, and the client with it: what the next start reads is in app.ini.
    EXPECT_TRUE(Library().MainInterfaceClosing);
    std::ifstream ini(ToFsPath(JoinPathU(TDirs.Config, u"app.ini")), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(ini)), {});
    // The line end in the search string makes the whole path match, not just its beginning.
    // Failing rows come after successful ones in the table, so a deletefile entry surviving from
    // an earlier row would be caught in the other branch.
    if (c.params != nullptr)
      EXPECT_NE(text.find("deletefile=" + Temp(c.file) + "\r\n"), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("deletefile="), std::string::npos) << text;
  }
}

// A dialog's script installs the update the main window announced: the dialog's window goes
// while the installer is fetched, and the installer runs.
TEST_F(MainUpdateTest, ADialogsScriptInstallsTheMainWindowsAnnouncedUpdate) {
  TMainInterf& main = StartWith(Announce(u"1.1.5.0"), {});
  // The reply carries the dialog's script between the two INTERF markers. The script calls
  // applicationUpdate on its own self, the dialog, though the announcement was read by the main
  // window.
  session->Answer("get",
                  "[INTERF_BEGIN]\r\nmain.pas=1\r\nnote('asks'); self.applicationUpdate();\r\n"
                  "[INTERF_END]\r\nx=1");
  TGuiInterf* dialog = main.startDialog(u"update_offer", {}, 0);
  ASSERT_NE(dialog, nullptr);
  Drain();
  EXPECT_EQ(downloads,
            std::vector<std::string>{"https://up.example/get/setup.exe > " + Temp("setup.exe")});
  EXPECT_EQ(desktop.Opened.size(), 1u);
  EXPECT_TRUE(Library().MainInterfaceClosing);
  EXPECT_EQ(notes, std::vector<std::string>{"asks"});
}

TEST_F(MainUpdateTest, ADownloadWithoutAnAnnouncedUpdateDoesNothing) {
  TMainInterf& main = StartWith(u"", {});
  main.applicationUpdate();
  EXPECT_TRUE(downloads.empty());
  // With no record the call leaves the window alone. That differs from an announced update whose
  // fetch fails, where the test above expects the client to close all the same.
  EXPECT_FALSE(Library().MainInterfaceClosing);
}

TEST_F(MainUpdateTest, AScriptsDownloadLandsInTheTemporaryFolderUnderACleanName) {
  struct Case {
    const char* what;
    std::u16string call;
    const char* file; // in the temporary folder; nil: nothing is fetched
  };
  // Separators, colons and pairs of dots are expected to vanish, and a name left empty cancels the
  // fetch. './.' without its separator is '..', which leaves nothing; './.\..\C:x.dll' becomes
  // '....Cx.dll' and then 'Cx.dll'. Percent codes are not decoded, so '..%2F..' keeps '%2F', and a
  // query is cut off. A control character is not cleaned away: it refuses the whole name.
  const Case cases[] = {
      {"the address's last element", u"'https://h.example/files/a.zip?x=1'", "a.zip"},
      {"a given name", u"'https://h.example/files/a.zip', 'b.txt'", "b.txt"},
      {"a name climbing out", u"'https://h.example/f', '..\\..\\..\\evil.dll'", "evil.dll"},
      {"a name with separators and a drive", u"'https://h.example/f', 'C:/sub/x.txt'", "Csubx.txt"},
      {"an address element climbing out", u"'https://h.example/..%2F..'", "%2F"},
      {"a name of traversals only", u"'https://h.example/f', '../..'", nullptr},
      {"dots that meet once a separator goes", u"'https://h.example/f', './.'", nullptr},
      {"dots that meet around a name", u"'https://h.example/f', './.\\..\\C:x.dll'", "Cx.dll"},
      {"a name with a control character", u"'https://h.example/f', 'a' + #9 + 'b.txt'", nullptr},
      {"an address ending in a separator", u"'https://h.example/files/'", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row's call text is spliced in as script arguments, hence the single quotes inside the
    // table's strings.
    StartWith(u"", {u"procedure Got(aFile: string);", u"begin", u"  note('got ' + aFile);", u"end;",
                    u"self.downloadfile(@Got, " + c.call + u");", u"note('asked');"});
    if (c.file == nullptr) {
      EXPECT_TRUE(downloads.empty());
      EXPECT_EQ(notes, std::vector<std::string>{"asked"});
      continue;
    }
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_TRUE(downloads[0].ends_with(" > " + Temp(c.file))) << downloads[0];
    // "got" stands before "asked": the handler has run by the time downloadfile returns to the
    // script.
    EXPECT_EQ(notes, (std::vector<std::string>{"got " + Temp(c.file), "asked"}));
  }
}

TEST_F(MainUpdateTest, AScriptsDownloadReplacesAnOldFileAndTellsNothingWhenItFails) {
  fs::create_directories(ToFsPath(TDirs.Temp));
  const std::string old = Temp("a.zip");
  std::ofstream(old) << "old";
  downloadSucceeds = false;
  StartWith(u"", {u"procedure Got(aFile: string);", u"begin", u"  note('got');", u"end;",
                  u"self.downloadfile(@Got, 'https://h.example/a.zip');"});
  EXPECT_EQ(downloads.size(), 1u);
  EXPECT_TRUE(notes.empty()) << ::testing::PrintToString(notes);
  // The failing hook writes and deletes nothing, so the client itself removed the old file. A
  // script can't mistake a stale copy for the new download.
  EXPECT_FALSE(fs::exists(old));
  // No handler: nothing is fetched.
  StartWith(u"", {u"self.downloadfile(nil, 'https://h.example/a.zip');"});
  // StartWith emptied the list, so this speaks for the second script alone. downloadSucceeds is
  // still false, which doesn't weaken the check because attempts are recorded before they fail.
  EXPECT_TRUE(downloads.empty());
}

} // namespace
} // namespace qev::client::testing
