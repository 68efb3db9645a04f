// Square-blank planning around the optimizer, and the miter checks of its results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents.hpp"
#include "trv/material_groups/lib.hpp"

namespace trv::material_groups {
namespace {

using testing::Edit;
using testing::edited;
using testing::outcome;
using testing::parse_json;

// One 6000 bar with 10 trimmed at each end and a kerf of 3; part A is one 500 rail with a 45° left
// end on a profile 40 wide, and B is two square 300 posts, all of one material spec.
constexpr const char* kMitredInput = R"({
  "material": "Steel", "unit": "mm", "groupingVersion": 1, "miterPlanningVersion": 1,
  "options": {"kerf": 3, "trimStart": 10, "trimEnd": 10, "goal": "minimize_waste",
              "allowMixedStockLengths": true},
  "stock": [{"id": "S", "label": "Bar", "length": 6000, "quantity": 1,
             "materialSpec": ["Steel", "S235", "Tube"]}],
  "cuts": [
    {"id": "A", "label": "Rail", "length": 500, "quantity": 1, "materialSpec": ["Steel", "S235", "Tube"],
     "miter": {"leftAngleDeg": 45, "rightAngleDeg": 0, "profileWidth": 40, "lengthBasis": "overall"}},
    {"id": "B", "label": "Post", "length": 300, "quantity": 2, "materialSpec": ["Steel", "S235", "Tube"],
     "miter": {"leftAngleDeg": 0, "rightAngleDeg": 0, "profileWidth": 40, "lengthBasis": "overall"}}
  ]
})";

// What the grouped optimization answers for the prepared input: blanks of 507.243 and 303
// placed kerf-free on one bar, the second B left over.
constexpr const char* kSquareResult = R"({
  "summary": {"stockPiecesUsed": 1, "totalCuts": 2, "totalUnplacedCuts": 1,
              "totalStockLength": 6000.0, "totalCutLength": 810.243, "totalKerfLoss": 0.0,
              "totalTrimLoss": 20.0, "totalWaste": 5169.757, "wastePercent": 86.496},
  "plans": [{
    "stockInstanceId": "S-1", "stockLabel": "Bar", "stockLength": 6000.0, "usableLength": 5980.0,
    "cuts": [
      {"sourceCutId": "A", "label": "Rail", "length": 507.243,
       "materialSpec": {"material": "Steel", "grade": "S235", "profile": "Tube"}},
      {"sourceCutId": "B", "label": "Post", "length": 303.0,
       "materialSpec": {"material": "Steel", "grade": "S235", "profile": "Tube"}}
    ],
    "kerfLoss": 0.0, "trimLoss": 20.0, "waste": 5169.757, "wasteClass": "reusable",
    "stockCost": null, "materialGroupId": "g1", "stockDefinitionId": "S",
    "materialSpec": {"material": "Steel", "grade": "S235", "profile": "Tube"}
  }],
  "unplacedCuts": [{"sourceCutId": "B", "label": "Post", "length": 303.0,
                    "materialSpec": {"material": "Steel", "grade": "S235", "profile": "Tube"}}],
  "warnings": ["Optimizer warning."],
  "scrapStrategy": "material_only", "solverMode": "auto", "solverStatus": "optimal",
  "searchTimeMs": 0, "exploredStates": 1,
  "materialGroups": [{"id": "g1", "summary": {"totalStockLength": 6000.0}},
                     {"id": "g2", "summary": {"totalStockLength": 3000.0}},
                     {"id": "g3"}]
})";

// Expects the member to be present and stored as a double; when it is absent or not a number it
// returns -1 so that the comparison that follows fails too.
double number(const json::Value& owner, std::string_view key) {
  const json::Value* value = owner.get(key);
  EXPECT_TRUE(value && value->is_double()) << key;
  return value && value->is_number() ? *value->as_f64() : -1;
}

const json::Value& at(const json::Value& array, std::size_t index) { return array.as_array()->at(index); }

