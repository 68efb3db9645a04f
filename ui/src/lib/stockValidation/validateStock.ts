// Checks in the page, without asking the desktop program, whether every part row has
// stock that can take it: a compatible material, a piece large enough and enough pieces.
// The findings are advice: they mark cells and explain, they never stop a run. The same
// rules explain the unplaced parts of a stored run, on that run's own solver input.
import { assemble_sheet_input } from '../solverInput/sheetAssembly';
import { task_input_document, type LinearTaskInput, type SheetTaskInput } from '../task/inputDocument';
import { material_spec_key, material_spec_of } from '../task/materialSpec';
import { miter_allowances, miter_spec_of } from '../task/miter';
import { options_of } from '../task/settings';
import { read_number } from '../text/numbers';
import { to_lower, trim_text } from '../text/unicode';
import type { TaskKind, TaskSnapshot } from '../../records/types';

export type IssueCode = 'invalid_miter' | 'no_stock' | 'material_mismatch' | 'too_large' | 'stock_shortage';

export interface IssueField {
  rowId: string;
  field: string;
  message: string;
}

export interface StockIssue {
  partId: string;
  partName: string;
  code: IssueCode;
  title: string;
  message: string;
  stockIds: string[];
  fields: IssueField[];
}

export const ISSUE_TITLES: Record<IssueCode, string> = {
  invalid_miter: 'Review end cuts',
  no_stock: 'No stock',
  material_mismatch: 'Stock mismatch',
  too_large: 'Part does not fit',
  stock_shortage: 'Insufficient stock',
};

export const FIELD_LABELS: Record<string, string> = {
  material: 'Material',
  materialCode: 'Material',
  grade: 'Grade',
  profile: 'Profile / section',
  thickness: 'Thickness',
};

type Doc = Record<string, unknown>;
type RowData = Record<string, unknown>;

interface Point {
  x: number;
  y: number;
}

interface Outline {
  outer: Point[];
  holes: Point[][];
}

/** One part or stock row as the checks read it. */
export interface ValidationRow {
  id: string;
  name: string;
  quantity: number | null;
  spec: Record<string, string>;
  key: string;
  length: number;
  miterIssue?: string;
  geometry?: Outline | null;
  rotations?: number[];
}

const LINEAR_FIELDS = ['material', 'grade', 'profile'] as const;
const SHEET_FIELDS = ['materialCode', 'grade', 'thickness'] as const;
const MITER_FIELDS = ['length', 'leftAngleDeg', 'rightAngleDeg', 'profileWidth'];

function number_of(value: unknown): number {
  if (value === undefined || value === null) return 0;
  if (typeof value === 'number') return value;
  if (typeof value === 'string') return read_number(value);
  return Number.NaN;
}

/** Rounds half up to 3 decimal places. */
function round3(value: number): number {
  return Math.floor(value * 1000 + 0.5) / 1000;
}

function text_of(value: unknown): string {
  if (value === undefined || value === null) return '';
  return trim_text(typeof value === 'string' ? value : String(value));
}

function row_name(data: RowData): string {
  for (const key of ['label', 'name']) {
    const value = data[key];
    if (typeof value === 'string' && value !== '') return value;
  }
  return 'Unnamed row';
}

function row_quantity(value: unknown): number | null {
  if (value === undefined || value === null) return null;
  if (typeof value === 'string' && value.trim() === '') return null;
  return number_of(value);
}

function is_mitred(doc: Doc): boolean {
  return doc.miterPlanningVersion === 1 || doc.miterCuts === true;
}

