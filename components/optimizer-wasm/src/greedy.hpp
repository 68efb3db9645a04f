#pragma once
// Greedy construction: every cut piece, in the given order, goes onto the stock
// piece that the mode's rule prefers, and no decision is undone.
#include <vector>

#include "model.hpp"

namespace optimizer_wasm {

// Modes: 0 best fit, 1 best fit on open pieces first, 2 longest stock first,
// 3 worst fit, 4 by leftover class (exact, then reusable, then scrap).
//
// `stock` describes fresh pieces only. Fresh pieces of one run are
// indistinguishable except by number and every rule breaks ties by the lower
// index, so a run is only ever entered at its lowest fresh piece; the pass keeps
// that one piece per run in play and takes the next when it is opened.
PlacementResult run_greedy(const std::vector<ExpandedCutInternal>& cuts, const std::vector<StockRun>& stock,
                           const std::vector<StockDefinition>& definitions, Length kerf,
                           const ResolvedOptions& options, int mode);

}  // namespace optimizer_wasm
