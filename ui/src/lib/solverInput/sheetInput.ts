// The sheet-nesting input of a sheet task: the rows and rules checked first, every problem
// named at once, then the document assembled. A part whose material, grade and thickness
// match no sheet is refused here, since the solver would only leave it unplaced.
import type { SheetTaskInput } from '../task/inputDocument';
import { options_of, unit_of } from '../task/settings';
import { trim_text } from '../text/unicode';
import type { BuildResult } from './linearInput';
import {
  assemble_sheet_input,
  is_blank_sheet,
  is_blank_sheet_part,
  sheet_material_group,
  thickness_text,
  type NestingDocument,
} from './sheetAssembly';

type RowData = Record<string, unknown>;

function text(value: unknown): string {
  return value === undefined || value === null ? '' : trim_text(String(value));
}

function is_none(value: unknown): boolean {
  return value === null || value === undefined;
}

function positive(value: unknown): boolean {
  return typeof value === 'number' && value > 0;
}

function positive_whole(value: unknown): boolean {
  return typeof value === 'number' && Number.isSafeInteger(value) && value > 0;
}

function ring_usable(ring: unknown): boolean {
  if (!Array.isArray(ring) || ring.length < 3) return false;
  return ring.every((point) => {
    const { x, y } = (point ?? {}) as { x?: unknown; y?: unknown };
    return typeof x === 'number' && typeof y === 'number' && Number.isFinite(x) && Number.isFinite(y);
  });
}

function outline_of(data: RowData): { outer?: unknown; holes?: unknown } | null {
  const outline = data.geometryMm;
  return typeof outline === 'object' && outline !== null ? (outline as { outer?: unknown; holes?: unknown }) : null;
}

function outline_usable(outline: { outer?: unknown; holes?: unknown }): boolean {
  const holes = outline.holes ?? [];
  return ring_usable(outline.outer) && Array.isArray(holes) && holes.every(ring_usable);
}

function has_holes(outline: { holes?: unknown }): boolean {
  return Array.isArray(outline.holes) && outline.holes.length > 0;
}

function part_checks(data: RowData, name: string, messages: string[]): void {
  const outline = outline_of(data);
  if (outline && !outline_usable(outline)) messages.push(`${name} has an invalid imported contour.`);
  if (data.shape === 'circle') {
    if (!positive(data.diameter)) messages.push(`${name} diameter must be positive.`);
  } else {
    if (!positive(data.width)) messages.push(`${name} width must be positive.`);
    if (!positive(data.height)) messages.push(`${name} height must be positive.`);
  }
  if (!positive_whole(data.quantity)) messages.push(`${name} quantity must be a positive whole number.`);
  if (!is_none(data.thickness) && !positive(data.thickness)) {
    messages.push(`${name} thickness must be positive when provided.`);
  }
}

function sheet_checks(data: RowData, name: string, messages: string[]): void {
  const outline = outline_of(data);
  if (outline && !outline_usable(outline)) messages.push(`${name} has an invalid imported stock contour.`);
  if (outline && has_holes(outline) && data.voidsConfirmed !== true) {
    messages.push(
      `${name} has internal contours. In Sheets and plates, use the highlighted checkbox on this stock card to confirm they are unavailable voids before nesting.`,
    );
  }
  if (!positive(data.width)) messages.push(`${name} width must be positive.`);
  if (!positive(data.height)) messages.push(`${name} height must be positive.`);
  if (!is_none(data.quantity) && !positive_whole(data.quantity)) {
    messages.push(`${name} quantity must be a positive whole number or unlimited.`);
  }
  if (!is_none(data.thickness) && !positive(data.thickness)) {
    messages.push(`${name} thickness must be positive when provided.`);
  }
  // A cost typed as something that is no number is refused too, rather than sent as unknown.
  if (!is_none(data.cost) && !(typeof data.cost === 'number' && data.cost >= 0)) {
    messages.push(`${name} cost cannot be negative.`);
  }
}

/** "Steel · S275 · 10 mm", the way the user typed material and grade. */
function group_label(data: RowData, unit: string): string {
  const material = text(data.materialCode) || 'Material not specified';
  const grade = text(data.grade) || 'Grade not specified';
  const thickness = is_none(data.thickness) ? 'Thickness not specified' : `${thickness_text(data.thickness)} ${unit}`;
  return `${material} · ${grade} · ${thickness}`;
}

function group_messages(parts: readonly RowData[], sheets: readonly RowData[], unit: string): string[] {
  const sheetGroups = new Set(sheets.map((data) => sheet_material_group(data)));
  const labels = new Map<string, string>();
  for (const data of parts) {
    const key = sheet_material_group(data);
    if (!labels.has(key)) labels.set(key, group_label(data, unit));
  }
  const missing: string[] = [];
  for (const [key, label] of labels) if (!sheetGroups.has(key)) missing.push(label);
  missing.sort((a, b) => a.localeCompare(b));
  return missing.map((label) => `${label} has no compatible sheet or plate.`);
}

export function build_sheet_input(doc: SheetTaskInput): BuildResult<NestingDocument> {
  const unit = unit_of(doc);
  const options = options_of(doc);
  const parts = doc.parts.filter((data) => !is_blank_sheet_part(data));
  const sheets = doc.sheets.filter((data) => !is_blank_sheet(data));
  const messages: string[] = [];
  if (text(doc.jobName) === '') messages.push('Enter a job name.');
  if (parts.length === 0) messages.push('Add at least one part.');
  if (sheets.length === 0) messages.push('Add at least one sheet or plate.');
  parts.forEach((data, index) => part_checks(data, text(data.name) || `Part ${index + 1}`, messages));
  sheets.forEach((data, index) => sheet_checks(data, text(data.name) || `Sheet ${index + 1}`, messages));
  // Settings written by the rules panel hold numbers; anything else cannot be sent either.
  if (!(typeof options.partGap === 'number' && options.partGap >= 0)) messages.push('Part gap cannot be negative.');
  if (!(typeof options.edgeMargin === 'number' && options.edgeMargin >= 0)) {
    messages.push('Sheet edge margin cannot be negative.');
  }
  for (const message of group_messages(parts, sheets, unit)) messages.push(message);
  if (messages.length > 0) return { ok: false, messages };
  return { ok: true, input: assemble_sheet_input(doc) };
}
