// Where a reviewed row stands among a grid's pages while saves move rows under it. Pages are
// cut from the stored rows in position order, and every row keeps its position, so a page
// that does not hold the row tells by its first and last rows which way the row went. The
// next page asked for doubles its stride until the row is passed, then halves the gap between
// the pages known to lie before and after it: a far move costs a few reads, not one a page.
import { comes_before, type RowPlace } from './knownRows';

export interface ReviewSearch {
  /** The largest offset whose page was seen to end before the row. */
  earlier: number | null;
  /** The smallest offset whose page was seen to start after the row. */
  later: number | null;
  /** How far the next page asked for lies from the one seen, while the row is not yet passed. */
  stride: number;
}

export interface SeenPage {
  offset: number;
  rows: readonly RowPlace[];
  /** The number of stored rows of the list. */
  total: number;
}

export type ReviewStep =
  /** The page holds the row. */
  | { kind: 'here' }
  /** The row is on another page: ask for the one at `offset`. */
  | { kind: 'turn'; offset: number; search: ReviewSearch }
  /** No stored page holds the row: it is not stored (yet), and drawn from memory if at all. */
  | { kind: 'elsewhere' };

export function new_review_search(pageSize: number): ReviewSearch {
  return { earlier: null, later: null, stride: pageSize };
}

/** The offset of a page strictly between two others, or null when they are neighbours. */
function between(earlier: number, later: number, pageSize: number): number | null {
  const pages = Math.floor((later - earlier) / pageSize);
  return pages < 2 ? null : earlier + Math.floor(pages / 2) * pageSize;
}

/** The next step of the search for `row`, having seen `page` of `pageSize` rows. */
export function review_step(row: RowPlace, page: SeenPage, search: ReviewSearch, pageSize: number): ReviewStep {
  if (page.rows.some((shown) => shown.id === row.id)) return { kind: 'here' };
  const lastOffset = page.total > 0 ? Math.floor((page.total - 1) / pageSize) * pageSize : 0;
  const first = page.rows[0];
  const last = page.rows[page.rows.length - 1];
  // A page past the end of the list (rows deleted since it was asked for) lies after every row.
  const back = first === undefined || comes_before(row, first);
  const on = last !== undefined && comes_before(last, row);
  let target: number | null = null;
  let next: ReviewSearch = search;
  if (back && page.offset > 0) {
    next = { ...search, later: page.offset, stride: search.stride * 2 };
    target = search.earlier !== null ? between(search.earlier, page.offset, pageSize) : Math.max(0, page.offset - search.stride);
    if (target !== null) target = Math.min(target, lastOffset);
  } else if (on && page.offset < lastOffset) {
    next = { ...search, earlier: page.offset, stride: search.stride * 2 };
    target = search.later !== null ? between(page.offset, search.later, pageSize) : Math.min(lastOffset, page.offset + search.stride);
  }
  if (target === null || target === page.offset) return { kind: 'elsewhere' };
  return { kind: 'turn', offset: target, search: next };
}
