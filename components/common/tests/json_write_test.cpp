/*
 * Tests JSON output and number formatting. It covers sorted versus inserted key order, numbers
 * keeping their integer or double form, minimal string escaping, and round trips. It also writes
 * and destroys very deep values, checks long outputs and the streaming Writer, and runs
 * format_double's three forms against a fixed table and pseudo-random values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "trv/common/json.hpp"
#include "trv/common/number_format.hpp"

namespace trv {
namespace {

TEST(JsonWrite, SortedAndInsertedKeyOrder) {
  auto value = json::parse(R"({"b":1,"a":{"d":1,"c":2}})");
  ASSERT_TRUE(value);
  EXPECT_EQ(json::write(*value), R"({"a":{"c":2,"d":1},"b":1})");
  EXPECT_EQ(json::write(*value, json::KeyOrder::Inserted), R"({"b":1,"a":{"d":1,"c":2}})");

  json::Object bytes;
  // Sorted order compares bytes. The empty key comes first, uppercase sorts before lowercase, "a"
  // before "aa", and "é" last because its lead byte is above ASCII.
  for (const char* key : {"é", "a", "Z", "B", "aa", ""}) bytes.push_back(key, json::Value(1));
  EXPECT_EQ(json::write(json::Value(bytes)), R"({"":1,"B":1,"Z":1,"a":1,"aa":1,"é":1})");
}

TEST(JsonWrite, NumbersKeepTheirKind) {
  // Doubles always show a fraction or exponent, as 3.0 does, while integers never do. NaN and both
  // infinities are written as null, and -0.0 keeps its sign.
  json::Array numbers = {json::Value(3.0), json::Value(3), json::Value(0.1 + 0.2),
                         json::Value(std::numeric_limits<double>::quiet_NaN()),
                         json::Value(-std::numeric_limits<double>::infinity()), json::Value(-0.0),
                         json::Value(std::numeric_limits<std::uint64_t>::max()),
                         json::Value(std::numeric_limits<std::int64_t>::min())};
  EXPECT_EQ(json::write(json::Value(numbers)),
            "[3.0,3,0.30000000000000004,null,null,-0.0,18446744073709551615,-9223372036854775808]");
}

TEST(JsonWrite, StringsEscapeOnlyWhatJsonNeeds) {
  EXPECT_EQ(json::write(json::Value("\"\\/\b\f\n\r\t\x01\x1f\x7f é€😀")),
            "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é€😀\"");
}

TEST(JsonWrite, RoundTripsWhatItReads) {
  // The input already has sorted keys and the writer's number forms, so writing it must give back
  // the same bytes.
  const std::string text =
      R"({"a":[1,-2,3.5,1e-7,1.2345678901234568e20,true,false,null,"x\n"],"b":{},"c":[],"d":{"e":[[{}]]}})";
  auto value = json::parse(text);
  ASSERT_TRUE(value);
  EXPECT_EQ(json::write(*value), text);
}

TEST(JsonWrite, DeepValuesAreWrittenAndFreedWithoutRecursion) {
  // Each level adds one '[' and one ']', so the text is 2 * depth bytes. Destroying the value at
  // the end of scope must not recurse either.
  constexpr std::size_t depth = 1'000'000;
  json::Value value{json::Array{}};
  for (std::size_t i = 1; i < depth; ++i) {
    json::Array wrapper;
    wrapper.push_back(std::move(value));
    value = json::Value(std::move(wrapper));
  }
  std::string text = json::write(value);
  EXPECT_EQ(text.size(), 2 * depth);
  EXPECT_EQ(text.substr(0, 3), "[[[");
  EXPECT_EQ(text.substr(text.size() - 3), "]]]");

  // Objects and arrays in turn, deep enough that freeing by recursion would overflow.
  json::Value mixed = 1;
  // Each iteration adds an array and an object, so depth / 4 iterations make 500000 levels.
  for (std::size_t i = 0; i < depth / 4; ++i) {
    json::Object member;
    member.push_back("k", std::move(mixed));
    json::Array wrapper;
    wrapper.push_back(json::Value(std::move(member)));
    wrapper.push_back(json::Value(i));
    mixed = json::Value(std::move(wrapper));
  }
  EXPECT_EQ(json::write(mixed).substr(0, 12), R"([{"k":[{"k":)");
}

TEST(JsonWrite, LongTextsComeOutWhole) {
  // Far more than the writer gathers at a time, with escapes on either side of its
  // block boundaries and single strings longer than a block.
  std::string long_text;
  for (int i = 0; i < 3000; ++i) long_text += "line " + std::to_string(i) + "\n\"q\"\t";
  json::Array items;
  std::string expected = "[";
  for (int i = 0; i < 2000; ++i) {
    items.push_back(json::Value("item\t" + std::to_string(i)));
    expected += "\"item\\t" + std::to_string(i) + "\",";
  }
  items.push_back(json::Value(long_text));
  std::string escaped;
  for (char c : long_text) {
    if (c == '\n')
      escaped += "\\n";
    else if (c == '"')
      escaped += "\\\"";
    else if (c == '\t')
      escaped += "\\t";
    else
      escaped += c;
  }
  expected += "\"" + escaped + "\"]";
  EXPECT_EQ(json::write(json::Value(items)), expected);

  json::Writer writer;
  // The streaming Writer, fed the same items one by one, must produce exactly the same bytes.
  writer.begin_array();
  for (const auto& item : items) writer.value(item);
  writer.end_array();
  EXPECT_EQ(writer.text(), expected);
}

TEST(JsonWrite, StreamingWriterKeepsDeclaredOrder) {
  // The streaming Writer keeps the order of the calls instead of sorting. number(1) writes "1.0"
  // as a double, integer and unsigned_integer write bare digits, and raw inserts its text
  // unchanged.
  json::Writer writer;
  writer.begin_object()
      .key("runId").string("r1")
      .key("phase").string("running")
      .key("elapsedMs").integer(1500)
      .key("values").begin_array().number(1).number(0.5).null().unsigned_integer(7).boolean(true).end_array()
      .key("doc").value(json::Value(json::Object()))
      .key("raw").raw(R"({"z":1})")
      .end_object();
  EXPECT_EQ(writer.text(), R"({"runId":"r1","phase":"running","elapsedMs":1500,"values":[1.0,0.5,null,7,true],"doc":{},"raw":{"z":1}})");
}

// Expected text for each of the three forms. A null plain_decimal skips that check.
struct DoubleCase {
  double value;
  const char* json;
  const char* plain;
  const char* plain_decimal;
};

TEST(NumberFormat, ThreeForms) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The Json form switches to an exponent from 1e16 and below 1e-5. Plain writes whole numbers in
  // digits up to 1e20, then uses an exponent with a '+'. PlainDecimal never uses an exponent.
  // Negative zero is "-0.0" in Json form but "0" in Plain form.
  const std::vector<DoubleCase> cases = {
      {0.0, "0.0", "0", "0"},
      {-0.0, "-0.0", "0", "-0"},
      {3, "3.0", "3", "3"},
      {6000, "6000.0", "6000", "6000"},
      {-2.5, "-2.5", "-2.5", "-2.5"},
      {1234.567, "1234.567", "1234.567", "1234.567"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
      {1e15, "1000000000000000.0", "1000000000000000", "1000000000000000"},
      {1e16, "1e16", "10000000000000000", "10000000000000000"},
      {1e20, "1e20", "100000000000000000000", "100000000000000000000"},
      {1e21, "1e21", "1e+21", "1000000000000000000000"},
      {1.2345678901234568e20, "1.2345678901234568e20", "123456789012345680000", "123456789012345680000"},
      {0.0001, "0.0001", "0.0001", "0.0001"},
      {0.00001, "0.00001", "0.00001", "0.00001"},
      {0.000001, "1e-6", "0.000001", "0.000001"},
      {1e-7, "1e-7", "1e-7", "0.0000001"},
      {1.5e-7, "1.5e-7", "1.5e-7", "0.00000015"},
      {5e-324, "5e-324", "5e-324", nullptr},
      {1.7976931348623157e308, "1.7976931348623157e308", "1.7976931348623157e+308", nullptr},
      {nan, "null", "NaN", "NaN"},
      {inf, "null", "inf", "inf"},
      {-inf, "null", "-inf", "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_double(c.value, DoubleForm::Json), c.json) << c.json;
    EXPECT_EQ(format_double(c.value, DoubleForm::Plain), c.plain) << c.json;
    if (c.plain_decimal) {
      EXPECT_EQ(format_double(c.value, DoubleForm::PlainDecimal), c.plain_decimal) << c.json;
    }
  }
  // The smallest subnormal in PlainDecimal form has 323 zeros after the point, then a 5.
  std::string tiny = format_double(5e-324, DoubleForm::PlainDecimal);
  EXPECT_EQ(tiny, "0." + std::string(323, '0') + "5");
}

TEST(NumberFormat, WholeValuesBelowTwoToThe53AreTheirIntegerDigits) {
  // A xorshift generator gives a repeatable stream of 64-bit values.
  std::uint64_t bits = 0x2545F4914F6CDD1Dull;
  for (int i = 0; i < 20000; ++i) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    // bits >> 11 leaves 53 bits. Shifting further by i % 53 covers every width from 53 down to 1.
    const std::uint64_t whole = (bits >> 11) >> (i % 53);  // below 2^53, every width
    const std::uint64_t rounded = whole / 1000 * 1000;      // trailing zeros too
    for (std::uint64_t w : {whole, rounded}) {
      const double value = static_cast<double>(w);
      ASSERT_EQ(format_double(value, DoubleForm::Json), w == 0 ? "0.0" : std::to_string(w) + ".0");
      ASSERT_EQ(format_double(-value, DoubleForm::Plain), w == 0 ? "0" : "-" + std::to_string(w));
    }
  }
  // 2^53 itself is still written as plain digits with ".0".
  EXPECT_EQ(format_double(9007199254740992.0), "9007199254740992.0");
}

TEST(NumberFormat, JsonFormReadsBackToTheSameDouble) {
  std::uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; ++i) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    double value;
    // The random bit patterns are reinterpreted as doubles, so subnormals and huge exponents
    // appear too. Each finite value's Json text must read back as a double with exactly the same
    // value.
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    std::string text = format_double(value, DoubleForm::Json);
    auto back = json::parse(text);
    ASSERT_TRUE(back) << text;
    ASSERT_TRUE(back->is_double()) << text;
    ASSERT_EQ(*back->as_f64(), value) << text;
  }
}

}  // namespace
}  // namespace trv
