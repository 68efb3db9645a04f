// A physical receipt of a planned stock row: the inventory lot that copies the row's size
// (in millimetres), material and imported outline.
import type { Lot, Outline, Task, TaskRow } from '../../records/types';
import { unit_factor } from '../units';
import { material_spec_of } from './materialSpec';
import { settings_of, unit_of } from './settings';
import { read_number } from '../text/numbers';

export interface Receipt {
  quantity: number;
  location: string;
}

/** A typed value as a number: numbers as they are, text read as a decimal, anything else NaN. */
function number_of(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string') return read_number(value);
  return Number.NaN;
}

function is_empty(value: unknown): boolean {
  return value === undefined || value === null || (typeof value === 'string' && value.trim() === '');
}

function text_of(value: unknown): string {
  return typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value);
}

export function lot_from_stock_row(task: Pick<Task, 'kind' | 'settings'>, row: TaskRow, receipt: Receipt): Lot {
  const settings = settings_of(task);
  const f = unit_factor(unit_of(settings));
  const data = row.data;
  const sheet = task.kind === '2d';
  // Typed text is read before the zero test: "0" is no thickness, like the number 0.
  const thickness = is_empty(data.thickness) ? 0 : number_of(data.thickness);
  const spec = sheet ? null : material_spec_of(data, settings);
  return {
    id: '',
    name: text_of(sheet ? data.name : data.label),
    kind: task.kind,
    material: spec ? spec.material : text_of(data.materialCode),
    grade: spec ? spec.grade : text_of(data.grade),
    profile: spec ? spec.profile : text_of(settings.profile),
    thickness: thickness === 0 ? null : thickness * f,
    length: number_of(sheet ? data.width : data.length) * f,
    width: sheet ? number_of(data.height) * f : null,
    quantity: receipt.quantity,
    reserved: 0,
    cost: is_empty(data.cost) ? null : number_of(data.cost),
    location: receipt.location,
    geometry: (data.geometryMm as Outline | undefined) ?? null,
    isRemnant: data.isRemnant === true,
    source: null,
  };
}
