// The files of one import as the dialog reviews them: what kind each is, the rows each
// gives, how many items and pieces, and what still blocks the import.
import { geometry_hash } from '../drawing/geometryCheck';
import type {
  DrawingImportReport,
  FacePreview,
  Geometry,
  ImportItem,
  LinearDrawingReport,
  MemberItem,
} from '../drawing/types';
import { member_rows, members_need_review } from '../memberReview/memberReview';
import { read_number } from '../text/numbers';
import { unit_factor, unit_of_word, is_length_unit } from '../units';
import { new_task_row } from '../task/rows';
import { settings_of, unit_of } from '../task/settings';
import type { RowSection, Task, TaskRow } from '../../records/types';

export type ImportTarget = 'both' | 'parts' | 'stock';

/** One chosen file with the import worker's answer and what the review changed. */
export interface ChosenFile {
  name: string;
  bytes: Uint8Array;
  rows: TaskRow[];
  warnings: string[];
  linearReport?: LinearDrawingReport;
  report?: DrawingImportReport;
  nc1Preview?: FacePreview;
  /** The list unit chosen for this file in its review; absent means the dialog's mode. */
  listUnit?: string;
  /**
   * The row id of every drawing item, made when the file was read and kept for retries,
   * so an import that is tried again writes the same rows rather than new ones.
   */
  rowIds: Map<string, string>;
}

export const MULTIPLE_LENGTH_COLUMNS = 'Multiple length columns; choose one before importing.';
export const NO_UNITS_DECLARED = 'No units declared.';
export const NO_USABLE_ROWS = 'No usable rows were found.';

type TaskOfImport = Pick<Task, 'kind' | 'settings'>;

export function is_linear_drawing(file: ChosenFile): boolean {
  return file.linearReport !== undefined;
}

export function is_sheet_drawing(file: ChosenFile): boolean {
  return file.report !== undefined;
}

export function is_list(file: ChosenFile): boolean {
  return !is_linear_drawing(file) && !is_sheet_drawing(file);
}

export function is_dstv_member_file(file: ChosenFile): boolean {
  return file.linearReport?.sourceFormat === 'dstv';
}

/** The row id kept for an item of a file; one is made the first time it is asked for. */
export function item_row_id(file: ChosenFile, itemId: string): string {
  let id = file.rowIds.get(itemId);
  if (id === undefined) {
    id = crypto.randomUUID();
    file.rowIds.set(itemId, id);
  }
  return id;
}

/** A file as read: the worker's answer with an id for each drawing item. */
export function chosen_file(name: string, bytes: Uint8Array, answer: Record<string, unknown>): ChosenFile {
  const file: ChosenFile = {
    name,
    bytes,
    rows: (answer.rows as TaskRow[] | undefined) ?? [],
    warnings: (answer.warnings as string[] | undefined) ?? [],
    rowIds: new Map(),
  };
  if (answer.linearReport) file.linearReport = answer.linearReport as LinearDrawingReport;
  if (answer.report) file.report = answer.report as DrawingImportReport;
  if (answer.nc1Preview) file.nc1Preview = answer.nc1Preview as FacePreview;
  for (const item of file.linearReport?.items ?? []) item_row_id(file, item.id);
  for (const item of file.report?.items ?? []) item_row_id(file, item.id);
  return file;
}

// ---- lists ----------------------------------------------------------------------------

/** The unit a list declares, read through the unit words; null for anything else. */
export function declared_unit(value: unknown): string | null {
  return typeof value === 'string' ? unit_of_word(value) : null;
}

/** The list unit that applies to a file: its own choice, else the dialog's mode ("auto" included). */
export function list_unit_mode(file: ChosenFile, mode: string): string {
  return file.listUnit ?? mode;
}

/** The distinct units a list's rows declare, in first-seen order. */
export function declared_units(file: ChosenFile): string[] {
  const units: string[] = [];
  for (const row of file.rows) {
    const unit = declared_unit(row.data.sourceLengthUnit);
    if (unit && !units.includes(unit)) units.push(unit);
  }
  return units;
}

export function has_multiple_length_columns(file: ChosenFile): boolean {
  return file.rows.some((row) => row.data.sourceLengthUnitIssue === MULTIPLE_LENGTH_COLUMNS);
}

/** Under "auto", whether some row declares no unit of its own. */
export function has_undeclared_rows(file: ChosenFile, mode: string): boolean {
  return list_unit_mode(file, mode) === 'auto' && file.rows.some((row) => declared_unit(row.data.sourceLengthUnit) === null);
}

/** Fifteen significant digits: enough for any length, short of binary noise. */
function length_text(value: number): string {
  return String(Number(value.toPrecision(15)));
}

