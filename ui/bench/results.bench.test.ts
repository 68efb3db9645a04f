// The results panel and the approval dialog at workshop scale, through the loopback test host
// with the real core and worker program: a linear run of 5,000 bars and 2,000 lots, opened in
// the results panel's fixture view in Chromium. Prints how long the first page of cards, a page
// turn and the approval dialog's opening (every piece proposed a lot) take. Asserts nothing
// but that the views appeared.
//
// Run: cd ui && TREVAMORIX_BUILD_DIR=$PWD/../build npx vitest run --config bench/vitest.config.ts bench/results.bench.test.ts
import { rmSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { launch_browser, new_context } from '../tests/browser/harness/browser';
import { FIXTURES_DIR, HOST_AVAILABLE, TESTHOST_BINARY } from '../tests/browser/harness/fixtures';
import { BAR_SPEC, DriverSession, finished_run, linear_input, linear_settings, new_data_home } from '../tests/browser/harness/plans';
import { TestHost } from '../tests/browser/harness/testhost';

const BARS = 5_000;
const LOTS = 2_000;
const REPEATS = 5;
const JOB = '00000000-0000-4000-8000-000000000401';

/** 2,000 lots: every tenth one serves the planned bars (with room for all of them), the rest other stock. */
function lots(): object[] {
  const list: object[] = [];
  for (let index = 0; index < LOTS; index += 1) {
    const serving = index % 10 === 0;
    list.push({
      id: '',
      name: `Lot ${String(index).padStart(5, '0')}`,
      kind: '1d',
      material: serving ? BAR_SPEC.material : ['Aluminium', 'Steel', 'Brass'][index % 3],
      grade: serving ? BAR_SPEC.grade : `S${235 + (index % 4) * 40}`,
      profile: serving ? BAR_SPEC.profile : `${20 + (index % 9) * 10}x${20 + (index % 7) * 10}`,
      length: serving ? 6000 : 1000 + (index % 120) * 50,
      quantity: serving ? 30 : 1 + (index % 40),
      reserved: 0,
      location: `Rack ${1 + (index % 60)}`,
      isRemnant: false,
    });
  }
  return list;
}

function seed(): { home: string; task: string } {
  const home = new_data_home('results-bench');
  const answers = new DriverSession(home)
    .entity(JOB, 'job', 'Benchmark job')
    .request({ type: 'create_task', jobId: JOB, name: 'Posts', kind: '1d', settings: linear_settings() })
    .request({ type: 'import_stock', reason: 'Benchmark', lots: lots() })
    .run() as { id: string }[];
  const task = answers[1]!.id;
  finished_run(home, task, linear_input([{ id: 'bar', label: 'Bar 6 m', length: 6000 }], [{ id: 'post', label: 'Post', length: 5000, quantity: BARS }]));
  return { home, task };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

describe.skipIf(!HOST_AVAILABLE)('results at workshop scale', () => {
  test('5,000 bars and 2,000 lots', async () => {
    const seeded = seed();
    const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR, env: { XDG_DATA_HOME: seeded.home } });
    const browser = await launch_browser();
    const figures = { firstCards: [] as number[], pageTurn: [] as number[], approval: [] as number[] };
    try {
      const context = await new_context(browser);
      const page = await context.newPage();
      await page.setViewportSize({ width: 1920, height: 1080 });
      for (let repeat = 0; repeat < REPEATS; repeat += 1) {
        let started = Date.now();
        await page.goto(host.page(`__fixtures/index.html?view=results&task=${seeded.task}`));
        await page.getByText(`${BARS.toLocaleString('en-US')} bars used`).waitFor({ timeout: 120000 });
        await page.locator('.stock-card').nth(39).waitFor({ timeout: 120000 });
        figures.firstCards.push(Date.now() - started);

        started = Date.now();
        await page.getByRole('button', { name: 'Next page' }).click();
        await page.getByRole('button', { name: 'Inspect Bar 41' }).waitFor({ timeout: 120000 });
        figures.pageTurn.push(Date.now() - started);

        started = Date.now();
        await page.getByRole('button', { name: 'Approve for production' }).click();
        const dialog = page.getByRole('dialog', { name: 'Reserve stock for production' });
        await dialog.getByText(`${BARS.toLocaleString('en-US')} of ${BARS.toLocaleString('en-US')} mapped`).waitFor({ timeout: 120000 });
        await dialog.locator('.approval-piece').nth(19).waitFor();
        figures.approval.push(Date.now() - started);
        expect(await dialog.getByRole('button', { name: 'Reserve & approve' }).isEnabled()).toBe(true);
      }
      await context.close();
    } finally {
      await browser.close();
      await host.stop();
      rmSync(seeded.home, { recursive: true, force: true });
    }
    console.log(
      [
        `results panel, ${BARS.toLocaleString('en-US')}-bar run, ${LOTS.toLocaleString('en-US')} lots (median of ${REPEATS}, ms):`,
        `  first page of 40 cards shown   ${median(figures.firstCards)}  (all: ${figures.firstCards.join(', ')})`,
        `  page turn to bars 41-80        ${median(figures.pageTurn)}  (all: ${figures.pageTurn.join(', ')})`,
        `  approval dialog, all proposed  ${median(figures.approval)}  (all: ${figures.approval.join(', ')})`,
      ].join('\n'),
    );
  }, 900000);
});
