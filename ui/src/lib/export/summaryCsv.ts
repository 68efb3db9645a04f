// The compact summary CSV of a linear plan: meant for people opening it in a spreadsheet, so
// every text cell is guarded against being taken for a formula.
import { as_list, as_number, as_object, csv_row, or_else, value_text, type JsonObject } from './values';

function lines(rows: readonly (readonly unknown[])[]): string {
  return rows.map(csv_row).join('\n');
}

function spec_parts(value: unknown): unknown[] {
  if (value === undefined || value === null) return ['', '', ''];
  const spec = as_object(value);
  return [spec.material, spec.grade, spec.profile];
}

export function summary_csv(result: JsonObject, unit: string): string {
  const summary = as_object(result.summary);
  const plans = as_list(result.plans).map(as_object);
  const unplaced = as_list(result.unplacedCuts).map(as_object);
  const stockLength = as_number(summary.totalStockLength);
  const utilization = stockLength <= 0 ? 0 : Math.min(100, Math.max(0, 100 - as_number(summary.wastePercent)));
  const metrics: [string, unknown][] = [
    ['stock_pieces_used', summary.stockPiecesUsed],
    ['total_cuts', summary.totalCuts],
    ['total_unplaced_cuts', or_else(summary.totalUnplacedCuts, unplaced.length)],
    [`total_stock_length_${unit}`, summary.totalStockLength],
    [`total_cut_length_${unit}`, summary.totalCutLength],
    [`total_kerf_loss_${unit}`, summary.totalKerfLoss],
    [`total_trim_loss_${unit}`, summary.totalTrimLoss],
    [`total_waste_${unit}`, summary.totalWaste],
    ['waste_percent', summary.wastePercent],
    ['utilization_percent', utilization],
    ['reusable_offcut_count', summary.reusableOffcutCount],
    [`reusable_offcut_length_${unit}`, summary.reusableOffcutLength],
    ['scrap_count', summary.scrapCount],
    [`scrap_length_${unit}`, summary.scrapLength],
    ['waste_bearing_stock_pieces', summary.wasteBearingStockPieces],
    ['zero_waste_stock_pieces', or_else(summary.zeroWasteStockPieces, 0)],
    ['total_known_cost', summary.totalKnownCost],
    ['unknown_cost_stock_pieces', summary.unknownCostStockPieces],
    ['costed_stock_pieces', summary.costedStockPieces],
    ['scrap_strategy', or_else(result.scrapStrategy, 'material_only')],
    ['solver_mode', result.solverMode],
    ['solver_status', result.solverStatus],
    ['search_time_ms', result.searchTimeMs],
    ['explored_states', result.exploredStates],
  ];
  const summaryBlock = lines([['section', 'metric', 'value'], ...metrics.map(([metric, value]) => ['summary', metric, value])]);

  const planRows: unknown[][] = [
    [
      'section', 'stock_piece_number', 'stock_instance_id', 'stock_label', `stock_length_${unit}`, `usable_length_${unit}`,
      'cuts_in_order', 'cut_count', `kerf_loss_${unit}`, `trim_loss_${unit}`, `waste_${unit}`, 'waste_class', 'stock_cost',
      'material', 'material_grade', 'profile',
    ],
  ];
  plans.forEach((plan, index) => {
    const cuts = as_list(plan.cuts).map(as_object);
    planRows.push([
      'plan',
      index + 1,
      plan.stockInstanceId,
      plan.stockLabel,
      plan.stockLength,
      plan.usableLength,
      cuts.map((cut) => `${value_text(cut.label)} ${value_text(cut.length)} ${unit}`).join(' | '),
      cuts.length,
      plan.kerfLoss,
      plan.trimLoss,
      plan.waste,
      plan.wasteClass,
      plan.stockCost,
      ...spec_parts(plan.materialSpec),
    ]);
  });

  const unplacedRows: unknown[][] = [
    ['section', 'index', 'source_cut_id', 'label', `length_${unit}`, 'material', 'material_grade', 'profile', 'reason'],
  ];
  unplaced.forEach((cut, index) => {
    unplacedRows.push(['unplaced', index + 1, cut.sourceCutId, cut.label, cut.length, ...spec_parts(cut.materialSpec), or_else(cut.message, '')]);
  });
  const total = summary.totalUnplacedCuts;
  if (typeof total === 'number' && total > unplaced.length) {
    const omitted = total - unplaced.length;
    unplacedRows.push(['unplaced_summary', unplaced.length + 1, '', `${omitted} additional unplaced cuts omitted from detailed export`, '']);
  }
  return [summaryBlock, lines(planRows), lines(unplacedRows)].join('\n\n');
}
