// Assembling the sheet-nesting document from a sheet task's input document: blank rows
// left out, every length in millimetres to the thousandth, outlines, allowed rotations,
// material groups and the deterministic seed. It refuses nothing: the checks that stop a
// run belong to the builder around it, while the stock validation reads this document
// as it stands, odd values and all.
import { fnv1a_hex } from '../fnv1a';
import { DEFAULT_TIME_LIMIT_MS } from './linearInput';
import type { SheetTaskInput } from '../task/inputDocument';
import { options_of } from '../task/settings';
import { plain_decimal_text } from '../text/numbers';
import { to_lower, trim_text } from '../text/unicode';
import { convert_length } from '../units';
import { rectangle_outline } from '../layout/geometry';

export interface NestingPoint {
  x: number;
  y: number;
}

export interface NestingGeometry {
  outer: NestingPoint[];
  holes: NestingPoint[][];
}

export interface NestingPart {
  id: string;
  name: string;
  quantity: unknown;
  geometry: NestingGeometry;
  allowedRotations: number[];
  materialGroup: string;
  priority: unknown;
}

export interface NestingSheet {
  id: string;
  name: string;
  width: number;
  height: number;
  quantity: unknown;
  materialGroup: string;
  cost: unknown;
  isRemnant: unknown;
  geometry: NestingGeometry;
}

export interface NestingOptions {
  partGap: number;
  edgeMargin: number;
  quality: unknown;
  objective: unknown;
  timeLimitMs: unknown;
  preferRemnants: unknown;
}

export interface NestingDocument {
  schemaVersion: 1;
  jobId: string;
  unit: 'mm';
  deterministicSeed: number;
  lockedPlacements: unknown[];
  parts: NestingPart[];
  sheets: NestingSheet[];
  options: NestingOptions;
}

type RowData = Record<string, unknown>;

const ANY_ANGLE = Array.from({ length: 24 }, (_, k) => k * 15);
const CIRCLE_CORNERS = 32;

function text(value: unknown): string {
  return typeof value === 'string' ? trim_text(value) : value === undefined || value === null ? '' : trim_text(String(value));
}

function is_zero(value: unknown): boolean {
  return value === 0 || value === undefined || value === null;
}

/** Nearest thousandth, halves upward. */
export function round_thousandth(value: number): number {
  return Math.round(value * 1000) / 1000;
}

function to_mm(value: unknown, unit: string): number {
  return round_thousandth(convert_length(typeof value === 'number' ? value : Number.NaN, unit, 'mm'));
}

function group_part(value: unknown): string {
  const part = to_lower(text(value));
  return part === '' ? 'unspecified' : part;
}

/**
 * A thickness in the task unit as its key text: rounded to six decimals first, as the desktop
 * program rounds a lot's thickness after converting it from millimetres, so a 9.525 mm lot
 * and a 0.375 in row (or one taken from that lot) meet on "0.375".
 */
export function thickness_text(value: unknown): string {
  const thickness = typeof value === 'number' ? value : Number(value);
  const rounded = Math.round(thickness * 1e6) / 1e6;
  return plain_decimal_text(Number.isFinite(rounded) ? rounded : thickness);
}

/**
 * The material group of a sheet row: material code and grade trimmed and lower-cased without
 * regard to the user's language (the desktop program's key for lots is built the same way),
 * the thickness in the task unit, "unspecified" for what is missing.
 */
export function sheet_material_group(data: RowData): string {
  const thickness = data.thickness;
  const thicknessText = thickness === null || thickness === undefined ? 'unspecified' : thickness_text(thickness);
  return `${group_part(data.materialCode)}::${group_part(data.grade)}::${thicknessText}`;
}

function copied_contour(value: unknown): NestingPoint[] {
  if (!Array.isArray(value)) return [];
  return value.map((point) => {
    const p = (point ?? {}) as { x?: unknown; y?: unknown };
    return { x: round_thousandth(Number(p.x)), y: round_thousandth(Number(p.y)) };
  });
}

function imported_outline(data: RowData): NestingGeometry | null {
  const geometry = data.geometryMm;
  if (typeof geometry !== 'object' || geometry === null) return null;
  const { outer, holes } = geometry as { outer?: unknown; holes?: unknown };
  return { outer: copied_contour(outer), holes: Array.isArray(holes) ? holes.map(copied_contour) : [] };
}


function circle(diameterMm: number): NestingGeometry {
  const r = diameterMm / 2;
  const outer: NestingPoint[] = [];
  for (let k = 0; k < CIRCLE_CORNERS; k += 1) {
    const angle = (2 * Math.PI * k) / CIRCLE_CORNERS;
    outer.push({ x: round_thousandth(r + r * Math.cos(angle)), y: round_thousandth(r + r * Math.sin(angle)) });
  }
  return { outer, holes: [] };
}

