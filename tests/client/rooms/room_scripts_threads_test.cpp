// Room programs as scripts with their expected output beside them ("// expect: " lines): each
// runs as the program of an offline room window, which starts the room after the program ran,
// lets participants 2 (the manager) and 3 enter, calls the program's AfterStart, and then lets
// a second of virtual time pass in steps of 50 ms, logging every push the participants get.
// Script timers wait on worker threads and fire through the window's UI queue, as in the client.
#include "client/rooms/Ctrl.customroom.h"
#include "client/scripter/htscriptparse.async.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.script.h"
#include "client/services/userinfo.h"
#include "tests/client/rooms/room_host_stub.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace qev::client {
namespace {

using testing::Readable;
using testing::TServedRoom;
using testing::U8;

// The window's tests in this program register the same classes: once per process for both.
void RegisterRoomScriptsOnce() {
  testing::RegisterRoomWindowScripts();
}

class TConsoleLines : public THtScriptDebugger {
public:
  void OnConsoleLog(THtScriptParser&, THtConsoleMessageType, const std::u16string& text) override {
    Lines.push_back(U8(text));
  }
  std::vector<std::string> Lines;
};

struct TRoomScript {
  std::string Text;
  std::vector<std::string> Expected;
};

TRoomScript LoadRoomScript(const std::string& name) {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  const std::filesystem::path file =
      root ? std::filesystem::path(root) / "tests/client/rooms/scripts" / name
           : std::filesystem::path("scripts") / name;
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  TRoomScript script{text.str(), {}};
  EXPECT_FALSE(script.Text.empty()) << "no script at " << file;
  std::istringstream lines(script.Text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const auto at = line.find("// expect: ");
    if (at != std::string::npos)
      script.Expected.push_back(line.substr(at + 11));
  }
  return script;
}

std::vector<std::string> RunRoomScript(const std::string& name) {
  RegisterRoomScriptsOnce();
  const TRoomScript script = LoadRoomScript(name);
  TServedRoom room;
  TConsoleLines console;
  THtScriptParser program(common::Utf8ToUtf16(script.Text));
  program.InstanceDebugger = &console;
  program.SetObj(u"self", &room.Host);
  program.SetObj(u"room", room.Room.get());
  program.SetObj(u"control", room.Control.get());
  BindScriptAsync(room.Host.UiThread);
  // The window's timer hook: the timer's changes form one step of the serving side.
  room.Host.OnTimeOut = [&](THtScriptParser& sender, bool before) {
    sender.RunFunctionIfExists(u"OnHook", {Variant(before)});
    TCustomRoomConfig& data = *room.Room;
    if (before) {
      data.resetChanged();
      data.SetChangeMode(ChangeModeTrusted);
      data.SetUpdating(true);
      return;
    }
    room.Control->UserSynchronized(u"", false);
    data.SetUpdating(false);
    data.SetChangeMode(ChangeModeLocal);
    room.Control->sendRoomConfigNotification(nullptr, true, true);
  };
  auto logPushes = [&] {
    for (const auto& push : room.Host.Pushes)
      console.Lines.push_back("push: " + Readable(push));
    room.Host.Pushes.clear();
  };
  try {
    program.Compile();
    program.Run();
    room.Start();
    room.Enter(2, u"new");
    room.Enter(3);
    room.Flushed();
    room.Room->resetChanged();
    program.RunFunctionIfExists(u"AfterStart", {});
    for (int elapsed = 0; elapsed < 1000; elapsed += 50) {
      room.Host.RunFor(50);
      logPushes();
    }
  } catch (const ScriptException& e) {
    console.Lines.push_back("error: " + U8(e.Message()));
  }
  StopScriptAsync();
  EXPECT_EQ(console.Lines, script.Expected) << name;
  return console.Lines;
}

TEST(RoomScripts, AProgramsChangeQueryDecidesAParticipantsStep) {
  RunRoomScript("room-query.pas");
}

TEST(RoomScripts, AProgramServesARequestOfItsOwn) {
  RunRoomScript("intercept.pas");
}

TEST(RoomScripts, AProgramWalksTheParticipants) {
  RunRoomScript("participants.pas");
}

TEST(RoomScripts, ATimerOfTheServingSideRunsInsideTheWindowsHook) {
  RunRoomScript("timeout.pas");
}

TEST(RoomScripts, ATimerRunsNothingOnceItsRoomOrItsProgramIsGone) {
  RegisterRoomScriptsOnce();
  const std::u16string text =
      u"procedure Tick();\nbegin\n  console.log('tick');\nend;\nSetTimeout(@Tick, 100);\n";
  // The UI thread outlives the room that is freed.
  platform::ScopedSimWindowSystem windows;
  platform::ui::UiRuntime ui(windows.System());
  BindScriptAsync(ui);
  auto runFor = [&](bool freeRoom) {
    auto room = std::make_unique<TServedRoom>();
    room->Start();
    TConsoleLines console;
    THtScriptParser program(text);
    program.InstanceDebugger = &console;
    program.SetObj(u"self", &room->Host);
    program.Compile();
    program.Run();
    if (freeRoom)
      room.reset();
    windows.System().RunFor(std::chrono::milliseconds(150)); // past the timer's moment
    return console.Lines;
  };
  EXPECT_EQ(runFor(false), std::vector<std::string>{"tick"});
  EXPECT_EQ(runFor(true), std::vector<std::string>{});
  StopScriptAsync();

  // The program goes first: its timers go with it, and the room serves on.
  TServedRoom room;
  room.Start();
  BindScriptAsync(room.Host.UiThread);
  {
    THtScriptParser program(text);
    program.SetObj(u"self", &room.Host);
    program.Compile();
    program.Run();
  }
  room.Host.RunFor(1000);
  StopScriptAsync();
  EXPECT_EQ(U8(room.Request(u"2", u"info")), "Table one|For four|3");
}

// A restart of the room program: the room's state, written by the program that goes, is read
// into the room of the program that comes, whose pending timers start again inside the window's
// timer hook (a procedure the new program lacks is passed over).
TEST(RoomScripts, ARestartedProgramKeepsItsRoomAndItsPendingTimers) {
  RegisterRoomScriptsOnce();
  const std::u16string routines =
      u"procedure Tick();\nbegin\n  console.log('tick', room.c__.score);\nend;\n"
      u"procedure Prepare(section: TConfigSection);\nbegin\n"
      u"  section.addglobalparam('score', cpInt, 0);\nend;\n"
      u"room.OnPrepareCustomParams := @Prepare;\n";
  platform::ScopedSimWindowSystem windows;
  platform::ui::UiRuntime ui(windows.System());
  BindScriptAsync(ui);
  auto runProgram = [&](TServedRoom& room, THtScriptParser& program, TConsoleLines& console) {
    program.InstanceDebugger = &console;
    program.SetObj(u"self", &room.Host);
    program.SetObj(u"room", room.Room.get());
    program.SetObj(u"control", room.Control.get());
    room.Host.Script = &program;
    program.Compile();
    program.Run();
    room.Start();
  };
  std::u16string state;
  {
    TServedRoom room;
    TConsoleLines console;
    THtScriptParser program(routines + u"SetTimeout(@Tick, 300);\n");
    runProgram(room, program, console);
    room.Enter(2, u"new");
    {
      TChangeModeScope trusted(*room.Room, ChangeModeTrusted);
      room.Room->get(u"c__").Get(u"score").SetValue(Variant(int32_t{5}));
    }
    windows.System().RunFor(std::chrono::milliseconds(100));
    state = room.Control->serializeData();
    EXPECT_TRUE(console.Lines.empty());
  }
  const size_t timers = state.find(u"\rTick/300\r");
  ASSERT_NE(timers, std::u16string::npos) << U8(state);
  state.replace(timers, 10, u"\rGone/50|Tick/300\r");

  TServedRoom room;
  TConsoleLines console;
  THtScriptParser program(routines);
  runProgram(room, program, console);
  room.Control->unserializeData(state);
  EXPECT_EQ(room.Control->countUsers(), 1);
  room.Host.Calls.clear();
  windows.System().RunFor(std::chrono::milliseconds(400));
  EXPECT_EQ(console.Lines, std::vector<std::string>{"tick 5"});
  EXPECT_EQ(room.Host.Calls, (std::vector<std::string>{"hook before", "hook after"}));
  StopScriptAsync();
}

} // namespace
} // namespace qev::client
