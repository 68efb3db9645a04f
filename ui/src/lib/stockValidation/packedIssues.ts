// The stock issues of a large task in the form the validation worker hands them to the page.
// Tens of thousands of issues repeat a few messages and share their lists of stock ids; as
// plain objects they copy as hundreds of megabytes through the page's thread. Packed, every
// text is a number into a table of texts that both sides keep for the life of the worker,
// every shared list of ids travels once, and the numbers in typed arrays handed over whole:
// an answer carries only the texts the page has not had, so one after a keystroke, which
// changes a few messages of many issues, costs the page almost nothing to receive.
import type { IssueCode, IssueField, StockIssue } from './validateStock';

/** The issues as numbers into a table of texts. */
export interface IssueNumbers {
  /** Per shared list of stock ids: its length, then the text of each id. */
  idLists: Int32Array;
  /**
   * Per issue: the texts of partId, partName, code, title and message, the offset of its
   * stock id list in `idLists`, the number of fields, then per field the texts of rowId, field, message.
   */
  issues: Int32Array;
  count: number;
  /** The texts of the rows whose cells the issues name, sorted by the text; with `cellStarts` and `cellIssues`, the issues naming each. */
  cellRows: Int32Array;
  /** Per row of `cellRows`, where its issues start in `cellIssues`; one more entry closes the last. */
  cellStarts: Int32Array;
  /** Issue indices, in issue order for each row. */
  cellIssues: Int32Array;
}

/** Texts new to the receiver's table, and where they go in it (0: the table starts anew with them). */
export interface NewTexts {
  textsFrom: number;
  texts: string[];
}

export type PackedIssues = IssueNumbers & NewTexts;

/** Which issues name the cells of a row, in issue order. */
export interface CellIndex {
  issues_of(rowId: string): readonly number[];
}

const by_text = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The texts the issues are numbered with, on the side that numbers them. */
export class TextTable {
  private texts: string[] = [];
  private readonly index = new Map<string, number>();
  /** How many of the texts the receiver has. */
  private sent = 0;

  get size(): number {
    return this.texts.length;
  }

  number(text: string): number {
    let number = this.index.get(text);
    if (number === undefined) {
      number = this.texts.length;
      this.texts.push(text);
      this.index.set(text, number);
    }
    return number;
  }

  /** The texts the receiver lacks; from now on it has them. */
  take(): NewTexts {
    const out = { textsFrom: this.sent, texts: this.texts.slice(this.sent) };
    this.sent = this.texts.length;
    return out;
  }

  /** Starts anew: the receiver is sent the whole table with the next texts taken. */
  clear(): void {
    this.texts = [];
    this.index.clear();
    this.sent = 0;
  }
}

/** The receiver's copy of a `TextTable`. */
export class ReceivedTexts {
  private texts: string[] = [];

  /** The texts so far; issues unpacked with them keep reading them while texts are added. */
  get all(): readonly string[] {
    return this.texts;
  }

  /** Adds texts as they were taken; false when they do not continue this copy. */
  add({ textsFrom, texts }: NewTexts): boolean {
    if (textsFrom === 0) this.texts = [];
    else if (textsFrom !== this.texts.length) return false;
    for (const text of texts) this.texts.push(text);
    return true;
  }
}

/** The sorted index of the rows the issues' cells name; built where the issues are found, off the page's thread. */
function cell_index(issues: readonly StockIssue[], table: TextTable): Pick<IssueNumbers, 'cellRows' | 'cellStarts' | 'cellIssues'> {
  const byRow = new Map<string, number[]>();
  issues.forEach((issue, index) => {
    for (const cell of issue.fields) {
      const list = byRow.get(cell.rowId);
      if (!list) byRow.set(cell.rowId, [index]);
      else if (list[list.length - 1] !== index) list.push(index);
    }
  });
  const rows = [...byRow.keys()].sort(by_text);
  const cellRows = new Int32Array(rows.length);
  const cellStarts = new Int32Array(rows.length + 1);
  const cellIssues = new Numbers();
  rows.forEach((rowId, at) => {
    cellRows[at] = table.number(rowId);
    cellStarts[at] = cellIssues.length;
    for (const index of byRow.get(rowId)!) cellIssues.push(index);
  });
  cellStarts[rows.length] = cellIssues.length;
  return { cellRows, cellStarts, cellIssues: cellIssues.done() };
}

// The cell index that came with unpacked issues, so the page need not build one.
const sentIndexes = new WeakMap<IssueList, CellIndex>();

/** The index of the rows named by issues that came packed; undefined for issues found in the page. */
export function sent_cell_index(issues: IssueList): CellIndex | undefined {
  return sentIndexes.get(issues);
}

function sorted_index({ cellRows, cellStarts, cellIssues }: IssueNumbers, texts: readonly string[]): CellIndex {
  return {
    issues_of(rowId: string): readonly number[] {
      let low = 0;
      let high = cellRows.length;
      while (low < high) {
        const middle = (low + high) >>> 1;
        if (texts[cellRows[middle]!]! < rowId) low = middle + 1;
        else high = middle;
      }
      if (low === cellRows.length || texts[cellRows[low]!] !== rowId) return [];
      return Array.from(cellIssues.subarray(cellStarts[low]!, cellStarts[low + 1]!));
    },
  };
}

