// The task workspace at workshop scale, in Chromium against the loopback test host with the
// real core: a 50,000-row CSV imported through the import dialog, the longest main-thread
// task after a keystroke in a 50,000-row task, the median grid page turn among those rows,
// the approval dialog's opening with 100,000 lots in the inventory (with the longest
// main-thread task from the click until the page is quiet again, also in the thread's CPU
// time, which the load of a shared machine does not stretch), and the longest task
// while its lot selectors are used when 40,000 of those lots match one piece. Prints figures
// and the machine's load; asserts nothing but that the views appeared.
//
// Needs the build (test host, command driver, kerfwork) and the fixture page:
//   cd ui && TREVAMORIX_FIXTURES_OUT=$PWD/../build/ui-fixtures npx vite build --config tests/browser/fixtures/vite.config.ts
//   TREVAMORIX_BUILD_DIR=$PWD/../build npm run bench -- bench/workspaceScale.bench.test.ts
// WORKSPACE_BENCH picks parts (import,typing,approval,selectors); APPROVAL_PROFILE=<path prefix>
// writes a CPU profile of each first approval opening and prints its costliest functions.
import { mkdtemp, rm } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import type { TaskSnapshot } from '../src/records/types';
import { launch_browser, new_context } from '../tests/browser/harness/browser';
import { FIXTURES_DIR, HOST_AVAILABLE, TESTHOST_BINARY } from '../tests/browser/harness/fixtures';
import { BAR_SPEC, DriverSession, finished_run, linear_input, linear_settings, new_data_home } from '../tests/browser/harness/plans';
import { seed_task, workspace_url } from '../tests/browser/harness/tasks';
import { TestHost } from '../tests/browser/harness/testhost';
import { start_cpu_profile } from './cpuProfile';
import { trace_page_thread, type ThreadFigures } from './pageThread';
import { cut_list_page_turns, import_through_dialog, parts_csv, spread_task_rows } from './workspace';

const ROWS = 50_000;
const LOTS = 100_000;
const BARS = 1_000;
const KEYSTROKES = 5;
/** The least time a keystroke is followed for. */
const WINDOW_MS = 10_000;
const TURNS = 15;
const OPENINGS = 3;

const grouped = (value: number) => value.toLocaleString('en-US');
const ms = (value: number) => `${value.toFixed(0)} ms`;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const largest = (values: number[]) => values.reduce((a, b) => Math.max(a, b), 0);
const load = () => loadavg().map((value) => value.toFixed(2)).join(', ');

async function open_workspace(page: Page, host: TestHost, taskId: string): Promise<void> {
  await page.goto(workspace_url(host, taskId));
  await page.getByRole('status', { name: 'Save status' }).getByText('All changes saved').waitFor({ timeout: 300_000 });
}

/** Keeps every long task of the page's thread, from its first script on, in `window.longTasks`. */
async function watch_long_tasks(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const w = window as unknown as { longTasks: { start: number; end: number; duration: number }[] };
    w.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        w.longTasks.push({ start: entry.startTime, end: entry.startTime + entry.duration, duration: entry.duration });
      }
    }).observe({ type: 'longtask', buffered: true });
  });
}

/** The longest task of the page's thread that started at or after `since` (page time). */
function longest_task_since(page: Page, since: number): Promise<number> {
  return page.evaluate(
    (from) =>
      (window as unknown as { longTasks: { start: number; duration: number }[] }).longTasks
        .filter((task) => task.start >= from)
        .reduce((a, task) => Math.max(a, task.duration), 0),
    since,
  );
}

/** Waits until the page's thread has had no long task for `quietMs`. */
async function quiet(page: Page, quietMs: number): Promise<void> {
  await page.waitForFunction(
    (gap) => {
      const w = window as unknown as { longTasks: { end: number }[] };
      const last = w.longTasks.at(-1)?.end ?? 0;
      return performance.now() - last > gap;
    },
    quietMs,
    { timeout: 300_000, polling: 100 },
  );
}

// ---- import ----------------------------------------------------------------------------

