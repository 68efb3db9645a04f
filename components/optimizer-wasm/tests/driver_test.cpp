/*
 * Runs whole jobs through optimize_with_progress, and the greedy stage alone, checking the status,
 * warnings, search counters and bar counts the driver reports. Several jobs are bounded by a
 * millisecond budget. Where time decides the outcome, the expectation accepts either status and
 * ties it to explored_states. Generated zero-waste jobs supply a known optimum, and no plan from
 * any stage can use fewer bars than that.
 */
#include "driver.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "optimizer_wasm/optimizer.hpp"
#include "test_support.hpp"
#include "zero_waste_jobs.hpp"

namespace optimizer_wasm {
namespace {

using namespace testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// These are the exact texts the driver raises when it skips exact search in auto mode and when a
// job is over the safety limit. The tests match them whole.
const char* const kAutoSkip =
    "Exact search was skipped in Auto mode because this job is large; Fast mode result is shown.";
const char* const kSafetyLimit = "Exact search was not attempted because this job exceeds the browser safety limit.";

TEST(Driver, JobsWithoutCutsOrStockAreNotAttempted) {
  // Stock with no cuts runs no stage, and reports zero time and zero states.
  OptimizeResult result = optimize_with_progress(make_input({stock_row("S", 6000, 2)}, {}, plain_options("optimal")));
  EXPECT_EQ(result.solver_status, "not_attempted");
  EXPECT_THAT(result.warnings, ElementsAre("No valid cuts were provided."));
  EXPECT_EQ(result.search_time_ms, 0u);
  EXPECT_EQ(result.explored_states, 0u);

  // Trims of 10 and 15 leave row A, 20 long, with no usable length. With mixed lengths not
  // allowed, the run is not attempted, makes no plans and leaves both pieces unplaced.
  auto input = make_input({stock_row("A", 20, 1), stock_row("B", 6000, 1)}, {cut_row("C", 100, 2)},
                          plain_options("optimal"));
  input.options.allow_mixed_stock_lengths = false;
  input.options.trim_start = 10;
  input.options.trim_end = 15;
  result = optimize_with_progress(input);
  EXPECT_EQ(result.solver_status, "not_attempted");
  EXPECT_TRUE(result.plans.empty());
  EXPECT_EQ(result.summary.total_unplaced_cuts, 2u);
}

TEST(Driver, FastModeIsHeuristicWithoutSearch) {
  // Three pieces of 2500 on 6000 bars fit two to a bar (5000), so two bars are used. Instance ids
  // are the row id plus a number counted from 1.
  OptimizeResult result =
      optimize_with_progress(make_input({stock_row("A", 6000, 2)}, {cut_row("C", 2500, 3)}, plain_options("fast")));
  EXPECT_EQ(result.solver_mode, "fast");
  EXPECT_EQ(result.solver_status, "heuristic");
  EXPECT_EQ(result.search_time_ms, 0u);
  EXPECT_EQ(result.explored_states, 0u);
  EXPECT_TRUE(result.warnings.empty());
  ASSERT_EQ(result.plans.size(), 2u);
  EXPECT_EQ(result.plans[0].stock_instance_id, "A-1");
  EXPECT_EQ(result.plans[1].stock_instance_id, "A-2");
}

TEST(Driver, SizeLimitsOfTheExactStageWarn) {
  // Goal "minimize_cost" runs no pattern stage, so nothing is explored before the exact decision.
  auto auto_job = make_input({stock_row("S", 6000, std::nullopt)}, {cut_row("C", 100, 29)},
                             plain_options("auto", "minimize_cost"));
  // 29 pieces trip the auto skip and leave the status at heuristic.
  OptimizeResult result = optimize_with_progress(auto_job);
  EXPECT_THAT(result.warnings, Contains(kAutoSkip));
  EXPECT_EQ(result.solver_status, "heuristic");

  auto optimal_job = make_input({stock_row("S", 6000, std::nullopt)}, {cut_row("C", 100, 501)},
                                plain_options("optimal", "minimize_cost"));
  // 501 pieces in optimal mode exceed the safety limit. This gives not_attempted and no auto-skip
  // warning.
  result = optimize_with_progress(optimal_job);
  EXPECT_THAT(result.warnings, Contains(kSafetyLimit));
  EXPECT_THAT(result.warnings, Not(Contains(kAutoSkip)));
  EXPECT_EQ(result.solver_status, "not_attempted");

  // Stock pieces count too, by their stated number.
  auto many_bars = make_input({stock_row("S", 6000, 19)}, {cut_row("C", 100, 2)}, plain_options("auto", "minimize_cost"));
  EXPECT_THAT(optimize_with_progress(many_bars).warnings, Contains(kAutoSkip));
}

TEST(Driver, GreedyStagePicksTheBestOfItsPasses) {
  // Primary order best fit puts 600+400 and 500+500 on two bars of 1000 exactly;
  // shortest-first alone would need three bars. Whatever pass wins, two bars suffice.
  auto input = make_input({stock_row("S", 1000, 5)},
                          {cut_row("A", 600, 1), cut_row("B", 500, 2), cut_row("C", 400, 1)});
  PreparedJob job = prepare_job(input);
  // The pairs 600+400 and 500+500 fill two 1000 bars exactly, and the expectation holds whichever
  // pass wins.
  PlacementResult best = run_greedy_stage(job);
  EXPECT_TRUE(best.complete());
  std::size_t used = 0;
  for (const auto& p : best.plans) used += p.is_open();
  EXPECT_EQ(used, 2u);
}

TEST(Driver, AStatedBillionBarsCostsNoMoreThanAFew) {
  // Seven 2500 pieces at two per 6000 bar need four bars. The plans end at S-4, so stated bars
  // beyond those used are not written out.
  auto input = make_input({stock_row("S", 6000, 1'000'000'000)}, {cut_row("C", 2500, 7)}, plain_options("optimal"));
  OptimizeResult result = optimize_with_progress(input);
  EXPECT_EQ(result.summary.stock_pieces_used, 4u);
  EXPECT_EQ(result.summary.total_cuts, 7u);
  EXPECT_EQ(result.plans.back().stock_instance_id, "S-4");
}

TEST(Driver, LengthsNearTheFixedPointLimitDoNotOverflow) {
  // Two 4.0e15 pieces fit a 9.2e15 bar, so six pieces take three bars: 2.76e16 of stock and 2.4e16
  // of cuts. At 1000 steps per unit a bar is already 9.2e18 steps, and the totals go past that,
  // yet they must come out exact.
  auto input = make_input({stock_row("S", 9.2e15, 5)}, {cut_row("C", 4.0e15, 6)}, plain_options("fast"));
  OptimizeResult result = optimize_with_progress(input);
  EXPECT_EQ(result.summary.stock_pieces_used, 3u);
  EXPECT_EQ(result.summary.total_stock_length, 2.76e16);
  EXPECT_EQ(result.summary.total_cut_length, 2.4e16);
}

std::size_t used_bars(const PlacementResult& placement) {
  // Counts the plans whose bar is open.
  std::size_t used = 0;
  for (const auto& p : placement.plans) used += p.is_open();
  return used;
}

TEST(Driver, ProofSettlesAPlacementNoSmallerStockCouldHold) {
  // One 6000 bar cannot hold 7500 of cuts, so two bars is the least possible. The status is
  // optimal with no search time and no states, so it is settled before any search stage runs.
  auto input = make_input({stock_row("S", 6000, 5)}, {cut_row("C", 2500, 3)}, plain_options("optimal"));
  OptimizeResult result = optimize_with_progress(input);
  EXPECT_EQ(result.solver_status, "optimal");
  EXPECT_EQ(result.search_time_ms, 0u);
  EXPECT_EQ(result.explored_states, 0u);
  EXPECT_EQ(result.summary.stock_pieces_used, 2u);

  // Under "fewest_stock" the proof settles nothing; the searches run instead.
  input.options.goal = "fewest_stock";
  // Under fewest_stock the same job runs the searches, explores states, and still ends on two
  // bars.
  result = optimize_with_progress(input);
  EXPECT_GT(result.explored_states, 0u);
  EXPECT_EQ(result.summary.stock_pieces_used, 2u);
}

TEST(Driver, SearchStagesImproveOnTheGreedy) {
  // 5,5,4,4,3,3,3,3 on bars of 10: every greedy pass needs four bars, three suffice.
  for (const char* goal : {"", "fewest_stock", "minimize_cost"}) {
    SCOPED_TRACE(goal);
    // Pieces 5,5,4,4,3,3,3,3 total 30 on bars of 10. Three bars hold them with no waste (5+5,
    // 4+3+3, 4+3+3) while the greedy needs four. Every goal, including the empty one, must reach
    // three bars with status optimal.
    auto input = make_input({stock_row("S", 10, 6, 1.0)},
                            {cut_row("A", 5, 2), cut_row("B", 4, 2), cut_row("C", 3, 4)}, plain_options("auto", goal));
    PreparedJob job = prepare_job(input);
    EXPECT_EQ(used_bars(run_greedy_stage(job)), 4u);
    OptimizeResult result = optimize_with_progress(input);
    EXPECT_EQ(result.summary.stock_pieces_used, 3u);
    EXPECT_EQ(result.summary.total_waste, 0.0);
    EXPECT_EQ(result.solver_status, "optimal");
    EXPECT_GT(result.explored_states, 0u);
  }
}

TEST(Driver, LargeJobsSkipTheExactStageWithTheirStatus) {
  auto input = make_input({stock_row("S", 6000, std::nullopt)}, {cut_row("C", 1000, 20), cut_row("D", 700, 9)},
                          plain_options("auto"));
  input.options.time_limit_ms = 300;
  // The budget is 300 ms, and whether a search stage explored anything decides between heuristic
  // and best_found.
  OptimizeResult result = optimize_with_progress(input);
  EXPECT_THAT(result.warnings, Contains(kAutoSkip));
  EXPECT_EQ(result.solver_status, result.explored_states == 0 ? "heuristic" : "best_found");

  // Seven stock lengths leave the proof and the close-fit stage out.
  input.options.solver_mode = "optimal";
  input.stock.clear();
  for (int i = 0; i < 7; ++i) input.stock.push_back(stock_row("S" + std::to_string(i), 6000 + 70.0 * i, std::nullopt));
  input.cuts = {cut_row("C", 1130, 300), cut_row("D", 770, 201)};
  input.options.time_limit_ms = 50;
  // 501 pieces over seven stock lengths exceed the safety limit. With 50 ms the status again
  // follows explored_states.
  result = optimize_with_progress(input);
  EXPECT_THAT(result.warnings, Contains(kSafetyLimit));
  EXPECT_EQ(result.solver_status, result.explored_states == 0 ? "not_attempted" : "best_found");
}

TEST(Driver, ExactStageStoppedByItsBudgetSaysSo) {
  std::vector<CutItem> cuts;
  for (int i = 0; i < 25; ++i) cuts.push_back(cut_row("C" + std::to_string(i), 1000 + 83.0 * i, 1));
  auto input = make_input({stock_row("A", 5000, 6), stock_row("B", 6100, 6), stock_row("C", 7300, 6)}, cuts,
                          plain_options("auto"));
  input.options.kerf = 3;
  input.options.time_limit_ms = 1500;
  // Twenty-five different lengths from 1000 to 2992, with kerf 3 over three stock rows, keep exact
  // search busy past its 1500 ms. The warning gives whole seconds, so 1500 ms reads as "1
  // seconds".
  OptimizeResult result = optimize_with_progress(input);
  EXPECT_THAT(result.warnings, Contains("Exact search stopped after 1 seconds; best result found is shown."));
  EXPECT_EQ(result.solver_status, "best_found");
  EXPECT_GE(result.search_time_ms, 1500u);
  EXPECT_GT(result.explored_states, 0u);
}

TEST(Driver, PatternSearchHandlesAHundredThousandPiecesOfOneKind) {
  // Two 600 pieces need 1200, more than a 1000 bar, so each piece takes its own bar. That is
  // 100000 bars with none left unplaced, within a 2000 ms budget.
  auto input = make_input({stock_row("S", 1000, std::nullopt)}, {cut_row("C", 600, 100'000)}, plain_options("auto"));
  input.options.time_limit_ms = 2000;
  OptimizeResult result = optimize_with_progress(input);
  EXPECT_EQ(result.summary.stock_pieces_used, 100'000u);
  EXPECT_EQ(result.summary.total_unplaced_cuts, 0u);
}

TEST(Driver, ManyShortLengthsOnALongBarFinishWithinTheLimit) {
  std::vector<CutItem> cuts;
  for (int i = 0; i < 12; ++i) cuts.push_back(cut_row("C" + std::to_string(i), 80 + 20.0 * i, 5));
  std::vector<StockItem> stock;
  for (double length : {6000.0, 6500.0, 7000.0, 7500.0}) stock.push_back(stock_row("S", length, 1000));
  auto input = make_input(stock, cuts, plain_options("optimal"));
  input.options.kerf = 3;
  input.options.time_limit_ms = 200;
  // Sixty short pieces, twelve lengths from 80 to 300 with five of each, go over four bar lengths
  // stocked by the thousand. With only 200 ms, every piece must still be placed.
  OptimizeResult result = optimize_with_progress(input);
  EXPECT_EQ(result.summary.total_unplaced_cuts, 0u);
}

// A generated zero-waste job as an input: one bar row, unlimited unless a number
// of bars is given, no kerf, no trims.
OptimizeInput zero_waste_input(const testing::ZeroWasteJob& job, std::optional<std::int64_t> bars_in_stock,
                               std::string solver_mode, std::uint64_t time_limit_ms,
                               std::string goal = "minimize_waste") {
  std::vector<CutItem> cuts;
  // Lengths in a generated job are distinct keys, so "L" plus the length gives each cut row its
  // own id.
  for (const auto& [length, quantity] : job.cuts)
    cuts.push_back(cut_row("L" + std::to_string(length), static_cast<double>(length), quantity));
  auto input = make_input({stock_row("S", static_cast<double>(job.bar_length), bars_in_stock)}, cuts,
                          plain_options(std::move(solver_mode), std::move(goal)));
  input.options.time_limit_ms = time_limit_ms;
  return input;
}

TEST(Driver, MoreTimeNeverGivesAWorsePlan) {
  // Jobs whose first close-fit target cannot be realised in the time, while the
  // repeated-pattern stage improves on the greedy plan within some tens of
  // milliseconds: it keeps half the budget, so the longer run is the better one.
  const std::vector<testing::ZeroWasteJob> jobs = {
      testing::zero_waste_job(24, 300, 2, 3, 6),
      testing::zero_waste_job(2, 300, 2, 3, 6),
      testing::zero_waste_job(35, 300, 2, 4, 6),
      testing::zero_waste_job(26, 200, 2, 3, 5),
  };
  // Counts the bars used by one run of the given input.
  auto bars = [](const OptimizeInput& input) { return optimize_with_progress(input).summary.stock_pieces_used; };
  std::vector<std::future<std::uint64_t>> long_runs;
  // The long runs start at once on their own threads, so their 3000 ms budgets overlap the fast
  // and 1 ms runs below, which run one after another.
  for (const auto& job : jobs)
    long_runs.push_back(std::async(std::launch::async, bars, zero_waste_input(job, std::nullopt, "auto", 3000)));
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].name);
    const std::uint64_t greedy = bars(zero_waste_input(jobs[i], std::nullopt, "fast", 1));
    const std::uint64_t short_run = bars(zero_waste_input(jobs[i], std::nullopt, "auto", 1));
    const std::uint64_t long_run = long_runs[i].get();
    // A 3000 ms run must be no worse than a 1 ms one and must beat the greedy. It cannot go below
    // the bars the job was cut from.
    EXPECT_LE(long_run, short_run);
    EXPECT_LT(long_run, greedy);
    EXPECT_GE(long_run, static_cast<std::uint64_t>(jobs[i].optimum));
  }
}

TEST(Driver, LimitedStockThatSufficesIsPlannedCompletely) {
  // The greedy placement runs out of bars before every piece is placed, and the
  // close-fit stage repacks the bars in stock. With exactly the optimum's bars,
  // the complete plan is the optimal one. The first and the third job have more
  // kinds of piece than the repeated-pattern stage takes. With a spare bar, the
  // fewest bars cannot be realised in the time, and a combination with the spare
  // bar has to be tried after it.
  struct Case {
    testing::ZeroWasteJob job;
    const char* goal;
    std::int64_t spare_bars = 0;
  };
  const std::vector<Case> cases = {
      {testing::zero_waste_job(1, 100, 6, 2, 4), "minimize_waste"},
      {testing::zero_waste_job(1, 100, 4, 2, 4), "fewest_stock"},
      {testing::zero_waste_job(1, 200, 6, 2, 4), "fewest_stock"},
      {testing::zero_waste_job(2, 300, 4, 2, 4), "minimize_waste"},
      {testing::zero_waste_job(2, 100, 2, 3, 6), "minimize_waste"},
      {testing::zero_waste_job(2, 100, 3, 3, 6), "fewest_stock", 1},
      {testing::zero_waste_job(3, 100, 3, 3, 6), "minimize_waste", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job.name + " " + c.goal + " with " + std::to_string(c.spare_bars) + " spare");
    // Stock holds exactly the optimum's bars plus any spare. With no spare, every complete plan
    // uses all the bars, so finding one means reaching the optimum.
    const std::int64_t in_stock = c.job.optimum + c.spare_bars;
    const OptimizeResult result = optimize_with_progress(zero_waste_input(c.job, in_stock, "auto", 3000, c.goal));
    EXPECT_EQ(result.summary.total_unplaced_cuts, 0u);
    if (c.spare_bars == 0) {
      EXPECT_EQ(result.summary.stock_pieces_used, static_cast<std::uint64_t>(c.job.optimum));
      EXPECT_EQ(result.solver_status, "optimal");
    } else {
      // With a spare bar, only completeness and staying within stock are checked.
      EXPECT_LE(result.summary.stock_pieces_used, static_cast<std::uint64_t>(in_stock));
    }
  }
}

}  // namespace
}  // namespace optimizer_wasm
