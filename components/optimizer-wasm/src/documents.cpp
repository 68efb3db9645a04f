// Reading the input document and writing the result document through the shared
// record reader and streaming writer, so texts and number forms match the system's.
#include "optimizer_wasm/documents.hpp"

#include <tuple>

#include "trv/common/json.hpp"
#include "trv/common/record.hpp"

using optimizer_wasm::CutItem;
using optimizer_wasm::OptimizeInput;
using optimizer_wasm::OptimizeOptions;
using optimizer_wasm::StockItem;

// Binds each StockItem member to the JSON key it is read from, with the record's own name
// alongside. A member left out of this tuple is not filled from the document.
template <>
struct trv::json::RecordInfo<StockItem> {
  static constexpr std::string_view name = "StockItem";
  static constexpr auto fields = std::make_tuple(
      trv::json::field("id", &StockItem::id), trv::json::field("label", &StockItem::label),
      trv::json::field("length", &StockItem::length), trv::json::field("quantity", &StockItem::quantity),
      trv::json::field("cost", &StockItem::cost));
};

// Cuts use the same id, label, length and quantity keys as stock; priority takes the place of cost
// as the fifth field.
template <>
struct trv::json::RecordInfo<CutItem> {
  static constexpr std::string_view name = "CutItem";
  static constexpr auto fields = std::make_tuple(
      trv::json::field("id", &CutItem::id), trv::json::field("label", &CutItem::label),
      trv::json::field("length", &CutItem::length), trv::json::field("quantity", &CutItem::quantity),
      trv::json::field("priority", &CutItem::priority));
};

// The document's keys are camelCase (trimStart, timeLimitMs) while the members are snake_case.
// This table is the only link between them, so renaming a key here changes the input that is
// accepted.
template <>
struct trv::json::RecordInfo<OptimizeOptions> {
  static constexpr std::string_view name = "OptimizeOptions";
  static constexpr auto fields = std::make_tuple(
      trv::json::field("kerf", &OptimizeOptions::kerf), trv::json::field("trimStart", &OptimizeOptions::trim_start),
      trv::json::field("trimEnd", &OptimizeOptions::trim_end), trv::json::field("goal", &OptimizeOptions::goal),
      trv::json::field("allowMixedStockLengths", &OptimizeOptions::allow_mixed_stock_lengths),
      trv::json::field("scrapStrategy", &OptimizeOptions::scrap_strategy),
      trv::json::field("reuseOffcuts", &OptimizeOptions::reuse_offcuts),
      trv::json::field("reusableOffcutThreshold", &OptimizeOptions::reusable_offcut_threshold),
      trv::json::field("solverMode", &OptimizeOptions::solver_mode),
      trv::json::field("timeLimitMs", &OptimizeOptions::time_limit_ms));
};

// All four specializations come before read_optimize_input, where from_text is instantiated. A
// specialization declared after that use would be ill-formed.
template <>
struct trv::json::RecordInfo<OptimizeInput> {
  static constexpr std::string_view name = "OptimizeInput";
  static constexpr auto fields = std::make_tuple(
      trv::json::field("material", &OptimizeInput::material), trv::json::field("unit", &OptimizeInput::unit),
      trv::json::field("stock", &OptimizeInput::stock), trv::json::field("cuts", &OptimizeInput::cuts),
      trv::json::field("options", &OptimizeInput::options));
};

