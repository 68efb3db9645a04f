// Figures for starting a run of a large task: building the solver input from a snapshot of
// 50,000 bar rows and of 2,000 sheet parts (in Node, and in the page's own worker with the
// snapshot read from the real core), and the "snapshot" request of 50,000 rows right after a
// save. Prints figures; asserts nothing.
// Needs the build (test host and fixture page) for the figures read in Chromium:
//   cd ui && TREVAMORIX_FIXTURES_OUT=$PWD/../build/ui-fixtures npx vite build --config tests/browser/fixtures/vite.config.ts
//   TREVAMORIX_BUILD_DIR=$PWD/../build npx vitest run --config bench/vitest.config.ts bench/solverInput.bench.test.ts
import { test } from 'vitest';
import { build_solver_input } from '../src/lib/solverInput/buildInput';
import { default_task_settings } from '../src/lib/task/settings';
import type { Task, TaskRow, TaskSnapshot } from '../src/records/types';
import { launch_browser, new_context } from '../tests/browser/harness/browser';
import { FIXTURES_DIR, HOST_AVAILABLE, TESTHOST_BINARY } from '../tests/browser/harness/fixtures';
import { save_entity } from '../tests/browser/harness/seed';
import { TestHost } from '../tests/browser/harness/testhost';

const MATERIALS = ['Steel', 'Alu', 'Stainless'];

function linear_rows(count: number): TaskRow[] {
  const rows: TaskRow[] = [];
  for (let i = 0; i < count; i += 1) {
    const id = `row-${i}`;
    const material = MATERIALS[i % MATERIALS.length]!;
    const data =
      i % 10 === 0
        ? { id, label: `Bar ${i}`, length: String(6000 + (i % 7) * 500), quantity: i % 20 === 0 ? '' : '40', cost: '12.5', material }
        : { id, label: `Piece ${i}`, length: String(300 + (i % 2400)), quantity: String(1 + (i % 6)), priority: i % 3 === 0 ? '2' : '', material };
    rows.push({ id, section: i % 10 === 0 ? 'stock' : 'parts', position: i, data });
  }
  return rows;
}

function outline(points: number, radius: number) {
  const outer = [];
  for (let k = 0; k < points; k += 1) {
    const a = (2 * Math.PI * k) / points;
    const r = k % 2 === 0 ? radius : radius * 0.7;
    outer.push({ x: radius + r * Math.cos(a), y: radius + r * Math.sin(a) });
  }
  return { outer, holes: [[{ x: radius - 5, y: radius - 5 }, { x: radius + 5, y: radius - 5 }, { x: radius + 5, y: radius + 5 }, { x: radius - 5, y: radius + 5 }]] };
}

function sheet_rows(parts: number, sheets: number): TaskRow[] {
  const rows: TaskRow[] = [];
  for (let i = 0; i < parts; i += 1) {
    const id = `part-${i}`;
    const shape = i % 5 === 0 ? 'circle' : 'rectangle';
    const imported = i % 4 === 1 ? { geometryMm: outline(48, 60 + (i % 40)), geometryHash: `g2d-${(i * 2654435761 >>> 0).toString(16)}` } : {};
    rows.push({
      id,
      section: 'parts',
      position: i,
      data: {
        id, name: `Part ${i}`, shape, width: 50 + (i % 300), height: 40 + (i % 200), diameter: 60 + (i % 90), quantity: 1 + (i % 4),
        materialCode: MATERIALS[i % 3], grade: 'S275', thickness: 2 + (i % 3), rotationRule: i % 7 === 0 ? 'fixed' : 'any', grainAxis: 'none', priority: i % 3, ...imported,
      },
    });
  }
  for (let i = 0; i < sheets; i += 1) {
    const id = `sheet-${i}`;
    rows.push({
      id,
      section: 'stock',
      position: i,
      data: { id, name: `Sheet ${i}`, width: 2500, height: 1250, quantity: i % 2 === 0 ? null : 20, materialCode: MATERIALS[i % 3], grade: 'S275', thickness: 2 + (i % 3), cost: 80, grainAxis: 'none', isRemnant: false },
    });
  }
  return rows;
}

