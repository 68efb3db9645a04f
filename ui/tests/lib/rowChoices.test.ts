import { describe, expect, test } from 'vitest';
import { clean_choice_list } from '../../src/lib/choices/inventoryChoices';
import { RowChoiceIndex } from '../../src/lib/choices/rowChoices';
import { overlay_pending } from '../../src/lib/task/overlay';
import type { TaskRow } from '../../src/records/types';
import { random_source } from '../helpers/randomLayouts';

const SPELLINGS = ['S235', 's235', ' S355 ', 'S355', '', '  ', 'Ünï', 'ÜNÏ', 'S275', null, 7];

/** What the grids offered before the index: the task's value, then every shown row's, cleaned. */
function counted_again(first: unknown, stored: TaskRow[], pending: Map<string, TaskRow | null>): string[] {
  const texts: string[] = typeof first === 'string' ? [first] : [];
  for (const row of overlay_pending(stored, pending)) if (typeof row.data.grade === 'string') texts.push(row.data.grade);
  return clean_choice_list(texts);
}

describe('grades offered by the grids', () => {
  test('counted once per read, with pending rows laid over, they match a full count of the shown rows', () => {
    const source = random_source(11);
    const random = (n: number) => Math.floor(source() * n);
    const row = (id: string): TaskRow => ({ id, section: 'parts', position: 0, data: { id, grade: SPELLINGS[random(SPELLINGS.length)] } });
    for (let round = 0; round < 300; round += 1) {
      const stored = Array.from({ length: random(25) }, (_, n) => row(`s${n}`));
      const index = new RowChoiceIndex(stored, 'grade');
      const first = SPELLINGS[random(SPELLINGS.length)];
      expect(index.values(first, new Map())).toEqual(counted_again(first, stored, new Map()));
      const pending = new Map<string, TaskRow | null>();
      for (let edits = random(8); edits > 0; edits -= 1) {
        const id = random(3) === 0 ? `new${random(5)}` : `s${random(Math.max(1, stored.length))}`;
        pending.set(id, random(4) === 0 ? null : row(id));
      }
      expect(index.values(first, pending)).toEqual(counted_again(first, stored, pending));
    }
  });
});
