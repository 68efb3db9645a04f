#include "patterns.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "close_fit.hpp"
#include "stage_clock.hpp"
#include "test_support.hpp"

namespace optimizer_wasm {
namespace {

using namespace testing;
using ::testing::ElementsAre;

std::vector<CutGroupInternal> groups_of(const std::vector<std::pair<Length, std::uint64_t>>& specs) {
  std::vector<CutGroupInternal> groups;
  for (std::size_t i = 0; i < specs.size(); ++i)
    groups.push_back({0, specs[i].first, kNoPriority, i, specs[i].second});
  return groups;
}

// "used/pieces:counts" per pattern.
std::vector<std::string> describe(const PatternList& patterns) {
  std::vector<std::string> out;
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    std::string text = std::to_string(patterns.used_length(p)) + "/" + std::to_string(patterns.piece_count(p)) + ":";
    for (auto c : patterns.counts(p)) text += std::to_string(c);
    out.push_back(text);
  }
  return out;
}

PatternList list(Length capacity, const std::vector<CutGroupInternal>& groups, Length kerf, Length waste_limit,
                 ListingLimit* limit_out = nullptr) {
  PatternList patterns(groups.size());
  ListingLimit limit{1'000'000, now_ms(), 60'000};
  generate_patterns_for_template(capacity, 0, groups, kerf, waste_limit, patterns, limit);
  if (limit_out) *limit_out = limit;
  return patterns;
}

TEST(Patterns, ListFullestFirstWithinTheWasteLimit) {
  const auto one_group = groups_of({{300, 5}});
  EXPECT_THAT(describe(list(1000, one_group, 5, kLengthMax)), ElementsAre("910/3:3", "605/2:2", "300/1:1"));
  EXPECT_THAT(describe(list(1000, one_group, 5, 100)), ElementsAre("910/3:3"));

  // Equal used length: fewer pieces first, although the listing met the other first.
  EXPECT_THAT(describe(list(600, groups_of({{400, 1}, {300, 2}, {100, 2}}), 0, 0)),
              ElementsAre("600/2:020", "600/3:102"));

  // A group longer than the capacity never appears; nothing fits, nothing listed.
  EXPECT_THAT(describe(list(500, groups_of({{700, 2}, {200, 1}}), 0, kLengthMax)), ElementsAre("200/1:01"));
  EXPECT_EQ(list(500, groups_of({{700, 2}}), 0, kLengthMax).size(), 0u);
  // Pieces of no length with no kerf do not divide by zero.
  EXPECT_THAT(describe(list(500, groups_of({{0, 2}}), 0, kLengthMax)), ElementsAre("0/1:1", "0/2:2"));
}

TEST(Patterns, ListingStopsPastItsCapInsteadOfEnumeratingEverything) {
  std::vector<std::pair<Length, std::uint64_t>> specs;
  for (int i = 0; i < 12; ++i) specs.push_back({300000 - i * 19000, 5});
  const auto groups = groups_of(specs);
  PatternList patterns(groups.size());
  ListingLimit limit{60'000, now_ms(), 60'000};
  generate_patterns_for_template(6000000, 0, groups, 3000, kLengthMax, patterns, limit);
  EXPECT_TRUE(limit.over_cap);
  EXPECT_EQ(patterns.size(), 60'001u);

  ListingLimit spent{60'000, now_ms() - 10, 1};
  PatternList none(groups.size());
  generate_patterns_for_template(6000000, 0, groups, 3000, 0, none, spent);
  EXPECT_TRUE(spent.stopped());
}

struct PatternJob {
  std::vector<CutGroupInternal> groups;
  std::vector<StockTemplate> templates;
  PatternList patterns;
  ResolvedOptions options = options_for();
};

PatternJob pattern_job(Length usable, std::uint64_t bars, const std::vector<std::pair<Length, std::uint64_t>>& cuts,
                       Length kerf = 0) {
  PatternJob job;
  job.groups = groups_of(cuts);
  StockTemplate t;
  t.stock_length = usable;
  t.usable_length = usable;
  t.piece_count = bars;
  t.members.push_back({0, bars, usable, usable, 0});
  job.templates.push_back(t);
  job.patterns = PatternList(job.groups.size());
  ListingLimit limit{1'000'000, now_ms(), 60'000};
  generate_patterns_for_template(usable, 0, job.groups, kerf, kLengthMax, job.patterns, limit);
  return job;
}

TEST(RepeatedPatternSearch, FindsTheCoveringSelectionAndKeepsOnlyStrictImprovements) {
  // 5,5,4,4,3,3,3,3 on bars of 10: three bars (5+5, 4+3+3, 4+3+3).
  PatternJob job = pattern_job(10, 5, {{5, 2}, {4, 2}, {3, 4}});
  PatternSearchSetup setup{job.groups, job.templates, job.patterns, job.options, 0, now_ms(), 60'000,
                           std::nullopt, static_cast<Wide>(kLengthMax), UINT64_MAX};
  PatternSearchOutcome found = repeated_pattern_search(setup);
  ASSERT_TRUE(found.best.has_value());
  EXPECT_TRUE(found.complete);
  EXPECT_EQ(found.best->size(), 3u);
  EXPECT_GT(found.explored, 0u);

  // The score of that selection only ties with itself: nothing is kept.
  PlacementScore three_bars;
  three_bars.placed_cuts = 8;
  three_bars.placed_length = 30;
  three_bars.used_pieces = 3;
  three_bars.zero_waste_pieces = 3;
  setup.best_score = three_bars;
  setup.best_stock_length = 30;
  setup.best_piece_count = 3;
  EXPECT_FALSE(repeated_pattern_search(setup).best.has_value());

  setup.started_ms = now_ms() - 10;
  setup.time_limit_ms = 1;
  PatternSearchOutcome spent = repeated_pattern_search(setup);
  EXPECT_FALSE(spent.complete);
  EXPECT_EQ(spent.explored, 0u);
}

TEST(RepeatedPatternSearch, FewestStockAbandonsSelectionsAsLargeAsTheBest) {
  PatternJob job = pattern_job(10, 5, {{6, 2}});
  job.options = options_for("fewest_stock");
  PatternSearchSetup setup{job.groups, job.templates, job.patterns, job.options, 0, now_ms(), 60'000,
                           PlacementScore{}, static_cast<Wide>(kLengthMax), 1};
  PatternSearchOutcome outcome = repeated_pattern_search(setup);
  EXPECT_FALSE(outcome.best.has_value());
  EXPECT_EQ(outcome.explored, 2u);  // the start and the state after one bar
}

TEST(CloseFit, TargetsAndProofOfTheThreePieceExample) {
  auto input = make_input({stock_row("S", 6000, 3)}, {cut_row("C", 2500, 3)});
  input.options.kerf = 5;
  PreparedJob job = prepare_job(input);
  const auto templates = create_stock_templates(job.stock, job.definitions);
  const Wide cut_length = 7500000;
  auto targets = [&](Wide bound_length, std::uint64_t bound_pieces) {
    return collect_tight_stock_targets(
        {templates, 3, cut_length, job.kerf, job.options, bound_length, bound_pieces, 32, now_ms(), 60'000});
  };
  TargetList found = targets(18000000, 3);
  ASSERT_EQ(found.targets.size(), 1u);
  EXPECT_THAT(found.targets[0].counts, ElementsAre(2u));
  EXPECT_EQ(found.targets[0].stock_length, 12000000);
  EXPECT_EQ(found.targets[0].piece_count, 2u);
  EXPECT_EQ(found.targets[0].slack, 4495000);
  EXPECT_TRUE(targets(12000000, 2).targets.empty());

  auto possible = [&](Wide bound) {
    return has_physically_possible_lower_stock_length({templates, 3, cut_length, job.kerf, bound, now_ms(), 60'000});
  };
  EXPECT_FALSE(possible(12000000));
  EXPECT_TRUE(possible(12000001));
}

TEST(CloseFit, FewestStockTakesFewerPiecesEvenWithMoreStock) {
  auto input = make_input({stock_row("S", 3000, 3), stock_row("L", 10000, 1)}, {cut_row("C", 2500, 3)});
  input.options.goal = "fewest_stock";
  PreparedJob job = prepare_job(input);
  const auto templates = create_stock_templates(job.stock, job.definitions);
  TargetList fewest = collect_tight_stock_targets(
      {templates, 3, 7500000, 0, job.options, 9000000, 3, 32, now_ms(), 60'000});
  ASSERT_EQ(fewest.targets.size(), 2u);
  EXPECT_THAT(fewest.targets[0].counts, ElementsAre(0u, 1u));
  EXPECT_THAT(fewest.targets[1].counts, ElementsAre(1u, 1u));

  const ResolvedOptions by_length = options_for();
  EXPECT_TRUE(collect_tight_stock_targets({templates, 3, 7500000, 0, by_length, 9000000, 3, 32, now_ms(), 60'000})
                  .targets.empty());
}

TEST(CloseFit, ManyStockPiecesOfFewKindsStayCheapToList) {
  std::vector<StockItem> stock;
  for (double length : {6000.0, 6500.0, 7000.0, 12000.0}) stock.push_back(stock_row("S", length, 1000));
  auto input = make_input(stock, {cut_row("A", 1400, 40), cut_row("B", 900, 30), cut_row("C", 610, 25)});
  PreparedJob job = prepare_job(input);
  const auto templates = create_stock_templates(job.stock, job.definitions);
  TargetList found = collect_tight_stock_targets(
      {templates, 95, 98250000, 0, job.options, 120000000, 20, 32, now_ms(), 60'000});
  EXPECT_FALSE(found.out_of_time);
  ASSERT_EQ(found.targets.size(), 32u);
  for (std::size_t i = 1; i < found.targets.size(); ++i)
    EXPECT_LE(found.targets[i - 1].stock_length, found.targets[i].stock_length);
  EXPECT_GE(found.targets[0].stock_length, 98250000);
}

TEST(CloseFit, SearchRealisesExactlyTheTargetCounts) {
  PatternJob job = pattern_job(6000, 3, {{2500, 1}});
  std::vector<std::vector<std::uint32_t>> by_group{{0}};
  TightStockTarget two_bars{{2}, 12000, 2, 9500};
  TightSearchOutcome outcome =
      tight_pattern_search({job.templates, job.groups, job.patterns, by_group, two_bars, now_ms(), 60'000});
  EXPECT_FALSE(outcome.best.has_value());
  EXPECT_TRUE(outcome.complete);

  TightStockTarget one_bar{{1}, 6000, 1, 3500};
  outcome = tight_pattern_search({job.templates, job.groups, job.patterns, by_group, one_bar, now_ms(), 60'000});
  ASSERT_TRUE(outcome.best.has_value());
  EXPECT_THAT(*outcome.best, ElementsAre(0u));

  outcome = tight_pattern_search({job.templates, job.groups, job.patterns, by_group, one_bar, now_ms() - 10, 1});
  EXPECT_FALSE(outcome.best.has_value());
  EXPECT_FALSE(outcome.complete);
  EXPECT_EQ(outcome.explored, 0u);
}

}  // namespace
}  // namespace optimizer_wasm