// Restores a copy of the result, records a failure without stopping, and returns the copy either
// way.
json::Value restored(const json::Value& input, json::Value result) {
  auto outcome_ = miter::restore(input, result);
  EXPECT_TRUE(outcome_) << outcome_.error().message;
  return result;
}

// prepare returns a new document and leaves its argument untouched. Each length becomes its
// consumed length, A 500 + 4.243 + 3 = 507.243 and B 300 + 3 = 303, while kerf becomes the integer
// 0 and the miter data is dropped, so the optimizer places blanks without further kerf.
TEST(MiterPrepare, TurnsMitredRowsIntoSquareBlanks) {
  json::Value input = parse_json(kMitredInput);
  const json::Value original = input;
  auto prepared = miter::prepare(input);
  ASSERT_TRUE(prepared) << prepared.error().message;
  EXPECT_EQ(input, original);

  EXPECT_EQ(prepared->get("miterPlanningVersion"), nullptr);
  const json::Value& kerf = *prepared->get("options")->get("kerf");
  // The type is checked as well: a kerf of 0.0 would fail here.
  EXPECT_EQ(kerf.type(), json::Type::Int);
  EXPECT_EQ(kerf.as_i64(), 0);
  const json::Value& cuts = *prepared->get("cuts");
  EXPECT_EQ(number(at(cuts, 0), "length"), 507.243);
  EXPECT_EQ(number(at(cuts, 1), "length"), 303);
  for (const json::Value& row : *cuts.as_array()) {
    EXPECT_EQ(row.get("miter"), nullptr);
    EXPECT_NE(row.get("materialSpec"), nullptr);
  }
  EXPECT_EQ(*prepared->get("stock"), *input.get("stock"));
  EXPECT_EQ(*prepared->get("groupingVersion"), json::Value(1));
  // The prepared input takes the plain grouped path.
  EXPECT_EQ(outcome(validate_input(*prepared)), "ok");
}

// With kerf 0 there are no allowances, so the lengths are only rounded: 500.0004 becomes 500.
// Negative kerf and oversized lengths are refused before any row is changed, and an empty cut list
// passes.
TEST(MiterPrepare, KerfZeroKeepsRoundedLengthsAndChecksComeFirst) {
  json::Value no_kerf = edited(parse_json(kMitredInput),
                               {{"/options/kerf", "0"}, {"/cuts/0/length", "500.0004"}});
  auto prepared = miter::prepare(no_kerf);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(number(at(*prepared->get("cuts"), 0), "length"), 500);
  EXPECT_EQ(number(at(*prepared->get("cuts"), 1), "length"), 300);

  json::Value input = parse_json(kMitredInput);
  EXPECT_EQ(outcome(miter::prepare(edited(input, {{"/options/kerf", "-1"}}))),
            "Saw kerf cannot be negative.");
  EXPECT_EQ(outcome(miter::prepare(edited(input, {{"/cuts/1/length", "9.3e15"}}))),
            "Miter blank exceeds the supported length range.");
  EXPECT_EQ(outcome(miter::prepare(edited(input, {{"/cuts", "[]"}}))), "ok");
}

