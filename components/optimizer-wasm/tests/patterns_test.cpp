/*
 * Tests the pattern stage. `generate_patterns_for_template` lists the ways to fill one stock
 * template with counts of each cut group, and `repeated_pattern_search` picks patterns that
 * together cover every cut. `collect_tight_stock_targets` and
 * `has_physically_possible_lower_stock_length` reason about stock totals that could beat a bound,
 * and `tight_pattern_search` tries to realise one such total. Each search is compared with a
 * recursive restatement written here, which keys visited states by text. On seeded random jobs,
 * the explored counts and the answers must match exactly. Fixed examples pin ordering, waste
 * limits, the listing cap and spent time budgets.
 */
#include "patterns.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <random>
#include <tuple>

#include "close_fit.hpp"
#include "driver.hpp"
#include "stage_clock.hpp"
#include "test_support.hpp"

namespace optimizer_wasm {
namespace {

using namespace testing;
using ::testing::ElementsAre;

// Each (length, count) spec becomes a group whose index is its position in `specs`.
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

// The cap of 1,000,000 patterns and the 60 s budget are large enough that these listings finish;
// the template index is 0.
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
  // 3 × 300 plus 2 kerfs of 5 gives 910, and a fourth piece would need 1215. With waste limit 100,
  // only 910 stays (waste 90); 605 wastes 395.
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

TEST(Patterns, AWasteLimitKeepsExactlyTheFullListsPatternsWithinIt) {
  std::mt19937 random(17);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::pair<Length, std::uint64_t>> specs;
    const int kinds = 1 + static_cast<int>(random() % 5);
    // Specs are sorted longest first before they become groups.
    for (int k = 0; k < kinds; ++k) specs.push_back({20 + static_cast<Length>(random() % 300), 1 + random() % 4});
    std::sort(specs.begin(), specs.end(), std::greater<>());
    const auto groups = groups_of(specs);
    const Length capacity = 300 + static_cast<Length>(random() % 700);
    const Length kerf = static_cast<Length>(random() % 4);
    const Length limit = static_cast<Length>(random() % 120);
    const PatternList all = list(capacity, groups, kerf, kLengthMax);
    std::vector<std::string> within;
    const auto described = describe(all);
    for (std::size_t p = 0; p < all.size(); ++p)
      if (capacity - all.used_length(p) <= limit) within.push_back(described[p]);
    // The limited listing must match the filtered full listing entry for entry, in the same order.
    EXPECT_EQ(describe(list(capacity, groups, kerf, limit)), within);
  }
}

TEST(Patterns, ListingStopsPastItsCapInsteadOfEnumeratingEverything) {
  std::vector<std::pair<Length, std::uint64_t>> specs;
  // Twelve groups of five pieces on a capacity of 6,000,000 admit far more than 60,000 patterns.
  for (int i = 0; i < 12; ++i) specs.push_back({300000 - i * 19000, 5});
  const auto groups = groups_of(specs);
  PatternList patterns(groups.size());
  ListingLimit limit{60'000, now_ms(), 60'000};
  generate_patterns_for_template(6000000, 0, groups, 3000, kLengthMax, patterns, limit);
  EXPECT_TRUE(limit.over_cap);
  // The listing holds one pattern past the cap when it stops, 60,000 + 1, and flags `over_cap`.
  EXPECT_EQ(patterns.size(), 60'001u);

  // A start 10 ms ago with a 1 ms budget makes the listing report `stopped()` at once.
  ListingLimit spent{60'000, now_ms() - 10, 1};
  PatternList none(groups.size());
  generate_patterns_for_template(6000000, 0, groups, 3000, 0, none, spent);
  EXPECT_TRUE(spent.stopped());
}

// Bundles the inputs of a pattern search over a single template.
struct PatternJob {
  std::vector<CutGroupInternal> groups;
  std::vector<StockTemplate> templates;
  PatternList patterns;
  ResolvedOptions options = options_for();
};

// Builds one template of `bars` pieces whose stock and usable lengths are both `usable`. Its
// patterns are listed without a waste limit, so every fitting pattern is present.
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
  // No best score, a length bound of `kLengthMax` and a piece bound of `UINT64_MAX` mean the first
  // covering selection is an improvement. The cuts total 30, exactly three bars of 10.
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
  // Seeding the search with the found selection's score leaves nothing to keep, since a tie is not
  // better. The length bound 30 does not prune the root: 0 + 30 is not greater than 30.
  setup.best_score = three_bars;
  setup.best_stock_length = 30;
  setup.best_piece_count = 3;
  EXPECT_FALSE(repeated_pattern_search(setup).best.has_value());

  // With the budget already spent, the search returns incomplete having explored no state.
  setup.started_ms = now_ms() - 10;
  setup.time_limit_ms = 1;
  PatternSearchOutcome spent = repeated_pattern_search(setup);
  EXPECT_FALSE(spent.complete);
  EXPECT_EQ(spent.explored, 0u);
}

// The repeated-pattern search spelled out recursively with text keys.
struct LiteralPatternSearch {
  const PatternSearchSetup& s;
  std::optional<PlacementScore> best_score = s.best_score;
  Wide best_length = s.best_stock_length;
  std::uint64_t best_pieces = s.best_piece_count;
  std::optional<std::vector<std::uint32_t>> best{};
  std::map<std::string, Wide> memo{};
  std::uint64_t explored = 0;

  void search(std::vector<std::uint64_t>& remaining, std::vector<std::uint64_t>& usage,
              std::vector<std::uint32_t>& selection, Wide stock, std::uint64_t pieces) {
    // Every entered state is counted, including those pruned below, because
    // `repeated_pattern_search` must report the same number.
    explored += 1;
    const auto& pats = s.patterns;
    // `j` is the first group with cuts left. Every candidate must contain group `j`, so each step
    // places at least one of its cuts.
    std::size_t j = 0;
    while (j < remaining.size() && remaining[j] == 0) ++j;
    if (j == remaining.size()) {
      // Placed length is the pattern's used length less its k - 1 inner kerfs. Example: 3 pieces
      // at 910 with kerf 5 place 900. Leftover is the usable length less the used length.
      PlacementScore score;
      for (auto p : selection) {
        const auto& t = s.templates[pats.template_index(p)];
        const std::uint64_t k = pats.piece_count(p);
        score.add_piece(k, static_cast<Wide>(pats.used_length(p)) - static_cast<Wide>(s.kerf) * (k - 1),
                        t.stock_length, t.usable_length - pats.used_length(p), t.cost, s.options.reusable_threshold);
      }
      // A selection that only ties with the best is dropped.
      if (best_score && !is_better_score(score, *best_score, s.options)) return;
      best_score = score;
      best_length = stock;
      best_pieces = pieces;
      best = selection;
      return;
    }
    // The remaining cuts need at least `rest` more stock, so `stock + rest` bounds the final stock
    // length from below. States beyond `best_length` are abandoned, while equal ones go on.
    Wide rest = 0;
    for (std::size_t g = 0; g < remaining.size(); ++g) rest += static_cast<Wide>(remaining[g]) * s.groups[g].length;
    if (stock + rest > best_length) return;
    // Under `fewest_stock`, a state already using as many pieces as the best cannot end with
    // fewer.
    if (s.options.goal_kind == Goal::FewestStock && pieces >= best_pieces) return;
    // The key is the remaining counts and the per-template usage. A revisit is skipped unless it
    // arrives with less stock: after a visit at 100, a visit at 120 is skipped, while one at 90 is
    // explored and lowers the memo.
    std::string key;
    for (auto r : remaining) key += std::to_string(r) + ",";
    key += "|";
    for (auto u : usage) key += std::to_string(u) + ",";
    if (auto it = memo.find(key); it != memo.end() && it->second <= stock) return;
    memo[key] = stock;
    // A candidate must contain group `j`, come from a template with pieces still free, and need no
    // more of any group than remains.
    std::vector<std::uint32_t> candidates;
    for (std::uint32_t p = 0; p < pats.size(); ++p) {
      const auto counts = pats.counts(p);
      const auto t = pats.template_index(p);
      if (counts[j] == 0 || usage[t] >= s.templates[t].piece_count) continue;
      bool fits = true;
      for (std::size_t g = 0; g < counts.size(); ++g) fits &= counts[g] <= remaining[g];
      if (fits) candidates.push_back(p);
    }
    auto waste = [&](std::uint32_t p) {
      return s.templates[pats.template_index(p)].usable_length - pats.used_length(p);
    };
    // Candidates are tried with least waste first, then shorter stock, then more pieces.
    // `stable_sort` keeps pattern index order among ties.
    std::stable_sort(candidates.begin(), candidates.end(), [&](auto a, auto b) {
      const auto la = s.templates[pats.template_index(a)].stock_length;
      const auto lb = s.templates[pats.template_index(b)].stock_length;
      return std::make_tuple(waste(a), la, -static_cast<Wide>(pats.piece_count(a))) <
             std::make_tuple(waste(b), lb, -static_cast<Wide>(pats.piece_count(b)));
    });
    // Each choice is applied, searched and then undone exactly, so `remaining`, `usage` and
    // `selection` are restored for the next candidate.
    for (auto p : candidates) {
      const auto counts = pats.counts(p);
      usage[pats.template_index(p)] += 1;
      selection.push_back(p);
      for (std::size_t g = 0; g < counts.size(); ++g) remaining[g] -= counts[g];
      search(remaining, usage, selection, stock + s.templates[pats.template_index(p)].stock_length, pieces + 1);
      for (std::size_t g = 0; g < counts.size(); ++g) remaining[g] += counts[g];
      selection.pop_back();
      usage[pats.template_index(p)] -= 1;
    }
  }
};

TEST(RepeatedPatternSearch, AgreesStateForStateWithTheRecursiveSearch) {
  std::mt19937 random(31);
  const char* goals[] = {"", "fewest_stock"};
  const char* strategies[] = {"material_only", "concentrate_offcuts", "prefer_exact_bars"};
  int found = 0;
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE(round);
    std::vector<StockItem> stock;
    const int rows = 1 + static_cast<int>(random() % 3);
    for (int r = 0; r < rows; ++r)
      stock.push_back(stock_row("S" + std::to_string(r), 60 + 10.0 * (random() % 6), 1 + random() % 6,
                                static_cast<double>(random() % 5)));
    std::vector<CutItem> cuts;
    const int kinds = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < kinds; ++k) cuts.push_back(cut_row("C" + std::to_string(k), 8 + random() % 30, 1 + random() % 4));
    auto input = make_input(stock, cuts, plain_options("optimal", goals[round % 2]));
    input.options.kerf = static_cast<double>(random() % 2);
    input.options.scrap_strategy = strategies[round % 3];
    input.options.reusable_offcut_threshold = 15;
    PreparedJob job = prepare_job(input);
    const auto groups = create_cut_groups(job.cuts);
    const auto templates = create_stock_templates(job.stock, job.definitions);
    PatternList patterns(groups.size());
    ListingLimit limit{60'000, now_ms(), 60'000};
    // Patterns of all templates share one list, each tagged with its template index `t`.
    for (std::uint32_t t = 0; t < templates.size(); ++t)
      generate_patterns_for_template(templates[t].usable_length, t, groups, job.kerf, kLengthMax, patterns, limit);
    PatternSearchSetup setup{groups, templates, patterns, job.options, job.kerf, now_ms(), 60'000,
                             std::nullopt, static_cast<Wide>(kLengthMax), UINT64_MAX};
    const PlacementResult greedy = run_greedy_stage(job);
    // Three rounds in four, a greedy placement that placed every cut seeds the bounds, so pruning
    // against a known best is exercised. The other rounds start unbounded.
    if (round % 4 != 0 && greedy.complete()) {
      const PlacementScore score = score_placement(greedy.plans, job.definitions, job.options.reusable_threshold);
      setup.best_score = score;
      setup.best_stock_length = score.used_stock_length();
      setup.best_piece_count = score.used_pieces;
    }
    const PatternSearchOutcome outcome = repeated_pattern_search(setup);
    LiteralPatternSearch literal{setup};
    std::vector<std::uint64_t> remaining;
    for (const auto& g : groups) remaining.push_back(g.count);
    std::vector<std::uint64_t> usage(templates.size(), 0);
    std::vector<std::uint32_t> selection;
    literal.search(remaining, usage, selection, 0, 0);
    EXPECT_TRUE(outcome.complete);
    // The counts must match exactly, so both must order candidates, prune and memoise identically.
    EXPECT_EQ(outcome.explored, literal.explored);
    EXPECT_EQ(outcome.best, literal.best);
    found += outcome.best.has_value();
  }
  EXPECT_GT(found, 10);
}

