/*
 * Measures the empty space left on each sheet as rectangles and scores a set of sheets by it. Grid
 * lines come from the sheet's outline and hole vertices and from every placement's box. Cells of
 * that grid that are inside the sheet and touch no part are joined into maximal free rectangles.
 * The largest ones that do not overlap are kept. Per-sheet summaries are cached on the context by
 * a key built from the sheet's content, and `compare_remnant_scores` ranks the totals.
 */
#include "nesting_2d_wasm/solver/remnant.hpp"

#include <algorithm>
#include <cmath>

#include "nesting_2d_wasm/solver/content_key.hpp"
#include "nesting_2d_wasm/solver/order.hpp"

namespace nesting_2d_wasm::solver {
namespace {

using geometry::finite_box;

// The cells of a sheet's grid that lie inside the usable geometry and touch no part.
std::vector<std::uint8_t> free_cells(const WorkingSheet& sheet, const PreparedSheet& prepared,
                                     const std::vector<double>& xs, const std::vector<double>& ys) {
  // Needs at least two lines on each axis, which `sheet_remnants` checks first; cells are stored
  // row by row, so cell (i, j) sits at j * cols + i.
  const std::size_t cols = xs.size() - 1;
  const std::size_t rows = ys.size() - 1;
  std::vector<std::uint8_t> free(cols * rows, 0);
  auto cell_ring = [&](std::size_t i, std::size_t j) {
    return std::array<Point, 4>{Point{xs[i], ys[j]}, Point{xs[i + 1], ys[j]}, Point{xs[i + 1], ys[j + 1]},
                                Point{xs[i], ys[j + 1]}};
  };
  for (std::size_t j = 0; j < rows; ++j) {
    for (std::size_t i = 0; i < cols; ++i) {
      const auto ring = cell_ring(i, j);
      const Bounds box{xs[i], ys[j], xs[i + 1], ys[j + 1]};
      free[j * cols + i] = prepared.geometry.contains(ring, box, 0.0) ? 1 : 0;
    }
  }
  // Each placement is tested only against the cells its box can reach (the conflict
  // test separates the rest by its box pre-test); any conflict takes the cell.
  for (const Placement& p : sheet.placements) {
    // With a non-finite box the full range stays, so every cell is tested against that placement.
    std::size_t i0 = 0, i1 = cols, j0 = 0, j1 = rows;
    if (finite_box(p.bounds)) {
      while (i0 < cols && !(p.bounds.min_x + EPS < xs[i0 + 1])) ++i0;
      while (i1 > i0 && !(xs[i1 - 1] + EPS < p.bounds.max_x)) --i1;
      while (j0 < rows && !(p.bounds.min_y + EPS < ys[j0 + 1])) ++j0;
      while (j1 > j0 && !(ys[j1 - 1] + EPS < p.bounds.max_y)) --j1;
    }
    for (std::size_t j = j0; j < j1; ++j) {
      for (std::size_t i = i0; i < i1; ++i) {
        std::uint8_t& cell = free[j * cols + i];
        // A cell already taken by the outline or an earlier placement needs no further conflict
        // test.
        if (!cell) continue;
        const auto ring = cell_ring(i, j);
        const Bounds box{xs[i], ys[j], xs[i + 1], ys[j + 1]};
        if (geometry::polygons_conflict(ring, box, p.outer, p.bounds, 0.0)) cell = 0;
      }
    }
  }
  return free;
}

}  // namespace

// Returns sorted, distinct grid lines; fewer than two finite values come back as they are, and the
// caller treats that as no grid.
std::vector<double> remnant_grid_coordinates(std::vector<double> values) {
  std::erase_if(values, [](double v) { return !std::isfinite(v); });
  if (values.size() < 2) return values;
  std::sort(values.begin(), values.end());
  auto dedupe = [](const std::vector<double>& in) {
    std::vector<double> out;
    for (double v : in) {
      // Each value is compared with the last value kept, so a run of values each within EPS of the
      // first collapses to that first value.
      if (out.empty() || !(std::fabs(v - out.back()) <= EPS)) out.push_back(v);
    }
    return out;
  };
  std::vector<double> lines = dedupe(values);
  // Above the limit, indices near k * (n - 1) / 35 are picked, rounded to nearest by the added 17;
  // with n = 71 this gives indices 0, 2, 4 and so on. The list is deduplicated again because
  // repeated indices pick the same line.
  if (lines.size() <= MAX_GRID_LINES) return lines;
  const std::size_t n = lines.size();
  std::vector<double> picked;
  picked.reserve(MAX_GRID_LINES);
  for (std::size_t k = 0; k < MAX_GRID_LINES; ++k) picked.push_back(lines[(17 + k * (n - 1)) / 35]);
  return dedupe(picked);
}

// Results are sorted by area, largest first, and the rectangles never overlap by more than EPS,
// though they may share edges.
std::vector<RemnantRect> sheet_remnants(const WorkingSheet& sheet, const SolveContext& context) {
  const PreparedSheet& prepared = context.sheets[sheet.definition_index];
  const model::PolygonGeometry& geometry = prepared.definition->geometry;
  std::vector<double> xs;
  std::vector<double> ys;
  for (const Point& p : geometry.outer) {
    xs.push_back(p.x);
    ys.push_back(p.y);
  }
  for (const auto& hole : geometry.holes) {
    for (const Point& p : hole) {
      xs.push_back(p.x);
      ys.push_back(p.y);
    }
  }
  for (const Placement& p : sheet.placements) {
    xs.push_back(p.bounds.min_x);
    xs.push_back(p.bounds.max_x);
    ys.push_back(p.bounds.min_y);
    ys.push_back(p.bounds.max_y);
  }
  xs = remnant_grid_coordinates(std::move(xs));
  ys = remnant_grid_coordinates(std::move(ys));
  // An axis with fewer than two distinct lines has no cells and no remnants.
  if (xs.size() < 2 || ys.size() < 2) return {};
  const std::size_t cols = xs.size() - 1;
  const std::size_t rows = ys.size() - 1;
  const std::vector<std::uint8_t> free = free_cells(sheet, prepared, xs, ys);

  std::vector<RemnantRect> candidates;
  std::vector<std::uint8_t> mask(cols);
  // For each top row t, growing the bottom row b narrows the mask: a column stays free only while
  // every row from t to b is free in it.
  for (std::size_t t = 0; t < rows; ++t) {
    std::fill(mask.begin(), mask.end(), 1);
    for (std::size_t b = t; b < rows; ++b) {
      for (std::size_t i = 0; i < cols; ++i) {
        if (!free[b * cols + i]) mask[i] = 0;
      }
      const double height = ys[b + 1] - ys[t];
      std::size_t i = 0;
      // Each maximal run of free columns becomes one candidate. With mask {0, 1, 1, 0, 1} the runs
      // are columns [1, 3) and [4, 5).
      while (i < cols) {
        if (!mask[i]) {
          ++i;
          continue;
        }
        std::size_t e = i;
        while (e < cols && mask[e]) ++e;
        const double width = xs[e] - xs[i];
        const double area = width * height;
        // Both sides and the area must reach their minimums, each with EPS tolerance.
        if (width + EPS >= MIN_REMNANT_SIDE && height + EPS >= MIN_REMNANT_SIDE &&
            area + EPS >= MIN_REMNANT_AREA) {
          candidates.push_back({xs[i], ys[t], xs[e], ys[b + 1], area});
        }
        i = e;
      }
    }
  }
  // Ties in area are broken by position, so the order and the greedy choice below do not depend on
  // the order in which candidates were found.
  std::stable_sort(candidates.begin(), candidates.end(), [](const RemnantRect& a, const RemnantRect& b) {
    const double aa = order_key(a.area), ba = order_key(b.area);
    if (aa != ba) return aa > ba;
    if (a.min_y != b.min_y) return a.min_y < b.min_y;
    if (a.min_x != b.min_x) return a.min_x < b.min_x;
    if (a.max_y != b.max_y) return a.max_y < b.max_y;
    return a.max_x < b.max_x;
  });
  std::vector<RemnantRect> taken;
  for (const RemnantRect& c : candidates) {
    // Overlap means an intersection deeper than EPS on both axes; rectangles that only touch are
    // both kept.
    const bool overlaps = std::any_of(taken.begin(), taken.end(), [&](const RemnantRect& t) {
      return c.min_x + EPS < t.max_x && t.min_x + EPS < c.max_x && c.min_y + EPS < t.max_y &&
             t.min_y + EPS < c.max_y;
    });
    if (overlaps) continue;
    taken.push_back(c);
    // Stops once the per-sheet cap is reached, even if smaller non-overlapping candidates remain.
    if (taken.size() == MAX_REMNANTS_PER_SHEET) break;
  }
  return taken;
}

namespace {

// When the cache reaches this size it is emptied completely before the next insert.
constexpr std::size_t kRemnantCacheLimit = 200000;

SheetRemnantSummary summarize(const WorkingSheet& sheet, const SolveContext& context) {
  SheetRemnantSummary summary;
  const std::vector<RemnantRect> taken = sheet_remnants(sheet, context);
  if (taken.empty()) return summary;
  // `taken` keeps the area-descending order, so its first entry is the largest.
  summary.largest_area = taken.front().area;
  for (const RemnantRect& r : taken) summary.total_area += r.area;
  summary.count = taken.size();
  return summary;
}

void add(RemnantScore& score, const SheetRemnantSummary& summary) {
  // A sheet with no remnants changes nothing, including the count of sheets with remnants.
  if (summary.count == 0) return;
  score.largest_area = std::max(score.largest_area, summary.largest_area);
  score.total_area += summary.total_area;
  score.sheets_with_remnants += 1;
  score.remnant_count += summary.count;
}

// Everything the measurement reads of a sheet: its definition, and each
// placement's box and outline.
std::uint64_t content_key(const WorkingSheet& sheet) {
  return mix_placements(mix_key(0x6a09e667f3bcc909ULL, sheet.definition_index), sheet);
}

}  // namespace

// Sheets with the same content key share one summary, so the same sheet in different candidate
// solutions is measured only once.
RemnantScore reusable_remnant_score(std::span<const WorkingSheet> sheets, const SolveContext& context) {
  RemnantScore score;
  auto& cache = context.remnant_cache;
  for (const WorkingSheet& sheet : sheets) {
    const std::uint64_t key = content_key(sheet);
    auto found = cache.find(key);
    if (found == cache.end()) {
      if (cache.size() >= kRemnantCacheLimit) cache.clear();
      found = cache.emplace(key, summarize(sheet, context)).first;
    }
    add(score, found->second);
  }
  return score;
}

// Gives the same score as the cached version but neither reads nor writes the cache.
RemnantScore reusable_remnant_score_uncached(std::span<const WorkingSheet> sheets, const SolveContext& context) {
  RemnantScore score;
  for (const WorkingSheet& sheet : sheets) add(score, summarize(sheet, context));
  return score;
}

// Returns -1 when a is better, 1 when b is better and 0 when they tie; area differences of EPS or
// less count as equal. The first test weighs total area plus half the largest: a total of 100 with
// a largest of 80 gives 140 and beats a total of 120 with a largest of 30, which gives 135. After
// the area tests, fewer remnants wins, then fewer sheets with remnants.
int compare_remnant_scores(const RemnantScore& a, const RemnantScore& b) {
  auto higher = [](double x, double y) {
    if (!(std::fabs(x - y) > EPS)) return 0;
    return x > y ? -1 : 1;
  };
  if (int d = higher(a.total_area + 0.5 * a.largest_area, b.total_area + 0.5 * b.largest_area)) return d;
  if (int d = higher(a.total_area, b.total_area)) return d;
  if (int d = higher(a.largest_area, b.largest_area)) return d;
  if (a.remnant_count != b.remnant_count) return a.remnant_count < b.remnant_count ? -1 : 1;
  if (a.sheets_with_remnants != b.sheets_with_remnants) {
    return a.sheets_with_remnants < b.sheets_with_remnants ? -1 : 1;
  }
  return 0;
}

}  // namespace nesting_2d_wasm::solver
