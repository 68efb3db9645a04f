// The review of a member drawing before its members become rows of a linear task: drawing
// units, how each member's cut length is established, the members kept, and members of
// known length added by hand. No length from a drawing is taken on trust: a report with
// an open point cannot be turned into rows.
import type { DrawingPreview, LengthBasis, LinearDrawingReport, MemberItem, PreviewText } from '../drawing/types';
import { file_stem } from '../fileNames';
import { read_number } from '../text/numbers';
import { unit_factor } from '../units';
import type { RowSection, TaskRow } from '../../records/types';

export const UNITS_UNKNOWN_ISSUE = {
  code: 'unit_confirmation_required',
  severity: 'warning' as const,
  message: 'Units unknown — confirm the drawing units before importing.',
};
export const MANUAL_MEMBER_NOTE =
  'Enter the verified cut length and quantity. No length is inferred from drawing symbols or schematic views.';
export const REVIEW_BEFORE_IMPORT = 'Review the drawing units, cut lengths and quantities before importing.';
export const CONVERTED_LENGTH_INVALID = 'The converted cut length must be positive and finite.';

const UNIT_ISSUE_CODES = ['unit_confirmation_required', 'unit_assumption'];

/** The length a member's text reads as; NaN for blank or non-numeric text. */
export function member_length(text: string): number {
  return text.trim() === '' ? Number.NaN : read_number(text);
}

export function has_valid_length(item: MemberItem): boolean {
  const length = member_length(item.lengthMm);
  return Number.isFinite(length) && length > 0;
}

export function has_valid_quantity(item: MemberItem): boolean {
  if (!/^\d+$/.test(item.quantity)) return false;
  const quantity = Number(item.quantity);
  return Number.isSafeInteger(quantity) && quantity >= 1;
}

/** Whether the drawing alone cannot give this member's length: only a typed length will do. */
export function needs_entered_length(report: LinearDrawingReport, item: MemberItem): boolean {
  return item.basis !== 'manual' && (item.unsupported || report.requiresManualLength === true);
}

export function member_has_open_point(report: LinearDrawingReport, item: MemberItem): boolean {
  if (!item.included) return false;
  return (
    needs_entered_length(report, item) || item.name.trim() === '' || !has_valid_length(item) || !has_valid_quantity(item)
  );
}

/** True while the report has an open point: units to confirm, an error, or a member that is not settled. */
export function members_need_review(report: LinearDrawingReport): boolean {
  if (report.unitStatus === 'requires_confirmation') return true;
  if (report.issues.some((issue) => issue.severity === 'error')) return true;
  return report.items.some((item) => member_has_open_point(report, item));
}

function scaled_text(text: string, ratio: number): string {
  const length = member_length(text);
  return Number.isFinite(length) ? String(length * ratio) : text;
}

/**
 * Interprets the drawing in another unit ("auto": the unit the file declares, else the
 * fallback). Lengths measured from the drawing follow; typed lengths stay as typed.
 */
export function choose_unit_mode(report: LinearDrawingReport, mode: string): LinearDrawingReport {
  if (report.sourceFormat === 'dstv') return report;
  const auto = mode === 'auto';
  const unit = auto ? (report.detectedUnit ?? report.fallbackUnit ?? report.interpretedUnit) : mode;
  const ratio = unit_factor(unit) / unit_factor(report.interpretedUnit);
  const issues = report.issues.filter((issue) => !UNIT_ISSUE_CODES.includes(issue.code));
  const unknown = auto && !report.detectedUnit;
  if (unknown) issues.push({ ...UNITS_UNKNOWN_ISSUE });
  const scale = (value: number | undefined) => (value === undefined ? undefined : value * ratio);
  const items = report.items.map((item) => {
    const next: MemberItem = { ...item };
    if (item.basis !== 'manual' && item.lengthMm.trim() !== '') next.lengthMm = scaled_text(item.lengthMm, ratio);
    if (item.widthMm !== undefined) next.widthMm = scale(item.widthMm);
    if (item.heightMm !== undefined) next.heightMm = scale(item.heightMm);
    if (item.lineLengthMm !== undefined) next.lineLengthMm = scale(item.lineLengthMm);
    return next;
  });
  return {
    ...report,
    issues,
    items,
    interpretedUnit: unit,
    unitMode: mode,
    unitStatus: unknown ? 'requires_confirmation' : auto ? 'declared' : 'confirmed',
  };
}

