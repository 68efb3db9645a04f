// The linear solver input of a bar task: the typed rows checked and turned into numbers,
// every row carrying its material so the worker program plans each material on its own,
// and mitred parts carrying their end cuts. Problems are collected and reported together,
// in row order, so the user can fix them in one pass.
import type { LinearTaskInput } from '../task/inputDocument';
import { material_spec_of, type MaterialSpec } from '../task/materialSpec';
import { miter_angles_of, miter_spec_of, type MiterSpec } from '../task/miter';
import { miter_cuts_of, options_of, unit_of, SCRAP_STRATEGIES, SOLVER_MODES } from '../task/settings';
import { is_positive_number, is_positive_whole_number, read_number } from '../text/numbers';
import { trim_text } from '../text/unicode';

export interface LinearStockElement {
  id: string;
  label: string;
  length: number;
  quantity: number | null;
  cost: number | null;
  materialSpec: MaterialSpec;
}

export interface LinearCutElement {
  id: string;
  label: string;
  length: number;
  quantity: number;
  priority?: number;
  materialSpec: MaterialSpec;
  miter?: MiterSpec;
}

export interface LinearSolverOptions {
  kerf: number;
  trimStart: number;
  trimEnd: number;
  goal: string;
  allowMixedStockLengths: boolean;
  scrapStrategy: string;
  reuseOffcuts: boolean;
  reusableOffcutThreshold: number;
  solverMode: string;
  timeLimitMs: number;
}

export interface LinearSolverInput {
  material: string;
  unit: string;
  stock: LinearStockElement[];
  cuts: LinearCutElement[];
  options: LinearSolverOptions;
  groupingVersion: 1;
  miterPlanningVersion?: 1;
}

/** A built document, or every message that stops the build, in the order the user meets them. */
export type BuildResult<T> = { ok: true; input: T } | { ok: false; messages: string[] };

export const DEFAULT_TIME_LIMIT_MS = 3000;
const DEFAULT_OFFCUT_THRESHOLD = 500;

type RowData = Record<string, unknown>;

/** A typed cell as trimmed text; a number the page wrote itself reads as its text. */
function cell(data: RowData, key: string): string {
  const value = data[key];
  return value === undefined || value === null ? '' : trim_text(String(value));
}

/** A typed number; empty text is no number at all. */
function number_of(text: string): number {
  return text === '' ? Number.NaN : read_number(text);
}

function zero_or_greater(text: string): boolean {
  const value = number_of(text);
  return Number.isFinite(value) && value >= 0;
}

const DEFAULT_STOCK_LABEL = /^Stock [0-9]+$/;
// A new part row is labelled "Part <n>"; rows of older lists were labelled "Cut <n>".
const DEFAULT_CUT_LABEL = /^(?:Cut|Part) [0-9]+$/;

function is_blank_stock(data: RowData): boolean {
  const label = cell(data, 'label');
  return (
    (label === '' || DEFAULT_STOCK_LABEL.test(label)) &&
    cell(data, 'length') === '' &&
    cell(data, 'quantity') === '' &&
    cell(data, 'cost') === ''
  );
}

function is_blank_cut(data: RowData): boolean {
  const label = cell(data, 'label');
  const quantity = cell(data, 'quantity');
  return (
    (label === '' || DEFAULT_CUT_LABEL.test(label)) &&
    cell(data, 'length') === '' &&
    cell(data, 'priority') === '' &&
    (quantity === '' || quantity === '1')
  );
}

/** The label a check message names: the row's own, as stored, or its list name when it has none. */
function stored_label(data: RowData, name: string): string {
  return typeof data.label === 'string' && trim_text(data.label) !== '' ? data.label : name;
}

interface PendingCut {
  data: RowData;
  element: LinearCutElement;
}

interface PendingStock {
  data: RowData;
  element: LinearStockElement;
}

function stock_elements(rows: readonly RowData[], messages: string[]): PendingStock[] {
  const out: PendingStock[] = [];
  for (const data of rows) {
    if (is_blank_stock(data)) continue;
    const name = cell(data, 'label') || `Stock ${out.length + 1}`;
    const length = cell(data, 'length');
    const quantity = cell(data, 'quantity');
    const cost = cell(data, 'cost');
    if (!is_positive_number(length)) messages.push(`${name} length must be positive.`);
    if (quantity !== '' && !is_positive_whole_number(quantity)) {
      messages.push(`${name} quantity must be a positive whole number.`);
    }
    if (cost !== '' && !zero_or_greater(cost)) messages.push(`${name} cost must be zero or greater.`);
    out.push({
      data,
      element: {
        id: String(data.id),
        label: name,
        length: number_of(length),
        quantity: quantity === '' ? null : number_of(quantity),
        cost: cost === '' ? null : number_of(cost),
        materialSpec: { material: '', grade: '', profile: '' },
      },
    });
  }
  return out;
}

