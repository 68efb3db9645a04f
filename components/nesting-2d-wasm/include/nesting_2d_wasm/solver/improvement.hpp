#pragma once
// The improvement stage of a "best_within_time" run: the phases that work on the
// best complete layout after the construction passes, in their fixed order.
#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

// Improves `best` in place; sets `timed_out` when a phase was stopped by the solve's
// deadline. Called only with a layout that places every instance and time left.
void run_improvement_stage(SolveContext& context, CandidateSolution& best, double deadline_ms,
                           bool allow_resolve, bool& timed_out);

}  // namespace nesting_2d_wasm::solver
