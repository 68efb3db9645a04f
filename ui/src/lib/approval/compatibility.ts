// Which inventory lots can supply a planned bar or sheet. The rule is the desktop program's
// own, key for key, so the dialog offers exactly the lots that approval will accept.
import type { Lot, TaskKind } from '../../records/types';
import { rectangle_outline } from '../layout/geometry';
import { sheet_material_group } from '../solverInput/sheetAssembly';
import { material_spec_key, type MaterialSpec } from '../task/materialSpec';
import { settings_of, unit_of } from '../task/settings';
import { trim_text } from '../text/unicode';
import { unit_factor } from '../units';

const TOLERANCE = 0.001;

type Doc = Record<string, unknown>;

/** One planned piece as the summary rows of a run give it. */
export type PlannedPiece = Doc;

export function piece_id(piece: PlannedPiece, kind: TaskKind): string {
  const id = kind === '2d' ? piece.sheetInstanceId : piece.stockInstanceId;
  return typeof id === 'string' ? id : '';
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/**
 * The material group of a sheet lot in a task of the given unit: the key of a sheet row with
 * the lot's material, grade and thickness in the task unit, so a 9.525 mm lot reads 0.375 in
 * an inch task.
 */
export function lot_material_group(lot: Pick<Lot, 'material' | 'grade' | 'thickness'>, unitFactor: number): string {
  const thickness = lot.thickness === null || lot.thickness === undefined ? null : lot.thickness / unitFactor;
  return sheet_material_group({ materialCode: lot.material, grade: lot.grade, thickness });
}

interface Point {
  x: unknown;
  y: unknown;
}

function thousandths(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return Number.NaN;
  return Math.sign(value) * Math.round(Math.abs(value) * 1000);
}

function rings_equal(a: unknown, b: unknown): boolean {
  if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) {
    const p = (a[i] ?? {}) as Point;
    const q = (b[i] ?? {}) as Point;
    if (!(thousandths(p.x) === thousandths(q.x)) || !(thousandths(p.y) === thousandths(q.y))) return false;
  }
  return true;
}

/** Equal outer rings and equal holes in the same order, point by point to the thousandth. */
export function same_outline(a: unknown, b: unknown): boolean {
  if (typeof a !== 'object' || a === null || typeof b !== 'object' || b === null) return false;
  const first = a as Doc;
  const second = b as Doc;
  if (!Array.isArray(first.holes) || !Array.isArray(second.holes)) return false;
  if (!rings_equal(first.outer, second.outer) || first.holes.length !== second.holes.length) return false;
  return first.holes.every((hole, index) => rings_equal(hole, (second.holes as unknown[])[index]));
}

function number_or_zero(value: unknown): number {
  return typeof value === 'number' ? value : 0;
}

function first_with_id(rows: unknown, id: unknown): Doc | null {
  if (!Array.isArray(rows) || typeof id !== 'string') return null;
  for (const row of rows) {
    if (typeof row === 'object' && row !== null && (row as Doc).id === id) return row as Doc;
  }
  return null;
}

function spec_from(value: unknown): MaterialSpec | null {
  if (typeof value !== 'object' || value === null) return null;
  const spec = value as Doc;
  if (typeof spec.material !== 'string' || typeof spec.grade !== 'string' || typeof spec.profile !== 'string') return null;
  return { material: spec.material, grade: spec.grade, profile: spec.profile };
}

/**
 * What a planned piece asks of a lot: a kind, a key that must match exactly, and sizes
 * with their outline. Null when the piece's stock cannot be found in the run's input, so
 * that no lot can serve it.
 */
export interface PieceDemand {
  kind: TaskKind;
  /** Pieces with equal demand ids ask for the same stock. */
  id: string;
  key: string;
  length: number;
  /** Sheets only: the planned sheet's height and outline. */
  height?: number;
  outline?: unknown;
}

export function piece_demand(
  piece: PlannedPiece,
  kind: TaskKind,
  input: Doc,
  settings: Record<string, unknown>,
): PieceDemand | null {
  if (kind === '2d') {
    const sheet = first_with_id(input.sheets, piece.sheetDefinitionId);
    if (!sheet) return null;
    const width = number_or_zero(sheet.width);
    const height = number_or_zero(sheet.height);
    return {
      kind,
      id: `sheet\n${String(piece.sheetDefinitionId)}`,
      key: text(sheet.materialGroup),
      length: width,
      height,
      outline: sheet.geometry ?? null,
    };
  }
  let spec: MaterialSpec | null;
  if (input.groupingVersion === 1) {
    const stock = first_with_id(input.stock, piece.stockDefinitionId);
    if (!stock) return null;
    spec = spec_from(stock.materialSpec);
    if (!spec || trim_text(spec.material) === '') return null;
  } else {
    spec = {
      material: typeof settings.material === 'string' ? settings.material : 'generic',
      grade: text(settings.grade),
      profile: text(settings.profile),
    };
  }
  if (typeof piece.stockLength !== 'number') return null;
  const factor = unit_factor(typeof input.unit === 'string' ? input.unit : 'mm');
  const key = material_spec_key(spec);
  const length = piece.stockLength * factor;
  return { kind, id: `${key}\n${length}`, key, length };
}

/** The key of a lot in the terms a demand of its kind compares. */
export function lot_key(lot: Lot, kind: TaskKind, unitFactor: number): string {
  return kind === '2d' ? lot_material_group(lot, unitFactor) : material_spec_key(lot);
}

export function lot_fits(lot: Lot, demand: PieceDemand): boolean {
  if (!(Math.abs(lot.length - demand.length) <= TOLERANCE)) return false;
  if (demand.kind === '1d') return true;
  const height = demand.height ?? 0;
  if (!(Math.abs((lot.width ?? 0) - height) <= TOLERANCE)) return false;
  // A lot without an outline of its own serves only a planned sheet that is that plain rectangle.
  return same_outline(lot.geometry ?? rectangle_outline(lot.length, lot.width ?? 0), demand.outline);
}

/** The task's unit factor, used for the thickness in a sheet lot's material group. */
export function task_unit_factor(task: { settings: unknown }): number {
  return unit_factor(unit_of(settings_of(task)));
}
