// The update check's rules that need no network: when a check is due, what a reply and an
// address give, which names a pack may use, and the merge and swap of the algorithms folder.
#include "extension/host/reaper_qev.h"
#include "extension/host/updater.h"
#include "platform/files.h"
#include "tests/extension/host/host_test_folder.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::ext::testing {
namespace {

using namespace std::chrono_literals;

// Checks the update code's decisions one at a time: tables of cases settle when a check is due,
// how replies and addresses are read and which names are accepted, and file trees in a scratch
// folder show the results of a merge. The main merge test keeps the order an update needs: look
// for refused names, remove what the pack replaces, then merge. The last test stops the folder
// swap after zero, one and two renames and lets the recovery finish it.
TEST(UpdateDueness, EachModeIsDueWhenItsRuleSays) {
  // One captured time serves both the written dates and the check itself, so the clock cannot move
  // a case across its limit between the two.
  const platform::WallTime now = std::chrono::system_clock::now();
  const std::string hours23 = FormatCheckDate(now - 23h);
  const std::string hours24 = FormatCheckDate(now - 24h);
  const std::string days6 = FormatCheckDate(now - 24h * 6);
  const std::string days7 = FormatCheckDate(now - 24h * 7);
  struct Case {
    int Mode;
    std::string Last;
    bool Requested;
    bool First;
    bool Due;
  };
  // A daily check becomes due at 24 hours and a weekly one at 7 days, while real_time is due after
  // 23 hours already. The First flag matters to only_start and does not make daily or only_request
  // due. An empty or unreadable date makes a daily check due, and a request wins over the mode, as
  // with daily at 23 hours.
  const Case cases[] = {
      {real_time, hours23, false, false, true},   {only_start, "", false, true, true},
      {only_start, "", false, false, false},      {daily, hours23, false, true, false},
      {daily, hours24, false, false, true},       {daily, "", false, false, true},
      {daily, "not a date", false, false, true},  {weekly, days6, false, false, false},
      {weekly, days7, false, false, true},        {only_request, "", false, true, false},
      {only_request, hours23, true, false, true}, {daily, hours23, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode) + " last \"" + c.Last + "\"");
    EXPECT_EQ(IsCheckDue(c.Mode, c.Last, c.Requested, c.First, now), c.Due);
  }
}

TEST(UpdateDueness, DatesReadBackAsWritten) {
  // The written date holds whole seconds, so the fraction is dropped first; with it, the time read
  // back would not compare equal.
  const auto when = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  EXPECT_EQ(ParseCheckDate(FormatCheckDate(when)), when);
  // Two of these have the right shape but a value out of range, month 13 and hour 25. They must be
  // refused, not carried over into the next year or day.
  for (const char* bad : {"", "2024-13-01 00:00:00", "yesterday", "2024-02-01 25:00:00"}) {
    EXPECT_FALSE(ParseCheckDate(bad)) << bad;
  }
}

TEST(UpdateReply, ValuesAreTrimmedAndFoundByName) {
  // The name ver_app comes first and ends in app, so a plain text search for app would stop at the
  // wrong line. The spaces and the carriage return around 3.2 have to go, while the space inside
  // the address has to stay.
  const std::string reply = "ver_app= 3.2 \r\napp=https://x.org/qev setup.exe\nalg=\nnoequals\n";
  EXPECT_EQ(ReplyValue(reply, "app"), "https://x.org/qev setup.exe");
  EXPECT_EQ(ReplyValue(reply, "ver_app"), "3.2");
  // A name with nothing after it and a name that is absent both give an empty string, so a caller
  // cannot tell them apart.
  EXPECT_EQ(ReplyValue(reply, "alg"), "");
  EXPECT_EQ(ReplyValue(reply, "ver_alg"), "");
}

TEST(UpdateReply, OnlyAPlainFileNameFromTheAddressIsUsed) {
  struct Case {
    const char* Address;
    const char* Tail;
    bool Plain;
  };
  // The tail starts after the last slash, backslash or colon, which is why the address with a port
  // gives 8443. On Windows con is a device name even with an extension, a trailing dot is dropped,
  // and quotes and question marks are not allowed in file names, so those tails are refused.
  const Case cases[] = {
      {"https://x.org/files/qev-3.2.exe", "qev-3.2.exe", true},
      {"https://x.org/get?f=pack.zip", "get?f=pack.zip", false},
      {"https://x.org/files/", "", false},
      {"https://x.org/files/..", "..", false},
      {"https://x.org/files/.", ".", false},
      {"https://x.org\\a\\b.zip", "b.zip", true},
      {"https://x.org/con.zip", "con.zip", false},
      {"https://x.org/a\"b.zip", "a\"b.zip", false},
      {"https://x.org/trailing.", "trailing.", false},
      {"https://x.org:8443", "8443", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Address);
    EXPECT_EQ(AddressTail(c.Address), c.Tail);
    EXPECT_EQ(IsPlainFileName(AddressTail(c.Address)), c.Plain);
  }
}

