// The REAPER installation list over folders a test lays out below a drive of its own: program
// images cross-built with version resources, the machine's registry in memory with its two views,
// uninstallers recorded rather than run, and the list file as it is left on the disk.
#include "client/cross_controls/funcs.iou.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/services/memini.h"
#include "client/shell/reamanager.h"
#include "common/fspath.h"
#include "common/utf.h"
#include "tests/client/shell/shell_fixture.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace qev::client::testing {
namespace {

// Builds a small machine for each test, with a temporary folder as the drive, a registry in memory
// and fixture programs copied into place, and then checks what the manager makes of it. The
// manager looks at the disk and the registry when it is constructed, so a test lays out files,
// keys and the list file first; for a later change it calls Reinit on the installation. Destroying
// a manager writes its list to the file, which is why tests that reuse the folder clear that file
// between cases. Tests address the default installations by position: on a 64-bit system 0 is the
// 64-bit one and 1 the 32-bit one.
constexpr const char* Uninstall64 =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\REAPER";

class ReaManagerTest : public ShellTest {
protected:
  // The drive is handed over with a trailing separator, and its folder exists before a manager is
  // made.
  ReaManagerTest() {
    desktop.Drive = FromFsPath(Drive()) + std::u16string(1, PathDelimChar());
    fs::create_directories(Drive());
  }

  fs::path Drive() const { return fTemp.Path() / "c"; }
  fs::path Default64() const { return Drive() / "Program Files" / "REAPER (x64)"; }
  fs::path Default32() const { return Drive() / "Program Files (x86)" / "REAPER"; }
  fs::path Home() const { return fTemp.Path() / "appdata" / "REAPER"; }
  // The presence of this folder is what makes the manager take the system for a 64-bit one;
  // without it there is a single default installation, in "Program Files".
  void Make64BitSystem() { fs::create_directories(Drive() / "Program Files (x86)"); }
  // An existing target is overwritten, so a fixture can be laid again over what an earlier step
  // left there.
  static void Copy(const char* fixture, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(fs::path(QEV_REAPER_FIXTURES) / fixture, to,
                  fs::copy_options::overwrite_existing);
  }
  static void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }
  // Computed at each call from TDirs.Auth, the folder the manager keeps its list in.
  fs::path ListFile() const { return ToFsPath(TDirs.Auth) / "reamanager.ini"; }
  void WriteList(const std::string& text) {
    fs::create_directories(ListFile().parent_path());
    std::ofstream(ListFile(), std::ios::binary) << text;
  }
  // Reads the file from the disk each time, so it shows what has been saved and not what a living
  // manager holds. A missing file reads as empty text and gives no sections.
  std::vector<std::u16string> ListSections() const {
    std::ifstream in(ListFile(), std::ios::binary);
    TMemIniFile ini;
    ini.SetText(std::string((std::istreambuf_iterator<char>(in)), {}));
    return ini.SectionNames();
  }
  // Asks the manager's own function for the section name, so the tests do not depend on how a key
  // is made from a path.
  static std::u16string Key(const fs::path& folder) {
    return TReaManager::InstallationKey(FromFsPath(folder));
  }
  // Builds one section of the list file under the key that belongs to the folder. The lines must
  // bring their own line ends, so that sections can be joined one after another.
  static std::string Section(const fs::path& folder, const std::string& lines) {
    return "[" + common::Utf16ToUtf8(Key(folder)) + "]\r\n" + lines;
  }
  // Each installation as "path|enabled".
  static std::vector<std::string> Listed(const TReaManager& manager) {
    std::vector<std::string> listed;
    for (int i = 0; i < manager.Count(); ++i) {
      const TReaDistribution& d = *manager.distributions(i);
      // Checks on the way that each installation knows its own position, so each test using this
      // helper also covers the numbering.
      EXPECT_EQ(d.Index(), i);
      listed.push_back(common::Utf16ToUtf8(d.Path()) + (d.enabled() ? "|on" : "|off"));
    }
    return listed;
  }
  // The key path is the same for both bit depths; only the registry view differs. The assertions
  // leave this helper alone, so after a failure the calling test still goes on.
  void RegisterUninstall(TRegistryView view, const std::string& name, const std::string& value) {
    platform::UserRegistry* hive = desktop.Registry(TRegistryHive::LocalMachine, view);
    ASSERT_TRUE(hive->OpenOrCreateKey(Uninstall64));
    ASSERT_TRUE(hive->WriteString(Uninstall64, name, value));
  }
  static std::string Text(const fs::path& path) { return common::PathToUtf8(path); }
};

