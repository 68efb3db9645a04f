// What the page's thread does after one keystroke in a 50,000-row task, for finding what a
// long task is: the keystroke, its save, the reads after it and the validations. Three views:
//   default               a sampling profile (Chromium's profiler over CDP): each busy
//                         stretch of the thread over 40 ms with the functions that took it
//                         (KEYSTROKE_CALLEES=1 adds time with callees); best on a fixture
//                         page built with --minify false
//   KEYSTROKE_TASKS=1     the long tasks, each with the performance marks and measures made
//                         in it (a page built with marks added where one suspects the time)
//   KEYSTROKE_TRACE=1     a trace: each task over 40 ms with the events in it (script,
//                         style, layout, paint)
// KEYSTROKES=n sets the number of keystrokes (3). Prints figures only.
//
// Needs the build and the fixture page, as workspaceScale.bench.test.ts says; then
//   TREVAMORIX_BUILD_DIR=$PWD/../build npm run bench -- bench/keystrokeProfile.bench.test.ts
import { describe, test } from 'vitest';
import type { Browser, CDPSession, Page } from 'playwright-core';
import { launch_browser, new_context } from '../tests/browser/harness/browser';
import { FIXTURES_DIR, HOST_AVAILABLE, TESTHOST_BINARY } from '../tests/browser/harness/fixtures';
import { seed_task, workspace_url } from '../tests/browser/harness/tasks';
import { TestHost } from '../tests/browser/harness/testhost';
import { frame_name, type Profile } from './cpuProfile';
import { spread_task_rows } from './workspace';

const ROWS = 50_000;
const KEYSTROKES = Number(process.env.KEYSTROKES ?? 3);
const FOLLOW_MS = 6_000;

const IDLE = new Set(['(idle)']);

interface Stretch {
  atMs: number;
  ms: number;
  self: [string, number][];
  total: [string, number][];
}

/** The stretches of samples that are not idle, longest first, with own and inclusive times per function. */
function busy_stretches(profile: Profile, least: number): Stretch[] {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parent = new Map<number, number>();
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const stretches: Stretch[] = [];
  let start = -1;
  let ms = 0;
  let at = 0;
  let startAt = 0;
  const close = (from: number, to: number) => {
    const self = new Map<string, number>();
    const total = new Map<string, number>();
    for (let i = from; i < to; i += 1) {
      const delta = (profile.timeDeltas[i + 1] ?? 0) / 1000;
      const leaf = byId.get(profile.samples[i]!)!;
      self.set(frame_name(leaf), (self.get(frame_name(leaf)) ?? 0) + delta);
      const seen = new Set<string>();
      for (let id: number | undefined = leaf.id; id !== undefined; id = parent.get(id)) {
        const name = frame_name(byId.get(id)!);
        if (seen.has(name)) continue;
        seen.add(name);
        total.set(name, (total.get(name) ?? 0) + delta);
      }
    }
    const top = (map: Map<string, number>, count: number) => [...map].sort((a, b) => b[1] - a[1]).slice(0, count);
    stretches.push({ atMs: startAt, ms, self: top(self, 10), total: top(total, 40) });
  };
  for (let i = 0; i <= profile.samples.length; i += 1) {
    const node = i < profile.samples.length ? byId.get(profile.samples[i]!)! : null;
    const idle = node === null || IDLE.has(node.callFrame.functionName);
    const delta = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    if (!idle) {
      if (start < 0) {
        start = i;
        ms = 0;
        startAt = at;
      }
      ms += delta;
    } else if (start >= 0) {
      if (ms >= least) close(start, i);
      start = -1;
    }
    at += delta;
  }
  return stretches.sort((a, b) => b.ms - a.ms);
}

async function profile_of(session: CDPSession, act: () => Promise<void>): Promise<Profile> {
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 200 });
  await session.send('Profiler.start');
  await act();
  const { profile } = (await session.send('Profiler.stop')) as unknown as { profile: Profile };
  return profile;
}

interface TraceEvent {
  name: string;
  ph: string;
  ts: number;
  dur?: number;
  tid: number;
  pid: number;
  args?: { name?: string; data?: Record<string, unknown> };
}

