// The value texts of the settings files and the Variant rules of setting values. Numbers are
// written with "." whatever the user's locale, and "," is read as well, so a file moved between
// machines (or written before this rule) keeps its values.
#include "extension/host/configuration.h"

#include "extension/host/funcs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qev::ext {
namespace {

// Converts setting values between their typed form and the text kept in settings files. The
// ValueAs functions read whichever alternative a value holds, and TConfigParam builds on them:
// ValueToText writes according to fType, and TextToValue reads according to fType once
// RefusesNumber has turned away malformed or out-of-range numbers. Both directions share the same
// number helpers, which rest on from_chars and to_chars and so ignore the locale. Enumerations and
// sets are held as positions in Enums, so reordering that list changes what a held number means.
bool IsText(const TConfigValue& v) {
  return std::holds_alternative<std::string>(v);
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::string_view digits = trimmed;
  // from_chars accepts a leading minus but not a plus, so "+5" needs its sign removed first.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
  }
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end check refuses partly numeric text: "12abc" would otherwise read as 12. A number
  // outside 32 bits, such as "3000000000", comes back as an error in ec.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> ParseFloat(std::string_view text) {
  std::string trimmed = Trim(text);
  // A comma is a decimal sign here and never a thousands separator: "1,5" reads as 1.5 and "1,000"
  // as 1, while "1,234.5" ends up with two points and is refused.
  for (char& c : trimmed) {
    if (c == ',') {
      c = '.';
    }
  }
  std::string_view number = trimmed;
  if (!number.empty() && number.front() == '+') {
    number.remove_prefix(1);
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size() || number.empty()) {
    return std::nullopt;
  }
  return value;
}

std::string FormatFloat(double value) {
  char buffer[64];
  // Fifteen significant digits hide binary rounding noise, so the sum of 0.1 and 0.2 is written as
  // "0.3".
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return ec == std::errc() ? std::string(buffer, end) : "0";
}

// The part of an item before its first "=", or the part after it.
std::string_view NamePart(std::string_view item) {
  return item.substr(0, item.find('='));
}
std::optional<std::string_view> ValuePart(std::string_view item) {
  const size_t equals = item.find('=');
  // No "=" gives nullopt, while "name=" gives an empty value; ValueToText relies on the
  // difference. The returned view points into the item, which must outlive it.
  if (equals == std::string_view::npos) {
    return std::nullopt;
  }
  return item.substr(equals + 1);
}

} // namespace

bool SameValue(const TConfigValue& a, const TConfigValue& b) {
  if (IsText(a) || IsText(b)) {
    // Text equals only the same text, so "1" and the number 1 are different values.
    return IsText(a) && IsText(b) && std::get<std::string>(a) == std::get<std::string>(b);
  }
  const bool anyFloat = std::holds_alternative<double>(a) || std::holds_alternative<double>(b);
  if (anyFloat) {
    return ValueAsFloat(a) == ValueAsFloat(b);
  }
  // Compared in 64 bits so that unsigned 4294967295 and signed -1 stay different; ValueAsInt would
  // turn both into -1. A bool counts as 0 or 1.
  const auto wide = [](const TConfigValue& v) -> std::int64_t {
    if (const auto* u = std::get_if<std::uint32_t>(&v)) {
      return *u;
    }
    return ValueAsInt(v);
  };
  return wide(a) == wide(b);
}

bool ValueAsBool(const TConfigValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    // Text that is neither "true" nor a number falls back to 0 and so to false: "0,5" is true,
    // "yes" and empty text are false.
    return SameTextAscii(Trim(*text), "true") || ParseFloat(*text).value_or(0) != 0;
  }
  return ValueAsFloat(value) != 0;
}

