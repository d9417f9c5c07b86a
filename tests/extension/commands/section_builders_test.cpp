// The virtual dialogs' key section as each compile builds it: its place among REAPER's sections
// and the main section's utility commands it shares, once each and in order, compile after
// compile.
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/commands/section_main.h"
#include "tests/extension/commands/command_model_fixture.h"

namespace qev::ext::testing {
namespace {

class SectionBuilders : public CommandModel {
protected:
  void SetUp() override {
    CommandModel::SetUp();
    // The developer's copy_keychain exists only in developer mode with the sources installed.
    fPreviousAlgorithms = TDirs.Algorithms;
    TDirs.Algorithms = Folder.Path("algorithms");
    std::filesystem::create_directories(ToFsPath(TDirs.Algorithms));
    DeveloperMode = true;
    // The real built-ins bring their own extension switch.
    delete Enabled;
    Enabled = nullptr;
  }
  void TearDown() override {
    DeveloperMode = false;
    TDirs.Algorithms = fPreviousAlgorithms;
    CommandModel::TearDown();
  }
  void AddMainBuiltins(TSection& main) { TSectionMain::AddBuiltinCommands(main); }
  std::vector<std::string> Names(const TSection& section) {
    std::vector<std::string> names;
    for (int i = 0; i < section.Count(); ++i) {
      names.push_back(section.Command(i).Name());
    }
    return names;
  }
  TCommand& MainNamed(const TSection& main, std::string_view name) {
    for (int i = 0; i < main.Count(); ++i) {
      if (main.Command(i).Name() == name) {
        return main.Command(i);
      }
    }
    ADD_FAILURE() << name;
    return main.Command(0);
  }

private:
  std::string fPreviousAlgorithms;
};

TEST_F(SectionBuilders, TheVirtualDialogsSectionSharesFourMainCommandsOnceInOrderEveryCompile) {
  const std::vector<std::string> shared = {"QEV_VD_COPY_KEYCHAIN", "QEV_VD_SLEEP", "QEV_VD_SAY",
                                           "QEV_VD_CALL_CUSTOM"};
  AddMainBuiltins(*Main);
  // Before a compile REAPER's thread registers the section once; the compile only finds it.
  RegisterVirtualDialogsSection();
  KbdSectionInfo* const registered = reaper_calls::SectionFromUniqueID(VirtualDialogsSectionId);
  ASSERT_NE(registered, nullptr);
  RegisterVirtualDialogsSection();
  EXPECT_EQ(reaper_calls::SectionFromUniqueID(VirtualDialogsSectionId), registered);
  BuildSectionVirtualDialogs(false, Building.get());
  BuildSectionVirtualDialogs(true);
  TSection* first = sections::VirtualDialogs(false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->UniqueId(), 43734);
  EXPECT_EQ(first->prefix(), "vd");
  EXPECT_EQ(Names(*first), shared);
  EXPECT_EQ(first->Command(1).Source(), &MainNamed(*Main, "QEV_SLEEP"));

  // The next compile builds a list of its own over the same REAPER section.
  Publish();
  Building = std::make_unique<TSectionList>();
  TSectionLists::SetCurrent(Building.get());
  TSection* main =
      TSection::CreateWithInfo("sectionMain", reaper_calls::SectionFromUniqueID(0), "");
  AddMainBuiltins(*main);
  BuildSectionVirtualDialogs(false, Building.get());
  BuildSectionVirtualDialogs(true);
  TSection* second = sections::VirtualDialogs(false);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->info(), first->info());
  EXPECT_EQ(Names(*second), shared);

  // Freeing the first set's sections at the swap leaves REAPER's section to the second set.
  Publish();
  EXPECT_EQ(reaper_calls::SectionFromUniqueID(VirtualDialogsSectionId), registered);
  EXPECT_EQ(second->info(), registered);

  // A shared command runs the main section's handler on its own section's Data.
  const platform::TimePoint before = platform::Windows().GetClock().Now();
  second->Data = "20";
  EXPECT_TRUE(second->Command(1).execute());
  EXPECT_GE(platform::Windows().GetClock().Now() - before, 20ms);
  EXPECT_TRUE(second->Data.empty());
}

} // namespace
} // namespace qev::ext::testing