function cut_elements(rows: readonly RowData[], messages: string[]): PendingCut[] {
  const out: PendingCut[] = [];
  for (const data of rows) {
    if (is_blank_cut(data)) continue;
    const name = cell(data, 'label') || `Cut ${out.length + 1}`;
    const length = cell(data, 'length');
    const quantity = cell(data, 'quantity');
    const priority = cell(data, 'priority');
    if (!is_positive_number(length)) messages.push(`${name} length must be positive.`);
    if (!is_positive_whole_number(quantity)) messages.push(`${name} quantity must be a positive whole number.`);
    if (priority !== '' && !is_positive_whole_number(priority)) {
      messages.push(`${name} priority must be a positive whole number.`);
    }
    const element: LinearCutElement = {
      id: String(data.id),
      label: name,
      length: number_of(length),
      quantity: number_of(quantity),
      ...(priority === '' ? {} : { priority: number_of(priority) }),
      materialSpec: { material: '', grade: '', profile: '' },
    };
    out.push({ data, element });
  }
  return out;
}

function scrap_strategy_of(options: Record<string, unknown>): string {
  const chosen = options.scrapStrategy;
  if (typeof chosen === 'string' && (SCRAP_STRATEGIES as readonly string[]).includes(chosen)) return chosen;
  return options.reuseOffcuts === true ? 'concentrate_offcuts' : 'material_only';
}

function solver_options(options: Record<string, unknown>, messages: string[]): LinearSolverOptions {
  const lengths = [
    ['kerf', 'Kerf cannot be negative.'],
    ['trimStart', 'Start trim loss cannot be negative.'],
    ['trimEnd', 'End trim loss cannot be negative.'],
  ] as const;
  for (const [key, message] of lengths) if (!zero_or_greater(cell(options, key))) messages.push(message);

  const scrapStrategy = scrap_strategy_of(options);
  const threshold = options.reusableOffcutThreshold === undefined ? '500' : cell(options, 'reusableOffcutThreshold');
  const thresholdUsable = is_positive_number(threshold);
  if (scrapStrategy !== 'material_only' && !thresholdUsable) messages.push('Minimum reusable offcut must be positive.');

  const mode = options.solverMode;
  const limit = options.timeLimitMs;
  return {
    kerf: number_of(cell(options, 'kerf')),
    trimStart: number_of(cell(options, 'trimStart')),
    trimEnd: number_of(cell(options, 'trimEnd')),
    // Both always stand in a settings document; the defaults cover one written by hand.
    goal: typeof options.goal === 'string' ? options.goal : 'minimize_waste',
    allowMixedStockLengths: typeof options.allowMixedStockLengths === 'boolean' ? options.allowMixedStockLengths : true,
    scrapStrategy,
    reuseOffcuts: scrapStrategy !== 'material_only',
    reusableOffcutThreshold: thresholdUsable ? number_of(threshold) : DEFAULT_OFFCUT_THRESHOLD,
    solverMode: typeof mode === 'string' && (SOLVER_MODES as readonly string[]).includes(mode) ? mode : 'auto',
    timeLimitMs: typeof limit === 'number' && Number.isSafeInteger(limit) && limit > 0 ? limit : DEFAULT_TIME_LIMIT_MS,
  };
}

/** The end cuts of one part, or the message that stops the build. */
function miter_of(data: RowData, length: number, mitred: boolean): { miter?: MiterSpec; error?: string } {
  const row = { ...data, length };
  const angles = miter_angles_of(row);
  if (!angles.ok) return { error: angles.error };
  if (!mitred) {
    if (angles.left !== 0 || angles.right !== 0) {
      const label = typeof data.label === 'string' && data.label.trim() !== '' ? data.label : 'Part';
      return { error: `${label}: enable miter cuts to retain these end angles.` };
    }
    return {};
  }
  const spec = miter_spec_of(row);
  return spec.ok ? { miter: spec.value } : { error: spec.error };
}

export function build_linear_input(doc: LinearTaskInput): BuildResult<LinearSolverInput> {
  const options = options_of(doc);
  const messages: string[] = [];
  const stock = stock_elements(doc.stock, messages);
  const cuts = cut_elements(doc.cuts, messages);
  if (stock.length === 0) messages.push('Add at least one valid stock length.');
  if (cuts.length === 0) messages.push('Add at least one valid cut piece.');
  const solverOptions = solver_options(options, messages);
  if (messages.length > 0) return { ok: false, messages };

  const mitred = miter_cuts_of(doc);
  const material_of = (data: RowData, name: string): { spec: MaterialSpec; error?: string } => {
    const spec = material_spec_of(data, doc);
    return spec.material === '' ? { spec, error: `Choose a material for ${stored_label(data, name)}.` } : { spec };
  };
  for (const { data, element } of cuts) {
    const end = miter_of(data, element.length, mitred);
    if (end.error !== undefined) return { ok: false, messages: [end.error] };
    const material = material_of(data, element.label);
    if (material.error !== undefined) return { ok: false, messages: [material.error] };
    element.materialSpec = material.spec;
    if (end.miter) element.miter = end.miter;
  }
  for (const { data, element } of stock) {
    const material = material_of(data, element.label);
    if (material.error !== undefined) return { ok: false, messages: [material.error] };
    element.materialSpec = material.spec;
  }

  const input: LinearSolverInput = {
    material: typeof doc.material === 'string' ? doc.material : '',
    unit: unit_of(doc),
    stock: stock.map((entry) => entry.element),
    cuts: cuts.map((entry) => entry.element),
    options: solverOptions,
    groupingVersion: 1,
  };
  if (mitred) input.miterPlanningVersion = 1;
  return { ok: true, input };
}
