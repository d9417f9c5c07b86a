// The reply object of script requests: which statuses reach the handler, that the callback lets
// it go after a final status, and what scripts see of it.
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/request.reply.h"
#include "common/utf.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

TEST(RequestReply, DeliversSuccessesAndOnlyWantedFailuresThenLetsGo) {
  struct Case {
    bool deliverFailures;
    bool handler;
    TRequestStatus status;
    bool handled;
  };
  const Case cases[] = {
      {false, true, rsSuccess, true}, {false, true, rsFail, false},    {true, true, rsFail, true},
      {true, true, rsWait, false},    {true, false, rsSuccess, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> heard;
    TRequestReplyEvent handler;
    if (c.handler) {
      handler = [&heard](TRequestReply& sender) {
        heard.push_back(std::to_string(sender.status()) + " " + sender.ID() + " " + sender.Data());
      };
    }
    auto reply = std::make_unique<TRequestReply>(c.deliverFailures, std::move(handler));
    const uint32_t handle = reply->Handle();
    TRequestEvent callback = TRequestReply::Callback(std::move(reply));
    TRequestEvent copy = callback; // requests keep copies of their callback
    callback(c.status, "dlgs/x/run", "text");
    std::vector<std::string> expected;
    if (c.handled) {
      expected.push_back(std::to_string(c.status) + " dlgs/x/run text");
    }
    EXPECT_EQ(heard, expected) << c.status;
    // A final status lets the object go, whether or not its handler ran; a wait keeps it.
    EXPECT_EQ(ObjectOfHandle(handle) != nullptr, c.status == rsWait) << c.status;
    copy(rsSuccess, "late", "late");
    EXPECT_EQ(heard.size(), expected.size() + (c.status == rsWait && c.handler ? 1u : 0u));
  }
}

TEST(RequestReply, ScriptsReadStatusIdAndData) {
  THtScriptParser& global = GetScriptGlobal();
  RegisterRequestReplyScript(global);
  std::u16string seen;
  TRequestReply reply(true, [&](TRequestReply& sender) {
    THtScriptParser parser(u"r := IntToStr(s.status) + ' ' + s.ID + ' ' + s.Data + ' ' + "
                           u"IntToStr(rsWait) + IntToStr(rsSuccess) + IntToStr(rsFail);");
    RegisterObject(parser, u"s", &sender);
    parser.Run();
    seen = parser.GetVar(u"r").ToText();
  });
  reply.DoReply(rsFail, "rooms/chat/say", "err");
  EXPECT_EQ(seen, u"2 rooms/chat/say err 012");
  // A room that answers locally fills the data itself.
  reply.SetData("local");
  EXPECT_EQ(reply.Data(), "local");
  THtScriptParser made(u"x := TRequestReply.Create(); r := x.status; x.Free;");
  made.Run();
  EXPECT_EQ(made.GetVar(u"r").AsInteger(), rsSuccess);
}

} // namespace
} // namespace qev::client
