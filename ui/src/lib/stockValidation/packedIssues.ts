// The stock issues of a large task in the form the validation worker hands them to the page.
// Tens of thousands of issues repeat a few messages and share their lists of stock ids; as
// plain objects they copy as hundreds of megabytes through the page's thread. Packed, every
// text travels once, every shared list of ids once, and the numbers in one typed array.
import type { IssueCode, IssueField, StockIssue } from './validateStock';

export interface PackedIssues {
  /** Every distinct text, once. */
  texts: string[];
  /** Per shared list of stock ids: its length, then the index of each id in `texts`. */
  idLists: Int32Array;
  /**
   * Per issue: partId, partName, code, title, message (text indices), the offset of its
   * stock id list in `idLists`, the number of fields, then per field rowId, field, message.
   */
  issues: Int32Array;
  count: number;
  /** The rows whose cells the issues name, sorted; with `cellStarts` and `cellIssues`, the issues naming each. */
  cellRows: string[];
  /** Per row of `cellRows`, where its issues start in `cellIssues`; one more entry closes the last. */
  cellStarts: Int32Array;
  /** Issue indices, in issue order for each row. */
  cellIssues: Int32Array;
}

/** Which issues name the cells of a row, in issue order. */
export interface CellIndex {
  issues_of(rowId: string): readonly number[];
}

const by_text = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The sorted index of the rows the issues' cells name; built where the issues are found, off the page's thread. */
function cell_index(issues: readonly StockIssue[]): Pick<PackedIssues, 'cellRows' | 'cellStarts' | 'cellIssues'> {
  const byRow = new Map<string, number[]>();
  issues.forEach((issue, index) => {
    for (const cell of issue.fields) {
      const list = byRow.get(cell.rowId);
      if (!list) byRow.set(cell.rowId, [index]);
      else if (list[list.length - 1] !== index) list.push(index);
    }
  });
  const cellRows = [...byRow.keys()].sort(by_text);
  const cellStarts = new Int32Array(cellRows.length + 1);
  const cellIssues = new Numbers();
  cellRows.forEach((rowId, at) => {
    cellStarts[at] = cellIssues.length;
    for (const index of byRow.get(rowId)!) cellIssues.push(index);
  });
  cellStarts[cellRows.length] = cellIssues.length;
  return { cellRows, cellStarts, cellIssues: cellIssues.done() };
}

// The cell index that came with unpacked issues, so the page need not build one.
const sentIndexes = new WeakMap<readonly StockIssue[], CellIndex>();

/** The index of the rows named by issues that came packed; undefined for issues found in the page. */
export function sent_cell_index(issues: readonly StockIssue[]): CellIndex | undefined {
  return sentIndexes.get(issues);
}

function sorted_index({ cellRows, cellStarts, cellIssues }: PackedIssues): CellIndex {
  return {
    issues_of(rowId: string): readonly number[] {
      let low = 0;
      let high = cellRows.length;
      while (low < high) {
        const middle = (low + high) >>> 1;
        if (cellRows[middle]! < rowId) low = middle + 1;
        else high = middle;
      }
      if (cellRows[low] !== rowId) return [];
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

export function pack_issues(issues: readonly StockIssue[]): PackedIssues {
  const texts: string[] = [];
  const textIndex = new Map<string, number>();
  const text = (value: string): number => {
    let index = textIndex.get(value);
    if (index === undefined) {
      index = texts.length;
      texts.push(value);
      textIndex.set(value, index);
    }
    return index;
  };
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
  return { texts, idLists: idLists.done(), issues: numbers.done(), count: issues.length, ...cell_index(issues) };
}

export function unpack_issues(packed: PackedIssues): StockIssue[] {
  const { texts, idLists, issues: numbers } = packed;
  const lists = new Map<number, string[]>();
  const list = (offset: number): string[] => {
    let ids = lists.get(offset);
    if (!ids) {
      const length = idLists[offset]!;
      ids = new Array<string>(length);
      for (let i = 0; i < length; i += 1) ids[i] = texts[idLists[offset + 1 + i]!]!;
      lists.set(offset, ids);
    }
    return ids;
  };
  const out = new Array<StockIssue>(packed.count);
  let at = 0;
  for (let n = 0; n < packed.count; n += 1) {
    const partId = texts[numbers[at]!]!;
    const partName = texts[numbers[at + 1]!]!;
    const code = texts[numbers[at + 2]!] as IssueCode;
    const title = texts[numbers[at + 3]!]!;
    const message = texts[numbers[at + 4]!]!;
    const stockIds = list(numbers[at + 5]!);
    const fieldCount = numbers[at + 6]!;
    at += 7;
    const fields = new Array<IssueField>(fieldCount);
    for (let f = 0; f < fieldCount; f += 1, at += 3) {
      fields[f] = { rowId: texts[numbers[at]!]!, field: texts[numbers[at + 1]!]!, message: texts[numbers[at + 2]!]! };
    }
    out[n] = { partId, partName, code, title, message, stockIds, fields };
  }
  sentIndexes.set(out, sorted_index(packed));
  return out;
}

function same_numbers(a: Int32Array, b: Int32Array): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

/** Whether two packings hold the same issues (packing the same issues gives the same packing). */
export function same_packing(a: PackedIssues, b: PackedIssues): boolean {
  if (a.count !== b.count || a.texts.length !== b.texts.length) return false;
  if (!same_numbers(a.issues, b.issues) || !same_numbers(a.idLists, b.idLists)) return false;
  for (let i = 0; i < a.texts.length; i += 1) if (a.texts[i] !== b.texts[i]) return false;
  return true;
}
