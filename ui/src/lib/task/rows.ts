// Rows the page makes itself: new rows of each kind and section, rows standing for an
// inventory lot, and the example rows. Grid cells hold typed text; the numbers here are
// what the page writes on its own.
import type { Lot, RowSection, Task, TaskRow } from '../../records/types';
import { unit_factor } from '../units';
import { miter_cuts_of, settings_of, unit_of } from './settings';

type TaskOfRow = Pick<Task, 'kind' | 'settings'>;

function row(id: string, section: RowSection, position: number, data: Record<string, unknown>): TaskRow {
  return { id, section, position, data };
}

function linear_row_data(id: string, section: RowSection, n: number, miterCuts: boolean): Record<string, unknown> {
  if (section === 'stock') return { id, label: `Stock ${n}`, length: '', quantity: '', cost: '' };
  const data: Record<string, unknown> = { id, label: `Part ${n}`, length: '', quantity: '1', priority: '' };
  if (miterCuts) Object.assign(data, { leftAngleDeg: '0', rightAngleDeg: '0', profileWidth: '' });
  return data;
}

function sheet_row_data(id: string, section: RowSection, n: number): Record<string, unknown> {
  if (section === 'stock') {
    return {
      id,
      name: `Sheet ${n}`,
      width: 0,
      height: 0,
      quantity: null,
      materialCode: 'Steel',
      grade: '',
      thickness: null,
      cost: null,
      grainAxis: 'none',
      isRemnant: false,
    };
  }
  return {
    id,
    name: `Part ${n}`,
    shape: 'rectangle',
    width: 0,
    height: 0,
    diameter: 0,
    quantity: 1,
    materialCode: 'Steel',
    grade: '',
    thickness: null,
    rotationRule: 'right_angles',
    grainAxis: 'none',
    priority: 0,
  };
}

/** A new row with a fresh id; its label or name is numbered position + 1. */
export function new_task_row(task: TaskOfRow, section: RowSection, position: number): TaskRow {
  const id = crypto.randomUUID();
  const n = position + 1;
  const data =
    task.kind === '2d'
      ? sheet_row_data(id, section, n)
      : linear_row_data(id, section, n, miter_cuts_of(settings_of(task)));
  return row(id, section, position, data);
}

/** A stock row standing for an inventory lot, its millimetre lengths in the task unit. */
export function stock_row_from_lot(task: TaskOfRow, lot: Lot, position: number): TaskRow {
  const base = new_task_row(task, 'stock', position);
  const f = unit_factor(unit_of(settings_of(task)));
  const free = lot.quantity - lot.reserved;
  if (task.kind === '2d') {
    const data: Record<string, unknown> = {
      ...base.data,
      name: lot.name,
      width: lot.length / f,
      height: (lot.width ?? 0) / f,
      // The inventory chooser offers only lots with free units, so this is not clamped.
      quantity: free,
      materialCode: lot.material,
      grade: lot.grade,
      thickness: lot.thickness === null || lot.thickness === undefined ? null : lot.thickness / f,
      cost: lot.cost ?? null,
      isRemnant: lot.isRemnant,
      voidsConfirmed: true,
      inventoryLotId: lot.id,
    };
    if (lot.geometry) data.geometryMm = lot.geometry;
    return { ...base, data };
  }
  return {
    ...base,
    data: {
      ...base.data,
      label: lot.name,
      length: String(lot.length / f),
      quantity: String(Math.max(0, free)),
      cost: lot.cost === null || lot.cost === undefined ? '' : String(lot.cost),
      inventoryLotId: lot.id,
      material: lot.material,
      grade: lot.grade,
      profile: lot.profile,
    },
  };
}

function with_data(base: TaskRow, data: Record<string, unknown>): TaskRow {
  return { ...base, data: { ...base.data, ...data } };
}

const LINEAR_EXAMPLE_PARTS: readonly [string, string, string][] = [
  ['Frame', '1250', '4'],
  ['Rail', '980', '6'],
  ['Brace', '760', '5'],
  ['Support', '430', '8'],
];

const SHEET_EXAMPLE_PARTS: readonly [number, number, number][] = [
  [600, 400, 4],
  [450, 300, 6],
  [300, 200, 8],
];

/** The example rows of the task's kind, in the task unit whatever it is: stock first, then parts. */
export function example_rows(task: TaskOfRow): TaskRow[] {
  if (task.kind === '2d') {
    return [
      with_data(new_task_row(task, 'stock', 0), { name: '2500 × 1250 sheet', width: 2500, height: 1250, quantity: 5 }),
      ...SHEET_EXAMPLE_PARTS.map(([width, height, quantity], position) =>
        with_data(new_task_row(task, 'parts', position), { width, height, quantity }),
      ),
    ];
  }
  return [
    with_data(new_task_row(task, 'stock', 0), { label: '6 m steel stock', length: '6000', quantity: '12' }),
    ...LINEAR_EXAMPLE_PARTS.map(([label, length, quantity], position) =>
      with_data(new_task_row(task, 'parts', position), { label, length, quantity }),
    ),
  ];
}

