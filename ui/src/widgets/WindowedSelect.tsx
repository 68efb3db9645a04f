// A selection box for lists too long to build at once. Closed, it shows the chosen entry;
// open, its list draws only the entries in view and asks for each one as it comes into view,
// so forty thousand entries cost what a dozen do. Keys follow a native selection box: the
// arrows, Home and End change the choice while it is closed; Alt+Down, F4, Enter or Space
// open the list, where the arrows, Page Up/Down, Home and End move and Enter or Space choose;
// typed letters go to the next entry that starts with them; Escape closes the list alone.
// As in a native list, the pointer takes the active entry only when it really moves: a list
// that opens or scrolls under a resting pointer keeps the entry the keys gave it.
import { ChevronDown } from 'lucide-react';
import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import './windowedSelect.css';

export interface SelectEntry {
  value: string;
  text: string;
  disabled?: boolean;
}

export interface WindowedSelectProps {
  /** The accessible name of the box and of its list. */
  label: string;
  /** How many entries the list has. */
  count: number;
  /** The entry at a position; asked only for the entries shown or searched. */
  entry: (index: number) => SelectEntry;
  /** The position of the chosen entry. */
  selected: number;
  disabled?: boolean;
  onChange: (value: string) => void;
}

export const ROW_HEIGHT = 30;
const VISIBLE_ROWS = 10;
const FEWEST_ROWS = 3;
const OVERSCAN = 4;
/** Letters typed within this time of each other make one search. */
const TYPE_AHEAD_MS = 1000;

/** The next position from `from` in direction `step` (inclusive when `inclusive`) whose entry can be chosen, or -1. */
export function next_enabled(
  entry: (index: number) => SelectEntry,
  count: number,
  from: number,
  step: 1 | -1,
  inclusive = false,
): number {
  for (let index = inclusive ? from : from + step; index >= 0 && index < count; index += step) {
    if (!entry(index).disabled) return index;
  }
  return -1;
}

/**
 * Where typing `typed` leads from `current`: the next choosable entry (wrapping round) whose
 * text starts with it. Repeating one letter steps through the entries that start with it.
 */
export function type_ahead(entry: (index: number) => SelectEntry, count: number, current: number, typed: string): number {
  const wanted = typed.toLocaleLowerCase();
  const repeated = [...wanted].every((letter) => letter === wanted[0]);
  const prefix = repeated ? wanted[0]! : wanted;
  // A longer search may stay on the entry it already matched; a repeated letter moves on.
  const start = repeated ? current + 1 : Math.max(current, 0);
  for (let k = 0; k < count; k += 1) {
    const index = (((start + k) % count) + count) % count;
    const candidate = entry(index);
    if (!candidate.disabled && candidate.text.toLocaleLowerCase().startsWith(prefix)) return index;
  }
  return -1;
}

interface PointerAt {
  x: number;
  y: number;
}

interface Placement {
  top: number;
  left: number;
  width: number;
  height: number;
}

/** Below the box when the list fits there (or has more room there than above), else above it. */
function place_list(box: DOMRect, count: number): Placement {
  const wanted = Math.min(count, VISIBLE_ROWS) * ROW_HEIGHT;
  const below = window.innerHeight - box.bottom - 8;
  const above = box.top - 8;
  const downwards = below >= wanted || below >= above;
  const room = Math.max(downwards ? below : above, FEWEST_ROWS * ROW_HEIGHT);
  const height = Math.min(wanted, Math.floor(room / ROW_HEIGHT) * ROW_HEIGHT);
  return { top: downwards ? box.bottom + 2 : box.top - 2 - height, left: box.left, width: box.width, height };
}

