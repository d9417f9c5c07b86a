// FloatToStrF as scripts call it, against what the platform's SysUtils gives for the same double:
// the general, exponent, fixed, number and currency forms, their limits on precision and digits,
// halves rounded away from zero, the fixed forms' significant digits, and the short form a fixed
// text takes where it would not fit the platform's buffer.
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace qev::client {
namespace {

// Calls FloatToStrF through the script engine and compares the text with a fixed expectation. Each
// row of the table becomes one test: the helper puts the double into a script variable, builds the
// call around it, evaluates that and returns the result as UTF-8. Format runs from 0 to 4 in the
// table, for the general, exponent, fixed, number and currency forms. The two tests at the end use
// the same helper for very large values and for input that is no finite number or no known format.
struct FloatCase {
  double Value;
  int Format, Precision, Digits;
  std::string Expected;
};

// googletest prints a failing row with this operator. The stream keeps its default six significant
// digits, so 1234.5678 shows as 1234.57, and the expected text is left out.
std::ostream& operator<<(std::ostream& out, const FloatCase& c) {
  return out << c.Value << " " << c.Format << " " << c.Precision << " " << c.Digits;
}

// The value travels as a variable, not as text in the call, so the engine receives the exact
// double; NaN, the infinities and -0.0 could not be relied on to survive being written as a
// literal. The three integers are written into the call, so a negative one reaches the script with
// its minus sign.
std::string FloatToStrF(double value, int format, int precision, int digits) {
  THtScriptParser engine(u"");
  // A new engine with an empty program serves each call, so no variable is left over from an
  // earlier row.
  engine.SetVar(u"v", Variant(value));
  const std::u16string call = u"FloatToStrF(v, " + IntToText(format) + u", " +
                              IntToText(precision) + u", " + IntToText(digits) + u")";
  return common::Utf16ToUtf8(engine.Evaluate(call).ToText());
}

class FloatToStrFAsThePlatform : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatToStrFAsThePlatform, WritesTheSameText) {
  const FloatCase& c = GetParam();
  EXPECT_EQ(FloatToStrF(c.Value, c.Format, c.Precision, c.Digits), c.Expected);
}

const FloatCase Cases[] = {{1234.5678, 0, 15, 2, "1234.5678"},
                           {1234.5678, 0, 2, 0, "1.2E3"},
                           {1234.5678, 0, 1, 0, "1.2E3"},
                           {0.000012345, 0, 15, 2, "0.000012345"},
                           {0.0000012345, 0, 15, 2, "1.2345E-6"},
                           {0.0000099999999, 0, 5, 0, "0.00001"},
                           {99999.5, 0, 5, 0, "1E5"},
                           {0.125, 0, 2, 0, "0.13"},
                           {-12.5, 0, 2, 0, "-13"},
                           {0.1, 0, 17, 0, "0.10000000000000001"},
                           {0.1, 0, 25, 3, "0.10000000000000001"},
                           {123456789, 0, 5, 0, "1.2346E8"},
                           {1e300, 0, 15, 2, "1E300"},
                           {0, 0, 15, 2, "0"},
                           {5e-324, 0, 15, 2, "4.94065645841247E-324"},
                           {1234.5678, 1, 15, 2, "1.23456780000000E+03"},
                           {1234.5678, 1, 4, 2, "1.235E+03"},
                           {1234.5678, 1, 15, 0, "1.23456780000000E+3"},
                           {2.5, 1, 15, 0, "2.50000000000000"},
                           {0, 1, 4, 2, "0.000E+00"},
                           {-0.001, 1, 3, 3, "-1.00E-003"},
                           {1.5e-100, 1, 17, 4, "1.5000000000000000E-0100"},
                           {1234.5678, 1, 1, 9, "1.2E+0003"},
                           {0.125, 1, 2, 0, "1.3E-1"},
                           {99999.5, 1, 15, -5, "9.99995000000000E+4"},
                           {1234.5678, 2, 15, 2, "1234.57"},
                           {1234.5678, 2, 15, 0, "1235"},
                           {0.125, 2, 15, 2, "0.13"},
                           {-0.5, 2, 15, 0, "-1"},
                           {2.5, 2, 15, 0, "3"},
                           {1.005, 2, 15, 2, "1.00"},
                           {2.675, 2, 15, 2, "2.67"},
                           {-0.001, 2, 15, 2, "0.00"},
                           {123456.789, 2, 15, 18, "123456.789000000004307000"},
                           {0.1, 2, 15, 25, "0.100000000000000006"},
                           {1e300, 2, 15, 2, "1.0E+0300"},
                           {-1e251, 2, 15, 2, "-1.0E+0251"},
                           {1234.5678, 2, 15, -1, "1234.57"},
                           {1234.5678, 2, 15, -3, "1.2E+0003"},
                           {1e23, 2, 15, 2, "99999999999999991611400.00"},
                           {-0.005, 2, 4, 1, "0.0"},
                           {1234.5678, 3, 15, 2, "1,234.57"},
                           {-1234.5678, 3, 4, 1, "-1,234.6"},
                           {0.1, 3, 15, 25, "0.10000000000000001"},
                           {1e23, 3, 15, 2, "99,999,999,999,999,991,611,400.00"},
                           {1234567.891, 3, 4, 1, "1,234,567.9"},
                           {-0.005, 3, 15, -1, "-0.01"},
                           {1234.5678, 4, 15, 2, "1,234.57$"},
                           {-0.5, 4, 15, 0, "-1$"},
                           {-0.001, 4, 15, 0, "-0$"},
                           {-0.001, 4, 15, 2, "0.00$"},
                           {1e300, 4, 15, 2, " 1.0E+0300$"},
                           {-1e300, 4, 15, 2, "-1.0E+0300$"},
                           {1234.5678, 4, 15, -3, " 1.2E+0003$"},
                           {123456.789, 4, 15, 25, "123,456.789000000004307000$"}};

// No name function is given, so googletest numbers the rows from 0, and a row inserted in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Forms, FloatToStrFAsThePlatform, ::testing::ValuesIn(Cases));

TEST(FloatToStrF, WritesAFixedFormUpToTheBufferWholeAndNeverPadsIt) {
  // 1e251 as a double has these 21 significant digits; the rest of its 252 places are zeros.
  const std::string whole = "100000000000000004828" + std::string(231, '0');
  // This is the longest text here written whole: 252 digits and ".00" make 255 characters. The
  // table's -1e251 needs one more for its sign and already takes the short form.
  EXPECT_EQ(FloatToStrF(1e251, 2, 15, 2), whole + ".00");
  const std::string text = FloatToStrF(1e300, 2, 15, 2);
  // Written whole, 1e300 would need 301 digits and the decimals, so the short form replaces it,
  // whatever precision and decimals were asked for.
  EXPECT_EQ(text, "1.0E+0300");
  // The comparison above would also fail on trailing zero characters, since it takes the length
  // into account; this line names the rule by itself.
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

TEST(FloatToStrF, WritesNoNumberAndNoFormAsThePlatform) {
  // Each of the three values that are not finite is paired with a different format, and the result
  // is a plain word without digits or exponent.
  EXPECT_EQ(FloatToStrF(std::numeric_limits<double>::quiet_NaN(), 2, 15, 2), "Nan");
  EXPECT_EQ(FloatToStrF(std::numeric_limits<double>::infinity(), 0, 15, 2), "+Inf");
  EXPECT_EQ(FloatToStrF(-std::numeric_limits<double>::infinity(), 1, 15, 2), "-Inf");
  // Negative zero compares equal to zero and is written without a sign in the general form.
  EXPECT_EQ(FloatToStrF(-0.0, 0, 15, 2), "0");
  // A format the platform does not know (its own result is undefined) gives nothing.
  EXPECT_EQ(FloatToStrF(1234.5, 5, 15, 2), "");
}

} // namespace
} // namespace qev::client
