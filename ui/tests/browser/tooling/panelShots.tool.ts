// Screenshots at 1280 × 800 and 1920 × 1080 of a task's workspace as the stock validation's
// panel and notes come: a new cut list before and after the first length typed brings them,
// then with the row's details open; and a cut list of 60 parts whose 40th quantity, typed in
// the middle of the grid's box, gives every row its note, with the panel there before and
// with the panel coming too. Writes PNGs to TREVAMORIX_SHOTS_DIR (or /tmp/trevamorix-shots).
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe, test } from 'vitest';
import type { TaskRow } from '../../../src/records/types';
import { HOST_AVAILABLE } from '../harness/fixtures';
import type { TestHost } from '../harness/testhost';
import { at_each_size, SHOTS_DIR as OUT } from './atEachSize';

/** The workspace of the seeded task, opened in the frame from the Jobs list. */
async function open_in_frame(page: Page, host: TestHost): Promise<void> {
  await page.goto(host.page());
  await page.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: 'Jobs', exact: true }).click();
  await page.getByRole('button', { name: /Gate frames/ }).first().click();
  await page.getByRole('button', { name: /Frames/ }).first().click();
  await page.getByRole('status', { name: 'Save status' }).waitFor();
  await page.waitForTimeout(1500);
}

function part(n: number, data: Record<string, unknown> = {}): TaskRow {
  const id = `p${n}`;
  return { id, section: 'parts', position: n, data: { id, label: `P${n}`, length: String(100 + n), quantity: '1', priority: '', ...data } };
}

describe.skipIf(!HOST_AVAILABLE)('panel shots', () => {
  test('new cut list', async () => {
    await at_each_size([{ id: 'p0', section: 'parts', position: 0, data: { id: 'p0', label: 'Post', length: '', quantity: '1', priority: '' } }], open_in_frame, async (page, width) => {
      const parts = page.getByRole('region', { name: 'Cut list' });
      await parts.getByLabel('Length (mm) of Post', { exact: true }).click();
      await page.screenshot({ path: path.join(OUT, `newlist-${width}-before.png`) });
      await page.keyboard.type('1250');
      await page.getByRole('region', { name: 'Stock validation' }).waitFor();
      await page.waitForTimeout(1500);
      await page.screenshot({ path: path.join(OUT, `newlist-${width}-after.png`) });
      await page.locator('main.content').evaluate((element) => element.scrollTo(0, 0));
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(OUT, `newlist-${width}-after-top.png`) });
      await parts.getByRole('button', { name: 'View issue' }).click();
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(OUT, `newlist-${width}-details.png`) });
    });
  });

  // Quantity 1000 of P40 is more than a stock of ten 6 m bars holds: every part row gets its note.
  for (const [name, first] of [
    ['panel-shown', { material: 'alu' }],
    ['panel-coming', {}],
  ] as const) {
    test(`60 parts, the 40th quantity typed, ${name}`, async () => {
      const bar: TaskRow = { id: 's1', section: 'stock', position: 1, data: { id: 's1', label: 'Bar', length: '6000', quantity: '10', cost: '' } };
      const rows = [...Array.from({ length: 60 }, (_, n) => part(n + 1, n === 0 ? first : {})), bar];
      await at_each_size(rows, open_in_frame, async (page, width) => {
        const cell = page.getByRole('region', { name: 'Cut list' }).getByLabel('Quantity of P40', { exact: true });
        await cell.evaluate((element) => {
          const box = element.closest<HTMLElement>('.grid-scroll')!;
          box.scrollIntoView({ block: 'center' });
          const row = element.closest('tr')!;
          box.scrollTop = row.offsetTop - (box.clientHeight - row.offsetHeight) / 2;
        });
        await cell.click();
        await page.keyboard.press('Control+A');
        await page.keyboard.type('100');
        await page.waitForTimeout(500);
        await page.screenshot({ path: path.join(OUT, `typed-${name}-${width}-before.png`) });
        await page.keyboard.type('0');
        await page.waitForTimeout(1500);
        await page.screenshot({ path: path.join(OUT, `typed-${name}-${width}-after.png`) });
      });
    });
  }
});
