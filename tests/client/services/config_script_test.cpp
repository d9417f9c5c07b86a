/*
 * Runs small scripts against a settings manager and a room's settings store, and checks what they
 * log and what they leave in the stores. The fixture fills both stores, and its Run method binds
 * them into a parser as conf and room and returns the console lines, with a script error as the
 * last of them. Longer scripts are read from files that hold their own expected output in
 * comments, so such a test compares two lists of lines. While a script runs, callbacks put the
 * number of changes and the room's steps into script variables. The last test builds its own
 * parser and store to check element selection and refused steps.
 */
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.h"
#include "client/services/config_manager.script.h"
#include "common/fspath.h"
#include "common/utf.h"
#include "tests/client/services/settings_stubs.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace qev::client {
namespace {

using testing::TStubExData;
using testing::TStubRoom;
using testing::TStubRoomStore;
using TKind = TSettingsExDataItem::TKind;

// The fixture's constructor runs for each test, while the class table is global. The initialiser
// of a static local runs on the first call only, so the classes are registered once per process.
void RegisterOnce() {
  static const bool done = [] {
    RegisterConfigScriptClasses(GetScriptGlobal());
    return true;
  }();
  (void)done;
}

class ConsoleLines : public THtScriptDebugger {
public:
  // The message type is dropped, so tests compare texts only. UTF-8 lets them compare with plain
  // string literals.
  void OnConsoleLog(THtScriptParser&, THtConsoleMessageType, const std::u16string& text) override {
    Lines.push_back(common::Utf16ToUtf8(text));
  }
  std::vector<std::string> Lines;
};

// Runs a script with conf and room bound; its console lines, or the error that stopped it.
class ConfigScript : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so a script's changes never reach another test.
  // Two Run calls inside one test do share these sections.
  ConfigScript() {
    RegisterOnce();
    TConfigSection& init = fConf.get(u"init");
    init.addLocalParam(u"volume", cpInt, int32_t{3});
    init.addLocalParam(u"colour", cpEnum, int32_t{0});
    fConf.get(u"hidden").addLocalParam(u"get", cpStr, u"got");
    fConf.get(u"save").addLocalParam(u"count", cpInt, int32_t{1});
    fRoom.get(u"main").addGlobalParam(u"score", cpInt, int32_t{0});
  }

  // The bind callback is called once conf and room are set and before Compile, so a test can add
  // its own names for the script to use.
  std::vector<std::string> Run(const std::u16string& text,
                               const std::function<void(THtScriptParser&)>& bind = {}) {
    ConsoleLines console;
    THtScriptParser parser(text);
    parser.InstanceDebugger = &console;
    parser.SetObj(u"conf", &fConf);
    parser.SetObj(u"room", &fRoom);
    if (bind)
      bind(parser);
    // The count is a fixture member and is raised before it is stored: the first change a script
    // causes shows as 1, and a second Run in the same test counts on from there.
    fConf.OnConfigChanged = [&](TConfigManager&) {
      parser.SetVar(u"changes", Variant(int32_t{++fChanges}));
    };
    // The whole list is built again at each step, and the comma is put in only when there is text
    // before it, so a single step reads "prepare".
    fRoomSteps = [&] {
      std::u16string steps;
      for (const auto& s : fRoomInterf.Steps)
        steps += (steps.empty() ? u"" : u",") + common::Utf8ToUtf16(s);
      parser.SetVar(u"steps", Variant(steps));
    };
    // Compile is inside the try as well, so a ScriptException from either call becomes a line.
    // Lines logged before the error stay in front of it. Other exception types pass through to the
    // test.
    try {
      parser.Compile();
      parser.Run();
    } catch (const ScriptException& e) {
      console.Lines.push_back("error: " + common::Utf16ToUtf8(e.Message()));
    }
    // The handler refers to the parser, a local of this method, while fConf lives on and can be
    // changed by the test afterwards.
    fConf.OnConfigChanged = nullptr;
    return console.Lines;
  }

  // The room's steps reach the script's variable steps as they happen.
  class TRecordingRoom : public TStubRoom {
  public:
    // Takes the function by reference, not by value, so that a function Run assigns later is the
    // one that gets called.
    explicit TRecordingRoom(std::function<void()>& changed) : fChanged(changed) {}
    // The base class goes first because it records the step; the callback then reads a list that
    // already holds it. The answer of the base class is passed on unchanged.
    bool synchPrepare(int step) override {
      const bool allow = TStubRoom::synchPrepare(step);
      fChanged();
      return allow;
    }
    void synchDone(bool flag) override {
      TStubRoom::synchDone(flag);
      fChanged();
    }
    void synchCancel(bool restore) override {
      TStubRoom::synchCancel(restore);
      fChanged();
    }

