import { describe, expect, test } from 'vitest';
import type { RowPlace } from '../../src/lib/task/knownRows';
import { new_review_search, review_step, type ReviewSearch, type ReviewStep } from '../../src/lib/task/reviewSearch';

const SIZE = 80;

/** Stored rows p1…pN at positions 1…N, as the desktop program lists them, without the deleted ones. */
function stored(count: number, deleted: Iterable<number> = []): RowPlace[] {
  const gone = new Set(deleted);
  const rows: RowPlace[] = [];
  for (let n = 1; n <= count; n += 1) if (!gone.has(n)) rows.push({ id: `p${n}`, position: n });
  return rows;
}

const page_at = (rows: readonly RowPlace[], offset: number) => ({ offset, rows: rows.slice(offset, offset + SIZE), total: rows.length });
const place = (n: number): RowPlace => ({ id: `p${n}`, position: n });

/** Pages read from `start` until the search ends: the last step and every offset read. */
function search_from(rows: readonly RowPlace[], row: RowPlace, start: number): { step: ReviewStep; reads: number[] } {
  let search: ReviewSearch = new_review_search(SIZE);
  const reads = [start];
  for (;;) {
    const step = review_step(row, page_at(rows, reads[reads.length - 1]!), search, SIZE);
    if (step.kind !== 'turn') return { step, reads };
    expect(reads.length, 'the search ends').toBeLessThan(64);
    search = step.search;
    reads.push(step.offset);
  }
}

describe('review search', () => {
  test.each([
    // The page asked for holds the row.
    { name: 'on the page asked for', rows: stored(240), row: place(81), start: 80, ends: 'here', at: 80 },
    // P5 deleted and saved after the page was chosen: P81 went up to page 1.
    { name: 'one deletion above, saved since', rows: stored(240, [5]), row: place(81), start: 80, ends: 'here', at: 0 },
    // Rows deleted below a row on page 1 do not move it; rows inserted above move it down.
    { name: 'moved down a page', rows: [...stored(80).slice(0, 10), ...Array.from({ length: 5 }, (_, n) => ({ id: `n${n}`, position: 10.5 })), ...stored(240).slice(10)], row: place(78), start: 0, ends: 'here', at: 80 },
    // The last stored row was the only one of page 3: the page asked for is past the end.
    { name: 'page past the end', rows: stored(161, [3]), row: place(161), start: 160, ends: 'here', at: 80 },
    // A row not stored yet sorts after every stored row: the last page draws it from memory.
    { name: 'new row on the last page', rows: stored(240), row: place(241), start: 160, ends: 'elsewhere', at: 160 },
    { name: 'before the first page', rows: stored(240, [1]), row: place(1), start: 0, ends: 'elsewhere', at: 0 },
    { name: 'between two stored rows', rows: stored(240, [100]), row: place(100), start: 80, ends: 'elsewhere', at: 80 },
  ])('$name', ({ rows, row, start, ends, at }) => {
    const { step, reads } = search_from(rows, row, start);
    expect(step.kind).toBe(ends);
    expect(reads[reads.length - 1]).toBe(at);
  });

  test.each([
    { name: '5 of 50,000 deleted above', count: 50_000, deleted: [2, 3, 4, 5, 6], row: 31_921 },
    { name: '300 deleted above', count: 10_000, deleted: Array.from({ length: 300 }, (_, n) => n + 1), row: 5_000 },
    { name: 'half the list deleted above', count: 50_000, deleted: Array.from({ length: 25_000 }, (_, n) => 2 * n + 1), row: 49_990 },
    { name: 'a deleted row brought back far below its page', count: 50_000, deleted: [], row: 5, start: 49_920 },
    { name: 'far above its page', count: 50_000, deleted: [], row: 49_990, start: 0 },
  ])('finds a row that moved far in few reads: $name', ({ count, deleted, row, start }) => {
    const full = stored(count);
    const rows = stored(count, deleted);
    // The page the review asked for: the row's place before the deletions were saved.
    const first = start ?? Math.floor(full.findIndex((shown) => shown.id === `p${row}`) / SIZE) * SIZE;
    const { step, reads } = search_from(rows, place(row), first);
    expect(step.kind).toBe('here');
    expect(page_at(rows, reads[reads.length - 1]!).rows.some((shown) => shown.id === `p${row}`)).toBe(true);
    // Doubling strides, then halving the gap: about twice the pages' binary logarithm.
    expect(reads.length).toBeLessThanOrEqual(2 * Math.ceil(Math.log2(count / SIZE)) + 2);
  });
});
