// Why a part was left out of a plan, in the shape of a stock validation issue so that the
// workspace's review takes either. The run's own input decides: the stock it offered, the
// quantities and the sizes, not the task as it stands now.
import type { TaskKind } from '../../records/types';
import { validation_rows, type IssueField, type StockIssue, type ValidationRow } from '../stockValidation/validateStock';

export interface UnplacedExplanation {
  partId: string;
  partName: string;
  code: string;
  title: string;
  message: string;
  fields: IssueField[];
  stockIds: string[];
}

type Doc = Record<string, unknown>;

/** The run's input read once for every explanation of the run. */
export interface ExplanationContext {
  kind: TaskKind;
  issues: ReadonlyMap<string, StockIssue>;
  parts: ReadonlyMap<string, ValidationRow>;
  stockByKey: ReadonlyMap<string, ValidationRow[]>;
}

export function explanation_context(kind: TaskKind, input: Doc, issues: readonly StockIssue[]): ExplanationContext {
  const byPart = new Map<string, StockIssue>();
  for (const issue of issues) if (!byPart.has(issue.partId)) byPart.set(issue.partId, issue);
  const parts = new Map<string, ValidationRow>();
  for (const row of validation_rows(kind, input, false)) if (!parts.has(row.id)) parts.set(row.id, row);
  const stockByKey = new Map<string, ValidationRow[]>();
  for (const row of validation_rows(kind, input, true)) {
    const list = stockByKey.get(row.key);
    if (list) list.push(row);
    else stockByKey.set(row.key, [row]);
  }
  return { kind, issues: byPart, parts, stockByKey };
}

const TITLES: Record<string, string> = {
  no_compatible_sheet: 'Stock mismatch',
  no_compatible_stock: 'Stock mismatch',
  too_large: 'Part does not fit',
  stock_exhausted: 'Available stock fully used',
  insufficient_compatible_capacity: 'Insufficient usable stock',
};

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function field_entries(entries: [string, string][], message: string): IssueField[] {
  return entries.map(([rowId, field]) => ({ rowId, field, message }));
}

/** The explanation of one unplaced entry; `context` is null until the run's input has loaded. */
export function explain_unplaced(item: Doc, context: ExplanationContext | null, kind: TaskKind): UnplacedExplanation {
  const partId = text(item.sourceCutId) || text(item.partDefinitionId);
  const partName = text(item.label) || text(item.partName) || 'Part';
  const reason = text(item.reason);
  const own = text(item.message);
  const plain = { partId, partName, fields: [], stockIds: [] };

  if (reason === 'time_limit' || reason === 'cancelled') {
    return {
      ...plain,
      code: reason,
      title: reason === 'time_limit' ? 'Search time limit' : 'Search stopped',
      message: `${own || 'The search ended before this part was placed.'} Run again with more search time to check whether it can be placed.`,
    };
  }

  if (context) {
    const issue = context.issues.get(partId);
    if (issue) return { ...issue };
    const part = context.parts.get(partId);
    const stock = part ? (context.stockByKey.get(part.key) ?? []) : [];
    const stockIds = stock.map((row) => row.id);
    const sheet = kind === '2d';
    if (reason === 'too_large') {
      const message =
        own ||
        'The part does not fit a matching sheet at an allowed orientation. Review contours, holes, rotations and margins or add larger stock.';
      const entries: [string, string][] = ['width', 'height', 'diameter', 'rotationRule'].map((field) => [partId, field]);
      for (const row of stock) entries.push([row.id, 'width'], [row.id, 'height']);
      return { partId, partName, code: 'too_large', title: 'Part does not fit', message, stockIds, fields: field_entries(entries, message) };
    }
    if (stock.length > 0) {
      if (stock.every((row) => row.quantity !== null)) {
        const q = stock.reduce((sum, row) => sum + Math.max(0, row.quantity ?? 0), 0);
        const message = `Matching ${sheet ? 'sheets' : 'bars'} are limited to ${q}. This piece was not placed in the returned layout; remaining space may be too small after ${
          sheet ? 'part gaps, edge margins and existing placements' : 'kerf, trims and offcuts'
        }. Add matching stock, review sizes or try a longer search.`;
        const entries: [string, string][] = [[partId, 'quantity'], ...stock.map((row): [string, string] => [row.id, 'quantity'])];
        return { partId, partName, code: 'stock_shortage', title: 'Insufficient usable stock', message, stockIds, fields: field_entries(entries, message) };
      }
      const message = `Matching stock is unlimited, but the search did not place this piece. Review ${
        sheet ? 'sheet contours, holes, rotations, gaps and margins' : 'usable lengths, kerf and trim'
      }, locked placements and search limits; try a longer search.`;
      const size = sheet ? 'width' : 'length';
      const entries: [string, string][] = [[partId, 'quantity'], ...stock.map((row): [string, string] => [row.id, size])];
      return { partId, partName, code: 'placement_constraint', title: 'Placement constraint', message, stockIds, fields: field_entries(entries, message) };
    }
  }

  return {
    ...plain,
    code: reason || 'unplaced',
    title: TITLES[reason] ?? 'Part not placed',
    message: own || 'Review matching stock, available quantities, dimensions and cutting allowances.',
  };
}
