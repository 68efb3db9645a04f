// First paint of the pages' lists at workshop scale, through the loopback test host with the
// real core: each case seeds a database with the command driver, opens the page in Chromium
// and prints how long it takes from opening the section to the first painted frame holding
// the list's rows. Prints figures only; asserts nothing but that the rows appeared.
//
// Run: cd ui && TREVAMORIX_BUILD_DIR=$PWD/../build npx vitest run --config bench/vitest.config.ts bench/firstPaint.bench.test.ts
// (the test host and the fixtures come from a build: cmake --build build --target trevamorix-testhost)
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { launch_browser, new_context } from '../tests/browser/harness/browser';
import { DRIVER_BINARY, FIXTURES_DIR, HOST_AVAILABLE, TESTHOST_BINARY } from '../tests/browser/harness/fixtures';
import { run_driver } from '../tests/browser/harness/seed';
import { TestHost } from '../tests/browser/harness/testhost';

interface FirstPaintCase {
  name: string;
  /** Driver calls that seed the database: {"cmd": "command", "args": {"request": …}}. */
  seed: () => object[];
  /** The sidebar button that opens the page. */
  section: string;
  /** A row of the list; the clock stops at the first frame painted after one is there. */
  rowSelector: string;
}

const REPEATS = 7;

function lot(index: number) {
  return {
    id: '',
    name: `Bar ${String(index).padStart(6, '0')}`,
    kind: index % 5 === 0 ? '2d' : '1d',
    material: ['steel', 'Aluminium', 'wood'][index % 3],
    grade: `S${235 + (index % 4) * 40}`,
    profile: index % 5 === 0 ? '' : `${20 + (index % 9) * 10}x${20 + (index % 7) * 10}`,
    thickness: index % 5 === 0 ? 4 + (index % 8) : null,
    length: 1000 + (index % 120) * 50,
    width: index % 5 === 0 ? 1250 : null,
    quantity: 1 + (index % 40),
    reserved: 0,
    location: `Rack ${1 + (index % 60)}`,
    isRemnant: index % 11 === 0,
  };
}

/** 100,000 lots, imported 10,000 at a time (the most one import takes). */
function lots_seed(total: number): object[] {
  const calls: object[] = [];
  for (let start = 0; start < total; start += 10_000) {
    const lots: object[] = [];
    for (let index = start; index < Math.min(total, start + 10_000); index += 1) lots.push(lot(index));
    calls.push({ id: calls.length + 1, cmd: 'command', args: { request: { type: 'import_stock', reason: 'Benchmark', lots } } });
  }
  return calls;
}

const CASES: FirstPaintCase[] = [
  { name: 'lots table at 100,000 lots', seed: () => lots_seed(100_000), section: 'Inventory', rowSelector: '.lot-table tbody tr' },
];

/** Milliseconds from the click on the section to the first frame painted with a row in it. */
async function first_paint(page: Page, section: string, rowSelector: string): Promise<number> {
  await page.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: 'Overview', exact: true }).click();
  await page.getByRole('heading', { name: 'Ready for your next project.' }).waitFor();
  const button = page.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: section, exact: true });
  await button.evaluate(
    (element, selector) => {
      const state = window as unknown as { __paint?: Promise<number> };
      state.__paint = new Promise<number>((resolve) => {
        const started = performance.now();
        const painted = () => requestAnimationFrame(() => resolve(performance.now() - started));
        const observer = new MutationObserver(() => {
          if (document.querySelector(selector)) {
            observer.disconnect();
            painted();
          }
        });
        observer.observe(document.body, { childList: true, subtree: true });
        (element as HTMLButtonElement).click();
      });
    },
    rowSelector,
  );
  return page.evaluate(() => (window as unknown as { __paint: Promise<number> }).__paint);
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

describe.skipIf(!HOST_AVAILABLE)('first paint', () => {
  for (const bench of CASES) {
    test(bench.name, async () => {
      const dataHome = await mkdtemp(path.join(tmpdir(), 'trevamorix-bench-'));
      const seeded = performance.now();
      const answers = run_driver(DRIVER_BINARY, dataHome, bench.seed());
      expect(answers.filter((answer) => 'err' in answer)).toEqual([]);
      const seedMs = performance.now() - seeded;
      const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR, env: { XDG_DATA_HOME: dataHome } });
      const browser = await launch_browser();
      try {
        const page = await (await new_context(browser)).newPage();
        await page.goto(host.page());
        await page.locator('.app').waitFor();
        const times: number[] = [];
        for (let repeat = 0; repeat < REPEATS; repeat += 1) times.push(await first_paint(page, bench.section, bench.rowSelector));
        const [first, ...warm] = times;
        console.log(
          `first paint, ${bench.name}: first ${first!.toFixed(1)} ms, median of the next ${warm.length} ` +
            `${median(warm).toFixed(1)} ms (min ${Math.min(...warm).toFixed(1)}, max ${Math.max(...warm).toFixed(1)}); ` +
            `seeding took ${(seedMs / 1000).toFixed(1)} s`,
        );
      } finally {
        await browser.close();
        await host.stop();
        await rm(dataHome, { recursive: true, force: true });
      }
    });
  }
});
