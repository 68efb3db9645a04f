// The elements a page part scrolls within.

function scrolls_vertically(element: Element): boolean {
  const overflow = getComputedStyle(element).overflowY;
  return overflow === 'auto' || overflow === 'scroll';
}

/** The nearest ancestor that scrolls vertically, or null for the page's own viewport. */
export function scroll_parent(element: Element): Element | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    if (scrolls_vertically(node) && node.scrollHeight > node.clientHeight) return node;
  }
  return null;
}

/**
 * Every ancestor that may scroll vertically, innermost first, then the page's own scrolling
 * element: a box whose content fits now may have to scroll once the content grows.
 */
export function scroll_boxes(element: Element): Element[] {
  const boxes: Element[] = [];
  for (let node = element.parentElement; node; node = node.parentElement) {
    if (scrolls_vertically(node)) boxes.push(node);
  }
  const page = document.scrollingElement;
  if (page && !boxes.includes(page)) boxes.push(page);
  return boxes;
}

/** Where the part of `box` in view begins, from the top of the page's view. */
export function view_top(box: Element): number {
  return box === document.scrollingElement ? 0 : box.getBoundingClientRect().top + box.clientTop;
}
