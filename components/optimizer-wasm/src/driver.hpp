#pragma once
#include "model.hpp"
#include "optimizer_wasm/documents.hpp"
#include "preparation.hpp"

namespace optimizer_wasm {

// The multi-start greedy stage: four orderings of the cut pieces times the placement
// modes (two passes for very large jobs); the best placement by the run's score.
PlacementResult run_greedy_stage(const PreparedJob& job);

// Everything after preparation: greedy stage, search stages, result assembly.
OptimizeResult optimize_prepared(PreparedJob& job);

}  // namespace optimizer_wasm
