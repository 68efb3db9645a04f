// A notice that comes, grows or goes above what the user is working at (the rows of a list
// being typed into), and notes that grow the rows above the cell being typed in, would move
// that work from under the pointer and the eyes, and out of its list's own scroll box.
// Scrolling makes room instead: the focused control below this box is put back where it was
// in each box it scrolls in, its list's box first, then the page, so it stays where it was
// on the screen and in view in its list. With no control focused below, the rows shown stay
// put when the box itself is scrolled out of view; otherwise the content below moves, so a
// notice in view is seen to arrive.
//
// The page does this itself, in every browser alike: the browser's own scroll anchoring,
// which not every engine has and which picks an anchor of its own, is turned off where this
// box is used (`overflow-anchor: none`).
import { Component, createRef, type ReactNode } from 'react';
import { scroll_boxes, scroll_parent, view_top } from './scrollParent';

interface Place {
  box: Element;
  /** The element's distance below the top of the part of `box` in view. */
  offset: number;
}

interface Anchor {
  element: Element;
  /** Where the element is in each box it scrolls in, innermost first. */
  places: Place[];
  /** Kept in place whenever the watched values change, not only when the box's content changes height. */
  focused: boolean;
  /** The height of the box's content when the anchor was taken. */
  height: number;
}

function content_height(box: HTMLElement): number {
  let height = 0;
  for (const child of box.children) height += child.getBoundingClientRect().height;
  return height;
}

/** The focused element below the box, if any. */
function focused_below(box: HTMLElement): Element | null {
  const focused = document.activeElement;
  if (!(focused instanceof Element) || focused === document.body || box.contains(focused)) return null;
  return box.compareDocumentPosition(focused) & Node.DOCUMENT_POSITION_FOLLOWING ? focused : null;
}

/** The element right after the box while the box's place is above the part of the page in view. */
function next_when_above_view(box: HTMLElement): Element | null {
  const next = box.nextElementSibling;
  if (next === null) return null;
  const scroller = scroll_parent(box) ?? document.scrollingElement;
  const viewTop = scroller === null ? 0 : view_top(scroller);
  return next.getBoundingClientRect().top < viewTop ? next : null;
}

function places_of(element: Element): Place[] {
  const top = element.getBoundingClientRect().top;
  return scroll_boxes(element).map((box) => ({ box, offset: top - view_top(box) }));
}

/** Scrolls each box, innermost first, so the element is where it was in it. */
function restore(element: Element, places: readonly Place[]): void {
  for (const { box, offset } of places) {
    const moved = element.getBoundingClientRect().top - view_top(box) - offset;
    if (moved !== 0) box.scrollTop += moved;
  }
}

function same_values(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((value, index) => value === b[index]);
}

export interface KeepsBelowInPlaceProps {
  /**
   * What the content, and what moves the focused control below it, are drawn from: only a
   * change of one of these moves anything.
   */
  watch: readonly unknown[];
  children: ReactNode;
}

export class KeepsBelowInPlace extends Component<KeepsBelowInPlaceProps> {
  private readonly box = createRef<HTMLDivElement>();
  private frame = 0;
  /** The anchor of the first update since the last frame: later ones have moved with it. */
  private pending: Anchor | null = null;

  getSnapshotBeforeUpdate(previous: KeepsBelowInPlaceProps): Anchor | null {
    if (same_values(previous.watch, this.props.watch)) return null;
    const box = this.box.current;
    if (!box) return null;
    const focused = focused_below(box);
    const element = focused ?? next_when_above_view(box);
    if (!element) return null;
    return { element, places: places_of(element), focused: focused !== null, height: content_height(box) };
  }

  componentDidUpdate(_previous: KeepsBelowInPlaceProps, _state: unknown, anchor: Anchor | null): void {
    if (!anchor || this.pending) return;
    // Measured when the next frame lays the page out anyway, before it is painted: asking
    // here would lay it out once more, in the middle of the update.
    this.pending = anchor;
    this.frame = requestAnimationFrame(() => {
      this.pending = null;
      const box = this.box.current;
      if (!box || !anchor.element.isConnected) return;
      if (!anchor.focused && content_height(box) === anchor.height) return;
      restore(anchor.element, anchor.places);
    });
  }

  componentWillUnmount(): void {
    cancelAnimationFrame(this.frame);
  }

  render(): ReactNode {
    // No box of its own: the content takes its place among its parent's children as if unwrapped.
    return (
      <div ref={this.box} style={{ display: 'contents' }}>
        {this.props.children}
      </div>
    );
  }
}
