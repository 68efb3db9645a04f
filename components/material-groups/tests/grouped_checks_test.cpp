// validate_input and validate_result of plain (unmitred) inputs, grouped and not.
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

// Grouped input: stock S offers two 6000 bars of steel S235 and T one 3000 bar of 40x40 aluminium
// without a quantity; parts A (two of 1000, steel) and B (one of 500.0004, aluminium). Specs
// appear in both the object and the array form.
constexpr const char* kInput = R"({
  "material": "Steel", "unit": "mm", "groupingVersion": 1,
  "options": {"kerf": 3, "trimStart": 0, "trimEnd": 0},
  "stock": [
    {"id": "S", "length": 6000, "quantity": 2,
     "materialSpec": {"material": "Steel", "grade": "S235", "profile": ""}},
    {"id": "T", "length": 3000, "materialSpec": ["Alu", "", "40x40"]}
  ],
  "cuts": [
    {"id": "A", "length": 1000, "quantity": 2,
     "materialSpec": {"material": "Steel", "grade": "S235", "profile": ""}},
    {"id": "B", "length": 500.0004, "quantity": 1, "materialSpec": ["Alu", "", "40x40"]}
  ]
})";

// Keys, not texts, are compared: case and blanks on the result's material specs do not matter.
constexpr const char* kResult = R"({
  "plans": [
    {"stockDefinitionId": "S", "stockLength": 6000.0,
     "materialSpec": {"material": " steel", "grade": "s235", "profile": ""},
     "cuts": [
       {"sourceCutId": "A", "length": 1000.0, "materialSpec": ["Steel", "S235", ""]},
       {"sourceCutId": "A", "length": 1000.0, "materialSpec": ["STEEL", "S235", ""]}
     ]},
    {"stockDefinitionId": "T", "stockLength": 3000.0,
     "materialSpec": ["Alu", "", "40x40"], "cuts": []}
  ],
  "unplacedCuts": [{"sourceCutId": "B", "length": 500.0, "materialSpec": ["alu", "", "40X40"]}],
  "warnings": []
})";

// Shared expected messages and replacement values; kSteelS355 differs from the fixtures' steel
// only in grade, so its key matches no source row.
constexpr std::string_view kNotText = "Material, grade and profile must be text.";
constexpr std::string_view kMixed = "A result mixes incompatible materials, grades or profiles.";
constexpr std::string_view kAccounting = "The result did not account for every instance of each part.";
constexpr std::string_view kSteelS355 = R"({"material":"Steel","grade":"S355","profile":""})";
constexpr std::string_view kAlu = R"(["Alu","","40x40"])";

