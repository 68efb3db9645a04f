/*
 * Tests combine make_input with stock_row and cut_row to feed prepare_job. Other tests skip
 * preparation: they build runs with make_stock, pieces with cut_pieces and options with
 * options_for, then search placements with piece_holding.
 */
#pragma once
// Small builders for optimizer inputs and placements used across the tests.
#include <optional>
#include <string>
#include <vector>

#include "model.hpp"
#include "optimizer_wasm/documents.hpp"
#include "preparation.hpp"

namespace optimizer_wasm::testing {

inline StockItem stock_row(std::string id, double length, std::optional<std::int64_t> quantity,
                           std::optional<double> cost = std::nullopt, std::string label = "Bar") {
  // The label defaults to "Bar", which is why the preparation tests see "Bar" in warnings.
  return {std::move(id), std::move(label), length, quantity, cost};
}

inline CutItem cut_row(std::string id, double length, std::int64_t quantity, std::string label = "Part",
                       std::optional<std::int64_t> priority = std::nullopt) {
  return {std::move(id), std::move(label), length, quantity, priority};
}

// Mixed stock lengths are allowed, so preparation does not cut the stock down to a single row.
inline OptimizeOptions plain_options(std::string solver_mode = "fast", std::string goal = "minimize_waste") {
  OptimizeOptions o;
  o.goal = std::move(goal);
  o.allow_mixed_stock_lengths = true;
  o.solver_mode = std::move(solver_mode);
  return o;
}

inline OptimizeInput make_input(std::vector<StockItem> stock, std::vector<CutItem> cuts,
                                OptimizeOptions options = plain_options()) {
  // Every input uses "Steel" and "mm" for its first two fields.
  return {"Steel", "mm", std::move(stock), std::move(cuts), std::move(options)};
}

// One run of fresh pieces, for the greedy and scoring tests, with its definition.
struct StockSpec {
  Length stock_length;
  // Both lengths are fixed-point, and make_stock takes their difference as the run's trim loss.
  Length usable_length;
  std::uint64_t count = 1;
  std::optional<double> cost = std::nullopt;
};

struct TestStock {
  std::vector<StockRun> runs;
  std::vector<StockDefinition> definitions;
};

// Definition i and run i share index i. Definitions carry "S" plus the 1-based index, the label
// "Stock", and the count cast to a signed 64-bit quantity.
inline TestStock make_stock(const std::vector<StockSpec>& specs) {
  TestStock stock;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const auto& s = specs[i];
    stock.definitions.push_back({static_cast<std::int64_t>(s.count), s.cost, "S" + std::to_string(i + 1),
                                 "Stock", s.stock_length});
    stock.runs.push_back({static_cast<std::uint32_t>(i), s.count, s.stock_length, s.usable_length,
                          s.stock_length - s.usable_length});
  }
  return stock;
}

inline std::vector<ExpandedCutInternal> cut_pieces(const std::vector<Length>& lengths) {
  std::vector<ExpandedCutInternal> cuts;
  // Piece i gets lengths[i], kNoPriority and the index i, in the order given.
  for (std::size_t i = 0; i < lengths.size(); ++i) cuts.push_back({lengths[i], kNoPriority, i, 0});
  return cuts;
}

// The default threshold of 500000 matches the fallback that prepare_job uses.
inline ResolvedOptions options_for(std::string goal = "minimize_waste", std::string strategy = "material_only",
                                   Length threshold = 500000) {
  return resolve_options(std::move(goal), std::move(strategy), threshold);
}

// The piece of a placement that holds a given cut sequence number.
inline const StockPieceInternal* piece_holding(const PlacementResult& placement, std::uint64_t sequence) {
  // Returns a pointer into placement.plans, valid only while placement lives unchanged, or nullptr
  // when no piece holds the sequence.
  for (const auto& piece : placement.plans)
    for (const auto& cut : piece.cuts)
      if (cut.sequence == sequence) return &piece;
  return nullptr;
}

}  // namespace optimizer_wasm::testing