class Numbers {
  private buffer = new Int32Array(1024);
  length = 0;

  push(value: number): void {
    if (this.length === this.buffer.length) {
      const grown = new Int32Array(this.buffer.length * 2);
      grown.set(this.buffer);
      this.buffer = grown;
    }
    this.buffer[this.length] = value;
    this.length += 1;
  }

  done(): Int32Array {
    return this.buffer.slice(0, this.length);
  }
}

/** The issues as numbers into `table`, which takes the texts it lacks. */
export function number_issues(issues: readonly StockIssue[], table: TextTable): IssueNumbers {
  const text = (value: string): number => table.number(value);
  const idLists = new Numbers();
  const listOffsets = new Map<readonly string[], number>();
  const list = (ids: readonly string[]): number => {
    let offset = listOffsets.get(ids);
    if (offset === undefined) {
      offset = idLists.length;
      idLists.push(ids.length);
      for (const id of ids) idLists.push(text(id));
      listOffsets.set(ids, offset);
    }
    return offset;
  };
  const numbers = new Numbers();
  for (const issue of issues) {
    numbers.push(text(issue.partId));
    numbers.push(text(issue.partName));
    numbers.push(text(issue.code));
    numbers.push(text(issue.title));
    numbers.push(text(issue.message));
    numbers.push(list(issue.stockIds));
    numbers.push(issue.fields.length);
    for (const cell of issue.fields) {
      numbers.push(text(cell.rowId));
      numbers.push(text(cell.field));
      numbers.push(text(cell.message));
    }
  }
  return { idLists: idLists.done(), issues: numbers.done(), count: issues.length, ...cell_index(issues, table) };
}

/** Stock issues to read one at a time: an array of them, or issues that came packed. */
export interface IssueList {
  readonly length: number;
  at(index: number): StockIssue | undefined;
  slice(start?: number, end?: number): StockIssue[];
}

/**
 * Issues that came packed, each made when first read: the page reads the twenty its panel
 * lists and those of the rows its grids draw, out of tens of thousands.
 */
class PackedIssueList implements IssueList {
  readonly length: number;
  /** Where each issue starts in the numbers. */
  private readonly starts: Int32Array;
  private readonly made: (StockIssue | undefined)[];
  private readonly lists = new Map<number, string[]>();

  constructor(
    private readonly numbers: IssueNumbers,
    private readonly texts: readonly string[],
  ) {
    const { issues, count } = numbers;
    this.length = count;
    this.starts = new Int32Array(count);
    for (let n = 0, at = 0; n < count; n += 1) {
      this.starts[n] = at;
      at += 7 + 3 * issues[at + 6]!;
    }
    this.made = new Array<StockIssue | undefined>(count);
  }

  at(index: number): StockIssue | undefined {
    const n = Math.trunc(index) < 0 ? Math.trunc(index) + this.length : Math.trunc(index);
    if (!(n >= 0 && n < this.length)) return undefined;
    return (this.made[n] ??= this.make(n));
  }

  slice(start = 0, end = this.length): StockIssue[] {
    const from = start < 0 ? Math.max(0, this.length + start) : Math.min(start, this.length);
    const to = end < 0 ? Math.max(0, this.length + end) : Math.min(end, this.length);
    const out: StockIssue[] = [];
    for (let n = from; n < to; n += 1) out.push(this.at(n)!);
    return out;
  }

  private make(n: number): StockIssue {
    const { texts } = this;
    const numbers = this.numbers.issues;
    let at = this.starts[n]!;
    const partId = texts[numbers[at]!]!;
    const partName = texts[numbers[at + 1]!]!;
    const code = texts[numbers[at + 2]!] as IssueCode;
    const title = texts[numbers[at + 3]!]!;
    const message = texts[numbers[at + 4]!]!;
    const stockIds = this.list(numbers[at + 5]!);
    const fieldCount = numbers[at + 6]!;
    at += 7;
    const fields = new Array<IssueField>(fieldCount);
    for (let f = 0; f < fieldCount; f += 1, at += 3) {
      fields[f] = { rowId: texts[numbers[at]!]!, field: texts[numbers[at + 1]!]!, message: texts[numbers[at + 2]!]! };
    }
    return { partId, partName, code, title, message, stockIds, fields };
  }

  /** Issues sharing a list of stock ids share one array of them. */
  private list(offset: number): string[] {
    let ids = this.lists.get(offset);
    if (!ids) {
      const { idLists } = this.numbers;
      const length = idLists[offset]!;
      ids = new Array<string>(length);
      for (let i = 0; i < length; i += 1) ids[i] = this.texts[idLists[offset + 1 + i]!]!;
      this.lists.set(offset, ids);
    }
    return ids;
  }
}

export function unpack_issues(packed: IssueNumbers, texts: readonly string[]): IssueList {
  const out = new PackedIssueList(packed, texts);
  sentIndexes.set(out, sorted_index(packed, texts));
  return out;
}

function same_numbers(a: Int32Array, b: Int32Array): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * Whether two numberings with one table hold the same issues (numbering the same issues gives
 * the same numbers). The cell index is made from the issues' own texts, so it is the same too.
 */
export function same_packing(a: IssueNumbers, b: IssueNumbers): boolean {
  if (a.count !== b.count) return false;
  return same_numbers(a.issues, b.issues) && same_numbers(a.idLists, b.idLists);
}
