// The press state machine in virtual time: long presses released before and after the
// threshold, multi-press counts, cyclic switching, and a key chain completing with its argument.
#include "extension/commands/section_main.h"
#include "platform/clipboard.h"
#include "tests/extension/commands/command_model_fixture.h"

namespace qev::ext::testing {
namespace {

TEST_F(CommandModel, ALongPressRunsItsPartnerOnlyWhenHeldPastTheThreshold) {
  Attach(40285, "short");
  Attach(40286, "long");
  // The second id is the partner: it runs in place of the first, not after it, so each case below
  // expects exactly one name.
  Main->newLongpress("40285", "40286");
  Publish();
  InstallKeyboardHook();
  struct Case {
    platform::Duration Hold;
    const char* Runs;
  };
  // The holds bracket the threshold: 250 ms still counts as short and 350 ms as long. The last
  // case repeats a short press to show that the long one before it leaves nothing behind.
  const Case cases[] = {{250ms, "short"}, {350ms, "long"}, {100ms, "short"}};
  for (const Case& c : cases) {
    Runs.clear();
    Key(VkF5, 40285, c.Hold);
    Wait(1s);
    EXPECT_EQ(Runs, (std::vector<std::string>{c.Runs})) << c.Hold.count();
  }
}

TEST_F(CommandModel, MultiPressRunsTheChoiceOfItsCountAfterTheInterval) {
  Attach(40285, "first");
  Attach(40286, "second");
  // The position in the list is the press count: one press picks 40285, two pick 40286.
  TCommand* m = Main->newMultipress("mp", {"40285", "40286"});
  // Its only choice is "first", so a mixed sequence wrongly counted as a single press of either
  // command would show up in Runs.
  TCommand* other = Main->newMultipress("other", {"40285"});
  Publish();
  InstallKeyboardHook();
  struct Case {
    std::vector<TCommand*> Presses;
    std::vector<std::string> Runs;
    int Beeps;
  };
  const Case cases[] = {
      {{m}, {"first"}, 0},
      {{m, m}, {"second"}, 0},
      {{m, m, m}, {}, 1},  // more presses than choices
      {{m, other}, {}, 0}, // two multipress commands spoil the count
  };
  for (const Case& c : cases) {
    Runs.clear();
    Beeps.Count = 0;
    for (TCommand* press : c.Presses) {
      // Held 20 ms and followed by an 80 ms pause, presses start 100 ms apart, close enough to be
      // counted together.
      Key(VkF5, press->ID, 20ms);
      Wait(80ms);
    }
    // Nothing runs until the interval has passed without another press, so the result can be read
    // only after this wait.
    Wait(1s);
    EXPECT_EQ(Runs, c.Runs) << c.Presses.size();
    EXPECT_EQ(Beeps.Count, c.Beeps) << c.Presses.size();
  }
}

TEST_F(CommandModel, ACyclicSwitchingStepsOnRepeatedPressesAndBackWithShift) {
  std::vector<std::string> ids;
  for (const char* name : {"a", "b", "c"}) {
    // The steps get their ids when they are made, so the ids are collected here to build the cycle
    // from.
    TCommand* step = Main->newCmd(name, name, Count(name), "", -1);
    ids.push_back(std::to_string(step->ID));
  }
  Attach(40285, "other");
  TCommand* zoom = Main->newCycle("zoom", ids);
  ASSERT_EQ(zoom->CyclicList.size(), 3u);
  Publish();
  InstallKeyboardHook();
  Key(VkF6, 40285);
  Wait(1s);
  // Four presses over three steps show the wrap: a, b, c, then a again. The 1 s pauses don't reset
  // the position.
  for (int i = 0; i < 4; ++i) {
    Key(VkF5, zoom->ID);
    Wait(1s);
  }
  EXPECT_EQ(Runs, (std::vector<std::string>{"other", "a", "b", "c", "a"}));
  Runs.clear();
  Sim.System().InjectKey(VkShift, true);
  // The injected Shift has to be processed before the next press, or that press would step
  // forward.
  Sim.System().RunUntilIdle();
  Key(VkF5, zoom->ID);
  Wait(1s);
  Sim.System().InjectKey(VkShift, false);
  Sim.System().RunUntilIdle();
  // The last step run was "a", the first in the list, so one step back wraps to "c".
  EXPECT_EQ(Runs, (std::vector<std::string>{"c"}));
}

TEST_F(CommandModel, AKeyChainCompletingRunsItsTargetWithTheArgument) {
  Attach(40285, "a");
  Attach(40286, "b");
  std::string seen;
  Main->addCmd("40042", [&seen, this](TCommand&, bool& done) {
    Runs.push_back("chain");
    // The argument is copied inside the handler because Data is empty again once the chain's
    // command has returned.
    seen = Main->Data;
    done = true;
  });
  // The text after ">" is not part of the target id; it reaches the target through the section's
  // Data.
  Main->newKeychain("40042>argument", {"40285", "40286"});
  Publish();
  InstallKeyboardHook();
  Key(VkF5, 40285, 20ms);
  Wait(50ms);
  Key(VkF6, 40286, 20ms);
  Wait(1s);
  // Keys of a chain still run their own commands; the target comes in addition, after the last of
  // them.
  EXPECT_EQ(Runs, (std::vector<std::string>{"a", "b", "chain"}));
  EXPECT_EQ(seen, "argument");
  EXPECT_TRUE(Main->Data.empty());
  // Too slow for the interval: no chain.
  Runs.clear();
  Key(VkF5, 40285, 20ms);
  // With the 20 ms hold the second key comes 520 ms after the first, against 70 ms in the run
  // above.
  Wait(500ms);
  Key(VkF6, 40286, 20ms);
  Wait(1s);
  EXPECT_EQ(Runs, (std::vector<std::string>{"a", "b"}));
}

TEST_F(CommandModel, AKeyUpEmptiesTheHeldKeysAndTheirCount) {
  InstallKeyboardHook();
  KeyboardHookProc(VkF5, 0);
  KeyboardHookProc(VkF6, 0);
  KeyboardHookProc(VkF6, 0); // auto-repeat
  EXPECT_EQ(PressKeys.HeldKeyCount, 2);
  // Releasing one key clears the whole set, even though F6 is still down; its next repeat adds it
  // again.
  KeyboardHookProc(VkF5, platform::KeyFlagReleased);
  EXPECT_TRUE(PressKeys.HeldKeys.empty());
  EXPECT_EQ(PressKeys.HeldKeyCount, 0);
  KeyboardHookProc(VkF6, 0); // still down, repeating
  KeyboardHookProc(VkF6, platform::KeyFlagReleased);
  EXPECT_EQ(PressKeys.HeldKeyCount, 0);
}

} // namespace
} // namespace qev::ext::testing

