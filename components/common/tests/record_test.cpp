/*
 * Tests how trv::json reads and writes records. Each test struct gets a RecordInfo specialization
 * that lists its named fields as member pointers. A shape enum and a tagged union get hand-written
 * Decoder specializations instead. The tests pass JSON texts through from_text, from_value and
 * parse, then compare the exact error wording and its "at line L column C" suffix, so any change
 * in messages or in how positions are counted fails here. Records are accepted both as objects and
 * as arrays, whose elements follow the declared field order. Writing is checked in declared order
 * (KeyOrder::Inserted) and in the default sorted order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "trv/common/record.hpp"

namespace rt {
// Two required fields. Most object-form and array-form cases use it, and its array form is [a, b].
struct Pair {
  std::int64_t a = 0;
  std::string b;
};

// One member of each supported kind, every one optional in practice because the
// tests below fail on the first member they give.
struct Kinds {
  // The unsigned, signed and 32-bit members let the range checks show as "invalid value" rather
  // than "invalid type".
  std::uint64_t u = 0;
  std::int64_t i = 0;
  std::uint32_t w = 0;
  double d = 0;
  bool f = false;
  std::string t;
  std::optional<std::string> n;
  std::vector<std::int32_t> l;
  // Holds any JSON value as built by the reader, so it is subject to the nesting cap that skipped
  // members avoid.
  trv::json::Value v;
  // A map member: when an object repeats a key, the later entry replaces the earlier one, as
  // ReadsEveryKind shows with "z".
  std::map<std::string, std::int64_t> m;
};

// Nests one record and a list of records, so errors raised inside them can be checked for the
// position of the inner text.
struct Outer {
  Pair inner;
  std::vector<Pair> items;
};

// The count initializer of 7 is what field_or_default keeps when the value is absent.
struct Defaults {
  std::string id;
  std::int64_t count = 7;
  std::optional<double> size;
};

// Read only through the Decoder below, which names the variants "circle" and "square".
enum class Shape { Circle, Square };
struct Circle {
  double radius = 0;
};
struct Square {
  double side = 0;
};
using Figure = std::variant<Circle, Square>;

// A record with no fields, used to check that any object and an empty array are accepted.
struct Nothing {};
}  // namespace rt

namespace trv::json {
// The name appears in messages such as "expected struct Pair". The tuple order fixes the
// array-form positions and the inserted write order.
template <>
struct RecordInfo<rt::Pair> {
  static constexpr std::string_view name = "Pair";
  static constexpr auto fields = std::make_tuple(field("a", &rt::Pair::a), field("b", &rt::Pair::b));
};
template <>
struct RecordInfo<rt::Kinds> {
  using R = rt::Kinds;
  static constexpr std::string_view name = "Kinds";
  // The declared order here is exactly what DeclaredOrderAndSortedReplies expects from write with
  // KeyOrder::Inserted.
  static constexpr auto fields =
      std::make_tuple(field("u", &R::u), field("i", &R::i), field("w", &R::w), field("d", &R::d), field("f", &R::f),
                      field("t", &R::t), field("n", &R::n), field("l", &R::l), field("v", &R::v), field("m", &R::m));
};
template <>
struct RecordInfo<rt::Outer> {
  static constexpr std::string_view name = "Outer";
  static constexpr auto fields = std::make_tuple(field("inner", &rt::Outer::inner), field("items", &rt::Outer::items));
};
template <>
struct RecordInfo<rt::Defaults> {
  using R = rt::Defaults;
  static constexpr std::string_view name = "Defaults";
  // When count is missing from an object, or lies past the end of a short array, field_or_default
  // leaves the member at its initializer.
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field_or_default("count", &R::count), field("size", &R::size));
  // Lets array form stop after the first element ("id"). An empty array is still refused, and its
  // message quotes the full count of 3 elements.
  static constexpr std::size_t min_array_length = 1;
};
template <>
struct RecordInfo<rt::Circle> {
  static constexpr std::string_view name = "Circle";
  static constexpr auto fields = std::make_tuple(field("radius", &rt::Circle::radius));
};
template <>
struct RecordInfo<rt::Square> {
  static constexpr std::string_view name = "Square";
  static constexpr auto fields = std::make_tuple(field("side", &rt::Square::side));
};

template <>
struct RecordInfo<rt::Nothing> {
  static constexpr std::string_view name = "Nothing";
  // Replaces the "struct Nothing" wording in type errors: reading "5" reports "expected struct
  // variant Request::Dashboard".
  static constexpr std::string_view expecting = "struct variant Request::Dashboard";
  static constexpr auto fields = std::make_tuple();
};

template <>
struct Decoder<rt::Shape> {
  // read_variant returns the position of the matched name. The tests show that it takes either a
  // bare string or a one-key object such as {"circle":null}, that matching is case-sensitive, and
  // that a miss lists the names in its message.
  static std::expected<rt::Shape, Error> read(Reader& reader) {
    static constexpr std::string_view names[] = {"circle", "square"};
    auto index = reader.read_variant(names);
    if (!index) return std::unexpected(index.error());
    // The cast depends on the names array listing the variants in the same order as the Shape
    // enumerators.
    return static_cast<rt::Shape>(*index);
  }
};

// A tagged union read whole, then handed to the variant's record.
template <>
struct Decoder<rt::Figure> {
  // The whole value is read first because the "shape" tag may come after the other members, as in
  // {"side":3,"shape":"square"}.
  static std::expected<rt::Figure, Error> read(Reader& reader) {
    auto value = reader.read_value();
    if (!value) return std::unexpected(value.error());
    const Value* tag = value->get("shape");
    // This Error carries no position. Inside an array the reader gives it the array's position; at
    // the top level it stays without one.
    if (!tag) return std::unexpected(Error{"missing field `shape`"});
    auto shape = from_value<rt::Shape>(*tag);
    if (!shape) return std::unexpected(shape.error());
    // Any shape other than Circle is read as Square. The same whole value is decoded again, so
    // "shape" becomes an unknown member that Circle and Square skip.
    if (*shape == rt::Shape::Circle) return from_value<rt::Circle>(*value);
    return from_value<rt::Square>(*value);
  }
};
}  // namespace trv::json

namespace trv::json {
namespace {

// Turns success into "ok" and failure into the full error text with its position, so tables can
// mix accepted and refused inputs.
template <class T>
std::string read_error(std::string_view text, ReadOptions options = {}) {
  auto read = from_text<T>(text, options);
  return read ? std::string("ok") : read.error().text();
}

struct Case {
  std::string text;
  std::string expected;
};

// Columns point at the last character read when the error is found. For example, {"a":1} is 7
// characters long, so the missing `b` is reported at column 7, its closing brace. Repeated unknown
// members such as "x" are accepted, but malformed JSON inside them is still reported.
TEST(RecordReading, ObjectFormTexts) {
  const std::vector<Case> cases = {
      {R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 10"},
      {R"({"a":1,"a" :2})", "duplicate field `a` at line 1 column 11"},
      {R"({"a":1})", "missing field `b` at line 1 column 7"},
      {R"({"b":"x"})", "missing field `a` at line 1 column 9"},
      {R"({"a":2.0,"b":"x"})", "invalid type: floating point `2.0`, expected i64 at line 1 column 8"},
      {R"({"a":null,"b":"x"})", "invalid type: null, expected i64 at line 1 column 9"},
      {R"({"x":1,"x":[{"y":[]}],"a":1,"b":"s"})", "ok"},
      {R"({"x":[1,],"a":1,"b":"s"})", "expected value at line 1 column 9"},
      {R"({"x":[1 2],"a":1,"b":"s"})", "expected `,` or `]` at line 1 column 9"},
      {R"({"x":{"y" 1},"a":1,"b":"s"})", "expected `:` at line 1 column 11"},
      {R"({"x":01,"a":1,"b":"s"})", "invalid number at line 1 column 7"},
      {"5", "invalid type: integer `5`, expected struct Pair at line 1 column 1"},
      {"null", "invalid type: null, expected struct Pair at line 1 column 4"},
      {R"("p")", "invalid type: string \"p\", expected struct Pair at line 1 column 3"},
      {R"({"a":1,"b":"s"} x)", "trailing characters at line 1 column 17"},
      {R"({"a":1,"b":"s",})", "trailing comma at line 1 column 16"},
      {R"({"a":1 "b":"s"})", "expected `,` or `}` at line 1 column 8"},
      {"{", "EOF while parsing an object at line 1 column 1"},
  };
  // The trailing << adds the input to a failure message, so the failing row is easy to find.
  for (const auto& c : cases) EXPECT_EQ(read_error<rt::Pair>(c.text), c.expected) << "input: " << c.text;
}

// In array form, fields are matched by position. For [1] the length error is reported at column 3,
// its closing bracket. A surplus element gives "trailing characters" at the column of that
// element: 8 for [1,"x",3].
TEST(RecordReading, ArrayFormTexts) {
  const std::vector<Case> cases = {
      {R"([1,"x"])", "ok"},
      {R"([1])", "invalid length 1, expected struct Pair with 2 elements at line 1 column 3"},
      {R"([])", "invalid length 0, expected struct Pair with 2 elements at line 1 column 2"},
      {R"([1,"x",3])", "trailing characters at line 1 column 8"},
      {R"([1,"x",])", "trailing comma at line 1 column 8"},
      {R"([1, 2])", "invalid type: integer `2`, expected a string at line 1 column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<rt::Pair>(c.text), c.expected) << "input: " << c.text;
}

// Integers that are out of range for the member get "invalid value", while any number with a
// fraction or exponent gets "invalid type". So do -0 and integers above the u64 range, which are
// printed back as floating point. Strings inside messages are printed with their quotes,
// backslashes and control characters escaped.
TEST(RecordReading, MemberKindsAndWhatTheyRefuse) {
  const std::vector<Case> cases = {
      {R"({"u":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 7"},
      {R"({"i":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 24"},
      {R"({"w":5000000000})", "invalid value: integer `5000000000`, expected u32 at line 1 column 15"},
      {R"({"i":1e20})", "invalid type: floating point `100000000000000000000.0`, expected i64 at line 1 column 9"},
      {R"({"i":-0})", "invalid type: floating point `-0.0`, expected i64 at line 1 column 7"},
      {R"({"i":0.000001})", "invalid type: floating point `0.000001`, expected i64 at line 1 column 13"},
      {R"({"i":18446744073709551616})", "invalid type: floating point `18446744073709552000.0`, expected i64 at line 1 column 25"},
      {R"({"d":"x"})", "invalid type: string \"x\", expected f64 at line 1 column 8"},
      {R"({"f":1})", "invalid type: integer `1`, expected a boolean at line 1 column 6"},
      {R"({"t":true})", "invalid type: boolean `true`, expected a string at line 1 column 9"},
      {R"({"t":{"x":1}})", "invalid type: map, expected a string at line 1 column 5"},
      {R"({"t":[1]})", "invalid type: sequence, expected a string at line 1 column 5"},
      {R"({"i":"a\"b\\c\nd\u001bé"})",
       "invalid type: string \"a\\\"b\\\\c\\nd\\u{1b}é\", expected i64 at line 1 column 25"},
      {R"({"n":5})", "invalid type: integer `5`, expected a string at line 1 column 6"},
      {R"({"l":5})", "invalid type: integer `5`, expected a sequence at line 1 column 6"},
      {R"({"l":[1,"x"]})", "invalid type: string \"x\", expected i32 at line 1 column 11"},
      {R"({"m":[]})", "invalid type: sequence, expected a map at line 1 column 5"},
      {R"({"m":{"k":"x"}})", "invalid type: string \"x\", expected i64 at line 1 column 13"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<rt::Kinds>(c.text), c.expected) << "input: " << c.text;
}

// Every type's extreme limit is accepted. The integer 7 is read into a double, and null leaves the
// optional string empty.
TEST(RecordReading, ReadsEveryKind) {
  auto kinds = from_text<rt::Kinds>(
      R"({"u":18446744073709551615,"i":-9223372036854775808,"w":4294967295,"d":7,"f":true,"t":"é",)"
      R"("n":null,"l":[1,-2],"v":{"b":[1.5,null]},"m":{"z":1,"y":2,"z":3}})");
  ASSERT_TRUE(kinds) << kinds.error().text();
  EXPECT_EQ(kinds->u, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(kinds->i, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(kinds->w, 4294967295u);
  EXPECT_EQ(kinds->d, 7.0);
  EXPECT_TRUE(kinds->f);
  EXPECT_EQ(kinds->t, "é");
  EXPECT_FALSE(kinds->n.has_value());
  EXPECT_EQ(kinds->l, (std::vector<std::int32_t>{1, -2}));
  EXPECT_EQ(write(kinds->v), R"({"b":[1.5,null]})");
  // The repeated key "z" keeps its later value, 3.
  EXPECT_EQ(kinds->m, (std::map<std::string, std::int64_t>{{"y", 2}, {"z", 3}}));
}

// Object form and array form can be mixed within one document. An inner error is placed in the
// inner text: for the first input, column 16 is the closing brace of the inner object.
TEST(RecordReading, NestedRecordsPlaceTheirOwnErrors) {
  const std::vector<Case> cases = {
      {R"({"inner":{"a":1},"items":[]})", "missing field `b` at line 1 column 16"},
      {R"({"inner":[1,"x"],"items":[[2,"y"],{"b":"z","a":3}]})", "ok"},
      {R"({"inner":[1,"x"],"items":[[2]]})", "invalid length 1, expected struct Pair with 2 elements at line 1 column 29"},
      {R"({"inner":[1,"x"],"items":{}})", "invalid type: map, expected a sequence at line 1 column 25"},
      {R"({"inner":5,"items":[]})", "invalid type: integer `5`, expected struct Pair at line 1 column 10"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<rt::Outer>(c.text), c.expected) << "input: " << c.text;
}

TEST(RecordReading, UnknownMembersAreSkippedAtAnyDepth) {
  // Unknown members are skipped without building a value, so a depth of 100000 passes.
  std::string deep = R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"a":1,"b":"s"})";
  EXPECT_EQ(read_error<rt::Pair>(deep), "ok");
  std::string unclosed = R"({"x":)" + std::string(100000, '[');
  // The 5 characters of {"x": plus 100000 brackets give column 100005, the end of the text.
  EXPECT_EQ(read_error<rt::Pair>(unclosed), "EOF while parsing a list at line 1 column 100005");
  // A value that is built stays capped.
  std::string deep_value = R"({"v":)" + std::string(200, '[') + std::string(200, ']') + "}";
  // Unlike skipping, reading into the Value member v builds the value, and too much nesting fails.
  EXPECT_EQ(read_error<rt::Kinds>(deep_value), "recursion limit exceeded at line 1 column 132");
}

// Covers field_or_default and min_array_length together: absent members keep their defaults in
// both forms, and the optional size stays empty.
TEST(RecordReading, DefaultsAndShortArrays) {
  auto object = from_text<rt::Defaults>(R"({"id":"a"})");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->count, 7);
  EXPECT_FALSE(object->size);
  auto short_array = from_text<rt::Defaults>(R"(["a"])");
  ASSERT_TRUE(short_array);
  EXPECT_EQ(short_array->count, 7);
  auto full = from_text<rt::Defaults>(R"(["a",3,1.5])");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->count, 3);
  EXPECT_EQ(full->size, 1.5);
  EXPECT_EQ(read_error<rt::Defaults>("[]"), "invalid length 0, expected struct Defaults with 3 elements at line 1 column 2");
}

// With positions turned off, the messages carry no suffix. The text is parsed whole first, so a
// repeated key keeps its later value, and a surplus array element is reported as an invalid length
// instead of trailing characters.
TEST(RecordReading, WithoutPositionsAndFromValues) {
  ReadOptions no_positions;
  no_positions.positions = false;
  const std::vector<Case> cases = {
      {R"({"a":1})", "missing field `b`"},
      {R"({"a":"1","b":"x"})", "invalid type: string \"1\", expected i64"},
      {R"([1])", "invalid length 1, expected struct Pair with 2 elements"},
      {R"([1,"x",3])", "invalid length 3, expected 2 elements in sequence"},
      {R"({"a":1,"b":"x","a":2})", "ok"},  // parsed whole first: the later value wins
      {R"({"a":1,"b":"x"} 5)", "trailing characters"},
      {"", "EOF while parsing a value"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<rt::Pair>(c.text, no_positions), c.expected) << c.text;

  auto later = from_text<rt::Pair>(R"({"a":1,"b":"x","a":2})", no_positions);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->a, 2);

  // Refusing repeated declared keys while still reading without positions: unknown
  // keys may repeat, and whole values keep the later of their repeated keys.
  ReadOptions refusing = no_positions;
  // Only declared fields are checked for repeats. Unknown keys may still repeat, and a whole Value
  // keeps the later of its repeated keys.
  refusing.refuse_repeated_fields = true;
  EXPECT_EQ(read_error<rt::Pair>(R"({"a":1,"b":"x","a":2})", refusing), "duplicate field `a`");
  EXPECT_EQ(read_error<rt::Pair>(R"([1,"x",3])", refusing), "invalid length 3, expected 2 elements in sequence");
  auto repeated_unknown = from_text<rt::Pair>(R"({"z":1,"a":1,"z":2,"b":"x"})", refusing);
  ASSERT_TRUE(repeated_unknown);
  EXPECT_EQ(repeated_unknown->a, 1);
  auto whole = from_text<Value>(R"({"k":1,"deep":[{"k":2,"k":3}],"k":4})", refusing);
  ASSERT_TRUE(whole);
  // The later value 4 is kept at the position where "k" first appeared, and the nested object
  // collapses the same way.
  EXPECT_EQ(write(*whole, KeyOrder::Inserted), R"({"k":4,"deep":[{"k":3}]})");
  // RepeatedKeys::Kept keeps both entries. merge_repeated_keys then leaves a single key holding
  // the later value.
  auto kept = parse(R"({"a":1,"a":2})", kDefaultMaxDepth, RepeatedKeys::Kept);
  ASSERT_TRUE(kept);
  EXPECT_EQ(write(*kept, KeyOrder::Inserted), R"({"a":1,"a":2})");
  merge_repeated_keys(*kept);
  EXPECT_EQ(write(*kept, KeyOrder::Inserted), R"({"a":2})");

  auto value = parse(R"({"inner":{"a":1,"b":"x"},"items":[[2,"y",3]]})");
  ASSERT_TRUE(value);
  auto outer = from_value<rt::Outer>(*value);
  ASSERT_FALSE(outer);
  // from_value works on a Value with no text behind it, so the error's line and column are both 0.
  EXPECT_EQ(outer.error(), (Error{"invalid length 3, expected 2 elements in sequence", 0, 0}));
}

// A record with no fields accepts objects with any members, and empty arrays. Reading the
// one-element array built here fails on length, and writing gives an empty object.
TEST(RecordReading, RecordsWithoutFields) {
  EXPECT_EQ(read_error<rt::Nothing>(R"({"type":"dashboard","x":[1]})"), "ok");
  EXPECT_EQ(read_error<rt::Nothing>("[]"), "ok");
  EXPECT_EQ(read_error<rt::Nothing>("5"), "invalid type: integer `5`, expected struct variant Request::Dashboard at line 1 column 1");
  auto surplus = from_value<rt::Nothing>(Value(Array{Value(1)}));
  EXPECT_EQ(surplus.error().text(), "invalid length 1, expected 0 elements in sequence");
  EXPECT_EQ(write(to_value(rt::Nothing{})), "{}");
}

// The enum reader is strict: "Square" does not match "circle" or "square". A number gives a
// parse-style message from text but a type message from a Value.
TEST(RecordReading, StringEnumsAreStrict) {
  const std::vector<Case> cases = {
      {R"("square")", "ok"},
      {R"("Square")", "unknown variant `Square`, expected `circle` or `square` at line 1 column 8"},
      {R"({"circle":null})", "ok"},
      {"5", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<rt::Shape>(c.text), c.expected) << c.text;

  static constexpr std::string_view one[] = {"a"};
  static constexpr std::string_view three[] = {"a", "b", "c"};
  // One name is listed alone, while several names are introduced with "one of".
  EXPECT_EQ(unknown_variant_text("x", one), "unknown variant `x`, expected `a`");
  EXPECT_EQ(unknown_variant_text("x", three), "unknown variant `x`, expected one of `a`, `b`, `c`");
  EXPECT_EQ(from_value<rt::Shape>(Value(5)).error().text(), "invalid type: integer `5`, expected string or map");
}

TEST(RecordReading, TaggedUnionThroughADecoder) {
  // The tag may come first or last in each element.
  auto figures = from_text<std::vector<rt::Figure>>(R"([{"shape":"circle","radius":2},{"side":3,"shape":"square"}])");
  ASSERT_TRUE(figures) << figures.error().text();
  ASSERT_EQ(figures->size(), 2u);
  EXPECT_EQ(std::get<rt::Circle>((*figures)[0]).radius, 2.0);
  EXPECT_EQ(std::get<rt::Square>((*figures)[1]).side, 3.0);
  // An error without position from the decoder is placed where the enclosing array
  // ends; one at the top level stays without position.
  EXPECT_EQ(read_error<std::vector<rt::Figure>>(R"([{"shape":"circle"}])"), "missing field `radius` at line 1 column 20");
  EXPECT_EQ(read_error<rt::Figure>(R"({"shape":"oval"})"), "unknown variant `oval`, expected `circle` or `square`");
}

// Inserted order follows the RecordInfo field list, and the default write sorts keys. The double 3
// is written as 3.0, and empty optionals and the default Value are written as null.
TEST(RecordWriting, DeclaredOrderAndSortedReplies) {
  rt::Kinds kinds;
  kinds.u = 18446744073709551615u;
  kinds.d = 3;
  kinds.t = "x";
  kinds.l = {1};
  kinds.m = {{"b", 1}, {"a", 2}};
  Value value = to_value(kinds);
  EXPECT_EQ(write(value, KeyOrder::Inserted),
            R"({"u":18446744073709551615,"i":0,"w":0,"d":3.0,"f":false,"t":"x","n":null,"l":[1],"v":null,"m":{"a":2,"b":1}})");
  EXPECT_EQ(write(value),
            R"({"d":3.0,"f":false,"i":0,"l":[1],"m":{"a":2,"b":1},"n":null,"t":"x","u":18446744073709551615,"v":null,"w":0})");
}

}  // namespace
}  // namespace trv::json
