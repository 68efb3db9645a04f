// @vitest-environment jsdom
import { act, useEffect, useRef, useState } from 'react';
import { describe, expect, test } from 'vitest';
import { WindowedSelect, next_enabled, type SelectEntry } from '../../src/widgets/WindowedSelect';
import { root_per_test } from '../helpers/reactRoot';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const mounted = root_per_test();
const escapes: string[] = [];

// Entry 0 stands for no choice; then "Lot 00001" … with every third lot taken.
const COUNT = 40_001;
const lot_entry = (index: number): SelectEntry =>
  index === 0
    ? { value: '', text: 'Choose physical stock…' }
    : { value: `lot-${index}`, text: `Lot ${String(index).padStart(5, '0')} · Steel`, disabled: index % 3 === 0 };

function Harness({ start, asked }: { start: number; asked: Set<number> }) {
  const [selected, setSelected] = useState(start);
  const around = useRef<HTMLDivElement>(null);
  // Stands for a dialog, which listens on its own element and closes on an Escape that reaches it.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') escapes.push(event.key);
    };
    const element = around.current!;
    element.addEventListener('keydown', onKey);
    return () => element.removeEventListener('keydown', onKey);
  }, []);
  return (
    <div ref={around}>
      <WindowedSelect
        label="Stock for piece-1"
        count={COUNT}
        selected={selected}
        entry={(index) => {
          asked.add(index);
          return lot_entry(index);
        }}
        onChange={(value) => setSelected(value === '' ? 0 : Number(value.slice(4)))}
      />
    </div>
  );
}

const box = () => mounted.host.querySelector<HTMLElement>('[role="combobox"]')!;
const list = () => mounted.host.querySelector<HTMLElement>('[role="listbox"]');
const options = () => [...mounted.host.querySelectorAll<HTMLElement>('[role="option"]')];
const press = (key: string, init: KeyboardEventInit = {}) =>
  act(async () => {
    box().dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
  });
const shown_text = () => box().textContent;

async function mount(start = 0): Promise<Set<number>> {
  const asked = new Set<number>();
  await act(async () => mounted.root.render(<Harness start={start} asked={asked} />));
  return asked;
}

