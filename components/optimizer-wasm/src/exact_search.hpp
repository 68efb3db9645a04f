#pragma once
// Depth-first branch and bound over the cut pieces in primary order: each piece
// goes onto every stock piece that can take it, or stays unplaced, and the best
// complete placement by the run's score is kept. Stock pieces in the same state
// (lengths, used length, opened or not) are tried once per search state.
#include <cstdint>

#include "model.hpp"
#include "preparation.hpp"

namespace optimizer_wasm {

struct ExactSearchOutcome {
  PlacementResult best;  // the starting placement unless a strictly better one was found
  std::uint64_t explored = 0;
  bool timed_out = false;
};

// For jobs of at most a few hundred stock pieces: every piece is held in memory.
ExactSearchOutcome exact_search(const PreparedJob& job, const PlacementResult& start, std::uint64_t started_ms,
                                std::uint64_t time_limit_ms);

}  // namespace optimizer_wasm
