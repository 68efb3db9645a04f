// The production package "trevamorix.production.v1": the tables a saw line or a spreadsheet maps
// a linear cutting plan from. Values stay as the result holds them (machines read this), and the
// same rows feed the piece labels.
import type { CellValue } from '../xlsx/xlsxWriter';
import { miter_caption, miter_outline, type MiterSpec } from '../task/miter';
import { check_linear_complete, type LinearContext } from './context';
import { as_list, as_number, as_object, csv_row, fix6, or_else, positive, value_text, type JsonObject } from './values';

export interface Table {
  name: string;
  fileName: string;
  headers: string[];
  rows: CellValue[][];
}

export const SCHEMA_VERSION = 'trevamorix.production.v1';
export const MACHINE_SAFETY_WARNING =
  'This package is machine-mappable production data, not a verified controller program. Confirm units, kerf handling, profile, angles, datum and machine limits before production.';
const NO_CAPACITY_REASON = 'No compatible stock capacity was available in this result.';
const MAX_PIECE_ID_STEM = 80;

export interface Spec {
  material: string;
  grade: string;
  profile: string;
}

type Cut = JsonObject;
type Plan = JsonObject;

/** A document value as a cell: numbers, booleans and texts as they are, anything else as its text. */
export function cell(value: unknown): CellValue {
  if (value === undefined || value === null) return null;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'string') return value;
  return value_text(value);
}

function spec_of(value: unknown, fallback: Spec): Spec {
  if (value === undefined || value === null) return fallback;
  const spec = as_object(value);
  return { material: value_text(spec.material), grade: value_text(spec.grade), profile: value_text(spec.profile) };
}

export function miter_of(cut: Cut): MiterSpec | null {
  const miter = cut.miter;
  if (miter === undefined || miter === null || typeof miter !== 'object') return null;
  const m = as_object(miter);
  return {
    leftAngleDeg: Number(or_else(m.leftAngleDeg, 0)),
    rightAngleDeg: Number(or_else(m.rightAngleDeg, 0)),
    profileWidth: Number(or_else(m.profileWidth, 0)),
    lengthBasis: 'overall',
  };
}

/** The miter caption as machines and shop sheets print it: " deg" for the degree sign, "|" between parts. */
export function miter_text(miter: MiterSpec | null): string {
  return miter_caption(miter).replace(/°/g, ' deg').replace(/·/g, '|');
}

function piece_stem(sourceCutId: unknown): string {
  const stem = value_text(sourceCutId)
    .replace(/[^A-Za-z0-9._-]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, MAX_PIECE_ID_STEM);
  return stem === '' ? 'piece' : stem;
}

/** Piece ids count per source cut id: the placed pieces first, then the unplaced ones. */
class PieceIds {
  private readonly counts = new Map<string, number>();
  next(sourceCutId: unknown): string {
    const key = value_text(sourceCutId);
    const ordinal = (this.counts.get(key) ?? 0) + 1;
    this.counts.set(key, ordinal);
    return `${piece_stem(sourceCutId)}-${String(ordinal).padStart(4, '0')}`;
  }
}

function kerf_count(plan: Plan): number {
  const cuts = as_list(plan.cuts).map(as_object);
  if (plan.miterPlanningVersion === 1) {
    let count = 0;
    for (const cut of cuts) {
      const miter = miter_of(cut);
      count += 1 + (miter && miter.leftAngleDeg !== 0 ? 1 : 0) + (miter && miter.rightAngleDeg !== 0 ? 1 : 0);
    }
    return count;
  }
  return Math.max(0, cuts.length - 1);
}

export interface PlacedCut {
  plan: Plan;
  planNumber: number;
  planSpec: Spec;
  cut: Cut;
  sequence: number;
  pieceId: string;
  start: number;
  end: number;
  kerfAfter: number;
  miter: MiterSpec | null;
}