TEST(RepeatedPatternSearch, FewestStockAbandonsSelectionsAsLargeAsTheBest) {
  // Two 6s do not fit one bar of 10 together, so covering them needs two bars.
  PatternJob job = pattern_job(10, 5, {{6, 2}});
  job.options = options_for("fewest_stock");
  PatternSearchSetup setup{job.groups, job.templates, job.patterns, job.options, 0, now_ms(), 60'000,
                           PlacementScore{}, static_cast<Wide>(kLengthMax), 1};
  PatternSearchOutcome outcome = repeated_pattern_search(setup);
  EXPECT_FALSE(outcome.best.has_value());
  // The root has 0 pieces, below the bound of 1. After one bar, pieces reach 1 and the state is
  // abandoned, so two states and no result.
  EXPECT_EQ(outcome.explored, 2u);  // the start and the state after one bar
}

TEST(CloseFit, TargetsAndProofOfTheThreePieceExample) {
  auto input = make_input({stock_row("S", 6000, 3)}, {cut_row("C", 2500, 3)});
  input.options.kerf = 5;
  PreparedJob job = prepare_job(input);
  const auto templates = create_stock_templates(job.stock, job.definitions);
  // Input lengths appear scaled by 1000 here: 3 × 2500 becomes 7,500,000, and the 5 kerf becomes
  // 5000.
  const Wide cut_length = 7500000;
  // The arguments are the templates, the cut count, the total cut length, kerf, options, the
  // length and piece bounds, at most 32 targets, then start and budget.
  auto targets = [&](Wide bound_length, std::uint64_t bound_pieces) {
    return collect_tight_stock_targets(
        {templates, 3, cut_length, job.kerf, job.options, bound_length, bound_pieces, 32, now_ms(), 60'000});
  };
  // Against a three-bar bound, only two bars lie below and cover the cuts; one bar (6,000,000) is
  // too short. The slack is 12,000,000 - 7,500,000 - 5000 × (3 - 2) = 4,495,000, one kerf because
  // 3 cuts sit on 2 pieces.
  TargetList found = targets(18000000, 3);
  ASSERT_EQ(found.targets.size(), 1u);
  EXPECT_THAT(found.targets[0].counts, ElementsAre(2u));
  EXPECT_EQ(found.targets[0].stock_length, 12000000);
  EXPECT_EQ(found.targets[0].piece_count, 2u);
  EXPECT_EQ(found.targets[0].slack, 4495000);
  // With the bound at exactly two bars, nothing lies strictly below it.
  EXPECT_TRUE(targets(12000000, 2).targets.empty());

  auto possible = [&](Wide bound) {
    return has_physically_possible_lower_stock_length({templates, 3, cut_length, job.kerf, bound, now_ms(), 60'000});
  };
  EXPECT_FALSE(possible(12000000));
  // A lower stock length is possible only when the bound exceeds the two-bar total.
  EXPECT_TRUE(possible(12000001));
}

TEST(CloseFit, FewestStockTakesFewerPiecesEvenWithMoreStock) {
  auto input = make_input({stock_row("S", 3000, 3), stock_row("L", 10000, 1)}, {cut_row("C", 2500, 3)});
  input.options.goal = "fewest_stock";
  PreparedJob job = prepare_job(input);
  const auto templates = create_stock_templates(job.stock, job.definitions);
  // With `fewest_stock` and a bound of 3 pieces, any total with fewer pieces counts regardless of
  // length: L alone (1 piece) and S + L (2 pieces). Two S bars, 6,000,000, cannot hold 7,500,000.
  // Targets are ordered by piece count.
  TargetList fewest = collect_tight_stock_targets(
      {templates, 3, 7500000, 0, job.options, 9000000, 3, 32, now_ms(), 60'000});
  ASSERT_EQ(fewest.targets.size(), 2u);
  EXPECT_THAT(fewest.targets[0].counts, ElementsAre(0u, 1u));
  EXPECT_THAT(fewest.targets[1].counts, ElementsAre(1u, 1u));

  const ResolvedOptions by_length = options_for();
  // By length, a target must be strictly shorter than 9,000,000. Three S bars equal it exactly,
  // and anything else with enough stock is longer, so no target remains.
  EXPECT_TRUE(collect_tight_stock_targets({templates, 3, 7500000, 0, by_length, 9000000, 3, 32, now_ms(), 60'000})
                  .targets.empty());
}

TEST(CloseFit, ManyStockPiecesOfFewKindsStayCheapToList) {
  std::vector<StockItem> stock;
  for (double length : {6000.0, 6500.0, 7000.0, 12000.0}) stock.push_back(stock_row("S", length, 1000));
  // The cuts total 1400 × 40 + 900 × 30 + 610 × 25 = 98,250, scaled to 98,250,000 over 95 cuts.
  auto input = make_input(stock, {cut_row("A", 1400, 40), cut_row("B", 900, 30), cut_row("C", 610, 25)});
  PreparedJob job = prepare_job(input);
  const auto templates = create_stock_templates(job.stock, job.definitions);
  TargetList found = collect_tight_stock_targets(
      {templates, 95, 98250000, 0, job.options, 120000000, 20, 32, now_ms(), 60'000});
  EXPECT_FALSE(found.out_of_time);
  ASSERT_EQ(found.targets.size(), 32u);
  // Targets come back capped at 32, sorted by non-decreasing stock length, and none is shorter
  // than the cut length.
  for (std::size_t i = 1; i < found.targets.size(); ++i)
    EXPECT_LE(found.targets[i - 1].stock_length, found.targets[i].stock_length);
  EXPECT_GE(found.targets[0].stock_length, 98250000);
}

// The proof and the target list spelled out: every count vector, no pruning.
struct Literal {
  const std::vector<StockTemplate>& templates;
  std::uint64_t n;
  Wide cut_length;
  Length kerf;

  // Tries every count per template in turn, stopping a branch once the stock reaches the bound. A
  // leaf is possible when it uses at least one piece, no more pieces than cuts, and stock covering
  // the cuts, kerfs and trim.
  bool possible(std::size_t t, Wide bound, Wide stock, std::uint64_t pieces, Wide trim) const {
    if (stock >= bound || pieces > n) return false;
    if (t == templates.size()) {
      if (pieces == 0) return false;
      // n cuts on `pieces` pieces need n - pieces kerfs between them: 3 cuts on 2 pieces need 1.
      const Wide kerfs = pieces < n ? static_cast<Wide>(kerf) * (n - pieces) : 0;
      return stock >= cut_length + kerfs + trim;
    }
    for (std::uint64_t i = 0; i <= templates[t].piece_count; ++i) {
      // Stock only grows with `i`, so once the bound is reached no larger count can fall below it.
      if (stock + static_cast<Wide>(i) * templates[t].stock_length >= bound) break;
      if (possible(t + 1, bound, stock + static_cast<Wide>(i) * templates[t].stock_length, pieces + i,
                   trim + static_cast<Wide>(i) * templates[t].trim_loss))
        return true;
    }
    return false;
  }

  // Enumerates every count vector up to `min(piece_count, n)` per template and keeps the feasible
  // ones that beat the bounds.
  void targets(std::size_t t, std::vector<std::uint64_t>& counts, bool fewest, Wide bound_length,
               std::uint64_t bound_pieces, std::vector<TightStockTarget>& out) const {
    if (t == templates.size()) {
      Wide stock = 0, trim = 0;
      std::uint64_t pieces = 0;
      for (std::size_t i = 0; i < counts.size(); ++i) {
        stock += static_cast<Wide>(counts[i]) * templates[i].stock_length;
        trim += static_cast<Wide>(counts[i]) * templates[i].trim_loss;
        pieces += counts[i];
      }
      if (pieces == 0 || pieces > n) return;  // more stock pieces than cut pieces cannot be realised
      const Wide slack = stock - cut_length - static_cast<Wide>(kerf) * (n - pieces) - trim;
      if (slack < 0) return;
      // Under `fewest_stock`, fewer pieces than the bound qualify at any length, equal pieces need
      // a shorter total, and more pieces never qualify.
      if (fewest && pieces > bound_pieces) return;
      if (fewest && pieces < bound_pieces) {
        out.push_back({counts, stock, pieces, slack});
        return;
      }
      if (stock < bound_length) out.push_back({counts, stock, pieces, slack});
      return;
    }
    for (std::uint64_t i = 0; i <= std::min(templates[t].piece_count, n); ++i) {
      counts[t] = i;
      targets(t + 1, counts, fewest, bound_length, bound_pieces, out);
    }
    // Resetting the count restores the caller's vector for the next value at the level above.
    counts[t] = 0;
  }
};

TEST(CloseFit, PrunedProofAndTargetsAgreeWithFullEnumeration) {
  std::mt19937 random(4242);
  int possible = 0, impossible = 0, with_targets = 0, cut_to_32 = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<StockItem> stock;
    const int rows = 1 + static_cast<int>(random() % 4);
    for (int r = 0; r < rows; ++r)
      stock.push_back(stock_row("S" + std::to_string(r), 50 + 10.0 * (random() % 8), 1 + random() % 5));
    std::vector<CutItem> cuts;
    const int kinds = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < kinds; ++k) cuts.push_back(cut_row("C" + std::to_string(k), 5 + random() % 40, 1 + random() % 4));
    auto input = make_input(stock, cuts, plain_options("optimal", round % 2 ? "fewest_stock" : ""));
    input.options.kerf = static_cast<double>(random() % 3);
    input.options.trim_start = static_cast<double>(random() % 2) * 2;
    PreparedJob job = prepare_job(input);
    const auto templates = create_stock_templates(job.stock, job.definitions);
    Wide cut_length = 0;
    for (const auto& c : job.cuts) cut_length += c.length;
    const Literal literal{templates, job.cuts.size(), cut_length, job.kerf};

    Wide total = 0;
    std::uint64_t all_pieces = 0;
    for (const auto& t : templates) {
      total += static_cast<Wide>(t.piece_count) * t.stock_length;
      all_pieces += t.piece_count;
    }
    // The bound is 1 plus a random multiple of 1000 up to the total stock, so it ranges from below
    // every combination to above all stock.
    const Wide bound = 1 + static_cast<Wide>(random() % static_cast<std::uint64_t>(total / 1000 + 1)) * 1000;
    const bool answer = literal.possible(0, bound, 0, 0, 0);
    EXPECT_EQ(has_physically_possible_lower_stock_length(
                  {templates, job.cuts.size(), cut_length, job.kerf, bound, now_ms(), 60'000}),
              answer);
    (answer ? possible : impossible) += 1;

    const std::uint64_t bound_pieces = 1 + random() % all_pieces;
    std::vector<TightStockTarget> expected;
    std::vector<std::uint64_t> counts(templates.size(), 0);
    const bool fewest = job.options.goal_kind == Goal::FewestStock;
    literal.targets(0, counts, fewest, bound, bound_pieces, expected);
    // Expected targets are ordered as the goal ranks them, stably, so enumeration order breaks
    // ties before the cut to 32.
    std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
      return fewest ? std::tie(a.piece_count, a.stock_length) < std::tie(b.piece_count, b.stock_length)
                    : std::tie(a.stock_length, a.piece_count) < std::tie(b.stock_length, b.piece_count);
    });
    with_targets += !expected.empty();
    cut_to_32 += expected.size() > 32;
    if (expected.size() > 32) expected.resize(32);
    const TargetList found = collect_tight_stock_targets(
        {templates, job.cuts.size(), cut_length, job.kerf, job.options, bound, bound_pieces, 32, now_ms(), 60'000});
    ASSERT_EQ(found.targets.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(found.targets[i].counts, expected[i].counts);
      EXPECT_EQ(found.targets[i].slack, expected[i].slack);
    }
  }
  // These minimums make sure the random jobs hit both answers, non-empty target lists and
  // truncation.
  EXPECT_GT(possible, 20);
  EXPECT_GT(impossible, 20);
  EXPECT_GT(with_targets, 20);
  EXPECT_GT(cut_to_32, 5);
}

// The close-fit search spelled out recursively with text keys.
struct LiteralTightSearch {
  const TightSearchSetup& s;
  std::optional<std::vector<std::uint32_t>> best{};
  std::set<std::string> seen{};
  std::uint64_t explored = 0;

  bool search(std::vector<std::uint64_t>& remaining, std::vector<std::uint64_t>& usage,
              std::vector<std::uint32_t>& selection, Wide waste) {
    explored += 1;
    const auto& pats = s.patterns;
    std::size_t j = 0;
    while (j < remaining.size() && remaining[j] == 0) ++j;
    if (j == remaining.size()) {
      // Every cut is placed, but the templates used differ from the target counts, so this branch
      // fails and the search continues.
      if (usage != s.target.counts) return true;
      best = selection;
      return false;
    }
    // Cuts remain, yet the selection already has as many pieces as the target allows.
    if (selection.size() >= s.target.piece_count) return true;
    std::string key;
    for (auto r : remaining) key += std::to_string(r) + ",";
    key += "|";
    for (auto u : usage) key += std::to_string(u) + ",";
    key += "|" + std::to_string(static_cast<long long>(waste));
    if (!seen.insert(key).second) return true;
    // Only patterns containing the first unfinished group `j` are tried.
    for (auto p : s.patterns_by_group[j]) {
      const auto t = pats.template_index(p);
      const Wide w = s.templates[t].usable_length - pats.used_length(p);
      const auto counts = pats.counts(p);
      // A pattern is allowed while its template stays within the target count and the accumulated
      // waste stays within the target's slack.
      bool fits = usage[t] < s.target.counts[t] && waste + w <= s.target.slack;
      for (std::size_t g = 0; g < counts.size(); ++g) fits &= counts[g] <= remaining[g];
      if (!fits) continue;
      usage[t] += 1;
      selection.push_back(p);
      for (std::size_t g = 0; g < counts.size(); ++g) remaining[g] -= counts[g];
      const bool go_on = search(remaining, usage, selection, waste + w);
      for (std::size_t g = 0; g < counts.size(); ++g) remaining[g] += counts[g];
      selection.pop_back();
      usage[t] -= 1;
      // A stop found deeper is passed straight up without trying further patterns.
      if (!go_on) return false;
    }
    return true;
  }
};

TEST(CloseFit, SearchAgreesStateForStateWithTheRecursiveSearch) {
  std::mt19937 random(57);
  int found = 0, exhausted = 0;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    std::vector<StockItem> stock;
    const int rows = 1 + static_cast<int>(random() % 3);
    for (int r = 0; r < rows; ++r)
      stock.push_back(stock_row("S" + std::to_string(r), 60 + 10.0 * (random() % 6), 1 + random() % 5));
    std::vector<CutItem> cuts;
    const int kinds = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < kinds; ++k) cuts.push_back(cut_row("C" + std::to_string(k), 8 + random() % 30, 1 + random() % 4));
    auto input = make_input(stock, cuts, plain_options("optimal"));
    input.options.kerf = static_cast<double>(random() % 2);
    PreparedJob job = prepare_job(input);
    const auto groups = create_cut_groups(job.cuts);
    const auto templates = create_stock_templates(job.stock, job.definitions);
    Wide cut_length = 0;
    for (const auto& c : job.cuts) cut_length += c.length;
    // Up to 3 targets per job are taken with no length or piece bound, so every feasible total is
    // a candidate.
    const TargetList targets = collect_tight_stock_targets({templates, job.cuts.size(), cut_length, job.kerf,
                                                            job.options, static_cast<Wide>(kLengthMax), UINT64_MAX, 3,
                                                            now_ms(), 60'000});
    for (const TightStockTarget& target : targets.targets) {
      PatternList patterns(groups.size());
      ListingLimit limit{320'000, now_ms(), 60'000};
      for (std::uint32_t t = 0; t < templates.size(); ++t)
        if (target.counts[t] > 0)
          generate_patterns_for_template(templates[t].usable_length, t, groups, job.kerf, saturate(target.slack),
                                         patterns, limit);
      // `patterns_by_group` lists, per group, the patterns that contain at least one of its cuts.
      std::vector<std::vector<std::uint32_t>> by_group(groups.size());
      for (std::uint32_t p = 0; p < patterns.size(); ++p)
        for (std::size_t g = 0; g < groups.size(); ++g)
          if (patterns.counts(p)[g] > 0) by_group[g].push_back(p);
      const TightSearchSetup setup{templates, groups, patterns, by_group, target, now_ms(), 60'000};
      const TightSearchOutcome outcome = tight_pattern_search(setup);
      LiteralTightSearch literal{setup};
      std::vector<std::uint64_t> remaining;
      for (const auto& g : groups) remaining.push_back(g.count);
      std::vector<std::uint64_t> usage(templates.size(), 0);
      std::vector<std::uint32_t> selection;
      literal.search(remaining, usage, selection, 0);
      EXPECT_EQ(outcome.explored, literal.explored);
      EXPECT_EQ(outcome.best, literal.best);
      (outcome.best ? found : exhausted) += 1;
    }
  }
  EXPECT_GT(found, 10);
  EXPECT_GT(exhausted, 10);
}

TEST(CloseFit, SearchRealisesExactlyTheTargetCounts) {
  PatternJob job = pattern_job(6000, 3, {{2500, 1}});
  std::vector<std::vector<std::uint32_t>> by_group{{0}};
  // Without scaling here, two bars give 12,000 - 2500 = 9500 slack. But one cut fills one pattern
  // on one bar, so two bars can never be used and the search ends complete with no result.
  TightStockTarget two_bars{{2}, 12000, 2, 9500};
  TightSearchOutcome outcome =
      tight_pattern_search({job.templates, job.groups, job.patterns, by_group, two_bars, now_ms(), 60'000});
  EXPECT_FALSE(outcome.best.has_value());
  EXPECT_TRUE(outcome.complete);

  // One bar with slack 6000 - 2500 = 3500 is realised by pattern 0.
  TightStockTarget one_bar{{1}, 6000, 1, 3500};
  outcome = tight_pattern_search({job.templates, job.groups, job.patterns, by_group, one_bar, now_ms(), 60'000});
  ASSERT_TRUE(outcome.best.has_value());
  EXPECT_THAT(*outcome.best, ElementsAre(0u));

  // The same target with a spent budget explores nothing and reports incomplete.
  outcome = tight_pattern_search({job.templates, job.groups, job.patterns, by_group, one_bar, now_ms() - 10, 1});
  EXPECT_FALSE(outcome.best.has_value());
  EXPECT_FALSE(outcome.complete);
  EXPECT_EQ(outcome.explored, 0u);
}

}  // namespace
}  // namespace optimizer_wasm