async function import_figures(browser: Browser, host: TestHost, dir: string): Promise<void> {
  const csv = await parts_csv(dir, ROWS);
  const taskId = await seed_task(host, '1d', spread_task_rows(50).filter((row) => row.section === 'stock'));
  const context = await new_context(browser);
  try {
    const page = await context.newPage();
    await open_workspace(page, host, taskId);
    const snapshotsBefore = (await host.requests('snapshot')).length;
    const { readMs: read, savedMs: saved } = await import_through_dialog(page, host, csv, ROWS);
    // The workspace reads the task again once the import has ended.
    await page.getByRole('region', { name: 'Cut list' }).locator('.pager-text').getByText(`of ${grouped(ROWS)}`).waitFor({ timeout: 300_000 });
    const reads = (await host.requests('snapshot')).length - snapshotsBefore;
    const stored = await host.request<TaskSnapshot>({ type: 'snapshot', taskId });
    console.log(
      `import of a ${grouped(ROWS)}-row CSV: read and reviewed in ${ms(read)}, saved in ${(saved / 1000).toFixed(1)} s` +
        ` (${grouped(stored.rows.length - 1)} rows stored, ${reads} task reads during and after the save) [load ${load()}]`,
    );
  } finally {
    await context.close();
  }
}

// ---- keystroke and page turn -------------------------------------------------------------

async function typing_and_paging_figures(browser: Browser, host: TestHost): Promise<void> {
  const taskId = await seed_task(host, '1d', spread_task_rows(ROWS));
  const context = await new_context(browser);
  try {
    const page = await context.newPage();
    await watch_long_tasks(page);
    await open_workspace(page, host, taskId);
    const parts = page.getByRole('region', { name: 'Cut list' });
    await parts.locator('.pager-text').getByText(`of ${grouped(ROWS - ROWS / 50)}`).waitFor({ timeout: 300_000 });
    await page.getByRole('region', { name: 'Stock validation' }).waitFor({ timeout: 300_000 });
    await quiet(page, 3000);

    // Each keystroke is followed through its save, the reads after it (the grids' pages, and
    // the whole task where the page asks for it) and the validations; the longest task of the
    // page's thread in that time counts.
    const longest: number[] = [];
    const cell = parts.getByLabel('Quantity of Part 2', { exact: true });
    const readsBefore = (await host.requests('snapshot')).length;
    for (let n = 0; n < KEYSTROKES; n += 1) {
      await cell.click();
      await page.keyboard.press('End');
      const typed = await page.evaluate(() => performance.now());
      await page.keyboard.type(String(n % 10));
      await page.getByRole('status', { name: 'Save status' }).getByText('All changes saved').waitFor({ timeout: 300_000 });
      // The validations and the reads after the save answer within seconds; the window
      // closes once they have had time to and the thread has been quiet since.
      await page.waitForFunction(([since, window]) => performance.now() - since > window, [typed, WINDOW_MS] as const, { timeout: 300_000, polling: 200 });
      await quiet(page, 3000);
      longest.push(await longest_task_since(page, typed));
    }
    const reads = (await host.requests('snapshot')).length - readsBefore;
    console.log(
      `longest main-thread task after a keystroke in a ${grouped(ROWS)}-row task: ${ms(largest(longest))}` +
        ` (per keystroke: ${longest.map(ms).join(', ')}; ${reads} reads of the whole task) [load ${load()}]`,
    );

    // A page turn: from the click to the first frame painted after the new page's first rows
    // are there, and after all of its rows are.
    const turns = await cut_list_page_turns(page, TURNS);
    const shown = turns.map((turn) => turn.shownMs);
    const whole = turns.map((turn) => turn.wholeMs);
    console.log(
      `grid page turn at ${grouped(ROWS)} rows: median ${ms(median(shown))}, slowest ${ms(largest(shown))};` +
        ` whole page drawn: median ${ms(median(whole))}, slowest ${ms(largest(whole))} (${TURNS} turns) [load ${load()}]`,
    );
  } finally {
    await context.close();
  }
}

// ---- approval ------------------------------------------------------------------------------

const JOB = '00000000-0000-4000-8000-000000000501';

