/*
 * Checks that prepare_job turns input rows and options into a PreparedJob: lengths become integer
 * thousandths, options get defaults, bad rows become warnings in a fixed order, cuts are expanded
 * into sorted pieces and stock into sorted runs, and oversized jobs are refused. Runs and cuts
 * hold indices into the job's definitions and cut_texts tables, which the tests follow to read ids
 * and labels.
 */
#include "preparation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support.hpp"

namespace optimizer_wasm {
namespace {

using namespace testing;
using ::testing::ElementsAre;

// to_fixed scales by 1000 and rounds halves away from zero, so 0.0625 gives 62.5 and then 63.
// Values beyond the length range clamp to kLengthMax or kLengthMin instead of wrapping, and NaN
// gives 0.
TEST(FixedPoint, RoundsHalfAwayFromZeroAndSaturates) {
  EXPECT_EQ(to_fixed(1234.567), 1234567);
  EXPECT_EQ(to_fixed(0.0625), 63);
  EXPECT_EQ(to_fixed(-0.0625), -63);
  EXPECT_EQ(to_fixed(1e300), kLengthMax);
  EXPECT_EQ(to_fixed(9.3e15), kLengthMax);
  EXPECT_EQ(to_fixed(-1e300), kLengthMin);
  EXPECT_EQ(to_fixed(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(to_units(1234567), 1234.567);
  EXPECT_EQ(to_units(1500000), 1500.0);
  EXPECT_EQ(to_units(-1), -0.001);
}

TEST(Preparation, ResolvesOptionsWithTheirDefaults) {
  struct Case {
    std::optional<double> threshold;
    Length expected;
  };
  // Unset, zero and negative thresholds all fall back to 500000, which is 500 units, while 250.5
  // is kept as 250500.
  for (const Case& c : {Case{std::nullopt, 500000}, Case{0.0, 500000}, Case{-10.0, 500000}, Case{250.5, 250500}}) {
    auto input = make_input({}, {});
    input.options.reusable_offcut_threshold = c.threshold;
    EXPECT_EQ(prepare_job(input).options.reusable_threshold, c.expected);
  }

  auto input = make_input({}, {});
  // Option texts match exactly. "Optimal" is not recognised, so the mode falls back to "auto".
  // "Prefer_Exact_Bars" falls back to the strategy chosen for reuse_offcuts, and a zero time limit
  // becomes 3000 ms.
  input.options.solver_mode = "Optimal";
  input.options.time_limit_ms = 0;
  input.options.scrap_strategy = "Prefer_Exact_Bars";
  input.options.reuse_offcuts = true;
  PreparedJob job = prepare_job(input);
  EXPECT_EQ(job.solver_mode_text, "auto");
  EXPECT_EQ(job.time_limit_ms, 3000u);
  EXPECT_EQ(job.options.scrap_strategy, "concentrate_offcuts");

  EXPECT_EQ(resolve_scrap_strategy("prefer_exact_bars", false), "prefer_exact_bars");
  EXPECT_EQ(resolve_scrap_strategy(std::nullopt, false), "material_only");
  EXPECT_EQ(resolve_scrap_strategy(std::nullopt, true), "concentrate_offcuts");
}

// Each negative setting is reported once and counted as zero, so the 1000-unit bar keeps all
// 1000000 as usable length.
TEST(Preparation, NegativeKerfAndTrimsWarnOnceAndCountAsZero) {
  auto input = make_input({stock_row("S", 1000, 1)}, {cut_row("C", 100, 1)});
  input.options.kerf = -3;
  input.options.trim_start = -1;
  input.options.trim_end = -2;
  PreparedJob job = prepare_job(input);
  EXPECT_EQ(job.kerf, 0);
  EXPECT_THAT(job.warnings.list(), ElementsAre("Kerf was negative and has been treated as zero.",
                                               "Negative trim values have been treated as zero."));
  ASSERT_EQ(job.stock.size(), 1u);
  EXPECT_EQ(job.stock[0].usable_length, 1000000);
  EXPECT_EQ(job.stock[0].trim_loss, 0);
}

TEST(Preparation, NamesRowsAndWarnsAboutBadRows) {
  auto input = make_input(
      {stock_row("S1", 6000, 0, std::nullopt, ""), stock_row("S2", 6000, -2), stock_row("S3", 20, 1, std::nullopt, "Short"),
       stock_row("S4", 6000, 2, std::nullopt, " x ")},
      {cut_row("C1", 0, 1, "Zero"), cut_row("C2", 100, 0, "None"), cut_row("C3", 7000, 3, "  "),
       cut_row("C4", std::numeric_limits<double>::infinity(), 0, "Both")});
  input.options.trim_start = 10;
  input.options.trim_end = 15;
  PreparedJob job = prepare_job(input);
  // Cut rows are checked before stock rows, and each bad row warns once, so C4 reports only its
  // length. An empty label becomes "Stock 1" and a blank one "Cut 3". The over-long check runs
  // last, and C3's pieces stay in the job.
  EXPECT_THAT(job.warnings.list(),
              ElementsAre("Zero has an invalid length.", "None has an invalid quantity.", "Both has an invalid length.",
                          "Stock 1 has an invalid quantity.", "Bar has an invalid quantity.",
                          "Short has no usable length after trim loss.",
                          "Cut 3 is longer than the largest usable stock length."));
  ASSERT_EQ(job.cuts.size(), 3u);
  for (const auto& cut : job.cuts) EXPECT_EQ(job.cut_texts[cut.text].label, "Cut 3");
  ASSERT_EQ(job.stock.size(), 1u);
  EXPECT_EQ(job.definitions[job.stock[0].definition].label, " x ");
  // Trims of 10 + 15 give 25000, so 6000000 - 25000 = 5975000. S3's 20 units are less than the
  // trim, so it is dropped.
  EXPECT_EQ(job.stock[0].usable_length, 5975000);
  EXPECT_EQ(job.stock[0].trim_loss, 25000);
}

TEST(Preparation, CapsUnlimitedStockByDemandAndPiecesPerBar) {
  auto input = make_input({stock_row("S", 6000, std::nullopt)}, {cut_row("C", 1000, 10)});
  input.options.kerf = 3;
  PreparedJob job = prepare_job(input);
  ASSERT_EQ(job.stock.size(), 1u);
  EXPECT_EQ(job.stock[0].count, 4u);
  EXPECT_EQ(job.stock_piece_count, 4u);
  // An unlimited row is capped from the cut demand and the pieces a bar can take, and the warning
  // names the cap.
  EXPECT_THAT(job.warnings.list(), ElementsAre("Bar quantity is unlimited for this run and was capped at 4."));
}

TEST(Preparation, SingleStockLengthKeepsTheFirstValidRowBeforeTrims) {
  auto input = make_input({stock_row("A", 6000, 1), stock_row("B", 12000, 1)}, {cut_row("C", 100, 1)});
  input.options.allow_mixed_stock_lengths = false;
  PreparedJob job = prepare_job(input);
  ASSERT_EQ(job.stock.size(), 1u);
  EXPECT_EQ(job.definitions[job.stock[0].definition].id, "A");

  // The single row is picked before trims. A wins, then loses all its length to trim, and B is not
  // used in its place.
  input = make_input({stock_row("A", 20, 1), stock_row("B", 6000, 1)}, {cut_row("C", 100, 1)});
  input.options.allow_mixed_stock_lengths = false;
  input.options.trim_start = 10;
  input.options.trim_end = 15;
  job = prepare_job(input);
  EXPECT_TRUE(job.stock.empty());
  EXPECT_THAT(job.warnings.list(), ElementsAre("Bar has no usable length after trim loss.",
                                               "No valid stock pieces were available."));
}

TEST(Preparation, OrdersPiecesAndStock) {
  auto input = make_input({stock_row("L", 12000, 2), stock_row("S", 6000, 1, -5.0), stock_row("M", 6000, 1, 7.0)},
                          {cut_row("A", 500, 2, "A", 3), cut_row("B", 900, 1, "B"), cut_row("C", 500, 1, "C", 1)});
  PreparedJob job = prepare_job(input);
  std::vector<std::string> order;
  for (const auto& cut : job.cuts)
    order.push_back(job.cut_texts[cut.text].label + std::to_string(cut.sequence));
  // Pieces get sequence numbers in row order (A0, A1, B2, C3). The 900-unit B sorts first, then
  // C's priority 1 comes before A's priority 3, and A's pieces keep their sequence order.
  EXPECT_THAT(order, ElementsAre("B2", "C3", "A0", "A1"));

  std::vector<std::string> stock;
  for (const auto& run : job.stock) stock.push_back(job.definitions[run.definition].id);
  // Shorter stock comes first, and equal lengths keep row order. S's negative cost is dropped, and
  // stock_piece_count adds the run counts, 2 + 1 + 1.
  EXPECT_THAT(stock, ElementsAre("S", "M", "L"));
  EXPECT_FALSE(job.definitions[1].cost.has_value());
  EXPECT_EQ(job.definitions[2].cost, 7.0);
  EXPECT_EQ(job.stock_piece_count, 4u);
}

TEST(Preparation, HugeQuantitiesAndLengthsStayCompactAndDoNotOverflow) {
  auto input = make_input({stock_row("S", 9.2e15, 1'000'000'000), stock_row("T", 9.2e15, std::nullopt)},
                          {cut_row("C", 9.1e15, 3)});
  input.options.kerf = 9.0e15;
  input.options.trim_start = 9.2e15;
  input.options.trim_end = 9.2e15;
  PreparedJob job = prepare_job(input);
  EXPECT_TRUE(job.stock.empty());  // the trims exceed every length

  input.options.trim_start = 0;
  input.options.trim_end = 0;
  job = prepare_job(input);
  // A billion-piece row stays a single run, and the counts add up to 1'000'000'003 without
  // overflow.
  ASSERT_EQ(job.stock.size(), 2u);
  EXPECT_EQ(job.stock[0].count, 1'000'000'000u);
  EXPECT_EQ(job.stock[1].count, 3u);  // one piece per bar, capped at the cut count
  EXPECT_EQ(job.stock_piece_count, 1'000'000'003u);
}

// The total over all rows is checked before any piece is built, so a refused job allocates no
// cuts. INT64 max plus 10 must not wrap into a small total.
TEST(Preparation, RefusesJobsAboveAMillionCutPiecesBeforeMakingThem) {
  struct Case {
    std::vector<CutItem> cuts;
    bool refused;
  };
  const std::vector<Case> cases = {
      {{cut_row("A", 5, 1'000'000)}, false},
      {{cut_row("A", 5, 1'000'001)}, true},
      {{cut_row("A", 5, 600'000), cut_row("B", 7, 400'001)}, true},
      // Rows that make no pieces do not count.
      {{cut_row("A", 5, 1'000'000), cut_row("B", 0, 5'000'000), cut_row("C", 7, -5'000'000)}, false},
      {{cut_row("A", 5, std::numeric_limits<std::int64_t>::max()), cut_row("B", 5, 10)}, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    PreparedJob job = prepare_job(make_input({stock_row("S", 6000, 1)}, cases[i].cuts));
    if (cases[i].refused) {
      EXPECT_EQ(job.refusal, "Linear cutting input is too large: more than 1000000 cut pieces were requested.");
      EXPECT_TRUE(job.cuts.empty());
      EXPECT_EQ(job.cuts.capacity(), 0u);
    } else {
      EXPECT_FALSE(job.refusal.has_value());
      EXPECT_EQ(job.cuts.size(), 1'000'000u);
    }
  }
}

}  // namespace
}  // namespace optimizer_wasm
