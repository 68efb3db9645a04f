/*
 * Tests MaterialSpec: reading its object and array forms with trimming, refusing every other
 * shape, building the case-insensitive comparison key, the human label and the JSON output.
 */
#include <gtest/gtest.h>

#include "documents.hpp"
#include "trv/material_groups/lib.hpp"

namespace trv::material_groups {
namespace {

using testing::outcome;
using testing::parse_json;

constexpr std::string_view kNotText = "Material, grade and profile must be text.";
constexpr std::string_view kNoMaterial = "Choose a material or a task material default.";

// The object form ignores extra members such as "note", trims each part and allows an empty grade.
TEST(MaterialSpecRead, AcceptsBothFormsAndTrims) {
  auto object = MaterialSpec::read(
      parse_json(R"({"material":"  Aluminium ","grade":"","profile":" 40x40 ","note":1})"));
  ASSERT_TRUE(object) << object.error().message;
  EXPECT_EQ(*object, (MaterialSpec{"Aluminium", "", "40x40"}));

  auto array = MaterialSpec::read(parse_json(R"(["Steel","S235","Tube"])"));
  ASSERT_TRUE(array);
  EXPECT_EQ(*array, (MaterialSpec{"Steel", "S235", "Tube"}));

  // Unicode white space (no-break space, ideographic space) is trimmed too; case is kept.
  auto unicode = MaterialSpec::read(parse_json("[\"\u00a0Stahl\u3000\",\"x\",\"\"]"));
  ASSERT_TRUE(unicode);
  EXPECT_EQ(unicode->material, "Stahl");
}

// Every shape other than an object with three string members or an array of exactly three strings
// gets kNotText; a material that is blank after trimming gets kNoMaterial instead.
TEST(MaterialSpecRead, RefusesOtherShapes) {
  struct Case {
    const char* json;
    std::string_view expected;
  };
  const Case cases[] = {
      {"null", kNotText},
      {"5", kNotText},
      {"\"Steel\"", kNotText},
      {"true", kNotText},
      {R"({"material":"Steel","grade":"S235"})", kNotText},
      {R"({"material":"Steel","grade":null,"profile":""})", kNotText},
      {R"({"material":"Steel","grade":1,"profile":""})", kNotText},
      {R"(["Steel","S235"])", kNotText},
      {R"(["Steel","S235","",""])", kNotText},
      {R"(["Steel",2,""])", kNotText},
      {R"({"material":"   ","grade":"S235","profile":""})", kNoMaterial},
      {R"(["","",""])", kNoMaterial},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(MaterialSpec::read(parse_json(c.json))), c.expected) << c.json;
  }
  // Reading from nullptr is also refused as not text.
  EXPECT_EQ(outcome(MaterialSpec::read(nullptr)), kNotText);
}

// The key is a JSON array text of the trimmed, lower-cased parts; `["steel","s235",""]` is 19
// bytes long.
TEST(MaterialSpecKey, IgnoresCaseAndSurroundingWhiteSpace) {
  MaterialSpec spec{" Steel", "S235 ", ""};
  EXPECT_EQ(spec.key(), R"(["steel","s235",""])");
  EXPECT_EQ(spec.key().size(), 19u);

  EXPECT_EQ((MaterialSpec{"Steel", "S235", ""}).key(), (MaterialSpec{" STEEL ", "s235", ""}).key());
  EXPECT_NE((MaterialSpec{"Steel", "S235", ""}).key(), (MaterialSpec{"Steel", "S355", ""}).key());
  // The profile takes part too, and the parts cannot run into one another.
  EXPECT_NE((MaterialSpec{"Steel", "", "Tube"}).key(), (MaterialSpec{"Steel", "Tube", ""}).key());
}

// The trailing newline is trimmed away, while the quote, backslash, the 0x01 control byte and the
// inner tab are escaped; non-ASCII letters stay as UTF-8 bytes and are only lower-cased, Ä to ä.
TEST(MaterialSpecKey, EscapesOnlyWhatJsonRequires) {
  MaterialSpec spec{"A\"B\\C\x01\tZ\n", "\xC3\x84RZTE", "\xC4\xB0"};  // "ÄRZTE", "İ"
  // Full lower-case mapping: İ becomes i followed by a combining dot above.
  EXPECT_EQ(spec.key(), "[\"a\\\"b\\\\c\\u0001\\tz\",\"\xC3\xA4rzte\",\"i\xCC\x87\"]");
}

// Parts are joined with " / "; only an empty part becomes "Unspecified …", so a single blank is
// printed as it stands.
TEST(MaterialSpecLabel, NamesEmptyPartsWithoutTrimming) {
  EXPECT_EQ((MaterialSpec{"Steel", "", ""}).label(), "Steel / Unspecified grade / Unspecified profile");
  EXPECT_EQ((MaterialSpec{"Steel", "S235", "Tube"}).label(), "Steel / S235 / Tube");
  EXPECT_EQ((MaterialSpec{"X", " ", ""}).label(), "X /   / Unspecified profile");
}

// The default writer sorts keys; KeyOrder::Inserted shows to_json inserting material, grade,
// profile in that order.
TEST(MaterialSpecJson, WritesTheObjectForm) {
  EXPECT_EQ(json::write((MaterialSpec{"Steel", "", "Tube"}).to_json()),
            R"({"grade":"","material":"Steel","profile":"Tube"})");
  EXPECT_EQ(json::write((MaterialSpec{"Steel", "", "Tube"}).to_json(), json::KeyOrder::Inserted),
            R"({"material":"Steel","grade":"","profile":"Tube"})");
}

}  // namespace
}  // namespace trv::material_groups