function task(kind: '1d' | '2d'): Task {
  const settings = { ...default_task_settings(kind), jobName: 'Großauftrag Ørsted' } as unknown as Record<string, unknown>;
  return { id: 't', jobId: 'j', name: 'Bench', kind, revision: 1, status: 'draft', settings };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

const ms = (value: number) => `${value.toFixed(1)} ms`;

function time_build(snapshot: TaskSnapshot): { ms: number; bytes: number } {
  const times: number[] = [];
  let bytes = 0;
  for (let i = 0; i < 7; i += 1) {
    const start = performance.now();
    const answer = build_solver_input(snapshot);
    times.push(performance.now() - start);
    if ('error' in answer) throw new Error(answer.error);
    bytes = JSON.stringify(answer.input).length;
  }
  return { ms: median(times), bytes };
}

test('solver input in Node', () => {
  const linear = time_build({ task: task('1d'), rows: linear_rows(50_000) });
  console.log(`build of 50,000 bar rows (45,000 parts, 5,000 stock, 3 materials): median ${ms(linear.ms)} of 7, ${(linear.bytes / 1e6).toFixed(1)} MB of JSON`);
  const sheet = time_build({ task: task('2d'), rows: sheet_rows(2000, 30) });
  console.log(`build of 2,000 sheet parts and 30 sheets (a quarter imported 48-corner outlines with a hole, a fifth circles): median ${ms(sheet.ms)} of 7, ${(sheet.bytes / 1e6).toFixed(1)} MB of JSON`);
});

async function seed(host: TestHost, kind: '1d' | '2d', rows: TaskRow[]): Promise<{ taskId: string; revision: number }> {
  const job = await save_entity(host, { kind: 'job', name: 'Bench job' });
  const created = await host.request<Task>({ type: 'create_task', jobId: job.id, name: 'Bench', kind, settings: task(kind).settings });
  let revision = 0;
  for (let start = 0; start < rows.length; start += 5000) {
    revision = await host.request<number>({ type: 'patch_rows', taskId: created.id, revision, patch: { upserts: rows.slice(start, start + 5000), deletes: [], settings: null } });
  }
  return { taskId: created.id, revision };
}

test.skipIf(!HOST_AVAILABLE)('snapshot and worker build in Chromium against the real core', async () => {
  const browser = await launch_browser();
  const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR });
  const context = await new_context(browser);
  const page = await context.newPage();
  try {
    await page.goto(host.page('__fixtures/index.html'));
    await page.waitForFunction(() => 'fixture' in window);
    for (const [kind, rows, name] of [
      ['1d', linear_rows(50_000), '50,000 bar rows'],
      ['2d', sheet_rows(2000, 30), '2,000 sheet parts'],
    ] as const) {
      let { taskId, revision } = await seed(host, kind, rows);
      const snapshots: number[] = [];
      const builds: number[] = [];
      const inline: number[] = [];
      for (let i = 0; i < 5; i += 1) {
        // A save of one changed row, then the snapshot Optimize reads and the build in its worker.
        const changed = { ...rows[1]!, data: { ...rows[1]!.data, label: `Edited ${i}`, name: `Edited ${i}` } };
        revision = await host.request<number>({ type: 'patch_rows', taskId, revision, patch: { upserts: [changed], deletes: [], settings: null } });
        const [snapshotMs, buildMs, inlineMs] = await page.evaluate(async (id) => {
          type Fixture = {
            bridge: { send_request<T>(r: unknown): Promise<T> };
            build_in_worker(s: unknown): Promise<unknown>;
            build_solver_input(s: unknown): unknown;
          };
          const fixture = (window as unknown as { fixture: Fixture }).fixture;
          const t0 = performance.now();
          const snapshot = await fixture.bridge.send_request({ type: 'snapshot', taskId: id });
          const t1 = performance.now();
          const answer = (await fixture.build_in_worker(snapshot)) as { error?: string };
          if (answer.error) throw new Error(answer.error);
          const t2 = performance.now();
          fixture.build_solver_input(snapshot);
          return [t1 - t0, t2 - t1, performance.now() - t2];
        }, taskId);
        snapshots.push(snapshotMs);
        builds.push(buildMs);
        inline.push(inlineMs);
      }
      console.log(`${name}: "snapshot" after a save, request to parsed rows in the page: median ${ms(median(snapshots))} of 5; build in the normalize worker (posting the snapshot, building, answering): median ${ms(median(builds))} of 5 (the same build on the page's thread: ${ms(median(inline))})`);
    }
  } finally {
    await context.close();
    await host.stop();
    await browser.close();
  }
});
