/*
 * Checks how language texts are expanded, from brace references to bracketed alternatives chosen
 * by gender or number. FakeLanguage answers with strings that name the key and the argument
 * received, so an expected value such as card/form1 shows which method was reached and with what.
 * The gender and number tests pass no language and name the declension directly, which keeps the
 * rules apart from any lookup.
 */
#include "client/cross_controls/funcs.langtext.h"

#include <gtest/gtest.h>
#include <map>

namespace qev::client {
namespace {

// A language with a few keys; Lookup answers the key itself when it knows nothing else.
class FakeLanguage : public TLangTextSource {
public:
  std::u16string ID() const override { return u"en"; }
  std::u16string LanguageName(std::u16string_view code) const override {
    return code == u"en" ? u"English" : (code == u"ru" ? u"Russian" : u"");
  }
  // The form is written as one character, so the result is readable only for 0 to 9; GetNum has
  // the same limit.
  std::u16string Get(std::u16string_view name, int form, bool) override {
    return std::u16string(name) + u"/form" + std::u16string(1, static_cast<char16_t>('0' + form));
  }
  std::u16string GetNum(std::u16string_view name, int, int number) override {
    return std::u16string(name) + u"#" + std::u16string(1, static_cast<char16_t>('0' + number));
  }
  std::u16string Lookup(std::u16string_view name, int) override {
    auto it = fTexts.find(std::u16string(name));
    return it == fTexts.end() ? std::u16string(name) : it->second;
  }
  // The value holds braces of its own to show that a looked-up text is not expanded again:
  // otherwise {inner} would lose its braces.
  std::map<std::u16string, std::u16string> fTexts{{u"nested", u"has {inner}"}};
};

TEST(LangText, FormatLangTextNormalisesPlaceholdersAndResolvesReferences) {
  // Works without a language: outer spaces go, and a backslash followed by n becomes LF then CR,
  // in that order.
  EXPECT_EQ(FormatLangText(u" {s} has {d} cards\\n ", 0, nullptr), u"%s has %d cards\n\r");
  FakeLanguage lang;
  // A suffix picks the route: f and plural ask Get for forms 1 and 3, a digit goes to GetNum, and
  // an unknown suffix is dropped before Lookup. Empty or unclosed braces stay as they are.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"{l}", u"English"},         {u"{L:ru}", u"Russian"},
      {u"{card:f}", u"card/form1"}, {u"{card:plural}", u"card/form3"},
      {u"{card:7}", u"card#7"},     {u"{card:other}", u"card"},
      {u"{unknown}", u"unknown"},   {u"a {} b", u"a {} b"},
      {u"a { b", u"a { b"},         {u"{nested}!", u"has {inner}!"},
  };
  for (const auto& [templ, expected] : cases)
    EXPECT_EQ(FormatLangText(templ, 0, &lang), expected);
}

TEST(LangText, GenderPrefix) {
  std::u16string text = u"^F word";
  // The letter's code is added to the one passed in: f is 1, so 4 gives 5, and p is 3, so 0 gives
  // 3. The prefix is cut from the text in place; an unknown letter changes neither.
  EXPECT_EQ(ExtractGenderPrefix(text, 4), 5);
  EXPECT_EQ(text, u" word");
  text = u"^x word";
  EXPECT_EQ(ExtractGenderPrefix(text, 2), 2);
  EXPECT_EQ(text, u"^x word");
  text = u" ^p";
  EXPECT_EQ(ExtractGenderPrefix(text, 0), 3);
  EXPECT_EQ(text, u"");
}

TEST(LangText, GenderGroups) {
  struct Case {
    std::u16string text;
    int code;
    std::u16string expected;
  };
  // Codes 0 to 3 count alternatives from zero, and a group too short for the code gives its last
  // one: 3 on three entries yields "their". Higher codes are no plain index, as 5 picks the fifth
  // entry and 7 the sixth.
  const Case cases[] = {
      {u"[he|she|it|they|you]", 5, u"you"},
      {u"[he|she|it|they|you]", 1, u"she"},
      {u"[his|her|their]", 1, u"her"},
      {u"[his|her|their]", 2, u"their"},
      {u"[his|her|their]", 3, u"their"},
      {u"[one|many]", 3, u"many"},
      {u"[one|many]", 0, u"one"},
      {u"[one|many]", 4, u"many"},
      {u"[only]", 4, u""},
      {u"[a|b|c|d|e|f]", 5, u"e"},
      {u"[a|b|c|d|e|f]", 7, u"f"},
      {u"x [a|b] y [a|b]", 0, u"x a y a"},
      {u"unclosed [a|b", 0, u"unclosed [a|b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ApplyGenderForms(c.text, c.code, false, TDeclension::russian), c.expected)
        << "code " << c.code;
}

TEST(LangText, NumberFormsUnderEachDeclension) {
  struct Case {
    TDeclension declension;
    std::u16string text;
    int gender, number;
    std::u16string expected;
  };
  // In Russian the last digit decides, except in the teens: 21 takes a, 22 takes b, but 12 and 111
  // take c, and the sign is ignored. With two entries, gender 0 leaves the form for 1 empty and
  // gender 1 the form for 5. Arabic 2 drops the number because the word already says it. Two %d
  // marks are both left unfilled.
  const Case cases[] = {
      {TDeclension::russian, u"%d [a|b|c]", 0, 21, u"21 a"},
      {TDeclension::russian, u"%d [a|b|c]", 0, 22, u"22 b"},
      {TDeclension::russian, u"%d [a|b|c]", 0, 12, u"12 c"},
      {TDeclension::russian, u"%d [a|b|c]", 0, 111, u"111 c"},
      {TDeclension::russian, u"%d [a|b|c]", 0, -21, u"-21 a"},
      {TDeclension::russian, u"[x|y]", 0, 1, u""},
      {TDeclension::russian, u"[x|y]", 0, 2, u"x"},
      {TDeclension::russian, u"[x|y]", 0, 5, u"y"},
      {TDeclension::russian, u"[x|y]", 1, 1, u"x"},
      {TDeclension::russian, u"[x|y]", 1, 2, u"y"},
      {TDeclension::russian, u"[x|y]", 1, 5, u""},
      {TDeclension::arabic, u"%d [book|two books|books]", 0, 2, u"two books"},
      {TDeclension::arabic, u"%d [book|two books|books]", 0, 7, u"7 books"},
      {TDeclension::arabic, u"%d [book|two books|books]", 0, 11, u"11 book"},
      {TDeclension::english, u"%d [item|items]", 0, 1, u"1 item"},
      {TDeclension::english, u"%d [item|items]", 0, 0, u"0 items"},
      {TDeclension::english, u"%d of %d [item|items]", 0, 1, u"%d of %d item"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GenderNum(c.text, c.gender, c.number, nullptr, c.declension), c.expected)
        << "number " << c.number;
}

TEST(LangText, GenderStrChainsPrefixAndGroups) {
  // The prefix must be read first: it turns code 0 into 1, which selects "she". The space after it
  // survives, hence the leading blank.
  EXPECT_EQ(GenderStr(u"^f [he|she|it] left", 0, nullptr, TDeclension::russian), u" she left");
}

} // namespace
} // namespace qev::client
