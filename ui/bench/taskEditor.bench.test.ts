// Figures for the task editor in Chromium against the loopback test host (real core, real
// SQLite, the web view's own browser database): keystroke-to-saved latency with many
// rows pending, and a unit change of 50,000 rows. Prints figures; asserts nothing.
// Needs the build (test host and fixture page):
//   cd ui && TREVAMORIX_FIXTURES_OUT=$PWD/../build/ui-fixtures npx vite build --config tests/browser/fixtures/vite.config.ts
//   TREVAMORIX_BUILD_DIR=$PWD/../build npx vitest run --config bench/vitest.config.ts bench/taskEditor.bench.test.ts
import type { Page } from 'playwright-core';
import { test } from 'vitest';
import { default_task_settings } from '../src/lib/task/settings';
import type { Task, TaskRow } from '../src/records/types';
import { launch_browser, new_context } from '../tests/browser/harness/browser';
import { FIXTURES_DIR, HOST_AVAILABLE, TESTHOST_BINARY } from '../tests/browser/harness/fixtures';
import { save_entity } from '../tests/browser/harness/seed';
import { TestHost } from '../tests/browser/harness/testhost';

function rows(count: number, prefix: string): TaskRow[] {
  const out: TaskRow[] = [];
  for (let i = 0; i < count; i += 1) {
    const id = `${prefix}-${i}`;
    out.push({ id, section: i % 5 === 0 ? 'stock' : 'parts', position: i, data: { id, label: `Part ${i + 1}`, length: String(500 + (i % 900)), quantity: '2', priority: '' } });
  }
  return out;
}

async function seed(host: TestHost, stored: number): Promise<string> {
  const job = await save_entity(host, { kind: 'job', name: 'Bench job' });
  const task = await host.request<Task>({ type: 'create_task', jobId: job.id, name: 'Bench', kind: '1d', settings: default_task_settings('1d') });
  const all = rows(stored, 'stored');
  let revision = 0;
  for (let start = 0; start < all.length; start += 5000) {
    revision = await host.request<number>({
      type: 'patch_rows',
      taskId: task.id,
      revision,
      patch: { upserts: all.slice(start, start + 5000), deletes: [], settings: null },
    });
  }
  return task.id;
}

async function open(page: Page, host: TestHost, taskId: string): Promise<void> {
  await page.goto(host.page(`__fixtures/index.html?view=workspace&task=${taskId}`));
  await page.getByRole('status', { name: 'Save status' }).getByText('All changes saved').waitFor({ timeout: 120_000 });
  // Status transitions with their times, and the longest gap between 10 ms ticks of the page's thread.
  await page.evaluate(() => {
    const w = window as unknown as { fixture: { editor: { subscribe(l: () => void): void; state: { saveStatus: string } } }; marks: [string, number][]; stall: number };
    w.marks = [];
    w.fixture.editor.subscribe(() => {
      const status = w.fixture.editor.state.saveStatus;
      if (w.marks.at(-1)?.[0] !== status) w.marks.push([status, performance.now()]);
    });
    w.stall = 0;
    let last = performance.now();
    setInterval(() => {
      const now = performance.now();
      w.stall = Math.max(w.stall, now - last - 10);
      last = now;
    }, 10);
  });
}

type Marks = [string, number][];

async function wait_saved(page: Page, since: number): Promise<Marks> {
  await page.waitForFunction(
    (t) => {
      const marks = (window as unknown as { marks: [string, number][] }).marks;
      return marks.some(([status, at]) => status === 'All changes saved' && at > t);
    },
    since,
    { timeout: 300_000, polling: 20 },
  );
  return page.evaluate(() => (window as unknown as { marks: [string, number][] }).marks);
}

const ms = (value: number) => `${value.toFixed(0)} ms`;