/** Every placed cut with its piece id and its place on the bar, in plan and cut order. */
export function placed_cuts(plans: readonly Plan[], defaults: Spec, ids: PieceIds, trimStart: number): PlacedCut[] {
  const placed: PlacedCut[] = [];
  plans.forEach((plan, index) => {
    const planSpec = spec_of(plan.materialSpec, defaults);
    const cuts = as_list(plan.cuts).map(as_object);
    const kerfs = kerf_count(plan);
    const share = kerfs === 0 ? 0 : as_number(plan.kerfLoss) / kerfs;
    let running = trimStart;
    cuts.forEach((cut, position) => {
      const start = typeof cut.startPosition === 'number' ? cut.startPosition : running;
      const end = start + as_number(cut.length);
      const last = position === cuts.length - 1;
      const kerfAfter = typeof cut.separationKerf === 'number' ? cut.separationKerf : last ? 0 : share;
      running =
        typeof cut.consumedLength === 'number'
          ? (typeof cut.blankStart === 'number' ? cut.blankStart : 0) + cut.consumedLength
          : end + kerfAfter;
      placed.push({
        plan,
        planNumber: index + 1,
        planSpec,
        cut,
        sequence: position + 1,
        pieceId: ids.next(cut.sourceCutId),
        start,
        end,
        kerfAfter,
        miter: miter_of(cut),
      });
    });
  });
  return placed;
}

function spec_cells(spec: Spec): CellValue[] {
  return [spec.material, spec.grade, spec.profile];
}

const MITER_PART_HEADERS = ['left_angle_deg', 'right_angle_deg', 'length_basis', 'profile_width', 'reference_edge'];

function miter_part_cells(miter: MiterSpec | null): CellValue[] {
  return [miter?.leftAngleDeg ?? 0, miter?.rightAngleDeg ?? 0, 'overall', miter?.profileWidth ?? 0, 'marked_edge_top'];
}

export interface PackageOptions {
  /** Locale of the "Parts" table's label order; the user's own when not given. */
  locale?: string;
}

