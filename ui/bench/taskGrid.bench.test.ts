// Figures for the row grid, the stock validation and the import dialog in Chromium against
// the loopback test host (real core, real SQLite, the page's own workers): validation of
// 2,000 rows in the page and of 50,000 in the worker, a page turn among 50,000 stored rows,
// and a 10,000-row CSV import from choosing the file to the stored rows. Prints figures;
// asserts nothing. Needs the build (test host and fixture page):
//   cd ui && TREVAMORIX_FIXTURES_OUT=$PWD/../build/ui-fixtures npx vite build --config tests/browser/fixtures/vite.config.ts
//   TREVAMORIX_BUILD_DIR=$PWD/../build npx vitest run --config bench/vitest.config.ts bench/taskGrid.bench.test.ts
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { test } from 'vitest';
import type { TaskSnapshot } from '../src/records/types';
import { launch_browser, new_context } from '../tests/browser/harness/browser';
import { FIXTURES_DIR, HOST_AVAILABLE, TESTHOST_BINARY } from '../tests/browser/harness/fixtures';
import { seed_task, workspace_url } from '../tests/browser/harness/tasks';
import { TestHost } from '../tests/browser/harness/testhost';
import { cut_list_page_turns, import_through_dialog, parts_csv, spread_task_rows as rows } from './workspace';

async function open(page: Page, host: TestHost, taskId: string): Promise<void> {
  await page.goto(workspace_url(host, taskId));
  await page.getByRole('status', { name: 'Save status' }).getByText('All changes saved').waitFor({ timeout: 120_000 });
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const ms = (value: number) => `${value.toFixed(1)} ms`;

type Validation = { inline(s: unknown): unknown[]; run(s: unknown): Promise<unknown[]> };

async function validation_figures(page: Page, snapshot: TaskSnapshot, label: string, inline: boolean): Promise<void> {
  const times = await page.evaluate(
    async ([input, useInline]) => {
      const validation = (window as unknown as { fixture: { stock_validation: Validation } }).fixture.stock_validation;
      const out: number[] = [];
      let issues = 0;
      for (let i = 0; i < 7; i += 1) {
        const started = performance.now();
        const found = useInline ? validation.inline(input) : await validation.run(input);
        out.push(performance.now() - started);
        issues = found.length;
      }
      return { out, issues };
    },
    [snapshot, inline] as const,
  );
  console.log(`${label}: median ${ms(median(times.out))}, fastest ${ms(Math.min(...times.out))} (${times.issues} issues)`);
}

test.skipIf(!HOST_AVAILABLE)('row grid, stock validation and import figures', async () => {
  const browser = await launch_browser();
  const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR });
  const dir = await mkdtemp(path.join(tmpdir(), 'trevamorix-bench-'));
  try {
    const page = await (await new_context(browser)).newPage();

    // Stock validation: 2,000 rows in the page, 50,000 in the worker (start, copy, check, answer).
    const small = await seed_task(host, '1d', rows(2000));
    const large = await seed_task(host, '1d', rows(50_000));
    await open(page, host, small);
    const smallSnapshot = await host.request<TaskSnapshot>({ type: 'snapshot', taskId: small });
    const largeSnapshot = await host.request<TaskSnapshot>({ type: 'snapshot', taskId: large });
    await validation_figures(page, smallSnapshot, 'validation of 2,000 rows in the page', true);
    await validation_figures(page, largeSnapshot, 'validation of 50,000 rows in the worker', false);

    // A page turn among 50,000 stored rows, once the opened workspace has settled (its
    // snapshot read and validated): from the click to the new page's first rows shown, and to all of them drawn.
    await open(page, host, large);
    const parts = page.getByRole('region', { name: 'Cut list' });
    await parts.locator('.pager-text').getByText('of 49,000').waitFor();
    await page.getByRole('region', { name: 'Stock validation' }).getByText('49,000 part rows need attention').waitFor({ timeout: 300_000 });
    const turns = await cut_list_page_turns(page, 15);
    const shown = turns.map((turn) => turn.shownMs);
    const whole = turns.map((turn) => turn.wholeMs);
    console.log(
      `page turn at 50,000 rows: median ${ms(median(shown))}, slowest ${ms(Math.max(...shown))};` +
        ` whole page drawn: median ${ms(median(whole))}, slowest ${ms(Math.max(...whole))} (15 turns)`,
    );

    // Import of a 10,000-row CSV: from the chosen file to the rows stored and the dialog closed.
    const csv = await parts_csv(dir, 10_000);
    const target = await seed_task(host, '1d');
    await open(page, host, target);
    const { readMs: read, savedMs: saved } = await import_through_dialog(page, host, csv, 10_000);
    const stored = await host.request<TaskSnapshot>({ type: 'snapshot', taskId: target });
    console.log(`import of a 10,000-row CSV: read and reviewed ${ms(read)}, saved in batches ${ms(saved)}, total ${ms(read + saved)} (${stored.rows.length} rows stored)`);
  } finally {
    await host.stop();
    await browser.close();
    await rm(dir, { recursive: true, force: true });
  }
});
