// Letter case in texts: comparisons that ignore it walk both texts in place, and must order and
// match them exactly as their upper-case forms would.
#include "common/utf.h"
#include "extension/script/scripttext.h"

#include <gtest/gtest.h>

namespace qev::ext::script {
namespace {

// Texts with ASCII, Latin, Greek and Cyrillic letters, letters the mapping leaves alone, and
// malformed bytes (which stand for themselves).
const char* const Texts[] = {
    "",        "a",        "A",          "ab",           "aB",          "abc",
    "b",       "@",        "`",          "[",            "{",           "\xc3\xa9t\xc3\xa9",
    "\xc3\x89T\xc3\x89",   "\xc3\x89TE", "\xd1\x91\xd0\xb6",            "\xd0\x81\xd0\x96",
    "\xce\xb1", "\xce\x91", "\xc3\x9f",  "SS",           "\xc4\x81",    "\xc4\x80",
    "\xff",    "\xc3",     "\xc3\x28",   "a\xe2\x82\xac", "A\xe2\x82\xac", "\xe2\x82\xac"};

int Sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST(CaseInsensitiveText, ComparisonsAgreeWithTheUpperCaseForms) {
  for (const char* a : Texts)
    for (const char* b : Texts) {
      SCOPED_TRACE(std::string(a) + " | " + b);
      std::string ua = CaseMap(a, true), ub = CaseMap(b, true);
      EXPECT_EQ(CompareTextIgnoringCase(a, b), Sign(ua.compare(ub)));
      EXPECT_EQ(SameTextIgnoringCase(a, b), ua == ub);
    }
}

// Equality ignoring case skips texts of other byte lengths, which holds only while mapping a
// letter never changes the length of its UTF-8 form.
TEST(CaseInsensitiveText, CaseMappingKeepsEveryCharactersLength) {
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF)
      continue;
    std::string s;
    common::AppendUtf8(s, c);
    ASSERT_EQ(CaseMap(s, true).size(), s.size()) << static_cast<uint32_t>(c);
    ASSERT_EQ(CaseMap(s, false).size(), s.size()) << static_cast<uint32_t>(c);
  }
}

} // namespace
} // namespace qev::ext::script
