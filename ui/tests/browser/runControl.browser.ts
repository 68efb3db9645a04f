// Optimizing from the task workspace against the test host with the real core and worker
// program: starting, following by channel and by polls, stopping with the plan kept,
// cancelling, a start answered only after its run ended, and stored locks.
import type { Page } from 'playwright-core';
import { describe } from 'vitest';
import type { LockApply } from '../../src/lib/task/runControl';
import { example_rows } from '../../src/lib/task/rows';
import { default_task_settings } from '../../src/lib/task/settings';
import type { Run, Task, TaskRow } from '../../src/records/types';
import { HOST_AVAILABLE, eventually, expect, test } from './harness/fixtures';
import { save_status, seed_task, settle, workspace_url } from './harness/tasks';
import type { TestHost } from './harness/testhost';

type Json = Record<string, unknown>;

const TASK = { id: '', jobId: '', name: '', revision: 0, settings: null, status: 'draft' };

function sheet_settings(options: Json = {}): Json {
  const defaults = default_task_settings('2d');
  return { ...defaults, options: { ...defaults.options, ...options } };
}

function linear_settings(options: Json = {}): Json {
  const defaults = default_task_settings('1d');
  return { ...defaults, options: { ...defaults.options, ...options } };
}

async function open_workspace(page: Page, host: TestHost, taskId: string): Promise<void> {
  await page.goto(workspace_url(host, taskId));
  await settle(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
}

const optimize_button = (page: Page) => page.getByRole('button', { name: /^Optimize/ });
const runs_of = (host: TestHost, taskId: string) => host.request<Run[]>({ type: 'runs', taskId });

async function idle_again(page: Page, timeout = 60_000): Promise<void> {
  await eventually(async () => expect(await optimize_button(page).isVisible()).toBe(true), timeout);
}

function run_control(page: Page, script: string, arg?: unknown): Promise<unknown> {
  return page.evaluate(
    ([body, value]) => {
      const control = (window as unknown as { fixture: { runControl: unknown } }).fixture.runControl;
      return new Function('control', 'value', body)(control, value) as unknown;
    },
    [script, arg] as const,
  );
}

/** A bar task the exact search cannot close within a minute: no length bound proves its plan. */
function hard_linear_rows(): TaskRow[] {
  let seed = 11;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const rows: TaskRow[] = [{ id: 'bar', section: 'stock', position: 0, data: { id: 'bar', label: 'Bar', length: '6000', quantity: '', cost: '' } }];
  for (let i = 0; i < 90; i += 1) {
    const length = i < 45 ? 3001 + Math.round(random() * 900) : 1500 + Math.round(random() * 1400);
    rows.push({ id: `c${i}`, section: 'parts', position: i, data: { id: `c${i}`, label: `Piece ${i}`, length: String(length), quantity: '1', priority: '' } });
  }
  return rows;
}

/** Irregular parts free to turn: the search keeps improving for many seconds after its first layout. */
function long_search_rows(): TaskRow[] {
  const outline = (outer: number[][]) => ({ outer: outer.map(([x, y]) => ({ x, y })), holes: [] });
  const part = (id: string, name: string, width: number, height: number, outer: number[][]): TaskRow => ({
    id,
    section: 'parts',
    position: 0,
    data: { id, name, shape: 'rectangle', width, height, diameter: 0, quantity: 200, materialCode: 'Steel', grade: '', thickness: null, rotationRule: 'any', grainAxis: 'none', priority: 0, geometryMm: outline(outer) },
  });
  return [
    part('ell', 'Ell', 300, 220, [[0, 0], [300, 0], [300, 60], [60, 60], [60, 220], [0, 220]]),
    part('tri', 'Gusset', 260, 190, [[0, 0], [260, 0], [80, 190]]),
    { id: 'sheet', section: 'stock', position: 0, data: { id: 'sheet', name: '2500 × 1250 sheet', width: 2500, height: 1250, quantity: null, materialCode: 'Steel', grade: '', thickness: null, cost: null, grainAxis: 'none', isRemnant: false } },
  ];
}

type Layout = { sheets: Json[] };

/** The run's newest interim layout, or null once the run is no longer active. */
async function read_preview(host: TestHost, runId: string): Promise<Layout | null> {
  return ((await host.invoke('optimization_preview', { runId })) as { ok: Layout | null }).ok;
}

/** The run's newest interim layout once it has stayed the same for two seconds. */
async function steady_preview(host: TestHost, runId: string): Promise<Layout> {
  let last = await read_preview(host, runId);
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const now = await read_preview(host, runId);
    if (now !== null && JSON.stringify(now) === JSON.stringify(last)) return now;
    last = now;
  }
}

