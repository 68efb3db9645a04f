/*
 * Checks build_result, which turns a placement of expanded cuts on stock pieces into the
 * OptimizeResult document. That document holds plans in stock-row order, lengths back in units,
 * waste classed against the reusable threshold, summary totals and costs, and warnings for
 * unplaced cuts. Most tests build the placement by hand from prepare_job and materialize_stock, so
 * each number can be traced.
 */
#include "result_assembly.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "optimizer_wasm/optimizer.hpp"
#include "test_support.hpp"

namespace optimizer_wasm {
namespace {

using namespace testing;
using ::testing::ElementsAre;

// Collects each plan's stock_instance_id in result order.
std::vector<std::string> plan_ids(const OptimizeResult& result) {
  std::vector<std::string> ids;
  for (const auto& plan : result.plans) ids.push_back(plan.stock_instance_id);
  return ids;
}

TEST(ResultAssembly, PlansFollowStockRowsNotTheOrderPiecesWereOpened) {
  auto input = make_input({stock_row("B", 1000, 1), stock_row("A", 500, 2)}, {cut_row("C", 10, 1)});
  PreparedJob job = prepare_job(input);
  // Stock order is A-1, A-2, B-1; open them in reverse.
  std::vector<StockPieceInternal> pieces = materialize_stock(job.stock);
  PlacementResult placement;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    it->cuts.push_back(job.cuts[0]);
    it->used_length = job.cuts[0].length;
    placement.plans.push_back(*it);
  }
  placement.plans.push_back(StockPieceInternal{});  // an unused piece is never listed
  placement.plans.back().index = {5, 1};
  OptimizeResult result = build_result(placement, job, {"heuristic", 0, 0});
  // Pieces go in reversed and an empty piece is appended. The result must still list B-1 first
  // because B is the first input row, then A's pieces by instance number, and must leave out the
  // piece with no cuts.
  EXPECT_THAT(plan_ids(result), ElementsAre("B-1", "A-1", "A-2"));
}

TEST(ResultAssembly, ClassifiesWasteAndSumsTheSummary) {
  auto input = make_input({stock_row("R", 1000, 1, 12.5, "Reusable"), stock_row("S", 1000, 1, std::nullopt, "Scrap"),
                           stock_row("N", 1000, 1, 2.0, "None")},
                          {cut_row("C1", 500, 1), cut_row("C2", 500.001, 1), cut_row("C3", 1000, 1)});
  input.options.trim_start = 0;
  PreparedJob job = prepare_job(input);
  std::vector<StockPieceInternal> pieces = materialize_stock(job.stock);
  // Cuts in primary order: 1000, 500.001, 500; pieces in stock order: R, S, N.
  PlacementResult placement;
  // Cut i goes to pieces[piece_for_cut[i]]: 1000 to N, 500.001 to S and 500 to R. So R wastes 500,
  // S wastes 499.999 and N wastes nothing.
  const int piece_for_cut[] = {2, 1, 0};
  for (int i = 0; i < 3; ++i) {
    auto& piece = pieces[piece_for_cut[i]];
    piece.cuts.push_back(job.cuts[i]);
    piece.used_length = job.cuts[i].length;
  }
  placement.plans = pieces;
  OptimizeResult result = build_result(placement, job, {"optimal", 7, 9});

  ASSERT_EQ(result.plans.size(), 3u);
  // The default 500-unit threshold is inclusive: R's 500 is reusable while S's 499.999 is scrap. S
  // keeps its label, and its missing cost stays empty.
  EXPECT_EQ(result.plans[0].waste, 500.0);
  EXPECT_EQ(result.plans[0].waste_class, "reusable");
  EXPECT_EQ(result.plans[1].waste, 499.999);
  EXPECT_EQ(result.plans[1].waste_class, "scrap");
  EXPECT_EQ(result.plans[2].waste, 0.0);
  EXPECT_EQ(result.plans[2].waste_class, "none");
  EXPECT_EQ(result.plans[1].stock_label, "Scrap");
  EXPECT_FALSE(result.plans[1].stock_cost.has_value());

  const OptimizeSummary& s = result.summary;
  EXPECT_EQ(s.stock_pieces_used, 3u);
  EXPECT_EQ(s.total_cuts, 3u);
  EXPECT_EQ(s.total_stock_length, 3000.0);
  EXPECT_EQ(s.total_cut_length, 2000.001);
  EXPECT_EQ(s.total_waste, 999.999);
  // 999.999 / 3000 × 100 is 33.3333, reported rounded to three decimals.
  EXPECT_EQ(s.waste_percent, 33.333);
  EXPECT_EQ(s.reusable_offcut_count, 1u);
  EXPECT_EQ(s.reusable_offcut_length, 500.0);
  EXPECT_EQ(s.scrap_count, 1u);
  EXPECT_EQ(s.scrap_length, 499.999);
  EXPECT_EQ(s.waste_bearing_stock_pieces, 2u);
  EXPECT_EQ(s.zero_waste_stock_pieces, 1u);
  // The known cost is 12.5 + 2.0 = 14.5 over two costed pieces, and S counts as unknown.
  EXPECT_EQ(s.total_known_cost, 14.5);
  EXPECT_EQ(s.unknown_cost_stock_pieces, 1u);
  EXPECT_EQ(s.costed_stock_pieces, 2u);
  EXPECT_EQ(result.solver_status, "optimal");
  EXPECT_EQ(result.search_time_ms, 7u);
  EXPECT_EQ(result.explored_states, 9u);
}

TEST(ResultAssembly, WastePercentCountsKerfAndTrimsToo) {
  auto input = make_input({stock_row("S", 1000, 1)}, {cut_row("C", 450, 2)});
  input.options.kerf = 20;
  input.options.trim_start = 30;
  input.options.trim_end = 20;
  OptimizeResult result = optimize_with_progress(input);
  ASSERT_EQ(result.plans.size(), 1u);
  EXPECT_EQ(result.plans[0].usable_length, 950.0);
  EXPECT_EQ(result.plans[0].kerf_loss, 20.0);
  EXPECT_EQ(result.plans[0].trim_loss, 50.0);
  // Trims of 30 + 20 leave 950 usable. Two 450 cuts use 900 plus one 20 kerf, leaving 30 waste,
  // yet waste_percent is (30 + 20 + 50) / 1000 = 10.
  EXPECT_EQ(result.plans[0].waste, 30.0);
  EXPECT_EQ(result.summary.waste_percent, 10.0);
}

TEST(ResultAssembly, ReportsUnplacedPiecesOnce) {
  struct Case {
    std::int64_t quantity;
    const char* warning;
  };
  for (const Case& c : {Case{1, "1 cut piece could not be placed."}, Case{3, "3 cut pieces could not be placed."}}) {
    auto input = make_input({stock_row("S", 1000, 1)}, {cut_row("C", 2000, c.quantity, "Long")});
    PreparedJob job = prepare_job(input);
    PlacementResult placement{{}, job.cuts};
    OptimizeResult result = build_result(placement, job, {"heuristic", 0, 0});
    // Building twice from the same job must not repeat the unplaced warning. The preparation
    // warning comes first, and the count picks singular or plural wording.
    result = build_result(placement, job, {"heuristic", 0, 0});
    EXPECT_THAT(result.warnings, ElementsAre("Long is longer than the largest usable stock length.", c.warning));
    EXPECT_EQ(result.summary.total_unplaced_cuts, static_cast<std::uint64_t>(c.quantity));
    ASSERT_EQ(result.unplaced_cuts.size(), static_cast<std::size_t>(c.quantity));
    EXPECT_EQ(result.unplaced_cuts[0].source_cut_id, "C");
    EXPECT_EQ(result.unplaced_cuts[0].label, "Long");
    EXPECT_EQ(result.unplaced_cuts[0].length, 2000.0);
  }
}

TEST(ResultAssembly, EmptyPlacementGivesZeroSummary) {
  auto input = make_input({stock_row("S", 1000, 1)}, {});
  PreparedJob job = prepare_job(input);
  // With no plans the stock length is zero, and waste_percent must come out as 0 rather than
  // dividing by zero.
  OptimizeResult result = build_result(PlacementResult{}, job, {"not_attempted", 0, 0});
  EXPECT_TRUE(result.plans.empty());
  EXPECT_EQ(result.summary.waste_percent, 0.0);
  EXPECT_EQ(result.summary.total_stock_length, 0.0);
  EXPECT_EQ(result.summary.stock_pieces_used, 0u);
}

}  // namespace
}  // namespace optimizer_wasm
