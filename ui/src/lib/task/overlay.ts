// The rows a view shows: the stored ones with the task editor's pending changes laid over.
import type { TaskRow } from '../../records/types';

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
