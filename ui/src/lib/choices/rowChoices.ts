// The grades or profiles a task holds, as the grids offer them: the task's own value, then
// every row's value in row order, trimmed, without blanks and without values equal but for
// letter case. The stored rows are counted once per read of the task; a keystroke only lays
// the pending rows over that count.
import type { TaskRow } from '../../records/types';
import { to_lower, trim_text } from '../text/unicode';
import { clean_choice_list } from './inventoryChoices';

interface Spelled {
  folded: string;
  trimmed: string;
}

/** The place of each stored row by its id, shared by the indexes of one read. */
export function row_places(stored: readonly TaskRow[]): ReadonlyMap<string, number> {
  const places = new Map<string, number>();
  for (let i = 0; i < stored.length; i += 1) places.set(stored[i]!.id, i);
  return places;
}

/** One key's values among the stored rows: per value (folded), the row indices holding it. */
export class RowChoiceIndex {
  private readonly byValue = new Map<string, number[]>();
  private readonly spelling = new Map<string, Spelled | null>();
  private plain: string[] | null = null;

  constructor(
    private readonly stored: readonly TaskRow[],
    private readonly key: string,
    private readonly rowIndex: ReadonlyMap<string, number> = row_places(stored),
  ) {
    for (let i = 0; i < stored.length; i += 1) {
      const row = stored[i]!;
      const value = this.spelled(row);
      if (!value) continue;
      const list = this.byValue.get(value.folded);
      if (list) list.push(i);
      else this.byValue.set(value.folded, [i]);
    }
  }

  // Rows repeat a handful of values, so each distinct text is folded once.
  private spelled(row: TaskRow): Spelled | null {
    const value = row.data[this.key];
    if (typeof value !== 'string') return null;
    let found = this.spelling.get(value);
    if (found === undefined) {
      const trimmed = trim_text(value);
      found = trimmed === '' ? null : { folded: to_lower(trimmed), trimmed };
      this.spelling.set(value, found);
    }
    return found;
  }

  /** The task's value followed by the values of the stored rows with the pending changes laid over. */
  values(first: unknown, pending: ReadonlyMap<string, TaskRow | null>): string[] {
    const head = typeof first === 'string' ? [first] : [];
    if (pending.size === 0) {
      this.plain ??= this.first_seen(new Map(), []);
      return clean_choice_list([...head, ...this.plain]);
    }
    const replaced = new Map<number, TaskRow | null>();
    const appended: TaskRow[] = [];
    for (const [id, row] of pending) {
      const index = this.rowIndex.get(id);
      if (index !== undefined) replaced.set(index, row);
      else if (row) appended.push(row);
    }
    return clean_choice_list([...head, ...this.first_seen(replaced, appended)]);
  }

  /** Each value once, at the place it first appears among the rows as they now stand. */
  private first_seen(replaced: ReadonlyMap<number, TaskRow | null>, appended: readonly TaskRow[]): string[] {
    const firsts = new Map<string, { at: number; trimmed: string }>();
    const offer = (folded: string, at: number, trimmed: string) => {
      const known = firsts.get(folded);
      if (!known || at < known.at) firsts.set(folded, { at, trimmed });
    };
    for (const [folded, indices] of this.byValue) {
      for (const index of indices) {
        if (replaced.has(index)) continue;
        offer(folded, index, this.spelled(this.stored[index]!)!.trimmed);
        break;
      }
    }
    for (const [index, row] of replaced) {
      const value = row ? this.spelled(row) : null;
      if (value) offer(value.folded, index, value.trimmed);
    }
    appended.forEach((row, k) => {
      const value = this.spelled(row);
      if (value) offer(value.folded, this.stored.length + k, value.trimmed);
    });
    return [...firsts.values()].sort((a, b) => a.at - b.at).map((entry) => entry.trimmed);
  }
}
