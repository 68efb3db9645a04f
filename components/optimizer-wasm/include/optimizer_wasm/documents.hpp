#pragma once
// The linear optimizer's two documents: the input it reads and the result it writes.
// Lengths are plain numbers in the input's own unit; the optimizer never converts units.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace optimizer_wasm {

// ---- Input ----------------------------------------------------------------

struct StockItem {
  std::string id;
  std::string label;
  double length = 0;
  std::optional<std::int64_t> quantity;  // absent: unlimited
  std::optional<double> cost;            // absent: unknown
};

struct CutItem {
  std::string id;
  std::string label;
  double length = 0;
  std::int64_t quantity = 0;
  std::optional<std::int64_t> priority;  // smaller first; absent ranks last
};

struct OptimizeOptions {
  double kerf = 0;
  double trim_start = 0;
  double trim_end = 0;
  std::string goal;
  bool allow_mixed_stock_lengths = false;
  std::optional<std::string> scrap_strategy;
  std::optional<bool> reuse_offcuts;
  std::optional<double> reusable_offcut_threshold;
  std::optional<std::string> solver_mode;
  std::optional<std::uint64_t> time_limit_ms;
};

struct OptimizeInput {
  std::string material;
  std::string unit;
  std::vector<StockItem> stock;
  std::vector<CutItem> cuts;
  OptimizeOptions options;
};

// ---- Result ---------------------------------------------------------------

struct ExpandedCut {
  std::string source_cut_id;
  std::string label;
  double length = 0;
};

struct StockPlan {
  std::string stock_instance_id;
  std::string stock_label;
  double stock_length = 0;
  double usable_length = 0;
  std::vector<ExpandedCut> cuts;
  double kerf_loss = 0;
  double trim_loss = 0;
  double waste = 0;
  std::string waste_class;  // "none", "reusable" or "scrap"
  std::optional<double> stock_cost;
};

struct OptimizeSummary {
  std::uint64_t stock_pieces_used = 0;
  std::uint64_t total_cuts = 0;
  std::uint64_t total_unplaced_cuts = 0;
  double total_stock_length = 0;
  double total_cut_length = 0;
  double total_kerf_loss = 0;
  double total_trim_loss = 0;
  double total_waste = 0;
  double waste_percent = 0;
  std::uint64_t reusable_offcut_count = 0;
  double reusable_offcut_length = 0;
  std::uint64_t scrap_count = 0;
  double scrap_length = 0;
  std::uint64_t waste_bearing_stock_pieces = 0;
  std::uint64_t zero_waste_stock_pieces = 0;
  double total_known_cost = 0;
  std::uint64_t unknown_cost_stock_pieces = 0;
  std::uint64_t costed_stock_pieces = 0;
};

struct OptimizeResult {
  OptimizeSummary summary;
  std::vector<StockPlan> plans;
  std::vector<ExpandedCut> unplaced_cuts;
  std::vector<std::string> warnings;
  std::string scrap_strategy;
  std::string solver_mode;
  std::string solver_status;  // "optimal", "best_found", "heuristic" or "not_attempted"
  std::uint64_t search_time_ms = 0;
  std::uint64_t explored_states = 0;
};

// Reads one input document. The error is the complete warning text,
// "Invalid optimizer input JSON: <reader message> at line L column C".
std::expected<OptimizeInput, std::string> read_optimize_input(std::string_view json_text);

// Compact JSON with every key in the document's declared order.
std::string write_optimize_result(const OptimizeResult& result);

// The result of a run that could not start or could not be written: zero summary,
// no plans, the one warning, "material_only", "auto", "not_attempted".
OptimizeResult error_result(std::string message);

}  // namespace optimizer_wasm
