/*
 * Table-driven tests of MiterSpec::read. Each case is a row of JSON text that is parsed and read,
 * and its outcome must be "ok" or one exact message: outlines whose end cuts meet, malformed
 * shapes, out-of-range values and bad lengths. A second test checks that read values survive
 * writing the object form and reading it back. A third checks that numeric accepts finite numbers
 * only.
 */
#include <gtest/gtest.h>

#include <string>

#include "documents.hpp"
#include "trv/material_groups/miter.hpp"

namespace trv::material_groups::miter {
namespace {

using testing::outcome;
using testing::parse_json;

// The reader's messages are compared word for word, so any change of wording there must be
// repeated here.
constexpr std::string_view kShape =
    "Miter cuts require numeric end angles, profile width and overall length basis.";
constexpr std::string_view kBasis = "Unsupported miter length basis; use overall tip-to-tip span.";
constexpr std::string_view kAngles = "Miter end angles must lie strictly between -90 and 90 degrees.";
constexpr std::string_view kWidth = "Angled ends require a positive profile width in the cutting plane.";
constexpr std::string_view kIntersect =
    "Miter end cuts intersect; increase overall length or reduce width/angles.";

// Arguments are raw JSON spliced in unquoted, so a string value must carry its own quotes, as
// "\"500\"" does below.
std::string row(const std::string& length, const std::string& miter) {
  return R"({"id":"A","length":)" + length + R"(,"miter":)" + miter + "}";
}

// The basis default is the JSON string "overall", already quoted.
std::string ends(const std::string& left, const std::string& right, const std::string& width,
                 const std::string& basis = "\"overall\"") {
  return R"({"leftAngleDeg":)" + left + R"(,"rightAngleDeg":)" + right + R"(,"profileWidth":)" +
         width + R"(,"lengthBasis":)" + basis + "}";
}

TEST(MiterSpecRead, TableOfRows) {
  struct Case {
    std::string row;
    std::string_view expected;
  };
  // The limit sits exactly at 100 for 45/-45 over width 50: a length of 100 is refused and 100.001
  // passes. Zero, tiny and negative lengths with square ends are reported as intersecting, not as
  // invalid lengths.
  const Case cases[] = {
      {row("500", ends("45", "0", "40")), "ok"},
      {row("500", R"([45,-30,40,"overall"])"), "ok"},
      {row("500", ends("0", "0", "0")), "ok"},
      {row("1000", ends("89.9", "0", "1")), "ok"},
      // Faces of the end-cut outline: 45/-45 over width 50 leave one face with nothing.
      {row("100", ends("45", "-45", "50")), kIntersect},
      {row("100.001", ends("45", "-45", "50")), "ok"},
      {row("100", ends("45", "45", "50")), "ok"},
      {row("100", ends("-45", "45", "50")), kIntersect},
      {row("0", ends("0", "0", "0")), kIntersect},
      {row("0.0004", ends("0", "0", "0")), kIntersect},
      {row("-5", ends("0", "0", "0")), kIntersect},
      // Shape.
      {R"({"id":"A","length":500})", kShape},
      {row("500", "null"), kShape},
      {row("500", R"([45,0,40])"), kShape},
      {row("500", R"([45,0,40,"overall",1])"), kShape},
      {row("500", ends("\"45\"", "0", "40")), kShape},
      {row("500", ends("45", "0", "40", "1")), kShape},
      {row("500", R"({"leftAngleDeg":45,"rightAngleDeg":0,"lengthBasis":"overall"})"), kShape},
      {"[1,2,3]", kShape},
      // Values.
      {row("500", ends("45", "0", "40", "\"Overall\"")), kBasis},
      {row("500", ends("90", "0", "40")), kAngles},
      {row("500", ends("0", "-90", "40")), kAngles},
      {row("500", ends("10", "0", "0")), kWidth},
      {row("500", ends("0", "0", "-1")), kWidth},
      {row("\"500\"", ends("45", "0", "40")), "Invalid miter length."},
      {R"({"miter":)" + ends("0", "0", "0") + "}", "Invalid miter length."},
  };
  // Streaming the row into the failure makes a failing case identifiable in the output.
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(MiterSpec::read(parse_json(c.row))), c.expected) << c.row;
  }
}

TEST(MiterSpecRead, KeepsValuesAndWritesTheObjectForm) {
  auto spec = MiterSpec::read(parse_json(row("500", R"([45,-30.5,40,"overall"])")));
  ASSERT_TRUE(spec);
  EXPECT_EQ(*spec, (MiterSpec{45, -30.5, 40, "overall"}));
  // Inserted order pins the declared key order, and whole numbers are written with ".0".
  EXPECT_EQ(json::write(spec->to_json(), json::KeyOrder::Inserted),
            R"({"leftAngleDeg":45.0,"rightAngleDeg":-30.5,"profileWidth":40.0,"lengthBasis":"overall"})");
  // What is written reads back equal, which the result check relies on.
  auto again = MiterSpec::read(parse_json(row("500", json::write(spec->to_json()))));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *spec);
}

TEST(MiterNumeric, AnswersFiniteNumbersOnly) {
  // trimEnd is the string "1", which is refused rather than converted to a number.
  json::Value options = parse_json(R"({"kerf":3,"trimStart":2.5,"trimEnd":"1"})");
  EXPECT_EQ(numeric(options, "kerf").value(), 3.0);
  EXPECT_EQ(numeric(options, "trimStart").value(), 2.5);
  EXPECT_EQ(outcome(numeric(options, "trimEnd")), "Invalid miter trimEnd.");
  EXPECT_EQ(outcome(numeric(options, "missing")), "Invalid miter missing.");
  EXPECT_EQ(outcome(numeric(parse_json("[3]"), "kerf")), "Invalid miter kerf.");
  // A missing key, an array and an empty value all give the same message naming the key.
  EXPECT_EQ(outcome(numeric(json::Value(), "kerf")), "Invalid miter kerf.");
}

}  // namespace
}  // namespace trv::material_groups::miter
