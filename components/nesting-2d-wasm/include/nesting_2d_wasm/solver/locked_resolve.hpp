#pragma once
// The last improvement step under "reusable_remnants": freeze every placement but
// the right end of the first qualifying sheet and solve that sub-problem again.
#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

inline constexpr double LOCKED_RESOLVE_CAP_MS = 1500.0;

// The sub-input of the re-solve: a copy of the input whose time limit is the time
// left (whole milliseconds, 1 to 1500) and whose locked placements are every
// placement of `best` outside the neighbourhood, frozen where they are.
NestingInput locked_resolve_input(const NestingInput& input, const CandidateSolution& best,
                                  const std::vector<std::string>& neighborhood, double remaining_ms);

// Returns `best` or a valid layout that is better.
CandidateSolution improve_right_edge_with_locked_resolve(const SolveContext& context, CandidateSolution best,
                                                         double deadline_ms, bool allow_resolve);

}  // namespace nesting_2d_wasm::solver
