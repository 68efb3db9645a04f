/*
 * Checks a candidate layout and packages it as a result. solution_invariant_errors reports
 * repeated sheet or part ids, parts pointing at the wrong sheet, parts outside the usable
 * boundary, gap or overlap conflicts and a part count that does not match the input, keeping at
 * most kMaxInvariantErrors. finalize runs those checks, turns each working sheet into a
 * NestedSheet with area and utilization figures, and fills in the summary, warnings and status.
 * result_writing_ms estimates the time to write a result from part quantities and point counts.
 * failed_result builds a failed result that holds no layout.
 */
#include "nesting_2d_wasm/solver/finalize.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace nesting_2d_wasm::solver {
namespace {

// Widens the sweep cutoff so boxes that sit about the gap apart are still tested.
constexpr double kSweepSlack = 1e-4;
// Up to 32 placements, every pair is tested directly (32 gives 496 tests). Above that, a sweep
// over x is used.
constexpr std::size_t kPlainPairLimit = 32;

// The pairs of placements of one sheet that conflict under the gap, ordered by the
// first index and then the second. A sweep over the boxes skips the pairs that the
// conflict test's box pre-test would separate anyway.
std::vector<std::pair<std::size_t, std::size_t>> conflicting_pairs(const std::vector<Placement>& placements,
                                                                   double gap) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  const std::size_t n = placements.size();
  auto conflict = [&](std::size_t i, std::size_t j) {
    return geometry::polygons_conflict(placements[i].outer, placements[i].bounds, placements[j].outer,
                                       placements[j].bounds, gap);
  };
  if (n <= kPlainPairLimit) {
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        if (conflict(i, j)) pairs.emplace_back(i, j);
      }
    }
    return pairs;
  }
  // Boxes with a non-finite x bound cannot be ordered by min_x, so they are handled on their own.
  std::vector<std::size_t> finite;
  std::vector<std::size_t> other;
  for (std::size_t i = 0; i < n; ++i) {
    const Bounds& b = placements[i].bounds;
    (std::isfinite(b.min_x) && std::isfinite(b.max_x) ? finite : other).push_back(i);
  }
  std::stable_sort(finite.begin(), finite.end(), [&](std::size_t a, std::size_t b) {
    return placements[a].bounds.min_x < placements[b].bounds.min_x;
  });
  // With boxes sorted by min_x, the inner loop stops at the first box that starts beyond a.max_x
  // plus gap and slack. Every later box starts further right.
  for (std::size_t s = 0; s < finite.size(); ++s) {
    const Bounds& a = placements[finite[s]].bounds;
    for (std::size_t t = s + 1; t < finite.size(); ++t) {
      if (placements[finite[t]].bounds.min_x > a.max_x + gap + kSweepSlack) break;
      // Each pair is stored as smaller index first, matching the direct loop.
      const std::size_t i = std::min(finite[s], finite[t]);
      const std::size_t j = std::max(finite[s], finite[t]);
      if (conflict(i, j)) pairs.emplace_back(i, j);
    }
  }
  // Each non-finite placement is tested against all others.
  for (std::size_t i : other) {
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const bool j_other = std::find(other.begin(), other.end(), j) != other.end();
      if (j_other && j < i) continue;  // that pair was taken when j came first
      const std::size_t a = std::min(i, j);
      const std::size_t b = std::max(i, j);
      if (conflict(a, b)) pairs.emplace_back(a, b);
    }
  }
  // Sorting gives the order of the direct loop, and unique drops any repeated pair.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

}  // namespace

std::vector<std::string> solution_invariant_errors(const CandidateSolution& layout,
                                                   const SolveContext& context) {
  std::vector<std::string> errors;
  std::unordered_set<std::string> seen_instances;
  std::unordered_set<std::string> seen_sheets;
  std::uint64_t placed = 0;
  for (const WorkingSheet& sheet : layout.sheets) {
    // Two sheets under one id cannot be told apart once the result is stored.
    if (!seen_sheets.insert(sheet.sheet_instance_id).second) {
      errors.push_back("Sheet instance " + sheet.sheet_instance_id + " appears more than once.");
    }
    const PreparedSheet& definition = context.sheets[sheet.definition_index];
    for (const Placement& p : sheet.placements) {
      // Part instance ids must be unique across all sheets, not just within one.
      if (!seen_instances.insert(p.part_instance_id).second) {
        errors.push_back("Part instance " + p.part_instance_id + " was placed more than once.");
      }
      if (p.sheet_instance_id != sheet.sheet_instance_id) {
        errors.push_back("Part instance " + p.part_instance_id + " references the wrong sheet.");
      }
      // Containment is tested with the margin applied.
      if (!definition.geometry.contains(p.outer, p.bounds, context.margin)) {
        errors.push_back("Part instance " + p.part_instance_id + " is outside the usable stock boundary.");
      }
    }
    for (const auto& [i, j] : conflicting_pairs(sheet.placements, context.gap)) {
      errors.push_back("Part instances " + sheet.placements[i].part_instance_id + " and " +
                       sheet.placements[j].part_instance_id + " overlap or violate the required gap.");
    }
    placed += sheet.placements.size();
  }
  // Every expanded instance must be placed or listed as unplaced. Quantities 3 and 2 require 5 in
  // total.
  std::uint64_t requested = 0;
  for (const PartInput& part : context.input.parts) requested += part.quantity;
  const std::uint64_t accounted = placed + layout.unplaced.size();
  if (accounted != requested) {
    errors.push_back("The solver accounted for " + std::to_string(accounted) + " of " +
                     std::to_string(requested) + " expanded parts.");
  }
  if (errors.size() > kMaxInvariantErrors) errors.resize(kMaxInvariantErrors);
  return errors;
}

