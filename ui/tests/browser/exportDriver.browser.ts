import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe } from 'vitest';
import { describe_with_python } from '../helpers/python';
import { DRIVER_BINARY, FIXTURES_DIR, HOST_AVAILABLE, TESTHOST_BINARY, expect, test } from './harness/fixtures';
import { run_driver } from './harness/seed';
import { TestHost } from './harness/testhost';

// One real linear run of 450 bars (one 900 mm part per 1000 mm bar), made once by the real core
// and worker program through the command driver; every test exports it from a copy of that data.

interface Seeded {
  dataHome: string;
  taskId: string;
  runId: string;
}

function seed_run(): Seeded {
  const dataHome = mkdtempSync(path.join(tmpdir(), 'trevamorix-export-seed-'));
  const request = (id: number, body: object) => ({ id, cmd: 'command', args: { request: body } });
  const [job] = run_driver(DRIVER_BINARY, dataHome, [
    request(1, { type: 'save_entity', entity: { id: '', kind: 'job', name: 'Hall 4', parentId: null, customerId: null, data: {}, updatedAt: '' } }),
  ]);
  const jobId = (job!.ok as { id: string }).id;
  const settings = {
    material: 'Steel',
    unit: 'mm',
    grade: 'S235',
    profile: 'Flat 50 × 5 mm',
    miterCuts: false,
    job: { jobNumber: 'J-450', jobName: 'Träger set', customer: '', revision: 'A', preparedBy: '', materialGrade: '', profile: '', notes: '' },
    options: { kerf: '3', trimStart: '0', trimEnd: '0', goal: 'minimize_waste', allowMixedStockLengths: true, scrapStrategy: 'material_only', reuseOffcuts: false, reusableOffcutThreshold: '500', solverMode: 'fast', timeLimitMs: 300 },
  };
  const [task] = run_driver(DRIVER_BINARY, dataHome, [request(1, { type: 'create_task', jobId, name: 'Frame A/2', kind: '1d', settings })]);
  const taskId = (task!.ok as { id: string }).id;
  const input = {
    unit: 'mm',
    material: 'Steel',
    stock: [{ id: 'S', label: '1 m flat', length: 1000, quantity: null, cost: null }],
    cuts: [{ id: 'P', label: 'Träger', length: 900, quantity: 450 }],
    options: { kerf: 3, trimStart: 0, trimEnd: 0, goal: 'minimize_waste', allowMixedStockLengths: true, scrapStrategy: 'material_only', reuseOffcuts: false, reusableOffcutThreshold: 500, solverMode: 'fast', timeLimitMs: 300 },
  };
  const answers = run_driver(DRIVER_BINARY, dataHome, [
    { id: 1, cmd: 'start_optimization', args: { taskId, revision: 0, input, onProgress: { __channel: 'p' } } },
  ]);
  const started = answers.find((line) => line.id === 1)!;
  if (!('ok' in started)) throw new Error(`the run did not start: ${JSON.stringify(started)}`);
  const runId = (started.ok as { id: string }).id;
  return { dataHome, taskId, runId };
}

let seeded: Seeded | null = null;

/** Runs a test against a host of its own on a copy of the seeded data, removed afterwards. */
async function with_run_host(body: (host: TestHost) => Promise<void>): Promise<void> {
  const dataHome = mkdtempSync(path.join(tmpdir(), 'trevamorix-export-'));
  cpSync(seeded!.dataHome, dataHome, { recursive: true });
  const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR, env: { XDG_DATA_HOME: dataHome } });
  try {
    await body(host);
  } finally {
    await host.stop();
    rmSync(dataHome, { recursive: true, force: true });
  }
}

async function open_view(host: TestHost, page: Page) {
  await page.goto(host.page(`__fixtures/index.html?view=export-run&taskId=${seeded!.taskId}&runId=${seeded!.runId}`));
  await page.getByRole('button', { name: 'Print' }).waitFor();
}

function log(page: Page) {
  return page.evaluate(
    () => (window as unknown as { fixture: { exportLog: { progress: string[]; workersStarted: number; workersTerminated: number; results: (string | null)[]; messages: string[] } } }).fixture.exportLog,
  );
}

async function export_as(page: Page, format: string) {
  await page.getByLabel('Export cutting plan').selectOption(format);
}

async function settled(page: Page) {
  await expect.poll(async () => (await log(page)).workersTerminated, { timeout: 20_000 }).toBe(1);
}