describe.skipIf(!HOST_AVAILABLE)('run control', () => {
  test('Optimize on the example bar task stores a run and shows the results', async ({ host, page }) => {
    const task = { ...TASK, kind: '1d' as const, settings: linear_settings() };
    const taskId = await seed_task(host, '1d', example_rows(task), linear_settings({ timeLimitMs: 500 }));
    await open_workspace(page, host, taskId);
    expect(await page.getByText('Your cutting plan appears here after you optimize').isVisible()).toBe(true);
    await optimize_button(page).click();

    await idle_again(page);
    const [run] = await runs_of(host, taskId);
    expect(run?.status).toBe('completed');
    expect(await page.getByRole('button', { name: /Results/, pressed: true }).isVisible()).toBe(true);
    expect(await page.getByRole('heading', { name: 'Your cutting plan' }).isVisible()).toBe(true);
    expect(await page.getByText('Plan ready').isVisible()).toBe(true);
    expect(await page.getByText('Review material requirements to plan purchases, or approve the layout for production.').isVisible()).toBe(true);

    const [start] = (await host.calls()).filter((call) => call.cmd === 'start_optimization');
    const input = start!.args.input as { groupingVersion: number; cuts: unknown[]; stock: unknown[] };
    expect(start!.args.revision).toBe(1);
    expect([input.groupingVersion, input.cuts.length, input.stock.length]).toEqual([1, 4, 1]);
  });

  test('a refused build names every problem, and nothing starts', async ({ host, page }) => {
    const rows: TaskRow[] = [
      { id: 's', section: 'stock', position: 0, data: { id: 's', label: 'Bar', length: '0', quantity: '', cost: '' } },
      { id: 'p', section: 'parts', position: 0, data: { id: 'p', label: 'Rail', length: '100', quantity: '2.5', priority: '' } },
    ];
    const taskId = await seed_task(host, '1d', rows);
    await open_workspace(page, host, taskId);
    await optimize_button(page).click();
    await eventually(async () =>
      expect(await page.getByRole('alert').innerText()).toBe(
        'Error: Bar length must be positive.\nRail quantity must be a positive whole number.',
      ),
    );
    expect((await host.calls()).some((call) => call.cmd === 'start_optimization')).toBe(false);
    expect(await optimize_button(page).isEnabled()).toBe(true);
  });

  test('a sheet run shows live previews, is followed again after a reload, and stop-and-keep stores the newest', async ({ host, page }) => {
    const settings = sheet_settings({ quality: 'best_within_time', objective: 'reusable_remnants', timeLimitMs: 120_000 });
    const taskId = await seed_task(host, '2d', long_search_rows(), settings);
    await open_workspace(page, host, taskId);
    await optimize_button(page).click();

    await settle(async () => expect(await page.getByRole('heading', { name: 'Best validated layout so far' }).isVisible()).toBe(true));
    expect(await page.getByText('This preview is provisional. The search continues until the time limit or until you stop it.').isVisible()).toBe(true);
    const [run] = await runs_of(host, taskId);
    expect(run?.status).toBe('running');

    // Opened anew, the page has no progress channel: it follows the run by polling alone.
    await page.reload();
    await settle(async () => expect(await page.getByRole('button', { name: /^Stop and keep plan/ }).isEnabled()).toBe(true));
    const progress = page.getByRole('region', { name: 'Optimization progress' });
    expect(await progress.locator('.run-progress-line').textContent()).toBe(' · 0.0 s');
    await page.getByRole('button', { name: /Results/ }).click();
    await page.getByRole('button', { name: 'Inspect Sheet 1' }).click();
    const detail = page.getByRole('region', { name: 'Sheet detail' });
    expect(await detail.getByRole('heading').innerText()).toBe('Sheet 1 · 2500 × 1250 sheet');
    expect(await detail.locator('svg path title').first().textContent()).toMatch(/^(Ell|Gusset)$/);
    await detail.getByRole('button', { name: 'Close detail' }).click();
    expect(await detail.count()).toBe(0);

    // The search may still improve while the click travels: watch the newest layout until the run ends.
    let newest = await steady_preview(host, run!.id);
    await page.getByRole('button', { name: /^Stop and keep plan/ }).click();
    for (let layout = await read_preview(host, run!.id); layout !== null; layout = await read_preview(host, run!.id)) {
      newest = layout;
    }
    await idle_again(page);
    const [kept] = await runs_of(host, taskId);
    expect(kept?.status).toBe('completed');
    expect(kept?.metadata?.stoppedEarly).toBe(true);
    for (const sheet of newest.sheets) {
      const piece = await host.request<Json>({ type: 'result_piece', runId: run!.id, pieceId: sheet.sheetInstanceId });
      expect(piece.placements).toEqual(sheet.placements);
    }
  }, 120_000);

  test('Cancel run ends a bar run as cancelled', async ({ host, page }) => {
    const taskId = await seed_task(host, '1d', hard_linear_rows(), linear_settings({ timeLimitMs: 60_000 }));
    await open_workspace(page, host, taskId);
    await optimize_button(page).click();
    const cancel = page.getByRole('button', { name: /^Cancel run/ });
    await settle(async () => expect(await cancel.isVisible()).toBe(true));
    expect(await page.getByText('You can keep reviewing the job while optimization runs.').isVisible()).toBe(true);
    await cancel.click();
    await idle_again(page);
    expect((await runs_of(host, taskId))[0]?.status).toBe('cancelled');
  }, 90_000);

  test('a run whose end arrives before its start is answered ends once', async ({ host, page }) => {
    const task = { ...TASK, kind: '1d' as const, settings: linear_settings() };
    const taskId = await seed_task(host, '1d', example_rows(task), linear_settings({ solverMode: 'fast', timeLimitMs: 100 }));
    await open_workspace(page, host, taskId);
    await host.hold({ cmd: 'start_optimization', reply: true });
    await optimize_button(page).click();
    await settle(async () => expect((await host.state()).held).toBe(1));
    await settle(async () => expect((await runs_of(host, taskId))[0]?.status).toBe('completed'));
    // The final message reached the page and reloaded the runs before the start was answered.
    await settle(async () => expect(await page.getByText('Plan ready').count()).toBe(1));
    const reloadsBefore = (await host.requests('runs')).length;
    await host.release();

    await idle_again(page);
    await page.waitForTimeout(2500);
    expect(await optimize_button(page).isVisible()).toBe(true);
    expect(await host.requests('run')).toEqual([]);
    expect((await host.requests('runs')).length).toBe(reloadsBefore);
    expect(await page.getByRole('button', { name: /Results/, pressed: true }).isVisible()).toBe(true);
  }, 60_000);
});