// Restores the optimizer's answer to kMitredInput: parts get their overall lengths back with the
// same positions as in the geometry test, plan kerf loss is 4.243 + 3 + 3 = 10.243, and waste
// stays 6000 - 20 - 810.243 = 5169.757.
TEST(MiterRestore, WritesTheWorkedExample) {
  json::Value input = parse_json(kMitredInput);
  json::Value result = restored(input, parse_json(kSquareResult));

  const json::Value& plan = at(*result.get("plans"), 0);
  const json::Value& rail = at(*plan.get("cuts"), 0);
  const json::Value& post = at(*plan.get("cuts"), 1);
  struct Expect {
    const json::Value* part;
    std::string_view key;
    double value;
  };
  const Expect expected[] = {
      {&rail, "length", 500},          {&rail, "blankStart", 10},        {&rail, "startPosition", 14.243},
      {&rail, "endPosition", 514.243}, {&rail, "leftKerf", 4.243},       {&rail, "rightKerf", 0},
      {&rail, "separationKerf", 3},    {&rail, "blankLength", 504.243},  {&rail, "consumedLength", 507.243},
      {&post, "length", 300},          {&post, "blankStart", 517.243},   {&post, "startPosition", 517.243},
      {&post, "endPosition", 817.243}, {&post, "leftKerf", 0},           {&post, "rightKerf", 0},
      {&post, "separationKerf", 3},    {&post, "blankLength", 300},      {&post, "consumedLength", 303},
      {&plan, "kerfLoss", 10.243},     {&plan, "offcutStart", 820.243},  {&plan, "waste", 5169.757},
      {&plan, "stockLength", 6000},    {&plan, "trimLoss", 20},
  };
  for (const Expect& e : expected) EXPECT_EQ(number(*e.part, e.key), e.value) << e.key;
  EXPECT_EQ(*rail.get("miter"), parse_json(R"({"leftAngleDeg":45.0,"rightAngleDeg":0.0,
      "profileWidth":40.0,"lengthBasis":"overall"})"));
  EXPECT_EQ(*rail.get("label"), json::Value("Rail"));
  // The offcut end angle and both miterPlanningVersion members are written as integers, so they
  // print without a decimal point.
  EXPECT_EQ(json::write(*plan.get("offcutEndAngleDeg")), "0");
  EXPECT_EQ(json::write(*plan.get("miterPlanningVersion")), "1");
  EXPECT_EQ(json::write(*result.get("miterPlanningVersion")), "1");
  EXPECT_EQ(*result.get("miterStrategy"), json::Value("independent_square_blanks"));

  const json::Value& summary = *result.get("summary");
  // The waste percent comes from overall part length alone, kerf and trim counting as waste: (6000
  // - 800) / 6000 = 86.667, not the 86.496 the optimizer reported.
  EXPECT_EQ(number(summary, "totalCutLength"), 800);
  EXPECT_EQ(number(summary, "totalKerfLoss"), 10.243);
  EXPECT_EQ(number(summary, "wastePercent"), 86.667);
  EXPECT_EQ(number(summary, "totalWaste"), 5169.757);

  // The unplaced part gets back its overall length and ends, and no positions.
  const json::Value& unplaced = at(*result.get("unplacedCuts"), 0);
  EXPECT_EQ(number(unplaced, "length"), 300);
  EXPECT_NE(unplaced.get("miter"), nullptr);
  EXPECT_EQ(unplaced.get("blankStart"), nullptr);

  // Group g1 takes the plan's totals; g2, which has no plans, gets cut length 0, kerf 0 and 100
  // percent; g3, which had no summary, gets one with 0 percent.
  const json::Value& groups = *result.get("materialGroups");
  EXPECT_EQ(number(*at(groups, 0).get("summary"), "wastePercent"), 86.667);
  EXPECT_EQ(number(*at(groups, 0).get("summary"), "totalCutLength"), 800);
  EXPECT_EQ(number(*at(groups, 1).get("summary"), "totalCutLength"), 0);
  EXPECT_EQ(number(*at(groups, 1).get("summary"), "totalKerfLoss"), 0);
  EXPECT_EQ(number(*at(groups, 1).get("summary"), "wastePercent"), 100);
  EXPECT_EQ(number(*at(groups, 2).get("summary"), "wastePercent"), 0);

  // The optimizer's warnings are kept and the miter warning is added after them.
  const json::Array& warnings = *result.get("warnings")->as_array();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], json::Value("Optimizer warning."));
  EXPECT_EQ(*warnings[1].as_string(), miter::kMiterWarning);

  // What restore writes is exactly what the checks recompute, for both programs.
  EXPECT_EQ(outcome(miter::validate_result(input, result)), "ok");
  EXPECT_EQ(outcome(validate_result(input, result)), "ok");
}

