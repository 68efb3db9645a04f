// The search stages are not built yet: every stage reports that it did not run,
// and the driver keeps the greedy placement.
#include "search_stages.hpp"

namespace optimizer_wasm {

bool lower_stock_length_impossible(const PreparedJob&, const PlacementResult&) { return false; }
StageReport close_fit_stage(const PreparedJob&, const PlacementResult&) { return {}; }
StageReport repeated_pattern_stage(const PreparedJob&, const PlacementResult&, std::uint64_t) { return {}; }
StageReport exact_stage(const PreparedJob&, const PlacementResult&, std::uint64_t) { return {}; }

}  // namespace optimizer_wasm
