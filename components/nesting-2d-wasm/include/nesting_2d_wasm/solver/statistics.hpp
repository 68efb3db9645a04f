#pragma once
// Counters a caller may ask a solve to keep (the benchmark does): per stage, the
// trials made, the improvements accepted and the time spent.
#include <cstdint>

namespace nesting_2d_wasm::solver {

struct StageStatistics {
  std::uint64_t trials = 0;
  std::uint64_t accepted = 0;
  double elapsed_ms = 0.0;
};

struct SolveStatistics {
  StageStatistics construction;    // trials: passes run; accepted: passes that became the best
  StageStatistics elimination;     // trials: repacks; accepted: sheets emptied
  StageStatistics substitution;    // trials: repacks; accepted: improving sweeps
  StageStatistics local_search;    // trials: recreates; accepted: improving passes
  StageStatistics right_edge;      // trials: recreates; accepted: improving passes
  StageStatistics locked_resolve;  // trials: sub-solves; accepted: layouts taken
};

}  // namespace nesting_2d_wasm::solver
