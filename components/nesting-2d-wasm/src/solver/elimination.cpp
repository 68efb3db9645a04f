// Sheet elimination: one sheet at a time, smallest and emptiest first, take it out
// and re-place its parts (or, failing that, every unlocked part) on the others.
#include <algorithm>
#include <set>

#include "nesting_2d_wasm/solver/clock.hpp"
#include "nesting_2d_wasm/solver/compare.hpp"
#include "nesting_2d_wasm/solver/order.hpp"
#include "nesting_2d_wasm/solver/repack.hpp"
#include "nesting_2d_wasm/solver/sheet_phases.hpp"

namespace nesting_2d_wasm::solver {
namespace {

// Sort key for one sheet: its usable area and the summed area of its placements.
struct EliminationEntry {
  std::string sheet_instance_id;
  double sheet_area;
  double placed_area;
};

// One full-repack attempt: the order mode, profile and exhaustive flag given to
// repack_into_existing_sheets.
struct RepackConfig {
  unsigned order_mode;
  unsigned profile;
  bool exhaustive;
};

// A sheet holding any locked placement is never taken out.
bool has_locked(const WorkingSheet& sheet) {
  return std::any_of(sheet.placements.begin(), sheet.placements.end(), [](const Placement& p) { return p.locked; });
}

// index must be below sheets.size().
CandidateSolution without_sheet(const CandidateSolution& layout, std::size_t index) {
  CandidateSolution copy = layout;
  copy.sheets.erase(copy.sheets.begin() + static_cast<std::ptrdiff_t>(index));
  return copy;
}

// Tries the sheet's own parts on the remaining sheets; true when the incumbent moved.
bool targeted_repack(CandidateSolution& incumbent, std::size_t index, const SolveContext& context,
                     double deadline_ms, bool& deadline_reached) {
  // Pointers into the incumbent. They are read by instances_of before the incumbent can be
  // reassigned, and the function returns right after that reassignment.
  std::vector<const Placement*> own;
  for (const Placement& p : incumbent.sheets[index].placements) own.push_back(&p);
  const auto instances = instances_of(own, context.definitions);
  if (!instances) return false;  // the full repack decides
  const CandidateSolution base = without_sheet(incumbent, index);
  // Each key is the order a mode produces, profile 0 and the exhaustive flag. A mode that yields
  // an order already tried is not repeated.
  std::vector<std::tuple<std::vector<PartInstance>, unsigned, bool>> tried;
  // The four non-exhaustive modes run before the four exhaustive ones, at most eight repacks.
  for (bool exhaustive : {false, true}) {
    for (unsigned mode = 0; mode < 4; ++mode) {
      auto key = std::make_tuple(ordered_instance_key(*instances, context.definitions, mode), 0u, exhaustive);
      if (std::find(tried.begin(), tried.end(), key) != tried.end()) continue;
      tried.push_back(std::move(key));
      context.count_trial(&SolveStatistics::elimination);
      RepackOutcome outcome =
          repack_into_existing_sheets(base, context, *instances, mode, 0, exhaustive, deadline_ms);
      // Reaching the deadline abandons the sheet and leaves the incumbent as it was.
      if (outcome.deadline_reached) {
        deadline_reached = true;
        return false;
      }
      if (!outcome.layout) continue;
      drop_empty_sheets(*outcome.layout);
      // The first layout that beats the incumbent is taken at once. full_repack instead compares
      // all its configurations.
      if (is_better(*outcome.layout, incumbent, context)) {
        incumbent = std::move(*outcome.layout);
        context.count_accepted(&SolveStatistics::elimination);
        return true;
      }
    }
  }
  return false;
}

// Re-places every unlocked part of the layout on the remaining sheets and keeps the
// best configuration that beats the incumbent.
void full_repack(CandidateSolution& incumbent, std::size_t index, const SolveContext& context, double deadline_ms,
                 bool& deadline_reached) {
  std::vector<const Placement*> unlocked;
  double needed = 0.0;
  for (const WorkingSheet& sheet : incumbent.sheets) {
    for (const Placement& p : sheet.placements) {
      if (p.locked) continue;
      unlocked.push_back(&p);
      // needed sums every unlocked part on every sheet, the removed sheet included.
      needed += p.area;
    }
  }
  const auto instances = instances_of(unlocked, context.definitions);
  if (!instances) return;
  CandidateSolution base = without_sheet(incumbent, index);
  double capacity = 0.0;
  for (WorkingSheet& sheet : base.sheets) {
    // The remaining sheets keep only their locked placements, since every unlocked part is placed
    // again.
    std::erase_if(sheet.placements, [](const Placement& p) { return !p.locked; });
    double locked_area = 0.0;
    for (const Placement& p : sheet.placements) locked_area += p.area;
    // Example: two remaining sheets of area 1000 and 800, with 200 locked on the second, give a
    // capacity of 1600.
    capacity += context.sheets[sheet.definition_index].area - locked_area;
  }
  capacity += EPS;
  // When the unlocked area exceeds the free area, the repack is not tried at all.
  if (needed > capacity) return;

  std::vector<RepackConfig> configs;
  // ReusableRemnants gets only the four exhaustive configurations; other objectives get eight.
  // Profiles run 1 to 4 with the mode.
  if (context.objective != NestingObjective::ReusableRemnants) {
    for (unsigned m = 0; m < 4; ++m) configs.push_back({m, m + 1, false});
  }
  for (unsigned m = 0; m < 4; ++m) configs.push_back({m, m + 1, true});

  std::optional<CandidateSolution> best;
  for (const RepackConfig& config : configs) {
    context.count_trial(&SolveStatistics::elimination);
    RepackOutcome outcome = repack_into_existing_sheets(base, context, *instances, config.order_mode,
                                                        config.profile, config.exhaustive, deadline_ms);
    // The best layout found before the deadline is still applied below.
    if (outcome.deadline_reached) {
      deadline_reached = true;
      break;
    }
    if (!outcome.layout) continue;
    drop_empty_sheets(*outcome.layout);
    // Keeps the best of all configurations that beat the incumbent, not the first.
    if (is_better(*outcome.layout, incumbent, context) && (!best || is_better(*outcome.layout, *best, context))) {
      best = std::move(outcome.layout);
    }
  }
  if (best) {
    incumbent = std::move(*best);
    context.count_accepted(&SolveStatistics::elimination);
  }
}

}  // namespace

PhaseOutcome eliminate_sheets(CandidateSolution incumbent, const SolveContext& context, double deadline_ms) {
  std::vector<EliminationEntry> order;
  for (const WorkingSheet& sheet : incumbent.sheets) {
    double placed = 0.0;
    for (const Placement& p : sheet.placements) placed += p.area;
    order.push_back({sheet.sheet_instance_id, context.sheets[sheet.definition_index].area, placed});
  }
  // Smallest usable area first, then least placed area, then id, which gives a fixed order for
  // ties.
  std::stable_sort(order.begin(), order.end(), [](const EliminationEntry& a, const EliminationEntry& b) {
    const double as = order_key(a.sheet_area), bs = order_key(b.sheet_area);
    if (as != bs) return as < bs;
    const double ap = order_key(a.placed_area), bp = order_key(b.placed_area);
    if (ap != bp) return ap < bp;
    return a.sheet_instance_id < b.sheet_instance_id;
  });

  // Sheets are found again by id because earlier repacks remove and reorder sheets.
  for (const EliminationEntry& entry : order) {
    if (now_ms() >= deadline_ms) return {std::move(incumbent), true};
    const auto found = std::find_if(incumbent.sheets.begin(), incumbent.sheets.end(), [&](const WorkingSheet& s) {
      return s.sheet_instance_id == entry.sheet_instance_id;
    });
    // Already removed by an earlier repack.
    if (found == incumbent.sheets.end()) continue;
    // The last remaining sheet is never removed.
    if (incumbent.sheets.size() == 1) continue;
    if (has_locked(*found)) continue;
    const std::size_t index = static_cast<std::size_t>(found - incumbent.sheets.begin());
    bool deadline_reached = false;
    // The targeted repack is tried first, except for ReusableRemnants. If it improves the layout,
    // the full repack for this sheet is skipped.
    if (context.objective != NestingObjective::ReusableRemnants) {
      const bool improved = targeted_repack(incumbent, index, context, deadline_ms, deadline_reached);
      if (deadline_reached) return {std::move(incumbent), true};
      if (improved) continue;
    }
    full_repack(incumbent, index, context, deadline_ms, deadline_reached);
    if (deadline_reached) return {std::move(incumbent), true};
  }
  return {std::move(incumbent), false};
}

}  // namespace nesting_2d_wasm::solver
