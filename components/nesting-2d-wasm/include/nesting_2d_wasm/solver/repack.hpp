#pragma once
// Re-placing a list of part instances into the sheets a layout already has.
#include <optional>
#include <vector>

#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

struct RepackOutcome {
  std::optional<CandidateSolution> layout;  // absent when some instance found no place
  bool deadline_reached = false;
};

// Places the instances (in the instance order of `order_mode`) one by one on the
// sheet of the layout that scores best, never opening a sheet. Fails as a whole
// when one instance fits nowhere.
RepackOutcome repack_into_existing_sheets(const CandidateSolution& base, const SolveContext& context,
                                          const std::vector<PartInstance>& instances, unsigned order_mode,
                                          unsigned profile, bool exhaustive, double deadline_ms);

// Removes the sheets that hold no placement (a finished trial never keeps one).
void drop_empty_sheets(CandidateSolution& layout);

// The part instances of placements, or nothing when one does not map back.
std::optional<std::vector<PartInstance>> instances_of(const std::vector<const Placement*>& placements,
                                                      const std::vector<PartDefinition>& definitions);

}  // namespace nesting_2d_wasm::solver