export function WindowedSelect({ label, count, entry, selected, disabled = false, onChange }: WindowedSelectProps) {
  const id = useId();
  const listId = `${id}-list`;
  const option_id = (index: number) => `${id}-option-${index}`;
  const boxRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const typed = useRef({ text: '', at: 0 });
  /** Where the pointer was last seen while the list was open (or when a press opened it); null when not known. */
  const pointer = useRef<PointerAt | null>(null);
  const [list, setList] = useState<Placement | null>(null);
  const [active, setActive] = useState(-1);
  const [scrollTop, setScrollTop] = useState(0);
  const [announced, setAnnounced] = useState('');
  const open = list !== null;
  const current = selected >= 0 && selected < count ? entry(selected) : null;

  const close = () => {
    setList(null);
    typed.current.text = '';
  };

  const choose = (index: number) => {
    const chosen = entry(index);
    if (chosen.disabled) return;
    if (index !== selected) {
      onChange(chosen.value);
      setAnnounced(chosen.text);
    }
  };

  const show = (pointerAt: PointerAt | null) => {
    if (disabled || !boxRef.current || count === 0) return;
    pointer.current = pointerAt;
    const start = selected >= 0 && selected < count ? selected : 0;
    const placement = place_list(boxRef.current.getBoundingClientRect(), count);
    setList(placement);
    setActive(start);
    typed.current.text = '';
    // The chosen entry opens in the middle of the list where the list allows.
    setScrollTop(Math.max(0, Math.min(start * ROW_HEIGHT - (placement.height - ROW_HEIGHT) / 2, count * ROW_HEIGHT - placement.height)));
  };

  // The list's scroll position follows the state, which the keys and the opening set.
  useLayoutEffect(() => {
    if (listRef.current && listRef.current.scrollTop !== scrollTop) listRef.current.scrollTop = scrollTop;
  }, [scrollTop, list]);

  // Like a native list, the open list grows wider than its box to show whole entries: as wide
  // as the widest entry drawn so far, within the window.
  useLayoutEffect(() => {
    const element = listRef.current;
    if (!element || !list) return;
    let widest = 0;
    for (const option of element.querySelectorAll<HTMLElement>('[role="option"]')) {
      if (option.scrollWidth > option.clientWidth) widest = Math.max(widest, option.scrollWidth);
    }
    if (widest === 0) return;
    // Widths are read in whole pixels: a little more keeps a rounded-down entry from its ellipsis.
    const border = element.offsetWidth - element.clientWidth + 2;
    const wanted = Math.min(widest + border, window.innerWidth - list.left - 8);
    if (wanted > list.width + 0.5) setList({ ...list, width: wanted });
  });

  // The open list lies over the page: it closes when the page under it scrolls or resizes,
  // or when a press lands outside it.
  useEffect(() => {
    if (!open) return;
    const onScroll = (event: Event) => {
      if (event.target !== listRef.current) close();
    };
    const onPress = (event: Event) => {
      if (!rootRef.current?.contains(event.target as Node)) close();
    };
    document.addEventListener('scroll', onScroll, true);
    document.addEventListener('pointerdown', onPress, true);
    window.addEventListener('resize', close);
    return () => {
      document.removeEventListener('scroll', onScroll, true);
      document.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('resize', close);
    };
  }, [open]);

  useEffect(() => {
    if (disabled) close();
  }, [disabled]);

  // Escape on an open list closes the list alone. A dialog around the box listens on its own
  // element, which the key reaches before the page's handlers, so it is stopped here, at the box.
  useEffect(() => {
    const box = boxRef.current;
    if (!open || !box) return;
    const onEscape = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      close();
    };
    box.addEventListener('keydown', onEscape);
    return () => box.removeEventListener('keydown', onEscape);
  }, [open]);

  const reveal = (index: number) => {
    setActive(index);
    if (!list) return;
    if (index * ROW_HEIGHT < scrollTop) setScrollTop(index * ROW_HEIGHT);
    else if ((index + 1) * ROW_HEIGHT > scrollTop + list.height) setScrollTop((index + 1) * ROW_HEIGHT - list.height);
  };

  /** The entry a typed letter leads to, or -1; letters typed close together make one search. */
  const typed_target = (letter: string, from: number): number => {
    const now = performance.now();
    const state = typed.current;
    state.text = now - state.at > TYPE_AHEAD_MS ? letter : state.text + letter;
    state.at = now;
    return type_ahead(entry, count, from, state.text);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (disabled) return;
    const { key } = event;
    const typing = typed.current.text !== '' && performance.now() - typed.current.at <= TYPE_AHEAD_MS;
    const letter = key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey && !(key === ' ' && !typing);
    const position = open ? active : selected;
    let target = -1;
    if (letter) {
      target = typed_target(key, position);
    } else if (key === 'Home' || key === 'End') {
      // The first or last entry that can be chosen, open or closed.
      target = key === 'Home' ? next_enabled(entry, count, -1, 1) : next_enabled(entry, count, count, -1);
    } else if (open) {
      const page = Math.max(1, Math.floor(list.height / ROW_HEIGHT) - 1);
      switch (key) {
        case 'ArrowDown':
        case 'ArrowUp':
          if (event.altKey) {
            choose(active);
            close();
            break;
          }
          target = next_enabled(entry, count, active, key === 'ArrowDown' ? 1 : -1);
          break;
        case 'PageDown':
          target = next_enabled(entry, count, Math.min(count - 1, active + page), 1, true);
          if (target < 0) target = next_enabled(entry, count, count, -1);
          break;
        case 'PageUp':
          target = next_enabled(entry, count, Math.max(0, active - page), -1, true);
          if (target < 0) target = next_enabled(entry, count, -1, 1);
          break;
        case 'Enter':
        case ' ':
        case 'F4':
          choose(active);
          close();
          break;
        case 'Tab':
          close();
          return;
        default:
          return;
      }
    } else {
      switch (key) {
        case 'ArrowDown':
        case 'ArrowUp':
          if (event.altKey) show(null);
          else target = next_enabled(entry, count, selected, key === 'ArrowDown' ? 1 : -1);
          break;
        case 'Enter':
        case ' ':
        case 'F4':
          show(null);
          break;
        default:
          return;
      }
    }
    event.preventDefault();
    if (target < 0) return;
    if (open) reveal(target);
    else choose(target);
  };

  let rows: number[] = [];
  if (list) {
    const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN);
    const last = Math.min(count - 1, Math.ceil((scrollTop + list.height) / ROW_HEIGHT) + OVERSCAN);
    rows = Array.from({ length: Math.max(0, last - first + 1) }, (_, k) => first + k);
  }
  // Enter and leave events also come when entries move under a resting pointer (the list
  // opening or scrolling), so only a change of the pointer's own position counts as a move.
  const onPointerMove = (event: MouseEvent<HTMLDivElement>, index: number, enabled: boolean) => {
    const at = { x: event.clientX, y: event.clientY };
    const last = pointer.current;
    pointer.current = at;
    if (!last || (last.x === at.x && last.y === at.y)) return;
    if (enabled && index !== active) setActive(index);
  };

  const activeShown = open && rows.length > 0 && active >= rows[0]! && active <= rows.at(-1)!;

  return (
    <div className="windowed-select" ref={rootRef}>
      <div
        ref={boxRef}
        className="windowed-select-box"
        role="combobox"
        tabIndex={disabled ? -1 : 0}
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={activeShown ? option_id(active) : undefined}
        aria-disabled={disabled || undefined}
        title={current?.text}
        onClick={(event) => (open ? close() : show({ x: event.clientX, y: event.clientY }))}
        onKeyDown={onKeyDown}
        onBlur={close}
      >
        <span className="windowed-select-text">{current?.text ?? ''}</span>
        <ChevronDown aria-hidden="true" size={16} />
      </div>
      {list ? (
        <div
          ref={listRef}
          id={listId}
          className="windowed-select-list"
          role="listbox"
          aria-label={label}
          style={{ top: list.top, left: list.left, width: list.width, height: list.height + 2 }}
          onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
          // The box keeps the focus while the list is used with the pointer.
          onMouseDown={(event) => event.preventDefault()}
        >
          <div role="presentation" className="windowed-select-track" style={{ height: count * ROW_HEIGHT }}>
            {rows.map((index) => {
              const shown = entry(index);
              const classes = ['windowed-select-option', index === active ? 'active' : '', shown.disabled ? 'disabled' : '']
                .filter(Boolean)
                .join(' ');
              return (
                <div
                  key={index}
                  id={option_id(index)}
                  className={classes}
                  role="option"
                  aria-selected={index === selected}
                  aria-disabled={shown.disabled || undefined}
                  aria-posinset={index + 1}
                  aria-setsize={count}
                  title={shown.text}
                  style={{ top: index * ROW_HEIGHT, height: ROW_HEIGHT }}
                  onMouseMove={(event) => onPointerMove(event, index, !shown.disabled)}
                  onClick={() => {
                    if (shown.disabled) return;
                    choose(index);
                    close();
                  }}
                >
                  {shown.text}
                </div>
              );
            })}
          </div>
        </div>
      ) : null}
      <span className="windowed-select-announcement" aria-live="polite">
        {announced}
      </span>
    </div>
  );
}