export function production_package(context: LinearContext, options: PackageOptions = {}): Table[] {
  const { job, unit, result } = context;
  check_linear_complete(result);
  const summary = as_object(result.summary);
  const plans = as_list(result.plans).map(as_object);
  const unplaced = as_list(result.unplacedCuts).map(as_object);
  const grouped = Object.hasOwn(result, 'materialGroups');
  const miterResult = result.miterPlanningVersion === 1;
  const defaults: Spec = { material: value_text(context.material), grade: job.materialGrade, profile: job.profile };
  const jobCells = (): CellValue[] => [cell(job.jobNumber), cell(job.revision)];
  const ids = new PieceIds();
  const placed = placed_cuts(plans, defaults, ids, positive(context.options.trimStart));
  const unplacedIds = unplaced.map((cut) => ids.next(cut.sourceCutId));

  const jobTable: Table = {
    name: 'Job',
    fileName: 'job.csv',
    headers: ['field', 'value'],
    rows: [
      ['schema_version', SCHEMA_VERSION],
      ['generated_at', cell(context.generatedAt)],
      ['source_page', context.sourcePage],
      ['job_number', cell(job.jobNumber)],
      ['job_name', cell(job.jobName)],
      ['customer', cell(job.customer)],
      ['revision', cell(job.revision)],
      ['prepared_by', cell(job.preparedBy)],
      ['material', grouped ? 'See individual stock and part rows' : cell(context.material)],
      ['material_grade', grouped ? 'See individual rows' : job.materialGrade],
      ['profile', grouped ? 'See individual rows' : job.profile],
      ['unit', unit],
      ['kerf', positive(context.options.kerf)],
      ['trim_start', positive(context.options.trimStart)],
      ['trim_end', positive(context.options.trimEnd)],
      ['optimization_goal', cell(context.options.goal)],
      ['scrap_strategy', cell(context.options.scrapStrategy)],
      ['solver_mode', cell(context.options.solverMode)],
      ['notes', cell(job.notes)],
      ['machine_ready', false],
    ],
  };

  const stockLength = as_number(summary.totalStockLength);
  const utilization = stockLength <= 0 ? 0 : Math.min(100, Math.max(0, 100 - as_number(summary.wastePercent)));
  const summaryTable: Table = {
    name: 'Summary',
    fileName: 'summary.csv',
    headers: ['metric', 'value', 'unit'],
    rows: [
      ['stock_pieces_used', cell(summary.stockPiecesUsed), 'count'],
      ['placed_cuts', cell(summary.totalCuts), 'count'],
      ['unplaced_cuts', cell(or_else(summary.totalUnplacedCuts, unplaced.length)), 'count'],
      ['total_stock_length', cell(summary.totalStockLength), unit],
      ['total_cut_length', cell(summary.totalCutLength), unit],
      ['kerf_loss', cell(summary.totalKerfLoss), unit],
      ['trim_loss', cell(summary.totalTrimLoss), unit],
      ['total_waste', cell(summary.totalWaste), unit],
      ['waste_percent', cell(summary.wastePercent), 'percent'],
      ['utilization_percent', fix6(utilization), 'percent'],
      ['reusable_offcut_count', cell(summary.reusableOffcutCount), 'count'],
      ['reusable_offcut_length', cell(summary.reusableOffcutLength), unit],
      ['scrap_count', cell(summary.scrapCount), 'count'],
      ['scrap_length', cell(summary.scrapLength), unit],
      ['zero_waste_stock_pieces', cell(or_else(summary.zeroWasteStockPieces, 0)), 'count'],
      ['total_known_cost', cell(summary.totalKnownCost), 'currency_not_set'],
      ['unknown_cost_stock_pieces', cell(summary.unknownCostStockPieces), 'count'],
      ['solver_status', cell(result.solverStatus), ''],
      ['search_time_ms', cell(result.searchTimeMs), 'ms'],
      ['explored_states', cell(result.exploredStates), 'count'],
    ],
  };

  const stockBars: Table = {
    name: 'Stock bars',
    fileName: 'stock_bars.csv',
    headers: [
      'job_number', 'revision', 'stock_piece_number', 'stock_instance_id', 'stock_label', 'stock_length',
      'usable_length', 'cut_count', 'kerf_count', 'kerf_loss', 'trim_loss', 'waste', 'waste_class', 'stock_cost',
      'unit', 'material', 'material_grade', 'profile',
    ],
    rows: plans.map((plan, index) => [
      ...jobCells(),
      index + 1,
      cell(plan.stockInstanceId),
      cell(plan.stockLabel),
      cell(plan.stockLength),
      cell(plan.usableLength),
      as_list(plan.cuts).length,
      kerf_count(plan),
      cell(plan.kerfLoss),
      cell(plan.trimLoss),
      cell(plan.waste),
      cell(plan.wasteClass),
      cell(plan.stockCost),
      unit,
      ...spec_cells(spec_of(plan.materialSpec, defaults)),
    ]),
  };

  const sequenceHeaders = [
    'status', 'job_number', 'revision', 'material', 'material_grade', 'profile', 'unit', 'stock_piece_number',
    'stock_instance_id', 'sequence_number', 'piece_id', 'source_cut_id', 'part_label', 'finished_length',
    'start_position', 'end_position', 'kerf_after', 'left_angle_deg', 'right_angle_deg', 'orientation', 'machine_ready',
  ];
  if (miterResult) {
    sequenceHeaders.push(
      'length_basis', 'profile_width', 'blank_length', 'blank_start', 'left_end_allowance', 'right_end_allowance',
      'consumed_length',
    );
  }
  const cutSequence: Table = {
    name: 'Cut sequence',
    fileName: 'cut_sequence.csv',
    headers: sequenceHeaders,
    rows: placed.map((p) => {
      const { cut, miter } = p;
      const start = fix6(p.start);
      const row: CellValue[] = [
        'placed',
        ...jobCells(),
        ...spec_cells(p.planSpec),
        unit,
        p.planNumber,
        cell(p.plan.stockInstanceId),
        p.sequence,
        p.pieceId,
        cell(cut.sourceCutId),
        cell(cut.label),
        cell(cut.length),
        start,
        fix6(p.end),
        fix6(p.kerfAfter),
        miter ? miter.leftAngleDeg : '',
        miter ? miter.rightAngleDeg : '',
        miter ? 'marked_edge_top' : '',
        false,
      ];
      if (miterResult) {
        row.push(
          'overall',
          miter ? miter.profileWidth : 0,
          cell(or_else(cut.blankLength, cut.length)),
          cell(or_else(cut.blankStart, start)),
          cell(or_else(cut.leftKerf, 0)),
          cell(or_else(cut.rightKerf, 0)),
          cell(or_else(cut.consumedLength, cut.length)),
        );
      }
      return row;
    }),
  };

  const parts = parts_table(context, placed, unplaced, defaults, miterResult, options.locale);

  const patterns = new Map<string, { first: Plan; spec: Spec; numbers: number[] }>();
  plans.forEach((plan, index) => {
    const spec = spec_of(plan.materialSpec, defaults);
    const sequence = as_list(plan.cuts).map((cut) => [value_text(as_object(cut).sourceCutId), value_text(as_object(cut).length)]);
    const key = JSON.stringify([spec.material, spec.grade, spec.profile, value_text(plan.stockLabel), value_text(plan.stockLength), sequence]);
    const pattern = patterns.get(key);
    if (pattern) pattern.numbers.push(index + 1);
    else patterns.set(key, { first: plan, spec, numbers: [index + 1] });
  });
  const cutPatterns: Table = {
    name: 'Cut patterns',
    fileName: 'cut_patterns.csv',
    headers: [
      'pattern_id', 'job_number', 'revision', 'stock_label', 'stock_length', 'unit', 'run_quantity',
      'stock_piece_numbers', 'cuts_in_order', 'cut_count', 'kerf_loss', 'trim_loss', 'waste', 'waste_class',
      'material', 'material_grade', 'profile',
    ],
    rows: [...patterns.values()].map((pattern, index) => {
      const plan = pattern.first;
      const cuts = as_list(plan.cuts).map(as_object);
      const inOrder = cuts
        .map((cut) => {
          const miter = miter_of(cut);
          const base = `${value_text(cut.label)} (${value_text(cut.length)} ${unit})`;
          return miter ? `${base} [${miter_text(miter)} ${unit}; blank ${value_text(cut.blankLength)}]` : base;
        })
        .join(' | ');
      return [
        `pattern-${String(index + 1).padStart(3, '0')}`,
        ...jobCells(),
        cell(plan.stockLabel),
        cell(plan.stockLength),
        unit,
        pattern.numbers.length,
        pattern.numbers.join(' | '),
        inOrder,
        cuts.length,
        cell(plan.kerfLoss),
        cell(plan.trimLoss),
        cell(plan.waste),
        cell(plan.wasteClass),
        ...spec_cells(pattern.spec),
      ];
    }),
  };

  const offcuts: Table = {
    name: 'Offcuts',
    fileName: 'offcuts.csv',
    headers: [
      'offcut_id', 'job_number', 'revision', 'source_stock_piece_number', 'source_stock_instance_id', 'stock_label',
      'material_grade', 'profile', 'length', 'unit', 'classification', 'storage_location', 'material',
    ],
    rows: [],
  };
  plans.forEach((plan, index) => {
    if (!(as_number(plan.waste) > 0)) return;
    const spec = spec_of(plan.materialSpec, defaults);
    offcuts.rows.push([
      `offcut-${String(index + 1).padStart(4, '0')}`,
      ...jobCells(),
      index + 1,
      cell(plan.stockInstanceId),
      cell(plan.stockLabel),
      spec.grade,
      spec.profile,
      cell(plan.waste),
      unit,
      cell(plan.wasteClass),
      '',
      spec.material,
    ]);
  });

  const unplacedTable: Table = {
    name: 'Unplaced',
    fileName: 'unplaced.csv',
    headers: [
      'index', 'piece_id', 'source_cut_id', 'part_label', 'finished_length', 'unit', 'reason', 'material',
      'material_grade', 'profile', ...(miterResult ? MITER_PART_HEADERS : []),
    ],
    rows: unplaced.map((cut, index) => [
      index + 1,
      unplacedIds[index]!,
      cell(cut.sourceCutId),
      cell(cut.label),
      cell(cut.length),
      unit,
      cell(or_else(cut.message, NO_CAPACITY_REASON)),
      ...spec_cells(spec_of(cut.materialSpec, defaults)),
      ...(miterResult ? miter_part_cells(miter_of(cut)) : []),
    ]),
  };

  const tables = [jobTable, summaryTable, stockBars, cutSequence, parts, cutPatterns, offcuts, unplacedTable];
  if (miterResult) tables.push(miter_operations(plans, unit));
  tables.push({
    name: 'Warnings',
    fileName: 'warnings.csv',
    headers: ['type', 'message'],
    rows: [['machine_safety', MACHINE_SAFETY_WARNING], ...as_list(result.warnings).map((warning): CellValue[] => ['optimizer', cell(warning)])],
  });
  return tables;
}