/** A linear list's rows converted from their source unit into the task unit. */
export function linear_list_rows(file: ChosenFile, mode: string, taskUnit: string): TaskRow[] {
  const chosen = list_unit_mode(file, mode);
  return file.rows.map((row) => {
    const unit = chosen === 'auto' ? declared_unit(row.data.sourceLengthUnit) : chosen;
    if (unit === null || !is_length_unit(unit)) throw new Error(`${file.name}: confirm the source length units before importing.`);
    if (row.data.sourceLengthUnitIssue === MULTIPLE_LENGTH_COLUMNS) {
      throw new Error(`${file.name}: choose one length column before importing.`);
    }
    const ratio = unit_factor(unit) / unit_factor(taskUnit);
    const length = read_number(String(row.data.length ?? '')) * ratio;
    if (!Number.isFinite(length) || length <= 0) throw new Error(`${file.name}: the converted length must be positive and finite.`);
    const data: Record<string, unknown> = {
      ...row.data,
      sourceLengthUnit: unit,
      sourceLengthUnitIssue: '',
      length: length_text(length),
    };
    const width = row.data.profileWidth;
    if (typeof width === 'string' && width.trim() !== '') data.profileWidth = length_text(read_number(width) * ratio);
    return { ...row, data };
  });
}

// ---- sheet drawings -------------------------------------------------------------------

/** An item's status after review: errors make it unsupported, open issues need an accepted review. */
export function reviewed_status(item: ImportItem): ImportItem['status'] {
  if (item.issues.some((issue) => issue.severity === 'error')) return 'unsupported';
  if (item.issues.length > 0 && !item.reviewAccepted) return 'needs_review';
  return 'ready';
}

export function with_status(item: ImportItem): ImportItem {
  return { ...item, status: reviewed_status(item) };
}

const UNIT_ISSUES = ['unit_confirmation_required', 'unit_assumption'];

function scaled_geometry(geometry: Geometry, c: number): Geometry {
  const scale = (points: Geometry['outer']) => points.map((p) => ({ x: p.x * c, y: p.y * c }));
  return { outer: scale(geometry.outer), holes: geometry.holes.map(scale) };
}

/** Confirms a drawing's units as `unit`: every outline is scaled from the unit it was read in. */
export function confirm_sheet_units(report: DrawingImportReport, unit: string): DrawingImportReport {
  const c = unit_factor(unit) / unit_factor(report.interpretedUnit);
  const items = report.items.map((item) => {
    const collision = scaled_geometry(item.collisionGeometryMm, c);
    const issues = item.issues.filter((issue) => !UNIT_ISSUES.includes(issue.code));
    return with_status({
      ...item,
      sourceGeometryMm: scaled_geometry(item.sourceGeometryMm, c),
      collisionGeometryMm: collision,
      sourceOriginMm: { x: item.sourceOriginMm.x * c, y: item.sourceOriginMm.y * c },
      widthMm: item.widthMm * c,
      heightMm: item.heightMm * c,
      geometryHash: geometry_hash(collision),
      issues,
      reviewAccepted: issues.length === 0 ? true : item.reviewAccepted,
    });
  });
  let width = -Infinity;
  let height = -Infinity;
  for (const item of items) {
    width = Math.max(width, item.widthMm);
    height = Math.max(height, item.heightMm);
  }
  const physical = items.length === 0 ? null : { width, height };
  return {
    ...report,
    items,
    issues: report.issues.filter((issue) => !UNIT_ISSUES.includes(issue.code)),
    detectedUnit: unit as DrawingImportReport['detectedUnit'],
    interpretedUnit: unit,
    unitStatus: 'confirmed',
    physicalDimensionsMm: physical,
  };
}

export function change_sheet_item(report: DrawingImportReport, id: string, change: Partial<ImportItem>): DrawingImportReport {
  return { ...report, items: report.items.map((item) => (item.id === id ? with_status({ ...item, ...change }) : item)) };
}

function target_section(target: ImportTarget): RowSection {
  return target === 'stock' ? 'stock' : 'parts';
}

