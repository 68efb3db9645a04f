// A grid's part of a review: it goes to the page that holds the reviewed row and focuses the
// row's cell, and it stays with the row until the user presses or types anywhere. Saves that
// land meanwhile move rows between pages, the one whose answer has not come back yet
// included, so each page the grid shows while the review lasts is checked again: where the
// row is no longer on it, the grid goes after it. Once the user has taken over, the review
// neither takes the focus nor turns the grid from the page where they work.
import { useEffect, useRef, type RefObject } from 'react';
import { new_review_search, review_step, type ReviewSearch } from '../../../lib/task/reviewSearch';
import type { RowSection } from '../../../records/types';
import { reveal_cell } from './revealCell';
import { GRID_PAGE_SIZE, type LoadedPage } from './useGridPage';

/** A row to show and focus, asked for by the stock validation or the results. */
export interface ReviewTarget {
  rowId: string;
  section: RowSection;
  /** The row's index among the section's stored rows (pending changes not counted): its page. */
  index: number;
  /** The row's position: where it stands against the rows of any page, whatever a save moved. */
  position: number;
  field: string;
  /** A new number for every request, so the same row can be asked for again. */
  token: number;
}

/** Keys that only change what another key does: held alone they neither type nor move. */
const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);

/** The offset of the page that holds a review's row when it was asked for. */
function page_of(target: ReviewTarget): number {
  return Math.floor(Math.max(0, target.index) / GRID_PAGE_SIZE) * GRID_PAGE_SIZE;
}

interface Following {
  target: ReviewTarget;
  /** The offset of the page the review asked for last: a page shown before is not looked at. */
  wanted: number;
  search: ReviewSearch;
  /** The editor's generation the pages of `search` were read at: a later save moves rows again. */
  searchAt: number;
  /** Whether the review has focused its cell once. */
  focused: boolean;
}

export interface ReviewedGrid {
  section: RowSection;
  body: RefObject<HTMLTableSectionElement | null>;
  /** The page shown, this list's, possibly an earlier one while the next loads. */
  page: LoadedPage | null;
  /** Whether `page` is the one asked for. */
  current: boolean;
  /** Whether no rows of the page before are still drawn. */
  complete: boolean;
  search: string;
  /** Changes with every change of the rows drawn. */
  drawn: unknown;
  setSearch: (search: string) => void;
  setOffset: (offset: number) => void;
}

const selector = (target: ReviewTarget, field: string | null) =>
  `[data-row-id="${CSS.escape(target.rowId)}"]${field === null ? '' : `[data-cell="${CSS.escape(field)}"]`}`;

export function useReview(target: ReviewTarget | null, grid: ReviewedGrid): void {
  const { section, body, page, current, complete, search, drawn, setSearch, setOffset } = grid;
  const following = useRef<Following | null>(null);
  const seenToken = useRef<number | null>(null);
  const stopReveal = useRef<(() => void) | null>(null);
  const shown = useRef({ page, current });
  shown.current = { page, current };

  useEffect(() => {
    if (!target || target.section !== section || target.token === seenToken.current) return;
    seenToken.current = target.token;
    const wanted = page_of(target);
    following.current = { target, wanted, search: new_review_search(GRID_PAGE_SIZE), searchAt: -1, focused: false };
    setSearch('');
    setOffset(wanted);
  }, [target, section, setSearch, setOffset]);

  // The user's first press or key ends the review. A page it asked for that has not come
  // yet is not turned to: the grid, its pager and search stay with the rows the user sees.
  useEffect(() => {
    if (!target || target.section !== section) return undefined;
    const drop = (event: Event) => {
      if (event instanceof KeyboardEvent && MODIFIER_KEYS.has(event.key)) return;
      if (following.current?.target.token !== target.token) return;
      following.current = null;
      const { page: seen, current: arrived } = shown.current;
      if (!arrived && seen !== null) {
        setSearch(seen.search);
        setOffset(seen.offset);
      }
    };
    document.addEventListener('pointerdown', drop, true);
    document.addEventListener('keydown', drop, true);
    return () => {
      document.removeEventListener('pointerdown', drop, true);
      document.removeEventListener('keydown', drop, true);
    };
  }, [target, section, setSearch, setOffset]);

  useEffect(() => {
    const follow = following.current;
    // The row may be anywhere on its page: wait until none of the page before is drawn. A
    // row with pending changes is drawn after the rows of any page until then; focused there,
    // it would lose the focus with the page.
    if (!follow || !page || !current || !complete || search !== '' || page.offset !== follow.wanted) return;
    if (page.readAt !== follow.searchAt) {
      follow.search = new_review_search(GRID_PAGE_SIZE);
      follow.searchAt = page.readAt;
    }
    const { target: reviewed } = follow;
    const step = review_step({ id: reviewed.rowId, position: reviewed.position }, page, follow.search, GRID_PAGE_SIZE);
    if (step.kind === 'turn') {
      follow.search = step.search;
      follow.wanted = step.offset;
      setOffset(step.offset);
      return;
    }
    const rows = body.current;
    if (!rows) return;
    const cell = rows.querySelector<HTMLElement>(selector(reviewed, reviewed.field)) ?? rows.querySelector<HTMLElement>(selector(reviewed, null));
    if (!cell) return;
    const active = document.activeElement;
    const field = cell.dataset.cell ?? null;
    if (active instanceof HTMLElement && active.closest('tr')?.contains(cell) && active.dataset.cell === cell.dataset.cell) return;
    // Once focused, the cell takes the focus back only where it fell from the grid with its
    // row: whatever else holds it was given it by something other than this review.
    if (follow.focused && active !== null && active !== document.body && !rows.contains(active)) return;
    follow.focused = true;
    cell.focus({ preventScroll: true });
    stopReveal.current?.();
    const cellSelector = selector(reviewed, field);
    stopReveal.current = reveal_cell(() => rows.querySelector<HTMLElement>(cellSelector));
  }, [target, page, current, complete, search, drawn, body, setOffset]);

  useEffect(() => () => stopReveal.current?.(), []);
}
