#pragma once
// Neighbourhoods: small sets of placed part instances that the ruin-and-recreate
// improvement takes out of a layout and places again.
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

// Instance ids sorted by bytes, without repeats.
using Neighborhood = std::vector<std::string>;
using NeighborhoodGenerator = std::function<std::vector<Neighborhood>(const CandidateSolution&)>;

inline constexpr std::size_t SINGLE_PART_LIMIT = 24;
inline constexpr std::size_t PAIR_LIMIT = 24;
inline constexpr std::size_t WINDOW_LIMIT = 12;
inline constexpr std::size_t RIGHT_EDGE_SET_SIZE = 8;

// Sorts and de-duplicates the ids and appends them unless the same set was proposed
// before in this generator call.
void push_local_neighborhood(std::vector<Neighborhood>& list, std::unordered_set<std::string>& seen_keys,
                             std::vector<std::string> ids);

// Single parts, pairs of similar parts on different sheets, and short runs of
// neighbouring parts on one sheet.
std::vector<Neighborhood> local_search_neighborhoods(const CandidateSolution& solution);

// Per sheet with at least eight unlocked placements: the eight furthest right.
std::vector<Neighborhood> right_edge_neighborhoods(const CandidateSolution& solution);

}  // namespace nesting_2d_wasm::solver