describe('windowed selection box', () => {
  test('names itself, shows the chosen entry and draws only the entries in view of forty thousand', async () => {
    const asked = await mount(4);
    expect(box().getAttribute('aria-label')).toBe('Stock for piece-1');
    expect(box().getAttribute('aria-expanded')).toBe('false');
    expect(shown_text()).toBe('Lot 00004 · Steel');
    expect(asked.size).toBeLessThan(5);

    await press('End', { altKey: false });
    await press('ArrowDown', { altKey: true });
    expect(box().getAttribute('aria-expanded')).toBe('true');
    expect(list()!.getAttribute('aria-label')).toBe('Stock for piece-1');
    expect(options().length).toBeLessThan(30);
    expect(options().every((option) => option.getAttribute('aria-setsize') === String(COUNT))).toBe(true);
    expect(asked.size).toBeLessThan(60);
    // The chosen entry is in view, marked and active.
    const active = document.getElementById(box().getAttribute('aria-activedescendant')!)!;
    expect(active.textContent).toBe('Lot 40000 · Steel');
    expect(active.getAttribute('aria-selected')).toBe('true');
    expect(active.getAttribute('aria-posinset')).toBe('40001');
  });

  test('keys step past entries that cannot be chosen, open, choose and close as a native box does', async () => {
    await mount(1);
    // Closed: the arrows change the choice at once, skipping taken lots, and say so.
    await press('ArrowDown');
    expect(shown_text()).toBe('Lot 00002 · Steel');
    await press('ArrowDown');
    expect(shown_text()).toBe('Lot 00004 · Steel');
    expect(mounted.host.querySelector('[aria-live="polite"]')!.textContent).toBe('Lot 00004 · Steel');
    await press('ArrowUp');
    expect(shown_text()).toBe('Lot 00002 · Steel');
    await press('Home');
    expect(shown_text()).toBe('Choose physical stock…');
    await press('End');
    expect(shown_text()).toBe('Lot 40000 · Steel');

    // Open: the arrows move the active entry only; Enter chooses it.
    await press('Home');
    await press('Enter');
    expect(list()).not.toBeNull();
    await press('ArrowDown');
    await press('ArrowDown');
    await press('ArrowDown');
    expect(shown_text()).toBe('Choose physical stock…');
    expect(document.getElementById(box().getAttribute('aria-activedescendant')!)!.textContent).toBe('Lot 00004 · Steel');
    await press('PageDown');
    const paged = document.getElementById(box().getAttribute('aria-activedescendant')!)!;
    expect(Number(paged.getAttribute('aria-posinset'))).toBeGreaterThan(5);
    await press('Enter');
    expect(list()).toBeNull();
    expect(shown_text()).toBe(paged.textContent);

    // Escape closes the list without a change and does not reach the dialog around it.
    await press(' ');
    await press('End');
    await press('Escape');
    expect(list()).toBeNull();
    expect(shown_text()).toBe(paged.textContent);
    expect(escapes).toEqual([]);
    // With the list closed, Escape is the dialog's again.
    await press('Escape');
    expect(escapes).toEqual(['Escape']);
  });

  test('the pointer takes the active entry when it moves, not when entries come under a resting pointer', async () => {
    await mount(1);
    const active = () => document.getElementById(box().getAttribute('aria-activedescendant')!)!.textContent;
    const option = (lot: number) => options().find((entry) => entry.getAttribute('aria-posinset') === String(lot + 1))!;
    // What the browser sends to an entry under the pointer, whether the pointer or the entry moved.
    const pointer_at = (target: HTMLElement, x: number, y: number) =>
      act(async () => {
        for (const type of ['mouseover', 'mouseenter', 'mousemove']) {
          target.dispatchEvent(new MouseEvent(type, { bubbles: type !== 'mouseenter', clientX: x, clientY: y }));
        }
      });

    // Opened by a key: the pointer is first seen where it rests, and entries that move under it change nothing.
    await press('Enter');
    await pointer_at(option(4), 10, 100);
    expect(active()).toBe('Lot 00001 · Steel');
    await press('ArrowDown');
    await pointer_at(option(5), 10, 100);
    expect(active()).toBe('Lot 00002 · Steel');
    // A move takes the entry under the pointer, except one that cannot be chosen.
    await pointer_at(option(5), 11, 104);
    expect(active()).toBe('Lot 00005 · Steel');
    await pointer_at(option(6), 11, 130);
    expect(active()).toBe('Lot 00005 · Steel');

    // Opened by a press: the press tells where the pointer is, so the first move away counts.
    await press('Escape');
    await act(async () => {
      box().dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: 40, clientY: 10 }));
    });
    expect(active()).toBe('Lot 00001 · Steel');
    await pointer_at(option(2), 40, 10);
    expect(active()).toBe('Lot 00001 · Steel');
    await pointer_at(option(2), 40, 12);
    expect(active()).toBe('Lot 00002 · Steel');
  });

  test('typed letters go to the next entry that starts with them, within the open list too', async () => {
    await mount(0);
    for (const key of 'lot 0001') await press(key);
    expect(shown_text()).toBe('Lot 00010 · Steel');
    await press('F4');
    for (const key of 'lot 3999') await press(key);
    // Lot 39990 is taken: the search moves on to the next that can be chosen.
    expect(document.getElementById(box().getAttribute('aria-activedescendant')!)!.textContent).toBe('Lot 39991 · Steel');
    await press('Enter');
    expect(shown_text()).toBe('Lot 39991 · Steel');
  });

  test('a disabled box cannot be focused, opened or changed', async () => {
    await act(async () =>
      mounted.root.render(
        <WindowedSelect label="Stock for piece-2" count={2} selected={0} entry={lot_entry} disabled onChange={() => {}} />,
      ),
    );
    expect(box().getAttribute('aria-disabled')).toBe('true');
    expect(box().tabIndex).toBe(-1);
    await act(async () => box().click());
    await press('ArrowDown');
    expect(list()).toBeNull();
    expect(shown_text()).toBe('Choose physical stock…');
  });

  test('the next entry that can be chosen, either way, or none', () => {
    expect(next_enabled(lot_entry, 7, 2, 1)).toBe(4);
    expect(next_enabled(lot_entry, 7, 4, -1)).toBe(2);
    expect(next_enabled(lot_entry, 7, 3, 1, true)).toBe(4);
    expect(next_enabled(lot_entry, 7, 6, -1, true)).toBe(5);
    expect(next_enabled(lot_entry, 4, 3, 1)).toBe(-1);
  });
});
