#pragma once
// One greedy construction pass: locked placements first, then every remaining
// instance on the first open sheet that takes it, or on a newly opened sheet.
#include <functional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

using SolutionCallback = std::function<void(CandidateSolution)>;

inline constexpr double kInterimSnapshotIntervalMs = 20000.0;

inline constexpr std::string_view kInvalidGeometryMessage =
    "The part geometry is invalid or has no supported orientation.";
inline constexpr std::string_view kNoCompatibleSheetMessage =
    "No sheet has matching material, grade and thickness.";
inline constexpr std::string_view kDoesNotFitMessage =
    "The part does not fit a compatible sheet at any allowed orientation.";
inline constexpr std::string_view kStockExhaustedMessage =
    "Compatible sheet quantity was exhausted before this part could be placed.";
inline constexpr std::string_view kTimeLimitMessage =
    "The search time limit was reached before this part could be evaluated.";

UnplacedPart make_unplaced(const PartDefinition& definition, std::uint64_t copy_index,
                           model::UnplacedReason reason, std::string_view message);

// Appends a "time_limit" entry for every instance of the run, in order.
void push_time_limited_parts(std::span<const PartInstance> run,
                             const std::vector<PartDefinition>& definitions,
                             std::vector<UnplacedPart>& unplaced);

// The id of a sheet newly opened from a definition: the definition's id, a hyphen and
// the smallest number from 1 up that no sheet of the layout carries yet, so a sheet
// opened by a locked placement is never named twice.
std::string new_sheet_instance_id(const std::string& definition_id,
                                  const std::unordered_set<std::string>& ids_in_use);

// Runs construction pass k and returns its layout. `next_snapshot_ms` is shared by
// all passes of a solve; the callback receives interim and final layouts when
// snapshots are enabled.
CandidateSolution run_single(SolveContext& context, double deadline_ms, unsigned k,
                             double& next_snapshot_ms, bool snapshots_enabled,
                             const SolutionCallback& callback);

}  // namespace nesting_2d_wasm::solver
