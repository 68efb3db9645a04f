import { describe, expect, test } from 'vitest';
import { overlay_pending, type SavedPatch } from '../../src/lib/task/editor';
import { SAVED_OVER_LIMIT, StoredRowsFollower, stored_index } from '../../src/lib/task/knownRows';
import type { TaskRow } from '../../src/records/types';

const row = (id: string, position: number, length = '100', section: TaskRow['section'] = 'parts'): TaskRow => ({
  id,
  section,
  position,
  data: { id, length },
});

/** A task's stored rows as the desktop program keeps them: each save raises the revision; a snapshot lists by position, then id. */
class Store {
  revision = 0;
  private rows = new Map<string, TaskRow>();

  constructor(rows: TaskRow[]) {
    for (const stored of rows) this.rows.set(stored.id, stored);
  }

  snapshot(): { rows: TaskRow[]; revision: number } {
    const rows = [...this.rows.values()].sort((a, b) => a.position - b.position || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    return { rows, revision: this.revision };
  }

  save(entries: [string, TaskRow | null][]): SavedPatch {
    const rows = new Map(entries);
    for (const [id, stored] of rows) {
      if (stored) this.rows.set(id, stored);
      else this.rows.delete(id);
    }
    this.revision += 1;
    return { baseRevision: this.revision - 1, revision: this.revision, generation: this.revision, rows };
  }
}

/** The rows the follower knows, as a snapshot would list them; null when it does not know them. */
function known_rows(follower: StoredRowsFollower, revision: number): TaskRow[] | null {
  const known = follower.known();
  return known && follower.knows(revision) ? overlay_pending(known.rows, known.saved) : null;
}

describe('stored rows followed through the page saves', () => {
  const base = [row('a', 0), row('b', 1), row('s', 1, '6000', 'stock'), row('c', 2)];
  // Each case: the saves after the snapshot, and whether the rows are still known after them.
  const cases: [string, [string, TaskRow | null][][], boolean][] = [
    ['edits of stored rows', [[['b', row('b', 1, '250')]], [['a', row('a', 0, '7')], ['b', row('b', 1, '9')]]], true],
    ['deletions, and a deleted row brought back', [[['b', null]], [['s', null]], [['b', row('b', 1, '5')]]], true],
    ['new rows after the last, then edited and deleted', [[['d', row('d', 3)], ['e', row('e', 4)]], [['d', row('d', 3, '1')]], [['e', null]]], true],
    ['a new row among the stored ones', [[['d', row('d', 1)]]], false],
    ['new rows saved out of order', [[['e', row('e', 5)]], [['d', row('d', 4)]]], false],
    ['a stored row moved', [[['a', row('a', 7)]]], false],
    ['more rows than are carried over', [Array.from({ length: SAVED_OVER_LIMIT + 1 }, (_, n) => [`n${n}`, row(`n${n}`, 10 + n)])], false],
  ];
  test.each(cases)('%s', (_name, saves, knows) => {
    const store = new Store(base);
    const follower = new StoredRowsFollower();
    const first = store.snapshot();
    follower.read(first.rows, first.revision);
    for (const entries of saves) follower.save(store.save(entries));
    expect(known_rows(follower, store.revision)).toEqual(knows ? store.snapshot().rows : null);
    // A snapshot makes them known again, whatever came before.
    const next = store.snapshot();
    follower.read(next.rows, next.revision);
    expect(known_rows(follower, store.revision)).toEqual(store.snapshot().rows);
  });

  test('saves made while a snapshot is on its way: those it holds are not laid over again, later ones are', () => {
    const store = new Store(base);
    const follower = new StoredRowsFollower();
    follower.save(store.save([['a', row('a', 0, '1')]]));
    const read = store.snapshot();
    follower.save(store.save([['a', row('a', 0, '2')]]));
    follower.save(store.save([['d', row('d', 3)]]));
    expect(follower.known()).toBeNull();
    follower.read(read.rows, read.revision);
    expect(known_rows(follower, store.revision)).toEqual(store.snapshot().rows);
    expect([...follower.known()!.saved.keys()]).toEqual(['a', 'd']);
  });

  test('a save on a revision the follower has not seen, and a revision raised by a reload, ask for a snapshot', () => {
    const store = new Store(base);
    const follower = new StoredRowsFollower();
    const first = store.snapshot();
    follower.read(first.rows, first.revision);
    store.save([['a', row('a', 0, '3')]]);
    expect(follower.knows(store.revision)).toBe(false);
    expect(follower.save(store.save([['b', row('b', 1, '4')]]))).toBe(false);
    expect(follower.knows(store.revision)).toBe(false);
    const again = store.snapshot();
    follower.read(again.rows, again.revision);
    expect(follower.knows(store.revision)).toBe(true);
  });
});

describe('where a row stands among the stored rows of its section', () => {
  // A snapshot's rows, parts and stock mixed, and the rows saved since.
  const rows = [row('a', 0), row('s1', 0, '6000', 'stock'), row('b', 1), row('c', 2), row('s2', 1, '6000', 'stock'), row('d', 2)];
  const cases: [string, [string, TaskRow | null][], TaskRow['section'], string, number][] = [
    ['a stored part, stock not counted', [], 'parts', 'c', 2],
    ['equal positions go by id', [], 'parts', 'd', 3],
    ['a stored bar', [], 'stock', 's2', 1],
    ['a deletion saved above it', [['b', null]], 'parts', 'c', 1],
    ['a row saved after the snapshot, after the rest', [['e', row('e', 9)]], 'parts', 'e', 4],
    ['a row not stored counts after every stored one', [['e', row('e', 9)]], 'parts', 'new', 5],
  ];
  test.each(cases)('%s', (_name, saved, section, id, index) => {
    expect(stored_index({ rows, saved: new Map(saved) }, section, id)).toBe(index);
  });
});
