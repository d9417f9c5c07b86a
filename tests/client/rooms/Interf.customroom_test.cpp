// The room window over the scripted session: what it asks when it enters, how it reads the
// entry reply and the room's header, and the steps of a participant with their replies.
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/customroom.h"
#include "client/services/userinfo.h"
#include "tests/client/shell/interf_fixture.h"

#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

class RoomWindowTest : public InterfTest {
protected:
  RoomWindowTest() {
    static const bool registered = [] {
      RegisterGuiTestScripts();
      return true;
    }();
    (void)registered;
    session->SignedIn("79001112233");
    Library().LastLogin = u"79001112233";
  }
  ~RoomWindowTest() override {
    form.reset();
    DoneGlobals();
  }
  TCustomRoomInterf& Open(const std::u16string& name, uint32_t id,
                          TControlRequestMode mode = crmInternet) {
    forms.push_back(std::make_unique<TCustomRoomForm>());
    return *new TCustomRoomInterf(mode, name, *forms.back(), nullptr, id, {}, -1, nullptr);
  }
  std::vector<std::unique_ptr<TCustomRoomForm>> forms;
};

TEST_F(RoomWindowTest, EntersWithTheParametersOfItsNameAndMode) {
  struct {
    std::u16string name;
    uint32_t id;
    TControlRequestMode mode;
    std::string path;
    std::vector<std::string> params;
    bool invisible;
  } const cases[] = {
      {u"table", 5, crmInternet, "rcus/table", {"hello", "open", "5"}, false},
      {u"table", 0, crmInternet, "rcus/table", {"hello", "new"}, false},
      {u"ta^ble", 5, crmInternet, "rcus/table", {"hello/ri", "open", "5"}, true},
      {u"table", 0, crmOffline, "rcus/table", {"hello", "offline"}, false},
  };
  for (const auto& c : cases) {
    const size_t before = session->Requests().size();
    TCustomRoomInterf& room = Open(c.name, c.id, c.mode);
    ASSERT_EQ(session->Requests().size(), before + 1) << common::Utf16ToUtf8(c.name);
    const auto& request = session->Requests().back();
    EXPECT_EQ(request.Path, c.path);
    EXPECT_EQ(request.Request, "get");
    EXPECT_EQ(request.Params, c.params);
    EXPECT_EQ(room.DefInvisible(), c.invisible);
    EXPECT_EQ(room.InterfIDStr(), u"rcus_table");
    EXPECT_EQ(room.isManager(), c.id == 0);
    room.Close(true);
    Drain();
  }
}

TEST_F(RoomWindowTest, AnEntryReplyOfTwoLinesClosesTheWindow) {
  session->Answer("get", "{rcus_table,[{i__,[{id,5}]}]}\r\nrecord");
  TCustomRoomInterf& room = Open(u"table", 5);
  EXPECT_TRUE(IsOpen(&room));
  Drain();
  EXPECT_FALSE(IsOpen(&room));
}

TEST_F(RoomWindowTest, TheHeaderGivesTheServerIdAndTheManager) {
  TCustomRoomInterf& room = Open(u"table", 5);
  struct {
    std::u16string term;
    uint32_t id;
    bool manager;
  } const cases[] = {
      {u"{rcus_table,[{i__,[{id,12},{done,true}]}]}", 12, false},
      // A room still being prepared is only ever sent to its creator.
      {u"{rcus_table,[{i__,[{id,12},{done,false}]}]}", 12, true},
      {u"{rcus_other,[{i__,[{id,12}]}]}", 0, true},
      {u"{rcus_table,[{i__,[{id,x1}]}]}", 0, true},
      {u"", 0, true},
  };
  for (const auto& c : cases) {
    room.ReadRoomHeader(c.term);
    EXPECT_EQ(room.ServerID(), c.id) << common::Utf16ToUtf8(c.term);
    EXPECT_EQ(room.isManager(), c.manager) << common::Utf16ToUtf8(c.term);
  }
  room.Close(true);
  Drain();
}

} // namespace
} // namespace qev::client::testing
