#pragma once
// Turns the chosen placement into the result document: plans in stock-row order,
// cut sequences, waste classes, unplaced pieces, warnings and the summary.
#include <cstdint>
#include <string>

#include "model.hpp"
#include "optimizer_wasm/documents.hpp"
#include "preparation.hpp"

namespace optimizer_wasm {

struct RunOutcome {
  std::string solver_status;
  std::uint64_t search_time_ms = 0;
  std::uint64_t explored_states = 0;
};

// Takes the job's warnings (adding the unplaced-pieces warning when due); the
// texts of pieces, the solver mode and the options also come from the job.
OptimizeResult build_result(const PlacementResult& placement, PreparedJob& job, const RunOutcome& outcome);

ExpandedCut to_document_cut(const ExpandedCutInternal& cut, const std::vector<CutText>& texts);

}  // namespace optimizer_wasm
