#pragma once
// The two improvement phases that work on whole sheets: elimination (empty a sheet
// into the others) and substitution (replace sheets by one new sheet).
#include <string>
#include <unordered_set>
#include <vector>

#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

struct PhaseOutcome {
  CandidateSolution layout;
  bool deadline_reached = false;
};

PhaseOutcome eliminate_sheets(CandidateSolution incumbent, const SolveContext& context, double deadline_ms);

inline constexpr std::size_t kMaxSourceSets = 32;

// Sorts and de-duplicates the ids and appends them as a source set when at least two
// remain and the set was not listed yet.
void push_sheet_substitution_source_set(std::vector<std::vector<std::string>>& list,
                                        std::unordered_set<std::string>& seen_keys, std::vector<std::string> ids);

PhaseOutcome substitute_sheets(CandidateSolution incumbent, const SolveContext& context, double deadline_ms);

}  // namespace nesting_2d_wasm::solver
