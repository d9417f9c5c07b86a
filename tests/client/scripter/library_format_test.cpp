// Format against the results the platform's documentation gives for each part of a format
// specifier: index, left justification, width, precision and the conversion types.
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.values.h"
#include "common/utf.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

struct FormatCase {
  std::u16string Format;
  std::vector<Variant> Values;
  std::string Expected; // empty: the specifier is refused
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) {
  return out << common::Utf16ToUtf8(c.Format);
}

std::string Formatted(const FormatCase& c) {
  VarArray values;
  values.Items = c.Values;
  return common::Utf16ToUtf8(FormatValues(c.Format, values));
}

class FormatAsDocumented : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatAsDocumented, GivesThePlatformsResult) {
  const FormatCase& c = GetParam();
  if (c.Expected.empty()) {
    EXPECT_THROW(Formatted(c), EVariantError);
    return;
  }
  EXPECT_EQ(Formatted(c), c.Expected);
}

Variant I(int32_t v) {
  return Variant(v);
}
Variant D(double v) {
  return Variant(v);
}
Variant S(const char16_t* v) {
  return Variant(v);
}

INSTANTIATE_TEST_SUITE_P(
    Specifiers, FormatAsDocumented,
    ::testing::Values(
        // An index sets the argument the next conversions take.
        FormatCase{u"%d %d %0:d %d", {I(10), I(20)}, "10 20 10 20"},
        FormatCase{u"%1:s-%0:s-%s", {S(u"a"), S(u"b")}, "b-a-b"},
        // "*" takes a width or precision from the arguments.
        FormatCase{u"%*.*f", {I(8), I(2), D(123.456)}, "  123.46"},
        FormatCase{u"%8.2f", {D(123.456)}, "  123.46"}, FormatCase{u"%-*d|", {I(4), I(7)}, "7   |"},
        // A width pads with blanks, on the left unless "-" justifies left; digits are the
        // width, so a leading 0 pads nothing with zeros.
        FormatCase{u"%5d|%-5d|", {I(42), I(42)}, "   42|42   |"},
        FormatCase{u"%05d", {I(42)}, "   42"}, FormatCase{u"%2d", {I(12345)}, "12345"},
        // d: a precision gives the least number of digits, zeros to the left.
        FormatCase{u"%d|%.5d|%.3d", {I(-123), I(42), I(-7)}, "-123|00042|-007"},
        // u: no sign; a negative integer gives its 32-bit form.
        FormatCase{u"%u|%u", {I(-1), I(42)}, "4294967295|42"},
        // x: upper-case hexadecimal digits, a precision gives the least number of them.
        FormatCase{u"%x|%.4x|%x|%X", {I(255), I(255), I(-1), I(171)}, "FF|00FF|FFFFFFFF|AB"},
        // e: the precision counts every digit (15 without one), the exponent has a sign and
        // three digits at least.
        FormatCase{u"%e", {D(12345.678)}, "1.23456780000000E+004"},
        FormatCase{u"%.3e|%.2e", {D(-0.00123), D(1e100)}, "-1.23E-003|1.0E+100"},
        // f: the precision counts the decimals (2 without one).
        FormatCase{u"%f|%.0f|%.3f", {D(1.5), D(1.4), D(2.0)}, "1.50|1|2.000"},
        // g: the shortest text, no trailing zeros, fixed from 0.00001 on; beyond, the exponent
        // as FloatToStr writes it.
        FormatCase{
            u"%g|%g|%g|%.3g", {D(1.50), D(100.0), D(0.00001), D(3.14159)}, "1.5|100|0.00001|3.14"},
        FormatCase{u"%g|%g|%g|%.2g",
                   {D(1e20), D(-1e-20), D(1.5e300), D(12345.0)},
                   "1E20|-1E-20|1.5E300|1.2E4"},
        // A value that rounds to zero has no sign, from whichever side it came.
        FormatCase{u"%.2f|%.0f|%.2f|%.2n|%.2e|%g",
                   {D(-0.001), D(-0.4), D(-0.0), D(-0.001), D(-0.0), D(-0.0)},
                   "0.00|0|0.00|0.00|0.0E+000|0"},
        FormatCase{u"%.2f|%.0f", {D(-0.005), D(-0.5)}, "-0.01|-1"},
        // A negative width from the arguments justifies to the left; a negative precision from
        // them counts as none.
        FormatCase{
            u"%*d|%*s|%-*d|", {I(-5), I(42), I(-4), S(u"ab"), I(-3), I(7)}, "42   |ab  |7  |"},
        FormatCase{u"%.*f|%.*d|%*.*f|",
                   {I(-2), D(1.5), I(-1), I(42), I(-7), I(-1), D(2.25)},
                   "1.50|42|2.25   |"},
        // n: as f, with thousands separators.
        FormatCase{
            u"%n|%.0n|%n", {D(1234567.891), D(-1234.5), D(12.0)}, "1,234,567.89|-1,235|12.00"},
        // m: as n, followed by the currency sign; a negative value that rounds to no cents
        // keeps its sign where no decimals are asked for, as FloatToStrF's currency form does.
        FormatCase{u"%m|%.0m|%.3m|%m|%.0m",
                   {D(1234567.891), D(-1234.5), D(1.5), D(-0.001), D(-0.001)},
                   "1,234,567.89$|-1,235$|1.500$|0.00$|-0$"},
        FormatCase{u"%12m|%-12m|", {D(1234.5), D(1234.5)}, "   1,234.50$|1,234.50$   |"},
        FormatCase{u"%m|%.30m", {D(1e300), D(0.1)}, " 1.0E+0300$|0.100000000000000006$"},
        // s: the precision is the longest text.
        FormatCase{u"%s|%.3s|%6s|%-6s|",
                   {S(u"abc"), S(u"abcdef"), S(u"ab"), S(u"ab")},
                   "abc|abc|    ab|ab    |"},
        // "%%" is a percent sign; a text without specifiers is itself.
        FormatCase{u"100%% sure", {}, "100% sure"},
        // What the specifier has no place for is refused: printf flags, unknown types, a
        // missing argument.
        FormatCase{u"%+d", {I(1)}, ""}, FormatCase{u"% d", {I(1)}, ""},
        FormatCase{u"%#x", {I(1)}, ""}, FormatCase{u"%c", {I(65)}, ""}, FormatCase{u"%d", {}, ""},
        FormatCase{u"%", {I(1)}, ""}, FormatCase{u"%*d", {S(u"5"), I(1)}, ""}));

