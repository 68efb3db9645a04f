/*
 * Tries to improve a ReusableRemnants layout by solving again. Parts in the first right-edge
 * neighborhood are freed, every other placement becomes a locked placement of a new input, and the
 * full solver runs on that input with a capped time limit. The result is turned back into a
 * CandidateSolution with the original lock flags restored. It replaces the incumbent only if its
 * invariants hold and is_better ranks it higher.
 */
#include "nesting_2d_wasm/solver/locked_resolve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "nesting_2d_wasm/solver/clock.hpp"
#include "nesting_2d_wasm/solver/compare.hpp"
#include "nesting_2d_wasm/solver/driver.hpp"
#include "nesting_2d_wasm/solver/finalize.hpp"
#include "nesting_2d_wasm/solver/neighborhoods.hpp"

namespace nesting_2d_wasm::solver {

// neighborhood lists the part instance ids to free. Every other placement, locked or not, is
// frozen in the sub-input.
NestingInput locked_resolve_input(const NestingInput& input, const CandidateSolution& best,
                                  const std::vector<std::string>& neighborhood, double remaining_ms) {
  const std::unordered_set<std::string> freed(neighborhood.begin(), neighborhood.end());
  NestingInput sub = input;
  // Whole milliseconds, at least 1: 37.8 gives 37 and 0.4 gives 1.
  sub.options.time_limit_ms = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::floor(remaining_ms)), 1);
  sub.locked_placements.clear();
  for (const WorkingSheet& sheet : best.sheets) {
    for (const Placement& p : sheet.placements) {
      if (freed.contains(p.part_instance_id)) continue;
      model::LockedPlacementInput lock{input.sheets[sheet.definition_index].id, p};
      lock.placement.locked = true;
      sub.locked_placements.push_back(std::move(lock));
    }
  }
  return sub;
}

CandidateSolution improve_right_edge_with_locked_resolve(const SolveContext& context, CandidateSolution best,
                                                         double deadline_ms, bool allow_resolve) {
  if (!allow_resolve || !(now_ms() < deadline_ms)) return best;
  if (context.objective != NestingObjective::ReusableRemnants) return best;
  const std::vector<Neighborhood> hoods = right_edge_neighborhoods(best);
  if (hoods.empty()) return best;
  // Capped at LOCKED_RESOLVE_CAP_MS. Under 1 ms the re-solve is not tried.
  const double remaining = std::min(deadline_ms - now_ms(), LOCKED_RESOLVE_CAP_MS);
  if (remaining < 1.0) return best;

  // Remembers the original locks so they can be restored on the sub-result.
  std::unordered_set<std::string> locked_before;
  for (const WorkingSheet& sheet : best.sheets) {
    for (const Placement& p : sheet.placements) {
      if (p.locked) locked_before.insert(p.part_instance_id);
    }
  }
  // Only the first neighborhood is tried.
  const NestingInput sub_input = locked_resolve_input(context.input, best, hoods.front(), remaining);
  context.count_trial(&SolveStatistics::locked_resolve);
  // allow_resolve false stops a nested re-solve, and there is no snapshot callback.
  model::NestingResult sub = solve_internal(sub_input, false, nullptr);
  if (!sub.solver.invariants_valid) return best;

  CandidateSolution candidate;
  for (model::NestedSheet& nested : sub.sheets) {
    const auto& sheets = context.input.sheets;
    const auto definition = std::find_if(sheets.begin(), sheets.end(), [&](const SheetInput& s) {
      return s.id == nested.sheet_definition_id;
    });
    // A sheet definition id not in the input abandons the candidate.
    if (definition == sheets.end()) return best;
    WorkingSheet sheet{std::move(nested.sheet_instance_id), std::move(nested.placements),
                       static_cast<std::size_t>(definition - sheets.begin())};
    // Placements frozen only for the sub-solve move freely again.
    for (Placement& p : sheet.placements) p.locked = locked_before.contains(p.part_instance_id);
    candidate.sheets.push_back(std::move(sheet));
  }
  candidate.unplaced = std::move(sub.unplaced);
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  // Saturating add: the sum stops at the uint64 maximum instead of wrapping.
  candidate.evaluated_candidates = best.evaluated_candidates > limit - sub.solver.evaluated_candidates
                                       ? limit
                                       : best.evaluated_candidates + sub.solver.evaluated_candidates;
  candidate.timed_out = false;
  // Checked against the caller's context, whose locks and part counts the sub-solve did not use.
  if (!solution_invariant_errors(candidate, context).empty()) return best;
  if (!is_better(candidate, best, context)) return best;
  context.count_accepted(&SolveStatistics::locked_resolve);
  return candidate;
}

}  // namespace nesting_2d_wasm::solver
