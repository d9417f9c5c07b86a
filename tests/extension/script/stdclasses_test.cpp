// String lists search their lines as sorted while they are sorted and in order: whatever was
// done to a list, a search must find what a search of every line finds.
#include "extension/script/scripttext.h"
#include "extension/script/stdclasses.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace qev::ext::script {
namespace {

// The first line equal to the text, by the list's case rule, looking at every line.
int SearchEveryLine(const ScriptStrings& list, const std::string& text) {
  for (size_t i = 0; i < list.Count(); ++i) {
    const std::string& line = list.Lines()[i].text;
    if (list.CaseSensitive() ? line == text : CaseMap(line, true) == CaseMap(text, true))
      return static_cast<int>(i);
  }
  return -1;
}

TEST(StringLists, SortedSearchesFindWhatASearchOfEveryLineFinds) {
  // Texts equal but for letter case (ASCII, Latin, Cyrillic), prefixes of each other, and the
  // empty text.
  const std::vector<std::string> words = {"alpha",
                                          "Alpha",
                                          "ALPHA",
                                          "alphabet",
                                          "beta",
                                          "b",
                                          "",
                                          "Zeta",
                                          "zeta",
                                          "a=1",
                                          "a",
                                          "A",
                                          "\xc3\xa9",
                                          "\xc3\x89",
                                          "\xd0\x81\xd0\xb6",
                                          "\xd1\x91\xd0\xb6"};
  std::mt19937 random(20240229);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  for (int round = 0; round < 300; ++round) {
    ScriptStrings list;
    list.SetSorted(round % 4 != 0);
    for (int step = 0; step < 40; ++step) {
      const std::string& word = words[pick(words.size())];
      const size_t count = list.Count();
      switch (pick(count == 0 ? 2 : 9)) {
      case 0:
      case 1:
      case 2:
        list.Add(word);
        break;
      case 3:
        list.Insert(pick(count + 1), word);
        break;
      case 4:
        list.SetLine(pick(count), word);
        break;
      case 5:
        list.Exchange(pick(count), pick(count));
        break;
      case 6:
        list.Delete(pick(count));
        break;
      case 7:
        list.SetCaseSensitive(!list.CaseSensitive());
        break;
      default:
        list.SetSorted(!list.Sorted());
        break;
      }
      for (const std::string& query : words) {
        const int expected = SearchEveryLine(list, query);
        ASSERT_EQ(list.IndexOf(query), expected) << round << ":" << step << " " << query;
        size_t index = 0;
        ASSERT_EQ(list.Find(query, index), expected >= 0);
        if (expected >= 0) {
          ASSERT_EQ(index, static_cast<size_t>(expected));
        }
      }
    }
  }
}

} // namespace
} // namespace qev::ext::script