// Each case is checked three times: the list in memory, the sections in the file while the manager
// lives, and the list a second manager reads back.
TEST_F(ReaManagerTest, TheListFileAndTheDefaultFoldersMakeTheList) {
  const fs::path portable = fTemp.Path() / "Portable";
  const std::string d64 = Text(Default64()), d32 = Text(Default32());
  struct Case {
    const char* what;
    bool system64;
    std::function<std::string()> list; // nil: no file
    std::vector<std::string> listed;
    std::function<std::vector<std::u16string>()> sections; // the file's after the scan
  };
  const Case cases[] = {
      {"no file, 64-bit: the 64-bit default first",
       true,
       nullptr,
       {d64 + "|off", d32 + "|off"},
       nullptr},
      {"no file, 32-bit: one default",
       false,
       nullptr,
       {Text(Drive() / "Program Files" / "REAPER") + "|off"},
       nullptr},
      {"an empty file, 64-bit",
       true,
       [] { return std::string(); },
       {d64 + "|off", d32 + "|off"},
       [] { return std::vector<std::u16string>{}; }},
      {"a portable folder after the defaults, its switch as the file says",
       true,
       [&] { return Section(portable, "path=" + Text(portable) + "\r\nenabled=1\r\n"); },
       {d64 + "|off", d32 + "|off", Text(portable) + "|on"},
       [&] { return std::vector<std::u16string>{Key(portable)}; }},
      {"a path under another section's name moves to its own key; other sections stay",
       true,
       [&] {
         // The section's name is not the key of its path. The scan removes it from the file, so
         // only "settings" is left while the manager lives; the folder appears under its own key
         // once the list is saved. With no enabled line the installation is listed as on.
         return "[settings]\r\nx=1\r\n[0123456789abcdef0123456789abcdef]\r\npath=" +
                Text(portable) + "\r\n";
       },
       {d64 + "|off", d32 + "|off", Text(portable) + "|on"},
       [] { return std::vector<std::u16string>{u"settings"}; }},
      {"sections without a path take the 64-bit default by its key, then the 32-bit one",
       true,
       [&] {
         // The first section is known by its key as the 64-bit default and stays. The second has
         // an unknown name and takes the 32-bit default, the one still free; the third finds none
         // left. Both unknown names go from the file.
         return Section(Default64(), "enabled=0\r\n") +
                "[aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa]\r\nenabled=0\r\n"
                "[bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb]\r\nenabled=0\r\n";
       },
       {d64 + "|off", d32 + "|off"},
       [&] { return std::vector<std::u16string>{Key(Default64())}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's managers saved their lists on destruction, so the file has to go before
    // the next case. Removing the second folder turns the system back into a 32-bit one.
    fs::remove_all(ListFile());
    fs::remove_all(Drive() / "Program Files (x86)");
    if (c.system64)
      Make64BitSystem();
    if (c.list)
      WriteList(c.list());
    {
      // The block ends the first manager's life before the second is made, because the second is
      // to read what the first one saved.
      TReaManager manager;
      EXPECT_EQ(manager.Windows64(), c.system64);
      EXPECT_EQ(Listed(manager), c.listed);
      if (c.sections) {
        EXPECT_EQ(ListSections(), c.sections());
      }
    }
    // What was saved reads back as the same installations, in the file's order: the defaults
    // made at this start were saved after the sections the file had.
    TReaManager again;
    // Both lists are copies, so the expected order can be turned without touching the case.
    std::vector<std::string> reread = Listed(again), listed = c.listed;
    // Where the file had sections, the two defaults come last on reading back: {64, 32, portable}
    // turned by two is {portable, 64, 32}. With just the two defaults the rotation starts at the
    // end and changes nothing. With no file or an empty one the order stays as listed.
    if (c.list && !c.list().empty())
      std::rotate(listed.begin(), listed.begin() + 2, listed.end());
    EXPECT_EQ(reread, listed);
  }
}

// InstallLocation in each registry view replaces the default folder of that bit depth, after
// spaces and trailing separators are cut. A 32-bit location equal to the 64-bit one is ignored,
// and the usual 32-bit folder is used, so that one folder does not stand for both.
TEST_F(ReaManagerTest, TheUninstallKeysNameTheDefaultFolders) {
  Make64BitSystem();
  const fs::path custom = fTemp.Path() / "Custom64";
  const fs::path custom32 = fTemp.Path() / "Custom32";
  struct Case {
    const char* what;
    std::string location64, location32; // empty: not registered
    fs::path expected64, expected32;
  };
  const Case cases[] = {
      {"nothing registered", "", "", Default64(), Default32()},
      {"both registered, trimmed and without trailing separators", "  " + Text(custom) + "\\\\ ",
       Text(custom32) + "\\", custom, custom32},
      {"the 32-bit key naming the 64-bit folder", Text(custom), Text(custom), custom, Default32()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new registry for each case, since an empty location in the table means that the value is
    // absent and not that it is an empty string.
    desktop.Machine = TMemoryRegistry();
    if (!c.location64.empty())
      RegisterUninstall(TRegistryView::Registry64, "InstallLocation", c.location64);
    if (!c.location32.empty())
      RegisterUninstall(TRegistryView::Registry32, "InstallLocation", c.location32);
    TReaManager manager;
    // Both sides are compared as text from a file system path, so the form in which the manager
    // holds the path does not matter.
    EXPECT_EQ(Text(ToFsPath(manager.Location64())), Text(c.expected64));
    EXPECT_EQ(Text(ToFsPath(manager.Location32())), Text(c.expected32));
  }
}

TEST_F(ReaManagerTest, AFolderIsListedOnceWhateverItsCaseAndTrailingSeparator) {
  TReaManager manager;
  const std::u16string folder = FromFsPath(fTemp.Path() / "Some REAPER");
  TReaDistribution& first = manager.Add(folder);
  // Addresses are compared, not contents: Add has to return the very object that is already
  // listed, without making a second one for another spelling.
  EXPECT_EQ(&manager.Add(LangUpperCase(folder) + u"\\"), &first);
  // Insert trims spaces and accepts a forward slash at the end. For a known folder it returns the
  // existing entry and leaves it where it was, although position 0 was asked for.
  EXPECT_EQ(&manager.Insert(0, u"  " + folder + u"/"), &first);
  EXPECT_TRUE(manager.distributionExists(LangLowerCase(folder)));
  // The key is 32 characters long and has no capital letters, whatever the spelling of the path.
  EXPECT_EQ(first.Key().size(), 32u);
  EXPECT_EQ(first.Key(), LowerAscii(first.Key()));

  TReaDistribution& second = manager.Insert(0, FromFsPath(fTemp.Path() / "Other"));
  EXPECT_EQ(second.Index(), 0);
  // This is a 32-bit system with one default, so the order is now "Other" at 0, the default at 1
  // and the first folder at 2. Had the earlier Insert moved the first folder to the front, it
  // would be at 1 here.
  EXPECT_EQ(first.Index(), manager.Count() - 1);
  manager.Save();
  // Copied, because Delete below removes the installation and the reference first must not be used
  // after that.
  const std::u16string key = first.Key();
  // Opens the file anew at each call. After Delete there is no call to Save, so the second check
  // shows that Delete itself takes the section out of the file.
  const auto listedInFile = [&] {
    const std::vector<std::u16string> sections = ListSections();
    return std::find(sections.begin(), sections.end(), key) != sections.end();
  };
  ASSERT_TRUE(listedInFile());
  manager.Delete(first.Index());
  EXPECT_FALSE(manager.distributionExists(folder));
  EXPECT_FALSE(listedInFile());
  manager.Delete(99); // out of range: nothing
}

TEST_F(ReaManagerTest, AFolderTellsItsProgramItsBitDepthVersionAndPlugIns) {
  Make64BitSystem();
  const fs::path portable = fTemp.Path() / "Portable";
  // The portable folder gets its plug-in inside itself, while the default 32-bit installation
  // below gets one in the application data folder. This shows that plug-ins are looked for in
  // different places for the two kinds.
  Copy("reaper-x64.exe", portable / "reaper.exe");
  Copy("plugin-x64.dll", portable / "UserPlugins" / "reaper_sws-x64.dll");
  Copy("reaper-x86.exe", Default32() / "reaper.exe");
  fs::create_directories(Default32() / "InstallData");
  Copy("plugin-x86.dll", Home() / "UserPlugins" / "reaper_qev-x86.dll");

  TReaManager manager;
  TReaDistribution& mine = manager.Add(FromFsPath(portable));
  EXPECT_TRUE(mine.exists());
  EXPECT_TRUE(mine.portable());
  EXPECT_TRUE(mine.is64bit());
  EXPECT_FALSE(mine.is32bit());
  // An added folder with a program in it starts switched on; the one without a program, further
  // down, starts switched off.
  EXPECT_TRUE(mine.enabled());
  EXPECT_EQ(mine.Version(), u"7.12.0.1");
  EXPECT_EQ(mine.Major(), 7);
  EXPECT_EQ(ToFsPath(mine.swsPath()), portable / "UserPlugins" / "reaper_sws-x64.dll");
  EXPECT_TRUE(mine.swsexists());
  EXPECT_TRUE(mine.swsenabled);
  EXPECT_EQ(mine.swsVersion(), u"2.14.0.3");
  // A plug-in that is not there starts with its switch off and reports UnreadFileVersion instead
  // of failing.
  EXPECT_FALSE(mine.qevexists());
  EXPECT_FALSE(mine.qevenabled);
  EXPECT_EQ(mine.qevVersion(), UnreadFileVersion);

  // Index 1 is the 32-bit default, which the scan finds by itself; only the portable folder had to
  // be added.
  TReaDistribution& installed = *manager.distributions(1);
  EXPECT_EQ(ToFsPath(installed.Path()), Default32());
  EXPECT_TRUE(installed.exists());
  EXPECT_FALSE(installed.portable());
  EXPECT_TRUE(installed.is32bit());
  EXPECT_EQ(installed.Version(), u"6.83.0.0");
  EXPECT_EQ(installed.Major(), 6);
  EXPECT_EQ(ToFsPath(installed.qevPath()), Home() / "UserPlugins" / "reaper_qev-x86.dll");
  EXPECT_TRUE(installed.qevexists());
  EXPECT_FALSE(installed.swsexists());
  // An installed REAPER that never ran gets its settings file, so that plug-ins have a home.
  EXPECT_TRUE(fs::exists(Home() / "reaper.ini"));

  // There is no image to read here, so the bit depth comes from the folder's role as the 64-bit
  // default.
  TReaDistribution& missing = *manager.distributions(0);
  EXPECT_FALSE(missing.exists());
  EXPECT_FALSE(missing.portable());
  EXPECT_TRUE(missing.is64bit());
  EXPECT_EQ(missing.Version(), UnreadFileVersion);
  // A missing program outside the default folders counts as portable and as 64-bit until something
  // else is set.
  TReaDistribution& elsewhere = manager.Add(FromFsPath(fTemp.Path() / "Nothing here"));
  EXPECT_FALSE(elsewhere.exists());
  EXPECT_TRUE(elsewhere.portable());
  EXPECT_TRUE(elsewhere.is64bit());
  EXPECT_FALSE(elsewhere.enabled());

  // Reinit reads the disk again but keeps the script's choices.
  mine.Setenabled(false);
  // The switch is turned off by hand and the plug-in's file removed, while another plug-in
  // appears. After Reinit the existence and version answers follow the disk, but the switches keep
  // their values: qevenabled stays off although its file is now there.
  mine.swsenabled = false;
  fs::remove(portable / "UserPlugins" / "reaper_sws-x64.dll");
  Copy("plugin-x64.dll", portable / "UserPlugins" / "reaper_qev-x64.dll");
  // Reinit returns the installation itself, so a question can be asked of it in the same
  // expression.
  EXPECT_EQ(&mine.Reinit(), &mine);
  EXPECT_FALSE(mine.swsexists());
  EXPECT_EQ(mine.swsVersion(), UnreadFileVersion);
  EXPECT_TRUE(mine.qevexists());
  EXPECT_EQ(mine.qevVersion(), u"2.14.0.3");
  EXPECT_FALSE(mine.enabled());
  EXPECT_FALSE(mine.swsenabled);
  EXPECT_FALSE(mine.qevenabled);
}

// What stands under a program's or a plug-in's name need not be an image: it is there or not as
// the file system says, and what cannot be read as one tells no bit depth and no version.
TEST_F(ReaManagerTest, WhatIsNoImageUnderTheNamesTellsNoBitDepthOrVersion) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    // A folder under the program's name does not count as a program; the other things do, even
    // though none is an image.
    bool exists;
  };
  const std::vector<Case> cases = {
      {"an empty file", [](const fs::path& file) { Touch(file); }, true},
      {"a text",
       [](const fs::path& file) {
         fs::create_directories(file.parent_path());
         std::ofstream(file) << "MZ but no more than that";
       },
       true},
      {"a folder", [](const fs::path& file) { fs::create_directories(file); }, false},
#ifndef _WIN32
      // Opened for reading, a pipe would wait for a writer that never comes.
      {"a pipe",
       [](const fs::path& file) {
         // The parent must exist before mkfifo, which does not create folders.
         fs::create_directories(file.parent_path());
         ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
       },
       true},
#endif
  };
  Make64BitSystem();
  TReaManager manager;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's name is the folder's name, so the cases can share one manager without meeting
    // each other's installation.
    const fs::path folder = fTemp.Path() / c.name;
    // Program and plug-in are laid before Add, which reads the folder.
    c.make(folder / "reaper.exe");
    c.make(folder / "UserPlugins" / "reaper_sws-x64.dll");
    TReaDistribution& d = manager.Add(FromFsPath(folder));
    EXPECT_EQ(d.exists(), c.exists);
    EXPECT_EQ(d.Version(), UnreadFileVersion);
    if (!c.exists)
      continue;
    // An existing program that cannot be read is neither 32-bit nor 64-bit and has major version
    // 0, whereas a missing one is taken for 64-bit.
    EXPECT_FALSE(d.is32bit());
    EXPECT_FALSE(d.is64bit());
    EXPECT_EQ(d.Major(), 0);
    // The plug-ins are looked for beside an installation of no known bit depth as beside a
    // 32-bit one.
    Copy("plugin-x86.dll", folder / "UserPlugins" / "reaper_sws-x86.dll");
    // One plug-in is now a real image and the other is not. The first gives its version and the
    // second UnreadFileVersion, so one unreadable file does not spoil the answer for its
    // neighbour.
    c.make(folder / "UserPlugins" / "reaper_qev-x86.dll");
    // The plug-ins were added after the installation was listed, so they are seen only once the
    // folder is read again.
    d.Reinit();
    EXPECT_TRUE(d.swsexists());
    EXPECT_EQ(d.swsVersion(), u"2.14.0.3");
    EXPECT_TRUE(d.qevexists());
    EXPECT_EQ(d.qevVersion(), UnreadFileVersion);
  }
}

