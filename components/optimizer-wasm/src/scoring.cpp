/*
 * Turns the goal and scrap-strategy texts into kinds, scores a placement over its used pieces and
 * ranks two scores. The ranking is lexicographic: placed length, then placed cut count, then the
 * goal's keys, then the strategy's keys. Each comparator returns a sign, and zero passes the
 * decision to the next key.
 */
#include "scoring.hpp"

#include <algorithm>

namespace optimizer_wasm {

// Any text other than the listed ones falls back to LeastMaterial or MaterialOnly. The texts
// themselves are stored unchanged.
ResolvedOptions resolve_options(std::string goal, std::string scrap_strategy, Length reusable_threshold) {
  ResolvedOptions options;
  options.goal_kind = goal == "fewest_stock"    ? Goal::FewestStock
                      : goal == "minimize_cost" ? Goal::MinimizeCost
                                                : Goal::LeastMaterial;
  options.strategy = scrap_strategy == "concentrate_offcuts"   ? ScrapStrategy::ConcentrateOffcuts
                     : scrap_strategy == "minimize_tiny_scrap" ? ScrapStrategy::MinimizeTinyScrap
                     : scrap_strategy == "prefer_exact_bars"   ? ScrapStrategy::PreferExactBars
                                                               : ScrapStrategy::MaterialOnly;
  // The texts are moved only after the comparisons above have read them.
  options.goal = std::move(goal);
  options.scrap_strategy = std::move(scrap_strategy);
  options.reusable_threshold = reusable_threshold;
  return options;
}

PlacementScore score_placement(const std::vector<StockPieceInternal>& plans,
                               const std::vector<StockDefinition>& definitions, Length reusable_threshold) {
  PlacementScore score;
  for (const auto& piece : plans) {
    // Pieces with no cuts are left out, so untouched stock never counts as used, costed or wasted.
    if (piece.cuts.empty()) continue;
    Wide cut_length = 0;
    for (const auto& cut : piece.cuts) cut_length += cut.length;
    // The remainder is usable minus used length and may be zero or negative. add_piece counts
    // those cases as zero-waste pieces.
    score.add_piece(piece.cuts.size(), cut_length, piece.stock_length, piece.usable_length - piece.used_length,
                    definitions[piece.index.definition].cost, reusable_threshold);
  }
  return score;
}

namespace {

// Three-way comparison of one key: positive when a is on the better side.
template <class T>
int fewer(const T& a, const T& b) {
  // For example, fewer(3, 5) is 1 and fewer(5, 3) is -1, so a smaller value ranks better.
  return a < b ? 1 : (b < a ? -1 : 0);
}
template <class T>
int more(const T& a, const T& b) {
  // Swapping the arguments makes a larger value rank better.
  return fewer(b, a);
}

int compare_goal(const PlacementScore& a, const PlacementScore& b, Goal goal) {
  int c;
  switch (goal) {
    case Goal::FewestStock:
      if ((c = fewer(a.used_pieces, b.used_pieces))) return c;
      return fewer(a.loss_length, b.loss_length);
    case Goal::MinimizeCost:
      // Fewer pieces of unknown cost are ranked first, so an unpriced piece cannot make a plan
      // look cheaper.
      if ((c = fewer(a.unknown_cost_pieces, b.unknown_cost_pieces))) return c;
      if ((c = fewer(a.known_cost, b.known_cost))) return c;
      if ((c = fewer(a.loss_length, b.loss_length))) return c;
      return fewer(a.used_pieces, b.used_pieces);
    case Goal::LeastMaterial:
      break;
  }
  // Reached for LeastMaterial and for any goal value not handled above.
  if ((c = fewer(a.loss_length, b.loss_length))) return c;
  return fewer(a.used_pieces, b.used_pieces);
}

int compare_strategy(const PlacementScore& a, const PlacementScore& b, ScrapStrategy strategy) {
  int c;
  switch (strategy) {
    case ScrapStrategy::PreferExactBars:
      if ((c = more(a.zero_waste_pieces, b.zero_waste_pieces))) return c;
      if ((c = fewer(a.scrap_pieces, b.scrap_pieces))) return c;
      if ((c = fewer(a.scrap_length, b.scrap_length))) return c;
      return more(a.largest_reusable, b.largest_reusable);
    case ScrapStrategy::ConcentrateOffcuts:
      if ((c = fewer(a.waste_bearing_pieces, b.waste_bearing_pieces))) return c;
      if ((c = fewer(a.scrap_length, b.scrap_length))) return c;
      if ((c = fewer(a.scrap_pieces, b.scrap_pieces))) return c;
      if ((c = more(a.largest_reusable, b.largest_reusable))) return c;
      if ((c = fewer(a.reusable_pieces, b.reusable_pieces))) return c;
      return more(a.reusable_length, b.reusable_length);
    case ScrapStrategy::MinimizeTinyScrap:
      if ((c = fewer(a.scrap_length, b.scrap_length))) return c;
      if ((c = fewer(a.scrap_pieces, b.scrap_pieces))) return c;
      if ((c = more(a.zero_waste_pieces, b.zero_waste_pieces))) return c;
      if ((c = more(a.largest_reusable, b.largest_reusable))) return c;
      return more(a.reusable_length, b.reusable_length);
    case ScrapStrategy::MaterialOnly:
      break;
  }
  // MaterialOnly, and any strategy value not listed, adds no key, so such scores tie here.
  return 0;
}

}  // namespace

// Strict: equal scores return false. Placed length and placed cut count come before the goal, so a
// placement that holds more material wins even if it uses more or costlier stock.
bool is_better_score(const PlacementScore& a, const PlacementScore& b, const ResolvedOptions& options) {
  int c;
  if ((c = more(a.placed_length, b.placed_length))) return c > 0;
  if ((c = more(a.placed_cuts, b.placed_cuts))) return c > 0;
  if ((c = compare_goal(a, b, options.goal_kind))) return c > 0;
  return compare_strategy(a, b, options.strategy) > 0;
}

}  // namespace optimizer_wasm
