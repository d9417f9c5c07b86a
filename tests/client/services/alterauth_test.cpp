// The sign-in's texts: the check id read from the page address, the poll replies, the bodies.
#include "client/scripter/htscriptparse.h"
#include "client/services/alterauth.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

// The id is the text between the first "_" after the first "&state=" and the next "&", and all of
// that text has to read as a signed 32-bit number. "&state=abc_4711&" gives 4711, while "abc_12x"
// gives 0 rather than 12. Since 0 also stands for a missing id, a caller can't tell the two apart.
TEST(AltAuthTexts, TheCheckIdComesFromTheStateOfThePageAddress) {
  const std::pair<const char*, int32_t> cases[] = {
      {"https://p.example/a?x=1&state=abc_4711&y=2", 4711},
      {"https://p.example/a?x=1&state=a_b_c_12&y", 0}, // after the next "_": "b_c_12"
      {"https://p.example/a?&state=_-5&", -5},
      {"https://p.example/a?&state=_+5&", 5},
      {"https://p.example/a?state=abc_4711&y=2", 0},      // no "&state="
      {"https://p.example/a?x&state=abc4711&y=2", 0},     // no "_"
      {"https://p.example/a?x&state=abc_4711", 0},        // no closing "&"
      {"https://p.example/a?x&state=abc_&", 0},           // nothing between
      {"https://p.example/a?x&state=abc_12x&", 0},        // no number
      {"https://p.example/a?x&state=abc_2147483648&", 0}, // beyond 32 bits
      {"https://p.example/a?x&state=abc_2147483647&", 2147483647},
      {"https://p.example/a?x&state=q&n=z_8&state=r_9&", 8}, // the first state, the next "_"
  };
  for (const auto& [address, id] : cases) {
    EXPECT_EQ(AltAuthCheckId(address), id) << address;
  }
}

TEST(AltAuthTexts, PollRepliesAreReadAfterTrimming) {
  EXPECT_EQ(ParseAltAuthPoll(TrimReply(" \r\nwait\t")).kind, TAltAuthPoll::Wait);
  const TAltAuthPoll success = ParseAltAuthPoll(TrimReply("success/7900/key-1\n"));
  EXPECT_EQ(success.kind, TAltAuthPoll::Success);
  EXPECT_EQ(success.Login, "7900");
  EXPECT_EQ(success.Key, "key-1");
  // Once "success/" is there, exactly two non-empty fields must follow. One field, three fields or
  // an empty one give Ended, which is kept apart from Failure.
  for (const char* ended :
       {"success/", "success/7900", "success/7900/1/2", "success//1", "success/7900/"}) {
    EXPECT_EQ(ParseAltAuthPoll(ended).kind, TAltAuthPoll::Ended) << ended;
  }
  // Matching is exact: "Wait" and "waiting" are not "wait", and "success" without its slash is a
  // Failure, not Ended.
  for (const char* failure : {"", "Wait", "waiting", "error: denied", "success"}) {
    EXPECT_EQ(ParseAltAuthPoll(failure).kind, TAltAuthPoll::Failure) << failure;
  }
}

TEST(AltAuthTexts, BodiesCarryTheFieldsInOrderAndEncoded) {
  // 4000000000 lies above the signed 32-bit maximum, so it would come out negative if the device
  // number were formatted as signed; the check id does keep its sign.
  EXPECT_EQ(AltAuthPollBody(-3, 4000000000u), "checkvkid=-3&mid=4000000000&os=wind");
  const std::string start = AltAuthStartBody(amVKId, 0);
  EXPECT_TRUE(start.starts_with("altauth=1&state=W")) << start;
  // The 40 characters are a SHA-1 digest in hex: 20 bytes, two digits each.
  EXPECT_EQ(start.size(), std::string("altauth=1&state=W").size() + 40);
}

TEST(AltAuthScript, TheModesAreNumberedAndOnlyAltauthStartsASignIn) {
  RegisterAltAuthScript(GetScriptGlobal());
  THtScriptParser modes(u"a := amVKId; b := amSberId;");
  modes.Run();
  EXPECT_EQ(modes.GetVar(u"a").AsInteger(), 0);
  EXPECT_EQ(modes.GetVar(u"b").AsInteger(), 1);
  THtScriptParser create(u"x := TAltAuth.Create(nil);");
  bool refused = false;
  try {
    create.Run();
  } catch (const std::exception&) {
    refused = true;
  }
  // Creation with a nil owner may either throw or leave x null. The variable is read only when
  // nothing was thrown.
  EXPECT_TRUE(refused || create.GetVar(u"x").IsNull());
}

} // namespace
} // namespace qev::client
