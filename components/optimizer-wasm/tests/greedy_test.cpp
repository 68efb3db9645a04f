/*
 * Tests `run_greedy`, the single pass that puts each cut, in order, on a stock piece chosen by a
 * mode from 0 to 4 together with the goal. It also tests `score_placement` and `is_better_score`.
 * A table of small cases pins each mode's choice. `literal_greedy` restates the choice rule by
 * scanning every expanded stock piece, and a seeded random test requires `run_greedy` to produce
 * the same layout for all five modes. Stock, cuts and options come from the `make_stock`,
 * `cut_pieces` and `options_for` helpers.
 */
#include "greedy.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "scoring.hpp"
#include "test_support.hpp"

namespace optimizer_wasm {
namespace {

using namespace testing;

// Definition number of the piece that took cut `sequence`, or -1 when unplaced.
int stock_of(const PlacementResult& placement, std::uint64_t sequence) {
  // `piece_holding` locates the piece whose cuts include this sequence; -1 marks a cut left
  // unplaced.
  const auto* piece = piece_holding(placement, sequence);
  return piece ? static_cast<int>(piece->index.definition) : -1;
}

TEST(Greedy, ChoosesThePieceTheModeAndGoalPrefer) {
  struct Case {
    const char* name;
    std::vector<StockSpec> stock;
    std::vector<Length> cuts;
    int mode;
    std::string goal;
    std::string strategy;
    Length kerf;
    // Indexed by cut sequence, the position in `cuts`.
    std::vector<int> expected;  // definition taking each cut, -1 unplaced
  };
  // Kerf is charged only on a piece that already holds a cut. After 600 on a 1000 bar, 3 + 397 =
  // 1000 fits but 3 + 398 = 1001 does not. In the mode 4 rows the threshold is 500: leftovers 520,
  // 40 and 0 are classed reusable, scrap and exact.
  const std::vector<Case> cases = {
      {"exact usable length fits", {{1000, 1000}}, {1000}, 0, "", "material_only", 0, {0}},
      {"second cut needs its kerf: 397 fits", {{1000, 1000}}, {600, 397}, 0, "", "material_only", 3, {0, 0}},
      {"second cut needs its kerf: 398 does not", {{1000, 1000}}, {600, 398}, 0, "", "material_only", 3, {0, -1}},
      {"mode 0 takes the best fit", {{1000, 700}, {900, 500}}, {480}, 0, "", "material_only", 0, {1}},
      {"mode 3 takes the worst fit", {{1000, 700}, {900, 500}}, {480}, 3, "", "material_only", 0, {0}},
      {"mode 2 takes the longest stock", {{900, 500}, {1000, 700}}, {480}, 2, "", "material_only", 0, {1}},
      {"mode 2 ignores capacity", {{1000, 500}, {900, 700}}, {480}, 2, "", "material_only", 0, {0}},
      {"mode 4 prefers an exact leftover", {{800, 620}, {800, 140}, {800, 100}}, {100}, 4, "", "minimize_tiny_scrap",
       0, {2}},
      {"mode 4 then a reusable leftover", {{800, 140}, {800, 620}}, {100}, 4, "", "minimize_tiny_scrap", 0, {1}},
      {"mode 4 then the smaller scrap", {{800, 140}, {800, 130}}, {100}, 4, "", "minimize_tiny_scrap", 0, {1}},
      {"best fit opens a fresh piece", {{1000, 1000}, {300, 300}}, {600, 300}, 0, "", "material_only", 0, {0, 1}},
      {"fewest stock fills an open piece first", {{1000, 1000}, {300, 300}}, {600, 300}, 0, "fewest_stock",
       "material_only", 0, {0, 0}},
      {"mode 1 fills an open piece first", {{1000, 1000}, {300, 300}}, {600, 300}, 1, "", "material_only", 0, {0, 0}},
      {"mode 2 with fewest stock fills an open piece first", {{300, 300}, {1000, 1000}}, {600, 300}, 2,
       "fewest_stock", "material_only", 0, {1, 1}},
      {"no piece long enough", {{1000, 1000}}, {1200, 500}, 3, "", "material_only", 0, {-1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStock stock = make_stock(c.stock);
    PlacementResult placement =
        run_greedy(cut_pieces(c.cuts), stock.runs, stock.definitions, c.kerf, options_for(c.goal, c.strategy, 500), c.mode);
    // `expected` must hold one entry per cut, or this indexing runs past its end.
    for (std::size_t i = 0; i < c.cuts.size(); ++i) EXPECT_EQ(stock_of(placement, i), c.expected[i]) << "cut " << i;
  }
}

TEST(Greedy, MinimizeCostOpensTheCheapestPieceAndPrefersOpenOnes) {
  // Definitions: 20, 15, unknown; all of equal length.
  TestStock stock = make_stock({{1000, 1000, 1, 20.0}, {1000, 1000, 1, 15.0}, {1000, 1000, 1}});
  // In `literal_greedy` the cost comparison comes before any mode's key, so all five modes must
  // agree here. 700 no longer fits the 15 piece (100 left), and 900 fits only the unpriced one.
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    PlacementResult placement = run_greedy(cut_pieces({500, 400, 700, 900}), stock.runs, stock.definitions, 0,
                                           options_for("minimize_cost", "minimize_tiny_scrap"), mode);
    EXPECT_EQ(stock_of(placement, 0), 1);  // 15 beats 20 and unknown
    EXPECT_EQ(stock_of(placement, 1), 1);  // the open piece costs nothing more
    EXPECT_EQ(stock_of(placement, 2), 0);  // a known cost beats an unknown one
    EXPECT_EQ(stock_of(placement, 3), 2);
  }
}

// With no stock, every cut goes to `unplaced` in input order and no plan is created.
TEST(Greedy, WithoutStockEveryCutIsUnplacedInOrder) {
  TestStock stock = make_stock({});
  PlacementResult placement =
      run_greedy(cut_pieces({300, 500, 100}), stock.runs, stock.definitions, 0, options_for(), 0);
  EXPECT_TRUE(placement.plans.empty());
  ASSERT_EQ(placement.unplaced.size(), 3u);
  EXPECT_EQ(placement.unplaced[0].length, 300);
  EXPECT_EQ(placement.unplaced[2].length, 100);
}

TEST(Greedy, UsesPiecesOfARunInNumberOrderAndCarriesKerf) {
  // A single run of a huge count checks that pieces are numbered and taken from 1 upward.
  TestStock stock = make_stock({{1000, 1000, 1'000'000'000}});
  PlacementResult placement =
      run_greedy(cut_pieces({600, 600, 600, 300}), stock.runs, stock.definitions, 5, options_for(), 0);
  std::vector<std::uint64_t> numbers;
  for (const auto& p : placement.plans)
    if (p.is_open()) numbers.push_back(p.index.number);
  EXPECT_THAT(numbers, ::testing::ElementsAre(1, 2, 3));
  // The second 600 leaves 1000 - 600 - 5 = 395, so it opens bar 2, and the third opens bar 3. The
  // 300 leaves 95 on each of the three bars, and the tie goes to the lowest index, bar 1.
  const auto* first = piece_holding(placement, 0);
  ASSERT_EQ(first->cuts.size(), 2u);  // 600 + 5 + 300 fits the first bar
  EXPECT_EQ(first->used_length, 905);
  EXPECT_EQ(first->kerf_loss, 5);
}

// The rule of every mode spelled out over every stock piece, without indexes and
// without keeping fresh pieces back: the pass must choose exactly as this does.
PlacementResult literal_greedy(const std::vector<ExpandedCutInternal>& cuts, const TestStock& stock, Length kerf,
                               const ResolvedOptions& options, int mode) {
  // Every run is expanded into its pieces up front, numbered from 1 to `count`.
  std::vector<StockPieceInternal> pieces;
  for (const auto& run : stock.runs)
    for (std::uint64_t n = 1; n <= run.count; ++n) pieces.push_back(run.piece(n));
  PlacementResult result;
  // Under `fewest_stock` or mode 1, fresh pieces are ignored whenever some open piece can still
  // take the cut.
  const bool open_first = options.goal_kind == Goal::FewestStock || mode == 1;
  const Length threshold = options.reusable_threshold;
  for (const auto& cut : cuts) {
    // An open piece must also pay the kerf before its next cut; a fresh piece does not.
    auto capacity = [&](const StockPieceInternal& p) {
      return p.usable_length - p.used_length - (p.is_open() ? kerf : 0);
    };
    // The cost of using a piece is 0 if it is already open. Otherwise it is its definition's cost,
    // which may be empty (unknown).
    auto opening = [&](const StockPieceInternal& p) -> std::optional<double> {
      return p.is_open() ? std::optional<double>(0.0) : stock.definitions[p.index.definition].cost;
    };
    // The smallest tuple wins, and `p.index` last makes every tie deterministic. `cls` is 0 for an
    // exact fit, 1 for a leftover at or above the threshold, and 2 for scrap.
    auto key = [&](const StockPieceInternal& p) {
      const Length left = capacity(p) - cut.length;
      const int cls = left == 0 ? 0 : (left >= threshold ? 1 : 2);
      switch (mode) {
        // Mode 2 takes the longest stock, then the tightest fit. Mode 3 takes the largest
        // leftover. Mode 4 takes the class first, then the largest leftover among reusable pieces
        // and the smallest otherwise, then the shorter stock. Modes 0 and 1 take the tightest fit,
        // then the shorter stock. Example: for a 480 cut on capacities 700 and 500, mode 0 picks
        // the 500 (leftover 20) and mode 3 the 700 (leftover 220).
        case 2: return std::make_tuple(Length{0}, -p.stock_length, left, p.index);
        case 3: return std::make_tuple(Length{0}, -left, Length{0}, p.index);
        case 4: return std::make_tuple(Length{cls}, cls == 1 ? -left : left, p.stock_length, p.index);
        default: return std::make_tuple(Length{0}, left, p.stock_length, p.index);
      }
    };
    auto better = [&](const StockPieceInternal& a, const StockPieceInternal& b) {
      // Under `minimize_cost` a known opening cost beats an unknown one and the lower known cost
      // wins. Equal costs fall through to the mode key.
      if (options.goal_kind == Goal::MinimizeCost) {
        const auto ca = opening(a), cb = opening(b);
        if (ca.has_value() != cb.has_value()) return ca.has_value();
        if (ca && *ca != *cb) return *ca < *cb;
      }
      return key(a) < key(b);
    };
    StockPieceInternal* best = nullptr;
    bool any_open = false;
    // `any_open` is computed over all pieces before choosing, so the `open_first` filter applies
    // to the whole scan.
    for (auto& p : pieces) any_open |= p.is_open() && capacity(p) >= cut.length;
    for (auto& p : pieces) {
      if (capacity(p) < cut.length || (open_first && any_open && !p.is_open())) continue;
      if (!best || better(p, *best)) best = &p;
    }
    if (!best) {
      result.unplaced.push_back(cut);
      continue;
    }
    // The kerf charged to an already open piece counts in both `used_length` and `kerf_loss`.
    const Length k = best->is_open() ? kerf : 0;
    best->cuts.push_back(cut);
    best->used_length += cut.length + k;
    best->kerf_loss += k;
  }
  // `plans` keeps unused pieces too; `layout` skips them.
  result.plans = pieces;
  return result;
}

// Each used piece is described by the sequences of its cuts. The lines are sorted, so two plan
// lists that differ only in order compare equal.
std::vector<std::string> layout(const PlacementResult& placement) {
  std::vector<std::string> out;
  for (const auto& p : placement.plans) {
    if (!p.is_open()) continue;
    std::string text = std::to_string(p.index.definition) + "-" + std::to_string(p.index.number) + ":";
    for (const auto& c : p.cuts) text += std::to_string(c.sequence) + ",";
    out.push_back(text);
  }
  std::sort(out.begin(), out.end());
  out.push_back("unplaced " + std::to_string(placement.unplaced.size()));
  return out;
}

TEST(Greedy, ChoosesAsTheRuleSpelledOutOverEveryPiece) {
  std::mt19937 random(99);
  const char* goals[] = {"", "fewest_stock", "minimize_cost"};
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    std::vector<StockSpec> specs;
    const int rows = 1 + static_cast<int>(random() % 4);
    for (int r = 0; r < rows; ++r) {
      const Length length = 900 + 100 * static_cast<Length>(random() % 4);
      std::optional<double> cost;
      if (random() % 3) cost = static_cast<double>(random() % 4);
      // Usable length is either the stock length or 20 less. Counts run from 1 to 4, and the cost
      // is 0 to 3 or unknown.
      specs.push_back({length, length - static_cast<Length>(random() % 2) * 20, 1 + random() % 4, cost});
    }
    TestStock stock = make_stock(specs);
    std::vector<Length> lengths;
    const int n = 3 + static_cast<int>(random() % 12);
    for (int i = 0; i < n; ++i) lengths.push_back(100 + 50 * static_cast<Length>(random() % 18));
    const auto cuts = cut_pieces(lengths);
    // Kerf is 0, 5 or 10.
    const Length kerf = static_cast<Length>(random() % 3) * 5;
    const ResolvedOptions options = options_for(goals[round % 3], "material_only", 120);
    for (int mode = 0; mode <= 4; ++mode) {
      SCOPED_TRACE(mode);
      EXPECT_EQ(layout(run_greedy(cuts, stock.runs, stock.definitions, kerf, options, mode)),
                layout(literal_greedy(cuts, stock, kerf, options, mode)));
    }
  }
}

TEST(Scoring, ScoresUsedPiecesOnly) {
  TestStock stock = make_stock({{1200, 1000, 3, 4.5}});
  std::vector<StockPieceInternal> plans = {stock.runs[0].piece(1), stock.runs[0].piece(2), stock.runs[0].piece(3)};
  // A placement with no cuts scores as a default `PlacementScore`.
  EXPECT_EQ(score_placement(plans, stock.definitions, 500), PlacementScore{});

  // On 1200 stock with 1000 usable, piece 0 leaves 1000 - 905 = 95 and piece 2 leaves 0. Piece 1
  // stays unused.
  plans[0].cuts = cut_pieces({600, 300});
  plans[0].used_length = 905;  // leaves 95: scrap
  plans[2].cuts = cut_pieces({1000});
  plans[2].used_length = 1000;  // exact
  // Loss is the stock length of the two used pieces less the placed length: 2400 - 1900 = 500.
  // Cost is 2 × 4.5 = 9, and with threshold 50 the 95 leftover counts as reusable.
  PlacementScore s = score_placement(plans, stock.definitions, 50);
  EXPECT_EQ(s.placed_cuts, 3u);
  EXPECT_EQ(s.placed_length, 1900);
  EXPECT_EQ(s.used_pieces, 2u);
  EXPECT_EQ(s.loss_length, 2400 - 1900);
  EXPECT_EQ(s.known_cost, 9.0);
  EXPECT_EQ(s.zero_waste_pieces, 1u);
  EXPECT_EQ(s.waste_bearing_pieces, 1u);
  EXPECT_EQ(s.reusable_pieces, 1u);
  EXPECT_EQ(s.largest_reusable, 95);
  // Raising the threshold to 96 turns the same 95 leftover into scrap.
  EXPECT_EQ(score_placement(plans, stock.definitions, 96).scrap_length, 95);
}

TEST(Scoring, RanksByGoalThenStrategy) {
  PlacementScore two;
  two.placed_cuts = 4;
  two.placed_length = 5000;
  two.used_pieces = 2;
  two.loss_length = 700;
  PlacementScore three = two;
  three.used_pieces = 3;

  for (const char* goal : {"", "fewest_stock", "minimize_cost"}) {
    SCOPED_TRACE(goal);
    // Fewer used pieces with equal loss wins under every goal, and a score never beats itself.
    EXPECT_TRUE(is_better_score(two, three, options_for(goal)));
    EXPECT_FALSE(is_better_score(three, two, options_for(goal)));
    EXPECT_FALSE(is_better_score(two, two, options_for(goal)));
  }

  PlacementScore fewer_pieces_more_loss = two;
  fewer_pieces_more_loss.loss_length = 900;
  fewer_pieces_more_loss.used_pieces = 1;
  // `fewest_stock` takes one piece over two even with 200 more loss; the default goal does not.
  EXPECT_TRUE(is_better_score(fewer_pieces_more_loss, two, options_for("fewest_stock")));
  EXPECT_FALSE(is_better_score(fewer_pieces_more_loss, two, options_for("")));

  PlacementScore more_placed = two;
  more_placed.placed_length = 5001;
  more_placed.loss_length = 100000;
  // A longer placed length outranks any loss, even under `fewest_stock`.
  EXPECT_TRUE(is_better_score(more_placed, two, options_for("fewest_stock")));

  PlacementScore concentrated = two, spread = two;
  concentrated.waste_bearing_pieces = 1;
  concentrated.scrap_length = 300;
  spread.waste_bearing_pieces = 2;
  spread.scrap_length = 100;
  // `concentrate_offcuts` prefers fewer waste-bearing pieces and `minimize_tiny_scrap` prefers
  // less scrap length. `material_only` ranks neither, so neither score wins.
  EXPECT_TRUE(is_better_score(concentrated, spread, options_for("", "concentrate_offcuts")));
  EXPECT_TRUE(is_better_score(spread, concentrated, options_for("", "minimize_tiny_scrap")));
  EXPECT_FALSE(is_better_score(spread, concentrated, options_for("", "material_only")));
  EXPECT_FALSE(is_better_score(concentrated, spread, options_for("", "material_only")));

  PlacementScore cheap = two, unknown = two;
  cheap.known_cost = 30;
  unknown.known_cost = 10;
  unknown.unknown_cost_pieces = 1;
  // Under `minimize_cost`, a score with an unknown-cost piece loses even though its known cost is
  // lower.
  EXPECT_TRUE(is_better_score(cheap, unknown, options_for("minimize_cost")));
}

}  // namespace
}  // namespace optimizer_wasm
