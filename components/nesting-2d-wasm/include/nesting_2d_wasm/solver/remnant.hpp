#pragma once
// Reusable leftovers of a layout: up to five free axis-aligned rectangles per sheet
// that are large enough to stock and cut again.
#include <cstdint>
#include <span>
#include <vector>

#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

inline constexpr double MIN_REMNANT_SIDE = 100.0;
inline constexpr double MIN_REMNANT_AREA = 10000.0;
inline constexpr std::size_t MAX_GRID_LINES = 36;
inline constexpr std::size_t MAX_REMNANTS_PER_SHEET = 5;

struct RemnantScore {
  double largest_area = 0.0;
  double total_area = 0.0;
  std::uint64_t sheets_with_remnants = 0;
  std::uint64_t remnant_count = 0;
  friend bool operator==(const RemnantScore&, const RemnantScore&) = default;
};

struct RemnantRect {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
  double area = 0.0;
};

// Sorted, de-duplicated grid lines, thinned to at most 36.
std::vector<double> remnant_grid_coordinates(std::vector<double> values);

// The remnants selected on one sheet, largest first.
std::vector<RemnantRect> sheet_remnants(const WorkingSheet& sheet, const SolveContext& context);

// The score, with each sheet's part taken from the context's cache when the same
// sheet content was measured before.
RemnantScore reusable_remnant_score(std::span<const WorkingSheet> sheets, const SolveContext& context);
// The same score measured afresh on every sheet.
RemnantScore reusable_remnant_score_uncached(std::span<const WorkingSheet> sheets, const SolveContext& context);

// -1 when a is better on the remnant keys, 1 when b is, 0 when they do not decide.
int compare_remnant_scores(const RemnantScore& a, const RemnantScore& b);

}  // namespace nesting_2d_wasm::solver
