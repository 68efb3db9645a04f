// What the grids show on the cells an issue names: the full message and a short label.
import { FIELD_LABELS, type IssueField, type StockIssue } from './validateStock';

/** Row id → field → text; the first issue that names a cell wins. */
export type FieldMap = Map<string, Map<string, string>>;

function field_map(issues: readonly StockIssue[], text: (issue: StockIssue, cell: IssueField) => string): FieldMap {
  const map: FieldMap = new Map();
  for (const issue of issues) {
    for (const cell of issue.fields) {
      let row = map.get(cell.rowId);
      if (!row) {
        row = new Map();
        map.set(cell.rowId, row);
      }
      if (!row.has(cell.field)) row.set(cell.field, text(issue, cell));
    }
  }
  return map;
}

export function issue_field_messages(issues: readonly StockIssue[]): FieldMap {
  return field_map(issues, (_issue, cell) => cell.message);
}

function short_label(issue: StockIssue, { field }: IssueField): string {
  switch (issue.code) {
    case 'material_mismatch': {
      const label = field === 'profile' ? 'profile' : (FIELD_LABELS[field] ?? field).toLowerCase();
      return `No matching ${label}`;
    }
    case 'no_stock':
      return 'No stock';
    case 'too_large':
      return field === 'rotationRule' ? 'No fitting rotation' : 'Does not fit';
    case 'stock_shortage':
      return 'Check stock quantity';
    default:
      return 'Needs review';
  }
}

export function issue_field_labels(issues: readonly StockIssue[]): FieldMap {
  return field_map(issues, short_label);
}
