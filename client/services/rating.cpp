// Ratings: their groups, the approximations and spoken forms with rank units, their text and
// stream forms.
#include "client/services/rating.h"

#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/services/lang.h"
#include "common/utf.h"

#include <cmath>

namespace qev::client {

TCustomLang* MainInterfLang = nullptr;

namespace {

// Pads with zeros on the left up to width, so 7 at width 3 becomes "007"; a value that is already
// longer is left whole.
std::u16string Digits(unsigned value, int width) {
  std::u16string s = IntToText(value);
  while (static_cast<int>(s.size()) < width)
    s.insert(s.begin(), u'0');
  return s;
}

} // namespace

uint8_t ReadRecordByte(ByteStream& stream) {
  std::string b = stream.Read(1);
  if (b.size() < 1)
    throw EUserRecordError("the user record ends inside a field");
  return static_cast<uint8_t>(b[0]);
}

uint16_t ReadRecordWord(ByteStream& stream) {
  std::string b = stream.Read(2);
  if (b.size() < 2)
    throw EUserRecordError("the user record ends inside a field");
  return static_cast<uint16_t>(static_cast<uint8_t>(b[0]) | (static_cast<uint8_t>(b[1]) << 8));
}

uint32_t ReadRecordDWord(ByteStream& stream) {
  std::string b = stream.Read(4);
  if (b.size() < 4)
    throw EUserRecordError("the user record ends inside a field");
  uint32_t v = 0;
  // Starts at the last byte, which holds the highest bits: the bytes 34 12 00 00 give 0x1234.
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
  return v;
}

void WriteRecordByte(ByteStream& stream, uint8_t value) {
  stream.Write(std::string(1, static_cast<char>(value)));
}

void WriteRecordWord(ByteStream& stream, uint16_t value) {
  WriteRecordByte(stream, static_cast<uint8_t>(value & 0xFF));
  WriteRecordByte(stream, static_cast<uint8_t>(value >> 8));
}

void WriteRecordDWord(ByteStream& stream, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    WriteRecordByte(stream, static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}

void TRating::Clear() {
  fGroups.fill(0);
  fNegative = false;
  fZero = true;
}

// An explicit group is capped at the last one. The downward search stops before group 0, so a
// rating of zero falls through to 0 and the result can index fGroups either way.
int TRating::EffectiveGroup(int group) const {
  if (group >= 0)
    return std::min(group, GroupCount - 1);
  for (int g = GroupCount - 1; g > 0; --g)
    if (fGroups[static_cast<size_t>(g)] != 0)
      return g;
  return 0;
}

// Measures the rating in units of 1000^g: higher groups are scaled up, and the group below adds
// decimals, cut rather than rounded. With 250 below, 3 becomes 3.25 and 42 becomes 42.2; from 100
// on no decimals are added.
double TRating::ApproximatedValue(int group) const {
  const int g = EffectiveGroup(group);
  double v = fGroups[static_cast<size_t>(g)];
  for (int i = g + 1; i < GroupCount; ++i)
    v += fGroups[static_cast<size_t>(i)] * std::pow(10.0, 3 * (i - g));
  if (v < 100 && g > 0 && fGroups[static_cast<size_t>(g - 1)] != 0) {
    const unsigned below = fGroups[static_cast<size_t>(g - 1)];
    if (v < 10)
      v += (below / 10) / 100.0;
    else
      v += (below / 100) / 10.0;
  }
  return v;
}

std::u16string TRating::FormattedValue(TCustomLang& language, int group) const {
  const int g = EffectiveGroup(group);
  const unsigned q = fGroups[static_cast<size_t>(g)];
  std::u16string s;
  for (int i = GroupCount - 1; i >= g; --i)
    s += Digits(fGroups[static_cast<size_t>(i)], 3);
  // Keeps at least one digit, so a rating of zero reads "0".
  while (s.size() > 1 && s[0] == u'0')
    s.erase(0, 1);
  if (s.size() < 3 && g > 0 && fGroups[static_cast<size_t>(g - 1)] != 0) {
    const unsigned p = fGroups[static_cast<size_t>(g - 1)];
    // The padding keeps the decimal place: 45 below a 3 gives p / 10 = 4 and "3.04", where an
    // unpadded 4 would read as four tenths.
    if (s.size() == 1 && p / 10 > 0)
      s += u"." + Digits(p / 10, 2);
    else if (p / 100 > 0)
      s += u"." + IntToText(p / 100);
  }
  const std::u16string units = language.GetNum(u"runits", 0, static_cast<int>(q));
  if (g == 0)
    return LangLowerCase(s + u" " + units);
  std::u16string rank = language.GetNum(u"rank" + IntToText(g), 1, static_cast<int>(q));
  // The units go where the rank phrase has "%s"; a phrase without it is used as it stands.
  size_t at = rank.find(u"%s");
  if (at != std::u16string::npos)
    rank.replace(at, 2, units);
  return LangLowerCase(s + u" " + rank);
}

std::u16string TRating::ToString() const {
  std::u16string s;
  for (int i = GroupCount - 1; i >= 0; --i)
    s += Digits(fGroups[static_cast<size_t>(i)], 3);
  while (s.size() > 1 && s[0] == u'0')
    s.erase(0, 1);
  return fNegative ? u"-" + s : s;
}

// n counts units of 1000^group, so 3,250,000 reaches 3 in group 2 but not 4.
bool TRating::AtLeast(uint16_t n, uint8_t group) const {
  return ApproximatedValue(group) >= n;
}

// highIndex is the last index, not a count: -1 leaves the rating at zero, and groups past the
// eleventh are ignored. Each group is reduced without a carry, so 1234 is kept as 234.
void TRating::SetGroups(const uint16_t* groups, int highIndex) {
  Clear();
  const int count = std::min(highIndex + 1, GroupCount);
  for (int i = 0; i < count; ++i) {
    fGroups[static_cast<size_t>(i)] = static_cast<uint16_t>(groups[i] % 1000);
    if (fGroups[static_cast<size_t>(i)] != 0)
      fZero = false;
  }
}

void TRating::SetFromText(std::u16string_view text) {
  Clear();
  if (!text.empty() && text[0] == u'-') {
    fNegative = true;
    text.remove_prefix(1);
  }
  size_t end = text.size();
  // Cuts three digits at a time from the right: "1234567" gives 567, 234 and 1. Leading zeros
  // count towards the limit of 33 digits, and empty text leaves zero.
  for (int g = 0; end > 0; ++g) {
    if (g == GroupCount)
      throw EConvertError("'" + common::Utf16ToUtf8(text) +
                          "' has more digits than a rating holds");
    const size_t start = end >= 3 ? end - 3 : 0;
    unsigned value = 0;
    for (size_t i = start; i < end; ++i) {
      if (text[i] < u'0' || text[i] > u'9')
        throw EConvertError("'" + common::Utf16ToUtf8(text) + "' is not a valid integer value");
      value = value * 10 + (text[i] - u'0');
    }
    fGroups[static_cast<size_t>(g)] = static_cast<uint16_t>(value);
    if (value != 0)
      fZero = false;
    end = start;
  }
}

void TRating::Assign(const TRating& other) {
  fNegative = other.fNegative;
  fZero = other.fZero;
  // A ten-bit group read from a stream can be as high as 1023; the remainder brings the copy back
  // to three digits.
  for (size_t i = 0; i < fGroups.size(); ++i)
    fGroups[i] = static_cast<uint16_t>(other.fGroups[i] % 1000);
}

void TRating::ReadFromStream(ByteStream& stream) {
  uint32_t words[4];
  // The four words are read before any group changes, so a record that ends early throws with the
  // groups untouched.
  for (auto& w : words)
    w = ReadRecordDWord(stream);
  for (int g = 0; g < GroupCount; ++g)
    fGroups[static_cast<size_t>(g)] =
        static_cast<uint16_t>((words[g / 3] >> (10 * (g % 3))) & 0x3FF);
}

void TRating::WriteToStream(ByteStream& stream) const {
  uint32_t words[4] = {0, 0, 0, 0};
  // Three groups share a word, ten bits each: group 4 sits in bits 10 to 19 of word 1. A remainder
  // below 1000 fits ten bits and cannot spill into its neighbour.
  for (int g = 0; g < GroupCount; ++g)
    words[g / 3] |= static_cast<uint32_t>(fGroups[static_cast<size_t>(g)] % 1000) << (10 * (g % 3));
  for (uint32_t w : words)
    WriteRecordDWord(stream, w);
}

} // namespace qev::client
