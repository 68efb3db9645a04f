#pragma once
// A first, straightforward exact search: text keys, a tree map, a full copy of
// every stock piece and a fresh score at every leaf. Kept as the yardstick that the
// real search must agree with state for state, and as the baseline of its benchmark.
#include <cstdint>

#include "exact_search.hpp"

namespace optimizer_wasm::reference {

ExactSearchOutcome exact_search(const PreparedJob& job, const PlacementResult& start, std::uint64_t started_ms,
                                std::uint64_t time_limit_ms);

}  // namespace optimizer_wasm::reference
