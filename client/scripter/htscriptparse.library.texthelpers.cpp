// The string helper's members on plain texts beyond the searching and editing ones the evaluator
// answers itself: comparisons, edits by position, quoting, character sets, and the case-free
// forms of StartsWith and EndsWith. Positions count from 0, as the helper's do.
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.values.h"
#include "platform/textcase.h"

#include <algorithm>

namespace qev::client {

namespace {

using std::u16string;

// Characters given as one text or as an array of one-character texts.
u16string CharacterSet(const Variant& given) {
  // An array's items are joined into one text, in which the callers look up single characters.
  if (!given.IsArray())
    return given.ToText();
  u16string set;
  for (const Variant& item : given.RawArray().Items)
    set += item.ToText();
  return set;
}

char16_t QuoteOf(const std::vector<Variant>& args, size_t index) {
  // A missing or empty argument means the single quote; of a longer text only the first character
  // counts.
  const u16string quote = index < args.size() ? args[index].ToText() : u16string(u"'");
  return quote.empty() ? u'\'' : quote[0];
}

Variant Position(size_t at) {
  return Variant(at == u16string::npos ? -1 : static_cast<int32_t>(at));
}

// A start and count within the text, clamped to it (the helper's members never read outside).
size_t Clamped(const Variant& value, size_t limit) {
  // With a limit of 5, -3 becomes 0 and 50 becomes 5. The limit itself is allowed, so a start may
  // stand just behind the last character.
  return static_cast<size_t>(std::clamp<int64_t>(value.AsInt64(), 0, static_cast<int64_t>(limit)));
}

} // namespace

// Missing arguments do not raise by themselves: they read as an empty text or as the default of
// the member. When the name is unknown, result is left untouched.
bool LibraryTextMember(const u16string& s, const u16string& name, const std::vector<Variant>& args,
                       Variant& result) {
  auto text = [&](size_t i) { return i < args.size() ? args[i].ToText() : u16string(); };
  if (name == u"startswith" || name == u"endswith") {
    const u16string value = text(0);
    // Must come before the part is cut: for a longer value the subtraction of the sizes would wrap
    // around. An empty value passes and matches every text.
    if (value.size() > s.size()) {
      result = Variant(false);
      return true;
    }
    const std::u16string_view part = name == u"startswith"
                                         ? std::u16string_view(s).substr(0, value.size())
                                         : std::u16string_view(s).substr(s.size() - value.size());
    const bool ignoreCase = args.size() > 1 && args[1].AsBoolean();
    result = Variant(ignoreCase ? platform::SameTextIgnoringCase(part, value) : part == value);
  } else if (name == u"equals") {
    result = Variant(s == text(0));
  } else if (name == u"compareto") {
    const int order = s.compare(text(0));
    // compare promises only a sign, which is reduced here to -1, 0 or 1. The order is that of the
    // character codes, so 'a' comes after 'B'.
    result = Variant((order > 0) - (order < 0));
  } else if (name == u"remove") {
    const size_t start = Clamped(args.empty() ? Variant(0) : args[0], s.size());
    // The count is limited to what is left behind the start: Remove(4, 10) on 'abcdef' has start 4
    // and count 2 and gives 'abcd'. Without a count, everything from the start on goes.
    const size_t count = args.size() > 1 ? Clamped(args[1], s.size() - start) : s.size() - start;
    result = Variant(u16string(s).erase(start, count));
  } else if (name == u"insert") {
    const size_t at = Clamped(args.empty() ? Variant(0) : args[0], s.size());
    result = Variant(u16string(s).insert(at, text(1)));
  } else if (name == u"countchar") {
    const u16string c = text(0);
    // Only the first character of the argument is counted; an empty argument gives 0.
    result = Variant(c.empty() ? 0 : static_cast<int32_t>(std::count(s.begin(), s.end(), c[0])));
  } else if (name == u"chars") {
    const int64_t at = args.empty() ? -1 : args[0].AsInt64();
    // The one member here that refuses a position instead of clamping it; a missing index reads as
    // -1 and is refused as well.
    if (at < 0 || at >= static_cast<int64_t>(s.size()))
      throw EVariantError("String index out of range: " + std::to_string(at));
    result = Variant(u16string(1, s[static_cast<size_t>(at)]));
  } else if (name == u"quotedstring") {
    const char16_t quote = QuoteOf(args, 0);
    u16string quoted(1, quote);
    for (char16_t c : s) {
      // A quote inside the text is doubled: it's becomes 'it''s'.
      if (c == quote)
        quoted += quote;
      quoted += c;
    }
    result = Variant(quoted + quote);
  } else if (name == u"dequotedstring") {
    const char16_t quote = QuoteOf(args, 0);
    // A text not enclosed in the quote comes back unchanged. The length test keeps a lone quote
    // from serving as both the opening and the closing one.
    if (s.size() < 2 || s.front() != quote || s.back() != quote) {
      result = Variant(s);
      return true;
    }
    u16string plain;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      plain += s[i];
      // The last test keeps the closing quote from being taken as the second of a pair. In 'it''s'
      // (7 characters) the quote at 3 is added, the one at 4 skipped, and the loop goes on with
      // the s at 5.
      if (s[i] == quote && s[i + 1] == quote && i + 2 < s.size())
        ++i; // a doubled quote stands for one
    }
    result = Variant(plain);
  } else if (name == u"indexofany") {
    const size_t from = args.size() > 1 ? Clamped(args[1], s.size()) : 0;
    result =
        Position(args.empty() ? u16string::npos : s.find_first_of(CharacterSet(args[0]), from));
  } else if (name == u"lastindexofany" || name == u"lastdelimiter") {
    result = Position(args.empty() ? u16string::npos : s.find_last_of(CharacterSet(args[0])));
  } else if (name == u"isdelimiter") {
    const int64_t at = args.size() > 1 ? args[1].AsInt64() : -1;
    // An index that is missing or outside the text gives false, and the range test comes first so
    // that s is never read there.
    result = Variant(at >= 0 && at < static_cast<int64_t>(s.size()) &&
                     text(0).find(s[static_cast<size_t>(at)]) != u16string::npos);
  } else if (name == u"trimstart" || name == u"trimend") {
    // Without characters given, blanks and control characters, as Trim.
    const u16string set = args.empty() ? u16string() : CharacterSet(args[0]);
    auto trimmed = [&](char16_t c) {
      return set.empty() ? c <= u' ' : set.find(c) != u16string::npos;
    };
    size_t from = 0, to = s.size();
    // At most one of the two loops runs, depending on the name. The test of from against to ends
    // it when every character is trimmed, which leaves an empty text.
    while (name == u"trimstart" && from < to && trimmed(s[from]))
      ++from;
    while (name == u"trimend" && to > from && trimmed(s[to - 1]))
      --to;
    result = Variant(s.substr(from, to - from));
  } else if (name == u"toupperinvariant" || name == u"tolowerinvariant") {
    result = Variant(name == u"toupperinvariant" ? platform::UpperCaseText(s)
                                                 : platform::LowerCaseText(s));
  } else {
    return false;
  }
  return true;
}

} // namespace qev::client
