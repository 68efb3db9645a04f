// The row changes the grids make: one cell, pasted lines, duplicates, bulk values and end
// angles. Each returns new rows; the grid hands them to the task editor as one action.
import type { DataRequest } from '../../bridge/host';
import type { RowSection, Task, TaskRow } from '../../records/types';
import type { TaskEditor } from './editor';
import type { GridColumn } from './gridColumns';
import { new_task_row } from './rows';

type Request = <T>(request: DataRequest) => Promise<T>;

/** The row with one key set; every other key kept as it was. */
export function with_value(row: TaskRow, key: string, value: unknown): TaskRow {
  return { ...row, data: { ...row.data, [key]: value } };
}

/** The non-empty lines of pasted text (line feeds, optionally after carriage returns). */
export function pasted_lines(text: string): string[] {
  const trimmed = text.trim();
  if (trimmed === '') return [];
  return trimmed.split(/\r?\n/).filter((line) => line !== '');
}

/**
 * New rows from tab-separated lines: the cells fill the grid's columns in display order;
 * extra cells are ignored and missing ones leave the new-row defaults.
 */
export function pasted_rows(
  task: Pick<Task, 'kind' | 'settings'>,
  section: RowSection,
  columns: readonly GridColumn[],
  text: string,
  firstPosition: number,
): TaskRow[] {
  return pasted_lines(text).map((line, index) => {
    const row = new_task_row(task, section, firstPosition + index);
    const cells = line.split('\t');
    const data = { ...row.data };
    columns.forEach((column, i) => {
      if (i < cells.length) data[column.key] = cells[i];
    });
    return { ...row, data };
  });
}

/** Copies with fresh ids (also inside `data`), one past the other from `firstPosition`. */
export function duplicated_rows(rows: readonly TaskRow[], firstPosition: number): TaskRow[] {
  return rows.map((row, index) => {
    const id = crypto.randomUUID();
    return { id, section: row.section, position: firstPosition + index, data: { ...row.data, id } };
  });
}

/**
 * The selected rows as they stand now: the stored ones read fresh, pending versions taking
 * their place, rows pending deletion left out and rows that exist only as pending inserts
 * included; in the order of the selection. A row whose save ends while the read is on its
 * way is taken as saved.
 */
export async function current_rows(
  request: Request,
  taskId: string,
  ids: readonly string[],
  editor: Pick<TaskEditor, 'state' | 'readRows'>,
): Promise<TaskRow[]> {
  const storedIds = ids.filter((id) => !editor.state.changes.has(id));
  const read = () => (storedIds.length === 0 ? Promise.resolve([]) : request<TaskRow[]>({ type: 'rows_by_ids', taskId, ids: storedIds }));
  const { value: stored, pending } = await editor.readRows(read);
  const byId = new Map(stored.map((row) => [row.id, row]));
  const rows: TaskRow[] = [];
  for (const id of ids) {
    const row = pending.has(id) ? pending.get(id) : byId.get(id);
    if (row) rows.push(row);
  }
  return rows;
}

// ---- end cuts --------------------------------------------------------------------------

function angle_number(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value !== 'string' || value.trim() === '') return 0;
  return Number(value.trim());
}

/** Whether an end slopes "\" (a negative angle). */
export function is_falling(value: unknown): boolean {
  return angle_number(value) < 0;
}

/** The angle the end-cut dialog shows: without its sign. */
export function shown_angle(value: unknown): string {
  const angle = angle_number(value);
  return Number.isFinite(angle) ? String(Math.abs(angle)) : '';
}

/** A typed angle as stored: the text as typed, negated on a falling end; an emptied input is 0. */
export function typed_angle(text: string, falling: boolean): string {
  const trimmed = text.trim();
  if (trimmed === '') return '0';
  if (!falling) return trimmed;
  const value = Number(trimmed);
  return Number.isFinite(value) ? String(-Math.abs(value)) : trimmed;
}

/** A new direction keeps the size of the angle; a square end takes 45°. */
export function angle_for_direction(current: unknown, falling: boolean): string {
  const size = Math.abs(angle_number(current));
  const value = Number.isFinite(size) && size !== 0 ? size : 45;
  return String(falling ? -value : value);
}

/** A preset angle with the end's current direction. */
export function preset_angle(preset: number, falling: boolean): string {
  return String(falling && preset !== 0 ? -preset : preset);
}
