/*
 * Converts the chosen placement into the result document. build_result keeps only the open stock
 * pieces, orders them by stock index and turns each into a plan with to_plan. It then builds the
 * summary from those converted plans, so the totals are sums of already converted unit values. The
 * unplaced-pieces warning is added to the job before its warning list is copied into the result.
 */
#include "result_assembly.hpp"

#include <algorithm>

namespace optimizer_wasm {

// The cut's text field indexes the job's cut texts and must be in range; the id and label come
// from there, and the length is converted to units.
ExpandedCut to_document_cut(const ExpandedCutInternal& cut, const std::vector<CutText>& texts) {
  const CutText& text = texts[cut.text];
  return {text.source_id, text.label, to_units(cut.length)};
}

namespace {

StockPlan to_plan(const StockPieceInternal& piece, const PreparedJob& job) {
  const StockDefinition& definition = job.definitions[piece.index.definition];
  StockPlan plan;
  plan.stock_instance_id = stock_instance_id(job, piece.index);
  plan.stock_label = definition.label;
  plan.stock_length = to_units(piece.stock_length);
  plan.usable_length = to_units(piece.usable_length);
  plan.cuts.reserve(piece.cuts.size());
  for (const auto& cut : piece.cuts) plan.cuts.push_back(to_document_cut(cut, job.cut_texts));
  plan.kerf_loss = to_units(piece.kerf_loss);
  plan.trim_loss = to_units(piece.trim_loss);
  // The remainder can come out zero or negative, so the reported waste is clamped at zero and the
  // class is read from the unclamped remainder. With a threshold of 50 and usable length 1000:
  // used 940 leaves 60, which is "reusable"; used 960 leaves 40, which is "scrap"; used 1000 is
  // "none".
  const Length remaining = piece.usable_length - piece.used_length;
  const Length waste = std::max<Length>(remaining, 0);
  plan.waste = to_units(waste);
  plan.waste_class = remaining <= 0                            ? "none"
                     : waste >= job.options.reusable_threshold ? "reusable"
                                                               : "scrap";
  plan.stock_cost = definition.cost;
  return plan;
}

// Sums each total as a double over the converted plans and rounds each total once with round3 at
// the end. The waste percentage compares stock length with cut length, so kerf and trim count as
// waste: stock 6000 and cuts 5400 give 10.
OptimizeSummary summarize(const std::vector<StockPlan>& plans, std::uint64_t unplaced) {
  OptimizeSummary s;
  double stock = 0, cut = 0, kerf = 0, trim = 0, waste = 0, reusable = 0, scrap = 0;
  for (const auto& plan : plans) {
    s.stock_pieces_used += 1;
    s.total_cuts += plan.cuts.size();
    stock += plan.stock_length;
    for (const auto& c : plan.cuts) cut += c.length;
    kerf += plan.kerf_loss;
    trim += plan.trim_loss;
    waste += plan.waste;
    if (plan.waste_class == "reusable") {
      s.reusable_offcut_count += 1;
      reusable += plan.waste;
    } else if (plan.waste_class == "scrap") {
      s.scrap_count += 1;
      scrap += plan.waste;
    }
    // Counts by the converted waste value, independently of the waste class above.
    if (plan.waste > 0)
      s.waste_bearing_stock_pieces += 1;
    else
      s.zero_waste_stock_pieces += 1;
    if (plan.stock_cost)
      s.total_known_cost += *plan.stock_cost;
    else
      s.unknown_cost_stock_pieces += 1;
  }
  s.total_unplaced_cuts = unplaced;
  s.total_stock_length = round3(stock);
  s.total_cut_length = round3(cut);
  s.total_kerf_loss = round3(kerf);
  s.total_trim_loss = round3(trim);
  s.total_waste = round3(waste);
  s.waste_percent = stock <= 0 ? 0.0 : round3((stock - cut) / stock * 100.0);
  s.reusable_offcut_length = round3(reusable);
  s.scrap_length = round3(scrap);
  // Every used plan is either costed or has an unknown cost, so the costed count is the remainder
  // of the unknown ones.
  s.costed_stock_pieces = s.stock_pieces_used - s.unknown_cost_stock_pieces;
  return s;
}

}  // namespace

// Only open pieces become plans. The stable sort by stock index puts them in stock-row order
// whatever order the stage produced them in.
OptimizeResult build_result(const PlacementResult& placement, PreparedJob& job, const RunOutcome& outcome) {
  std::vector<const StockPieceInternal*> used;
  for (const auto& piece : placement.plans)
    if (piece.is_open()) used.push_back(&piece);
  std::stable_sort(used.begin(), used.end(),
                   [](const StockPieceInternal* a, const StockPieceInternal* b) { return a->index < b->index; });

  OptimizeResult result;
  result.plans.reserve(used.size());
  for (const auto* piece : used) result.plans.push_back(to_plan(*piece, job));
  result.summary = summarize(result.plans, placement.unplaced.size());

  const std::size_t unplaced = placement.unplaced.size();
  // Singular for exactly one piece: "1 cut piece", but "3 cut pieces".
  if (unplaced > 0)
    job.warnings.add(std::to_string(unplaced) + " cut piece" + (unplaced == 1 ? "" : "s") + " could not be placed.");

  result.unplaced_cuts.reserve(unplaced);
  for (const auto& cut : placement.unplaced) result.unplaced_cuts.push_back(to_document_cut(cut, job.cut_texts));
  // Must follow the add above, or the unplaced warning would be missing from the result.
  result.warnings = job.warnings.list();
  result.scrap_strategy = job.options.scrap_strategy;
  result.solver_mode = job.solver_mode_text;
  result.solver_status = outcome.solver_status;
  result.search_time_ms = outcome.search_time_ms;
  result.explored_states = outcome.explored_states;
  return result;
}

}  // namespace optimizer_wasm