// With trimStart -5 the blanks start at 0, so the rail spans from 4.243. The square result is
// edited to match: only trimEnd's 10 is lost, and waste becomes 6000 - 10 - 810.243 = 5179.757.
TEST(MiterRestore, NegativeTrimIsPlannedAsNoTrim) {
  json::Value input = edited(parse_json(kMitredInput), {{"/options/trimStart", "-5"}});
  json::Value square = edited(parse_json(kSquareResult),
                              {{"/plans/0/trimLoss", "10.0"}, {"/plans/0/waste", "5179.757"}});
  json::Value result = restored(input, square);
  const json::Value& rail = at(*at(*result.get("plans"), 0).get("cuts"), 0);
  EXPECT_EQ(number(rail, "blankStart"), 0);
  EXPECT_EQ(number(rail, "startPosition"), 4.243);
  EXPECT_EQ(outcome(validate_result(input, result)), "ok");
}

// Calls miter::restore directly. A plan replaced by a number reads as "Missing cuts", a part
// replaced by a string as "Missing part identity"; a result with no summary and non-array
// materialGroups still restores.
TEST(MiterRestore, Failures) {
  struct Case {
    std::vector<Edit> input_edits;
    std::vector<Edit> result_edits;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {{{"/cuts", "{}"}}, {}, "Missing cuts"},
      {{{"/options/kerf", std::nullopt}}, {}, "Invalid miter kerf."},
      {{{"/options/trimStart", "\"10\""}}, {}, "Invalid miter trimStart."},
      {{}, {{"/plans", "{}"}}, "Missing plans"},
      {{}, {{"/plans/0/cuts", std::nullopt}}, "Missing cuts"},
      {{}, {{"/plans/0", "7"}}, "Missing cuts"},
      {{}, {{"/plans/0/cuts/1/sourceCutId", std::nullopt}}, "Missing part identity"},
      {{}, {{"/plans/0/cuts/1", "\"B\""}}, "Missing part identity"},
      {{}, {{"/plans/0/cuts/1/sourceCutId", "\"Z\""}}, "Unknown miter part"},
      {{}, {{"/unplacedCuts/0/sourceCutId", "\"Z\""}}, "Unknown miter part"},
      {{{"/cuts/1/miter/lengthBasis", "\"Overall\""}}, {}, "Unsupported miter length basis; use overall tip-to-tip span."},
      {{{"/cuts/1/length", "\"300\""}}, {}, "Invalid miter length."},
      {{}, {{"/unplacedCuts", "null"}}, "Missing unplaced cuts"},
      {{}, {{"/warnings", std::nullopt}}, "Missing warnings"},
      {{}, {{"/summary", std::nullopt}, {"/materialGroups", "5"}}, "ok"},
  };
  json::Value input = parse_json(kMitredInput);
  json::Value result = parse_json(kSquareResult);
  for (const Case& c : cases) {
    const std::vector<Edit>& named = c.input_edits.empty() ? c.result_edits : c.input_edits;
    // Every case carries at least one edit, since its label is taken from named.front().
    json::Value changed = edited(result, c.result_edits);
    EXPECT_EQ(outcome(miter::restore(edited(input, c.input_edits), changed)), c.expected)
        << named.front().path;
  }
}

// restore_totals rounds the kerf loss (10.2434 gives 10.243) and computes wastePercent from
// totalStockLength and cut length; a stock length that is zero, text or missing gives 0, and stock
// with no cuts gives 100.
TEST(MiterRestoreTotals, RecomputesFromTheTotals) {
  struct Case {
    const char* summary;
    double cut_length;
    double waste_percent;
  };
  const Case cases[] = {
      {R"({"totalStockLength":6000.0,"totalWaste":1.5})", 800, 86.667},
      {R"({"totalStockLength":0.0})", 800, 0},
      {R"({"totalStockLength":"6000"})", 800, 0},
      {R"({})", 800, 0},
      {R"({"totalStockLength":3000})", 0, 100},
  };
  for (const Case& c : cases) {
    json::Value summary = parse_json(c.summary);
    miter::restore_totals(*summary.as_object(), c.cut_length, 10.2434);
    EXPECT_EQ(number(summary, "wastePercent"), c.waste_percent) << c.summary;
    EXPECT_EQ(number(summary, "totalCutLength"), c.cut_length) << c.summary;
    EXPECT_EQ(number(summary, "totalKerfLoss"), 10.243) << c.summary;
  }
  // totalWaste and totalStockLength are left as they were.
  json::Value summary = parse_json(R"({"totalStockLength":6000.0,"totalWaste":1.5})");
  miter::restore_totals(*summary.as_object(), 800, 0);
  EXPECT_EQ(*summary.get("totalWaste"), json::Value(1.5));
  EXPECT_EQ(*summary.get("totalStockLength"), json::Value(6000.0));
}