function part_geometry(data: RowData, unit: string): NestingGeometry {
  const imported = imported_outline(data);
  if (imported) return imported;
  if (data.shape === 'circle') return circle(convert_length(Number(data.diameter), unit, 'mm'));
  return rectangle_outline(to_mm(data.width, unit), to_mm(data.height, unit));
}

function allowed_rotations(data: RowData, policy: unknown): number[] {
  if (data.shape === 'circle' && !imported_outline(data)) return [0];
  // A part that must not turn keeps its orientation whatever the task allows.
  if (data.rotationRule === 'fixed') return [0];
  if (policy === 'right_angles') return [0, 90];
  if (policy === 'any') return [...ANY_ANGLE];
  if (data.rotationRule === 'any') return [...ANY_ANGLE];
  return [0, 90];
}

const is_none = (value: unknown) => value === null || value === undefined;

/** No name, material or grade, no size and no thickness: what every blank row lacks. */
function is_blank_row(data: RowData): boolean {
  return (
    text(data.name) === '' &&
    text(data.materialCode) === '' &&
    text(data.grade) === '' &&
    is_zero(data.width) &&
    is_zero(data.height) &&
    is_none(data.thickness)
  );
}

export function is_blank_sheet_part(data: RowData): boolean {
  return is_blank_row(data) && is_zero(data.diameter);
}

export function is_blank_sheet(data: RowData): boolean {
  return is_blank_row(data) && is_none(data.cost) && is_none(data.geometryMm);
}

function seed_entry(data: RowData, quantity: string): string {
  const hash = typeof data.geometryHash === 'string' ? data.geometryHash : 'manual';
  return `${String(data.id)}:${hash}:${quantity}`;
}

/** The unsigned 32-bit FNV-1a of the job name and every row's id, outline hash and quantity. */
function deterministic_seed(jobName: unknown, parts: readonly RowData[], sheets: readonly RowData[]): number {
  const entries = [typeof jobName === 'string' ? jobName : String(jobName ?? '')];
  for (const part of parts) entries.push(seed_entry(part, String(part.quantity)));
  for (const sheet of sheets) {
    const quantity = sheet.quantity === null || sheet.quantity === undefined ? 'unlimited' : String(sheet.quantity);
    entries.push(seed_entry(sheet, quantity));
  }
  return Number.parseInt(fnv1a_hex(entries.join('|')), 16);
}

/** The rules' search time; a missing or unusable one gives the linear default, 3000 ms. */
function search_time(value: unknown): number {
  return typeof value === 'number' && Number.isSafeInteger(value) && value > 0 ? value : DEFAULT_TIME_LIMIT_MS;
}

/** The sheet-nesting document of a sheet task's input document, without refusing anything. */
export function assemble_sheet_input(doc: SheetTaskInput): NestingDocument {
  const unit = typeof doc.unit === 'string' ? doc.unit : 'mm';
  const options = options_of(doc);
  const partRows = doc.parts.filter((data) => !is_blank_sheet_part(data));
  const sheetRows = doc.sheets.filter((data) => !is_blank_sheet(data));
  const parts = partRows.map(
    (data): NestingPart => ({
      id: String(data.id),
      name: text(data.name) || 'Unnamed part',
      quantity: data.quantity,
      geometry: part_geometry(data, unit),
      allowedRotations: allowed_rotations(data, options.rotationPolicy),
      materialGroup: sheet_material_group(data),
      priority: data.priority === null || data.priority === undefined ? 0 : data.priority,
    }),
  );
  const sheets = sheetRows.map((data): NestingSheet => {
    const width = to_mm(data.width, unit);
    const height = to_mm(data.height, unit);
    return {
      id: String(data.id),
      name: text(data.name) || 'Unnamed sheet',
      width,
      height,
      quantity: data.quantity === undefined ? null : data.quantity,
      materialGroup: sheet_material_group(data),
      cost: data.cost === undefined ? null : data.cost,
      isRemnant: data.isRemnant,
      geometry: imported_outline(data) ?? rectangle_outline(width, height),
    };
  });
  return {
    schemaVersion: 1,
    jobId: text(doc.jobName),
    unit: 'mm',
    deterministicSeed: deterministic_seed(doc.jobName, partRows, sheetRows),
    lockedPlacements: [],
    parts,
    sheets,
    options: {
      partGap: to_mm(options.partGap, unit),
      edgeMargin: to_mm(options.edgeMargin, unit),
      quality: options.quality,
      objective: options.objective,
      timeLimitMs: search_time(options.timeLimitMs),
      preferRemnants: options.preferRemnants,
    },
  };
}
