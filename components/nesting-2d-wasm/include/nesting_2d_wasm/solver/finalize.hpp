#pragma once
// The layout check every kept layout must pass, and the turning of a layout into
// the result document.
#include <string>
#include <vector>

#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

inline constexpr std::size_t kMaxInvariantErrors = 50;

inline constexpr std::string_view kHeuristicNotice =
    "This beta result is a deterministic heuristic, not a proof of globally optimal nesting.";
inline constexpr std::string_view kInvariantFailedNotice =
    "The generated layout failed an internal geometry invariant and must not be exported.";
inline constexpr std::string_view kTimeLimitNotice =
    "The configured search time limit was reached; the best validated incumbent is shown.";
inline constexpr std::string_view kNotEnabledNotice =
    "Part-in-hole placement and machine toolpath generation are not enabled.";

// Every broken rule of the layout, in the order found, at most 50 texts.
std::vector<std::string> solution_invariant_errors(const CandidateSolution& layout,
                                                   const SolveContext& context);

// About how long checking and writing out a layout of this job as a result document
// takes, at most: every part placed, every point written. Nothing worth naming for a
// workshop job, some hundreds of milliseconds for a hundred thousand parts. Work that
// ends in such a document (a snapshot, the result) is planned with it.
double result_writing_ms(const NestingInput& input);

model::NestingResult finalize(const SolveContext& context, CandidateSolution layout,
                              std::vector<std::string> warnings, std::uint64_t strategies_attempted,
                              bool timed_out, double elapsed_ms);

// A result without layout whose status is "failed": unreadable input, a refused
// input or an internal fault.
model::NestingResult failed_result(std::string warning, std::string invariant_error);

}  // namespace nesting_2d_wasm::solver