/** A trace of one keystroke: each task of the page's thread over 40 ms and the events in it, by name. */
async function trace_tasks(browser: Browser, page: Page, n: number): Promise<void> {
  await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'toplevel', 'v8', 'blink'] });
  await page.keyboard.type(String(n));
  await page.waitForTimeout(FOLLOW_MS);
  const events = (JSON.parse((await browser.stopTracing()).toString()) as { traceEvents: TraceEvent[] }).traceEvents;
  const main = events.find((event) => event.name === 'thread_name' && event.args?.name === 'CrRendererMain');
  if (!main) return;
  const own = events.filter((event) => event.pid === main.pid && event.tid === main.tid && event.ph === 'X' && event.dur !== undefined);
  const tasks = own.filter((event) => event.name === 'RunTask' || event.name === 'ThreadControllerImpl::RunTask');
  if (tasks.length === 0) return;
  const start = tasks[0]!.ts;
  for (const task of tasks.filter((event) => event.dur! > 40_000)) {
    const inside = own.filter((event) => event !== task && event.ts >= task.ts && event.ts + event.dur! <= task.ts + task.dur! && event.dur! > 2000);
    const byName = new Map<string, number>();
    for (const event of inside) {
      const data = event.args?.data ?? {};
      const detail = [data.functionName, data.type, data.url].filter((value) => value).map(String).join(' ');
      const key = `${event.name}${detail ? ` ${detail.slice(-80)}` : ''}`;
      byName.set(key, (byName.get(key) ?? 0) + event.dur! / 1000);
    }
    console.log(`  task of ${(task.dur! / 1000).toFixed(0)} ms at ${((task.ts - start) / 1000).toFixed(0)} ms:`);
    for (const [name, ms] of [...byName].sort((a, b) => b[1] - a[1]).slice(0, 12)) console.log(`    ${ms.toFixed(1).padStart(7)} ms  ${name}`);
  }
}

type Watched = Window & { longTasks: { start: number; duration: number }[] };

/**
 * The long tasks of the page's thread after one keystroke, each with the performance
 * measures and marks that fall in it: a build with marks in its code tells which task is which.
 */
async function tasks_of_keystroke(page: Page, n: number): Promise<void> {
  const since = await page.evaluate(() => {
    performance.clearMeasures();
    performance.clearMarks();
    return performance.now();
  });
  await page.keyboard.type(String(n));
  await page.waitForTimeout(FOLLOW_MS);
  const found = await page.evaluate((from) => {
    const tasks = (window as unknown as Watched).longTasks.filter((task) => task.start >= from);
    const entries = [...performance.getEntriesByType('measure'), ...performance.getEntriesByType('mark')];
    return tasks.map((task) => ({
      at: task.start - from,
      ms: task.duration,
      inside: entries
        .filter((entry) => entry.startTime >= task.start && entry.startTime <= task.start + task.duration)
        .map((entry) => `${entry.name}${entry.duration ? ` ${entry.duration.toFixed(0)} ms` : ''}`),
    }));
  }, since);
  console.log(`keystroke ${n + 1}: long tasks`);
  for (const task of found) console.log(`  ${task.ms.toFixed(0).padStart(5)} ms at ${task.at.toFixed(0).padStart(5)} ms: ${task.inside.join(', ')}`);
}

describe.skipIf(!HOST_AVAILABLE)('keystroke profile', () => {
  test('the tasks after a keystroke at 50,000 rows', async () => {
    const browser = await launch_browser();
    const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR });
    try {
      const taskId = await seed_task(host, '1d', spread_task_rows(ROWS));
      const context = await new_context(browser);
      const page = await context.newPage();
      await page.addInitScript(() => {
        const watched = window as unknown as Watched;
        watched.longTasks = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) watched.longTasks.push({ start: entry.startTime, duration: entry.duration });
        }).observe({ type: 'longtask', buffered: true });
      });
      await page.goto(workspace_url(host, taskId));
      await page.getByRole('status', { name: 'Save status' }).getByText('All changes saved').waitFor({ timeout: 300_000 });
      await page.getByRole('region', { name: 'Stock validation' }).waitFor({ timeout: 300_000 });
      await page.waitForTimeout(5000);
      const session = await context.newCDPSession(page);
      const cell = page.getByRole('region', { name: 'Cut list' }).getByLabel('Quantity of Part 2', { exact: true });
      for (let n = 0; n < KEYSTROKES; n += 1) {
        await cell.click();
        await page.keyboard.press('End');
        await page.waitForTimeout(1000);
        if (process.env.KEYSTROKE_TASKS) {
          await tasks_of_keystroke(page, n);
          continue;
        }
        if (process.env.KEYSTROKE_TRACE) {
          await trace_tasks(browser, page, n);
          continue;
        }
        const profile = await profile_of(session, async () => {
          await page.keyboard.type(String(n));
          await page.waitForTimeout(FOLLOW_MS);
        });
        console.log(`keystroke ${n + 1}: busy stretches of the page's thread over 40 ms, longest first`);
        for (const stretch of busy_stretches(profile, 40)) {
          console.log(`  ${stretch.ms.toFixed(0)} ms, from ${stretch.atMs.toFixed(0)} ms after the key; own time:`);
          for (const [name, ms] of stretch.self) console.log(`    ${ms.toFixed(1).padStart(7)} ms  ${name}`);
          if (process.env.KEYSTROKE_CALLEES) {
            console.log('   with callees:');
            for (const [name, ms] of stretch.total) console.log(`    ${ms.toFixed(1).padStart(7)} ms  ${name}`);
          }
        }
      }
      await context.close();
    } finally {
      await host.stop();
      await browser.close();
    }
  }, 1_800_000);
});
