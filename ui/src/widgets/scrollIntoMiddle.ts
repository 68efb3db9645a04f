// Brings an element to the middle of the view through every box it scrolls in. Engines differ
// in how they scroll nested boxes for `scrollIntoView`: a smooth one in WebKit scrolls the
// innermost box only, and leaves the element below the window when that box is. Here each box
// is scrolled on its own, to a place worked out from where the boxes inside it will be.
import { scroll_boxes, view_top } from './scrollParent';

export interface MiddleOptions {
  smooth: boolean;
  /** An element that stays at the top of its scroll box's view over the content (a sticky header). */
  stickyTop?: Element | null;
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

/**
 * Scrolls each box `element` is in, innermost first, so that the element is in the middle of
 * the part of the box's view that nothing covers, or as near as the box can scroll; an element
 * taller than that part shows its top. Whatever fits is then whole in every box and the window.
 */
export function scroll_into_middle(element: Element, { smooth, stickyTop = null }: MiddleOptions): void {
  const rect = element.getBoundingClientRect();
  let top = rect.top;
  let bottom = rect.bottom;
  const boxes = scroll_boxes(element);
  const coveredBox = stickyTop ? scroll_boxes(stickyTop)[0] : undefined;
  for (const box of boxes) {
    const cover = box === coveredBox ? stickyTop!.getBoundingClientRect().height : 0;
    const viewTop = view_top(box) + cover;
    const viewHeight = Math.max(0, box.clientHeight - cover);
    const wanted = bottom - top <= viewHeight ? (top + bottom) / 2 - (viewTop + viewHeight / 2) : top - viewTop;
    const current = box.scrollTop;
    const target = clamp(current + wanted, 0, Math.max(0, box.scrollHeight - box.clientHeight));
    const moved = target - current;
    if (Math.abs(moved) < 0.5) continue;
    box.scrollTo({ top: target, behavior: smooth ? 'smooth' : 'auto' });
    top -= moved;
    bottom -= moved;
  }
}