function parts_table(
  context: LinearContext,
  placed: readonly PlacedCut[],
  unplaced: readonly Cut[],
  defaults: Spec,
  miterResult: boolean,
  locale: string | undefined,
): Table {
  interface Part {
    cut: Cut;
    placed: number;
    unplaced: number;
  }
  const parts = new Map<string, Part>();
  const lastSeen = new Map<string, { spec: Spec; miter: MiterSpec | null }>();
  const count = (cut: Cut, spec: Spec, isPlaced: boolean) => {
    const key = JSON.stringify([value_text(cut.sourceCutId), value_text(cut.label), value_text(cut.length)]);
    let part = parts.get(key);
    if (!part) {
      part = { cut, placed: 0, unplaced: 0 };
      parts.set(key, part);
    }
    if (isPlaced) part.placed += 1;
    else part.unplaced += 1;
    lastSeen.set(value_text(cut.sourceCutId), { spec, miter: miter_of(cut) });
  };
  for (const p of placed) count(p.cut, spec_of(p.cut.materialSpec, p.planSpec), true);
  for (const cut of unplaced) count(cut, spec_of(cut.materialSpec, defaults), false);
  const collator = new Intl.Collator(locale);
  const sorted = [...parts.values()].sort(
    (a, b) => collator.compare(value_text(a.cut.label), value_text(b.cut.label)) || as_number(b.cut.length) - as_number(a.cut.length),
  );
  const { job, unit } = context;
  return {
    name: 'Parts',
    fileName: 'parts.csv',
    headers: [
      'job_number', 'revision', 'source_cut_id', 'part_label', 'material_grade', 'profile', 'finished_length', 'unit',
      'required_quantity', 'placed_quantity', 'unplaced_quantity', 'material', ...(miterResult ? MITER_PART_HEADERS : []),
    ],
    rows: sorted.map((part) => {
      const seen = lastSeen.get(value_text(part.cut.sourceCutId))!;
      return [
        cell(job.jobNumber),
        cell(job.revision),
        cell(part.cut.sourceCutId),
        cell(part.cut.label),
        seen.spec.grade,
        seen.spec.profile,
        cell(part.cut.length),
        unit,
        part.placed + part.unplaced,
        part.placed,
        part.unplaced,
        seen.spec.material,
        ...(miterResult ? miter_part_cells(seen.miter) : []),
      ];
    }),
  };
}

