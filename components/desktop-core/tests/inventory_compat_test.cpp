/*
 * Tests ensure_compatible, which decides whether a lot may serve a planned piece, given the task
 * kind, the task settings, the run input and the piece's JSON. The same file tests the unit_scale
 * and lot_material_group helpers it relies on. Cases are table-driven: each builds an in-memory
 * task with task_of and parses the input and piece text. An empty expectation means the lot must
 * be accepted; otherwise the exact refusal message must match.
 */
#include <gtest/gtest.h>

#include <functional>

#include "inventory_support.hpp"

namespace trv::core::testing {
namespace {

// The task is built only in memory with the fixed id "t"; nothing is written to a database.
Task task_of(std::string kind, std::string settings) {
  Task task;
  task.id = "t";
  task.kind = std::move(kind);
  task.settings = parse_json(settings);
  task.status = "draft";
  return task;
}

// The full 3000 × 1500 sheet, written as a plain rectangle outline.
const std::string kRectangle =
    R"({"outer":[{"x":0,"y":0},{"x":3000,"y":0},{"x":3000,"y":1500},{"x":0,"y":1500}],"holes":[]})";
// Same bounding box as kRectangle, but the right edge stops at y 1000, so the outline is
// irregular.
const std::string kIrregular =
    R"({"outer":[{"x":0,"y":0},{"x":3000,"y":0},{"x":3000,"y":1000},{"x":0,"y":1500}],"holes":[]})";
// The same four points as kIrregular, listed from a different starting vertex.
const std::string kIrregularRotated =
    R"({"outer":[{"x":3000,"y":0},{"x":3000,"y":1000},{"x":0,"y":1500},{"x":0,"y":0}],"holes":[]})";
const std::string kIrregularNearlySame =
    R"({"outer":[{"x":0.0004,"y":0},{"x":3000,"y":0},{"x":3000,"y":1000.0002},{"x":0,"y":1500}],"holes":[]})";

TEST(StockCompatibility, DecidesWhichLotServesWhichPiece) {
  const std::string length_mismatch = "Stock length, material, grade and profile must match the approved plan.";
  const std::string sheet_mismatch = "Sheet dimensions, material, grade and thickness must match the plan.";
  // The spec is in metres and lower case. The lots below use capitals and padding, so a match
  // shows that comparison trims and ignores case.
  const std::string grouped_input =
      R"({"groupingVersion":1,"unit":"meter","stock":[{"id":"s","materialSpec":{"material":"steel","grade":"s235","profile":"ipe 100"}}]})";
  // A piece stockLength of 6 in metres is 6000 mm. A 6000.0005 lot passes the 0.001 mm tolerance;
  // 6000.002 fails it.
  auto steel_bar = [](double length) {
    Lot lot = bar_lot("Bar", length);
    lot.material = "  Steel ";
    lot.grade = "S235";
    lot.profile = "IPE 100";
    return lot;
  };
  auto sheet = [](std::optional<double> thickness, std::string material = "Steel", std::string grade = "") {
    Lot lot = sheet_lot("Sheet", 3000, 1500);
    lot.thickness = thickness;
    lot.material = std::move(material);
    lot.grade = std::move(grade);
    return lot;
  };
  auto with_outline = [](Lot lot, const std::string& text) {
    lot.geometry = parse_json(text);
    return lot;
  };
  // Builds one sheet definition "d" of 3000 × 1500 with the given material group key. An empty
  // `geometry` leaves the key out entirely.
  auto sheet_input = [](const std::string& group, const std::string& geometry) {
    std::string row = R"({"id":"d","materialGroup":")" + group + R"(","width":3000,"height":1500)";
    if (!geometry.empty()) row += R"(,"geometry":)" + geometry;
    return R"({"unit":"mm","sheets":[)" + row + "}]}";
  };
  const std::string piece_1d = R"({"stockDefinitionId":"s","stockLength":6})";
  const std::string piece_2d = R"({"sheetDefinitionId":"d"})";

  struct Case {
    std::string name;
    Lot lot;
    std::string task_kind, settings, input, piece;
    std::string expected;  // empty: compatible
  };
  // Traced examples: 15 mm in a cm task is 15 / 10 = 1.5 in the key, and 9.525 mm in inches is
  // 9.525 / 25.4 = 0.375. "Inch" is not a known unit, so its scale stays 1. A groupingVersion of
  // 1.0 is not treated as version 1, so task settings decide the material. Blank material and
  // grade become "unspecified".
  const Case cases[] = {
      {"sheet lot for a bar task", sheet(10), "1d", "{}", grouped_input, piece_1d,
       "Stock type does not match the task."},
      {"metres within 0.001 mm", steel_bar(6000.0005), "1d", "{}", grouped_input, piece_1d, ""},
      {"metres beyond 0.001 mm", steel_bar(6000.002), "1d", "{}", grouped_input, piece_1d, length_mismatch},
      {"other profile", [&] { Lot l = steel_bar(6000); l.profile = "IPE 120"; return l; }(), "1d", "{}",
       grouped_input, piece_1d, length_mismatch},
      {"no unit is millimetres", steel_bar(6), "1d", "{}",
       R"({"groupingVersion":1,"stock":[{"id":"s","materialSpec":["Steel","S235","IPE 100"]}]})", piece_1d, ""},
      {"grouping version 1.0 does not count", steel_bar(6), "1d",
       R"({"material":"steel","grade":"s235","profile":"ipe 100"})", R"({"groupingVersion":1.0,"stock":[]})",
       piece_1d, ""},
      {"unknown stock definition", steel_bar(6000), "1d", "{}", grouped_input,
       R"({"stockDefinitionId":"x","stockLength":6})", "Missing source stock"},
      {"no stock definition", steel_bar(6000), "1d", "{}", grouped_input, R"({"stockLength":6})",
       "Missing stock definition"},
      {"stock row without material", steel_bar(6000), "1d", "{}",
       R"({"groupingVersion":1,"unit":"meter","stock":[{"id":"s"}]})", piece_1d,
       "Material, grade and profile must be text."},
      {"length not a number", steel_bar(6000), "1d", "{}", grouped_input,
       R"({"stockDefinitionId":"s","stockLength":"6"})", "Invalid stock length"},
      {"ungrouped: task settings", steel_bar(6), "1d", R"({"material":"STEEL","grade":"s235","profile":"ipe 100"})",
       "{}", R"({"stockLength":6})", ""},
      {"ungrouped: no material means generic", [&] { Lot l = steel_bar(6); l.material = "Generic"; l.grade = "";
         // With no material in the task settings, an ungrouped plan expects a Generic lot with
         // empty grade and profile.
         l.profile = ""; return l; }(), "1d", "{}", "{}", R"({"stockLength":6})", ""},
      {"ungrouped: steel is not generic", steel_bar(6), "1d", "{}", "{}", R"({"stockLength":6})", length_mismatch},

      {"centimetre task, 15 mm", sheet(15), "2d", R"({"unit":"cm"})", sheet_input("steel::unspecified::1.5", kRectangle),
       piece_2d, ""},
      {"inch task, 9.525 mm is 0.375", sheet(9.525, "Steel", "A36"), "2d", R"({"unit":"inch"})",
       sheet_input("steel::a36::0.375", kRectangle), piece_2d, ""},
      {"no thickness", sheet(std::nullopt, " ", ""), "2d", "{}",
       sheet_input("unspecified::unspecified::unspecified", kRectangle), piece_2d, ""},
      {"unit Inch is millimetres", sheet(15), "2d", R"({"unit":"Inch"})", sheet_input("steel::unspecified::15", kRectangle),
       piece_2d, ""},
      {"other group", sheet(15), "2d", "{}", sheet_input("steel::unspecified::16", kRectangle), piece_2d,
       sheet_mismatch},
      {"other size", [&] { Lot l = sheet(15); l.width = 1500.002; return l; }(), "2d", "{}",
       sheet_input("steel::unspecified::15", kRectangle), piece_2d, sheet_mismatch},
      {"no sheet definition", sheet(15), "2d", "{}", sheet_input("steel::unspecified::15", kRectangle), "{}",
       "Missing sheet definition"},
      {"unknown sheet definition", sheet(15), "2d", "{}", sheet_input("steel::unspecified::15", kRectangle),
       R"({"sheetDefinitionId":"e"})", "Missing source sheet"},
      {"rectangle for an irregular sheet", sheet(15), "2d", "{}", sheet_input("steel::unspecified::15", kIrregular),
       piece_2d, "Irregular stock geometry must match a recorded inventory shape."},
      {"rectangle for a sheet without outline", sheet(15), "2d", "{}", sheet_input("steel::unspecified::15", ""),
       piece_2d, "Irregular stock geometry must match a recorded inventory shape."},
      {"irregular lot, same outline", with_outline(sheet(15), kIrregularNearlySame), "2d", "{}",
       sheet_input("steel::unspecified::15", kIrregular), piece_2d, ""},
      {"irregular lot, other starting vertex", with_outline(sheet(15), kIrregularRotated), "2d", "{}",
       sheet_input("steel::unspecified::15", kIrregular), piece_2d,
       "Irregular stock geometry must match the planned sheet."},
  };
  // The task is rebuilt for each case, so no state carries from one case to the next.
  for (const auto& c : cases) {
    auto checked =
        ensure_compatible(c.lot, task_of(c.task_kind, c.settings), parse_json(c.input), parse_json(c.piece));
    if (c.expected.empty()) {
      EXPECT_TRUE(checked) << c.name << ": " << checked.error().message;
    } else {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error().message, c.expected) << c.name;
    }
  }
}

// Only these exact lower-case names scale; "mm", "m", a capitalised "Inch" and the empty string
// all give 1.
TEST(StockCompatibility, UnitScaleAndMaterialGroupKey) {
  EXPECT_EQ(unit_scale("cm"), 10);
  EXPECT_EQ(unit_scale("inch"), 25.4);
  EXPECT_EQ(unit_scale("feet"), 304.8);
  EXPECT_EQ(unit_scale("meter"), 1000);
  for (const char* other : {"mm", "Inch", "m", ""}) EXPECT_EQ(unit_scale(other), 1) << other;

  // The key is lower-cased material (non-ASCII letters included), trimmed grade, and thickness
  // divided by the scale, printed without trailing zeros.
  Lot lot = sheet_lot();
  lot.material = "ÄLU";
  lot.grade = " 5083 ";
  lot.thickness = 2;
  EXPECT_EQ(lot_material_group(lot, 1), "älu::5083::2");
  lot.thickness = 0.25;
  EXPECT_EQ(lot_material_group(lot, 1), "älu::5083::0.25");
  lot.thickness = 1e-7;  // rounded to six decimals as the page does
  EXPECT_EQ(lot_material_group(lot, 1), "älu::5083::0");
  lot.thickness = 3.175;
  // 3.175 mm / 25.4 gives 0.125.
  EXPECT_EQ(lot_material_group(lot, 25.4), "älu::5083::0.125");
}

}  // namespace
}  // namespace trv::core::testing