/** 100,000 lots: `serving` of them serve the planned 6 m steel bars, the rest are other stock. */
function lot_batches(serving: number): object[][] {
  const every = Math.floor(LOTS / serving);
  const batches: object[][] = [];
  for (let start = 0; start < LOTS; start += 10_000) {
    const lots: object[] = [];
    for (let index = start; index < start + 10_000; index += 1) {
      const serves = index % every === 0 && index / every < serving;
      lots.push({
        id: '',
        name: `Lot ${String(index).padStart(6, '0')}`,
        kind: '1d',
        material: serves ? BAR_SPEC.material : ['Aluminium', 'Steel', 'Brass'][index % 3],
        grade: serves ? BAR_SPEC.grade : `S${235 + (index % 4) * 40}`,
        profile: serves ? BAR_SPEC.profile : `${20 + (index % 9) * 10}x${20 + (index % 7) * 10}`,
        length: serves ? 6000 : 1000 + (index % 120) * 50,
        quantity: serves ? Math.ceil((2 * BARS) / serving) : 1 + (index % 40),
        reserved: 0,
        location: `Rack ${1 + (index % 60)}`,
        isRemnant: false,
      });
    }
    batches.push(lots);
  }
  return batches;
}

type Watched = Window & { dialogPainted?: number; dialogClicked?: number };

/**
 * Times, in the page, the next approval dialog from the first click on the page to the first
 * frame painted with its first twenty pieces and `mapped`: what a user waits for, without
 * the time the test driver takes to notice it.
 */
async function watch_dialog_painted(page: Page, mapped: string): Promise<void> {
  await page.evaluate((text) => {
    const watched = window as Watched;
    delete watched.dialogPainted;
    let clicked = 0;
    document.addEventListener('pointerdown', () => (watched.dialogClicked = clicked ||= performance.now()), { capture: true, once: true });
    const observer = new MutationObserver(() => {
      const dialog = document.querySelector('.approval-dialog');
      if (!clicked || !dialog || dialog.querySelectorAll('.approval-piece').length < 20 || !dialog.textContent!.includes(text)) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => (watched.dialogPainted = performance.now() - clicked), 0));
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  }, mapped);
}

/** Hovers, focuses and steps each of the first `count` lot selectors of the open dialog. */
async function use_selectors(page: Page, count: number): Promise<void> {
  const dialog = page.getByRole('dialog', { name: 'Reserve stock for production' });
  for (let n = 0; n < count; n += 1) {
    const selector = dialog.locator('.approval-piece').nth(n).getByLabel(/^Stock for /);
    await selector.hover();
    await selector.focus();
    await page.keyboard.press('ArrowDown');
  }
}

/** Opens the list of the first lot selector, goes to its end and back by keys and letters, scrolls it and chooses. */
async function use_list(page: Page): Promise<void> {
  const dialog = page.getByRole('dialog', { name: 'Reserve stock for production' });
  const selector = dialog.locator('.approval-piece').first().getByLabel(/^Stock for /);
  await selector.focus();
  await page.keyboard.press('Alt+ArrowDown');
  await page.keyboard.press('End');
  await page.keyboard.press('PageUp');
  await page.keyboard.type('Lot 0500');
  await dialog.getByRole('listbox').hover();
  await page.mouse.wheel(0, 3000);
  await page.keyboard.press('Enter');
}

/** The longest main-thread task from `use` until the page has been quiet for two seconds. */
async function longest_while(page: Page, use: () => Promise<void>): Promise<number> {
  await quiet(page, 2000);
  const since = await page.evaluate(() => performance.now());
  await use();
  await quiet(page, 2000);
  return longest_task_since(page, since);
}

/**
 * The dialog's opening over 100,000 lots of which `serving` serve the planned bars; with
 * `selectors`, also the longest main-thread task from the first hover over a lot selector
 * until the page has been quiet again after three selectors were hovered, focused and used.
 */