// The miter checks come first: miterPlanningVersion must be the integer 1, grouping must be
// version 1, kerf must be present and non-negative, and part ids must be unique non-empty strings.
// Each row's miter then goes through MiterSpec::read; length 10 with a 45° end on width 40 leaves
// a first face of -30 and is refused.
TEST(MiterValidateInput, MitredInputs) {
  struct Case {
    std::vector<Edit> edits;
    std::string_view expected;
  };
  // The last case shows the order: a duplicate id is reported even though a material spec is also
  // missing.
  const std::vector<Case> cases = {
      {{}, "ok"},
      {{{"/cuts/0/miter", R"([45,0,40,"overall"])"}}, "ok"},
      {{{"/miterPlanningVersion", "1.0"}}, "Unsupported miter planning version."},
      {{{"/groupingVersion", std::nullopt}}, "Miter planning requires material grouping version 1."},
      {{{"/groupingVersion", "2"}}, "Miter planning requires material grouping version 1."},
      {{{"/options/kerf", std::nullopt}}, "Invalid miter kerf."},
      {{{"/options", std::nullopt}}, "Invalid miter kerf."},
      {{{"/options/kerf", "-0.5"}}, "Saw kerf cannot be negative."},
      {{{"/cuts/1/id", "\"A\""}}, "Duplicate miter part identity."},
      {{{"/cuts/0/id", "\"\""}}, "Missing miter part identity"},
      {{{"/cuts/1/id", "2"}}, "Missing miter part identity"},
      {{{"/cuts/1", "[]"}}, "Missing miter part identity"},
      {{{"/cuts/0/miter", std::nullopt}}, "Miter cuts require numeric end angles, profile width and overall length basis."},
      {{{"/cuts/0/miter/leftAngleDeg", "-90"}}, "Miter end angles must lie strictly between -90 and 90 degrees."},
      {{{"/cuts/0/miter/profileWidth", "0"}}, "Angled ends require a positive profile width in the cutting plane."},
      {{{"/cuts/0/length", "10"}}, "Miter end cuts intersect; increase overall length or reduce width/angles."},
      {{{"/cuts/1/length", "9.3e15"}}, "Miter blank exceeds the supported length range."},
      // The miter checks run before the material checks.
      {{{"/cuts/0/materialSpec", std::nullopt}}, "Material, grade and profile must be text."},
      {{{"/cuts/0/materialSpec", std::nullopt}, {"/cuts/1/id", "\"A\""}}, "Duplicate miter part identity."},
  };
  json::Value input = parse_json(kMitredInput);
  for (const Case& c : cases) {
    std::string where = c.edits.empty() ? std::string("base") : c.edits.front().path;
    EXPECT_EQ(outcome(validate_input(edited(input, c.edits))), c.expected) << where;
  }
}

