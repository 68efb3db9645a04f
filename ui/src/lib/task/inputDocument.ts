// The document the solver input and the stock validation start from: the settings with
// the rows added, each row's data carrying its row id.
import type { TaskSnapshot } from '../../records/types';
import { read_number } from '../text/numbers';
import { trim_text } from '../text/unicode';
import { settings_of } from './settings';

type RowData = Record<string, unknown>;

const SHEET_NUMBER_KEYS = ['width', 'height', 'diameter', 'quantity', 'priority', 'cost', 'thickness'] as const;

// Sheet cells may hold typed text; an emptied cell means "none" where a value is optional.
function sheet_numbers(data: RowData, stock: boolean): void {
  for (const key of SHEET_NUMBER_KEYS) {
    const value = data[key];
    if (typeof value !== 'string') continue;
    if (trim_text(value) === '') {
      const optional = key === 'cost' || key === 'thickness' || (stock && key === 'quantity');
      data[key] = optional ? null : 0;
    } else {
      data[key] = read_number(value);
    }
  }
}

export interface LinearTaskInput extends Record<string, unknown> {
  cuts: RowData[];
  stock: RowData[];
}

export interface SheetTaskInput extends Record<string, unknown> {
  parts: RowData[];
  sheets: RowData[];
}

export function task_input_document(snapshot: TaskSnapshot): LinearTaskInput | SheetTaskInput {
  const settings = settings_of(snapshot.task);
  const sheet = snapshot.task.kind === '2d';
  const parts: RowData[] = [];
  const stock: RowData[] = [];
  for (const row of snapshot.rows) {
    const data: RowData = { ...row.data, id: row.id };
    const isStock = row.section === 'stock';
    if (sheet) sheet_numbers(data, isStock);
    (isStock ? stock : parts).push(data);
  }
  return sheet ? { ...settings, parts, sheets: stock } : { ...settings, cuts: parts, stock };
}
