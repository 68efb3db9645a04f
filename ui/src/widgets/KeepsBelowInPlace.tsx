// A notice that comes, grows or goes above what the user is working at (the rows of a list
// being typed into) would move that work under the pointer and the eyes. This box makes
// room for it by scrolling instead: when its content changes height, the page scrolls by
// as much as the focused control below it moved, so that control stays where it was on the
// screen. With no control focused below, the rows shown stay put when the box itself is
// scrolled out of view; otherwise the content below moves, so a notice in view is seen
// to arrive.
import { Component, createRef, type ReactNode } from 'react';
import { scroll_parent } from './scrollParent';

interface Anchor {
  element: Element;
  top: number;
  /** The height of the box's content when the anchor was taken. */
  height: number;
}

function content_height(box: HTMLElement): number {
  let height = 0;
  for (const child of box.children) height += child.getBoundingClientRect().height;
  return height;
}

/**
 * The element whose place on the screen is kept: the focused one below the box, else the
 * one right after the box while the box's place is above the part of the page in view.
 */
function anchor_below(box: HTMLElement): Element | null {
  const focused = document.activeElement;
  if (focused instanceof Element && focused !== document.body && !box.contains(focused)) {
    if (box.compareDocumentPosition(focused) & Node.DOCUMENT_POSITION_FOLLOWING) return focused;
  }
  const next = box.nextElementSibling;
  if (next === null) return null;
  const scroller = scroll_parent(box) ?? document.scrollingElement;
  const viewTop = scroller === null || scroller === document.scrollingElement ? 0 : scroller.getBoundingClientRect().top;
  return next.getBoundingClientRect().top < viewTop ? next : null;
}

export interface KeepsBelowInPlaceProps {
  /** What the content is drawn from: the content can change height only when this changes. */
  watch: unknown;
  children: ReactNode;
}

export class KeepsBelowInPlace extends Component<KeepsBelowInPlaceProps> {
  private readonly box = createRef<HTMLDivElement>();
  private frame = 0;
  /** The anchor of the first update since the last frame: later ones have moved with it. */
  private pending: Anchor | null = null;

  getSnapshotBeforeUpdate(previous: KeepsBelowInPlaceProps): Anchor | null {
    if (previous.watch === this.props.watch) return null;
    const box = this.box.current;
    const element = box ? anchor_below(box) : null;
    if (!box || !element) return null;
    return { element, top: element.getBoundingClientRect().top, height: content_height(box) };
  }

  componentDidUpdate(_previous: KeepsBelowInPlaceProps, _state: unknown, anchor: Anchor | null): void {
    if (!anchor || this.pending) return;
    // Measured when the next frame lays the page out anyway, before it is painted: asking
    // here would lay it out once more, in the middle of the update.
    this.pending = anchor;
    this.frame = requestAnimationFrame(() => {
      this.pending = null;
      const box = this.box.current;
      if (!box || !anchor.element.isConnected || content_height(box) === anchor.height) return;
      const moved = anchor.element.getBoundingClientRect().top - anchor.top;
      const scroller = scroll_parent(box) ?? document.scrollingElement;
      if (moved !== 0 && scroller) scroller.scrollTop += moved;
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
