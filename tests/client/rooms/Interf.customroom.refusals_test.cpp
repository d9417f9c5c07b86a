// A room's refusal of a step as the room's program meets it: the script's try/except catches it,
// so that a package may tell its user instead of checking the rule before every step.
#include "client/rooms/Interf.customroom.h"
#include "common/utf.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

// A step of the room's program, as a package takes it: what its try/except caught, if anything,
// and what the room's data holds afterwards.
constexpr const char16_t* AskStep = u"seen := 'nothing';\n"
                                    u"if self.synchprepare then begin\n"
                                    u"  custom.ask := wanted;\n"
                                    u"  try\n"
                                    u"    self.synchdone(true);\n"
                                    u"  except\n"
                                    u"    on E: Exception do begin\n"
                                    u"      seen := E.Message;\n"
                                    u"      self.synchcancel(false);\n"
                                    u"    end;\n"
                                    u"  end;\n"
                                    u"end;\n"
                                    u"after := custom.ask;\n";

TEST_F(RoomWindowTest, AStepTheRoomRefusesIsCaughtByTheProgramsTryExcept) {
  TCustomRoomInterf& room = StartOffline(
      OfflinePackage({{"config.custom.pas", "self.addglobalparam('ask', cpInt, 0);"}}));
  ASSERT_EQ(room.roomState(), rsDone);
  // One more at a time: the query refuses a step that asks for anything else.
  TConfigParam& ask = room.Room()->get(u"c__").Get(u"ask");
  ask.setAvailableChangeQueryEvent(true);
  ask.SetOnChangeQuery(TCustomRoomConfig::ChangerQuery(&ask, [](TCustomRoomChanger& changer) {
    if (changer.newVal().AsInteger() == 1)
      changer.allow = true;
    else
      changer.SetError(u"one_at_a_time");
  }));
  const struct {
    int32_t wanted;
    const char* seen; // what E.Message starts with
    int32_t after;
  } cases[] = {{2, "one_at_a_time", 0}, {1, "nothing", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted);
    THtScriptParser program(u"wanted := " + common::Utf8ToUtf16(std::to_string(c.wanted)) + u";\n" +
                            AskStep);
    RegisterObject(program, u"self", &room);
    RegisterObject(program, u"custom", &room.Room()->get(u"c__"));
    try {
      program.Run();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the refusal left the program: " << e.what();
      continue;
    }
    const std::string seen = common::Utf16ToUtf8(program.GetVar(u"seen").ToText());
    EXPECT_TRUE(seen.starts_with(c.seen)) << seen;
    EXPECT_EQ(program.GetVar(u"after").AsInteger(), c.after) << "a refused step is put back";
    EXPECT_FALSE(room.Syncing());
    Drain();
  }
  room.Close(true);
  Drain();
}

} // namespace
} // namespace qev::client::testing