// Each case edits a fresh copy of kInput and compares the single outcome string of validate_input.
TEST(ValidateInput, PlainAndGroupedInputs) {
  struct Case {
    std::vector<Edit> edits;
    std::string_view expected;
  };
  // groupingVersion must be the integer 1: 2, 1.0 and the string "1" are all refused, while an
  // absent or null version turns grouping off so material specs are not read at all. An empty cuts
  // array passes, but cuts given as an object fail.
  const std::vector<Case> cases = {
      {{}, "ok"},
      // Not grouped: rows need no material spec.
      {{{"/groupingVersion", std::nullopt}, {"/cuts/0/materialSpec", std::nullopt}}, "ok"},
      {{{"/groupingVersion", "null"}, {"/stock/0/materialSpec", "7"}}, "ok"},
      {{{"/groupingVersion", "2"}}, "Unsupported material grouping version."},
      {{{"/groupingVersion", "1.0"}}, "Unsupported material grouping version."},
      {{{"/groupingVersion", "\"1\""}}, "Unsupported material grouping version."},
      {{{"/stock/1/materialSpec", std::nullopt}}, kNotText},
      {{{"/cuts/1/materialSpec", R"(["Alu",""])"}}, kNotText},
      {{{"/cuts/1", "5"}}, kNotText},
      {{{"/stock/0/materialSpec/material", "\" \""}}, "Choose a material or a task material default."},
      {{{"/stock", std::nullopt}}, "Missing input rows"},
      {{{"/cuts", "[]"}}, "ok"},
      // The miter checks come first and also hold for inputs without miter planning.
      {{{"/cuts", "{}"}}, "Missing cut rows"},
      {{{"/miterPlanningVersion", "2"}}, "Unsupported miter planning version."},
      {{{"/miterPlanningVersion", "null"}}, "ok"},
      {{{"/cuts/0/miter", R"([0,0,0,"overall"])"}}, "Miter metadata requires miter planning to be enabled."},
      {{{"/cuts/0/miter", "null"}}, "ok"},
      {{{"/cuts/0/miter", "5"}, {"/groupingVersion", "2"}}, "Miter metadata requires miter planning to be enabled."},
  };
  // Parsed once; edited takes its document by value, so every case starts from the unchanged
  // fixture.
  json::Value input = parse_json(kInput);
  for (const Case& c : cases) {
    // Failures are labelled by the first edited path, or "base" for the unedited case.
    std::string where = c.edits.empty() ? std::string("base") : c.edits.front().path;
    EXPECT_EQ(outcome(validate_input(edited(input, c.edits))), c.expected) << where;
  }
  // A document without cuts fails the same way whether it is an empty object or not an object at
  // all.
  EXPECT_EQ(outcome(validate_input(parse_json("{}"))), "Missing cut rows");
  EXPECT_EQ(outcome(validate_input(parse_json("[]"))), "Missing cut rows");
}

