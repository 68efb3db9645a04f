#pragma once
// One yardstick for every stage: the score of a placement and the order in which
// the goal and the scrap strategy rank two scores.
#include <cstdint>
#include <vector>

#include "model.hpp"

namespace optimizer_wasm {

// Thirteen values over the pieces that hold at least one cut.
struct PlacementScore {
  std::uint64_t placed_cuts = 0;
  Wide placed_length = 0;
  std::uint64_t used_pieces = 0;
  Wide loss_length = 0;  // stock length of the used pieces minus placed length
  double known_cost = 0;
  std::uint64_t unknown_cost_pieces = 0;
  std::uint64_t waste_bearing_pieces = 0;
  std::uint64_t zero_waste_pieces = 0;
  Wide scrap_length = 0;
  std::uint64_t scrap_pieces = 0;
  Wide reusable_length = 0;
  std::uint64_t reusable_pieces = 0;
  Length largest_reusable = 0;

  // Summed stock length of the used pieces.
  Wide used_stock_length() const { return placed_length + loss_length; }

  // Adds one used piece; cost is absent when unknown.
  void add_piece(std::uint64_t cuts, Wide cut_length, Length stock_length, Length remainder,
                 const std::optional<double>& cost, Length reusable_threshold) {
    placed_cuts += cuts;
    placed_length += cut_length;
    used_pieces += 1;
    loss_length += static_cast<Wide>(stock_length) - cut_length;
    if (cost)
      known_cost += *cost;
    else
      unknown_cost_pieces += 1;
    if (remainder <= 0) {
      zero_waste_pieces += 1;
      return;
    }
    waste_bearing_pieces += 1;
    if (remainder < reusable_threshold) {
      scrap_length += remainder;
      scrap_pieces += 1;
    } else {
      reusable_length += remainder;
      reusable_pieces += 1;
      if (remainder > largest_reusable) largest_reusable = remainder;
    }
  }

  friend bool operator==(const PlacementScore&, const PlacementScore&) = default;
};

// A piece's cost is that of its stock definition.
PlacementScore score_placement(const std::vector<StockPieceInternal>& plans,
                               const std::vector<StockDefinition>& definitions, Length reusable_threshold);

// True when a is strictly better than b under the goal and scrap strategy.
bool is_better_score(const PlacementScore& a, const PlacementScore& b, const ResolvedOptions& options);

}  // namespace optimizer_wasm
