// The rows a view shows: the stored ones with the task editor's pending changes laid over.
import type { TaskRow } from '../../records/types';

/** A row as a save of the task editor stored it (null: deleted), with the generation that save gave. */
export interface SavedRow {
  row: TaskRow | null;
  generation: number;
}

/**
 * Stored rows with the pending changes laid over: a pending row replaces the stored one
 * of its id, a pending deletion removes it, and pending rows not among the stored ones
 * follow in the order they were made.
 */
export function overlay_pending(stored: readonly TaskRow[], changes: ReadonlyMap<string, TaskRow | null>): TaskRow[] {
  const out: TaskRow[] = [];
  const seen = new Set<string>();
  for (const row of stored) {
    seen.add(row.id);
    if (!changes.has(row.id)) out.push(row);
    else {
      const pending = changes.get(row.id);
      if (pending) out.push(pending);
    }
  }
  for (const [id, row] of changes) if (row && !seen.has(id)) out.push(row);
  return out;
}

/**
 * What to lay over stored rows read at generation `readAt`: the rows saved after that read
 * (the read may not hold them), in the order they were saved, then the pending changes,
 * which are newer still. The pending map itself when nothing was saved since.
 */
export function laid_over(
  saved: ReadonlyMap<string, SavedRow>,
  readAt: number,
  changes: ReadonlyMap<string, TaskRow | null>,
): ReadonlyMap<string, TaskRow | null> {
  let out: Map<string, TaskRow | null> | null = null;
  for (const [id, entry] of saved) {
    if (entry.generation <= readAt || changes.has(id)) continue;
    out ??= new Map();
    out.set(id, entry.row);
  }
  if (out === null) return changes;
  for (const [id, row] of changes) out.set(id, row);
  return out;
}
