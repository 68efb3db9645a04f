#pragma once
// The search stages that may follow the greedy construction. Each works on the
// prepared job and the best placement so far, under its own time budget, and
// reports back to the driver, which alone decides status and warnings.
#include <cstdint>
#include <optional>

#include "model.hpp"
#include "preparation.hpp"
#include "scoring.hpp"

namespace optimizer_wasm {

struct StageReport {
  std::optional<PlacementResult> placement;  // replaces the best placement when present
  bool exhaustive = false;                   // the stage examined all it set out to
  std::uint64_t explored = 0;
  std::uint64_t elapsed_ms = 0;
};

// True when no combination of the available stock with less total stock length
// than `best` uses could hold every cut piece.
bool lower_stock_length_impossible(const PreparedJob& job, const PlacementResult& best);

// Combinations of stock with less stock than a complete `best`, or, when `best`
// leaves pieces unplaced only because the stock ran out, any combination of the
// available stock that holds every piece; the first one realised replaces `best`.
StageReport close_fit_stage(const PreparedJob& job, const PlacementResult& best, std::uint64_t budget_ms);

// False when the job has too few or too many kinds of cut piece for the
// repeated-pattern stage to search.
bool repeated_pattern_stage_may_search(const PreparedJob& job);

StageReport repeated_pattern_stage(const PreparedJob& job, const PlacementResult& best, std::uint64_t budget_ms);
StageReport exact_stage(const PreparedJob& job, const PlacementResult& best, std::uint64_t budget_ms);

}  // namespace optimizer_wasm
