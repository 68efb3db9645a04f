#pragma once
// Kinds of pieces for the pattern stages and the proof: a cut group holds the
// interchangeable cut pieces (same source id, label and length), a stock template
// the interchangeable stock pieces (same label, lengths, trims and cost).
#include <cstdint>
#include <optional>
#include <vector>

#include "model.hpp"

namespace optimizer_wasm {

struct CutGroupInternal {
  std::uint32_t text = 0;  // source id and label of the first member
  Length length = 0;
  std::int64_t priority = kNoPriority;  // smallest of the members
  std::uint64_t sequence = 0;           // smallest of the members
  std::uint64_t count = 0;

  ExpandedCutInternal piece() const { return {length, priority, sequence, text}; }
};

// The members are the pieces of whole runs, in stock order.
struct StockTemplate {
  std::optional<double> cost;
  std::uint32_t definition = 0;  // of the first member: its label names the template
  std::vector<StockRun> members;
  Length stock_length = 0;
  Length usable_length = 0;
  Length trim_loss = 0;
  std::uint64_t piece_count = 0;  // saturating

  // The k-th member (0-based) in stock order.
  StockIndex member(std::uint64_t k) const;
};

// Sorted by length descending, priority ascending, sequence ascending.
std::vector<CutGroupInternal> create_cut_groups(const std::vector<ExpandedCutInternal>& cuts);

// In order of first appearance in the stock runs.
std::vector<StockTemplate> create_stock_templates(const std::vector<StockRun>& stock,
                                                  const std::vector<StockDefinition>& definitions);

}  // namespace optimizer_wasm
