// Whether an element lies within a margin of the visible part of its scrolling container,
// so a long list of cards loads only the drawings a user can soon see.
import { useEffect, useState, type RefObject } from 'react';
import { scroll_parent } from '../../../widgets/scrollParent';

export function useNearView(ref: RefObject<Element | null>, marginPx: number): boolean {
  const [near, setNear] = useState(false);
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const observer = new IntersectionObserver(
      (entries) => {
        const last = entries[entries.length - 1];
        if (last) setNear(last.isIntersecting);
      },
      { root: scroll_parent(element), rootMargin: `${marginPx}px 0px` },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, marginPx]);
  return near;
}
