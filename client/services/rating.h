// A user's rating: a large non-negative count kept in eleven groups of three decimal digits and
// spoken with rank units (kilo-, mega- ...); game rooms compare it with thresholds.
#pragma once

#include "client/scripter/htscriptparse.values.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qev::client {

struct ByteStream;
class TCustomLang;
class THtScriptParser;

// A user record that cannot be read: it ends inside a field, or a count does not fit the bytes.
class EUserRecordError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Little-endian reads of a user record that fail cleanly at the end of the data.
uint8_t ReadRecordByte(ByteStream& stream);
uint16_t ReadRecordWord(ByteStream& stream);
uint32_t ReadRecordDWord(ByteStream& stream);
void WriteRecordByte(ByteStream& stream, uint8_t value);
void WriteRecordWord(ByteStream& stream, uint16_t value);
void WriteRecordDWord(ByteStream& stream, uint32_t value);

class TRating : public TObject {
public:
  static constexpr int GroupCount = 11;

  TRating() { Clear(); }
  std::u16string ClassName() const override { return u"TRating"; }

  void Clear();
  double ApproximatedValue(int group = -1) const;
  std::u16string FormattedValue(TCustomLang& language, int group = -1) const;
  std::u16string ToString() const;
  bool AtLeast(uint16_t n, uint8_t group) const;
  void SetGroups(const uint16_t* groups, int highIndex);
  // Throws EConvertError for a character that is not a digit and for more digits than the groups
  // hold; the groups read before stay set.
  void SetFromText(std::u16string_view text);
  void Assign(const TRating& other);
  void ReadFromStream(ByteStream& stream);
  void WriteToStream(ByteStream& stream) const;

  uint16_t Group(int index) const { return fGroups[static_cast<size_t>(index)]; }
  bool Negative() const { return fNegative; }
  bool Zero() const { return fZero; }

private:
  // The group a negative index stands for: the highest non-zero one (0 when all are 0).
  int EffectiveGroup(int group) const;
  std::array<uint16_t, GroupCount> fGroups{};
  bool fNegative = false;
  bool fZero = true;
};

// The language view of the main interface, through which scripts hear ratings; set by the shell.
extern TCustomLang* MainInterfLang;

void RegisterRatingScript(THtScriptParser& engine);

} // namespace qev::client