TEST_F(ReaManagerTest, BitDepthAndMajorVersionChangeOnlyWhereTheyCan) {
  Make64BitSystem();
  const fs::path portable = fTemp.Path() / "Portable";
  Copy("reaper-x86.exe", portable / "reaper.exe");
  TReaManager manager;
  TReaDistribution& existing = manager.Add(FromFsPath(portable));
  TReaDistribution& missing = manager.Add(FromFsPath(fTemp.Path() / "Later"));
  // The 64-bit default, with no program in it. Its place settles the bit depth, so the change to
  // 32-bit is refused below all the same.
  TReaDistribution& installedLater = *manager.distributions(0);
  // Gives the message of what was thrown, or an empty string if the change went through, so that
  // both outcomes can be checked in one line.
  const auto raised = [](const std::function<void()>& change) -> std::string {
    try {
      change();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  };
  // The program on the disk is a 32-bit image, so it cannot be declared 64-bit. Setting the value
  // it already has is accepted.
  EXPECT_NE(raised([&] { existing.Setis64bit(true); }).find("error_bit_depth"), std::string::npos);
  EXPECT_EQ(raised([&] { existing.Setis32bit(true); }), ""); // no change
  EXPECT_NE(raised([&] { installedLater.Setis32bit(true); }).find("error_bit_depth"),
            std::string::npos);
  // Nothing is installed in this folder and it is no default, so the bit depth is free to choose;
  // setting one clears the other.
  EXPECT_EQ(raised([&] { missing.Setis32bit(true); }), "");
  EXPECT_TRUE(missing.is32bit());
  EXPECT_FALSE(missing.is64bit());

  ASSERT_EQ(existing.Version(), u"6.83.0.0");
  // The program's own version, 6.83, is the lower limit: 5 is refused and leaves the value at 6.
  EXPECT_EQ(raised([&] { existing.SetMajor(5); }).find("error_major_version") != std::string::npos,
            true);
  EXPECT_EQ(existing.Major(), 6);
  // Going up to 8 and back to 6 both succeed, which shows that the limit is the file's version and
  // not the number set last.
  EXPECT_EQ(raised([&] { existing.SetMajor(8); }), "");
  EXPECT_EQ(raised([&] { existing.SetMajor(6); }), "");
  EXPECT_EQ(existing.Major(), 6);
  // Without a program there is no version to hold it to, so even 3 is accepted.
  EXPECT_EQ(raised([&] { missing.SetMajor(3); }), "");
  EXPECT_EQ(missing.Major(), 3);
}

// Portable copies are deleted directly, while an installed REAPER is left to its uninstaller. The
// uninstallers are only recorded here, so the files of an installed REAPER remain even when the
// call succeeds.
TEST_F(ReaManagerTest, RemovalsDeleteOnlyWhatIsTheirsAndRecordTheUninstallers) {
  Make64BitSystem();
  const fs::path portable = fTemp.Path() / "Portable";
  const fs::path notReaper = fTemp.Path() / "Documents";
  struct Case {
    const char* what;
    std::function<fs::path()> lay; // the folder to add; nil: the 32-bit default
    bool result;
    std::vector<std::string> started; // "program arg"
    std::vector<fs::path> gone, kept;
  };
  const Case cases[] = {
      {"a portable REAPER goes with its plug-ins",
       [&] {
         Copy("reaper-x64.exe", portable / "reaper.exe");
         Copy("plugin-x64.dll", portable / "UserPlugins" / "reaper_sws-x64.dll");
         return portable;
       },
       true,
       {},
       {portable},
       {}},
      {"a listed folder without REAPER stays whole",
       [&] {
         // The folder is in the list but has no program in it. The call returns false and deletes
         // nothing, which protects a folder of documents added by mistake.
         Touch(notReaper / "letter.txt");
         return notReaper;
       },
       false,
       {},
       {},
       {notReaper / "letter.txt"}},
      {"our extension's uninstaller is started, not waited for",
       [&] {
         // The extension has an uninstaller of its own here. It is started with its silent switch,
         // and the portable folder is removed in the same call.
         Copy("reaper-x64.exe", portable / "reaper.exe");
         Copy("plugin-x64.dll", portable / "UserPlugins" / "reaper_qev-x64.dll");
         Touch(portable / "Qev" / "unins000.exe");
         return portable;
       },
       true,
       {Text(portable / "Qev" / "unins000.exe") + " /SILENT"},
       {portable},
       {}},
      {"an installed 32-bit REAPER: its folder's uninstaller",
       [&] {
         // No uninstall key is registered, so the program is found as Uninstall.exe in the
         // installation's own folder and started with "/S".
         Copy("reaper-x86.exe", Default32() / "reaper.exe");
         fs::create_directories(Default32() / "InstallData");
         Touch(Default32() / "Uninstall.exe");
         return fs::path();
       },
       true,
       {Text(Default32() / "Uninstall.exe") + " /S"},
       {},
       {Default32() / "reaper.exe"}},
      {"an installed 32-bit REAPER without an uninstaller",
       [&] {
         // With neither a registry entry nor an uninstaller in the folder there is nothing to
         // start. The result is false, and the files are kept instead of being deleted directly.
         Copy("reaper-x86.exe", Default32() / "reaper.exe");
         fs::create_directories(Default32() / "InstallData");
         return fs::path();
       },
       false,
       {},
       {},
       {Default32() / "reaper.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share these folders, so what one laid out has to go before the next. The list file
    // goes too, or the portable folder would still be listed from the previous case.
    fs::remove_all(portable);
    fs::remove_all(notReaper);
    fs::remove_all(Default32());
    fs::remove_all(ListFile());
    desktop.Started.clear();
    // Laid out before the manager is made. An empty path means that no folder is added and the
    // default at index 1 is used.
    const fs::path folder = c.lay();
    TReaManager manager;
    TReaDistribution& d =
        folder.empty() ? *manager.distributions(1) : manager.Add(FromFsPath(folder));
    EXPECT_EQ(d.uninstall(), c.result);
    std::vector<std::string> started;
    // Each recorded line has the started program after "> ", and only the part behind it is
    // compared: a line ending in "> Uninstall.exe /S" gives "Uninstall.exe /S".
    for (const std::u16string& line : desktop.Started)
      started.push_back(common::Utf16ToUtf8(line.substr(line.find(u"> ") + 2)));
    EXPECT_EQ(started, c.started);
    for (const fs::path& path : c.gone)
      EXPECT_FALSE(fs::exists(path)) << path;
    for (const fs::path& path : c.kept)
      EXPECT_TRUE(fs::exists(path)) << path;
  }
}

// Both registry views name one program, so starting it for the 32-bit installation could remove
// the other one. The call refuses, although the file exists.
TEST_F(ReaManagerTest, TheSameUninstallerForBothBitDepthsRemovesNothing) {
  Make64BitSystem();
  Copy("reaper-x86.exe", Default32() / "reaper.exe");
  fs::create_directories(Default32() / "InstallData");
  const fs::path uninstaller = Default64() / "Uninstall.exe";
  Touch(uninstaller);
  // The value is registered in quotes, as a command line; UninstallString gives back the bare
  // path, as the check below expects.
  RegisterUninstall(TRegistryView::Registry64, "UninstallString", "\"" + Text(uninstaller) + "\"");
  RegisterUninstall(TRegistryView::Registry32, "UninstallString", "\"" + Text(uninstaller) + "\"");
  TReaManager manager;
  EXPECT_EQ(Text(ToFsPath(manager.UninstallString(true))), Text(uninstaller));
  EXPECT_FALSE(manager.distributions(1)->uninstall());
  // A result of false alone would not show this: the record must be empty too, so no uninstaller
  // was started before the refusal.
  EXPECT_TRUE(desktop.Started.empty());
}

TEST_F(ReaManagerTest, OurExtensionGoesWithItsFilesButTheConfigurationsStay) {
  Make64BitSystem();
  const fs::path portable = fTemp.Path() / "Portable";
  Copy("reaper-x64.exe", portable / "reaper.exe");
  Copy("plugin-x64.dll", portable / "UserPlugins" / "reaper_qev-x64.dll");
  // The extension's folder gets one file that should go and one that should stay, and no
  // uninstaller, so the manager has to delete the files itself.
  Touch(portable / "Qev" / "sounds" / "a.ogg");
  Touch(portable / "Qev" / "configurations" / "mine.ini");
  for (std::u16string_view name : QevCompanionFiles)
    Touch(portable / ToFsPath(std::u16string(name)));
  TReaManager manager;
  TReaDistribution& d = manager.Add(FromFsPath(portable));
  // This plug-in was not laid out, so there is nothing to remove and the answer is false.
  EXPECT_FALSE(d.uninstallsws());
  EXPECT_TRUE(d.uninstallqev());
  EXPECT_FALSE(fs::exists(portable / "UserPlugins" / "reaper_qev-x64.dll"));
  EXPECT_FALSE(fs::exists(portable / "Qev" / "sounds"));
  // The user's configurations survive, so the extension's folder cannot simply be deleted as a
  // whole.
  EXPECT_TRUE(fs::exists(portable / "Qev" / "configurations" / "mine.ini"));
  for (std::u16string_view name : QevCompanionFiles)
    EXPECT_FALSE(fs::exists(portable / ToFsPath(std::u16string(name))));
  // Removing the extension leaves the REAPER it was in untouched, unlike uninstall on a portable
  // folder.
  EXPECT_TRUE(fs::exists(portable / "reaper.exe"));
  // The extension is still counted as there until the folder is read again.
  EXPECT_TRUE(d.uninstallqev());
  // Reinit finds the plug-in's file gone, so the same call now has nothing to remove and returns
  // false.
  EXPECT_FALSE(d.Reinit().uninstallqev());
}

} // namespace
} // namespace qev::client::testing
