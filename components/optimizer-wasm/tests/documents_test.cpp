/*
 * Checks the JSON boundary of the optimizer: optimize_cut_plan from input text to result text,
 * read_optimize_input on its own, and the number forms of write_optimize_result. Results are
 * compared as exact strings, so field order, number forms and error texts with line and column all
 * matter. Input that cannot be read, or that asks for too many pieces, answers with a fixed error
 * document. That document has a zeroed summary, no plans, one warning and status "not_attempted".
 */
#include "optimizer_wasm/documents.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "optimizer_wasm/optimizer.hpp"
#include "trv/common/json.hpp"

namespace optimizer_wasm {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Holds every summary field at zero, in the writer's order. Lengths and costs print as 0.0 and
// counts as 0.
const std::string kZeroSummary =
    R"({"stockPiecesUsed":0,"totalCuts":0,"totalUnplacedCuts":0,"totalStockLength":0.0,"totalCutLength":0.0,)"
    R"("totalKerfLoss":0.0,"totalTrimLoss":0.0,"totalWaste":0.0,"wastePercent":0.0,"reusableOffcutCount":0,)"
    R"("reusableOffcutLength":0.0,"scrapCount":0,"scrapLength":0.0,"wasteBearingStockPieces":0,)"
    R"("zeroWasteStockPieces":0,"totalKnownCost":0.0,"unknownCostStockPieces":0,"costedStockPieces":0})";

// The warning goes through trv::json::write, so its quoting matches the writer. The mode is "auto"
// even for inputs that asked for "fast".
std::string error_document(const std::string& warning) {
  return R"({"summary":)" + kZeroSummary + R"(,"plans":[],"unplacedCuts":[],"warnings":[)" + trv::json::write(warning) +
         R"(],"scrapStrategy":"material_only","solverMode":"auto","solverStatus":"not_attempted",)"
         R"("searchTimeMs":0,"exploredStates":0})";
}

// Wraps stock, cuts and options texts into one input document. The expected error columns below
// count characters of exactly this layout, so changing it shifts them.
std::string document(const std::string& stock, const std::string& cuts, const std::string& options) {
  return R"({"material":"Steel","unit":"mm","stock":[)" + stock + R"(],"cuts":[)" + cuts + R"(],"options":)" + options +
         "}";
}

// No kerf, no trims and fast mode, so results come from the greedy stage alone with no search
// time.
const std::string kFastOptions =
    R"({"kerf":0,"trimStart":0,"trimEnd":0,"goal":"minimize_waste","allowMixedStockLengths":true,"solverMode":"fast"})";

TEST(Documents, UnreadableInputAnswersWithTheErrorResult) {
  struct Case {
    std::string input;
    std::string warning;
  };
  // Each message carries the parser's own wording with line and column. The cases cover plain
  // text, a missing goal, a float quantity where an integer is expected, a negative time limit,
  // and a stock array of four elements where five are required.
  const std::vector<Case> cases = {
      {"not json", "Invalid optimizer input JSON: expected ident at line 1 column 2"},
      {document("", "", R"({"kerf":0,"trimStart":0,"trimEnd":0,"allowMixedStockLengths":true})"),
       "Invalid optimizer input JSON: missing field `goal` at line 1 column 129"},
      {document("", R"({"id":"C","label":"C","length":5,"quantity":2.0})", kFastOptions),
       "Invalid optimizer input JSON: invalid type: floating point `2.0`, expected i64 at line 1 column 98"},
      {document("", "", R"({"kerf":0,"trimStart":0,"trimEnd":0,"goal":"g","allowMixedStockLengths":true,"timeLimitMs":-5})"),
       "Invalid optimizer input JSON: invalid value: integer `-5`, expected u64 at line 1 column 156"},
      {document(R"(["S","Bar",6000,1])", "", kFastOptions),
       "Invalid optimizer input JSON: invalid length 4, expected struct StockItem with 5 elements at line 1 column 59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(optimize_cut_plan(c.input), error_document(c.warning));
  }
}

TEST(Documents, AJobAboveTheCutPieceLimitAnswersWithTheErrorResult) {
  // Refused before any piece is made: a quadrillion pieces once ran out of memory.
  const std::string input = document(R"({"id":"S","label":"Bar","length":6000,"quantity":1})",
                                     R"({"id":"C","label":"C","length":5,"quantity":1000000000000000})", kFastOptions);
  // A requested count of 1e15 is above the limit of 1000000 pieces named in the message.
  EXPECT_EQ(optimize_cut_plan(input),
            error_document("Linear cutting input is too large: more than 1000000 cut pieces were requested."));
}

TEST(Documents, WritesTheResultInItsDeclaredOrderAndNumberForms) {
  const std::string input = document(
      R"({"id":"A","label":"Bar","length":3000,"quantity":2,"cost":null,"materialSpec":{"grade":"S235","x":[1,{}]}})",
      R"({"id":"C1","label":"Long","length":1234.567,"quantity":2,"priority":null},["C2","",1500,1,null])",
      kFastOptions);
  // Both bars are 3000 long. C2 (1500) and one C1 (1234.567) fill A-1, leaving 265.433 as scrap;
  // the other C1 leaves 1765.433, which counts as reusable. Cut length is 2 × 1234.567 + 1500 =
  // 3969.134, waste is 6000 − 3969.134 = 2030.866, and 2030.866 / 6000 = 33.8477… is written as
  // 33.848. C2's empty label becomes "Cut 2", a null cost gives stockCost null, and materialSpec
  // is not echoed.
  const std::string expected =
      R"({"summary":{"stockPiecesUsed":2,"totalCuts":3,"totalUnplacedCuts":0,"totalStockLength":6000.0,)"
      R"("totalCutLength":3969.134,"totalKerfLoss":0.0,"totalTrimLoss":0.0,"totalWaste":2030.866,)"
      R"("wastePercent":33.848,"reusableOffcutCount":1,"reusableOffcutLength":1765.433,"scrapCount":1,)"
      R"("scrapLength":265.433,"wasteBearingStockPieces":2,"zeroWasteStockPieces":0,"totalKnownCost":0.0,)"
      R"("unknownCostStockPieces":2,"costedStockPieces":0},"plans":[)"
      R"({"stockInstanceId":"A-1","stockLabel":"Bar","stockLength":3000.0,"usableLength":3000.0,"cuts":[)"
      R"({"sourceCutId":"C2","label":"Cut 2","length":1500.0},{"sourceCutId":"C1","label":"Long","length":1234.567}],)"
      R"("kerfLoss":0.0,"trimLoss":0.0,"waste":265.433,"wasteClass":"scrap","stockCost":null},)"
      R"({"stockInstanceId":"A-2","stockLabel":"Bar","stockLength":3000.0,"usableLength":3000.0,"cuts":[)"
      R"({"sourceCutId":"C1","label":"Long","length":1234.567}],)"
      R"("kerfLoss":0.0,"trimLoss":0.0,"waste":1765.433,"wasteClass":"reusable","stockCost":null}],)"
      R"("unplacedCuts":[],"warnings":[],"scrapStrategy":"material_only","solverMode":"fast",)"
      R"("solverStatus":"heuristic","searchTimeMs":0,"exploredStates":0})";
  EXPECT_EQ(optimize_cut_plan(input), expected);
}

TEST(Documents, ReadsOptionalValuesAndTheArrayForms) {
  // The array options go by position. Kerf 1.5 comes first, and reuse_offcuts, the threshold and
  // the time limit come from the seventh, eighth and tenth entries. A null quantity and a missing
  // cost both read as no value.
  auto input = read_optimize_input(document(
      R"({"id":"S","label":"Bar","length":6000,"quantity":null})", R"(["C","Part",100,3,7])",
      R"([1.5,0,0,"fewest_stock",false,null,true,250.5,"optimal",0])"));
  ASSERT_TRUE(input.has_value()) << input.error();
  EXPECT_FALSE(input->stock[0].quantity.has_value());
  EXPECT_FALSE(input->stock[0].cost.has_value());
  EXPECT_EQ(input->cuts[0].priority, 7);
  EXPECT_EQ(input->options.kerf, 1.5);
  EXPECT_EQ(input->options.reuse_offcuts, true);
  EXPECT_EQ(input->options.reusable_offcut_threshold, 250.5);
  EXPECT_EQ(input->options.time_limit_ms, 0u);

  // A cut array has five entries, so a sixth makes the read fail with the usual prefix.
  auto too_long = read_optimize_input(document("", R"(["C","Part",100,3,7,8])", kFastOptions));
  ASSERT_FALSE(too_long.has_value());
  EXPECT_THAT(too_long.error(), StartsWith("Invalid optimizer input JSON: "));
}

TEST(Documents, UnlimitedStockReadFromNullIsCapped) {
  // A null quantity stands for unlimited bars. The run caps it and reports this in one warning
  // naming the label and the cap.
  const std::string result = optimize_cut_plan(document(R"({"id":"S","label":"Bar","length":6000,"quantity":null})",
                                                        R"({"id":"C","label":"Part","length":1000,"quantity":10})",
                                                        kFastOptions));
  EXPECT_THAT(result, HasSubstr(R"("warnings":["Bar quantity is unlimited for this run and was capped at 4."])"));
}

TEST(Documents, NumbersAreWrittenInTheirJsonForms) {
  // Finite numbers print in short form with at least one decimal, so 1500 becomes 1500.0. Infinity
  // has no JSON form and is written as null.
  OptimizeResult result = error_result("x");
  result.summary.total_stock_length = 1234.567;
  result.summary.total_cut_length = 1500.0;
  result.summary.total_known_cost = std::numeric_limits<double>::infinity();
  const std::string text = write_optimize_result(result);
  EXPECT_THAT(text, HasSubstr(R"("totalStockLength":1234.567,"totalCutLength":1500.0,)"));
  EXPECT_THAT(text, HasSubstr(R"("totalKnownCost":null,)"));
}

}  // namespace
}  // namespace optimizer_wasm