// validate_result recomputes each restored field from the input. The tolerance lies between the
// cases: blankLength 504.24301 and waste 5169.76 fail, while 504.2430005 and 5169.7570015 pass.
// With stockLength 829.243, 829.243 - 20 - 810.243 = -1, so a waste of -1 balances yet is refused
// because the blanks do not fit.
TEST(MiterValidateResult, RestoredResultsMustKeepTheirGeometry) {
  struct Case {
    std::vector<Edit> input_edits;
    std::vector<Edit> result_edits;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {{}, {}, "ok"},
      {{}, {{"/plans/0/cuts/0/blankLength", "504.24301"}}, "Miter blankLength does not match its source geometry."},
      {{}, {{"/plans/0/cuts/0/blankLength", "504.2430005"}}, "ok"},
      {{}, {{"/plans/0/cuts/1/blankStart", "517.244"}}, "Miter blankStart does not match its source geometry."},
      {{}, {{"/plans/0/cuts/0/consumedLength", std::nullopt}}, "Invalid miter consumedLength."},
      {{}, {{"/miterStrategy", std::nullopt}}, "Missing miter planning details."},
      {{}, {{"/miterStrategy", "\"square\""}}, "Missing miter planning details."},
      {{}, {{"/miterPlanningVersion", "1.0"}}, "Missing miter planning details."},
      {{}, {{"/plans", std::nullopt}}, "Missing plans"},
      {{}, {{"/plans/0/cuts", std::nullopt}}, "Missing cuts"},
      {{}, {{"/plans/0/cuts/0/sourceCutId", "1"}}, "Missing part identity"},
      {{}, {{"/plans/0/cuts/0/sourceCutId", "\"Z\""}}, "Unknown miter part"},
      {{}, {{"/plans/0/cuts/0/miter/leftAngleDeg", "44.999"}}, "Result miter geometry does not match its source."},
      {{}, {{"/plans/0/cuts/0/miter", std::nullopt}}, "Miter cuts require numeric end angles, profile width and overall length basis."},
      {{}, {{"/plans/0/cuts/0/length", "500.01"}}, "Miter length does not match its source geometry."},
      {{}, {{"/plans/0/kerfLoss", "0.0"}}, "Miter kerfLoss does not match its source geometry."},
      {{}, {{"/plans/0/offcutStart", std::nullopt}}, "Invalid miter offcutStart."},
      {{}, {{"/plans/0/offcutEndAngleDeg", "0.0"}}, "ok"},
      {{}, {{"/plans/0/offcutEndAngleDeg", "1"}}, "Miter offcutEndAngleDeg does not match its source geometry."},
      {{}, {{"/plans/0/stockLength", std::nullopt}}, "Invalid miter stockLength."},
      {{{"/options/trimEnd", std::nullopt}}, {}, "Invalid miter trimEnd."},
      {{}, {{"/plans/0/trimLoss", "10.0"}}, "Miter trimLoss does not match its source geometry."},
      {{}, {{"/plans/0/waste", "5169.76"}}, "Miter blank allowances exceed stock or break length accounting."},
      {{}, {{"/plans/0/waste", "5169.7570015"}}, "ok"},
      {{}, {{"/plans/0/waste", "-1"}, {"/plans/0/stockLength", "829.243"}}, "Miter blank allowances exceed stock or break length accounting."},
      {{}, {{"/unplacedCuts", std::nullopt}}, "Missing unplaced cuts"},
      {{}, {{"/unplacedCuts/0/miter/profileWidth", "41"}}, "Result miter geometry does not match its source."},
      {{}, {{"/summary", std::nullopt}}, "Invalid miter totalCutLength."},
      {{}, {{"/summary/totalKerfLoss", "10.242"}}, "Miter totalKerfLoss does not match its source geometry."},
      // The input is checked again before its result.
      {{{"/options/kerf", "-3"}}, {}, "Saw kerf cannot be negative."},
      {{{"/miterPlanningVersion", std::nullopt}}, {}, "Unexpected miter result."},
  };
  json::Value input = parse_json(kMitredInput);
  // The base result is produced by restore itself, so the unedited case must pass.
  json::Value result = restored(input, parse_json(kSquareResult));
  for (const Case& c : cases) {
    const std::vector<Edit>& named = c.input_edits.empty() ? c.result_edits : c.input_edits;
    std::string where = named.empty() ? std::string("base") : named.front().path;
    EXPECT_EQ(outcome(validate_result(edited(input, c.input_edits), edited(result, c.result_edits))),
              c.expected)
        << where;
  }
}

}  // namespace
}  // namespace trv::material_groups