TEST(PackNames, DollarNamesChooseFoldersInsideTheCopyOnly) {
  struct Case {
    const char* Name;
    bool HasDollar;
    bool Refused;
    const char* File;
    std::vector<std::string> Folders;
  };
  // The part before the first dollar is the file and the later parts are nested folders:
  // readme.txt$keymaps$advanced$ goes to keymaps/advanced/readme.txt. Empty folder parts are
  // skipped, so a$$b gives a and b, but an empty file name is refused. A single bad part, such as
  // .., C:, b\c or nul, refuses the whole name.
  const Case cases[] = {
      {"plain.qev", false, false, "", {}},
      {"readme.txt$keymaps$advanced$", true, false, "readme.txt", {"keymaps", "advanced"}},
      {"settings.ini$configurations$", true, false, "settings.ini", {"configurations"}},
      {"top.txt$", true, false, "top.txt", {}},
      {"x.txt$a$$b$", true, false, "x.txt", {"a", "b"}},
      {"evil.txt$..$..$", true, true, "", {}},
      {"evil.txt$a$..$", true, true, "", {}},
      {"evil.txt$C:$Windows$", true, true, "", {}},
      {"$keymaps$", true, true, "", {}},
      {"..$keymaps$", true, true, "", {}},
      {"a.txt$b\\c$", true, true, "", {}},
      {"a.txt$nul$", true, true, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TDollarParse parse = ParseDollarName(c.Name);
    EXPECT_EQ(parse.HasDollar, c.HasDollar);
    EXPECT_EQ(!parse.Error.empty(), c.Refused);
    // The target is compared for accepted dollar names only; in the other rows File and Folders
    // are just filler.
    if (!c.Refused && c.HasDollar) {
      EXPECT_EQ(parse.Target.FileName, c.File);
      EXPECT_EQ(parse.Target.Folders, c.Folders);
    }
  }
}

TEST(PackNames, UserFilesAreLeftAlone) {
  struct Case {
    const char* Path;
    bool Folder;
    bool LeftAlone;
  };
  // Matching ignores case and spaces around a folder name, as the .LOCAL row shows. A local part
  // in a file name protects it too, as in keymap.local.ini. The configurations folder protects its
  // content at the top, but not below algorithms\sub.
  const Case cases[] = {
      {"\\algorithms\\main.qev", false, false},
      {"\\algorithms\\.local\\mine.qev", false, true},
      {"\\algorithms\\ .LOCAL \\mine.qev", false, true},
      {"\\keymaps\\local\\x.ini", false, true},
      {"\\keymaps\\advanced\\x.ini", false, false},
      {"\\configurations\\settings.ini", false, true},
      {"\\Logs\\qev.log", false, true},
      {"\\client\\x", false, true},
      {"\\temporaries", true, true},
      {"\\algorithms\\local.algorithms", false, true},
      {"\\algorithms\\modules\\local.qev", false, true},
      {"\\modules\\local.mod", false, true},
      {"\\modules\\other.mod", false, false},
      {"\\keymaps\\keymap.local.ini", false, true},
      {"\\algorithms\\sub\\configurations\\a", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(IsLeftAlone(c.Path, c.Folder), c.LeftAlone);
  }
}

class UpdateMerge : public ::testing::Test {
protected:
  TTestFolder Folder;
  bool Exists(const std::string& relative) const {
    return platform::FileExists(Folder.Path(relative));
  }
};

TEST_F(UpdateMerge, VersionMarkersGoButLocalFilesStay) {
  // The flag says whether the file must survive. An .algorithms file is a marker even at the top
  // of the copy, but the protection of local names and user folders is stronger: local.algorithms
  // and logs/run.algorithms stay.
  const std::vector<std::pair<std::string, bool>> files = {
      {"copy/algorithms/version.qev", false},
      {"copy/algorithms/main.algorithms", false},
      {"copy/x.algorithms", false},
      {"copy/algorithms/core.version.qev", false},
      {"copy/version.qev", true}, // a marker only in the algorithms folder
      {"copy/algorithms/local.algorithms", true},
      {"copy/algorithms/.local/mine.algorithms", true},
      {"copy/keymaps/local/old.algorithms", true},
      {"copy/keymaps/keymap.local.x.algorithms", true},
      {"copy/configurations/cfg.version.qev", true},
      {"copy/logs/run.algorithms", true},
      {"copy/algorithms/main.qev", true},
  };
  for (const auto& [file, kept] : files) {
    Folder.Write(file, "x");
  }
  RemoveVersionMarkers(Folder.Path("copy"));
  for (const auto& [file, kept] : files) {
    EXPECT_EQ(Exists(file), kept) << file;
  }
}

TEST_F(UpdateMerge, ThePackReplacesItsFilesButNeverTheUsersAndDollarEntriesMove) {
  // Each text names its origin, so the reads at the end show which side won: main.qev is on both
  // sides, user.qev only in the copy and new.qev only in the pack.
  Folder.Write("copy/algorithms/main.qev", "old main");
  Folder.Write("copy/algorithms/user.qev", "the user's own");
  Folder.Write("copy/algorithms/.local/mine.qev", "local");
  Folder.Write("copy/configurations/settings.ini", "user settings");
  Folder.Write("copy/keymaps/advanced/readme.txt", "old readme");
  Folder.Write("copy/readme.txt", "stray copy");
  Folder.Write("pack/algorithms/main.qev", "new main");
  Folder.Write("pack/algorithms/new.qev", "new file");
  Folder.Write("pack/algorithms/.local/mine.qev", "pack's local");
  Folder.Write("pack/settings.ini$configurations$", "pack settings");
  Folder.Write("pack/fresh.ini$configurations$", "fresh settings");
  Folder.Write("pack/readme.txt$keymaps$advanced$", "new readme");
  Folder.Write("pack/top.txt$", "top");

  ASSERT_EQ(FindRefusedDollarName(Folder.Path("pack")), "");
  // The pack's entries decide what is removed, so user.qev, which none of them names, is not
  // touched.
  RemovePackFiles(Folder.Path("pack"), Folder.Path("copy"));
  MergeUpdateFolder(Folder.Path("pack"), Folder.Path("copy"));

  EXPECT_EQ(Folder.Read("copy/algorithms/main.qev"), "new main");
  EXPECT_EQ(Folder.Read("copy/algorithms/new.qev"), "new file");
  EXPECT_EQ(Folder.Read("copy/algorithms/user.qev"), "the user's own");
  EXPECT_EQ(Folder.Read("copy/algorithms/.local/mine.qev"), "local");
  // Both pack entries aim at configurations, where a file already present wins: settings.ini keeps
  // the user's text, while fresh.ini did not exist and is created.
  EXPECT_EQ(Folder.Read("copy/configurations/settings.ini"), "user settings");
  EXPECT_EQ(Folder.Read("copy/configurations/fresh.ini"), "fresh settings");
  EXPECT_EQ(Folder.Read("copy/keymaps/advanced/readme.txt"), "new readme");
  EXPECT_FALSE(Exists("copy/readme.txt")) << "the copy beside a moved entry goes";
  EXPECT_EQ(Folder.Read("copy/top.txt"), "top") << "a target at its own place stays";
  EXPECT_FALSE(Exists("copy/readme.txt$keymaps$advanced$"));
}

TEST_F(UpdateMerge, APackWithATraversingDollarNameIsRefused) {
  Folder.Write("pack/algorithms/fine.qev", "x");
  Folder.Write("pack/algorithms/evil.dll$..$..$..$", "x");
  EXPECT_NE(FindRefusedDollarName(Folder.Path("pack")).find("evil.dll"), std::string::npos);
}

// The swap is two renames; whatever point a crash stops it at, the next start-up finds a whole
// algorithms folder: the old one or the new one, never a mix and never none.
TEST_F(UpdateMerge, AnInterruptedSwapIsCompletedOrRolledBackAtStartUp) {
  for (size_t done = 0; done <= 2; ++done) {
    SCOPED_TRACE("moves done: " + std::to_string(done));
    // Each round has a base folder of its own, Qev0 to Qev2, so what one stopping point leaves
    // behind cannot affect the next.
    const std::string base = Folder.Path("Qev" + std::to_string(done));
    Folder.Write("Qev" + std::to_string(done) + "/languages/en.lng", "old");
    Folder.Write("Qev" + std::to_string(done) + ".new/languages/en.lng", "new");
    const std::vector<TSwapMove> moves = SwapMoves(base);
    ASSERT_EQ(moves.size(), 2u);
    // Makes the first moves by hand, as if the process had ended right after them.
    for (size_t i = 0; i < done; ++i) {
      std::filesystem::rename(ToFsPath(moves[i].From), ToFsPath(moves[i].To));
    }
    EXPECT_TRUE(RecoverInterruptedSwap(base));
    const std::string language =
        ReadFileToString(platform::JoinPath(platform::JoinPath(base, "languages"), "en.lng"))
            .value_or("<none>");
    // With one move done the new folder is not yet in place, so recovery has to bring the old one
    // back. That is why 0 and 1 both give old and only 2 gives new.
    EXPECT_EQ(language, done < 2 ? "old" : "new");
  }
}

} // namespace
} // namespace qev::ext::testing
