// A walk through Review at 1280 × 800 and 1920 × 1080, on a cut list of 3 rows and one of
// 50,000: edits left pending on two pages and a deletion above the reviewed row, then Review
// by the mouse and by the keyboard, each with a screenshot once the cell has been brought
// into view. Prints what each step found (the focused cell, the page shown, whether the cell
// is whole in its grid's box and the window, the pending rows kept) and writes PNGs to
// TREVAMORIX_SHOTS_DIR (or /tmp/trevamorix-shots).
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe, test } from 'vitest';
import type { TaskRow } from '../../../src/records/types';
import { HOST_AVAILABLE } from '../harness/fixtures';
import { workspace_url } from '../harness/tasks';
import type { TestHost } from '../harness/testhost';
import { at_each_size, SHOTS_DIR as OUT } from './atEachSize';

const HOLD_AUTOSAVE = 600_000;

function part(n: number, alu: ReadonlySet<number>): TaskRow {
  const id = `p${n}`;
  const material = alu.has(n) ? { material: 'alu' } : {};
  return { id, section: 'parts', position: n, data: { id, label: `P${n}`, length: String(100 + (n % 900)), quantity: '1', priority: '', ...material } };
}

const BAR: TaskRow = { id: 'bar', section: 'stock', position: 0, data: { id: 'bar', label: 'Bar', length: '6000', quantity: '', cost: '' } };

/** What the walk looks at after a step. */
const found = (page: Page) =>
  page.evaluate(() => {
    const active = document.activeElement as HTMLElement;
    const scroller = active.closest('.grid-scroll');
    const cell = active.getBoundingClientRect();
    const box = scroller?.getBoundingClientRect();
    const head = scroller?.querySelector('thead th')?.getBoundingClientRect();
    const pending = (window as unknown as { fixture: { editor: { state: { changes: Map<string, unknown> } } } }).fixture.editor.state.changes;
    return {
      focused: active.getAttribute('aria-label'),
      pager: active.closest('section')?.querySelector('.pager-text')?.textContent ?? null,
      inBox: box && head ? cell.top >= head.bottom - 0.5 && cell.bottom <= box.bottom + 0.5 : false,
      inWindow: cell.top >= 0 && cell.bottom <= window.innerHeight + 0.5,
      pending: [...pending.keys()].sort(),
    };
  });

async function review(page: Page, partName: string, by: 'mouse' | 'keyboard'): Promise<void> {
  const panel = page.getByRole('region', { name: 'Stock validation' });
  if ((await panel.locator('details').getAttribute('open')) === null) await panel.getByText('Review stock matching and capacity issues').click();
  const button = panel.locator('li', { hasText: `${partName} · ` }).getByRole('button', { name: 'Review part' });
  if (by === 'mouse') await button.click();
  else {
    await button.focus();
    await page.keyboard.press('Enter');
  }
  await page.waitForTimeout(1500);
}

async function walk(rows: number, steps: { edit: number[]; deleted: number[]; reviews: [number, 'mouse' | 'keyboard'][] }): Promise<void> {
  const alu = new Set(steps.reviews.map(([n]) => n));
  const seeded = [...Array.from({ length: rows }, (_, n) => part(n + 1, alu)), BAR];
  const open = async (page: Page, host: TestHost, taskId: string) => {
    await page.goto(workspace_url(host, taskId, HOLD_AUTOSAVE));
    await page.getByRole('status', { name: 'Save status' }).waitFor();
  };
  await at_each_size(seeded, open, async (page, width, height) => {
    const parts = page.getByRole('region', { name: 'Cut list' });
    await parts.getByLabel('Part name of P1', { exact: true }).waitFor();
    // Pending: deletions above a reviewed row, and a quantity typed on each page named.
    for (const n of steps.deleted) await parts.getByLabel(`Select P${n}`, { exact: true }).check();
    if (steps.deleted.length > 0) {
      await parts.getByRole('button', { name: 'Delete', exact: true }).click();
      await parts.getByLabel(`Select P${steps.deleted[0]}`, { exact: true }).waitFor({ state: 'detached' });
    }
    for (const n of steps.edit) {
      const pageOffset = Math.floor((n - 1) / 80) * 80;
      while (!(await parts.getByLabel(`Quantity of P${n}`, { exact: true }).count())) {
        await parts.getByRole('button', { name: pageOffset === 0 ? 'Previous page' : 'Next page' }).click();
        await page.waitForTimeout(400);
      }
      await parts.getByLabel(`Quantity of P${n}`, { exact: true }).click();
      await page.keyboard.press('End');
      await page.keyboard.type('2');
    }
    for (const [n, by] of steps.reviews) {
      await review(page, `P${n}`, by);
      console.log(`${rows} rows ${width}×${height} review P${n} by ${by}:`, JSON.stringify(await found(page)));
      await page.screenshot({ path: path.join(OUT, `review-${rows}-${width}-P${n}-${by}.png`) });
    }
  });
}

describe.skipIf(!HOST_AVAILABLE)('review walk', () => {
  test('3 rows', async () => {
    await walk(3, { edit: [1], deleted: [2], reviews: [[3, 'mouse'], [3, 'keyboard']] });
  });

  test('50,000 rows', async () => {
    await walk(50_000, {
      edit: [10, 100],
      deleted: [2, 5],
      reviews: [
        [49_990, 'mouse'],
        [78, 'keyboard'],
        [160, 'mouse'],
        [49_990, 'keyboard'],
      ],
    });
  });
});
