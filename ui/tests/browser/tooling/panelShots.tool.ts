// Screenshots at 1280 × 800 and 1920 × 1080 of a new cut list's workspace before and after the
// first length typed brings the stock validation panel and the row's notes, then with the
// row's details open. Writes PNGs to TREVAMORIX_SHOTS_DIR (or /tmp/trevamorix-shots).
import path from 'node:path';
import { mkdirSync } from 'node:fs';
import { describe, test } from 'vitest';
import { launch_browser, new_context } from '../harness/browser';
import { FIXTURES_DIR, HOST_AVAILABLE, TESTHOST_BINARY } from '../harness/fixtures';
import { seed_task } from '../harness/tasks';
import { TestHost } from '../harness/testhost';

const OUT = process.env.TREVAMORIX_SHOTS_DIR ?? '/tmp/trevamorix-shots';

describe.skipIf(!HOST_AVAILABLE)('panel shots', () => {
  test('new cut list', async () => {
    mkdirSync(OUT, { recursive: true });
    const browser = await launch_browser();
    try {
      for (const [width, height] of [[1280, 800], [1920, 1080]] as const) {
        const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR });
        try {
          await seed_task(host, '1d', [{ id: 'p0', section: 'parts', position: 0, data: { id: 'p0', label: 'Post', length: '', quantity: '1', priority: '' } }]);
          const context = await new_context(browser);
          try {
            const page = await context.newPage();
            await page.setViewportSize({ width, height });
            await page.goto(host.page());
            await page.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: 'Jobs', exact: true }).click();
            await page.getByRole('button', { name: /Gate frames/ }).first().click();
            await page.getByRole('button', { name: /Frames/ }).first().click();
            await page.getByRole('status', { name: 'Save status' }).waitFor();
            await page.waitForTimeout(1500);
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
          } finally {
            await context.close();
          }
        } finally {
          await host.stop();
        }
      }
    } finally {
      await browser.close();
    }
  });
});