namespace optimizer_wasm {

// Any reader failure becomes one string with a fixed prefix and the reader's own error text. On
// success the parsed input is moved out of the expected.
std::expected<OptimizeInput, std::string> read_optimize_input(std::string_view json_text) {
  auto input = trv::json::from_text<OptimizeInput>(json_text);
  if (!input) return std::unexpected("Invalid optimizer input JSON: " + input.error().text());
  return std::move(*input);
}

namespace {

// Both the cut lists in plans and the top-level unplacedCuts list go through here, so all of them
// carry the same keys.
void write_cut(trv::json::Writer& w, const ExpandedCut& cut) {
  w.begin_object();
  w.key("sourceCutId").string(cut.source_cut_id);
  w.key("label").string(cut.label);
  w.key("length").number(cut.length);
  w.end_object();
}

void write_cuts(trv::json::Writer& w, const std::vector<ExpandedCut>& cuts) {
  w.begin_array();
  for (const auto& cut : cuts) write_cut(w, cut);
  w.end_array();
}

// Counts are written with unsigned_integer and lengths, percent and cost with number. Keys appear
// in the output in the order of these calls.
void write_summary(trv::json::Writer& w, const OptimizeSummary& s) {
  w.begin_object();
  w.key("stockPiecesUsed").unsigned_integer(s.stock_pieces_used);
  w.key("totalCuts").unsigned_integer(s.total_cuts);
  w.key("totalUnplacedCuts").unsigned_integer(s.total_unplaced_cuts);
  w.key("totalStockLength").number(s.total_stock_length);
  w.key("totalCutLength").number(s.total_cut_length);
  w.key("totalKerfLoss").number(s.total_kerf_loss);
  w.key("totalTrimLoss").number(s.total_trim_loss);
  w.key("totalWaste").number(s.total_waste);
  w.key("wastePercent").number(s.waste_percent);
  w.key("reusableOffcutCount").unsigned_integer(s.reusable_offcut_count);
  w.key("reusableOffcutLength").number(s.reusable_offcut_length);
  w.key("scrapCount").unsigned_integer(s.scrap_count);
  w.key("scrapLength").number(s.scrap_length);
  w.key("wasteBearingStockPieces").unsigned_integer(s.waste_bearing_stock_pieces);
  w.key("zeroWasteStockPieces").unsigned_integer(s.zero_waste_stock_pieces);
  w.key("totalKnownCost").number(s.total_known_cost);
  w.key("unknownCostStockPieces").unsigned_integer(s.unknown_cost_stock_pieces);
  w.key("costedStockPieces").unsigned_integer(s.costed_stock_pieces);
  w.end_object();
}

// Each plan's key and value calls must alternate exactly: the cuts key is written first, then
// write_cuts emits the array as its value.
void write_plan(trv::json::Writer& w, const StockPlan& plan) {
  w.begin_object();
  w.key("stockInstanceId").string(plan.stock_instance_id);
  w.key("stockLabel").string(plan.stock_label);
  w.key("stockLength").number(plan.stock_length);
  w.key("usableLength").number(plan.usable_length);
  w.key("cuts");
  write_cuts(w, plan.cuts);
  w.key("kerfLoss").number(plan.kerf_loss);
  w.key("trimLoss").number(plan.trim_loss);
  w.key("waste").number(plan.waste);
  w.key("wasteClass").string(plan.waste_class);
  w.key("stockCost");
  // A plan without a cost writes JSON null, so the stockCost key is present on every plan.
  if (plan.stock_cost)
    w.number(*plan.stock_cost);
  else
    w.null();
  w.end_object();
}

}  // namespace

// Builds the whole result in one streaming writer, so every key must be followed by exactly one
// value or container before the next key. take hands back the finished text.
std::string write_optimize_result(const OptimizeResult& result) {
  trv::json::Writer w;
  w.begin_object();
  w.key("summary");
  write_summary(w, result.summary);
  // key returns the writer, so the array can be opened straight after it.
  w.key("plans").begin_array();
  for (const auto& plan : result.plans) write_plan(w, plan);
  w.end_array();
  w.key("unplacedCuts");
  write_cuts(w, result.unplaced_cuts);
  w.key("warnings").begin_array();
  for (const auto& warning : result.warnings) w.string(warning);
  w.end_array();
  w.key("scrapStrategy").string(result.scrap_strategy);
  w.key("solverMode").string(result.solver_mode);
  w.key("solverStatus").string(result.solver_status);
  w.key("searchTimeMs").unsigned_integer(result.search_time_ms);
  w.key("exploredStates").unsigned_integer(result.explored_states);
  w.end_object();
  return w.take();
}

// The message becomes the only warning. Strategy and mode take fixed values and the status reads
// not_attempted, while the summary, plans and counts keep their defaults.
OptimizeResult error_result(std::string message) {
  OptimizeResult result;
  result.warnings.push_back(std::move(message));
  result.scrap_strategy = "material_only";
  result.solver_mode = "auto";
  result.solver_status = "not_attempted";
  return result;
}

}  // namespace optimizer_wasm