// Texts are measured in UTF-16 characters, and a precision never keeps half of a surrogate pair.
TEST(FormatTexts, MeasuresUtf16CharactersAndKeepsPairsWhole) {
  VarArray values;
  values.Items = {Variant(std::u16string(u"a\U0001F600b"))}; // 4 UTF-16 characters
  EXPECT_EQ(FormatValues(u"%.2s", values), u"a");
  EXPECT_EQ(FormatValues(u"%.3s", values), u"a\U0001F600");
  EXPECT_EQ(FormatValues(u"%6s|", values), u"  a\U0001F600b|");
  const Variant accented(std::u16string(u"\u00e9t\u00e9"));
  values.Items = {accented, accented};
  EXPECT_EQ(FormatValues(u"%5s|%.2s", values), u"  \u00e9t\u00e9|\u00e9t");
}

// A value exactly halfway between two texts rounds away from zero, as the platform rounds it.
TEST(FormatNumbers, RoundsHalvesAwayFromZero) {
  VarArray values;
  values.Items = {Variant(2.5), Variant(-0.5), Variant(0.25), Variant(125.0), Variant(9.5)};
  EXPECT_EQ(FormatValues(u"%.0f %.0f %.1f %.2e %.0f", values), u"3 -1 0.3 1.3E+002 10");
  values.Items = {Variant(1.005), Variant(2.675)}; // just below the halves in binary
  EXPECT_EQ(FormatValues(u"%.2f %.2f", values), u"1.00 2.67");
}

} // namespace
} // namespace qev::client