function is_object(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function linear_spec(data: RowData, doc: Doc): Record<string, string> {
  const spec = is_object(data.materialSpec) ? data.materialSpec : { material: doc.material };
  return { material: text_of(spec.material), grade: text_of(spec.grade), profile: text_of(spec.profile) };
}

function sheet_spec(group: string): Record<string, string> {
  const [materialCode, grade, thickness] = group.split('::');
  return {
    materialCode: materialCode ?? 'unspecified',
    grade: grade ?? 'unspecified',
    thickness: thickness ?? 'unspecified',
  };
}

function outline_of(value: unknown): Outline | null {
  if (!is_object(value) || !Array.isArray(value.outer)) return null;
  const contour = (points: unknown): Point[] =>
    Array.isArray(points) ? points.map((p) => ({ x: Number((p as Point)?.x), y: Number((p as Point)?.y) })) : [];
  return { outer: contour(value.outer), holes: Array.isArray(value.holes) ? value.holes.map(contour) : [] };
}

/** The rows of the document's stock list (`stock` true) or part list, as the checks read them. */
export function validation_rows(kind: TaskKind | string, doc: Doc, stock: boolean): ValidationRow[] {
  const sheet = kind === '2d';
  const list = doc[sheet ? (stock ? 'sheets' : 'parts') : stock ? 'stock' : 'cuts'];
  const rows = Array.isArray(list) ? (list as RowData[]) : [];
  const mitred = !sheet && !stock && is_mitred(doc);
  const kerf = number_of(options_of(doc).kerf);
  return rows.map((data) => {
    const base = {
      id: String(data.id),
      name: row_name(data),
      quantity: row_quantity(data.quantity),
    };
    if (sheet) {
      const group = typeof data.materialGroup === 'string' ? data.materialGroup : String(data.materialGroup);
      const rotations = Array.isArray(data.allowedRotations) ? data.allowedRotations.map(Number) : [0];
      return { ...base, spec: sheet_spec(group), key: group, length: 0, geometry: outline_of(data.geometry), rotations };
    }
    const spec = linear_spec(data, doc);
    const row: ValidationRow = {
      ...base,
      spec,
      key: material_spec_key({ material: spec.material!, grade: spec.grade!, profile: spec.profile! }),
      length: round3(number_of(data.length)),
    };
    if (mitred) {
      const merged = is_object(data.miter) ? { ...data, ...data.miter } : data;
      const check = miter_spec_of(merged);
      if (!check.ok) row.miterIssue = check.error;
      else if (Number.isFinite(kerf) && kerf >= 0) {
        row.length = miter_allowances(number_of(data.length), check.value, kerf).consumedLength;
      }
    }
    return row;
  });
}

// ---- geometry of sheet rows ------------------------------------------------------------

function ring_area(points: Point[]): number {
  let sum = 0;
  for (let i = 0; i < points.length; i += 1) {
    const a = points[i]!;
    const b = points[(i + 1) % points.length]!;
    sum += a.x * b.y - b.x * a.y;
  }
  return Math.abs(sum) / 2;
}

/** The outer area less the holes, never below 0; 0 without an outline. */
export function outline_area(outline: Outline | null | undefined): number {
  if (!outline) return 0;
  let area = ring_area(outline.outer);
  for (const hole of outline.holes) area -= ring_area(hole);
  return Number.isNaN(area) ? Number.NaN : Math.max(0, area);
}

interface Size {
  width: number;
  height: number;
}

function rotated_box(points: Point[], degrees: number): Size {
  const radians = (degrees * Math.PI) / 180;
  const cos = Math.cos(radians);
  const sin = Math.sin(radians);
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const p of points) {
    const x = p.x * cos - p.y * sin;
    const y = p.x * sin + p.y * cos;
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  return points.length === 0 ? { width: 0, height: 0 } : { width: maxX - minX, height: maxY - minY };
}

// ---- the checks ------------------------------------------------------------------------

interface Effective {
  kerf: number;
  trimStart: number;
  trimEnd: number;
  edgeMargin: number;
}

function effective_options(sheet: boolean, doc: Doc): Effective {
  const options = options_of(doc);
  if (sheet) return { kerf: 0, trimStart: 0, trimEnd: 0, edgeMargin: number_of(options.edgeMargin) };
  return {
    kerf: is_mitred(doc) ? 0 : round3(number_of(options.kerf)),
    trimStart: round3(number_of(options.trimStart)),
    trimEnd: round3(number_of(options.trimEnd)),
    edgeMargin: 0,
  };
}

let numberFormat: Intl.NumberFormat | null = null;

/** A number as messages show it: to 3 decimals in the page's number format. */
function shown_number(value: number): string {
  numberFormat ??= new Intl.NumberFormat(undefined, { maximumFractionDigits: 3 });
  return numberFormat.format(round3(value));
}

function shown_spec_value(value: string | undefined): string {
  return value === undefined || value === '' || value === 'unspecified' ? 'Unspecified' : value;
}

function comparable(value: string | undefined): string {
  return to_lower(trim_text(value ?? ''));
}

/** The stock validation issues of a validation document: at most one per part row. */
export function validate_stock(kind: TaskKind | string, doc: Doc): StockIssue[] {
  const sheet = kind === '2d';
  const options = effective_options(sheet, doc);
  const unit = typeof doc.unit === 'string' ? doc.unit : 'mm';
  const fields: readonly string[] = sheet ? SHEET_FIELDS : LINEAR_FIELDS;
  const mitred = !sheet && is_mitred(doc);
  const usable = (row: ValidationRow) => row.length - options.trimStart - options.trimEnd;

  const areas = new Map<ValidationRow, number>();
  const area_of = (row: ValidationRow): number => {
    let area = areas.get(row);
    if (area === undefined) {
      area = outline_area(row.geometry);
      areas.set(row, area);
    }
    return area;
  };
  const has_size = (row: ValidationRow) => (sheet ? area_of(row) > 0 : row.length > 0);

  const parts = validation_rows(kind, doc, false).filter(
    (row) => row.quantity !== null && row.quantity > 0 && has_size(row),
  );
  const stock = validation_rows(kind, doc, true).filter(has_size);
  const stockByKey = new Map<string, ValidationRow[]>();
  for (const row of stock) {
    const list = stockByKey.get(row.key);
    if (list) list.push(row);
    else stockByKey.set(row.key, [row]);
  }
  const partKeys = new Set(parts.map((row) => row.key));

  const issues: StockIssue[] = [];
  const flagged = new Set<string>();
  // A stock cell shows the first issue that names it, so later issues leave it out: naming
  // every matching stock row again for every part would make parts × stock entries, far
  // beyond what a task of 50,000 rows can hold or hand back from its worker. For the same
  // reason parts concerned with the same stock rows share one list of their ids.
  const namedCells = new Map<string, Set<ValidationRow>>();
  const fullyNamed = new WeakMap<readonly ValidationRow[], Set<string>>();
  const idLists = new WeakMap<readonly ValidationRow[], string[]>();
  const name_stock_cells = (stockRows: readonly ValidationRow[], stockFields: readonly string[], message: string): IssueField[] => {
    const cells: IssueField[] = [];
    const fieldsKey = stockFields.join('\u0000');
    let done = fullyNamed.get(stockRows);
    if (done?.has(fieldsKey)) return cells;
    for (const field of stockFields) {
      let named = namedCells.get(field);
      if (!named) namedCells.set(field, (named = new Set()));
      for (const row of stockRows) {
        if (named.has(row)) continue;
        named.add(row);
        cells.push({ rowId: row.id, field, message });
      }
    }
    if (!done) fullyNamed.set(stockRows, (done = new Set()));
    done.add(fieldsKey);
    return cells;
  };
  const ids_of = (stockRows: readonly ValidationRow[]): string[] => {
    let ids = idLists.get(stockRows);
    if (!ids) idLists.set(stockRows, (ids = stockRows.map((row) => row.id)));
    return ids;
  };
  const record = (
    part: ValidationRow,
    code: IssueCode,
    message: string,
    stockRows: readonly ValidationRow[],
    partFields: readonly string[],
    stockFields: readonly string[],
  ) => {
    if (flagged.has(part.id)) return;
    flagged.add(part.id);
    const cells: IssueField[] = partFields.map((field) => ({ rowId: part.id, field, message }));
    for (const cell of name_stock_cells(stockRows, stockFields, message)) cells.push(cell);
    issues.push({
      partId: part.id,
      partName: part.name,
      code,
      title: ISSUE_TITLES[code],
      message,
      stockIds: ids_of(stockRows),
      fields: cells,
    });
  };

  // The closest stock depends only on the part's key, so it is worked out once per key.
  const closestByKey = new Map<string, { row: ValidationRow; differing: string[] }>();
  const closest_stock = (part: ValidationRow) => {
    let found = closestByKey.get(part.key);
    if (!found) {
      for (const row of stock) {
        const differing = fields.filter((field) => comparable(part.spec[field]) !== comparable(row.spec[field]));
        if (!found || differing.length < found.differing.length) found = { row, differing };
      }
      closestByKey.set(part.key, found!);
    }
    return found!;
  };

  // Bars that take a part are those whose usable length reaches it: with the usable lengths
  // of a key sorted, the part's length tells how many, and that number names the rows, so
  // parts of one key share their lists of fitting rows.
  const barIndex = new Map<readonly ValidationRow[], { longest: number[]; byCount: Map<number, ValidationRow[]> }>();
  const fitting_bars = (part: ValidationRow, matching: readonly ValidationRow[]): ValidationRow[] => {
    let index = barIndex.get(matching);
    if (!index) {
      const longest = matching.map(usable).sort((a, b) => b - a);
      barIndex.set(matching, (index = { longest, byCount: new Map() }));
    }
    let count = 0;
    for (let high = index.longest.length; count < high; ) {
      const middle = (count + high) >>> 1;
      if (part.length <= index.longest[middle]! + 1e-9) count = middle + 1;
      else high = middle;
    }
    let rows = index.byCount.get(count);
    if (!rows) {
      const shortest = count === 0 ? Infinity : index.longest[count - 1]!;
      rows = count === 0 ? [] : matching.filter((row) => usable(row) >= shortest);
      index.byCount.set(count, rows);
    }
    return rows;
  };
  const rotatedBoxes = (part: ValidationRow): Size[] =>
    (part.rotations ?? [0]).map((degrees) => rotated_box(part.geometry?.outer ?? [], degrees));
  const fits_sheet = (boxes: Size[], row: ValidationRow): boolean => {
    const sheetBox = rotated_box(row.geometry?.outer ?? [], 0);
    const width = sheetBox.width - 2 * options.edgeMargin + 1e-6;
    const height = sheetBox.height - 2 * options.edgeMargin + 1e-6;
    return boxes.some((box) => box.width <= width && box.height <= height);
  };
  const unlimitedIn = new WeakMap<readonly ValidationRow[], boolean>();
  const has_unlimited = (rows: readonly ValidationRow[]): boolean => {
    let found = unlimitedIn.get(rows);
    if (found === undefined) unlimitedIn.set(rows, (found = rows.some((row) => row.quantity === null)));
    return found;
  };
  // Rows of one size hold as many pieces each, so a list's quantities are added up by size
  // once: stock lists repeat a few sizes many times.
  const bySize = new WeakMap<readonly ValidationRow[], [ValidationRow, number][]>();
  const stock_by_size = (rows: readonly ValidationRow[]): [ValidationRow, number][] => {
    let sizes = bySize.get(rows);
    if (!sizes) {
      const totals = new Map<number, [ValidationRow, number]>();
      for (const row of rows) {
        const size = sheet ? area_of(row) : usable(row);
        const entry = totals.get(size);
        if (entry) entry[1] += Math.max(0, row.quantity!);
        else totals.set(size, [row, Math.max(0, row.quantity!)]);
      }
      bySize.set(rows, (sizes = [...totals.values()]));
    }
    return sizes;
  };
  const pieces_per_stock = (part: ValidationRow, row: ValidationRow): number =>
    sheet
      ? Math.floor((area_of(row) + 1e-6) / area_of(part))
      : Math.floor((usable(row) + options.kerf + 1e-9) / (part.length + options.kerf));

  for (const part of parts) {
    if (part.miterIssue !== undefined) {
      record(part, 'invalid_miter', part.miterIssue, [], MITER_FIELDS, []);
      continue;
    }
    const matching = stockByKey.get(part.key) ?? [];
    if (matching.length === 0 && stock.length === 0) {
      const word = sheet ? 'sheet stock' : 'stock bars';
      const list = fields.map((field) => `${FIELD_LABELS[field]}: ${shown_spec_value(part.spec[field])}`).join(', ');
      record(part, 'no_stock', `Add ${word} matching ${part.name}'s ${list}.`, [], fields, []);
      continue;
    }
    if (matching.length === 0) {
      const { row, differing } = closest_stock(part);
      const differences = differing
        .map(
          (field) =>
            `${FIELD_LABELS[field]} requires ${shown_spec_value(part.spec[field])}; stock has ${shown_spec_value(row.spec[field])}`,
        )
        .join('. ');
      const message = `No compatible stock for ${part.name}. Closest stock: ${row.name}. ${differences}. Add matching stock or correct these fields.`;
      record(part, 'material_mismatch', message, [row], differing, partKeys.has(row.key) ? [] : differing);
      continue;
    }
    let fitting: ValidationRow[];
    if (sheet) {
      const boxes = rotatedBoxes(part);
      fitting = matching.filter((row) => fits_sheet(boxes, row));
    } else {
      fitting = fitting_bars(part, matching);
    }
    if (fitting.length === 0) {
      let message: string;
      if (sheet) {
        message = `${part.name} exceeds all matching sheet dimensions at its allowed rotations, after an edge margin of ${options.edgeMargin} mm. Add a larger sheet or review dimensions, rotation and margin.`;
      } else {
        const longest = barIndex.get(matching)!.longest[0]!;
        const verb = mitred ? 'requires a square blank and cutting allowances of' : 'is';
        message = `${part.name} ${verb} ${shown_number(part.length)} ${unit}; the longest matching bar has ${shown_number(longest)} ${unit} usable after end trims. Add longer stock or review length and trim.`;
      }
      const partFields = sheet ? ['width', 'height', 'diameter', 'rotationRule'] : ['length'];
      record(part, 'too_large', message, matching, partFields, sheet ? ['width', 'height'] : ['length']);
      continue;
    }
    if (has_unlimited(fitting)) continue;
    let capacity = 0;
    for (const [row, quantity] of stock_by_size(fitting)) capacity += Math.max(0, pieces_per_stock(part, row)) * quantity;
    if (capacity < part.quantity!) {
      const after = sheet ? ' before gaps and margins' : ` after ${options.kerf} ${unit} kerf and end trims`;
      const message = `${part.name} needs ${part.quantity} pieces, but the matching stock can hold at most ${capacity}${after}. Increase matching stock quantity or add stock.`;
      record(part, 'stock_shortage', message, fitting, ['quantity'], ['quantity']);
    }
  }

  // Pieces may each fit while the group as a whole still lacks material.
  const groups = new Map<string, ValidationRow[]>();
  for (const part of parts) {
    const group = groups.get(part.key);
    if (group) group.push(part);
    else groups.set(part.key, [part]);
  }
  for (const [key, group] of groups) {
    const matching = stockByKey.get(key);
    if (!matching || has_unlimited(matching)) continue;
    let available = 0;
    let stockPieces = 0;
    for (const row of matching) {
      const quantity = Math.max(0, row.quantity!);
      available += quantity * (sheet ? area_of(row) : Math.max(0, usable(row)));
      stockPieces += quantity;
    }
    let needed = 0;
    let partPieces = 0;
    for (const part of group) {
      needed += part.quantity! * (sheet ? area_of(part) : part.length);
      partPieces += Math.max(0, part.quantity!);
    }
    if (!sheet) needed += Math.max(0, partPieces - stockPieces) * options.kerf;
    if (!(needed > available + 1e-6)) continue;
    const tail = sheet ? '; gaps and margins can require additional sheets' : '; unusable offcuts can require additional bars';
    const message = `This material group needs at least ${shown_number(needed)} ${sheet ? 'mm²' : unit}, but matching stock provides ${shown_number(available)}. Increase matching stock quantity or add stock${tail}.`;
    for (const part of group) record(part, 'stock_shortage', message, matching, ['quantity'], ['quantity']);
  }
  return issues;
}

// ---- documents -------------------------------------------------------------------------

/** The validation document of a linear task: every row with its id and resolved material. */
function linear_document(input: LinearTaskInput): Doc {
  // The input document's rows are its own copies, so the material is written into them.
  for (const list of [input.cuts, input.stock]) {
    for (const data of list) data.materialSpec = material_spec_of(data, input);
  }
  return input;
}

/** The validation document of a task with its rows: linear rows, or the sheet-nesting assembly in mm. */
export function validation_document(snapshot: TaskSnapshot): Doc {
  const input = task_input_document(snapshot);
  if (snapshot.task.kind === '2d') return assemble_sheet_input(input as SheetTaskInput) as unknown as Doc;
  return linear_document(input as LinearTaskInput);
}

export function validate_task_stock(snapshot: TaskSnapshot): StockIssue[] {
  return validate_stock(snapshot.task.kind, validation_document(snapshot));
}
