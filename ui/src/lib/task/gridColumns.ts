// The columns of the parts and stock grids of each task kind, and what a cell shows.
import type { RowSection, Task } from '../../records/types';
import { miter_cuts_of, settings_of, unit_of } from './settings';

export type ColumnKind = 'text' | 'number' | 'suggest' | 'angle' | 'choice';

export interface GridColumn {
  key: string;
  header: string;
  kind: ColumnKind;
  /** The values of a choice column. */
  choices?: readonly string[];
}

export const ANGLE_SUGGESTIONS: readonly string[] = ['-60', '-45', '-30', '-22.5', '0', '22.5', '30', '45', '60'];
export const SHAPES: readonly string[] = ['rectangle', 'circle'];
export const ROTATION_RULES: readonly string[] = ['right_angles', 'any', 'fixed'];

/** Linear cells that show the task default while the row has no value of its own. */
export const INHERITED_KEYS: readonly string[] = ['material', 'grade', 'profile'];
/** Sheet cells fixed by an imported outline. */
export const OUTLINE_LOCKED_KEYS: readonly string[] = ['shape', 'rotationRule', 'width', 'height', 'diameter'];

type TaskOfGrid = Pick<Task, 'kind' | 'settings'>;

export function grid_columns(task: TaskOfGrid, section: RowSection): GridColumn[] {
  const settings = settings_of(task);
  const unit = unit_of(settings);
  const parts = section === 'parts';
  const quantity: GridColumn = { key: 'quantity', header: parts ? 'Quantity' : 'Qty · blank = unlimited', kind: 'number' };
  if (task.kind === '2d') {
    const columns: GridColumn[] = [{ key: 'name', header: parts ? 'Part name' : 'Sheet name', kind: 'text' }];
    if (parts) columns.push({ key: 'shape', header: 'Shape', kind: 'choice', choices: SHAPES });
    columns.push(
      { key: 'width', header: `Width (${unit})`, kind: 'number' },
      { key: 'height', header: `Height (${unit})`, kind: 'number' },
    );
    if (parts) columns.push({ key: 'diameter', header: 'Diameter', kind: 'number' });
    columns.push(
      quantity,
      { key: 'materialCode', header: 'Material', kind: 'text' },
      { key: 'grade', header: 'Grade', kind: 'suggest' },
      { key: 'thickness', header: 'Thickness', kind: 'number' },
      parts
        ? { key: 'rotationRule', header: 'Rotation', kind: 'choice', choices: ROTATION_RULES }
        : { key: 'cost', header: 'Unit cost', kind: 'number' },
    );
    return columns;
  }
  const columns: GridColumn[] = [
    { key: 'label', header: parts ? 'Part name' : 'Stock name', kind: 'text' },
    { key: 'length', header: `Length (${unit})`, kind: 'number' },
    quantity,
    parts ? { key: 'priority', header: 'Priority', kind: 'number' } : { key: 'cost', header: 'Unit cost', kind: 'number' },
    { key: 'material', header: 'Material', kind: 'text' },
    { key: 'grade', header: 'Grade', kind: 'suggest' },
    { key: 'profile', header: 'Profile / section', kind: 'suggest' },
  ];
  if (parts && miter_cuts_of(settings)) {
    columns.push(
      { key: 'leftAngleDeg', header: 'Left end (°)', kind: 'angle' },
      { key: 'rightAngleDeg', header: 'Right end (°)', kind: 'angle' },
      { key: 'profileWidth', header: `Cut-plane width (${unit})`, kind: 'number' },
    );
  }
  return columns;
}

/** The key holding a row's name: `label` in linear tasks, `name` in sheet tasks. */
export function name_key(task: Pick<Task, 'kind'>): 'label' | 'name' {
  return task.kind === '2d' ? 'name' : 'label';
}

export function row_name(data: Record<string, unknown>): string {
  for (const key of ['label', 'name']) {
    const value = data[key];
    if (typeof value === 'string' && value.trim() !== '') return value;
  }
  return 'Untitled';
}

export interface CellDisplay {
  value: string;
  placeholder: string;
  /** Shown while the row inherits the task's default. */
  inherited: boolean;
}

function placeholder_of(key: string, section: RowSection): string {
  if (key === 'quantity' && section === 'stock') return 'Unlimited';
  if (key === 'grade' || key === 'profile') return 'Unspecified';
  return '—';
}

/** What a cell shows: the row's value, the task default it inherits, or a placeholder. */
export function cell_display(task: TaskOfGrid, section: RowSection, data: Record<string, unknown>, key: string): CellDisplay {
  const own = data[key];
  const placeholder = placeholder_of(key, section);
  if (own !== undefined && own !== null) return { value: String(own), placeholder, inherited: false };
  if (key === 'leftAngleDeg' || key === 'rightAngleDeg') return { value: '0', placeholder, inherited: false };
  if (task.kind !== '2d' && INHERITED_KEYS.includes(key)) {
    const inherited = settings_of(task)[key];
    return { value: inherited === undefined || inherited === null ? '' : String(inherited), placeholder, inherited: true };
  }
  return { value: '', placeholder, inherited: false };
}

export function has_outline(data: Record<string, unknown>): boolean {
  return data.geometryMm !== undefined && data.geometryMm !== null;
}

/** Whether the row's imported outline fixes this cell. */
export function is_outline_locked(data: Record<string, unknown>, key: string): boolean {
  return has_outline(data) && OUTLINE_LOCKED_KEYS.includes(key);
}