std::int32_t ValueAsInt(const TConfigValue& value) {
  struct {
    std::int32_t operator()(bool v) const { return v ? 1 : 0; }
    std::int32_t operator()(std::int32_t v) const { return v; }
    std::int32_t operator()(std::uint32_t v) const { return static_cast<std::int32_t>(v); }
    std::int32_t operator()(double v) const {
      if (!std::isfinite(v)) {
        return 0;
      }
      // Halves to even, as real numbers become integers everywhere in the extension.
      const double rounded = std::nearbyint(v);
      // Clamped before the cast, because converting a double outside the integer's range is
      // undefined. For example, 3e9 becomes 2147483647.
      if (rounded <= std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
      }
      if (rounded >= std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
      }
      return static_cast<std::int32_t>(rounded);
    }
    std::int32_t operator()(const std::string& v) const {
      // Whole numbers are tried first; the rest goes through the double rule above. "2.5" rounds
      // to 2, and "3000000000", too large for ParseInt32, is clamped to 2147483647.
      if (auto parsed = ParseInt32(v)) {
        return *parsed;
      }
      return (*this)(ParseFloat(v).value_or(0));
    }
  } visitor;
  return std::visit(visitor, value);
}

double ValueAsFloat(const TConfigValue& value) {
  struct {
    double operator()(bool v) const { return v ? 1 : 0; }
    double operator()(std::int32_t v) const { return v; }
    double operator()(std::uint32_t v) const { return v; }
    double operator()(double v) const { return v; }
    double operator()(const std::string& v) const { return ParseFloat(v).value_or(0); }
  } visitor;
  return std::visit(visitor, value);
}

std::string ValueAsString(const TConfigValue& value) {
  struct {
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(std::int32_t v) const { return std::to_string(v); }
    std::string operator()(std::uint32_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return FormatFloat(v); }
    std::string operator()(const std::string& v) const { return v; }
  } visitor;
  return std::visit(visitor, value);
}

int TConfigParam::EnumIndex() const {
  if (const auto* text = std::get_if<std::string>(&fValue)) {
    const auto found = std::find(Enums.begin(), Enums.end(), *text);
    // Text that matches no item gives 0, the same as the first item. A value that is not text is
    // returned below without a check against the size of Enums.
    return found != Enums.end() ? static_cast<int>(found - Enums.begin()) : 0;
  }
  return ValueAsInt(fValue);
}

std::string TConfigParam::ValueToText() const {
  switch (fType) {
  case cpBool:
    return ValueAsBool(fValue) ? "1" : "0";
  case cpInt:
  case cpUint:
    // Unsigned values above 2147483647 are written as their signed 32-bit pattern.
    return std::to_string(ValueAsInt(fValue));
  case cpFloat:
    return FormatFloat(ValueAsFloat(fValue));
  case cpStr:
    return ValueAsString(fValue);
  case cpEnum: {
    const std::int32_t index = ValueAsInt(fValue);
    if (index < 0 || static_cast<size_t>(index) >= Enums.size()) {
      return {}; // reads back as the default
    }
    const std::string_view item = Enums[static_cast<size_t>(index)];
    // An item without "=" is written whole. For "Fast=1" the text is "1" when SaveValuePart is set
    // and "Fast" otherwise.
    if (!ValuePart(item)) {
      return std::string(item);
    }
    return std::string(SaveValuePart ? *ValuePart(item) : NamePart(item));
  }
  case cpSet: {
    // Bit i stands for Enums[i], so mask 5 over items a, b and c gives "{a,c}". The loops stop at
    // 32 items because shifting a 32-bit value any further is undefined.
    const auto mask = static_cast<std::uint32_t>(ValueAsInt(fValue));
    std::vector<std::string> names;
    for (size_t i = 0; i < Enums.size() && i < 32; ++i) {
      if (mask & (std::uint32_t{1} << i)) {
        names.push_back(Enums[i]);
      }
    }
    return "{" + implode(",", names) + "}";
  }
  }
  return {};
}