/** "Confirm <unit>": the unit already interpreted, which settles the confirmation. */
export function confirm_member_unit(report: LinearDrawingReport): LinearDrawingReport {
  return choose_unit_mode(report, report.interpretedUnit);
}

/** The length a basis gives an item, as text. */
function basis_length(report: LinearDrawingReport, item: MemberItem, basis: LengthBasis): string {
  const measure = (value: number | undefined) => String(value ?? 0);
  switch (basis) {
    case 'x':
      return measure(item.widthMm);
    case 'y':
      return measure(item.heightMm);
    case 'longest':
      return String(Math.max(item.widthMm ?? 0, item.heightMm ?? 0));
    case 'line':
      return measure(item.lineLengthMm);
    case 'header':
      return item.headerLengthsMm && item.headerLengthsMm.length > 0
        ? String(item.headerLengthsMm.reduce((largest, length) => Math.max(largest, length)))
        : '0';
    case 'manual':
      return item.unsupported || report.requiresManualLength === true ? '' : item.lengthMm;
  }
}

function with_item(report: LinearDrawingReport, id: string, change: (item: MemberItem) => MemberItem): LinearDrawingReport {
  return { ...report, items: report.items.map((item) => (item.id === id ? change(item) : item)) };
}

export function choose_basis(report: LinearDrawingReport, id: string, basis: LengthBasis): LinearDrawingReport {
  return with_item(report, id, (item) => ({ ...item, basis, lengthMm: basis_length(report, item, basis) }));
}

/** A typed length becomes the member's entered cut length. */
export function type_length(report: LinearDrawingReport, id: string, text: string): LinearDrawingReport {
  return with_item(report, id, (item) => ({ ...item, lengthMm: text, basis: 'manual' }));
}

export type MemberEdit = Partial<Pick<MemberItem, 'name' | 'quantity' | 'grade' | 'profile' | 'included'>>;

export function edit_member(report: LinearDrawingReport, id: string, edit: MemberEdit): LinearDrawingReport {
  return with_item(report, id, (item) => ({ ...item, ...edit }));
}

export function manual_member(report: LinearDrawingReport): MemberItem {
  return {
    id: crypto.randomUUID(),
    name: file_stem(report.fileName),
    included: true,
    lengthMm: '',
    quantity: '1',
    basis: 'manual',
    unsupported: false,
    notes: [MANUAL_MEMBER_NOTE],
  };
}

export function add_member(report: LinearDrawingReport, item: MemberItem): LinearDrawingReport {
  return { ...report, items: [...report.items, item] };
}

export interface LayerCount {
  layer: string;
  included: number;
  total: number;
}

/** The distinct layers of the items in first-seen order, with how many of their items are included. */
export function member_layers(report: LinearDrawingReport): LayerCount[] {
  const layers = new Map<string, LayerCount>();
  for (const item of report.items) {
    if (item.layerName === undefined) continue;
    let count = layers.get(item.layerName);
    if (!count) {
      count = { layer: item.layerName, included: 0, total: 0 };
      layers.set(item.layerName, count);
    }
    count.total += 1;
    if (item.included) count.included += 1;
  }
  return [...layers.values()];
}

export function include_layer(report: LinearDrawingReport, layer: string, included: boolean): LinearDrawingReport {
  return { ...report, items: report.items.map((item) => (item.layerName === layer ? { ...item, included } : item)) };
}

// ---- the preview kept with imported rows -----------------------------------------------

export interface RowPreviewFace {
  code: string;
  name: string;
  paths: { d: string; filled: boolean; layer?: string }[];
  bounds: DrawingPreview['bounds'];
  texts?: PreviewText[];
  omitted?: string[];
}

export interface RowPreview {
  format: string;
  faces: RowPreviewFace[];
}