  private:
    std::function<void()>& fChanged;
  };

  // Declaration order matters here: the room refers to this function and the store points to the
  // room, so each must be built before its user and destroyed after it. The empty lambda makes a
  // step before any Run harmless, where an empty std::function would throw.
  std::function<void()> fRoomSteps = [] {};
  TRecordingRoom fRoomInterf{fRoomSteps};
  TConfigManager fConf{u"app"};
  TStubRoomStore fRoom{&fRoomInterf};
  int fChanges = 0;
};

// A script file of this folder's scripts, and the lines it expects to log ("// expect: ").
struct TScriptFile {
  std::string Text;
  std::vector<std::string> Expected;
};

// A missing variable or an empty script fails the test without ending it: the path then starts at
// the current folder and loading goes on. Expected lines are taken in file order, so they must
// stand in the order in which the script logs them.
TScriptFile LoadScriptFile(const std::string& name) {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  if (!root)
    ADD_FAILURE() << "QEV_SOURCE_DIR names the source tree";
  const auto file =
      std::filesystem::path(root ? root : ".") / "tests/client/services/scripts" / name;
  TScriptFile script{common::testing::ReadWholeFile(file), {}};
  if (script.Text.empty())
    ADD_FAILURE() << "no script at " << file;
  std::istringstream in(script.Text);
  for (std::string line; std::getline(in, line);) {
    // The marker is 11 characters long, so a line ending in "// expect: 4" gives "4". Code may
    // stand before the marker.
    const auto at = line.find("// expect: ");
    if (at != std::string::npos)
      script.Expected.push_back(line.substr(at + 11));
  }
  return script;
}

TEST_F(ConfigScript, AScriptReadsAndChangesSettingsThroughTheScriptClasses) {
  const TScriptFile script = LoadScriptFile("settings-through-scripts.pas");
  EXPECT_EQ(Run(common::Utf8ToUtf16(script.Text)), script.Expected);
}

