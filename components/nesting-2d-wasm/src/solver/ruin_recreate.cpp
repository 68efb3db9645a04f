/*
 * Improves a layout for the reusable-remnants objective by ruin and recreate. For each
 * neighbourhood of instance ids the generator gives, those parts are removed whole and put back by
 * a beam search, once per recreate profile. The best valid result of a pass that beats the
 * incumbent becomes the next incumbent. Passes repeat until one finds nothing better, the pass
 * limit is reached, the evaluation budget is spent or the deadline comes. One running count of
 * evaluated candidates runs through every recreate call.
 */
#include "nesting_2d_wasm/solver/ruin_recreate.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "nesting_2d_wasm/solver/clock.hpp"
#include "nesting_2d_wasm/solver/compare.hpp"
#include "nesting_2d_wasm/solver/finalize.hpp"
#include "nesting_2d_wasm/solver/order.hpp"
#include "nesting_2d_wasm/solver/placement.hpp"
#include "nesting_2d_wasm/solver/repack.hpp"

namespace nesting_2d_wasm::solver {
namespace {

// An empty candidate with `stopped` false means some removed instance could not be put back.
struct Recreated {
  std::optional<CandidateSolution> candidate;
  bool stopped = false;  // the deadline came
};

// Beam search over the removed instances, with no new sheets opened. For each instance, every
// layout in the beam gets one child per sheet of the part's group, holding that sheet's best
// placement. Children are kept ordered best first and cut to BEAM_WIDTH. If no child is made for
// some instance, the recreate fails.
Recreated recreate(const SolveContext& context, const CandidateSolution& ruined,
                   const std::vector<PartInstance>& removed, const RecreateProfile& row, double deadline_ms,
                   std::uint64_t& running) {
  std::vector<PartInstance> order = removed;
  sort_instances(order, context.definitions, static_cast<unsigned>(row.order_mode));
  const PlacementRequest request =
      placement_request(context, deadline_ms, static_cast<unsigned>(row.profile), row.exhaustive);

  std::vector<CandidateSolution> beam{ruined};
  for (const PartInstance& instance : order) {
    if (now_ms() >= deadline_ms) return {std::nullopt, true};
    const PartDefinition& definition = context.definitions[instance.definition_index];
    std::vector<CandidateSolution> next;
    for (const CandidateSolution& layout : beam) {
      for (std::size_t s = 0; s < layout.sheets.size(); ++s) {
        const WorkingSheet& sheet = layout.sheets[s];
        const PreparedSheet& prepared = context.sheets[sheet.definition_index];
        if (prepared.definition->material_group != definition.part.material_group) continue;
        PlacementSearch search = context.placement_cache->find_best_placement(
            instance.definition_index, definition, instance.copy_index, sheet, prepared, request, running);
        if (search.timed_out) return {std::nullopt, true};
        if (!search.best) continue;
        CandidateSolution child = layout;
        search.best->placement.sheet_instance_id = sheet.sheet_instance_id;
        child.sheets[s].placements.push_back(std::move(search.best->placement));
        // Inserts before the first layout the child beats, so a child that ties goes after the
        // layouts already there.
        const auto at = std::find_if(next.begin(), next.end(), [&](const CandidateSolution& other) {
          return is_better(child, other, context);
        });
        next.insert(at, std::move(child));
        if (next.size() > BEAM_WIDTH) next.pop_back();
      }
    }
    if (next.empty()) return {std::nullopt, false};
    beam = std::move(next);
  }
  // The beam is ranked again after empty sheets are dropped, and on ties the earlier layout is
  // kept.
  for (CandidateSolution& layout : beam) drop_empty_sheets(layout);
  std::size_t taken = 0;
  for (std::size_t i = 1; i < beam.size(); ++i) {
    if (is_better(beam[i], beam[taken], context)) taken = i;
  }
  return {std::move(beam[taken]), false};
}

// The instances a neighbourhood names, or nothing when it cannot be taken out whole.
std::optional<std::vector<PartInstance>> removable(const CandidateSolution& layout, const Neighborhood& hood,
                                                   const SolveContext& context) {
  // Refuses a neighbourhood that repeats an id, that names a locked placement, or whose placements
  // cannot be mapped to instances.
  const std::unordered_set<std::string> ids(hood.begin(), hood.end());
  if (ids.size() != hood.size()) return std::nullopt;
  std::vector<PartInstance> removed;
  for (const WorkingSheet& sheet : layout.sheets) {
    for (const Placement& p : sheet.placements) {
      if (!ids.contains(p.part_instance_id)) continue;
      if (p.locked) return std::nullopt;
      auto instance = placement_instance(p, context.definitions);
      if (!instance) return std::nullopt;
      removed.push_back(*instance);
    }
  }
  // Ids that match no placement leave the count short, and the neighbourhood is refused.
  if (removed.size() != hood.size()) return std::nullopt;
  return removed;
}

// Sheets emptied here stay in the layout so the recreate can fill them; `recreate` drops those
// still empty at the end.
CandidateSolution ruin(const CandidateSolution& layout, const Neighborhood& hood) {
  const std::unordered_set<std::string> ids(hood.begin(), hood.end());
  CandidateSolution ruined = layout;
  for (WorkingSheet& sheet : ruined.sheets) {
    std::erase_if(sheet.placements, [&](const Placement& p) { return ids.contains(p.part_instance_id); });
  }
  return ruined;
}

}  // namespace

// `counted_as` selects which statistics entry the trials and accepted moves are added to. With any
// other objective the incumbent is returned untouched.
RuinRecreateOutcome improve_reusable_remnants_with_profiles(const SolveContext& context, CandidateSolution incumbent,
                                                            const NeighborhoodGenerator& generator, double deadline_ms,
                                                            std::span<const RecreateProfile> profiles,
                                                            std::uint64_t evaluation_budget,
                                                            StageStatistics SolveStatistics::*counted_as) {
  if (context.objective != NestingObjective::ReusableRemnants) return {std::move(incumbent), false};
  const std::uint64_t on_entry = incumbent.evaluated_candidates;
  std::uint64_t running = on_entry;
  for (unsigned pass = 0; pass < MAX_RECREATE_PASSES; ++pass) {
    std::optional<CandidateSolution> pass_best;
    // Stopping in the middle of a pass still returns that pass's best, which has already beaten
    // the incumbent.
    auto stop = [&](bool deadline_reached) {
      CandidateSolution result = pass_best ? std::move(*pass_best) : std::move(incumbent);
      result.evaluated_candidates = running;
      return RuinRecreateOutcome{std::move(result), deadline_reached};
    };
    // Neighbourhoods are drawn from the incumbent at the start of each pass, so they follow the
    // last accepted change.
    for (const Neighborhood& hood : generator(incumbent)) {
      // The budget counts only evaluations made since entry to this function.
      if (running - on_entry >= evaluation_budget) return stop(false);
      if (now_ms() >= deadline_ms) return stop(true);
      const auto removed = removable(incumbent, hood, context);
      if (!removed) continue;
      const CandidateSolution ruined = ruin(incumbent, hood);
      for (const RecreateProfile& row : profiles) {
        context.count_trial(counted_as);
        Recreated made = recreate(context, ruined, *removed, row, deadline_ms, running);
        if (made.stopped) return stop(true);
        if (!made.candidate) continue;
        CandidateSolution& candidate = *made.candidate;
        candidate.evaluated_candidates = running;
        // A candidate that breaks any solution invariant is discarded, however well it scores.
        if (!solution_invariant_errors(candidate, context).empty()) continue;
        // A candidate must beat both the incumbent and the pass's best so far, so with equal
        // candidates the first one found is kept.
        if (is_better(candidate, incumbent, context) && (!pass_best || is_better(candidate, *pass_best, context))) {
          pass_best = std::move(candidate);
        }
      }
    }
    // A pass with no improvement ends the search, since the next pass would start from the same
    // incumbent.
    if (!pass_best) {
      incumbent.evaluated_candidates = running;
      return {std::move(incumbent), false};
    }
    incumbent = std::move(*pass_best);
    incumbent.evaluated_candidates = running;
    context.count_accepted(counted_as);
  }
  return {std::move(incumbent), false};
}

}  // namespace nesting_2d_wasm::solver
