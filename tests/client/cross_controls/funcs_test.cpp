/*
 * Checks the text, number and value helpers against fixed inputs, mostly at their edges: empty
 * text, missing separators, overflow and unknown codes. The tests share no state and can run in
 * any order; the longer rule sets are tables walked by a loop.
 */
#include "client/cross_controls/funcs.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

TEST(Funcs, ExplodeSplitsAsScriptsExpect) {
  struct Case {
    std::u16string separator, text;
    int limit;
    StringArray expected;
  };
  // Limit 0 means no limit. A positive limit caps the number of parts and the last one keeps the
  // rest, so a,b,c with limit 2 gives a and b,c. Limit -1 gives no parts, and neither does an
  // empty text, while an empty separator returns the text whole.
  const Case cases[] = {
      {u",", u"a,b", 0, {u"a", u"b"}},
      {u",", u"a,,b", 0, {u"a", u"", u"b"}},
      {u",", u",a", 0, {u"", u"a"}},
      {u",", u"a,", 0, {u"a", u""}},
      {u",", u",", 0, {u"", u""}},
      {u",", u"", 0, {}},
      {u",", u"a,b,c", 2, {u"a", u"b,c"}},
      {u",", u"a,b,c", 1, {u"a,b,c"}},
      {u",", u"a,b", -1, {}},
      {u"", u"a,b", 0, {u"a,b"}},
      {u"::", u"a::b::", 0, {u"a", u"b", u""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Explode(c.separator, c.text, c.limit), c.expected)
        << "text of " << c.text.size() << " units, limit " << c.limit;
  EXPECT_EQ(Implode(u"-", {u"a", u"", u"b"}), u"a--b");
  EXPECT_EQ(ImplodeV(u",", {Variant(int32_t{1}), Variant(true), Variant(u"x")}), u"1,True,x");
}

TEST(Funcs, StringHelpersKeepTheirEdges) {
  // Case and outer blanks are ignored, but the whole entry has to match.
  EXPECT_TRUE(InArray(u" Bob ", {u"x", u"bob"}));
  EXPECT_FALSE(InArray(u"bo", {u"bob"}));
  EXPECT_EQ(UnquoteStr(u"\"\""), u"");
  // A single quote mark is not a pair and stays.
  EXPECT_EQ(UnquoteStr(u"\""), u"\"");
  EXPECT_EQ(UnquoteStr(u"\"ab\""), u"ab");
  EXPECT_EQ(ExcludeTrailingBackslashes(u"D:\\a\\\\ "), u"D:\\a");
  EXPECT_EQ(ExtractFileNameEx(u"a/b\\c.txt"), u"c.txt");
  EXPECT_EQ(ExtractFileNameEx(u"a/b/"), u"");
  EXPECT_EQ(StrBefore(u"key=value=x", u"="), u"key");
  EXPECT_EQ(StrAfter(u"key=value=x", u"="), u"value=x");
  EXPECT_EQ(StrAfter(u"plain", u"="), u"plain");
  EXPECT_EQ(ToResourceName(u"snd/a-b.wav"), u"SND_A_B_WAV");
  // Ordered by character code, not by alphabet: B (0x42) comes before a (0x61).
  EXPECT_EQ(SortStrings({u"b", u"B", u"a"}), (StringArray{u"B", u"a", u"b"}));
  EXPECT_EQ(TrimStr(u"\t x \r\n"), u"x");
  // Only blanks are cut, so trimming stops at the tab.
  EXPECT_EQ(TrimRightSpaces(u" x \t "), u" x \t");
  EXPECT_EQ(LeaveOnlyNumbers(u"+7 (912) 3"), u"79123");
  // Superscript two, the one-half sign and an Arabic-Indic digit count as numeric too.
  EXPECT_TRUE(IsNumeric(u"12\u00B2\u00BD\u0663"));
  EXPECT_FALSE(IsNumeric(u""));
  EXPECT_FALSE(IsNumeric(u"1a"));
}

TEST(Funcs, TrimCoinLeftDropsTheRepeatedSentenceStart) {
  // The texts share "Hello. ", 7 units up to and including the blank after the full stop.
  EXPECT_EQ(SentencePrefixLength(u"Hello. World", u"Hello. There", false), 7);
  EXPECT_EQ(SentencePrefixLength(u"Hello World", u"Hello There", true), 7);
  EXPECT_EQ(SentencePrefixLength(u"Hello World", u"Hello There", false), 0);
  // The shared start "Player joined. " is 15 units long; what follows it is left.
  EXPECT_EQ(TrimCoinLeft(u"Player joined. Anna", u"Player joined. {s}"), u"Anna");
  EXPECT_EQ(TrimCoinLeft(u"Different", u"Player"), u"Different");
}

TEST(Funcs, NumberConversionsAreLenientWhereTheyMustBe) {
  EXPECT_EQ(StrToInt64Lenient(u"x42"), 42);
  EXPECT_EQ(StrToInt64Lenient(u"4x"), 0);
  EXPECT_EQ(StrToInt64Lenient(u""), 0);
  EXPECT_EQ(StrToIntDefault(u"$1F", 7), 31);
  // 3000000000 is above the 32-bit maximum of 2147483647, so the default comes back.
  EXPECT_EQ(StrToIntDefault(u"3000000000", 7), 7);
  EXPECT_EQ(StrToIntDefault(u"12 ", 7), 7);
  EXPECT_EQ(TryTextToUInt64(u"18446744073709551615"), UINT64_MAX);
  // Minus one wraps round to the largest value, whereas the signed reader below rejects a number
  // one above its range.
  EXPECT_EQ(TryTextToUInt64(u"-1"), UINT64_MAX);
  EXPECT_EQ(TryTextToInt64(u"9223372036854775808"), std::nullopt);
  EXPECT_EQ(TryTextToFloat(u"1,5"), 1.5);
  EXPECT_EQ(TryTextToFloat(u" 2.5E-3 "), 0.0025);
  EXPECT_EQ(TryTextToFloat(u"1.2.3"), std::nullopt);
  EXPECT_EQ(PowerOfTwo(10), 1024);
  // One byte per part, highest first: 1 * 16777216 + 1 * 65536 + 0 * 256 + 2 = 16842754. Three
  // parts give 0, but a part that is not a number throws.
  EXPECT_EQ(VersionToInt(u"1.1.0.2"), 16842754);
  EXPECT_EQ(VersionToInt(u"1.1.0"), 0);
  EXPECT_THROW(VersionToInt(u"1.x.0.2"), EConvertError);
  // 25569 is the day number of 1 January 1970 counted from 30 December 1899; one day more is 86400
  // seconds.
  EXPECT_EQ(DateTimeToUnixTime(25569.0), 0);
  EXPECT_EQ(DateTimeToUnixTime(25570.0), 86400);
  EXPECT_DOUBLE_EQ(UnixTimeToDateTime(86400), 25570.0);
}

TEST(Funcs, ValueTextsFollowTheParameterRules) {
  // Among these texts only "0" is false; even the word false and an empty text are true.
  EXPECT_TRUE(VarToBool(Variant(u"false")));
  EXPECT_TRUE(VarToBool(Variant(u"")));
  EXPECT_FALSE(VarToBool(Variant(u"0")));
  EXPECT_FALSE(VarToBool(Variant::Null()));
  EXPECT_FALSE(VarToBool(Variant()));
  EXPECT_FALSE(VarToBool(Variant(false)));
  // With the flag set, an empty text becomes one NUL character instead of vanishing.
  EXPECT_EQ(VarToParamStr(Variant(u""), true), std::u16string(1, u'\0'));
  EXPECT_EQ(VarToParamStr(Variant(u""), false), u"");
  EXPECT_EQ(VarToParamStr(Variant(true), false), u"true");
  EXPECT_EQ(VarToParamStr(Variant(u"say \"hi\""), false), u"say &#34;hi&#34;");
}

TEST(Funcs, NicknameRuleReportsTheFirstFault) {
  // An empty result means the name is accepted. Outer blanks are trimmed first, 32 characters
  // still pass, and two separators in a row are refused even if they differ, as in Bo-.bby. A bad
  // last character gets the same key as a bad first one.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"Bob", u"too_short#nickname"},
      {u"Bob2x", u"nickname_request#nickname"},
      {u"_Bobby", u"simbol_begin#nickname"},
      {u"Bobby.", u"simbol_begin#nickname"},
      {u"Bo  bby", u"too_many_whitespaces#nickname"},
      {u"Bo-.bby", u"too_many_whitespaces#nickname"},
      {u"Bo-b.by", u""},
      {u"  \u0410\u043D\u043D\u0430 \u041C  ", u""},
      {std::u16string(33, u'a'), u"too_long#nickname"},
      {std::u16string(32, u'a'), u""},
      {u"", u"too_short#nickname"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(CheckNickname(name), expected);
}

TEST(Funcs, RoleAndRoomModeKeys) {
  EXPECT_EQ(userRoleToStr(3), u"userrole_admin");
  // An unknown role falls back to the plain user, while an unknown room mode below has no key at
  // all.
  EXPECT_EQ(userRoleToStr(9), u"userrole_user");
  EXPECT_EQ(RoomModeToStr(130), u"_app_server_status_playing");
  EXPECT_EQ(RoomModeToStr(6), u"_app_server_status_closed");
  EXPECT_EQ(RoomModeToStr(5), u"_app_server_status_replacing");
  EXPECT_EQ(RoomModeToStr(9), std::nullopt);
}

} // namespace
} // namespace qev::client