// ---- locks -------------------------------------------------------------------------------

interface Placement extends Json {
  partDefinitionId: string;
  partInstanceId: string;
  partName: string;
  rotationDeg: number;
  locked: boolean;
  sheetInstanceId: string;
  x: number;
  y: number;
  outer: { x: number; y: number }[];
  holes: { x: number; y: number }[][];
  bounds: { minX: number; minY: number; maxX: number; maxY: number };
}

/** One part, 400 × 300, twice, on 1000 × 800 plates: a quick run with a known first layout. */
function plate_rows(width = 400): TaskRow[] {
  const part = { name: 'Plate', shape: 'rectangle', width, height: 300, diameter: 0, quantity: 2, materialCode: 'Steel', grade: '', thickness: null, rotationRule: 'fixed', grainAxis: 'none', priority: 0 };
  const sheet = { name: 'Plate stock', width: 1000, height: 800, quantity: null, materialCode: 'Steel', grade: '', thickness: null, cost: null, grainAxis: 'none', isRemnant: false };
  return [
    { id: 'part', section: 'parts', position: 0, data: { id: 'part', ...part } },
    { id: 'stock', section: 'stock', position: 0, data: { id: 'stock', ...sheet } },
  ];
}

async function placements_of(host: TestHost, runId: string): Promise<Placement[]> {
  const page = await host.request<{ items: Json[] }>({ type: 'result_page', runId, unplaced: false, query: '', offset: 0, limit: 50 });
  const out: Placement[] = [];
  for (const item of page.items) {
    const piece = await host.request<{ placements: Placement[] }>({ type: 'result_piece', runId, pieceId: item.sheetInstanceId ?? item.id });
    out.push(...piece.placements);
  }
  return out;
}