test.skipIf(!HOST_AVAILABLE)('task editor figures', async () => {
  const browser = await launch_browser();
  try {
    console.log('keystroke to saved (autosave 600 ms after the last change, recovery draft written first)');
    for (const pending of [0, 10_000, 50_000]) {
      const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR });
      const context = await new_context(browser);
      const page = await context.newPage();
      try {
        const taskId = await seed(host, 0);
        await open(page, host, taskId);
        // The pending rows and one keystroke in the same quiet period: the save carries them all.
        const editMs = await page.evaluate((batch) => {
          const editor = (window as unknown as { fixture: { editor: { edit(e: unknown[]): void } } }).fixture.editor;
          const t = performance.now();
          editor.edit(batch.map((row) => ({ before: null, after: row })));
          return performance.now() - t;
        }, rows(pending, 'pending'));
        const field = page.getByRole('region', { name: 'Material defaults' }).getByLabel('Default material');
        await field.focus();
        const keystroke = await page.evaluate(() => performance.now());
        await page.keyboard.type('x');
        const marks = await wait_saved(page, keystroke);
        const saving = marks.find(([status, at]) => status === 'Saving…' && at > keystroke)?.[1] ?? Number.NaN;
        const saved = marks.find(([status, at]) => status === 'All changes saved' && at > keystroke)![1];
        const stall = await page.evaluate(() => (window as unknown as { stall: number }).stall);
        console.log(
          `  ${String(pending).padStart(6)} pending rows: keystroke to saved ${ms(saved - keystroke)}` +
            ` (patch sent after ${ms(saving - keystroke)}, patch and draft deletion ${ms(saved - saving)});` +
            ` recording the pending rows ${ms(editMs)}; longest stall of the page ${ms(stall)}`,
        );
      } finally {
        await context.close();
        await host.stop();
      }
    }

    console.log('unit change mm → inch of 50,000 stored rows');
    const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR });
    const context = await new_context(browser);
    const page = await context.newPage();
    try {
      const taskId = await seed(host, 50_000);
      await open(page, host, taskId);
      const start = await page.evaluate(() => performance.now());
      await page.getByLabel('Units').selectOption('inch');
      // A keystroke while the converted rows' recovery draft is being written.
      await page.waitForFunction(() => (window as unknown as { marks: [string, number][] }).marks.some(([s]) => s === 'Unsaved changes'), null, {
        timeout: 120_000,
        polling: 5,
      });
      const field = page.getByRole('region', { name: 'Material defaults' }).getByLabel('Default material');
      const typed = await field.evaluate(
        (input) =>
          new Promise<number>((resolve) => {
            const t = performance.now();
            input.addEventListener('input', () => requestAnimationFrame(() => resolve(performance.now() - t)), { once: true });
            (input as HTMLInputElement).focus();
            document.execCommand('insertText', false, 'y');
          }),
      );
      const marks = await wait_saved(page, start);
      const saved = marks.findLast(([status]) => status === 'All changes saved')![1];
      const stall = await page.evaluate(() => (window as unknown as { stall: number }).stall);
      const stored = await host.request<{ rows: TaskRow[] }>({ type: 'snapshot', taskId });
      const patches = await host.requests('patch_rows');
      console.log(
        `  converted and saved in ${ms(saved - start)}: ${patches.length} patch(es), first row ${String(stored.rows[0]?.data.length)};` +
          ` keystroke during the recovery write shown after ${ms(typed)}; longest stall of the page ${ms(stall)}`,
      );
      const undoStart = await page.evaluate(() => performance.now());
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: 'Undo' }).click();
      await page.getByRole('button', { name: 'Undo' }).click();
      await wait_saved(page, undoStart);
      await page.waitForFunction(() => !(window as unknown as { fixture: { editor: { state: { changes: Map<string, unknown> } } } }).fixture.editor.state.changes.size, null, { timeout: 300_000 });
      const undoneMarks = await page.evaluate(() => (window as unknown as { marks: [string, number][] }).marks);
      const undone = await host.request<{ task: Task; rows: TaskRow[] }>({ type: 'snapshot', taskId });
      console.log(
        `  two undo steps (the keystroke, then the whole unit change) saved in ${ms(undoneMarks.at(-1)![1] - undoStart)}:` +
          ` unit ${(undone.task.settings as { unit: string }).unit}, first row ${String(undone.rows[0]?.data.length)}`,
      );
    } finally {
      await context.close();
      await host.stop();
    }
  } finally {
    await browser.close();
  }
});
