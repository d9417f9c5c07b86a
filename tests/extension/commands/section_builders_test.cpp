// The virtual dialogs' key section as each compile builds it: its place among REAPER's sections
// and the main section's utility commands it shares, once each and in order, compile after
// compile.
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.startup.h"
#include "tests/extension/commands/command_model_fixture.h"

namespace qev::ext::testing {
namespace {

class SectionBuilders : public CommandModel {
protected:
  void AddMainBuiltins(TSection& main) {
    for (const char* name : {"call_custom", "sleep", "say", "help", "copy_keychain"}) {
      main.AddBuiltinCommand(name, Count(name), -1);
    }
  }
  std::vector<std::string> Names(const TSection& section) {
    std::vector<std::string> names;
    for (int i = 0; i < section.Count(); ++i) {
      names.push_back(section.Command(i).Name());
    }
    return names;
  }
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
  EXPECT_EQ(first->Command(1).Source(), &Main->Command(2)); // sleep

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

  // A shared command runs the main section's handler.
  Runs.clear();
  EXPECT_TRUE(second->Command(1).execute());
  EXPECT_EQ(Runs, (std::vector<std::string>{"sleep"}));

  // Freeing the first set's sections at the swap leaves REAPER's section to the second set.
  Publish();
  EXPECT_EQ(reaper_calls::SectionFromUniqueID(VirtualDialogsSectionId), registered);
  EXPECT_EQ(second->info(), registered);
}

} // namespace
} // namespace qev::ext::testing