async function optimize_and_wait(page: Page, host: TestHost, taskId: string): Promise<Run> {
  const before = (await runs_of(host, taskId)).length;
  await optimize_button(page).click();
  await settle(async () => expect((await runs_of(host, taskId)).length).toBe(before + 1));
  await idle_again(page);
  return (await runs_of(host, taskId))[0]!;
}

function moved(placement: Placement, dx: number, dy: number): Placement {
  const shift = (p: { x: number; y: number }) => ({ x: p.x + dx, y: p.y + dy });
  const outer = placement.outer.map(shift);
  return {
    ...placement,
    x: placement.x + dx,
    y: placement.y + dy,
    outer,
    holes: placement.holes.map((ring) => ring.map(shift)),
    bounds: { minX: placement.bounds.minX + dx, minY: placement.bounds.minY + dy, maxX: placement.bounds.maxX + dx, maxY: placement.bounds.maxY + dy },
    locked: true,
    manuallyEdited: true,
  };
}

function settings_of(page: Page): Promise<Json> {
  return page.evaluate(() => (window as unknown as { fixture: { editor: { state: { task: { settings: Json } } } } }).fixture.editor.state.task.settings);
}

describe.skipIf(!HOST_AVAILABLE)('locked placements', () => {
  test('a part moved and applied is laid where it was put; a larger margin then drops it, named', async ({ host, page }) => {
    const taskId = await seed_task(host, '2d', plate_rows(), sheet_settings({ quality: 'fast', timeLimitMs: 1000 }));
    await open_workspace(page, host, taskId);
    const first = await optimize_and_wait(page, host, taskId);
    const [placement] = await placements_of(host, first.id);
    expect(placement).toMatchObject({ x: 5, y: 5 });

    const put = moved(placement!, 300, 200);
    const apply: LockApply = { sheetInstanceId: put.sheetInstanceId, entries: [{ sheetDefinitionId: 'stock', placement: put }] };
    await run_control(page, 'return control.optimize(value);', apply);
    await idle_again(page);
    const second = (await runs_of(host, taskId))[0]!;
    expect(second.status).toBe('completed');
    const laid = (await placements_of(host, second.id)).find((p) => p.partInstanceId === put.partInstanceId);
    expect(laid).toMatchObject({ x: 305, y: 205, outer: put.outer, locked: true, manuallyEdited: true });
    expect(((await settings_of(page)).lockedPlacements as Json[]).map((entry) => entry.placement)).toEqual([put]);

    // Locked 5 mm from the edge, then the margin grows: the lock goes and the run still completes.
    const atEdge = moved(placement!, 0, 0);
    await run_control(page, 'return control.optimize(value);', { sheetInstanceId: put.sheetInstanceId, entries: [{ sheetDefinitionId: 'stock', placement: atEdge }] });
    await idle_again(page);
    await page.getByRole('button', { name: /Parts & stock/ }).click();
    await page.getByLabel('Sheet edge margin (mm)').fill('20');
    const third = await optimize_and_wait(page, host, taskId);
    expect(third.status).toBe('completed');
    expect(await page.getByRole('status').filter({ hasText: 'Locked placements left out' }).innerText()).toBe(
      `Locked placements left out of this run, so the search places these parts freely: Plate (${atEdge.partInstanceId}) on ${atEdge.sheetInstanceId}: it no longer fits inside the sheet with the current edge margin.`,
    );
    const start = (await host.calls()).filter((call) => call.cmd === 'start_optimization').at(-1)!;
    expect((start.args.input as Json).lockedPlacements).toEqual([]);
  }, 90_000);

  test('a locked part that was resized is not laid in its old outline', async ({ host, page }) => {
    const taskId = await seed_task(host, '2d', plate_rows(), sheet_settings({ quality: 'fast', timeLimitMs: 1000 }));
    await open_workspace(page, host, taskId);
    const first = await optimize_and_wait(page, host, taskId);
    const [placement] = await placements_of(host, first.id);
    const locked = { ...placement!, locked: true };
    await page.evaluate(
      ([entry]) => {
        const editor = (window as unknown as { fixture: { editor: { state: { task: { settings: Json } }; changeSettings(s: Json): void } } }).fixture.editor;
        editor.changeSettings({ ...editor.state.task.settings, lockedPlacements: [entry] });
      },
      [{ sheetDefinitionId: 'stock', placement: locked }] as const,
    );
    const [part] = plate_rows();
    const wider = { ...part!, data: { ...part!.data, width: 450 } };
    await page.evaluate(
      ([before, after]) => (window as unknown as { fixture: { editor: { edit(e: unknown): void } } }).fixture.editor.edit([{ before, after }]),
      [part, wider] as const,
    );
    const second = await optimize_and_wait(page, host, taskId);
    expect(second.status).toBe('completed');
    const laid = (await placements_of(host, second.id)).find((p) => p.partInstanceId === locked.partInstanceId)!;
    expect(laid.bounds.maxX - laid.bounds.minX).toBe(450);
    expect(laid.locked).toBe(false);
    expect(await page.getByRole('status').filter({ hasText: 'Locked placements left out' }).innerText()).toContain(
      `Plate (${locked.partInstanceId}) on ${locked.sheetInstanceId}: the part has changed shape or size`,
    );
  }, 90_000);

  test('in a Turkish locale the material group is the host\'s lot key', async ({ host, browser }) => {
    const context = await browser.newContext({ locale: 'tr-TR', timezoneId: 'Europe/Istanbul', viewport: { width: 1440, height: 940 } });
    const page = await context.newPage();
    try {
      const rows = plate_rows().map((row) => ({ ...row, data: { ...row.data, materialCode: 'TITAN İNOX', grade: 'GRADE I', thickness: 1.5, quantity: row.section === 'parts' ? 1 : null } }));
      const taskId = await seed_task(host, '2d', rows, sheet_settings({ quality: 'fast', timeLimitMs: 500 }));
      await open_workspace(page, host, taskId);
      expect(await page.evaluate(() => [navigator.language, 'I'.toLocaleLowerCase('tr-TR')])).toEqual(['tr-TR', 'ı']);
      const run = await optimize_and_wait(page, host, taskId);
      const start = (await host.calls()).find((call) => call.cmd === 'start_optimization')!;
      const input = start.args.input as { parts: { materialGroup: string }[]; sheets: { materialGroup: string }[] };
      expect(input.parts[0]!.materialGroup).toBe('titan i\u0307nox::grade i::1.5');
      expect(input.sheets[0]!.materialGroup).toBe(input.parts[0]!.materialGroup);

      // The host takes the lot for the planned sheet only when its own key for the lot is the same text.
      const lot = await host.request<{ id: string }>({
        type: 'receive_stock',
        reason: 'Delivery',
        lot: { id: '', name: 'Titan plate', kind: '2d', material: 'TITAN İNOX', grade: 'GRADE I', profile: '', thickness: 1.5, length: 1000, width: 800, quantity: 1, reserved: 0, location: '', isRemnant: false },
      });
      const [piece] = (await host.request<{ items: Json[] }>({ type: 'result_page', runId: run.id, unplaced: false, query: '', offset: 0, limit: 10 })).items;
      await host.request({ type: 'approve_run', runId: run.id, allocations: [{ pieceId: piece!.sheetInstanceId ?? piece!.id, lotId: lot.id }] });
      expect((await runs_of(host, taskId))[0]?.status).toBe('approved');
    } finally {
      await context.close();
    }
  }, 60_000);
});

