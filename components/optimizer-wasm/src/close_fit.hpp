#pragma once
// Reasoning about whole stock pieces: whether any combination of available
// pieces with less total stock length could hold every cut piece at all, which
// such combinations are worth realising, and the search that realises one
// combination exactly with patterns.
#include <cstdint>
#include <optional>
#include <vector>

#include "cut_groups.hpp"
#include "model.hpp"
#include "patterns.hpp"

namespace optimizer_wasm {

struct LowerLengthQuestion {
  const std::vector<StockTemplate>& templates;
  std::uint64_t cut_pieces;
  Wide total_cut_length;
  Length kerf;
  Wide bound;  // total stock length of the pieces holding cuts in the best placement
  std::uint64_t started_ms;
  std::uint64_t time_limit_ms;
};

// True when some combination of available pieces with a total stock length below
// the bound holds the total cut length with its kerfs and trims; false proves
// the bound minimal. A question that cannot be settled within the time limit
// answers true: nothing is proven.
bool has_physically_possible_lower_stock_length(const LowerLengthQuestion& question);

// One combination of stock pieces, counts per template, that could hold every cut piece.
struct TightStockTarget {
  std::vector<std::uint64_t> counts;
  Wide stock_length = 0;
  std::uint64_t piece_count = 0;
  Wide slack = 0;  // the total waste of the combination when it holds every cut piece
};

struct TargetQuestion {
  const std::vector<StockTemplate>& templates;
  std::uint64_t cut_pieces;
  Wide total_cut_length;
  Length kerf;
  const ResolvedOptions& options;
  Wide bound_stock_length;
  std::uint64_t bound_piece_count;
  std::size_t keep;  // how many of the first targets in stage order are wanted
  std::uint64_t started_ms;
  std::uint64_t time_limit_ms;
};

struct TargetList {
  std::vector<TightStockTarget> targets;  // in stage order: the first `keep`
  bool out_of_time = false;
};

// Combinations with less stock than the best placement (under "fewest_stock":
// fewer pieces, or as many with less stock length) and no negative slack, in the
// order the close-fit stage tries them. Counts per template stop at the number of
// cut pieces, since each stock piece of a realised combination holds a cut.
TargetList collect_tight_stock_targets(const TargetQuestion& question);

struct TightSearchSetup {
  const std::vector<StockTemplate>& templates;
  const std::vector<CutGroupInternal>& groups;
  const PatternList& patterns;
  // Per group, the positions of the patterns cutting it, in the order to try them.
  const std::vector<std::vector<std::uint32_t>>& patterns_by_group;
  const TightStockTarget& target;
  std::uint64_t started_ms;
  std::uint64_t time_limit_ms;
};

struct TightSearchOutcome {
  std::optional<std::vector<std::uint32_t>> best;  // pattern positions realising the target
  std::uint64_t explored = 0;
  bool complete = true;
};

TightSearchOutcome tight_pattern_search(const TightSearchSetup& setup);

}  // namespace optimizer_wasm
