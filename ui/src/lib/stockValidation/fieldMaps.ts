// What the grids show on the cells an issue names: the full message and a short label.
// A task of 50,000 rows can hold as many issues, while a grid shows a hundred rows: the
// texts of a row are worked out when a grid asks for that row, not for every row at once.
import { sent_cell_index, type CellIndex, type IssueList } from './packedIssues';
import { FIELD_LABELS, type IssueField, type StockIssue } from './validateStock';

/** Row id → field → text; the first issue that names a cell wins. */
export interface FieldMap {
  get(rowId: string): ReadonlyMap<string, string> | undefined;
}

type CellText = (issue: StockIssue, cell: IssueField) => string;

/**
 * Which issues name the cells of each row, in issue order: the index that came with the
 * issues from the validation worker, or one built on the first question.
 */
class IssueCells {
  private byRow: Map<string, number | number[]> | null = null;

  constructor(
    /** The issues, numbered in order, and after them `more`. */
    private readonly issues: IssueList,
    private readonly more: readonly StockIssue[] = [],
    /** The index of `issues`, when they came with one. */
    private readonly sent: CellIndex | null = null,
  ) {}

  issue(index: number): StockIssue {
    return index < this.issues.length ? this.issues.at(index)! : this.more[index - this.issues.length]!;
  }

  issues_of(rowId: string): readonly number[] {
    if (this.byRow === null) this.byRow = this.index();
    const found = this.byRow.get(rowId);
    const own = found === undefined ? [] : typeof found === 'number' ? [found] : found;
    if (this.sent === null) return own;
    const sent = this.sent.issues_of(rowId);
    return own.length === 0 ? sent : [...sent, ...own];
  }

  private index(): Map<string, number | number[]> {
    const byRow = new Map<string, number | number[]>();
    const count = this.issues.length + this.more.length;
    for (let i = this.sent === null ? 0 : this.issues.length; i < count; i += 1) {
      for (const cell of this.issue(i).fields) {
        const found = byRow.get(cell.rowId);
        if (found === undefined) byRow.set(cell.rowId, i);
        else if (typeof found === 'number') {
          if (found !== i) byRow.set(cell.rowId, [found, i]);
        } else if (found[found.length - 1] !== i) found.push(i);
      }
    }
    return byRow;
  }
}

function same_texts(a: ReadonlyMap<string, string>, b: ReadonlyMap<string, string>): boolean {
  if (a.size !== b.size) return false;
  for (const [field, text] of a) if (b.get(field) !== text) return false;
  return true;
}

class LazyFieldMap implements FieldMap {
  private readonly rows = new Map<string, ReadonlyMap<string, string> | undefined>();

  constructor(
    private readonly cells: IssueCells,
    private readonly text: CellText,
    /** The map these texts replace: a row whose texts stay the same keeps its map, so it is not drawn again. */
    private previous: LazyFieldMap | null,
  ) {}

  get(rowId: string): ReadonlyMap<string, string> | undefined {
    if (this.rows.has(rowId)) return this.rows.get(rowId);
    let texts: Map<string, string> | undefined;
    for (const index of this.cells.issues_of(rowId)) {
      const issue = this.cells.issue(index);
      for (const cell of issue.fields) {
        if (cell.rowId !== rowId) continue;
        texts ??= new Map();
        if (!texts.has(cell.field)) texts.set(cell.field, this.text(issue, cell));
      }
    }
    const before = this.previous?.get(rowId);
    const kept = texts && before && same_texts(texts, before) ? before : texts;
    this.rows.set(rowId, kept);
    return kept;
  }

  /** A map of the same texts over other issues. */
  next(cells: IssueCells): LazyFieldMap {
    this.previous = null;
    return new LazyFieldMap(cells, this.text, this);
  }
}

const message_of: CellText = (_issue, cell) => cell.message;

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

export function issue_field_messages(issues: IssueList): FieldMap {
  return new LazyFieldMap(new IssueCells(issues), message_of, null);
}

export function issue_field_labels(issues: IssueList): FieldMap {
  return new LazyFieldMap(new IssueCells(issues), short_label, null);
}

export interface FieldHighlights {
  messages: FieldMap;
  labels: FieldMap;
}

/**
 * The messages and short labels of the cells the stock issues and then the review issues
 * name. Given the highlights these replace, rows whose texts stay the same keep their maps.
 */
export function field_highlights(
  stockIssues: IssueList,
  reviewIssues: readonly StockIssue[],
  previous: FieldHighlights | null,
): FieldHighlights {
  const cells = new IssueCells(stockIssues, reviewIssues, sent_cell_index(stockIssues) ?? null);
  if (previous && previous.messages instanceof LazyFieldMap && previous.labels instanceof LazyFieldMap) {
    return { messages: previous.messages.next(cells), labels: previous.labels.next(cells) };
  }
  return { messages: new LazyFieldMap(cells, message_of, null), labels: new LazyFieldMap(cells, short_label, null) };
}
