/*
 * Puts a list of part instances onto the sheets a layout already has, never opening a new one.
 * Each instance, in the order chosen by `order_mode`, goes to the sheet of its material group
 * whose best placement scores lowest. `drop_empty_sheets` and `instances_of` are the helpers
 * callers use around this step.
 */
#include "nesting_2d_wasm/solver/repack.hpp"

#include <algorithm>

#include "nesting_2d_wasm/solver/clock.hpp"
#include "nesting_2d_wasm/solver/order.hpp"
#include "nesting_2d_wasm/solver/placement.hpp"

namespace nesting_2d_wasm::solver {

RepackOutcome repack_into_existing_sheets(const CandidateSolution& base, const SolveContext& context,
                                          const std::vector<PartInstance>& instances, unsigned order_mode,
                                          unsigned profile, bool exhaustive, double deadline_ms) {
  CandidateSolution result = base;
  // With nothing to place, the base layout comes back unchanged and the deadline flag is false.
  if (instances.empty()) return {std::move(result), false};
  std::vector<PartInstance> order = instances;
  sort_instances(order, context.definitions, order_mode);
  // With no sheets there is nothing to place into; the flag only reports whether the deadline has
  // already passed.
  if (result.sheets.empty()) return {std::nullopt, now_ms() >= deadline_ms};

  const PlacementRequest request = placement_request(context, deadline_ms, profile, exhaustive);
  // Starts from the base layout's count and adds each search's evaluations, so the result carries
  // the running total.
  std::uint64_t counter = base.evaluated_candidates;

  for (const PartInstance& instance : order) {
    if (now_ms() >= deadline_ms) return {std::nullopt, true};
    const PartDefinition& definition = context.definitions[instance.definition_index];
    std::optional<ScoredPlacement> kept;
    std::size_t kept_sheet = 0;
    for (std::size_t s = 0; s < result.sheets.size(); ++s) {
      const WorkingSheet& sheet = result.sheets[s];
      const PreparedSheet& sheet_definition = context.sheets[sheet.definition_index];
      if (sheet_definition.definition->material_group != definition.part.material_group) continue;
      PlacementSearch search = context.placement_cache->find_best_placement(
          instance.definition_index, definition, instance.copy_index, sheet, sheet_definition, request, counter);
      if (search.timed_out) return {std::nullopt, true};
      // The comparison is strict, so when scores tie the earlier sheet keeps the instance.
      if (search.best && (!kept || search.best->score < kept->score)) {
        kept = std::move(search.best);
        kept_sheet = s;
      }
    }
    // One instance that fits nowhere makes the whole repack fail; no partial layout is returned.
    if (!kept) return {std::nullopt, false};
    WorkingSheet& target = result.sheets[kept_sheet];
    kept->placement.sheet_instance_id = target.sheet_instance_id;
    target.placements.push_back(std::move(kept->placement));
  }
  result.evaluated_candidates = counter;
  return {std::move(result), false};
}

void drop_empty_sheets(CandidateSolution& layout) {
  std::erase_if(layout.sheets, [](const WorkingSheet& s) { return s.placements.empty(); });
}

// All or nothing: if any placement cannot be matched to an instance, the result is empty.
std::optional<std::vector<PartInstance>> instances_of(const std::vector<const Placement*>& placements,
                                                      const std::vector<PartDefinition>& definitions) {
  std::vector<PartInstance> out;
  out.reserve(placements.size());
  for (const Placement* p : placements) {
    auto instance = placement_instance(*p, definitions);
    if (!instance) return std::nullopt;
    out.push_back(*instance);
  }
  return out;
}

}  // namespace nesting_2d_wasm::solver