// Example: 300,000 estimated bytes give 2 ms.
double result_writing_ms(const NestingInput& input) {
  // Writing runs at well over 150 kB per millisecond on an idle machine; the margin
  // is for a busy one, and for the checks that come before the writing.
  constexpr double kWrittenBytesPerMs = 150'000.0;
  double bytes = 0.0;
  for (const PartInput& part : input.parts) {
    std::size_t points = part.geometry.outer.size();
    for (const auto& hole : part.geometry.holes) points += hole.size();
    bytes += static_cast<double>(part.quantity) *
             static_cast<double>(model::kWrittenBytesPerPlacement + model::kWrittenBytesPerPoint * points);
  }
  return bytes / kWrittenBytesPerMs;
}

model::NestingResult finalize(const SolveContext& context, CandidateSolution layout,
                              std::vector<std::string> warnings, std::uint64_t strategies_attempted,
                              bool timed_out, double elapsed_ms) {
  // The checks run before the loop below moves ids and placements out of the layout.
  std::vector<std::string> errors = solution_invariant_errors(layout, context);
  model::NestingResult result;
  double total_sheet_area = 0.0;
  double total_placed_area = 0.0;
  double known_cost = 0.0;
  std::uint64_t unknown_cost = 0;
  std::uint64_t placed_parts = 0;
  result.sheets.reserve(layout.sheets.size());
  for (WorkingSheet& sheet : layout.sheets) {
    const PreparedSheet& prepared = context.sheets[sheet.definition_index];
    const SheetInput& definition = *prepared.definition;
    const double usable = prepared.area;
    double placed = 0.0;
    for (const Placement& p : sheet.placements) placed += p.area;
    // Sheets without a cost are counted, not valued.
    if (definition.cost) {
      known_cost += *definition.cost;
    } else {
      ++unknown_cost;
    }
    model::NestedSheet nested;
    nested.sheet_instance_id = std::move(sheet.sheet_instance_id);
    nested.sheet_definition_id = definition.id;
    nested.sheet_name = definition.name;
    nested.width = definition.width;
    nested.height = definition.height;
    nested.material_group = definition.material_group;
    nested.cost = definition.cost;
    nested.is_remnant = definition.is_remnant;
    nested.geometry = definition.geometry;
    placed_parts += sheet.placements.size();
    nested.placements = std::move(sheet.placements);
    nested.placed_part_area = placed;
    nested.usable_area = usable;
    const double leftover = usable - placed;
    // Leftover is clamped at zero when placed area exceeds usable area.
    nested.estimated_leftover_area = leftover > 0.0 ? leftover : 0.0;
    // Example: 750 placed on 1000 usable gives 75.
    nested.utilization_percent = usable > 0.0 ? placed / usable * 100.0 : 0.0;
    total_sheet_area += usable;
    total_placed_area += placed;
    result.sheets.push_back(std::move(nested));
  }

  // The heuristic notice always comes first and the not-enabled notice last. The time-limit notice
  // is left out when there are invariant errors.
  warnings.emplace_back(kHeuristicNotice);
  if (!errors.empty()) {
    warnings.emplace_back(kInvariantFailedNotice);
    warnings.insert(warnings.end(), errors.begin(), errors.end());
  } else if (timed_out) {
    warnings.emplace_back(kTimeLimitNotice);
  }
  warnings.emplace_back(kNotEnabledNotice);

  model::NestingSummary& summary = result.summary;
  summary.sheets_used = result.sheets.size();
  summary.placed_parts = placed_parts;
  summary.unplaced_parts = layout.unplaced.size();
  summary.total_parts = summary.placed_parts + summary.unplaced_parts;
  summary.total_sheet_area = total_sheet_area;
  summary.placed_part_area = total_placed_area;
  const double leftover = total_sheet_area - total_placed_area;
  summary.estimated_leftover_area = leftover > 0.0 ? leftover : 0.0;
  summary.utilization_percent = total_sheet_area > 0.0 ? total_placed_area / total_sheet_area * 100.0 : 0.0;
  summary.total_known_cost = known_cost;
  summary.unknown_cost_sheets = unknown_cost;

  model::SolverMetadata& solver = result.solver;
  // Invariant failure outranks a timeout, which outranks completion.
  solver.status = !errors.empty() ? model::SolverStatus::Failed
                  : timed_out     ? model::SolverStatus::TimedOut
                                  : model::SolverStatus::Completed;
  solver.search_time_ms = elapsed_ms;
  solver.evaluated_candidates = layout.evaluated_candidates;
  solver.deterministic_seed = context.input.deterministic_seed;
  solver.strategies_attempted = strategies_attempted;
  solver.invariants_valid = errors.empty();
  solver.invariant_errors = std::move(errors);

  result.schema_version = 1;
  result.unplaced = std::move(layout.unplaced);
  result.warnings = std::move(warnings);
  return result;
}

// Carries only the warning and error: no sheets, placements or summary figures.
model::NestingResult failed_result(std::string warning, std::string invariant_error) {
  model::NestingResult result;
  result.warnings.push_back(std::move(warning));
  result.solver.status = model::SolverStatus::Failed;
  result.solver.invariants_valid = false;
  result.solver.invariant_errors.push_back(std::move(invariant_error));
  return result;
}

}  // namespace nesting_2d_wasm::solver