bool TConfigParam::RefusesNumber(const std::optional<std::string>& text) const {
  // Missing text is not a refusal. TextToValue depends on this when it calls itself with nullopt
  // to get the default.
  if (!text) {
    return false;
  }
  switch (fType) {
  case cpInt: {
    const std::optional<std::int32_t> value = ParseInt32(*text);
    // Both limits are allowed values. A number beyond them is refused rather than clamped, so with
    // Max 10 the text "11" reads as the default, not as 10.
    return !value || *value < Min || *value > Max;
  }
  case cpUint:
    // Values above 2147483647 are kept as their signed pattern, so any 32-bit number is one.
    return !ParseInt32(*text);
  case cpFloat: {
    // "nan" and "inf" are numbers to the parser, but no setting can hold them.
    const std::optional<double> value = ParseFloat(*text);
    // The finite test is needed beside the limits, because a NaN compares false with both and
    // would pass.
    return !value || !std::isfinite(*value) || *value < Min || *value > Max;
  }
  default:
    return false;
  }
}

TConfigValue TConfigParam::TextToValue(const std::optional<std::string>& text) const {
  if (RefusesNumber(text)) {
    // The inner call goes one level deep at most, since missing text is never refused, and it
    // returns the default in the type's own form.
    return TextToValue(std::nullopt);
  }
  switch (fType) {
  case cpBool:
    if (!text || text->empty()) {
      return fDefaultValue;
    }
    // Only the first character counts, which is enough for the "1" and "0" that ValueToText
    // writes.
    return text->front() == '1';
  case cpInt:
    return text ? ParseInt32(*text).value_or(ValueAsInt(fDefaultValue)) : ValueAsInt(fDefaultValue);
  case cpUint: {
    const std::int32_t signedValue =
        text ? ParseInt32(*text).value_or(ValueAsInt(fDefaultValue)) : ValueAsInt(fDefaultValue);
    // Undoes the signed form used in the file: "-1" becomes 4294967295 again.
    return static_cast<std::uint32_t>(signedValue);
  }
  case cpFloat: {
    std::optional<double> parsed = text ? ParseFloat(*text) : std::nullopt;
    if (!parsed) {
      return fDefaultValue;
    }
    return *parsed;
  }
  case cpStr:
    return text ? TConfigValue(*text) : fDefaultValue;
  case cpEnum: {
    const std::string wanted = Trim(text.value_or(std::string()));
    if (wanted.empty()) {
      return ValueAsInt(fDefaultValue);
    }
    // Whole items are tried before their parts, so an item's full text wins over another item
    // whose name or value part happens to equal it.
    for (size_t i = 0; i < Enums.size(); ++i) {
      if (LowerCaseUtf8(Enums[i]) == LowerCaseUtf8(wanted)) {
        return static_cast<std::int32_t>(i);
      }
    }
    for (size_t i = 0; i < Enums.size(); ++i) {
      // Value parts must match exactly, while name parts are compared in lower case.
      const bool found = SaveValuePart ? ValuePart(Enums[i]) && *ValuePart(Enums[i]) == wanted
                                       : LowerCaseUtf8(NamePart(Enums[i])) == LowerCaseUtf8(wanted);
      if (found) {
        return static_cast<std::int32_t>(i);
      }
    }
    return ValueAsInt(fDefaultValue);
  }
  case cpSet: {
    const std::string trimmed = Trim(text.value_or(std::string()));
    std::string_view members = trimmed;
    // Empty text means the default, but "{}" goes on to an empty mask. That keeps a set with
    // nothing chosen, which ValueToText writes as "{}", apart from a setting that has no text.
    if (members.empty()) {
      return fDefaultValue;
    }
    if (members.size() >= 2 && members.front() == '{' && members.back() == '}') {
      members = members.substr(1, members.size() - 2);
    }
    std::uint32_t mask = 0;
    for (const std::string& piece : Explode(",", members)) {
      const std::string wanted = LowerCaseUtf8(Trim(piece));
      for (size_t i = 0; i < Enums.size() && i < 32; ++i) {
        // A name that matches no item adds no bit, so "{b,x}" over items a, b and c gives mask 2.
        if (LowerCaseUtf8(Enums[i]) == wanted) {
          mask |= std::uint32_t{1} << i;
          break;
        }
      }
    }
    return mask;
  }
  }
  return fDefaultValue;
}

} // namespace qev::ext