describe.skipIf(!HOST_AVAILABLE)('export driver on a stored run', () => {
  beforeAll(() => {
    seeded = seed_run();
    // The driver waits for the run before it exits; make sure it completed.
    const [run] = run_driver(DRIVER_BINARY, seeded.dataHome, [{ id: 1, cmd: 'command', args: { request: { type: 'run', runId: seeded.runId } } }]);
    expect((run!.ok as { status: string }).status).toBe('completed');
  }, 60_000);

  afterAll(() => {
    if (seeded) rmSync(seeded.dataHome, { recursive: true, force: true });
  });

  test('450 bars go to the worker as 200, 200 and 50, then one empty unplaced batch, and land as a PDF', async ({ page }) => {
    await with_run_host(async (host) => {
      const target = path.join(host.dataHome, 'plan.pdf');
      await host.dialogs({ save: [target] });
      await open_view(host, page);
      await export_as(page, 'pdf');
      await settled(page);

      const pages = (await host.requests('result_page')).map((r) => [r.unplaced, r.offset, r.limit, r.query, 'summaryOnly' in r]);
      expect(pages).toEqual([
        [false, 0, 200, '', false],
        [false, 200, 200, '', false],
        [false, 400, 200, '', false],
        [true, 0, 200, '', false],
      ]);
      const { progress, workersStarted, results, messages } = await log(page);
      expect(messages).toEqual(['start', 'batch placed 200', 'batch placed 200', 'batch placed 50', 'batch unplaced 0', 'finish']);
      expect(progress).toEqual([
        'Preparing layouts: 200 of 450…',
        'Preparing layouts: 400 of 450…',
        'Preparing layouts: 450 of 450…',
        'Preparing unplaced parts: 0 of 0…',
        'Rendering export…',
      ]);
      expect(workersStarted).toBe(1);
      expect(results).toEqual([target]);
      const save = (await host.calls()).find((call) => call.cmd === 'dialog.save');
      expect(save?.args).toEqual({ defaultPath: 'Frame-A-2.pdf', filters: [{ name: 'File', extensions: ['pdf'] }] });

      const info = execFileSync('/usr/bin/pdfinfo', [target], { encoding: 'utf8' });
      expect(Number(/Pages:\s+(\d+)/.exec(info)![1])).toBeGreaterThan(10);
      const text = execFileSync('/usr/bin/pdftotext', [target, '-'], { encoding: 'utf8' });
      expect(text).toContain('BAR 0450');
      expect(text).toContain('Träger');
      await expect.poll(() => page.getByRole('status').count()).toBe(0);
    });
  });

  test('print opens the written PDF; a cancelled save dialog writes and opens nothing', async ({ page }) => {
    await with_run_host(async (host) => {
      const target = path.join(host.dataHome, 'print.pdf');
      await host.dialogs({ save: [target, null] });
      await open_view(host, page);
      await page.getByRole('button', { name: 'Print' }).click();
      await expect.poll(async () => (await log(page)).results.length, { timeout: 20_000 }).toBe(1);
      await page.getByRole('button', { name: 'Print' }).click();
      await expect.poll(async () => (await log(page)).results, { timeout: 20_000 }).toEqual([target, null]);
      const opened = (await host.calls()).filter((call) => call.cmd.startsWith('opener.'));
      expect(opened.map((call) => [call.cmd, call.args])).toEqual([['opener.open_path', { path: target }]]);
      expect((await log(page)).workersTerminated).toBe(2);
      expect(await page.getByRole('alert').count()).toBe(0);
    });
  });

  test('a refused chunk leaves no file and shows the refusal', async ({ page }) => {
    await with_run_host(async (host) => {
      const target = path.join(host.dataHome, 'refused.xlsx');
      await host.dialogs({ save: [target] });
      await host.refuse({ cmd: 'command', type: 'write_export_chunk' }, 'No space left on device (os error 28)');
      await open_view(host, page);
      await export_as(page, 'xlsx');
      await settled(page);
      expect(await page.getByRole('alert').innerText()).toBe('Error: No space left on device (os error 28)');
      expect((await host.requests()).map((r) => r.type).filter((t) => t !== 'result_page' && t !== 'task' && t !== 'run')).toEqual([
        'begin_export',
        'write_export_chunk',
        'cancel_export',
      ]);
      expect(existsSync(target)).toBe(false);
      expect(readdirSync(host.dataHome).filter((name) => name.endsWith('.partial'))).toEqual([]);
    });
  });

  test('a refused result page mid-stream ends the worker and writes nothing', async ({ page }) => {
    await with_run_host(async (host) => {
      await host.refuse({ cmd: 'command', type: 'result_page', skip: 1 }, 'Database lock unavailable');
      await open_view(host, page);
      await export_as(page, 'csv');
      await settled(page);
      expect(await page.getByRole('alert').innerText()).toBe('Error: Database lock unavailable');
      expect((await host.requests('result_page')).map((r) => r.offset)).toEqual([0, 200]);
      expect(await host.requests('begin_export')).toEqual([]);
      expect((await host.calls()).some((call) => call.cmd === 'dialog.save')).toBe(false);
      const { progress, messages } = await log(page);
      expect(progress).toEqual(['Preparing layouts: 200 of 450…']);
      expect(messages).toEqual(['start', 'batch placed 200']);
      await expect.poll(() => page.getByRole('status').count()).toBe(0);
    });
  });

  test('a file name typed without an extension is written with the format\'s, and openpyxl opens it', async ({ page }) => {
    await with_run_host(async (host) => {
      const typed = path.join(host.dataHome, 'plan');
      await host.dialogs({ save: [typed] });
      await open_view(host, page);
      await export_as(page, 'xlsx');
      await settled(page);
      expect((await log(page)).results).toEqual([`${typed}.xlsx`]);
      expect(existsSync(typed)).toBe(false);
      const [workbook] = describe_with_python({ 'plan.xlsx': readFileSync(`${typed}.xlsx`) });
      expect(workbook!.sheets!.map((sheet) => sheet.title)).toContain('Cut sequence');
    });
  });

  test('the summary CSV of the stored run reaches the file intact', async ({ page }) => {
    await with_run_host(async (host) => {
      const target = path.join(host.dataHome, 'summary.csv');
      await host.dialogs({ save: [target] });
      await open_view(host, page);
      await export_as(page, 'csv');
      await settled(page);
      const text = readFileSync(target, 'utf8');
      expect(text.startsWith('section,metric,value\nsummary,stock_pieces_used,450\nsummary,total_cuts,450\n')).toBe(true);
      expect(text.split('\n').filter((line) => line.startsWith('plan,'))).toHaveLength(450);
    });
  });
});
