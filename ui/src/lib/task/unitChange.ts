// Changing a task's unit converts every length the task holds, rows and options alike,
// as one undoable change. Imported outlines stay as they are: they are in millimetres.
import type { TaskKind, TaskRow, TaskSnapshot } from '../../records/types';
import { read_number } from '../text/numbers';
import { trim_text } from '../text/unicode';
import { unit_factor } from '../units';
import { overlay_pending, type RowEdit, type TaskEditor } from './editor';
import { options_of, settings_of, unit_of, type SettingsDocument } from './settings';

const LINEAR_ROW_KEYS = ['length', 'profileWidth'] as const;
const SHEET_ROW_KEYS = ['width', 'height', 'diameter', 'thickness'] as const;
const LINEAR_OPTION_KEYS = ['kerf', 'trimStart', 'trimEnd', 'reusableOffcutThreshold'] as const;
const SHEET_OPTION_KEYS = ['partGap', 'edgeMargin'] as const;

/** The number a cell or option holds; null when it is missing, empty or not a number, so it is left alone. */
function number_in(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value !== 'string' || trim_text(value) === '') return null;
  const number = read_number(value);
  return Number.isFinite(number) ? number : null;
}

/** value × factor(from) / factor(to), in that order, so 3 mm is exactly 0.3 cm. */
function converted(value: number, from: string, to: string): number {
  return (value * unit_factor(from)) / unit_factor(to);
}

// Cells are rounded to nine decimals so repeated changes do not pile up binary noise.
function rounded(value: number): number {
  return Math.round(value * 1e9) / 1e9;
}

/** A row with its lengths in the other unit; a row without lengths comes back as a copy. */
export function convert_row(kind: TaskKind, row: TaskRow, from: string, to: string): TaskRow {
  const data = { ...row.data };
  const keys = kind === '2d' ? SHEET_ROW_KEYS : LINEAR_ROW_KEYS;
  for (const key of keys) {
    const value = number_in(data[key]);
    if (value === null) continue;
    const q = rounded(converted(value, from, to));
    data[key] = kind === '2d' ? q : String(q);
  }
  return { ...row, data };
}

/** The settings in the other unit: `unit` set, length options converted (not rounded). */
export function convert_settings(kind: TaskKind, settings: SettingsDocument, to: string): SettingsDocument {
  const from = unit_of(settings);
  const options = { ...options_of(settings) };
  const keys = kind === '2d' ? SHEET_OPTION_KEYS : LINEAR_OPTION_KEYS;
  for (const key of keys) {
    const value = number_in(options[key]);
    if (value === null) continue;
    const q = converted(value, from, to);
    options[key] = kind === '2d' ? q : String(q);
  }
  return { ...settings, unit: to, options };
}

/** The one edit that converts every row, with the converted settings. */
export function unit_change_edits(
  snapshot: TaskSnapshot,
  changes: ReadonlyMap<string, TaskRow | null>,
  settings: SettingsDocument,
  to: string,
): { edits: RowEdit[]; settings: SettingsDocument } {
  const kind = snapshot.task.kind;
  const from = unit_of(settings);
  // Rows typed or saved while the snapshot was on its way are converted in their latest form.
  const rows = overlay_pending(snapshot.rows, changes);
  const edits: RowEdit[] = new Array(rows.length);
  for (let i = 0; i < rows.length; i += 1) {
    const row = rows[i]!;
    edits[i] = { before: row, after: convert_row(kind, row, from, to) };
  }
  return { edits, settings: convert_settings(kind, settings, to) };
}

/**
 * Saves, reads every row, converts rows and settings as one undo step and saves again.
 * A failure after the edit leaves the converted rows pending for the next save.
 */
export async function change_unit(
  editor: TaskEditor,
  request: <T>(request: { type: string } & Record<string, unknown>) => Promise<T>,
  to: string,
): Promise<void> {
  if (!editor.state.editable) return;
  await editor.flush();
  const { value: snapshot, pending } = await editor.readRows(() => request<TaskSnapshot>({ type: 'snapshot', taskId: editor.taskId }));
  const state = editor.state;
  if (!state.task || unit_of(settings_of(state.task)) === to) return;
  const change = unit_change_edits(snapshot, pending, settings_of(state.task), to);
  editor.edit(change.edits, true, change.settings);
  await editor.flush();
}
