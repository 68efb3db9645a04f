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
 * What to lay over stored rows read at generation `readAt`, looked up one row at a time: the
 * rows saved after that read (the read may not hold them), then the pending changes, which
 * are newer still. A view shows a row saved since its read as it showed it while pending.
 */
export class LaidOver {
  constructor(
    private readonly saved: ReadonlyMap<string, SavedRow>,
    private readonly readAt: number,
    private readonly changes: ReadonlyMap<string, TaskRow | null>,
  ) {}

  private newer(id: string): SavedRow | undefined {
    const entry = this.saved.get(id);
    return entry !== undefined && entry.generation > this.readAt ? entry : undefined;
  }

  has(id: string): boolean {
    return this.changes.has(id) || this.newer(id) !== undefined;
  }

  /** The row to show for `id` (null: deleted); undefined when the stored row stands. */
  get(id: string): TaskRow | null | undefined {
    return this.changes.has(id) ? this.changes.get(id) : this.newer(id)?.row;
  }

  /** Rows saved since the read and not pending again, in the order they were saved. */
  *savedSince(): IterableIterator<[string, TaskRow | null]> {
    if (this.readAt === Infinity) return;
    for (const [id, entry] of this.saved) {
      if (entry.generation > this.readAt && !this.changes.has(id)) yield [id, entry.row];
    }
  }

  /** Rows saved since the read in the order they were saved, then the pending ones in the order they were made. */
  *entries(): IterableIterator<[string, TaskRow | null]> {
    yield* this.savedSince();
    yield* this.changes;
  }
}

/** `LaidOver` as one map; the pending map itself when nothing was saved since the read. */
export function laid_over(
  saved: ReadonlyMap<string, SavedRow>,
  readAt: number,
  changes: ReadonlyMap<string, TaskRow | null>,
): ReadonlyMap<string, TaskRow | null> {
  let out: Map<string, TaskRow | null> | null = null;
  for (const [id, row] of new LaidOver(saved, readAt, changes).savedSince()) {
    out ??= new Map();
    out.set(id, row);
  }
  if (out === null) return changes;
  for (const [id, row] of changes) out.set(id, row);
  return out;
}