namespace qev::ext::testing {
namespace {

TEST_F(CommandModel, KeychainTextsListTheNextKeysWhoseModifiersAreHeld) {
  Attach(40285, "a");
  Main->newKeychain("40001", {"40285", "40286"});
  // Both chains start with 40285, so after that key either 40286 or 40042 can follow.
  Main->newKeychain("40001", {"40285", "40042"});
  sim::AddActionShortcut(sim::MainSectionId, 40286, "Ctrl+F6");
  sim::AddActionShortcut(sim::MainSectionId, 40286, "F6");
  sim::AddActionShortcut(sim::MainSectionId, 40042, "Home");
  sim::AddActionShortcut(sim::MainSectionId, 40042, "Shift+Home");
  Publish();
  InstallKeyboardHook();
  Key(0x74, 40285, 20ms);
  // Read without a wait, while the chain is still pending. No modifier is held, so Ctrl+F6 and
  // Shift+Home are left out.
  EXPECT_EQ(Main->GetKeychainTexts(), (std::vector<std::string>{"F6", "Home"}));
  Sim.System().InjectKey(0x11, true);
  Sim.System().RunUntilIdle();
  EXPECT_EQ(Main->GetKeychainTexts(), (std::vector<std::string>{"Ctrl+F6"}));
  Sim.System().InjectKey(0x11, false);
  Sim.System().RunUntilIdle();
}

TEST_F(CommandModel, CopyKeychainSeesTheChainTypedBeforeIt) {
  Attach(40285, "a");
  Attach(40286, "b");
  Attach(40042, "chain");
  platform::MemoryClipboard clipboard;
  platform::Clipboard* const previous = platform::InstallClipboard(&clipboard);
  Main->AddBuiltinCommand("copy_keychain", &TSectionMain::CopyKeychainExecute, -1);
  Main->newKeychain("40042", {"40285", "40286"});
  Publish();
  InstallKeyboardHook();
  Key(0x74, 40285, 20ms);
  Key(0x75, 40286, 20ms);
  Wait(1s);
  // The copy command arrives by a key press too, yet its own id must not appear in the copied
  // chain.
  Key(0x76, sim::RegisterNamedCommand("QEV_COPY_KEYCHAIN"), 20ms);
  // The previous clipboard goes back before the local one is destroyed, so no pointer to it stays
  // installed.
  platform::InstallClipboard(previous);
  EXPECT_EQ(clipboard.Placed(), (std::vector<std::string>{"40285+40286"}));
}

TEST_F(CommandModel, TwoKeysWithin5MsAreTriedAsTheFirstKeysLongPressThenTheSecond) {
  Attach(40285, "first");
  Attach(40286, "second");
  Attach(40001, "partner");
  Attach(40042, "chord");
  Main->newLongpress("40285", "40001");
  // The chain begins with the long-press partner 40001, not with 40285, so it can complete only if
  // the first key is taken as its long press.
  Main->newKeychain("40042", {"40001", "40286"});
  Publish();
  InstallKeyboardHook();
  // The hooks are called directly because Key() releases its key before returning, and here both
  // keys must be down together.
  KeyboardHookProc(0x74, 0);
  HookCommand2(Main->info(), 40285, -1, -1, -1, MainHwnd);
  Wait(2ms);
  KeyboardHookProc(0x75, 0);
  HookCommand2(Main->info(), 40286, -1, -1, -1, MainHwnd);
  Wait(30ms);
  KeyboardHookProc(0x75, platform::KeyFlagReleased);
  KeyboardHookProc(0x74, platform::KeyFlagReleased);
  Wait(1s);
  // The second key finds the first one's press pending and releases it (its short press runs);
  // the chord is then tried as the partner followed by the second key, and completes.
  EXPECT_EQ(Runs, (std::vector<std::string>{"first", "chord"}));
}

} // namespace
} // namespace qev::ext::testing
