// Small table-made sections and commands of the command system, over the simulated REAPER's
// action list, for the tests of command names, shortcut texts and documentation blocks.
#pragma once

#include "extension/host/funcs.sections.h"
#include "extension/host/reapersdk.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_reaper.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qev::ext::testing {

// A command whose answers are plain fields, so a test sets exactly the state it needs.
struct TTableCommand final : TCommandView {
  std::int32_t Id = 0;
  std::string Key;
  std::vector<std::int32_t> Variants;
  bool Toggled = false;
  bool On = false;
  std::string Short;
  std::string ToggleText;

  std::int32_t id() const override { return Id; }
  std::string shortCut() const override { return Key; }
  std::vector<std::int32_t> variants() const override { return Variants; }
  bool isToggled() const override { return Toggled; }
  bool Toggle() const override { return On; }
  std::string ShortDesc() const override { return Short; }
  std::string ToggleDesc() const override { return ToggleText; }
};

// A section over vectors. Commands hands out a reference into CommandList, so a list that grows
// afterwards may leave that reference dangling; an index outside either list throws.
struct TTableSection final : TSectionView {
  std::string Prefix;
  int SectionId = 0;
  std::vector<TTableCommand> CommandList;
  std::vector<TKeyChainView> Chains;

  TTableSection(std::string prefix, int sectionId)
      : Prefix(std::move(prefix)), SectionId(sectionId) {}

  std::string prefix() const override { return Prefix; }
  // Id 0 stands for a section with no key section behind it.
  KbdSectionInfo* keySection() const override {
    return SectionId == 0 ? nullptr : sim::ActionSection(SectionId);
  }
  int Count() const override { return static_cast<int>(CommandList.size()); }
  const TCommandView& Commands(int index) const override {
    return CommandList.at(static_cast<std::size_t>(index));
  }
  int countKeyChains() const override { return static_cast<int>(Chains.size()); }
  TKeyChainView KeyChains(int index) const override {
    return Chains.at(static_cast<std::size_t>(index));
  }
};

// Finds sections by exact, case-sensitive reference; the first match wins and an unknown name
// gives null. It holds bare pointers, so the sections have to outlive the set.
struct TTableSectionSet final : TSectionSetView {
  std::vector<std::pair<std::string, const TSectionView*>> Sections;

  const TSectionView* FindByReference(std::string_view name) const override {
    for (const auto& [reference, section] : Sections) {
      if (reference == name) {
        return section;
      }
    }
    return nullptr;
  }
};

// The simulated REAPER's lookups bound as REAPER's, a main and a MIDI editor section in a set.
class CommandNamesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Saved before anything can fail, because TearDown puts it back even when the import assertion
    // stops SetUp.
    fSavedApi = ReaperApi;
    sim::ResetActions();
    ASSERT_TRUE(ImportReaperApi(fReaper.PluginInfo()));
    Set.Sections = {{"main", &Main}, {"midieditor", &Midi}};
  }
  void TearDown() override {
    // The simulated action list is shared between tests, so it is cleared on both sides of each
    // one.
    sim::ResetActions();
    ReaperApi = fSavedApi;
  }

  // Members are built in this order and destroyed in reverse: the window system is there before
  // the simulated REAPER, and Set goes before the sections it points to.
  platform::ScopedSimWindowSystem fWindows;
  sim::SimReaper fReaper{{"/opt/reaper", "/res", {}}};
  TTableSection Main{"", sim::MainSectionId};
  TTableSection Midi{"me", sim::MidiEditorSectionId};
  TTableSectionSet Set;

private:
  TReaperApi fSavedApi;
};

} // namespace qev::ext::testing
