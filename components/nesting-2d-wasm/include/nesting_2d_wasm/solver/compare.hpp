#pragma once
// The one comparison of two layouts under the run's objective.
#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

// Sheet area of a layout minus the area of its placements, never below 0.
double layout_leftover(const CandidateSolution& layout, const SolveContext& context);

// True when the challenger a is strictly preferred to the incumbent b; a complete
// tie keeps the incumbent.
bool is_better(const CandidateSolution& a, const CandidateSolution& b, const SolveContext& context);

}  // namespace nesting_2d_wasm::solver
