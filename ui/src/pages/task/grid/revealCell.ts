// Brings a reviewed cell to the middle of the boxes it scrolls in, smoothly, and sees that it
// ends whole in view. A smooth scroll can be stopped on its way: by the web view bringing the
// caret of the newly focused field into view when it next lays out the page, or by a key typed
// at once, whose caret scroll is the shortest one. Either leaves the cell cut off at an edge.
// So the boxes are watched until they have stood still for a few frames, and a cell left
// partly out is then moved in by the least scroll.
import { scroll_boxes, view_top } from '../../../widgets/scrollParent';

/** Frames every box must stand still before a scroll counts as over. */
const STILL_FRAMES = 6;

/** How long after the smooth scroll has started the cell is kept in view. */
const WATCH_MS = 3000;

const offsets = (boxes: readonly Element[]): number[] => boxes.map((box) => box.scrollTop);

/** The part of `box` the cell can be seen in: below the box's sticky header, when it has one. */
function visible_span(box: Element, cell: HTMLElement): [number, number] {
  if (box === document.scrollingElement) return [0, window.innerHeight];
  const top = view_top(box);
  const head = cell.closest('table')?.querySelector('thead');
  const headBottom = head && box.contains(head) ? head.getBoundingClientRect().bottom : top;
  return [Math.max(top, headBottom), top + box.clientHeight];
}

/** Scrolls each box, innermost first, by the least that shows the whole cell in it. */
function bring_whole(cell: HTMLElement, boxes: readonly Element[]): void {
  for (const box of boxes) {
    const [top, bottom] = visible_span(box, cell);
    const rect = cell.getBoundingClientRect();
    // A cell taller than the box shows its top.
    const move = rect.top < top ? rect.top - top : rect.bottom > bottom ? Math.min(rect.bottom - bottom, rect.top - top) : 0;
    if (Math.abs(move) >= 0.5) box.scrollBy({ top: Math.ceil(Math.abs(move)) * Math.sign(move), behavior: 'instant' });
  }
}

/**
 * Scrolls the focused cell that `find` names to the middle of its boxes once the web view has
 * brought its caret into view (two frames after the focus), then keeps it whole in view while
 * it keeps the focus, until the user scrolls or presses elsewhere. Answers a stop.
 */
export function reveal_cell(find: () => HTMLElement | null): () => void {
  let frame = 0;
  let ended = false;
  const focused = (): HTMLElement | null => {
    const cell = find();
    return cell !== null && cell === document.activeElement ? cell : null;
  };
  const end = () => {
    if (ended) return;
    ended = true;
    cancelAnimationFrame(frame);
    window.removeEventListener('pointerdown', end, true);
    window.removeEventListener('wheel', end, true);
  };
  window.addEventListener('pointerdown', end, true);
  window.addEventListener('wheel', end, true);

  const scroll = () => {
    const cell = focused();
    if (!cell) return end();
    cell.scrollIntoView({ block: 'center', behavior: 'smooth' });
    const boxes = scroll_boxes(cell);
    const started = performance.now();
    let seen = offsets(boxes);
    let still = 0;
    const watch = () => {
      const shown = focused();
      if (!shown) return end();
      const now = offsets(boxes);
      still = now.every((offset, n) => offset === seen[n]) ? still + 1 : 0;
      seen = now;
      if (still === STILL_FRAMES) {
        bring_whole(shown, boxes);
        seen = offsets(boxes);
      }
      if (performance.now() - started > WATCH_MS) return end();
      frame = requestAnimationFrame(watch);
    };
    frame = requestAnimationFrame(watch);
  };
  frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(scroll);
  });
  return end;
}
