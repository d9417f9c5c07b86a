// Searches of sorted string lists: every answer the same as comparing the texts themselves,
// for texts that the items' inline keys can and can't decide. And a text split into a list's
// lines, and joined again without them.
#include "client/scripter/htscriptparse.library.classes.h"
#include "common/utf.h"
#include "platform/textcase.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

using namespace std::string_literals;

// Texts around what a key holds: eight units, units beyond ASCII and from 0xFF on, letters that
// fold to ASCII from beyond it, embedded zero units, case pairs, shared prefixes, the units on
// either side of the letters and of each limit.
// clang-format off
const std::vector<std::u16string> Texts = {
    u""s, u"a"s, u"A"s, u"a\0"s, u"a\0b"s, u"a\0\0\0\0\0\0\0"s, u"ab"s, u"aB"s, u"_"s, u"["s,
    u"z"s, u"Z"s, u"key1"s, u"key1234"s, u"key12345"s, u"KEY12345"s, u"key123456"s, u"key12346"s,
    u"abcdefgh"s, u"abcdefgi"s, u"ABCDEFGH"s, u"abcdefgh\u00e9"s, u"abcdefg\u00c9x"s,
    u"abcdefg\u00e9"s, u"\u00e9"s, u"\u00c9"s, u"a\u00e9"s, u"a\u00c9"s, u"a\u0131"s, u"aI"s,
    u"ai"s, u"\u212a"s, u"k"s, u"K"s, u"\u017fs"s, u"ss"s, u"SS"s, u"\u00fe"s, u"\u00ff"s,
    u"\u00ffa"s, u"\u0100"s, u"\uffff"s, u"x\U0001F600"s, u"x\uffff"s, u"abc\u0100"s,
    u"ABC\u0101"s, u"\u00e9\u00e9a"s, u"\u00c9\u00c9b"s, u"a\u00e9b"s, u"a\u00eaa"s, u"a\u0100b"s,
    u"a\u0101a"s, u"@"s, u"`"s, u"{"s, u"a@Z["s, u"\u007f"s, u"\u0080"s, u"ab\u00feZ"s,
    u"abcdefg\u00ff"s, u"\u0141"s, u"\uff21"s, u"KEY\u0100\u0041"s, u"\u0001"s};
// clang-format on

int Reference(const std::u16string& a, const std::u16string& b, bool caseSensitive) {
  const int c = caseSensitive ? a.compare(b) : platform::CompareTextIgnoringCase(a, b);
  return (c > 0) - (c < 0);
}

// Every text (and a few more) looked up in `list`, checked against a scan of the list.
void CheckSearches(const TStringList& list, bool caseSensitive, TDuplicates duplicates) {
  const int32_t n = list.Count();
  for (int32_t i = 1; i < n; ++i)
    ASSERT_LE(Reference(list.Get(i - 1), list.Get(i), caseSensitive), 0) << "order at " << i;
  std::vector<std::u16string> probes = Texts;
  probes.insert(probes.end(), {u"b"s, u"key0"s, u"key99999"s, u"\u00ea"s, u"abcdefg"s});
  for (const auto& probe : probes) {
    int32_t lower = 0;
    while (lower < n && Reference(list.Get(lower), probe, caseSensitive) < 0)
      ++lower;
    const bool present = lower < n && Reference(list.Get(lower), probe, caseSensitive) == 0;
    int32_t index = -1;
    EXPECT_EQ(list.Find(probe, index), present);
    if (duplicates == dupAccept || !present)
      EXPECT_EQ(index, lower);
    else
      EXPECT_EQ(Reference(list.Get(index), probe, caseSensitive), 0);
    EXPECT_EQ(list.IndexOf(probe), present ? index : -1);
  }
}

TEST(StringListSearch, FindsAsTheTextsCompareInEveryMode) {
  for (const bool caseSensitive : {false, true}) {
    for (const TDuplicates duplicates : {dupIgnore, dupAccept}) {
      SCOPED_TRACE(::testing::Message()
                   << "case " << caseSensitive << " duplicates " << duplicates);
      TStringList list;
      list.SetCaseSensitive(caseSensitive);
      list.Duplicates = duplicates;
      list.SetSorted(true);
      for (const auto& text : Texts)
        list.Add(text);
      if (duplicates == dupAccept)
        for (const auto& text : Texts)
          list.Add(text);
      CheckSearches(list, caseSensitive, duplicates);
    }
  }
}

// Each text against each other one alone, so that every pair meets in a search.
TEST(StringListSearch, OrdersEveryPairAsTheTextsCompare) {
  for (const bool caseSensitive : {false, true}) {
    for (const auto& item : Texts) {
      TStringList list;
      list.SetCaseSensitive(caseSensitive);
      list.SetSorted(true);
      list.Add(item);
      for (const auto& probe : Texts) {
        const int expected = Reference(item, probe, caseSensitive);
        int32_t index = -1;
        EXPECT_EQ(list.Find(probe, index), expected == 0);
        EXPECT_EQ(index, expected < 0 ? 1 : 0)
            << "case " << caseSensitive << ": " << ::testing::PrintToString(item) << " against "
            << ::testing::PrintToString(probe);
      }
    }
  }
}

