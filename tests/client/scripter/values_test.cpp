// Script values: declared-type conversions, names of types, the text-to-number rule, the general
// operations, object references through handles, and variables and scopes.
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"
#include "tests/client/scripter/value_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace qev::client {
namespace {

using testing::Text;

// Checks script values from single conversions up to variables in an engine. Values are built as
// Variant, passed through SetValue, VarBinary and their like, and judged by both type code and
// text, since an integer and a double can print alike. Further tests hold on to copies while
// storage is freed and used again, to show that sharing stays invisible. Object references are
// followed through handles past the death of their object, and the last tests cover scopes and the
// hooks of a parser.
struct ConversionCase {
  TVarType Declared;
  Variant Value;
  TVarType StoredType; // 0xffff: the conversion fails
  std::string Stored;
};

class DeclaredConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(DeclaredConversion, StoresWhatTheDeclaredTypeKeeps) {
  const auto& c = GetParam();
  TExVariable v(u"v", c.Declared);
  if (c.StoredType == 0xffff) {
    // Written straight to the field, past the conversion under test, so that there is an old value
    // for the failed call to keep.
    v.FValue = Variant(int32_t{7});
    EXPECT_THROW(v.SetValue(c.Value), EVariantError);
    EXPECT_EQ(Text(v.FValue), "7") << "a failed conversion keeps the old value";
    return;
  }
  v.SetValue(c.Value);
  // The text alone would not do: 3 stored as an integer and as a double both read "3".
  EXPECT_EQ(v.FValue.Type(), c.StoredType);
  EXPECT_EQ(Text(v.FValue), c.Stored);
}

const Variant Str(const char16_t* s) {
  return Variant(std::u16string(s));
}

// Narrow integers wrap: 40000 as a small integer is 40000 - 65536 = -25536, 200 as a short integer
// is -56 and 300 as a byte is 44. varInteger does not wrap: 2^40 fails. Halves go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4. True counts as -1. Currency keeps four decimals. Null
// becomes an empty text under the string types. The empty, variant, extended, unknown, object and
// array codes take the value as it comes, so a text stays a text and an integer an integer.
INSTANTIATE_TEST_SUITE_P(
    EveryDeclaredCode, DeclaredConversion,
    ::testing::Values(ConversionCase{varEmpty, Str(u"x"), varUString, "x"},
                      ConversionCase{varVariant, Variant(2.5), varDouble, "2.5"},
                      ConversionCase{varSmallint, Variant(int32_t{40000}), varSmallint, "-25536"},
                      ConversionCase{varInteger, Variant(2.5), varInteger, "2"},
                      ConversionCase{varInteger, Variant(3.5), varInteger, "4"},
                      ConversionCase{varInteger, Str(u"12"), varInteger, "12"},
                      ConversionCase{varInteger, Str(u"x"), 0xffff, ""},
                      ConversionCase{varInteger, Variant(int64_t{1} << 40), 0xffff, ""},
                      ConversionCase{varInteger, Variant(true), varInteger, "-1"},
                      ConversionCase{varSingle, Variant(int32_t{3}), varDouble, "3"},
                      ConversionCase{varDouble, Str(u"1.25"), varDouble, "1.25"},
                      ConversionCase{varCurrency, Variant(1.23456), varCurrency, "1.2346"},
                      ConversionCase{varDate, Variant(int32_t{2}), varDate, "2"},
                      ConversionCase{varOleStr, Variant(int32_t{5}), varUString, "5"},
                      ConversionCase{varOleStr, Variant::Null(), varUString, ""},
                      ConversionCase{varExtended, Str(u"kept"), varUString, "kept"},
                      ConversionCase{varBoolean, Variant(int32_t{0}), varBoolean, "False"},
                      ConversionCase{varBoolean, Str(u"true"), varBoolean, "True"},
                      ConversionCase{varUnknown, Variant(int32_t{1}), varInteger, "1"},
                      ConversionCase{varShortInt, Variant(int32_t{200}), varShortInt, "-56"},
                      ConversionCase{varByte, Variant(int32_t{300}), varByte, "44"},
                      ConversionCase{varWord, Variant(int32_t{65}), varWord, "65"},
                      ConversionCase{varWord, Variant(int32_t{-1}), varWord, "65535"},
                      ConversionCase{varLongWord, Variant(int32_t{-1}), varLongWord, "4294967295"},
                      ConversionCase{varInt64, Str(u"9000000000"), varInt64, "9000000000"},
                      ConversionCase{varUInt64, Variant(int32_t{5}), varUInt64, "5"},
                      ConversionCase{varObject, Variant(int32_t{5}), varInteger, "5"},
                      ConversionCase{varString, Variant::Null(), varUString, ""},
                      ConversionCase{varString, Str(u"a\u0101"), varString, "a?"},
                      ConversionCase{varUString, Variant(), varUString, ""},
                      ConversionCase{varUString, Variant(1.5), varUString, "1.5"},
                      ConversionCase{varUString, Variant::Null(), varUString, ""},
                      ConversionCase{static_cast<TVarType>(varArray | varInteger), Str(u"as is"),
                                     varUString, "as is"}));

// Script code can see these names, so their spelling is pinned letter by letter. A code without a
// name gives an empty text, and the array bit puts "array of" before the name of the element type.
TEST(TypeNames, NameEveryCode) {
  struct Case {
    TVarType Code;
    const char16_t* Name;
  } cases[] = {{0, u"Empty"},
               {1, u"Null"},
               {2, u"SmallInt"},
               {3, u"Integer"},
               {8, u"OLE String"},
               {16, u"ShotInt"},
               {22, u"Object"},
               {23, u"Range"},
               {256, u"String"},
               {257, u"Any"},
               {258, u"String"},
               {99, u""},
               {varArray | varInteger, u"array of Integer"}};
  for (const auto& c : cases)
    EXPECT_EQ(TypeCodeName(c.Code), c.Name) << c.Code;
}

// The reverse table is not a mirror of the one above: many names share a code, as "tlist" and
// "procedure" both give 22. "tbytes" is the array bit plus the byte code, 8192 + 17 = 8209. An
// empty name has a code of its own, 13.
TEST(TypeNames, DeclareTheirCodes) {
  struct Case {
    const char16_t* Name;
    TVarType Code;
  } cases[] = {{u"integer", 3},   {u"word", 2},         {u"char", 18},     {u"pchar", 8},
               {u"string", 258},  {u"ansistring", 256}, {u"tbytes", 8209}, {u"set", 3},
               {u"tlist", 22},    {u"procedure", 22},   {u"", 13},         {u"variant", 12},
               {u"cardinal", 19}, {u"extended", 10},    {u"tdatetime", 7}, {u"array", 8192}};
  for (const auto& c : cases)
    EXPECT_EQ(DataTypeFromName(c.Name), c.Code) << common::Utf16ToUtf8(c.Name);
}

// Text that can't be read gives 0 instead of an error, so a caller can't tell it from a real zero.
// A comma serves as the decimal point. An exponent may carry a minus but not a plus, and 1e16 is
// read while 1e17 is not. Decimals past the eighth are cut, not rounded: 0.123456789 gives
// 0.12345678, where rounding would end in 9.
TEST(TextToNumber, ReadsLeniently) {
  struct Case {
    const char16_t* Text;
    double Value;
  } cases[] = {{u"5", 5},
               {u"  -2.5", -2.5},
               {u"3,25", 3.25},
               {u"1e5", 1e5},
               {u"1e+5", 0},
               {u"1e-2", 0.01},
               {u"12abc", 0},
               {u"abc", 0},
               {u"", 0},
               {u"/5", 0},
               {u"1e17", 0},
               {u"1e16", 1e16},
               {u"0.123456789", 0.12345678},
               {u"+7", 7},
               {u".5", 0.5}};
  // The tolerance grows with the value: about 1e-12 near one, but 10000 for 1e16.
  for (const auto& c : cases)
    EXPECT_NEAR(TextToNumber(c.Text), c.Value, 1e-12 * std::max(1.0, std::abs(c.Value)))
        << common::Utf16ToUtf8(c.Text);
}

TEST(FloatText, PrintsLikeTheClient) {
  EXPECT_EQ(FloatToText(1.5), u"1.5");
  EXPECT_EQ(FloatToText(100000), u"100000");
  EXPECT_EQ(FloatToText(1e20), u"1E20");
  EXPECT_EQ(FloatToText(1.5e-7), u"1.5E-7");
  // The sum is 0.30000000000000004 as a double; fifteen digits hide the tail.
  EXPECT_EQ(FloatToText(0.1 + 0.2), u"0.3");
}

// Products and scaled quotients of currencies pass 64 bits before they are divided back; every
// target computes them in two 64-bit halves. Checked here against the compiler's 128-bit integers
// where the host has them: each pair of edge values, the exact result or an out-of-range error.
TEST(CurrencyArithmetic, IsExactOverTheWholeRangeWithoutAWideIntegerType) {
#ifdef __SIZEOF_INT128__
  using Wide = __int128;
  // The reference rounding: to the nearest whole, and an exact half to the even neighbour.
  // Division in C++ cuts towards zero, so a negative remainder is first turned into a floor. For
  // -25000 / 10000 that makes -2 rest -5000 into -3 rest 5000; this is a tie and -3 is odd, so the
  // result goes up to -2.
  const auto halfEven = [](Wide n, Wide d) {
    // Moves the sign to the numerator, as the comparison of the remainder with d below needs d
    // positive.
    if (d < 0) {
      n = -n;
      d = -d;
    }
    Wide q = n / d, r = n % d;
    if (r < 0) {
      --q;
      r += d;
    }
    if (2 * r > d || (2 * r == d && (q & 1) != 0))
      ++q;
    return q;
  };
  // Raw currency values, in ten-thousandths: 5000, 15000 and 25000 are halves that force ties.
  // 922337203685477 is the largest value that can still be multiplied by 10000 within 64 bits,
  // 3037000499 the largest whose square fits, and 4294967296 is 2^32, the border between the
  // halves of a 64-bit number.
  const std::vector<int64_t> edges{INT64_MIN,
                                   INT64_MIN + 1,
                                   -922337203685477,
                                   -10001,
                                   -10000,
                                   -5000,
                                   -15000,
                                   -25000,
                                   -1,
                                   0,
                                   1,
                                   5000,
                                   15000,
                                   25000,
                                   10000,
                                   3,
                                   7,
                                   30000,
                                   123456789012,
                                   3037000499,
                                   4294967296,
                                   922337203685477,
                                   INT64_MAX - 1,
                                   INT64_MAX};
  for (const TVarOp op : {TVarOp::Add, TVarOp::Sub, TVarOp::Mul, TVarOp::Div})
    for (const int64_t a : edges)
      for (const int64_t b : edges) {
        // The reference would divide by zero itself here, which C++ leaves undefined.
        if (op == TVarOp::Div && b == 0)
          continue;
        const Wide x = a, y = b;
        // A product carries the scale twice and is divided by 10000 once: 15000 * 15000 / 10000 =
        // 22500, that is 1.5 * 1.5 = 2.25. A quotient loses the scale, so the dividend is
        // multiplied first. The largest product, 2^126, still fits in the wide type.
        const Wide want = op == TVarOp::Add   ? x + y
                          : op == TVarOp::Sub ? x - y
                          : op == TVarOp::Mul ? halfEven(x * y, 10000)
                                              : halfEven(x * 10000, y);
        // Decides which outcome is right for the pair: a result when the exact value fits in 64
        // bits, an EVariantError when it does not. Both paths below check against it, so neither a
        // wrapped result nor a needless error gets through.
        const bool fits = want >= INT64_MIN && want <= INT64_MAX;
        Variant out;
        try {
          ASSERT_TRUE(CurrencyArithmetic(op, Variant::OfInt(varCurrency, a),
                                         Variant::OfInt(varCurrency, b), out));
          EXPECT_TRUE(fits) << int(op) << " " << a << " " << b;
          if (fits) {
            EXPECT_EQ(out.RawInt(), static_cast<int64_t>(want)) << int(op) << " " << a << " " << b;
          }
        } catch (const EVariantError&) {
          EXPECT_FALSE(fits) << int(op) << " " << a << " " << b;
        }
      }
  // Whole units follow the same rule for halves: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The
  // smallest value is -922337203685477.5808, which rounds to ...478.
  EXPECT_EQ(CurrencyWhole(25000), 2);
  EXPECT_EQ(CurrencyWhole(35000), 4);
  EXPECT_EQ(CurrencyWhole(-25000), -2);
  EXPECT_EQ(CurrencyWhole(INT64_MIN), -922337203685478);
#else
  // Reported as skipped, so that a target without the check is not counted as one that passed it.
  GTEST_SKIP() << "no 128-bit integers to check against on this target";
#endif
}

// FloatToStr and a number joined to a text write FloatToStrF's general form of 15 digits: fixed
// down to 0.00001, an exact half at the fifteenth digit away from zero, zero without a sign.
TEST(FloatText, IsTheGeneralFormOfFifteenDigits) {
  // The value 100000000000000.5 has exactly fifteen digits before its half; rounding to even would
  // end in 0, away from zero ends in 1. A sixteenth digit before the point brings the exponent
  // form, as does a value just under 0.00001.
  const struct {
    double Value;
    const char16_t* Text;
  } cases[] = {{0.00001, u"0.00001"},
               {0.000099999, u"0.000099999"},
               {-0.000015, u"-0.000015"},
               {0.0000099999, u"9.9999E-6"},
               {100000000000000.5, u"100000000000001"},
               {-100000000000000.5, u"-100000000000001"},
               {-0.0, u"0"},
               {1234567890123456.0, u"1.23456789012346E15"}};
  for (const auto& c : cases)
    EXPECT_EQ(FloatToText(c.Value), c.Text) << c.Value;
}

// An unset value counts as 0 in a sum, while Null makes the result Null. True is -1, so True + 1
// is 0. A sum beyond 64 bits goes on as a double, but the smallest 64-bit integer divided by -1
// wraps to itself. Div gives a double even for two integers, and Mod takes the sign of the
// dividend. Shr fills with zeros: -1 shifted right by 28 leaves the top four bits, 15.
TEST(GeneralOperations, FollowTheValueModel) {
  struct Case {
    TVarOp Op;
    Variant L, R;
    TVarType Type;
    std::string Result;
  } cases[] = {
      {TVarOp::Add, Variant(int32_t{1}), Variant(2.5), varDouble, "3.5"},
      {TVarOp::Add, Variant(int64_t{INT64_MAX}), Variant(int32_t{1}), varDouble,
       "9.22337203685478E18"},
      {TVarOp::Add, Variant(), Variant(int32_t{1}), varInteger, "1"},
      {TVarOp::Add, Variant::Null(), Variant(int32_t{1}), varNull, ""},
      {TVarOp::Add, Variant(true), Variant(int32_t{1}), varInteger, "0"},
      {TVarOp::Add, Str(u"a"), Str(u"b"), varUString, "ab"},
      {TVarOp::Sub, Variant(int32_t{1}), Str(u"3"), varInteger, "-2"},
      {TVarOp::Div, Variant(int32_t{1}), Variant(int32_t{4}), varDouble, "0.25"},
      {TVarOp::IntDiv, Variant(int32_t{7}), Variant(int32_t{2}), varInteger, "3"},
      {TVarOp::IntDiv, Variant(int64_t{INT64_MIN}), Variant(int32_t{-1}), varInt64,
       "-9223372036854775808"},
      {TVarOp::Mod, Variant(int32_t{-7}), Variant(int32_t{2}), varInteger, "-1"},
      {TVarOp::And, Variant(true), Variant(false), varBoolean, "False"},
      {TVarOp::Or, Variant(int32_t{12}), Variant(int32_t{3}), varInteger, "15"},
      {TVarOp::Xor, Variant(int32_t{6}), Variant(int32_t{3}), varInteger, "5"},
      {TVarOp::Shl, Variant(int32_t{1}), Variant(int32_t{31}), varInteger, "-2147483648"},
      {TVarOp::Shr, Variant(int32_t{-1}), Variant(int32_t{28}), varInteger, "15"},
  };
  for (const auto& c : cases) {
    Variant r = VarBinary(c.Op, c.L, c.R);
    EXPECT_EQ(r.Type(), c.Type) << c.Result;
    EXPECT_EQ(Text(r), c.Result);
  }
  EXPECT_THROW(VarBinary(TVarOp::IntDiv, Variant(int32_t{1}), Variant(int32_t{0})), EVariantError);
  EXPECT_THROW(VarBinary(TVarOp::Div, Variant(1.0), Variant(0.0)), EVariantError);
  EXPECT_THROW(VarBinary(TVarOp::Add, Variant(int32_t{1}), Str(u"x")), EVariantError);
  // The negated smallest 32-bit integer is widened instead of wrapping back to itself.
  EXPECT_EQ(Text(VarNegate(Variant(int32_t{INT32_MIN}))), "2147483648");
  // Not flips the bits of an integer but negates a Boolean, so the kind of the operand decides.
  EXPECT_EQ(Text(VarNot(Variant(int32_t{0}))), "-1");
  EXPECT_EQ(Text(VarNot(Variant(true))), "False");
}

TEST(GeneralOperations, CompareAcrossKinds) {
  EXPECT_EQ(VarCompare(Variant(int32_t{2}), Variant(2.0)), 0);
  // Compared as numbers, since the text reads as one. As texts "10" would come before "9" and give
  // -1.
  EXPECT_EQ(VarCompare(Str(u"10"), Variant(int32_t{9})), 1);
  EXPECT_EQ(VarCompare(Str(u"abc"), Str(u"abd")), -1);
  EXPECT_EQ(VarCompare(Str(u"b"), Variant(int32_t{1})), 1); // no number: compared as texts
  // The result 2 stands outside -1, 0 and 1: Null is neither less, equal nor greater. Code that
  // merely tests for a positive result would take it for greater.
  EXPECT_EQ(VarCompare(Variant::Null(), Variant(int32_t{1})), 2);
  EXPECT_TRUE(VarEquals(Variant(), Str(u"")));
  EXPECT_TRUE(VarEquals(Variant(true), Variant(int32_t{-1})));
}

// Assigning a Variant leaves both sides on the same storage, and the Mutable calls split them
// before the write. The original is read after each write, as a missing split would show there.
TEST(SharedStorage, CopiesBeforeAWrite) {
  Variant text = Str(u"abc");
  Variant copy = text;
  copy.MutableString() += u"d";
  EXPECT_EQ(Text(text), "abc");
  EXPECT_EQ(Text(copy), "abcd");
  VarArray items;
  items.Items = {Variant(int32_t{1})};
  Variant array = Variant::OfArray(items);
  Variant alias = array;
  alias.MutableArray().Items[0] = Variant(int32_t{2});
  EXPECT_EQ(Text(array.RawArray().Items[0]), "1");
  EXPECT_EQ(Text(alias.RawArray().Items[0]), "2");
  Variant moved = std::move(alias);
  // A moved-from value is Empty, not just valid but unspecified as with many standard types.
  EXPECT_TRUE(alias.IsEmpty());
  EXPECT_EQ(Text(moved.RawArray().Items[0]), "2");
  // A second name for the same value makes the next line an assignment to itself. Letting go of
  // the old storage before taking the new would lose the array here.
  const Variant& same = moved;
  moved = same;
  EXPECT_EQ(moved.RawArray().Items.size(), 1u);
}

TEST(SharedStorage, TextsMadeAfterOthersWereFreedLeaveTheKeptOnesAlone) {
  // The storage of freed texts is used again for new ones: a text still held anywhere (a copy,
  // an alias written to, either side of a join) never changes with it.
  std::vector<Variant> kept;
  // Plain strings with storage of their own, so a reused block that changed a kept text could not
  // change the expectation along with it.
  std::vector<std::u16string> expected;
  for (int round = 0; round < 40; ++round) {
    std::vector<Variant> dropped;
    for (int i = 0; i < 50; ++i) {
      // Lengths run from 0 to 149 and shift with the round, so freed blocks of many sizes meet
      // requests of others.
      const std::u16string text(static_cast<size_t>((round * 7 + i * 13) % 150),
                                static_cast<char16_t>(u'a' + i % 26));
      dropped.push_back(Variant(text));
      // Keeps six of the fifty texts, at 0, 9, 18, 27, 36 and 45. The others lose their last owner
      // when the round ends.
      if (i % 9 == 0) {
        kept.push_back(dropped.back());
        expected.push_back(text);
      }
    }
    Variant joined = Variant::OfJoinedTexts(dropped[1].RawString(), dropped[2].RawString());
    EXPECT_EQ(joined.RawString(), dropped[1].RawString() + dropped[2].RawString());
    Variant alias = dropped[3];
    // The alias shares the text of dropped[3], so it must move to storage of its own before it
    // grows.
    alias.MutableString() += u"!";
    EXPECT_EQ(alias.RawString(), dropped[3].RawString() + u"!");
    kept.push_back(std::move(joined));
    expected.push_back(kept.back().RawString());
  }
  Variant self(u"xy");
  // Both sources are the target itself: the join has to be complete before the old text is let go.
  self = Variant::OfJoinedTexts(self.RawString(), self.RawString());
  EXPECT_EQ(self.RawString(), u"xyxy");
  ASSERT_EQ(kept.size(), expected.size());
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(kept[i].RawString(), expected[i]) << "text " << i;
  // Either half is within the limit; two of them exceed it by one or two units, so it is the join
  // that must refuse.
  const std::u16string half(MaxTextLength / 2 + 1, u'x');
  EXPECT_THROW(Variant::OfJoinedTexts(half, half), EVariantError);
}

TEST(SharedStorage, TextsMadeInABatchLiveAndGoOneByOne) {
  // Fewer texts than the batch was made for, and more: the ones past it are texts of their own.
  // Some outlive the batch, copies share, a write copies a shared one and changes an unshared one
  // where it is, and the texts go in any order (the sanitizer build sees a leak or a late read).
  std::vector<Variant> made;
  std::vector<std::u16string> expected;
  // Eight texts are made each time: with room for 0, 1 or 6 some go past the batch, and with room
  // for 10 some of it stays unused. The batch ends with each pass while its texts live on in the
  // vector.
  for (const size_t reserved : {size_t{0}, size_t{1}, size_t{6}, size_t{10}}) {
    TTextBatch batch(reserved);
    for (int i = 0; i < 8; ++i) {
      // Short texts sit in the cell; long ones have storage of their own.
      const std::u16string text(static_cast<size_t>(i % 2 == 0 ? i : 40 + i),
                                static_cast<char16_t>(u'a' + i));
      made.push_back(batch.Make(varUString, text));
      expected.push_back(text);
    }
  }
  // Two owners now hold this text, so the write below must copy. The text at 4 has a single owner
  // and may change in place.
  Variant shared = made[3];
  shared.MutableString() += u"!";
  EXPECT_EQ(made[3].RawString(), expected[3]);
  EXPECT_EQ(shared.RawString(), expected[3] + u"!");
  made[4].MutableString() += u"?";
  expected[4] += u"?";
  // Frees every third text, among them number 3, whose changed copy lives on in another variable.
  // Their neighbours from the same batch must not notice.
  for (size_t i = 0; i < made.size(); i += 3)
    made[i] = Variant();
  for (size_t i = 0; i < made.size(); ++i)
    if (i % 3 != 0) {
      EXPECT_EQ(made[i].RawString(), expected[i]) << "text " << i;
    }
  // Taking from the middle gives an order of release that is neither that of creation nor its
  // reverse.
  while (!made.empty())
    made.erase(made.begin() + static_cast<std::ptrdiff_t>(made.size() / 2));
}

// The smallest object that can be given a handle: a TObject with a class name and nothing else.
class Probe : public TObject {
public:
  std::u16string ClassName() const override { return u"TProbe"; }
};

TEST(ObjectReferences, TravelAsHandlesThatDieWithTheirObject) {
  auto probe = std::make_unique<Probe>();
  // The value carries a handle, not ownership: the unique_ptr alone decides how long the object
  // lives.
  Variant v = ObjectToVar(probe.get());
  EXPECT_EQ(v.Type(), varObject);
  EXPECT_NE(v.RawHandle(), 0u);
  EXPECT_EQ(VarToObject(v), probe.get());
  // A plain integer with the number of a live handle finds the object too, so a reference survives
  // being kept as a number.
  EXPECT_EQ(VarToObject(Variant(static_cast<int32_t>(v.RawHandle()))), probe.get());
  EXPECT_TRUE(VarIsObject(v));
  probe.reset();
  EXPECT_EQ(VarToObject(v), nullptr) << "a stale reference reads as nil";
  EXPECT_FALSE(VarIsObject(v));
}

// A thread finds the object it found last again without the table's lock: that must not outlive
// the object, wherever it was freed, nor make a handle not yet given out name nothing for good.
TEST(ObjectReferences, FoundAgainOnlyWhileTheObjectLives) {
  auto probe = std::make_unique<Probe>();
  const uint32_t handle = probe->Handle();
  EXPECT_EQ(ObjectOfHandle(handle), probe.get());
  EXPECT_EQ(ObjectOfHandle(handle), probe.get());
  // The object dies on another thread while this one still remembers having found it.
  std::thread([&] { probe.reset(); }).join();
  EXPECT_EQ(ObjectOfHandle(handle), nullptr) << "freed on another thread";

  const uint32_t next = handle + 1;
  // Asked too early on purpose: the answer "nothing" must not be remembered beyond the moment when
  // the handle is given out.
  EXPECT_EQ(ObjectOfHandle(next), nullptr);
  auto later = std::make_unique<Probe>();
  // Relies on handles being given out in sequence with no other object made in between. If that
  // changes, the test stops here instead of testing the wrong handle.
  ASSERT_EQ(later->Handle(), next);
  EXPECT_EQ(ObjectOfHandle(next), later.get()) << "a handle looked up before it was given out";
}

TEST(ObjectReferences, RejectOtherValues) {
  // Gives the message of the ScriptException that a call throws, or an empty text if it returns
  // normally. Exceptions of unrelated types pass through and fail the test.
  auto message = [](auto call) {
    try {
      call();
    } catch (const ScriptException& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(VarToObject(Variant()), nullptr);
  EXPECT_EQ(VarToObject(Variant::Null()), nullptr);
  // Unset and Null read as nil above, but a text is refused outright. The checked variant also
  // refuses nil, with a message of its own.
  EXPECT_EQ(message([] { VarToObject(Str(u"x")); }), "Object instance expected");
  EXPECT_EQ(message([] { VarToObjectChecked(Variant::OfHandle(0)); }), "Object is nul");
  EXPECT_EQ(message([] { VarToObjectChecked(Variant(1.5)); }), "Object instance expected");
  // Stricter than VarToObject, which accepts an integer as a handle: here a number is an error,
  // not a plain "no".
  EXPECT_EQ(message([] { VarIsObject(Variant(int32_t{1})); }), "Variant is not of object type");
  EXPECT_FALSE(VarIsObject(Variant::OfHandle(0)));
  EXPECT_FALSE(VarIsObject(Variant()));
  TExVariable zero(u"Zero");
  zero.FValue = Variant(int32_t{0});
  EXPECT_EQ(message([&] { zero.AsObject(); }), "Object Zero is null");
  zero.FValue = Str(u"x");
  EXPECT_EQ(message([&] { zero.AsObject(); }), "Object instance expected");
}

TEST(Scopes, FindVariablesWithoutRegardToCase) {
  TExVariables scope;
  TExVariable* count = scope.AddVariable(u"Count");
  EXPECT_EQ(scope.GetVariable(u"COUNT", false), count);
  EXPECT_EQ(scope.GetVariable(u"other", false), nullptr);
  EXPECT_EQ(scope.Count(), 1);
  // Adds a second variable although the name is taken, as the count of 3 further down shows. Its
  // declared type gives it a typed value at once, before an assignment.
  TExVariable* shadow = scope.AddLocalVariable(u"count", varUString);
  EXPECT_EQ(scope.GetVariable(u"count", false), count) << "the first of a name wins";
  EXPECT_EQ(shadow->FValue.Type(), varUString);
  EXPECT_NE(scope.GetVariable(u"added", true), nullptr);
  EXPECT_EQ(scope.Count(), 3);
  try {
    // Three variables have the indexes 0 to 2, so 3 is the first one out of range.
    scope.GetVar(3);
    FAIL();
  } catch (const EVariantError& e) {
    EXPECT_STREQ(e.what(), "Variable index out of bound");
  }
}

TEST(Variables, CallTheirEnginesHooks) {
  THtScriptParser parser(u"");
  int reads = 0, writes = 0;
  parser.OnGetVar = [&](TExVariable&) { ++reads; };
  TExVariable* v = parser.Vars.GetVariable(u"x", true);
  // No write hook is set yet, so this assignment must go through uncounted.
  v->SetValue(Variant(int32_t{1}));
  EXPECT_EQ(writes, 0);
  parser.OnSetVar = [&](TExVariable&) { ++writes; }; // a later hook applies to existing variables
  v->SetValue(Variant(int32_t{2}));
  // Reading through Value is what runs the read hook, once; the two assignments before it left
  // that counter alone.
  EXPECT_EQ(Text(v->Value()), "2");
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(reads, 1);
}

} // namespace
} // namespace qev::client
