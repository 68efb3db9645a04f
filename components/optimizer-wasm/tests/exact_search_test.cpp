/*
 * Checks the exact search stage against `reference::exact_search` on small random jobs. The two
 * must explore the same number of states, return the same best layout (compared as `describe`
 * text) and give it the same score. Each job is built with `prepare_job` and seeded with
 * `run_greedy_stage`'s placement. Both searches get a start time from `now_ms` and a budget in
 * milliseconds. Two fixed jobs pin the state count when bars are interchangeable and the result
 * when the budget is already spent.
 */
#include "exact_search.hpp"

#include <gtest/gtest.h>

#include <random>

#include "driver.hpp"
#include "exact_search_reference.hpp"
#include "scoring.hpp"
#include "stage_clock.hpp"
#include "test_support.hpp"

namespace optimizer_wasm {
namespace {

using namespace testing;

// "definition-number:cut lengths" of each used piece, in stock order.
std::vector<std::string> describe(const PlacementResult& placement) {
  // Only pieces that report `is_open` are described. They are sorted by stock length, then index,
  // so the text does not depend on the order of `plans`.
  std::vector<const StockPieceInternal*> used;
  for (const auto& p : placement.plans)
    if (p.is_open()) used.push_back(&p);
  std::sort(used.begin(), used.end(), [](auto* a, auto* b) {
    if (a->stock_length != b->stock_length) return a->stock_length < b->stock_length;
    return a->index < b->index;
  });
  std::vector<std::string> out;
  for (const auto* p : used) {
    std::string text = std::to_string(p->index.definition) + "-" + std::to_string(p->index.number) + ":";
    for (const auto& c : p->cuts) text += std::to_string(c.length) + ",";
    text += " used " + std::to_string(p->used_length) + " kerf " + std::to_string(p->kerf_loss);
    out.push_back(text);
  }
  // The unplaced count is appended, so two layouts with the same pieces but different leftovers
  // still compare unequal.
  out.push_back("unplaced " + std::to_string(placement.unplaced.size()));
  return out;
}

TEST(ExactSearch, AgreesStateForStateWithTheStraightforwardSearch) {
  // A fixed seed keeps the 60 rounds reproducible.
  std::mt19937 random(20240611);
  const char* goals[] = {"", "fewest_stock", "minimize_cost"};
  const char* strategies[] = {"material_only", "concentrate_offcuts", "minimize_tiny_scrap", "prefer_exact_bars"};
  int improved = 0;
  // The round number drives the options. The goal cycles with `round % 3`, odd rounds use kerf 3,
  // every fifth round trims 7, and the scrap strategy changes every three rounds.
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::vector<StockItem> stock;
    const int rows = 1 + static_cast<int>(random() % 3);
    for (int r = 0; r < rows; ++r) {
      std::optional<std::int64_t> quantity;
      // One row in four has no quantity, and one in three has no cost, so rows without limits and
      // without prices are both covered.
      if (random() % 4 != 0) quantity = 1 + static_cast<std::int64_t>(random() % 3);
      std::optional<double> cost;
      if (random() % 3 != 0) cost = static_cast<double>(5 + random() % 20);
      stock.push_back(stock_row("S" + std::to_string(r), 800 + 100.0 * (random() % 5), quantity, cost,
                                random() % 2 ? "Bar" : "Tube"));
    }
    std::vector<CutItem> cuts;
    const int kinds = 2 + static_cast<int>(random() % 4);
    for (int k = 0; k < kinds; ++k)
      cuts.push_back(cut_row("C" + std::to_string(k), 150 + 10.0 * (random() % 60), 1 + random() % 3));
    auto input = make_input(stock, cuts, plain_options("optimal", goals[round % 3]));
    input.options.kerf = (round % 2) ? 3 : 0;
    input.options.trim_start = (round % 5 == 0) ? 7 : 0;
    input.options.scrap_strategy = strategies[(round / 3) % 4];
    input.options.reusable_offcut_threshold = 120;
    PreparedJob job = prepare_job(input);
    // Larger jobs are skipped. The assertions below need both searches to finish inside the 60 s
    // budget.
    if (job.cuts.size() > 10 || job.stock_piece_count > 9) continue;

    const PlacementResult start = run_greedy_stage(job);
    const ExactSearchOutcome fast = exact_search(job, start, now_ms(), 60'000);
    const ExactSearchOutcome reference = reference::exact_search(job, start, now_ms(), 60'000);
    // `ASSERT` ends the round when the reference times out, since the explored counts would then
    // not be comparable.
    ASSERT_FALSE(reference.timed_out);
    EXPECT_FALSE(fast.timed_out);
    EXPECT_EQ(fast.explored, reference.explored);
    EXPECT_EQ(describe(fast.best), describe(reference.best));
    const auto score = [&](const PlacementResult& p) {
      return score_placement(p.plans, job.definitions, job.options.reusable_threshold);
    };
    EXPECT_EQ(score(fast.best), score(reference.best));
    // `is_better_score` yields a bool, so `improved` counts the rounds where the exact result
    // strictly beat the greedy start.
    improved += is_better_score(score(fast.best), score(start), job.options);
  }
  EXPECT_GT(improved, 0);  // the table holds jobs the greedy did not solve best
}

TEST(ExactSearch, TriesInterchangeablePiecesOnce) {
  // Ten fresh bars of one row are one candidate: root, the placed piece, and the
  // unplaced branch, which the length bound refuses at once.
  auto input = make_input({stock_row("S", 1000, 10)}, {cut_row("C", 400, 1)}, plain_options("optimal"));
  PreparedJob job = prepare_job(input);
  const PlacementResult start = run_greedy_stage(job);
  EXPECT_EQ(exact_search(job, start, now_ms(), 60'000).explored, 3u);
  EXPECT_EQ(reference::exact_search(job, start, now_ms(), 60'000).explored, 3u);
}

TEST(ExactSearch, ASpentBudgetVisitsNothingAndKeepsTheStart) {
  auto input = make_input({stock_row("S", 1000, 3)}, {cut_row("C", 400, 4), cut_row("L", 2000, 1)},
                          plain_options("optimal"));
  PreparedJob job = prepare_job(input);
  const PlacementResult start = run_greedy_stage(job);
  // The start time lies 50 ms in the past and the budget is 1 ms, so the budget is spent on entry.
  // No state is visited and the start layout comes back unchanged.
  const ExactSearchOutcome outcome = exact_search(job, start, now_ms() - 50, 1);
  EXPECT_TRUE(outcome.timed_out);
  EXPECT_EQ(outcome.explored, 0u);
  EXPECT_EQ(describe(outcome.best), describe(start));

  // With a real budget the search finishes, yet the 2000 cut still cannot be placed.
  const ExactSearchOutcome full = exact_search(job, start, now_ms(), 60'000);
  EXPECT_FALSE(full.timed_out);
  EXPECT_EQ(full.best.unplaced.size(), 1u);  // the 2000 fits no bar
}

}  // namespace
}  // namespace optimizer_wasm
