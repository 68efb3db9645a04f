// The stored rows of a task as the page knows them without reading them all again: the rows
// a snapshot gave at its revision, and the rows the page's own saves have stored since.
// Every change of a task's rows raises its revision, and a save is taken only on the
// revision it was made on, so the rows at revision r + 1 are those at r with the save's rows
// laid over. After its own saves the page knows what is stored; a task of 50,000 rows then
// costs no read of every row after each keystroke's save.
import type { RowSection, TaskRow } from '../../records/types';
import { overlay_pending } from './overlay';
import type { SavedPatch } from './editor';

/**
 * Saved rows carried over a snapshot at most: they travel with every check of the pending
 * rows, so past this many (an import, a paste of a long list) the next snapshot reads them.
 */
export const SAVED_OVER_LIMIT = 2000;

export interface KnownRows {
  /** The rows of the last snapshot, in its order. */
  rows: readonly TaskRow[];
  /**
   * The rows saved since (null: deleted). Laid over `rows` as pending rows are, they give the
   * stored rows in the snapshot's order: rows not among `rows` follow them in this order.
   */
  saved: ReadonlyMap<string, TaskRow | null>;
}

const NO_ROWS: ReadonlyMap<string, TaskRow | null> = new Map();

/** What places a row among the stored rows of its section. */
export type RowPlace = Pick<TaskRow, 'position' | 'id'>;

/** Whether row a comes before row b where the desktop program lists them: by position, then id. */
export function comes_before(a: RowPlace, b: RowPlace): boolean {
  return a.position < b.position || (a.position === b.position && a.id < b.id);
}

/** The saved rows with the pending changes laid over them: what to lay over a snapshot's rows. */
export function with_changes(
  saved: ReadonlyMap<string, TaskRow | null>,
  changes: ReadonlyMap<string, TaskRow | null>,
): ReadonlyMap<string, TaskRow | null> {
  if (saved.size === 0) return changes;
  const out = new Map(saved);
  for (const [id, row] of changes) out.set(id, row);
  return out;
}

/**
 * The position of each of `ids` that `rows` holds. One pass that keeps nothing: a map of
 * every row's place would cost the first keystroke's save tens of milliseconds at 50,000 rows.
 */
function places_among(rows: readonly TaskRow[], ids: Iterable<string>): Map<string, number> {
  const wanted = new Set(ids);
  const places = new Map<string, number>();
  for (const row of rows) {
    if (places.size === wanted.size) break;
    if (wanted.has(row.id)) places.set(row.id, row.position);
  }
  return places;
}

/**
 * Where the desktop program lists a row among the stored rows of its section, pages being
 * cut from that list: the number of those rows before it, by position, then id. Pending
 * changes do not count, a pending deletion included: the row still stands in that list
 * until its deletion is saved. A row not stored yet counts after all of them, on the page
 * new rows are added to.
 */
export function stored_index(known: KnownRows, section: RowSection, id: string): number {
  const stored = overlay_pending(known.rows, known.saved);
  const own = stored.find((row) => row.id === id && row.section === section);
  let index = 0;
  for (const row of stored) {
    if (row.section === section && row.id !== id && (own === undefined || comes_before(row, own))) index += 1;
  }
  return index;
}

/** Whether two maps hold the very same rows under the same ids, in the same order. */
export function same_entries(a: ReadonlyMap<string, TaskRow | null>, b: ReadonlyMap<string, TaskRow | null>): boolean {
  if (a.size !== b.size) return false;
  const other = b.entries();
  for (const [id, row] of a) {
    const [otherId, otherRow] = other.next().value!;
    if (id !== otherId || row !== otherRow) return false;
  }
  return true;
}

/** Follows the stored rows of one task through snapshots and the page's saves. */
export class StoredRowsFollower {
  private base: readonly TaskRow[] | null = null;
  private saved: ReadonlyMap<string, TaskRow | null> = NO_ROWS;
  /** The revision `base` with `saved` laid over stands for. */
  private head = 0;
  /** The last row, base or saved, in the snapshot's order. */
  private last: RowPlace | null = null;
  /** Whether `base` with `saved` laid over is the stored rows at `head`, in the snapshot's order. */
  private exact = false;
  /** Saves not yet known to be in `base`: a snapshot read while they were made may or may not hold them. */
  private log: SavedPatch[] = [];

  /** The rows as known; null before the first snapshot. */
  known(): KnownRows | null {
    return this.base === null ? null : { rows: this.base, saved: this.saved };
  }

  /** Whether the rows stored at `revision` are known without reading them. */
  knows(revision: number): boolean {
    return this.base !== null && this.exact && this.head === revision;
  }

  /** A snapshot's rows, stored at `revision`. */
  read(rows: readonly TaskRow[], revision: number): void {
    this.base = rows;
    this.saved = NO_ROWS;
    this.head = revision;
    this.last = rows.length > 0 ? rows[rows.length - 1]! : null;
    this.exact = true;
    this.log = this.log.filter((patch) => patch.revision > revision);
    for (const patch of this.log) if (!this.follow(patch)) break;
  }

  /** A save of the page; answers whether the known rows changed with it. */
  save(patch: SavedPatch): boolean {
    this.log.push(patch);
    return this.base !== null && this.exact && this.follow(patch);
  }

  /** Lays a save over the known rows; answers false, and stops following, where the rows so made would not be what is stored. */
  private follow(patch: SavedPatch): boolean {
    if (patch.baseRevision !== this.head) return this.lose();
    const places = places_among(this.base!, patch.rows.keys());
    const saved = new Map(this.saved);
    for (const [id, row] of patch.rows) {
      const earlier = saved.get(id);
      if (row !== null) {
        // A snapshot lists a row by its position: one that moved, or a new one that does not
        // come last, would stand elsewhere than where it is laid over.
        const place = places.get(id) ?? earlier?.position;
        if (place !== undefined) {
          if (place !== row.position) return this.lose();
        } else {
          if (this.last !== null && !comes_before(this.last, row)) return this.lose();
          this.last = row;
          saved.delete(id);
        }
      }
      saved.set(id, row);
    }
    if (saved.size > SAVED_OVER_LIMIT) return this.lose();
    this.saved = saved;
    this.head = patch.revision;
    this.log = this.log.filter((entry) => entry !== patch);
    return true;
  }

  private lose(): false {
    this.exact = false;
    return false;
  }
}
