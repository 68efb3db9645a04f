/*
 * Checks the JSON reader and writers of the nesting model. read_nesting_input is fed whole
 * documents built by the Doc helper, with one piece swapped per case. It must accept object and
 * array forms, defaults, whitespace and unknown members, or refuse with one exact message carrying
 * line and column. write_nesting_result is compared byte for byte with a hand-written document for
 * sample_result. serialization_fallback_text is compared with the fixed text it gives for a
 * failure message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixtures.hpp"
#include "nesting_2d_wasm/model.hpp"

namespace {

using namespace nesting_2d_wasm::model;

// A small valid document in which one piece at a time is swapped for the case.
struct Doc {
  // Column numbers in the Refusals cases count characters of this exact text, so editing any
  // default piece here shifts every expected column after it.
  std::string parts = R"([{"id":"P","name":"P","quantity":2,"geometry":{"outer":[[0,0],[10,0],[10,10]]},"materialGroup":"g"}])";
  std::string sheets = R"([{"id":"S","name":"S","width":10,"height":10,"materialGroup":"g","geometry":{"outer":[[0,0],[10,0],[10,10],[0,10]]}}])";
  std::string quality = R"("fast")";
  std::string time = "1000";
  std::string extra;  // more top-level members, each ending in a comma
  // Splices extra directly after the unit member, so inserted members come before parts and
  // options; options always ends with timeLimitMs.
  std::string text() const {
    return R"({"schemaVersion":1,"jobId":"j","unit":"mm",)" + extra + R"("parts":)" + parts + R"(,"sheets":)" + sheets +
           R"(,"options":{"partGap":0,"edgeMargin":0,"quality":)" + quality +
           R"(,"objective":"fewest_sheets","timeLimitMs":)" + time + "}}";
  }
};

// Wraps one part object (or, in with_sheet, one sheet object) as the only element of its array and
// keeps every other piece at its default.
Doc with_part(std::string part) {
  Doc d;
  d.parts = "[" + part + "]";
  return d;
}

Doc with_sheet(std::string sheet) {
  Doc d;
  d.sheets = "[" + sheet + "]";
  return d;
}

// The body of a placement object without braces, so tests can add members around it; y is written
// 0.0 to show a float is fine for a coordinate, and bounds uses the four-element array form.
const std::string kPlacement =
    R"("partDefinitionId":"P","partInstanceId":"P-1","partName":"P","sheetInstanceId":"S-1","x":5,"y":0.0,)"
    R"("rotationDeg":0,"mirrored":false,"outer":[[5,0],[15,0],[15,10]],"holes":[],"bounds":[5,0,15,10],"area":50)";

TEST(ReadNestingInput, AcceptedForms) {
  Doc minimal;
  // A newline before the document and CR LF plus a space after it are accepted.
  auto r = read_nesting_input("\n" + minimal.text() + "\r\n ");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->locked_placements.empty());
  EXPECT_EQ(r->deterministic_seed, 0u);
  EXPECT_FALSE(r->options.prefer_remnants);
  EXPECT_EQ(r->parts[0].priority, 0);
  EXPECT_TRUE(r->parts[0].allowed_rotations.empty());
  // Sheet quantity and cost are optional: absent in the minimal document, they read as empty
  // rather than zero.
  EXPECT_FALSE(r->sheets[0].quantity);
  EXPECT_FALSE(r->sheets[0].cost);
  EXPECT_EQ(r->parts[0].geometry.outer[1].x, 10);

  // Points may be objects with keys in any order and extra keys such as z; rotations take
  // fractions and exponents; the repeated, deeply nested junk member is skipped.
  Doc rich = with_part(R"({"id":"P","name":"P","quantity":1,"priority":-3,"allowedRotations":[0,90.5,1e3],)"
                       R"("geometry":{"outer":[{"x":0,"y":0,"z":9},[10,0],{"y":10,"x":10}],"holes":[]},"materialGroup":"g",)"
                       R"("junk":[[[[{"a":[1,2,{"b":null}]}]]]],"junk":1})");
  // The first sheet shows that a negative height is not refused at reading, that quantity null
  // reads as empty and cost 0 as a present zero, and that geometry may be an array holding only
  // the outer ring. The second sheet is the nine-element array form, with quantity 3 and cost
  // null.
  rich.sheets = R"([{"id":"S","name":"S","width":10,"height":-10,"quantity":null,"cost":0,"materialGroup":"g","isRemnant":true,)"
                R"("geometry":[[[0,0],[10,0],[10,10]]]},["T","T",1,1,3,"g",null,false,[[[0,0],[1,0],[1,1]],[]]]])";
  // Quality may be a one-key object that names the variant, with null as its value.
  rich.quality = R"({"fast":null})";
  rich.time = "0";
  // The seed takes the largest u64. The first lock is in object form with an unknown editor
  // member. The second is in array form: its placement is a 13-element array with bounds as an
  // object, ending at locked.
  rich.extra = R"("deterministicSeed":18446744073709551615,"lockedPlacements":[{"sheetDefinitionId":"S","placement":{)" +
               kPlacement + R"(,"editor":{"v":2}}},["S",[)" + R"("P","P-2","P","S-1",1,2,3,true,[[0,0],[1,0],[0,1]],[],)" +
               R"({"minX":0,"minY":0,"maxX":1,"maxY":1},0.5,true]]],)";
  r = read_nesting_input(rich.text());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->parts[0].priority, -3);
  EXPECT_EQ(r->parts[0].allowed_rotations, (std::vector<double>{0, 90.5, 1000}));
  EXPECT_EQ(r->parts[0].geometry.outer[2].x, 10);
  EXPECT_EQ(r->parts[0].geometry.outer[2].y, 10);
  EXPECT_EQ(r->options.quality, NestingQuality::Fast);
  EXPECT_EQ(r->options.time_limit_ms, 0u);
  EXPECT_EQ(r->deterministic_seed, 18446744073709551615ull);
  EXPECT_FALSE(r->sheets[0].quantity);
  EXPECT_EQ(r->sheets[0].cost, 0.0);
  EXPECT_EQ(r->sheets[1].quantity, 3u);
  EXPECT_FALSE(r->sheets[1].cost);
  ASSERT_EQ(r->locked_placements.size(), 2u);
  const Placement& a = r->locked_placements[0].placement;
  EXPECT_EQ(a.x, 5);
  EXPECT_EQ(a.bounds.max_x, 15);
  // Absent locked and manuallyEdited read as false, even for a placement loaded as a lock.
  EXPECT_FALSE(a.locked);
  EXPECT_FALSE(a.manually_edited);
  // The array-form placement sets mirrored and locked true; manuallyEdited, left off the end of
  // the array, reads as false.
  const Placement& b = r->locked_placements[1].placement;
  EXPECT_TRUE(b.mirrored);
  EXPECT_TRUE(b.locked);
  EXPECT_FALSE(b.manually_edited);
  EXPECT_EQ(b.area, 0.5);
}

// Each case breaks one rule and expects the reader's full message, whose line and column point at
// where reading stopped in the text built here.
TEST(ReadNestingInput, Refusals) {
  const std::string sheet_ok = R"({"id":"S","name":"S","width":10,"height":10,"materialGroup":"g","geometry":{"outer":[[0,0],[1,0],[1,1]]}})";
  // Integer fields take only integer literals: 5.0 and -0 are refused as floating point, null as
  // the wrong type and -1 as the wrong value.
  Doc five_point_o = with_part(R"({"id":"P","name":"P","quantity":5.0,"geometry":{"outer":[]},"materialGroup":"g"})");
  Doc minus_zero = with_part(R"({"id":"P","name":"P","quantity":-0,"geometry":{"outer":[]},"materialGroup":"g"})");
  Doc null_qty = with_part(R"({"id":"P","name":"P","quantity":null,"geometry":{"outer":[]},"materialGroup":"g"})");
  Doc negative = with_part(R"({"id":"P","name":"P","quantity":-1,"geometry":{"outer":[]},"materialGroup":"g"})");
  // 2147483648 is one past the largest i32, so the priority is out of range.
  Doc big_priority = with_part(R"({"id":"P","name":"P","quantity":1,"priority":2147483648,"geometry":{"outer":[]},"materialGroup":"g"})");
  Doc numeric_id = with_part(R"({"id":7,"name":"P","quantity":1,"geometry":{"outer":[]},"materialGroup":"g"})");
  // Array points need exactly two elements: one is too short, while a third is reported as
  // trailing characters.
  Doc short_point = with_part(R"({"id":"P","name":"P","quantity":1,"geometry":{"outer":[[3]]},"materialGroup":"g"})");
  Doc long_point = with_part(R"({"id":"P","name":"P","quantity":1,"geometry":{"outer":[[3,4,5]]},"materialGroup":"g"})");
  Doc no_y = with_part(R"({"id":"P","name":"P","quantity":1,"geometry":{"outer":[{"x":3}]},"materialGroup":"g"})");
  // holes may be left out but not given as null; lockedPlacements follows the same rule below.
  Doc null_holes = with_part(R"({"id":"P","name":"P","quantity":1,"geometry":{"outer":[],"holes":null},"materialGroup":"g"})");
  Doc sheet_qty = with_sheet(R"({"id":"S","name":"S","width":1,"height":1,"quantity":-1,"materialGroup":"g","geometry":{"outer":[]}})");
  // A sheet array must hold all nine elements.
  Doc sheet_array = with_sheet(R"(["S","S",10,10])");
  Doc capital = Doc();
  // Quality names are case-sensitive; in object form the key must be the only one and its value
  // null, and a bare number is no quality at all.
  capital.quality = R"("Fast")";
  Doc unit_one = Doc();
  unit_one.quality = R"({"fast":1})";
  Doc two_keys = Doc();
  two_keys.quality = R"({"fast":null,"balanced":null})";
  Doc number_quality = Doc();
  number_quality.quality = "7";
  Doc huge = Doc();
  // 1e400 overflows a double and fails as a number before its type is checked, unlike 1500.0,
  // which is refused as a float where a u64 is needed.
  huge.time = "1e400";
  Doc float_time = Doc();
  float_time.time = "1500.0";
  Doc null_locks = Doc();
  null_locks.extra = R"("lockedPlacements":null,)";
  Doc twice = Doc();
  // extra lands before the real parts, so parts appears twice; a repeated known key is refused,
  // while the next test shows repeated unknown keys pass.
  twice.extra = R"("parts":[],)";
  Doc trailing_comma = with_sheet(sheet_ok + ",");
  Doc missing_x = Doc();
  // The placement lacks both x and area; the message names only x.
  missing_x.extra = R"("lockedPlacements":[{"sheetDefinitionId":"S","placement":{"partDefinitionId":"P","partInstanceId":"P-1",)"
                    R"("partName":"P","sheetInstanceId":"S-1","y":0,"rotationDeg":0,"mirrored":false,"outer":[],"holes":[],)"
                    R"("bounds":[0,0,1,1]}}],)";
  Doc three_bounds = Doc();
  three_bounds.extra = R"("lockedPlacements":[{"sheetDefinitionId":"S","placement":{)" +
                       std::string(R"("partDefinitionId":"P","partInstanceId":"P-1","partName":"P","sheetInstanceId":"S-1",)") +
                       R"("x":0,"y":0,"rotationDeg":0,"mirrored":false,"outer":[],"holes":[],"bounds":[0,0,1],"area":1}}],)";
  std::string no_time = Doc().text();
  // Removes timeLimitMs from options, so the missing-field message points at the closing brace of
  // options.
  no_time.replace(no_time.find(R"(,"timeLimitMs":1000)"), std::string(R"(,"timeLimitMs":1000)").size(), "");

  struct Case {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"5.0 for an integer", five_point_o.text(), "invalid type: floating point `5.0`, expected u64 at line 1 column 87"},
      {"-0 for an integer", minus_zero.text(), "invalid type: floating point `-0.0`, expected u64 at line 1 column 86"},
      {"null part quantity", null_qty.text(), "invalid type: null, expected u64 at line 1 column 88"},
      {"negative part quantity", negative.text(), "invalid value: integer `-1`, expected u64 at line 1 column 86"},
      {"priority beyond i32", big_priority.text(), "invalid value: integer `2147483648`, expected i32 at line 1 column 107"},
      {"id as a number", numeric_id.text(), "invalid type: integer `7`, expected a string at line 1 column 59"},
      {"point [3]", short_point.text(), "invalid length 1, expected struct Point with 2 elements at line 1 column 110"},
      {"point [3,4,5]", long_point.text(), "trailing characters at line 1 column 113"},
      {"point without y", no_y.text(), "missing field `y` at line 1 column 114"},
      {"null holes", null_holes.text(), "invalid type: null, expected a sequence at line 1 column 121"},
      {"negative sheet quantity", sheet_qty.text(), "invalid value: integer `-1`, expected u64 at line 1 column 217"},
      {"short sheet array", sheet_array.text(), "invalid length 4, expected struct SheetInput with 9 elements at line 1 column 177"},
      {"Fast with a capital", capital.text(), "unknown variant `Fast`, expected one of `fast`, `balanced`, `best_within_time` at line 1 column 333"},
      {"variant object with a value", unit_one.text(), "invalid type: integer `1`, expected unit at line 1 column 336"},
      {"variant object with two keys", two_keys.text(), "expected value at line 1 column 339"},
      {"a number as quality", number_quality.text(), "expected value at line 1 column 328"},
      {"1e400", huge.text(), "number out of range at line 1 column 381"},
      {"1500.0 as time limit", float_time.text(), "invalid type: floating point `1500.0`, expected u64 at line 1 column 382"},
      {"null lockedPlacements", null_locks.text(), "invalid type: null, expected a sequence at line 1 column 66"},
      {"a repeated known key", twice.text(), "duplicate field `parts` at line 1 column 61"},
      {"trailing comma", trailing_comma.text(), "trailing comma at line 1 column 269"},
      {"placement without x and area", missing_x.text(), "missing field `x` at line 1 column 266"},
      {"bounds of three numbers", three_bounds.text(), "invalid length 3, expected struct Bounds with 4 elements at line 1 column 269"},
      {"missing timeLimitMs", no_time, "missing field `timeLimitMs` at line 1 column 362"},
      {"a second value after the document", Doc().text() + " {}", "trailing characters at line 1 column 384"},
      {"a lone comma after the document", Doc().text() + "\n,", "trailing characters at line 2 column 1"},
      {"byte-order mark", "\xEF\xBB\xBF" + Doc().text(), "expected value at line 1 column 1"},
      {"empty text", "", "EOF while parsing a value at line 1 column 0"},
      {"array document", "[1]", "invalid type: sequence, expected struct NestingInput at line 1 column 0"},
      {"null document", "null", "invalid type: null, expected struct NestingInput at line 1 column 4"},
  };
  // ASSERT_FALSE ends the test at the first case that is accepted, naming it, before its error
  // would be read.
  for (const auto& c : cases) {
    const auto r = read_nesting_input(c.text);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text(), c.error) << c.name;
  }
}

TEST(ReadNestingInput, RepeatedUnknownKeysAndDeepSkipping) {
  Doc d;
  // Five thousand nested arrays under an unknown key must be skipped without failing, and the
  // second x raises no duplicate error because x is unknown.
  std::string deep(5000, '[');
  deep += std::string(5000, ']');
  d.extra = R"("x":1,"x":{"a":)" + deep + "},";
  EXPECT_TRUE(read_nesting_input(d.text()));
}

// Built to reach writer edge cases: quotes in a name, a non-integer height, a NaN coordinate, a
// non-ASCII part name, and a summary left at its defaults.
NestingResult sample_result() {
  NestingResult r;
  NestedSheet s;
  s.sheet_instance_id = "S-1";
  s.sheet_definition_id = "S";
  s.sheet_name = "Sheet \"A\"";
  s.width = 1200;
  s.height = 0.5;
  s.material_group = "steel::s235::3";
  s.geometry = fx::rect_geometry(1200, 0.5);
  Placement p = fx::placed("P", 1, "S-1", 0, 0, 10, 0.5);
  // The NaN coordinate is written as null, as the expected text shows.
  p.outer[1].x = NAN;
  s.placements.push_back(p);
  s.placed_part_area = 5;
  s.usable_area = 600;
  s.estimated_leftover_area = 595;
  // 5 / 600 × 100 = 0.8333…, written with 16 significant digits as 0.8333333333333334.
  s.utilization_percent = 5.0 / 600 * 100;
  r.sheets.push_back(s);
  r.unplaced.push_back({"Q", "Q-1", "Qü", UnplacedReason::StockExhausted, "m"});
  r.warnings = {"w"};
  r.solver.status = SolverStatus::TimedOut;
  r.solver.search_time_ms = 1532.418;
  r.solver.evaluated_candidates = 42;
  r.solver.deterministic_seed = 7;
  r.solver.strategies_attempted = 2;
  r.solver.invariants_valid = true;
  return r;
}

TEST(WriteNestingResult, KeyOrderAndNumberForms) {
  // Fixes the key order at every level: whole numbers carry .0, an absent cost is null and ü stays
  // unescaped. The summary is written as stored, so its counts stay zero although a sheet and an
  // unplaced part are present. engine is native_solver, though sample_result never sets it.
  const std::string expected =
      R"({"schemaVersion":1,"sheets":[{"sheetInstanceId":"S-1","sheetDefinitionId":"S","sheetName":"Sheet \"A\"",)"
      R"("width":1200.0,"height":0.5,"materialGroup":"steel::s235::3","cost":null,"isRemnant":false,)"
      R"("geometry":{"outer":[{"x":0.0,"y":0.0},{"x":1200.0,"y":0.0},{"x":1200.0,"y":0.5},{"x":0.0,"y":0.5}],"holes":[]},)"
      R"("placements":[{"partDefinitionId":"P","partInstanceId":"P-1","partName":"Part P","sheetInstanceId":"S-1",)"
      R"("x":0.0,"y":0.0,"rotationDeg":0.0,"mirrored":false,"outer":[{"x":0.0,"y":0.0},{"x":null,"y":0.0},)"
      R"({"x":10.0,"y":0.5},{"x":0.0,"y":0.5}],"holes":[],"bounds":{"minX":0.0,"minY":0.0,"maxX":10.0,"maxY":0.5},)"
      R"("area":5.0,"locked":false,"manuallyEdited":false}],"placedPartArea":5.0,"usableArea":600.0,)"
      R"("estimatedLeftoverArea":595.0,"utilizationPercent":0.8333333333333334}],)"
      R"("unplaced":[{"partDefinitionId":"Q","partInstanceId":"Q-1","partName":"Qü","reason":"stock_exhausted","message":"m"}],)"
      R"("summary":{"sheetsUsed":0,"totalParts":0,"placedParts":0,"unplacedParts":0,"totalSheetArea":0.0,)"
      R"("placedPartArea":0.0,"estimatedLeftoverArea":0.0,"utilizationPercent":0.0,"totalKnownCost":0.0,"unknownCostSheets":0},)"
      R"("warnings":["w"],"solver":{"status":"timed_out","searchTimeMs":1532.418,"evaluatedCandidates":42,)"
      R"("engine":"native_solver","deterministicSeed":7,"strategiesAttempted":2,"invariantsValid":true,"invariantErrors":[]}})";
  EXPECT_EQ(write_nesting_result(sample_result()), expected);
}

TEST(WriteNestingResult, CostAndEmptyLayout) {
  NestingResult r = sample_result();
  // A present cost of zero is written as 0.0, not as the null used for an absent cost.
  r.sheets[0].cost = 0.0;
  EXPECT_NE(write_nesting_result(r).find(R"("cost":0.0,)"), std::string::npos);
  // An empty result still writes every array; its first 45 characters run from schemaVersion
  // through the empty unplaced list.
  const std::string empty = write_nesting_result(NestingResult{});
  EXPECT_EQ(empty.substr(0, 45), R"({"schemaVersion":1,"sheets":[],"unplaced":[],)");
  EXPECT_NE(empty.find(R"("searchTimeMs":0.0,)"), std::string::npos);
}

}  // namespace

namespace {

TEST(WriteNestingResult, SerializationFallbackText) {
  // Unlike write_nesting_result, the fallback writes its zeros as plain integers; it escapes the
  // message's quotes inside the warning and reports status failed with invariants marked invalid.
  const std::string text = nesting_2d_wasm::model::serialization_fallback_text("bad \"thing\"");
  EXPECT_EQ(text,
            R"({"schemaVersion":1,"sheets":[],"unplaced":[],"summary":{"sheetsUsed":0,"totalParts":0,"placedParts":0,)"
            R"("unplacedParts":0,"totalSheetArea":0,"placedPartArea":0,"estimatedLeftoverArea":0,"utilizationPercent":0,)"
            R"("totalKnownCost":0,"unknownCostSheets":0},"warnings":["2D result serialization failed: bad \"thing\""],)"
            R"("solver":{"status":"failed","searchTimeMs":0,"evaluatedCandidates":0,"engine":"native_solver",)"
            R"("deterministicSeed":0,"strategiesAttempted":0,"invariantsValid":false,)"
            R"("invariantErrors":["Result serialization failed."]}})");
}

}  // namespace
