// The element a page part scrolls within.

/** The nearest ancestor that scrolls vertically, or null for the page's own viewport. */
export function scroll_parent(element: Element): Element | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && node.scrollHeight > node.clientHeight) return node;
  }
  return null;
}