function miter_operations(plans: readonly Plan[], unit: string): Table {
  const rows: CellValue[][] = [];
  plans.forEach((plan, index) => {
    const cuts = as_list(plan.cuts).map(as_object);
    let sequence = 0;
    const row = (cut: Cut, operation: string, angle: number, datum: string, top: number, bottom: number) =>
      rows.push([index + 1, (sequence += 1), cell(cut.sourceCutId), operation, angle, datum, top, bottom, unit, 'marked_edge_top']);
    for (const cut of cuts) {
      const edge = fix6(as_number(or_else(cut.blankStart, 0)) + as_number(or_else(cut.blankLength, cut.length)));
      row(cut, 'separate_square_blank', 0, 'bar_start', edge, edge);
    }
    for (const cut of cuts) {
      const miter = miter_of(cut);
      if (!miter) continue;
      const [p0, p1, p2, p3] = miter_outline(as_number(cut.length), miter);
      const allowance = as_number(or_else(cut.leftKerf, 0));
      if (miter.leftAngleDeg !== 0) {
        row(cut, 'finish_left_end', miter.leftAngleDeg, 'blank_start', fix6(allowance + p0!.x), fix6(allowance + p3!.x));
      }
      if (miter.rightAngleDeg !== 0) {
        row(cut, 'finish_right_end', miter.rightAngleDeg, 'blank_start', fix6(allowance + p1!.x), fix6(allowance + p2!.x));
      }
    }
  });
  return {
    name: 'Miter operations',
    fileName: 'miter_operations.csv',
    headers: [
      'stock_piece_number', 'sequence_number', 'source_cut_id', 'operation', 'angle_deg', 'datum', 'top_edge_x',
      'bottom_edge_x', 'unit', 'reference_edge',
    ],
    rows,
  };
}

/** The tables as one CSV text: rows by CRLF, tables separated by one empty line, texts guarded by `csv_row`. */
export function package_csv(tables: readonly Table[]): string {
  return tables
    .map((table) => [csv_row(table.headers), ...table.rows.map((row) => csv_row(row))].join('\r\n'))
    .join('\r\n\r\n');
}