/** The rows of the ready items of the import's role. */
export function sheet_drawing_rows(file: ChosenFile, task: TaskOfImport, target: ImportTarget): TaskRow[] {
  const report = file.report!;
  const section = target_section(target);
  const role = section === 'stock' ? 'stock' : 'part';
  const f = unit_factor(unit_of(settings_of(task)));
  const rows: TaskRow[] = [];
  report.items.forEach((item, index) => {
    if (item.role !== role || item.status !== 'ready') return;
    const base = new_task_row(task, section, index);
    const id = item_row_id(file, item.id);
    const data: Record<string, unknown> = {
      ...base.data,
      id,
      name: item.name,
      quantity: section === 'stock' ? 1 : item.quantity,
      width: item.widthMm / f,
      height: item.heightMm / f,
      materialCode: item.materialCode,
      grade: item.grade,
      thickness: item.thicknessMm === null ? null : item.thicknessMm / f,
      geometryMm: item.collisionGeometryMm,
      sourceGeometryMm: item.sourceGeometryMm ?? item.collisionGeometryMm,
      sourceOriginMm: item.sourceOriginMm ?? { x: 0, y: 0 },
      geometryHash: item.geometryHash,
      sourceFileName: file.name,
      sourceFormat: report.sourceFormat,
    };
    if (section === 'stock') Object.assign(data, { isRemnant: true, voidsConfirmed: true });
    rows.push({ id, section, position: index, data });
  });
  return rows;
}

// ---- every file -----------------------------------------------------------------------

/** The rows a file adds, in its own order; a file that is not settled fails with its message. */
export function file_rows(file: ChosenFile, task: TaskOfImport, target: ImportTarget, mode: string): TaskRow[] {
  const taskUnit = unit_of(settings_of(task));
  if (file.linearReport) {
    const rows = member_rows(file.linearReport, taskUnit, target_section(target), {
      rowId: (item: MemberItem) => item_row_id(file, item.id),
    });
    if (!rows.ok) throw new Error(rows.error);
    return rows.value;
  }
  if (file.report) return sheet_drawing_rows(file, task, target);
  if (task.kind === '2d') return file.rows;
  return linear_list_rows(file, mode, taskUnit);
}

export interface FileCounts {
  items: number;
  pieces: number;
}

function quantity_number(value: unknown): number {
  const number = typeof value === 'number' ? value : typeof value === 'string' ? read_number(value) : Number.NaN;
  return Number.isFinite(number) ? number : 0;
}

/** Items (included members, contours not ignored, list rows) and the sum of their quantities. */
export function file_counts(file: ChosenFile): FileCounts {
  if (file.linearReport) {
    const included = file.linearReport.items.filter((item) => item.included);
    return { items: included.length, pieces: included.reduce((sum, item) => sum + quantity_number(item.quantity), 0) };
  }
  if (file.report) {
    const kept = file.report.items.filter((item) => item.role !== 'ignore');
    return { items: kept.length, pieces: kept.reduce((sum, item) => sum + quantity_number(item.quantity), 0) };
  }
  return { items: file.rows.length, pieces: file.rows.reduce((sum, row) => sum + quantity_number(row.data.quantity), 0) };
}

export function total_counts(files: readonly ChosenFile[]): FileCounts {
  return files.reduce(
    (sum, file) => {
      const counts = file_counts(file);
      return { items: sum.items + counts.items, pieces: sum.pieces + counts.pieces };
    },
    { items: 0, pieces: 0 },
  );
}

export function sheet_drawing_blocked(report: DrawingImportReport): boolean {
  return (
    report.unitStatus === 'requires_confirmation' ||
    report.issues.some((issue) => issue.severity === 'error') ||
    report.items.some((item) => item.role !== 'ignore' && item.status !== 'ready')
  );
}

/** Whether this file keeps the import from going ahead. */
export function file_blocks(file: ChosenFile, task: TaskOfImport, mode: string): boolean {
  if (file.linearReport) return members_need_review(file.linearReport);
  if (file.report) return sheet_drawing_blocked(file.report);
  if (task.kind === '2d') return false;
  return has_multiple_length_columns(file) || has_undeclared_rows(file, mode);
}

/** The mark of a file's own review: "Needs review" or "Ready to review". */
export function file_needs_review(file: ChosenFile, task: TaskOfImport, mode: string): boolean {
  if (file.linearReport) return members_need_review(file.linearReport);
  if (file.report) {
    return file.report.unitStatus === 'requires_confirmation' || file.report.issues.some((issue) => issue.severity === 'error');
  }
  return task.kind !== '2d' && has_undeclared_rows(file, mode);
}

/** The report stored with a file's attachment: its reviewed drawing report, or a list's notes and units. */
export function attachment_report(file: ChosenFile, task: TaskOfImport, mode: string): unknown {
  if (file.linearReport) return file.linearReport;
  if (file.report) return file.report;
  if (task.kind === '2d') return { warnings: file.warnings };
  const detectedUnits: string[] = [];
  for (const row of file.rows) {
    const unit = row.data.sourceLengthUnit;
    if (typeof unit === 'string' && unit !== '' && !detectedUnits.includes(unit)) detectedUnits.push(unit);
  }
  return { warnings: file.warnings, inputUnit: list_unit_mode(file, mode), detectedUnits };
}
