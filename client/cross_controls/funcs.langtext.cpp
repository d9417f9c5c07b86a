// Turning language templates into the texts that are shown and spoken.
#include "client/cross_controls/funcs.langtext.h"

#include "client/cross_controls/funcs.h"

#include <cstdlib>

namespace qev::client {

namespace {

// Resolves the text between braces, split at its first colon. "{l}" gives the current language's
// own name, "{title:f}" the female form of "title", and "{title:5}" its text for the number 5. An
// unknown argument is dropped and the name looked up with the current gender.
std::u16string ResolveReference(std::u16string_view key, int gender, TLangTextSource& language) {
  size_t colon = key.find(u':');
  if (colon == std::u16string_view::npos) {
    if (LowerAscii(key) == u"l")
      return language.LanguageName(language.ID());
    return language.Lookup(key, gender);
  }
  std::u16string_view name = key.substr(0, colon);
  std::u16string_view arg = key.substr(colon + 1);
  if (LowerAscii(name) == u"l")
    return language.LanguageName(arg);
  struct Form {
    std::u16string_view longName, shortName;
    int code;
  };
  static constexpr Form Forms[] = {
      {u"male", u"m", 0}, {u"female", u"f", 1}, {u"neuter", u"n", 2}, {u"plural", u"p", 3}};
  // Form names match in exact case, unlike the "l" key, and win over the number test below.
  for (const auto& form : Forms)
    if (arg == form.longName || arg == form.shortName)
      return language.Get(name, form.code, false);
  if (IsNumeric(arg))
    return language.GetNum(name, gender, StrToIntDefault(arg, 0));
  return language.Lookup(name, gender);
}

// The number of alternatives decides what each position means. b is the form code without the
// "yourself" bit, and an index outside the list gives empty text.
std::u16string ChooseGender(const StringArray& alts, int64_t b, bool yourself) {
  const int64_t k = static_cast<int64_t>(alts.size());
  auto at = [&](int64_t i) { return i >= 0 && i < k ? alts[static_cast<size_t>(i)] : u""; };
  switch (k) {
  case 1:
    // A lone alternative is an ending for the singular forms; plural and "yourself" get nothing.
    return yourself ? u"" : (b < 3 ? at(0) : u"");
  case 2:
    // Singular, then plural; "yourself" shares the second.
    return yourself || b == 3 ? at(1) : at(0);
  case 3:
    // Neuter and plural share the third alternative, and "yourself" makes no difference.
    return b < 3 ? at(b) : (b == 3 ? at(2) : u"");
  case 4:
    // "Yourself" shares the fourth alternative with plural; with five alternatives it has one of
    // its own.
    return yourself ? at(3) : (b < 4 ? at(b) : u"");
  case 5:
    return yourself ? at(4) : (b < 4 ? at(b) : u"");
  case 6:
    // Two halves of three, the second for "yourself"; plural takes the last of its half.
    if (yourself)
      return b < 3 ? at(3 + b) : (b == 3 ? at(5) : u"");
    return b < 3 ? at(b) : (b == 3 ? at(2) : u"");
  case 7:
    // Four forms, then three for "yourself", which has no plural here. Eight alternatives give
    // both halves all four.
    if (yourself)
      return b < 3 ? at(4 + b) : u"";
    return b < 4 ? at(b) : u"";
  case 8:
    if (yourself)
      return b < 4 ? at(4 + b) : u"";
    return at(b);
  default:
    return at(b);
  }
}

// b is a number form from ApplyNumberForms, already made non-negative. One alternative is an
// ending for every form but the first: English "item[s]" gives "item" for 1 and "items" for 5.
std::u16string ChooseNumber(const StringArray& alts, int64_t b, TDeclension declension) {
  const int64_t k = static_cast<int64_t>(alts.size());
  auto at = [&](int64_t i) { return i >= 0 && i < k ? alts[static_cast<size_t>(i)] : u""; };
  if (k == 1)
    return b != 0 ? at(0) : u"";
  if (k == 2) {
    if (declension == TDeclension::english)
      return b == 0 ? at(0) : at(1);
    // Outside English, form 0 gets nothing, so the word before the bracket must be complete by
    // itself for it.
    return b == 1 ? at(0) : (b == 2 ? at(1) : u"");
  }
  return at(b);
}

} // namespace

std::u16string FormatLangText(std::u16string_view text, int gender, TLangTextSource* language) {
  std::u16string r = TrimStr(text);
  // These placeholders must be rewritten before the brace loop, which would otherwise look up "s"
  // and "d" as text names.
  r = ReplaceAll(r, u"{s}", u"%s");
  r = ReplaceAll(r, u"{d}", u"%d");
  r = ReplaceAll(r, u"{S}", u"%s");
  r = ReplaceAll(r, u"{D}", u"%d");
  r = ReplaceAll(r, u"\\n", u"\n\r");
  if (!language)
    return r;
  size_t p = r.find(u'{');
  while (p != std::u16string::npos) {
    size_t q = r.find(u'}', p + 1);
    // An unclosed brace or an empty "{}" stays in the text as it is.
    if (q == std::u16string::npos || q == p + 1) {
      p = r.find(u'{', p + 1);
      continue;
    }
    std::u16string value = ResolveReference(r.substr(p + 1, q - p - 1), gender, *language);
    r.replace(p, q - p + 1, value);
    // The search goes on behind the inserted value, so braces inside it are not resolved and a
    // text that refers to itself cannot loop.
    p = r.find(u'{', p + value.size());
  }
  return r;
}

// Takes a leading mark such as "^f" off the text and lets it override the gender, keeping the
// "yourself" bit: code 4 with "^f" gives 5. Without a known mark the text is left untouched, not
// even trimmed.
int ExtractGenderPrefix(std::u16string& text, int gender) {
  const bool yourself = (gender & g_yourself) != 0;
  std::u16string t = TrimStr(text);
  if (t.size() < 2 || t[0] != u'^')
    return gender;
  // The position of each mark is its form code.
  static constexpr char16_t Marks[] = u"mfnp";
  char16_t c = LowerAscii(t.substr(1, 1))[0];
  for (int form = 0; form < 4; ++form) {
    if (c == Marks[form]) {
      text = t.substr(2);
      return form + (yourself ? g_yourself : 0);
    }
  }
  return gender;
}

int ApplyNumberForms(std::u16string& text, bool withGender, int number, TDeclension declension) {
  // Widened before taking the absolute value, since the lowest int has no positive counterpart.
  const int64_t n = std::llabs(static_cast<int64_t>(number));
  const int64_t d1 = n % 10;
  const int64_t d2 = n % 100;
  int form = 0;
  switch (declension) {
  case TDeclension::english:
    form = n == 1 ? 0 : 1;
    break;
  case TDeclension::arabic:
    // 0, 1 and numbers above 10 give form 0, 2 gives form 1, and 3 to 10 give form 2.
    form = (n <= 1 || n > 10) ? 0 : (n == 2 ? 1 : 2);
    break;
  case TDeclension::russian:
    // The last digit decides except for 11 to 14: 21 gives form 0, 22 form 1, but 11, 12 and 25
    // form 2.
    if (d1 == 1 && d2 != 11)
      form = 0;
    else if (d1 >= 2 && d1 <= 4 && (d2 < 12 || d2 > 14))
      form = 1;
    else
      form = 2;
    if (withGender)
      form = form == 0 ? -2 : (form == 1 ? -3 : -1);
    break;
  }
  size_t first = text.find(u"%d");
  // Only a single "%d" is filled in; with two or more, all stay for the caller.
  if (first != std::u16string::npos && text.find(u"%d", first + 2) == std::u16string::npos) {
    // For one and two the number is left out along with the blank after it, leaving the word form
    // to express the count.
    if (declension == TDeclension::arabic && (n == 1 || n == 2)) {
      bool withBlank = text.find(u"%d ") == first;
      text.erase(first, withBlank ? 3 : 2);
    } else {
      text.replace(first, 2, IntToText(number));
    }
  }
  return form;
}

std::u16string ApplyGenderForms(std::u16string_view text, int code, bool numberMode,
                                TDeclension declension) {
  std::u16string r(text);
  while (true) {
    size_t a = r.find(u'[');
    if (a == std::u16string::npos)
      break;
    // The group ends at the first "]", so a choice never contains one. Each round thus removes at
    // least one "]" and the loop ends.
    size_t e = r.find(u']', a + 1);
    if (e == std::u16string::npos)
      break;
    const std::u16string group = r.substr(a, e - a + 1);
    StringArray alts = Explode(u"|", std::u16string_view(r).substr(a + 1, e - a - 1));
    const int64_t k = static_cast<int64_t>(alts.size());
    int64_t b = code;
    bool negative = false;
    bool yourself = false;
    if (b < 0) {
      b = -b - 1;
      negative = true;
    }
    if ((b & g_yourself) != 0) {
      b -= g_yourself;
      yourself = true;
    }
    if (negative && k != 2 && b >= 0 && b <= 2)
      b = b == 0 ? 2 : b - 1;
    std::u16string choice =
        numberMode ? ChooseNumber(alts, b, declension) : ChooseGender(alts, b, yourself);
    // Equal groups have equal choices, so all of them are replaced at once.
    r = ReplaceAll(r, group, choice);
  }
  return r;
}

// References are resolved before the mark is read, so a text that begins with a reference takes
// over the gender mark of the text it refers to.
std::u16string GenderStr(std::u16string_view text, int gender, TLangTextSource* language,
                         TDeclension declension) {
  std::u16string t = FormatLangText(text, gender, language);
  int g = ExtractGenderPrefix(t, gender);
  return ApplyGenderForms(t, g, false, declension);
}

std::u16string GenderNum(std::u16string_view text, int gender, int number,
                         TLangTextSource* language, TDeclension declension) {
  std::u16string t = FormatLangText(text, gender, language);
  int g = ExtractGenderPrefix(t, gender);
  // The gender only matters here as zero or not; the count selects the alternatives.
  int c = ApplyNumberForms(t, g != 0, number, declension);
  return ApplyGenderForms(t, c, true, declension);
}

} // namespace qev::client
