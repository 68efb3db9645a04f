#pragma once
// Ruin-and-recreate under "reusable_remnants": take a neighbourhood out of the
// layout and place it again with a small beam search, keeping the best valid
// improvement; a second pass starts from it.
#include <cstdint>
#include <span>

#include "nesting_2d_wasm/solver/neighborhoods.hpp"
#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

struct RecreateProfile {
  std::uint64_t order_mode;
  std::uint64_t profile;
  bool exhaustive;
};

inline constexpr RecreateProfile LOCAL_SEARCH_PROFILES[] = {{0, 1, true}, {1, 2, true}, {2, 3, true}, {3, 4, true}};
inline constexpr RecreateProfile RIGHT_EDGE_PROFILES[] = {{0, 0, false}, {1, 0, false}, {2, 0, false}, {3, 0, false}};

inline constexpr std::size_t BEAM_WIDTH = 3;
inline constexpr std::uint64_t IMPROVEMENT_EVALUATION_BUDGET = 120000;
inline constexpr unsigned MAX_RECREATE_PASSES = 2;
inline constexpr double LOCAL_SEARCH_CAP_MS = 3000.0;
inline constexpr double RIGHT_EDGE_CAP_MS = 500.0;

struct RuinRecreateOutcome {
  CandidateSolution layout;
  bool deadline_reached = false;
};

RuinRecreateOutcome improve_reusable_remnants_with_profiles(
    const SolveContext& context, CandidateSolution incumbent, const NeighborhoodGenerator& generator,
    double deadline_ms, std::span<const RecreateProfile> profiles,
    std::uint64_t evaluation_budget = IMPROVEMENT_EVALUATION_BUDGET,
    StageStatistics SolveStatistics::*counted_as = &SolveStatistics::local_search);

}  // namespace nesting_2d_wasm::solver
