import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'vitest';
import { launch_browser, new_context } from '../tests/browser/harness/browser';
import { DRIVER_BINARY, FIXTURES_DIR, HOST_AVAILABLE, TESTHOST_BINARY } from '../tests/browser/harness/fixtures';
import { run_driver } from '../tests/browser/harness/seed';
import { TestHost } from '../tests/browser/harness/testhost';

// First paint of the customer list among 10,000 customers, through the loopback test host
// with the real core: from the click on "Customers" (or on a page or search change) to the
// animation frame after the 24 cards and their pager are on screen.
// Run: cd ui && TREVAMORIX_BUILD_DIR=$PWD/../build npx vitest run --config bench/vitest.config.ts recordsFirstPaint

const CUSTOMERS = 10_000;
const ROUNDS = 7;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

function seed_names(count: number): string[] {
  return Array.from({ length: count }, (_, index) => `Customer ${String(index).padStart(5, '0')}`);
}

function seed_calls(count: number): object[] {
  const names = seed_names(count);
  return names.map((name, index) => ({
    id: index,
    cmd: 'command',
    args: {
      request: {
        type: 'save_entity',
        entity: {
          id: '',
          kind: 'customer',
          name,
          parentId: null,
          customerId: null,
          data: { notes: index % 3 === 0 ? 'Invoice monthly' : '', email: `buyer${index}@example.com`, phone: '' },
          updatedAt: '',
        },
      },
    },
  }));
}

test.skipIf(!HOST_AVAILABLE)(`first paint of the customer list at ${CUSTOMERS.toLocaleString('en-US')} customers`, async () => {
  const dataHome = await mkdtemp(path.join(tmpdir(), 'trevamorix-bench-records-'));
  const seeded = performance.now();
  // In batches, so the driver's answers stay within what one child's output may hold.
  const calls = seed_calls(CUSTOMERS);
  for (let start = 0; start < calls.length; start += 1000) run_driver(DRIVER_BINARY, dataHome, calls.slice(start, start + 1000));
  console.log(`seeded ${CUSTOMERS} customers through the driver in ${(performance.now() - seeded).toFixed(0)} ms`);

  const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR, env: { XDG_DATA_HOME: dataHome } });
  const browser = await launch_browser();
  try {
    const page = await (await new_context(browser, { width: 1280, height: 800 })).newPage();
    await page.goto(host.page());
    await page.locator('.app').waitFor();

    // Clicks `selector`'s element (or types into it) and waits for the list to settle on `expected`.
    const paint = (action: 'click' | 'type', selector: string, expected: string) =>
      page.evaluate(
        async ([kind, target, pager]) => {
          const settled = () =>
            document.querySelectorAll('.entity-card').length > 0 &&
            document.querySelector('.list-page .pager-text')?.textContent === pager &&
            document.querySelector('.list-page .busy') === null;
          const started = performance.now();
          const element = document.querySelector<HTMLElement>(target)!;
          if (kind === 'click') element.click();
          else {
            const input = element as HTMLInputElement;
            const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
            setter.call(input, `${input.value}9`);
            input.dispatchEvent(new Event('input', { bubbles: true }));
          }
          await new Promise<void>((resolve) => {
            const check = () => (settled() ? resolve() : requestAnimationFrame(check));
            requestAnimationFrame(check);
          });
          await new Promise((resolve) => requestAnimationFrame(resolve));
          return performance.now() - started;
        },
        [action, selector, expected] as const,
      );

    const open: number[] = [];
    const search: number[] = [];
    const names = seed_names(CUSTOMERS);
    const matching = names.filter((name) => name.includes('9')).length.toLocaleString('en-US');
    const total = CUSTOMERS.toLocaleString('en-US');
    for (let round = 0; round < ROUNDS; round += 1) {
      await page.click('button[aria-label="Trevamorix overview"]');
      await page.locator('.overview').waitFor();
      open.push(await paint('click', 'nav button[title="Customers"]', `1–24 of ${total}`));
      search.push(await paint('type', '.list-page input[type="search"]', `1–24 of ${matching}`));
    }
    const figures = (values: number[]) => values.map((value) => value.toFixed(1)).join(', ');
    console.log(
      `customer list first paint at ${total} customers (ms, median of ${ROUNDS}): ` +
        `open ${median(open).toFixed(1)}, one-keystroke search ${median(search).toFixed(1)}`,
    );
    console.log(`rounds: open ${figures(open)}; search ${figures(search)}`);
  } finally {
    await browser.close();
    await host.stop();
    await rm(dataHome, { recursive: true, force: true });
  }
});
