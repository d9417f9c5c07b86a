// The simulated action list: named commands keep the id they were first given, texts and
// shortcuts belong to one key section, and lookups from a second thread see the same list.
#include "extension/host/reapersdk.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_reaper.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace qev::sim {
namespace {

using ext::KbdSectionInfo;

// Calls the action functions the way an extension does, through pointers fetched by name from the
// plugin record, while the tests fill the list through the simulator's free functions. Both must
// meet in the same list.
class SimActionsTest : public ::testing::Test {
protected:
  // The list is reached without the fixture's object, so it is cleared on both sides of a test:
  // names left by another test would otherwise still have ids.
  void SetUp() override { ResetActions(); }
  void TearDown() override { ResetActions(); }

  // The cast checks nothing, so F must match the real signature of the named function exactly.
  template <typename F> F Function(const char* name) {
    return reinterpret_cast<F>(fReaper.PluginInfo()->GetFunc(name));
  }
  int Lookup(const char* name) {
    return Function<int (*)(const char*)>("NamedCommandLookup")(name);
  }
  const char* Reverse(int command) {
    return Function<const char* (*)(int)>("ReverseNamedCommandLookup")(command);
  }
  KbdSectionInfo* Section(int id) {
    return Function<KbdSectionInfo* (*)(int)>("SectionFromUniqueID")(id);
  }
  int Count(KbdSectionInfo* section, int command) {
    return Function<int (*)(KbdSectionInfo*, int)>("CountActionShortcuts")(section, command);
  }
  // The size passed must not exceed the 256 bytes of the buffer. A call that reports success
  // without writing shows up as "unchanged".
  std::string Desc(KbdSectionInfo* section, int command, int index, int size = 256) {
    char buffer[256] = "unchanged";
    const bool found = Function<bool (*)(KbdSectionInfo*, int, int, char*, int)>(
        "GetActionShortcutDesc")(section, command, index, buffer, size);
    return found ? std::string(buffer) : "<none>";
  }
  // The function returns nothing, so the preset text tells a buffer that was emptied from one that
  // was never written.
  std::string Key(KbdSectionInfo* section, int command) {
    char buffer[256] = "unchanged";
    Function<void (*)(int, char*, KbdSectionInfo*)>("kbd_getCommandName")(command, buffer, section);
    return buffer;
  }
  std::string Text(KbdSectionInfo* section, int command) {
    return Function<const char* (*)(int, KbdSectionInfo*)>("kbd_getTextFromCmd")(command, section);
  }

  // Members are built in order of declaration and destroyed in reverse, so the window system is
  // there for the whole life of fReaper.
  platform::ScopedSimWindowSystem fWindows;
  SimReaper fReaper{{"/opt/reaper", "/res", {}}};
};

TEST_F(SimActionsTest, NamedCommandsKeepTheIdTheRegistrationGave) {
  const int first = fReaper.PluginInfo()->Register("command_id", const_cast<char*>("QEV_ONE"));
  const int second = fReaper.PluginInfo()->Register("command_id", const_cast<char*>("QEV_TWO"));
  EXPECT_GT(first, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(fReaper.PluginInfo()->Register("command_id", const_cast<char*>("QEV_ONE")), first);
  // Lookup takes the name with or without the leading underscore, while the reverse lookup gives
  // it without one.
  EXPECT_EQ(Lookup("_QEV_ONE"), first);
  EXPECT_EQ(Lookup("QEV_TWO"), second);
  EXPECT_EQ(Lookup("_QEV_THREE"), 0);
  EXPECT_EQ(Lookup(nullptr), 0);
  EXPECT_STREQ(Reverse(second), "QEV_TWO");
  // REAPER's own actions have no named command string.
  EXPECT_EQ(Reverse(40001), nullptr);
}

TEST_F(SimActionsTest, TextsAndShortcutsBelongToOneKeySection) {
  KbdSectionInfo* main = Section(MainSectionId);
  KbdSectionInfo* midi = Section(MidiEditorSectionId);
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(Section(12345), nullptr);
  const int command = RegisterNamedCommand("QEV_ME_NEXT");
  SetActionText(MidiEditorSectionId, command, "Next event");
  AddActionShortcut(MidiEditorSectionId, command, "Ctrl+Right");
  AddActionShortcut(MidiEditorSectionId, command, "Alt+Right");

  EXPECT_EQ(Text(midi, command), "Next event");
  EXPECT_EQ(Text(main, command), "");
  EXPECT_EQ(Text(main, 40044), "Transport: Play/stop");
  // A null record is the main section.
  EXPECT_EQ(Text(nullptr, 40044), "Transport: Play/stop");
  EXPECT_EQ(Count(midi, command), 2);
  EXPECT_EQ(Count(main, command), 0);
  // Indexes start at 0, so with two shortcuts 1 is the last valid one, and 2 and -1 find nothing.
  EXPECT_EQ(Desc(midi, command, 1), "Alt+Right");
  EXPECT_EQ(Desc(midi, command, 2), "<none>");
  EXPECT_EQ(Desc(midi, command, -1), "<none>");
  EXPECT_EQ(Desc(main, command, 0), "<none>");
  // A short buffer gets the text cut to fit, still terminated.
  EXPECT_EQ(Desc(midi, command, 0, 5), "Ctrl");
  // With several shortcuts, the name is the first one added.
  EXPECT_EQ(Key(midi, command), "Ctrl+Right");
  EXPECT_EQ(Key(main, command), "");
}

TEST_F(SimActionsTest, ASecondThreadSeesWhatTheFirstRegistered) {
  const int command = RegisterNamedCommand("QEV_SHARED");
  AddActionShortcut(MainSectionId, command, "F5");
  int seen = 0;
  int counted = 0;
  // The worker writes seen and counted through references without a lock; they may be read only
  // after the join.
  std::thread worker([&] {
    seen = Lookup("_QEV_SHARED");
    counted = Count(nullptr, command);
    for (int i = 0; i < 100; ++i) {
      RegisterNamedCommand("QEV_WORKER_" + std::to_string(i));
    }
  });
  // Runs while the worker registers its own hundred names, so both threads add to the list at
  // once.
  for (int i = 0; i < 100; ++i) {
    RegisterNamedCommand("QEV_UI_" + std::to_string(i));
  }
  worker.join();
  EXPECT_EQ(seen, command);
  EXPECT_EQ(counted, 1);
  // Two missing names would both give 0 and fail here too; equal ids would mean that the threads
  // were handed the same one.
  EXPECT_NE(Lookup("_QEV_WORKER_99"), Lookup("_QEV_UI_99"));
  EXPECT_NE(Lookup("_QEV_WORKER_99"), 0);
}

} // namespace
} // namespace qev::sim