async function approval_figures(browser: Browser, serving: number, selectors = 0): Promise<void> {
  const home = new_data_home('approval-bench');
  const session = new DriverSession(home)
    .entity(JOB, 'job', 'Benchmark job')
    .request({ type: 'create_task', jobId: JOB, name: 'Posts', kind: '1d', settings: linear_settings() });
  for (const lots of lot_batches(serving)) session.request({ type: 'import_stock', reason: 'Benchmark', lots });
  const task = (session.run() as { id: string }[])[1]!.id;
  finished_run(home, task, linear_input([{ id: 'bar', label: 'Bar 6 m', length: 6000 }], [{ id: 'post', label: 'Post', length: 5000, quantity: BARS }]));
  const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR, env: { XDG_DATA_HOME: home } });
  const context = await new_context(browser);
  const times: number[] = [];
  const inPage: number[] = [];
  const longest: number[] = [];
  const traced: ThreadFigures[] = [];
  let inUse = '';
  try {
    const page = await context.newPage();
    await watch_long_tasks(page);
    for (let n = 0; n < OPENINGS; n += 1) {
      await page.goto(host.page(`__fixtures/index.html?view=results&task=${task}`));
      await page.getByText(`${grouped(BARS)} bars used`).waitFor({ timeout: 300_000 });
      await watch_dialog_painted(page, `${grouped(BARS)} of ${grouped(BARS)} mapped`);
      // APPROVAL_PROFILE=<path prefix> profiles the first opening: the file for the DevTools, a summary printed.
      const profiling = n === 0 && process.env.APPROVAL_PROFILE ? await start_cpu_profile(page, `${process.env.APPROVAL_PROFILE}-${serving}.cpuprofile`) : null;
      const tracing = profiling ? null : await trace_page_thread(browser, page);
      const started = Date.now();
      await page.getByRole('button', { name: 'Approve for production' }).click();
      const dialog = page.getByRole('dialog', { name: 'Reserve stock for production' });
      await dialog.getByText(`${grouped(BARS)} of ${grouped(BARS)} mapped`).waitFor({ timeout: 300_000 });
      await dialog.locator('.approval-piece').nth(19).waitFor({ timeout: 300_000 });
      times.push(Date.now() - started);
      const painted = await page.waitForFunction(() => (window as Watched).dialogPainted, null, { timeout: 300_000 });
      inPage.push((await painted.jsonValue()) as number);
      // The page's thread is followed until it has been quiet for a while after the paint.
      await quiet(page, 2000);
      longest.push(await longest_task_since(page, await page.evaluate(() => (window as Watched).dialogClicked!)));
      if (tracing) traced.push(await tracing());
      if (profiling) console.log(`the first opening at ${grouped(serving)} matching lots, by self time:\n${(await profiling()).join('\n')}`);
      expect(await dialog.getByRole('button', { name: 'Reserve & approve' }).isEnabled()).toBe(true);
    }
    if (selectors > 0) {
      const search = page.getByRole('dialog').getByPlaceholder('Search inventory options…');
      const hovered = await longest_while(page, () => use_selectors(page, selectors));
      const listed = await longest_while(page, () => use_list(page));
      const searched = await longest_while(page, () => search.pressSequentially('rack 7'));
      inUse =
        `; longest main-thread task while ${selectors} lot selectors were hovered, focused and stepped: ${ms(hovered)},` +
        ` while a list was opened, paged, searched by letters and scrolled: ${ms(listed)},` +
        ` while a search text was typed: ${ms(searched)}`;
    }
  } finally {
    await context.close();
    await host.stop();
    await rm(home, { recursive: true, force: true });
  }
  console.log(
    `approval dialog open at ${grouped(LOTS)} lots, ${grouped(serving)} of them matching, ${grouped(BARS)} planned bars:` +
      ` median ${ms(median(times))} (all: ${times.map(ms).join(', ')}); in the page, from the click to the first` +
      ` paint of the full dialog: median ${ms(median(inPage))} (all: ${inPage.map(ms).join(', ')});` +
      ` longest main-thread task from the click on: ${ms(largest(longest))} (per opening: ${longest.map(ms).join(', ')});` +
      ` in the thread's CPU time, longest task ${traced.map((figures) => ms(figures.longestCpuMs)).join(', ')},` +
      ` busy ${traced.map((figures) => ms(figures.busyCpuMs)).join(', ')}${inUse} [load ${load()}]`,
  );
}

describe.skipIf(!HOST_AVAILABLE)('task workspace at workshop scale', () => {
  test('import, typing, page turns and approval', async () => {
    const browser = await launch_browser();
    const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR });
    const dir = await mkdtemp(path.join(tmpdir(), 'trevamorix-bench-'));
    try {
      console.log(`machine load at start: ${load()}`);
      const only = process.env.WORKSPACE_BENCH ?? 'import,typing,approval,selectors';
      if (only.includes('import')) await import_figures(browser, host, dir);
      if (only.includes('typing')) await typing_and_paging_figures(browser, host);
      if (only.includes('approval')) {
        await approval_figures(browser, 20);
        await approval_figures(browser, 2_000);
      }
      if (only.includes('selectors')) await approval_figures(browser, 40_000, 3);
    } finally {
      await host.stop();
      await browser.close();
      await rm(dir, { recursive: true, force: true });
    }
  }, 3_600_000);
});