/** The largest preview stored in full; beyond it texts, then other faces, are left out. */
export const PREVIEW_CHARACTER_LIMIT = 400_000;
/** Preview characters one file's rows may carry together; rows past it carry none. */
export const FILE_PREVIEW_BUDGET = 2_000_000;

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function preview_face(code: string, name: string, drawing: DrawingPreview): RowPreviewFace | null {
  const { x, y, width, height } = drawing.bounds ?? ({} as DrawingPreview['bounds']);
  if (![x, y, width, height].every(finite) || !(width > 0) || !(height > 0)) return null;
  const paths = drawing.paths
    .filter((path) => typeof path.d === 'string' && path.d.trim() !== '')
    .map((path) => (path.layer ? { d: path.d, filled: path.filled, layer: path.layer } : { d: path.d, filled: path.filled }));
  if (paths.length === 0) return null;
  const texts = drawing.texts.filter(
    (text) =>
      text.lines.some((line) => line.trim() !== '') &&
      Array.isArray(text.matrix) &&
      text.matrix.length === 6 &&
      text.matrix.every(finite) &&
      finite(text.height) &&
      text.height > 0,
  );
  const face: RowPreviewFace = { code, name, paths, bounds: { x, y, width, height } };
  if (texts.length > 0) face.texts = texts;
  if (drawing.omitted.length > 0) face.omitted = [...drawing.omitted];
  return face;
}

/** The preview stored with a drawing's rows, held to the size limit; null when nothing can be shown. */
export function row_preview(report: LinearDrawingReport): RowPreview | null {
  const faces: RowPreviewFace[] = [];
  if (report.sourceFormat === 'dstv') {
    for (const face of report.nc1Preview?.faces ?? []) {
      const kept = preview_face(face.code, face.name, face.drawing);
      if (kept) faces.push(kept);
    }
  } else if (report.preview) {
    const kept = preview_face('dxf', 'Drawing', report.preview);
    if (kept) faces.push(kept);
  }
  if (faces.length === 0) return null;
  const full: RowPreview = { format: report.sourceFormat, faces };
  if (JSON.stringify(full).length <= PREVIEW_CHARACTER_LIMIT) return full;
  const without_texts = (face: RowPreviewFace): RowPreviewFace => {
    const { texts: _texts, ...rest } = face;
    return rest;
  };
  const plain: RowPreview = { format: report.sourceFormat, faces: faces.map(without_texts) };
  if (JSON.stringify(plain).length <= PREVIEW_CHARACTER_LIMIT) return plain;
  const front = faces.find((face) => face.code === 'v') ?? faces[0]!;
  return { format: report.sourceFormat, faces: [without_texts(front)] };
}

// ---- rows ------------------------------------------------------------------------------

export type Result<T> = { ok: true; value: T } | { ok: false; error: string };

export interface MemberRowOptions {
  /** The row id of an item; the import dialog keeps one per item so a retried import writes the same rows. */
  rowId?: (item: MemberItem) => string;
  /** Preview characters the file's rows may carry together. */
  previewBudget?: number;
}

/** The rows of the included members, positioned by their order; fails while the report has open points. */
export function member_rows(
  report: LinearDrawingReport,
  taskUnit: string,
  section: RowSection,
  options: MemberRowOptions = {},
): Result<TaskRow[]> {
  if (members_need_review(report)) return { ok: false, error: REVIEW_BEFORE_IMPORT };
  const preview = row_preview(report);
  const previewSize = preview ? JSON.stringify(preview).length : 0;
  let budget = options.previewBudget ?? FILE_PREVIEW_BUDGET;
  const factor = unit_factor(taskUnit);
  const rows: TaskRow[] = [];
  for (const item of report.items.filter((member) => member.included)) {
    const length = member_length(item.lengthMm) / factor;
    if (!Number.isFinite(length) || length <= 0) return { ok: false, error: CONVERTED_LENGTH_INVALID };
    const id = options.rowId?.(item) ?? crypto.randomUUID();
    const data: Record<string, unknown> = {
      id,
      label: item.name.trim(),
      length: String(length),
      quantity: item.quantity,
      [section === 'stock' ? 'cost' : 'priority']: '',
    };
    if (item.grade !== undefined) data.grade = item.grade;
    if (item.profile !== undefined) data.profile = item.profile;
    Object.assign(data, {
      sourceFileName: report.fileName,
      sourceFormat: report.sourceFormat,
      sourceImportItemId: item.id,
      lengthBasis: item.basis,
    });
    if (preview && previewSize <= budget) {
      data.sourcePreview = preview;
      budget -= previewSize;
    } else {
      budget = -1;
    }
    rows.push({ id, section, position: rows.length, data });
  }
  return { ok: true, value: rows };
}
