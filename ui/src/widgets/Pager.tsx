import { ChevronLeft, ChevronRight } from 'lucide-react';
import { useLayoutEffect, useRef, type ReactNode } from 'react';
import { grouped } from '../lib/text/locale';

interface PagerProps {
  offset: number;
  total: number;
  size: number;
  onChange: (offset: number) => void;
  action?: ReactNode;
}

/** "49–50 of 50" for offset 48, size 24 and total 50; "0 records" when there is nothing. */
export function pager_text(offset: number, total: number, size: number): string {
  if (total === 0) return '0 records';
  return `${grouped(offset + 1)}–${grouped(Math.min(offset + size, total))} of ${grouped(total)}`;
}

export function Pager({ offset, total, size, onChange, action }: PagerProps) {
  const previous = useRef<HTMLButtonElement>(null);
  const next = useRef<HTMLButtonElement>(null);
  // A page turned from the keyboard to the first or last page disables the button that has
  // the focus: the other one takes it over instead of the page body. Which one had it is
  // noted before the change, since some engines drop the focus of a button as it is disabled.
  const focusedBefore = useRef<HTMLButtonElement | null>(null);
  const active = typeof document === 'undefined' ? null : document.activeElement;
  focusedBefore.current = active !== null && (active === previous.current || active === next.current) ? (active as HTMLButtonElement) : null;
  useLayoutEffect(() => {
    const had = focusedBefore.current;
    const now = document.activeElement;
    for (const [from, to] of [
      [next.current, previous.current],
      [previous.current, next.current],
    ]) {
      if (!from || from !== had || !from.disabled || !to || to.disabled) continue;
      if (now === from || now === null || now === document.body) to.focus();
    }
  });
  return (
    <div className="pager">
      <span className="pager-text">{pager_text(offset, total, size)}</span>
      {action ?? null}
      <button
        type="button"
        className="icon-button"
        ref={previous}
        aria-label="Previous page"
        title="Previous page"
        disabled={offset === 0}
        onClick={() => onChange(Math.max(0, offset - size))}
      >
        <ChevronLeft aria-hidden="true" size={16} />
      </button>
      <button
        type="button"
        className="icon-button"
        ref={next}
        aria-label="Next page"
        title="Next page"
        disabled={offset + size >= total}
        onClick={() => onChange(offset + size)}
      >
        <ChevronRight aria-hidden="true" size={16} />
      </button>
    </div>
  );
}