// Each case may edit the input, the result, or both, and compares the outcome of validate_result.
TEST(ValidateResult, GroupedResults) {
  struct Case {
    std::vector<Edit> input_edits;
    std::vector<Edit> result_edits;
    std::string_view expected;
  };
  // Lengths are compared with the source rounded to three places: a result stock length of
  // 6000.0004 fails while 6000.0000005 passes, and a source of 5999.9996 rounds to 6000 and
  // matches. The unplaced B carries 500.0 for its source 500.0004, so writing the raw 500.0004
  // fails. Part quantities must be non-negative integers and are required; a stock quantity of 0
  // is exceeded by the one steel plan, while a missing or negative stock quantity passes here.
  const std::vector<Case> cases = {
      {{}, {}, "ok"},
      {{}, {{"/plans", std::nullopt}}, "Missing plans"},
      {{{"/cuts", "{}"}}, {}, "Missing cuts"},
      {{{"/stock", std::nullopt}}, {}, "Missing stock"},
      {{}, {{"/plans/0/stockDefinitionId", std::nullopt}}, "Missing stock definition"},
      {{}, {{"/plans/0/stockDefinitionId", "\"s\""}}, "Unknown stock definition"},
      {{}, {{"/plans/0/materialSpec", std::string(kSteelS355)}}, "Result stock material does not match its source."},
      {{}, {{"/plans/0/materialSpec", std::nullopt}}, kNotText},
      {{{"/stock/0/materialSpec", "null"}}, {}, kNotText},
      {{}, {{"/plans/0/stockLength", "\"6000\""}}, "Invalid stock length"},
      {{{"/stock/0/length", "null"}}, {}, "Invalid source stock length"},
      {{}, {{"/plans/0/stockLength", "6000.0004"}}, "Result stock length does not match its source."},
      {{}, {{"/plans/0/stockLength", "6000.0000005"}}, "ok"},
      {{{"/stock/0/length", "5999.9996"}}, {}, "ok"},
      {{}, {{"/plans/0/cuts", std::nullopt}}, "Missing placed parts"},
      {{}, {{"/plans/0/cuts/1/sourceCutId", "3"}}, "Missing source part"},
      {{}, {{"/plans/0/cuts/1/sourceCutId", "\"a\""}}, "Unknown source part"},
      {{}, {{"/plans/0/cuts/1/sourceCutId", "\"B\""}}, kMixed},
      {{}, {{"/plans/0/cuts/1/materialSpec", std::string(kSteelS355)}}, kMixed},
      {{}, {{"/unplacedCuts/0/materialSpec", std::string(kSteelS355)}}, kMixed},
      // The part's own material spec is read even when its source matches the plan.
      {{}, {{"/plans/0/cuts/0/materialSpec", std::nullopt}}, kNotText},
      {{}, {{"/plans/0/cuts/0/length", "null"}}, "Invalid cut length"},
      {{{"/cuts/0/length", "\"1000\""}}, {}, "Invalid source length"},
      {{}, {{"/plans/0/cuts/0/length", "1000.002"}}, "Result part length does not match its source."},
      {{}, {{"/unplacedCuts/0/length", "500.0004"}}, "Result part length does not match its source."},
      {{}, {{"/unplacedCuts", "{}"}}, "Missing unplaced parts"},
      {{}, {{"/unplacedCuts", "[]"}}, kAccounting},
      {{{"/cuts/0/quantity", "3"}}, {}, kAccounting},
      {{{"/cuts/0/quantity", "2.0"}}, {}, "Invalid part quantity"},
      {{{"/cuts/0/quantity", "-2"}}, {}, "Invalid part quantity"},
      {{{"/cuts/0/quantity", std::nullopt}}, {}, "Invalid part quantity"},
      {{{"/stock/0/quantity", "0"}}, {}, "The result exceeds available compatible stock."},
      {{{"/stock/0/quantity", std::nullopt}}, {}, "ok"},
      {{{"/stock/0/quantity", "-1"}}, {}, "ok"},
      // A repeated id: the later row is the one results are matched to.
      {{{"/cuts/0/quantity", "7"}, {"/cuts/1/id", "\"A\""}}, {}, kMixed},
      // Without grouping only the miter checks apply.
      {{{"/groupingVersion", std::nullopt}}, {{"/plans", "5"}}, "ok"},
      {{{"/groupingVersion", std::nullopt}}, {{"/miterPlanningVersion", "1"}}, "Unexpected miter result."},
      {{{"/groupingVersion", std::nullopt}}, {{"/miterPlanningVersion", "1.0"}}, "ok"},
  };
  // Both fixtures are parsed once and copied by edited for each case.
  json::Value input = parse_json(kInput);
  json::Value result = parse_json(kResult);
  for (const Case& c : cases) {
    // Input edits name the case when there are any, otherwise the first result edit does.
    const std::vector<Edit>& named = c.input_edits.empty() ? c.result_edits : c.input_edits;
    std::string where = named.empty() ? std::string("base") : named.front().path;
    EXPECT_EQ(outcome(validate_result(edited(input, c.input_edits), edited(result, c.result_edits))),
              c.expected)
        << where;
  }
}

// Copies the steel plan with its parts removed: two plans on row S, which offers two bars, pass,
// and a third fails, so a plan counts as one stock use even with no parts on it.
TEST(ValidateResult, CountsStockUsesAndEveryPartInstance) {
  json::Value input = parse_json(kInput);
  json::Value result = parse_json(kResult);
  json::Value steel_plan = (*result.get("plans")->as_array())[0];
  steel_plan.get("cuts")->as_array()->clear();
  result.get("plans")->as_array()->push_back(steel_plan);
  EXPECT_EQ(outcome(validate_result(input, result)), "ok");  // two plans on a row of two
  result.get("plans")->as_array()->push_back(steel_plan);
  EXPECT_EQ(outcome(validate_result(input, result)), "The result exceeds available compatible stock.");

  // No plans and no unplaced parts account only for rows that want nothing.
  json::Value empty = parse_json(R"({"plans":[],"unplacedCuts":[]})");
  // With A and B wanted, an empty result leaves instances unaccounted for; once both quantities
  // are 0 the same empty result passes.
  EXPECT_EQ(outcome(validate_result(input, empty)), kAccounting);
  json::Value nothing_wanted =
      edited(input, {{"/cuts/0/quantity", "0"}, {"/cuts/1/quantity", "0"}});
  EXPECT_EQ(outcome(validate_result(nothing_wanted, empty)), "ok");
}

}  // namespace
}  // namespace trv::material_groups
