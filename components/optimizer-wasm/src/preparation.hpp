#pragma once
// Turns a read input document into the working material of the stages: resolved
// options, one cut piece per wanted piece, the stock as runs of identical pieces,
// and a warning for every row or option that could not be used as given.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model.hpp"
#include "optimizer_wasm/documents.hpp"
#include "warnings.hpp"

namespace optimizer_wasm {

enum class SolverMode { Auto, Fast, Optimal };

struct PreparedJob {
  Warnings warnings;
  SolverMode solver_mode = SolverMode::Auto;
  std::string solver_mode_text = "auto";
  std::uint64_t time_limit_ms = 3000;
  Length kerf = 0;
  ResolvedOptions options;
  std::vector<CutText> cut_texts;
  std::vector<StockDefinition> definitions;
  // Primary order: length descending, priority ascending, sequence ascending.
  std::vector<ExpandedCutInternal> cuts;
  // Stock length ascending, then stock index; every run holds at least one piece.
  std::vector<StockRun> stock;
  // Pieces in all runs, saturating at the 64-bit maximum.
  std::uint64_t stock_piece_count = 0;
  // Why the job cannot be planned at all; preparation stops there and the run
  // answers with the error result.
  std::optional<std::string> refusal;
};

std::string resolve_scrap_strategy(const std::optional<std::string>& requested, bool reuse_offcuts);

PreparedJob prepare_job(const OptimizeInput& input);

// Every stock piece of the runs, in stock order. Only for jobs known to be small.
std::vector<StockPieceInternal> materialize_stock(const std::vector<StockRun>& runs);

// The text "<id>-<number>" naming a stock piece.
std::string stock_instance_id(const PreparedJob& job, const StockIndex& index);

}  // namespace optimizer_wasm
