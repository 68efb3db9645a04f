// The stored rows a long-lived validation worker keeps from one task read to the next, and
// what the page sends it when the task is read again: only the rows that differ, and the
// order of the ids when that changed.
import type { TaskRow } from '../../records/types';

export interface StoredChanges {
  /** Rows that are new or differ from the kept ones. */
  upserts: TaskRow[];
  /** Ids of kept rows that are gone. */
  deletes: string[];
  /** Every id in the new order, when the order or the set of ids changed; null otherwise. */
  order: string[] | null;
}

function same_json(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (!same_json(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const first = a as Record<string, unknown>;
  const second = b as Record<string, unknown>;
  const keys = Object.keys(first);
  if (keys.length !== Object.keys(second).length) return false;
  for (const key of keys) {
    if (!Object.prototype.hasOwnProperty.call(second, key) || !same_json(first[key], second[key])) return false;
  }
  return true;
}

export function same_row(a: TaskRow, b: TaskRow): boolean {
  return a === b || (a.id === b.id && a.section === b.section && a.position === b.position && same_json(a.data, b.data));
}

/** What turns the kept rows into the next ones. */
export function stored_changes(kept: readonly TaskRow[], next: readonly TaskRow[]): StoredChanges {
  let sameOrder = kept.length === next.length;
  for (let i = 0; sameOrder && i < next.length; i += 1) sameOrder = kept[i]!.id === next[i]!.id;
  const upserts: TaskRow[] = [];
  if (sameOrder) {
    for (let i = 0; i < next.length; i += 1) if (!same_row(kept[i]!, next[i]!)) upserts.push(next[i]!);
    return { upserts, deletes: [], order: null };
  }
  const keptById = new Map<string, TaskRow>();
  for (const row of kept) keptById.set(row.id, row);
  const order: string[] = new Array(next.length);
  for (let i = 0; i < next.length; i += 1) {
    const row = next[i]!;
    order[i] = row.id;
    const before = keptById.get(row.id);
    if (!before || !same_row(before, row)) upserts.push(row);
    keptById.delete(row.id);
  }
  return { upserts, deletes: [...keptById.keys()], order };
}

/** The kept rows with the changes applied, in the new order. */
export function apply_stored_changes(kept: readonly TaskRow[], changes: StoredChanges): TaskRow[] {
  if (changes.order === null) {
    if (changes.upserts.length === 0) return kept as TaskRow[];
    const index = new Map<string, number>();
    for (let i = 0; i < kept.length; i += 1) index.set(kept[i]!.id, i);
    const rows = kept.slice();
    for (const row of changes.upserts) rows[index.get(row.id)!] = row;
    return rows;
  }
  const byId = new Map<string, TaskRow>();
  for (const row of kept) byId.set(row.id, row);
  for (const id of changes.deletes) byId.delete(id);
  for (const row of changes.upserts) byId.set(row.id, row);
  return changes.order.map((id) => byId.get(id)!);
}
