// The deferred start over the simulated REAPER: the start timer's first tick compiles the
// algorithms folder on the compile thread and swaps the set in, keys before that are answered
// "please wait"; the menu is made anew at the swap, so a compile that fails keeps both the set in
// force and its menu; a recompile asked for while idle waits for the start timer.
#include "extension/commands/reacommands.startup.h"
#include "extension/model/modelbase.h"
#include "extension/model/ureaper.h"
#include "platform/files.h"
#include "tests/extension/commands/command_model_fixture.h"

#include <thread>

namespace qev::ext::testing {
namespace {

class TMenuStub final : public TObject {};

class StartUp : public CommandModel {
protected:
  void SetUp() override {
    CommandModel::SetUp();
    fDirs = TDirs;
    SetDirsBase(TDirs, Folder.Path("base"));
    TDirs.Configurations = Folder.Path("configurations");
    ModelServices.MakeMainMenu = [this] {
      ++Menus;
      return std::make_unique<TMenuStub>();
    };
    WriteScript("say.text(\"one\");");
  }
  void TearDown() override {
    TSectionCommon::StopCompileThread();
    ModelServices.MakeMainMenu = nullptr;
    DeveloperMode = false;
    TDirs = fDirs;
    CommandModel::TearDown();
  }

  void WriteScript(const std::string& body) {
    Folder.Write("base/algorithms/actions/main/40001.qev", "$m\r\n" + body);
  }
  // Runs the loop until the compile asked for has ended; it holds virtual time meanwhile, so its
  // set is in force at the moment the start timer ticked.
  void Settle() {
    Wait(5ms);
    while (TSectionCommon::CompileRunning()) {
      std::this_thread::yield();
      Wait(1ms);
    }
  }
  bool Press(std::int32_t id) {
    return HookCommand2(reaper_calls::SectionFromUniqueID(0), id, -1, -1, -1, MainHwnd);
  }

  int Menus = 0;

private:
  TDirsRecord fDirs;
};

TEST_F(StartUp, TheFirstTickCompilesAndSwapsInAndAFailedRecompileKeepsTheSetAndItsMenu) {
  TSectionCommon::InitStart();
  EXPECT_TRUE(DeveloperMode); // an algorithms folder and no compiled program yet
  EXPECT_TRUE(Press(40001));
  EXPECT_EQ(Spoken, (std::vector<std::string>{"please wait"}));
  Settle();
  ASSERT_TRUE(CommandState.AlgorithmsReady);
  EXPECT_TRUE(platform::FileExists(platform::JoinPath(TDirs.Base, "qev.algorithms")));
  TObject* menu = reaper::mainMenu();
  EXPECT_NE(menu, nullptr);
  EXPECT_EQ(Menus, 1);
  EXPECT_TRUE(Press(40001));

  WriteScript("say.text(\"two\";");
  TSectionCommon::ReloadAlgorithms();
  Settle();
  EXPECT_TRUE(CommandState.AlgorithmsReady);
  EXPECT_EQ(reaper::mainMenu(), menu);
  EXPECT_EQ(Menus, 1);
  EXPECT_TRUE(Press(40001));

  WriteScript("say.text(\"three\");");
  TSectionCommon::ReloadAlgorithms();
  Settle();
  EXPECT_TRUE(Press(40001));
  EXPECT_EQ(Menus, 2);
  // The first tick installed the message hook: each compile swapped in announces itself in
  // developer mode ("done"); the failed one does not.
  EXPECT_EQ(Spoken,
            (std::vector<std::string>{"please wait", "done", "one", "one", "done", "three"}));
}

} // namespace
} // namespace qev::ext::testing
