/*
 * Ranks two candidate layouts. Fewer unplaced parts always comes first, then the keys of the
 * context's objective. Ties fall through to fewer sheets, smaller total sheet area and fewer
 * evaluated candidates. Floating totals are compared within EPS, so a tiny rounding difference
 * falls through to the next key instead of deciding the ranking.
 */
#include "nesting_2d_wasm/solver/compare.hpp"

#include <cmath>

#include "nesting_2d_wasm/solver/remnant.hpp"

namespace nesting_2d_wasm::solver {
namespace {

// An unpriced sheet counts at this cost. Example under LowestCost: a layout using one unpriced
// sheet totals 1e15 and loses to a layout whose priced sheets total 500.
constexpr double kUnpricedSheetCost = 1e15;

struct LayoutTotals {
  double sheet_area = 0.0;
  double leftover = 0.0;
  double cost = 0.0;
};

// Sums the area and cost of each used sheet's definition and the area of every placement on it.
LayoutTotals totals(const CandidateSolution& layout, const SolveContext& context) {
  LayoutTotals t;
  double placed = 0.0;
  for (const WorkingSheet& sheet : layout.sheets) {
    const PreparedSheet& prepared = context.sheets[sheet.definition_index];
    t.sheet_area += prepared.area;
    t.cost += prepared.definition->cost.value_or(kUnpricedSheetCost);
    for (const Placement& p : sheet.placements) placed += p.area;
  }
  const double leftover = t.sheet_area - placed;
  // Clamped at zero, so placed area above the sheet area reads as no leftover.
  t.leftover = leftover > 0.0 ? leftover : 0.0;
  return t;
}

// -1 when the smaller value wins, 1 when the larger one does, 0 within the tolerance.
int fewer(double a, double b) {
  // The negated test also gives 0 when either value is NaN. Example: a = 1 and b = 1 + EPS/2 gives
  // 0.
  if (!(std::fabs(a - b) > EPS)) return 0;
  return a < b ? -1 : 1;
}

template <class T>
int fewer_count(T a, T b) {
  return a == b ? 0 : (a < b ? -1 : 1);
}

}  // namespace

double layout_leftover(const CandidateSolution& layout, const SolveContext& context) {
  return totals(layout, context).leftover;
}

bool is_better(const CandidateSolution& a, const CandidateSolution& b, const SolveContext& context) {
  // This is the first key, ahead of every objective.
  if (int d = fewer_count(a.unplaced.size(), b.unplaced.size())) return d < 0;
  const LayoutTotals ta = totals(a, context);
  const LayoutTotals tb = totals(b, context);
  switch (context.objective) {
    case NestingObjective::FewestSheets:
      if (int d = fewer_count(a.sheets.size(), b.sheets.size())) return d < 0;
      if (int d = fewer(ta.leftover, tb.leftover)) return d < 0;
      break;
    case NestingObjective::LowestCost:
      if (int d = fewer(ta.cost, tb.cost)) return d < 0;
      if (int d = fewer(ta.leftover, tb.leftover)) return d < 0;
      break;
    case NestingObjective::ReusableRemnants:
      if (int d = fewer(ta.leftover, tb.leftover)) return d < 0;
      if (int d = compare_remnant_scores(reusable_remnant_score(a.sheets, context),
                                         reusable_remnant_score(b.sheets, context))) {
        return d < 0;
      }
      break;
  }
  if (int d = fewer_count(a.sheets.size(), b.sheets.size())) return d < 0;
  if (int d = fewer(ta.sheet_area, tb.sheet_area)) return d < 0;
  // When every key ties, the result is false, so a tie is never reported as an improvement.
  if (int d = fewer_count(a.evaluated_candidates, b.evaluated_candidates)) return d < 0;
  return false;
}

}  // namespace nesting_2d_wasm::solver