/** Approves a plate run with every planned sheet taken from one delivered lot. */
async function approve(host: TestHost, runId: string): Promise<void> {
  const lot = await host.request<{ id: string }>({
    type: 'receive_stock',
    reason: 'Delivery',
    lot: { id: '', name: 'Plate stock', kind: '2d', material: 'Steel', grade: '', profile: '', thickness: null, length: 1000, width: 800, quantity: 10, reserved: 0, location: '', isRemnant: false },
  });
  const pieces = await host.request<{ items: Json[] }>({ type: 'result_page', runId, unplaced: false, query: '', offset: 0, limit: 50 });
  const allocations = pieces.items.map((item) => ({ pieceId: item.sheetInstanceId ?? item.id, lotId: lot.id }));
  await host.request({ type: 'approve_run', runId, allocations });
}

describe.skipIf(!HOST_AVAILABLE)('a locked task', () => {
  test('"Revise uncut plan" reopens the task as a draft; "Replan remaining" opens the new task and leaves the old one superseded', async ({ host, page }) => {
    const taskId = await seed_task(host, '2d', plate_rows(), sheet_settings({ quality: 'fast', timeLimitMs: 1000 }));
    await open_workspace(page, host, taskId);
    await approve(host, (await optimize_and_wait(page, host, taskId)).id);
    await page.reload();
    await settle(async () => expect(await optimize_button(page).isDisabled()).toBe(true));
    expect(await page.getByText('This work is approved. Open Results to review the plan.').isVisible()).toBe(true);
    expect(await page.getByRole('button', { name: 'Undo' }).isDisabled()).toBe(true);

    await page.getByRole('button', { name: 'Revise uncut plan' }).click();
    await settle(async () => expect(await optimize_button(page).isEnabled()).toBe(true));
    expect((await host.request<Task>({ type: 'task', taskId })).status).toBe('draft');
    expect(await page.getByRole('button', { name: 'Replan remaining' }).count()).toBe(0);

    await approve(host, (await optimize_and_wait(page, host, taskId)).id);
    await page.reload();
    await page.getByRole('button', { name: 'Replan remaining' }).click();
    await settle(async () => expect(await optimize_button(page).isEnabled()).toBe(true));
    const opened = await page.evaluate(() => (window as unknown as { fixture: { editor: { taskId: string } } }).fixture.editor.taskId);
    expect(opened).not.toBe(taskId);
    expect((await host.request<Task>({ type: 'task', taskId: opened })).status).toBe('draft');
    expect((await host.request<Task>({ type: 'task', taskId })).status).toBe('superseded');
  }, 90_000);
});