// Keys follow the texts through every way in: lines replaced while unsorted, a list sorted
// afterwards, its case rule changed both ways, lines copied from a list of the other rule.
TEST(StringListSearch, KeysFollowReplacedTextsAndTheCaseRule) {
  TStringList list;
  list.Duplicates = dupAccept;
  for (size_t i = 0; i < Texts.size(); ++i)
    list.Add(u"placeholder");
  for (size_t i = 0; i < Texts.size(); ++i)
    list.Put(static_cast<int32_t>(i), Texts[Texts.size() - 1 - i]);
  list.SetSorted(true);
  CheckSearches(list, false, dupAccept);
  list.SetCaseSensitive(true);
  CheckSearches(list, true, dupAccept);
  list.SetCaseSensitive(false);
  CheckSearches(list, false, dupAccept);

  TStringList caseKept;
  caseKept.SetCaseSensitive(true);
  caseKept.Duplicates = dupAccept;
  caseKept.SetSorted(true);
  caseKept.AddStrings(list);
  CheckSearches(caseKept, true, dupAccept);
  TStringList folded;
  folded.Duplicates = dupAccept;
  folded.SetSorted(true);
  folded.Assign(caseKept);
  CheckSearches(folded, false, dupAccept);
}

// Every probe looked up often enough for a list of its size to answer from its hashed index:
// IndexOf gives what the search gives, in a list in order or not.
void CheckLookUps(const TStringList& list, const std::vector<std::u16string>& probes) {
  for (int round = 0; round < 3; ++round)
    for (const auto& probe : probes) {
      int32_t index = -1;
      const bool found = list.Find(probe, index);
      ASSERT_EQ(list.IndexOf(probe), found ? index : -1)
          << "round " << round << ": " << ::testing::PrintToString(probe);
    }
}

// Through every change the index must not outlive: lines added and deleted, equal lines under
// both rules for duplicates, an order broken by Exchange, the case rule changed, and a line
// beyond ASCII that equals an ASCII one without regard to case (the Kelvin sign and k).
TEST(StringListSearch, AListLookedUpOftenAnswersAsItsSearch) {
  std::vector<std::u16string> lines, probes;
  for (int i = 0; i < 300; ++i) {
    lines.push_back(common::Utf8ToUtf16("key" + std::to_string(i * 37 % 1000)));
    probes.push_back(lines.back());
    probes.push_back(common::Utf8ToUtf16("KEY" + std::to_string(i * 37 % 1000)));
    probes.push_back(common::Utf8ToUtf16("key" + std::to_string(i * 37 % 1000 + 1000)));
  }
  probes.insert(probes.end(), {u""s, u"k\u00e9y5"s, u"\u212aey37"s, u"key37\0"s, u"Key"s});
  TStringList list;
  list.SetSorted(true);
  for (const auto& line : lines)
    list.Add(line);
  CheckLookUps(list, probes);
  list.Add(u"key1037");
  CheckLookUps(list, probes);
  list.Delete(list.IndexOf(u"key37"));
  CheckLookUps(list, probes);
  list.Duplicates = dupAccept;
  list.Add(u"KEY74");
  list.Add(u"Key74");
  CheckLookUps(list, probes);
  list.Duplicates = dupIgnore;
  CheckLookUps(list, probes);
  list.Exchange(0, list.Count() - 1);
  CheckLookUps(list, probes);
  list.Exchange(0, list.Count() - 1);
  list.SetCaseSensitive(true);
  CheckLookUps(list, probes);
  list.SetCaseSensitive(false);
  list.Duplicates = dupAccept;
  list.Add(u"\u212aey111");
  ASSERT_EQ(list.Count(), 303);
  CheckLookUps(list, probes);
  // Whether the Kelvin sign equals k is the platform's text comparison (it does on Linux, not
  // under Windows); the index answers as the search does either way.
  CheckLookUps(list, {u"key111"s, u"\u212aEY111"s, u"KEY111"s});
}

struct SplitRow {
  std::u16string Text, LineBreak;
  std::vector<std::u16string> Lines;
};
const SplitRow SplitRows[] = {
    {u"", u"\r\n", {}},
    {u"one", u"\r\n", {u"one"}},
    {u"a\r\nb\nc\rd", u"\r\n", {u"a", u"b", u"c", u"d"}},
    {u"a\n\r\n\rb\r\n", u"\r\n", {u"a", u"", u"", u"b"}},
    {u"\r", u"\n", {u""}},
    {u"x\r\r\n", u"\r\n", {u"x", u""}},
    {u"a\r\n\r\nb\r\n", u"\r\n", {u"a", u"", u"b"}},
    {u"a\r\nb\n\r\n", u"\r\n", {u"a", u"b", u""}},
    {u"a\r\nb\r\n", u"\n", {u"a", u"b"}},
    {u"a|b||c|", u"|", {u"a", u"b", u"", u"c"}},
    {u"a<>b\r\nc<", u"<>", {u"a", u"b", u"c<"}},
};

// Every break the list knows ends a line (CR LF as one), its own besides; the last line needs
// none, and a break at the very end adds no empty line.
TEST(StringListText, SplitsAtEveryBreakItKnows) {
  for (const SplitRow& row : SplitRows) {
    TStringList list;
    list.LineBreak = row.LineBreak;
    list.SetText(row.Text);
    std::vector<std::u16string> lines;
    for (int32_t i = 0; i < list.Count(); ++i)
      lines.push_back(list.Get(i));
    EXPECT_EQ(lines, row.Lines) << list.Count();
  }
}

} // namespace
} // namespace qev::client