TEST_F(ConfigScript, ScriptsKeepSettingsInIniFilesTheyOpenAndFilesTheyCannotReadLoseNothing) {
  const common::testing::TTempFolder folder("qev-settings-ini-");
  const auto iniFile = folder.Path() / "app.ini";
  const auto latinFile = folder.Path() / "latin.ini";
  const auto folderFile = folder.Path() / "folder.ini";
  // The byte E9 followed by a line break is not valid UTF-8, which makes this a file the script
  // cannot read as such.
  const std::string latin = "[init]\r\nvolume=4\r\ntitle=caf\xE9\r\n";
  std::ofstream(latinFile, std::ios::binary) << latin;
  // A folder with the name of an ini file exists but cannot be opened as a file.
  std::filesystem::create_directory(folderFile);
  const TScriptFile script = LoadScriptFile("settings-in-ini-files.pas");
  const std::pair<const char16_t*, std::filesystem::path> files[] = {
      {u"iniFile", iniFile}, {u"latinFile", latinFile}, {u"folderFile", folderFile}};
  EXPECT_EQ(Run(common::Utf8ToUtf16(script.Text),
                [&](THtScriptParser& p) {
                  for (const auto& [name, path] : files)
                    p.SetVar(name, Variant(common::Utf8ToUtf16(common::PathToUtf8(path))));
                }),
            script.Expected);
  const std::string saved = common::testing::ReadWholeFile(iniFile);
  EXPECT_NE(saved.find("[notes]\r\nkept=yes\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("colour=blue\r\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("volume"), std::string::npos) << "a value equal to its default: " << saved;
  // Neither unreadable target may be replaced by a save: the bytes must be the ones written above,
  // and the folder must still be a folder.
  EXPECT_EQ(common::testing::ReadWholeFile(latinFile), latin);
  EXPECT_TRUE(std::filesystem::is_directory(folderFile));
}

// A game's panel item showing a parameter: it redraws on each committed change.
class TItemView : public TObject, public TConfigParamView {
public:
  void ParamChanged(TConfigParam&) override { ++Redrawn; }
  void DetachParam() override { Detached = true; }
  TObject* ViewObject() override { return this; }
  bool IsExDataItem() const override { return true; }
  int Redrawn = 0;
  bool Detached = false;
};

// The item is a local and dies before the fixture's fConf, so the parameter must let go of it.
// Setting Control to nil both tells the item through DetachParam and clears the parameter's
// pointer.
TEST_F(ConfigScript, AScriptHandsAParameterTheItemThatShowsItAndTakesItBack) {
  TItemView item;
  TConfigParam& volume = fConf.get(u"init").Get(u"volume");
  const auto lines = Run(u"conf.init._volume.Control := item; conf.init.volume := 4;"
                         u"console.log(conf.init._volume.control = item);",
                         [&](THtScriptParser& p) { p.SetObj(u"item", &item); });
  EXPECT_EQ(lines, std::vector<std::string>{"True"});
  EXPECT_EQ(volume.Control(), &item);
  // Attaching the item does not redraw it; the one call comes from the change of volume from 3 to
  // 4.
  EXPECT_EQ(item.Redrawn, 1);
  EXPECT_EQ(Run(u"conf.init._volume.Control := nil;"), std::vector<std::string>{});
  EXPECT_TRUE(item.Detached);
  EXPECT_EQ(volume.Control(), nullptr);
}

TEST_F(ConfigScript, MembersOfMissingSectionsAndParametersStopTheScript) {
  const struct {
    std::u16string script;
    std::string error;
  } cases[] = {
      {u"console.log(conf.nothing);", "Method nothing not found in class TConfigManager"},
      {u"console.log(conf.init.nothing);", "Method nothing not found in class TConfigSection"},
      {u"conf.init.volume := 'ten';", "Could not convert"},
      {u"conf.init._volume.nothing(1);", "Method nothing not found in class TConfigParam"},
  };
  // Each script must give exactly one line, the error itself. The text is searched for within the
  // line, because Run puts "error: " in front of it.
  for (const auto& c : cases) {
    const auto lines = Run(c.script);
    ASSERT_EQ(lines.size(), 1u) << common::Utf16ToUtf8(c.script);
    EXPECT_NE(lines[0].find(c.error), std::string::npos) << lines[0];
  }
}

// Positions in script arguments start at 0, and the first one counts tens on this board: (2, 5) is
// element 25, the one bound as sq, while (0, 1) is another. Without arguments the parameter gives
// the ex-data item itself, the same object as Obj.
TEST_F(ConfigScript, RoomStepsWaitForTheGameAndTheRoomAndExDataArgumentsSelectElements) {
  TStubExData board(TKind::Board, cpSquare, 100);
  TStubRoomStore game(&fRoomInterf);
  TConfigSection& s = game.get(u"main");
  s.addGlobalParam(u"score", cpInt, int32_t{0});
  s.addGlobalParam(u"field", cpExData, &board);
  ConsoleLines console;
  THtScriptParser parser(u"console.log(g.main.field(2, 5) = sq, g.main._field.val(0, 1) = sq, "
                         u"g.main.field = g.main._field.Obj);");
  parser.InstanceDebugger = &console;
  parser.SetObj(u"g", &game);
  parser.SetObj(u"sq", &board.At(25));
  parser.Run();
  EXPECT_EQ(console.Lines, std::vector<std::string>{"True False True"});
  EXPECT_TRUE(fRoomInterf.Steps.empty()) << "selecting an element assigns nothing";

  // Before the game has started the assignment is dropped without asking the room, so no step is
  // recorded. Once it has started, the room is asked and refuses: "prepare" is recorded, no other
  // step follows and the score stays 0.
  game.Started = false;
  SynchronisedAssignment(s.Get(u"score"), Variant(int32_t{4}), false);
  EXPECT_EQ(s.Get(u"score").GetValue().AsInteger(), 0) << "a game that has not started";
  EXPECT_TRUE(fRoomInterf.Steps.empty());
  game.Started = true;
  fRoomInterf.AllowSteps = false;
  SynchronisedAssignment(s.Get(u"score"), Variant(int32_t{4}), false);
  EXPECT_EQ(s.Get(u"score").GetValue().AsInteger(), 0) << "the room refused the step";
  EXPECT_EQ(fRoomInterf.Steps, std::vector<std::string>{"prepare"});
}

} // namespace
} // namespace qev::client
