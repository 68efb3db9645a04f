/*
 * Tests the JSON reader. It checks the exact text, line and column of each syntax error, and how
 * numbers choose integer, unsigned or double kind. It also covers decoding of escapes and raw
 * UTF-8, repeated keys and object equality, the nesting limit, and the json_value and member
 * helpers, which turn failures and absent members into null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "trv/common/json.hpp"

namespace trv::json {
namespace {

// One string holds either outcome: "ok: " followed by the sorted written form, or the error text.
std::string parse_error(std::string_view text) {
  auto parsed = parse(text);
  if (parsed) return "ok: " + write(*parsed);
  return parsed.error().text();
}

struct Case {
  std::string text;
  std::string expected;
};

TEST(JsonParse, SyntaxErrorsCarryTheReaderTextsAndPositions) {
  // The column counts the characters read up to the failure, so empty input gives 0 and three
  // spaces give 3. A newline starts a new line at column 0, as the last two cases show. A literal
  // cut short reports EOF, while a wrong byte inside one reports "expected ident".
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1] 2", "trailing characters at line 1 column 5"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nux", "expected ident at line 1 column 3"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"[x]", "expected value at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"1e9999999999", "number out of range at line 1 column 12"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"\"\\n\xC3\"", "invalid unicode code point at line 1 column 5"},
      {"\"\xC3\\u00a9\"", "invalid unicode code point at line 1 column 9"},
      {"[\n1,\n  x]", "expected value at line 3 column 3"},
      {"[1,\n]", "trailing comma at line 2 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.expected) << "input: " << c.text;
}

TEST(JsonParse, NumbersKeepTheirKind) {
  // Integers that fit int64 stay Int, and those above it up to the uint64 maximum become UInt.
  // Anything beyond either end becomes a double, so 2^64 reads as 1.8446744073709552e19. A
  // fraction or exponent always gives a double, and so does "-0", which keeps its sign. Too-small
  // exponents underflow to zero, while too-large ones are errors.
  const std::vector<Case> cases = {
      {"5", "ok: 5"},
      {"5.0", "ok: 5.0"},
      {"1e3", "ok: 1000.0"},
      {"-0", "ok: -0.0"},
      {"-0.0", "ok: -0.0"},
      {"18446744073709551615", "ok: 18446744073709551615"},
      {"18446744073709551616", "ok: 1.8446744073709552e19"},
      {"-9223372036854775808", "ok: -9223372036854775808"},
      {"-9223372036854775809", "ok: -9.223372036854776e18"},
      {"1e-400", "ok: 0.0"},
      {"-1e-400", "ok: -0.0"},
      {"0e9999999999", "ok: 0.0"},
      {"1e-9999999999", "ok: 0.0"},
      {"0.1", "ok: 0.1"},
      {"2.2250738585072011e-308", "ok: 2.225073858507201e-308"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.expected) << "input: " << c.text;

  auto big = parse("18446744073709551615");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->type(), Type::UInt);
  auto small = parse("9223372036854775807");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->type(), Type::Int);
  auto negative_zero = parse("-0");
  ASSERT_TRUE(negative_zero);
  EXPECT_EQ(negative_zero->type(), Type::Double);
  EXPECT_TRUE(std::signbit(*negative_zero->as_f64()));
}

TEST(JsonParse, StringsDecodeEscapesAndSurrogatePairs) {
  auto parsed = parse(R"(["a\"\\\/\b\f\n\r\t", "\u00e9\uD83D\uDE00", "ß€", "a\tbé\n€"])");
  ASSERT_TRUE(parsed);
  const Array& items = *parsed->as_array();
  EXPECT_EQ(*items[0].as_string(), "a\"\\/\b\f\n\r\t");
  EXPECT_EQ(*items[1].as_string(), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(*items[2].as_string(), "ß€");
  EXPECT_EQ(*items[3].as_string(), "a\tbé\n€");
}

TEST(JsonParse, RepeatedKeyKeepsFirstPlaceAndLaterValue) {
  // By default a repeated key keeps the position where it first appeared and takes the value from
  // its last occurrence.
  auto parsed = parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(write(*parsed, KeyOrder::Inserted), R"({"b":3,"a":2})");
  // Keys alike in length and end bytes are still different keys.
  auto alike = parse(R"({"abc":1,"axc":2,"abc":3,"":4,"":5})");
  ASSERT_TRUE(alike);
  EXPECT_EQ(write(*alike, KeyOrder::Inserted), R"({"abc":3,"axc":2,"":5})");

  std::string many = "{";
  // Keys k0 to k39 each appear several times across the 100 members. k0 is last set at i = 80, so
  // it stays first with the value 80.
  for (int i = 0; i < 100; ++i) many += "\"k" + std::to_string(i % 40) + "\":" + std::to_string(i) + ",";
  many.back() = '}';
  auto merged = parse(many);
  ASSERT_TRUE(merged);
  ASSERT_EQ(merged->as_object()->size(), 40u);
  EXPECT_EQ(merged->as_object()->at(0).first, "k0");
  EXPECT_EQ(*merged->as_object()->at(0).second.as_i64(), 80);
}

// Equality of objects: a map comparison, but in member order as soon as a key repeats,
// so it stays reflexive and symmetric for objects read with their repeated keys kept.
TEST(JsonValue, ObjectEquality) {
  // Repeated keys are kept here rather than merged. A failed parse yields null so the loop can go
  // on to the other cases.
  auto kept = [](std::string_view text) {
    auto parsed = parse(text, kDefaultMaxDepth, RepeatedKeys::Kept);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Value();
  };
  std::string many_repeated = "{";
  // 40 members over 30 keys, so k0 to k9 appear twice each.
  for (int i = 0; i < 40; ++i) many_repeated += "\"k" + std::to_string(i % 30) + "\":" + std::to_string(i) + ",";
  many_repeated.back() = '}';
  struct Pair {
    std::string a, b;
    bool equal;
  } cases[] = {
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})", true},
      {R"({"a":1,"b":2})", R"({"a":1,"c":2})", false},
      {R"({"a":1,"a":2})", R"({"a":1,"a":2})", true},
      {R"({"a":1,"a":1})", R"({"a":1,"a":2})", false},
      {R"({"a":1,"a":2})", R"({"a":2,"a":1})", false},
      {R"({"a":1,"a":2})", R"({"a":1,"b":2})", false},
      {R"({"x":{"a":1,"a":2}})", R"({"x":{"a":1,"a":2}})", true},
      {many_repeated, many_repeated, true},
  };
  // Each pair is compared in both directions, and each value against itself, to check symmetry and
  // reflexivity.
  for (const auto& c : cases) {
    const Value a = kept(c.a);
    const Value b = kept(c.b);
    EXPECT_EQ(a == b, c.equal) << c.a << " == " << c.b;
    EXPECT_EQ(b == a, c.equal) << c.b << " == " << c.a;
    EXPECT_TRUE(a == a) << c.a;
  }
}

TEST(JsonParse, DepthIsCapped) {
  // 127 nested arrays are accepted. The 128th opening bracket fails at column 128, and 100000
  // brackets fail at the same spot, so parsing stops there. The '{' case fails at its second
  // character, because a key must follow before depth matters.
  std::string ok(127, '[');
  ok += std::string(127, ']');
  EXPECT_TRUE(parse(ok));
  std::string too_deep(128, '[');
  too_deep += std::string(128, ']');
  EXPECT_EQ(parse_error(too_deep), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse_error(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse_error(std::string(100000, '{')), "key must be a string at line 1 column 2");
}

TEST(JsonValueHelper, DamagedTextReadsAsNull) {
  // Any parse failure, including trailing text, gives null. Surrounding whitespace is accepted,
  // and output comes back with sorted keys.
  EXPECT_TRUE(json_value("").is_null());
  EXPECT_TRUE(json_value("{").is_null());
  EXPECT_TRUE(json_value("[1] 2").is_null());
  EXPECT_EQ(write(json_value(" [1,2] ")), "[1,2]");
  EXPECT_EQ(write(json_value(R"({"b":1,"a":2})")), R"({"a":2,"b":1})");
}

TEST(JsonValueHelper, MissingMembersReadAsNull) {
  // member gives null for a missing key and for any value that is not an object.
  const Value object = json_value(R"({"a":1,"b":null})");
  EXPECT_EQ(member(object, "a"), Value(1));
  EXPECT_TRUE(member(object, "b").is_null());
  EXPECT_TRUE(member(object, "c").is_null());
  EXPECT_TRUE(member(json_value("[1]"), "a").is_null());
  EXPECT_TRUE(member(Value("a"), "a").is_null());
}

}  // namespace
}  // namespace trv::json
