import { existsSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe } from 'vitest';
import { HOST_AVAILABLE, eventually, expect, test } from './harness/fixtures';
import {
  DriverSession,
  bar_lot,
  finished_run,
  linear_input,
  linear_settings,
  new_data_home,
  sheet_input,
  sheet_settings,
  with_seeded_host,
} from './harness/plans';
import { run_sql } from './harness/seed';
import { save_status, seed_task, settle, workspace_url } from './harness/tasks';
import { default_task_settings } from '../../src/lib/task/settings';
import type { Run, TaskRow } from '../../src/records/types';
import type { TestHost } from './harness/testhost';

// Plans of the real core and worker program, one task each:
// - Posts: 95 bars of one 5 m post each;
// - Rails: two 6 m bars for five 5 m rails, so three rails stay unplaced;
// - Mixed: posts of steel and rails of aluminium, a grouped result with two material groups;
// - Frames: three 6 m bars, served by lot "Bar B" of five;
// - Plates: one sheet with three parts.
const JOB = '00000000-0000-4000-8000-000000000301';
const ALU = { material: 'Aluminium', grade: '6060', profile: '30x30' };

let home = '';
const tasks: Record<string, string> = {};

function seed(): void {
  home = new_data_home('results-seed');
  const names = ['Posts', 'Rails', 'Mixed', 'Frames'];
  const session = new DriverSession(home).entity(JOB, 'job', 'Results job');
  for (const name of names) session.request({ type: 'create_task', jobId: JOB, name, kind: '1d', settings: linear_settings() });
  session.request({ type: 'create_task', jobId: JOB, name: 'Plates', kind: '2d', settings: sheet_settings() });
  session.request(bar_lot('Bar B', 5));
  const answers = session.run() as { id: string }[];
  [...names, 'Plates'].forEach((name, index) => (tasks[name] = answers[index + 1]!.id));

  finished_run(home, tasks.Posts!, linear_input([{ id: 'bar', label: 'Bar 6 m', length: 6000 }], [{ id: 'post', label: 'Post', length: 5000, quantity: 95 }]));
  finished_run(
    home,
    tasks.Rails!,
    linear_input([{ id: 'bar', label: 'Bar 6 m', length: 6000, quantity: 2 }], [{ id: 'rail', label: 'Rail', length: 5000, quantity: 5 }]),
  );
  const mixed = linear_input([{ id: 'steel', label: 'Steel bar', length: 6000 }], [{ id: 'post', label: 'Post', length: 2000, quantity: 3 }]);
  mixed.stock.push({ cost: null, quantity: null, id: 'alu', label: 'Alu bar', length: 6000, materialSpec: ALU });
  mixed.cuts.push({ id: 'rail', label: 'Rail', length: 2500, quantity: 3, materialSpec: ALU });
  finished_run(home, tasks.Mixed!, mixed);
  finished_run(home, tasks.Frames!, linear_input([{ id: 'bar', label: 'Bar 6 m', length: 6000 }], [{ id: 'post', label: 'Post', length: 2500, quantity: 6 }]));
  finished_run(
    home,
    tasks.Plates!,
    sheet_input(
      [{ id: 'plate', name: 'Plate 1000', w: 1000, h: 500, quantity: 1 }],
      [
        { id: 'lid', name: 'Lid', w: 300, h: 200, quantity: 2 },
        { id: 'fin', name: 'Fin', w: 250, h: 150, quantity: 1 },
      ],
    ),
  );
}

beforeAll(() => {
  if (HOST_AVAILABLE) seed();
}, 120000);

afterAll(() => {
  if (home) rmSync(home, { recursive: true, force: true });
});

async function open_results(host: TestHost, page: Page, task: string) {
  await page.goto(host.page(`__fixtures/index.html?view=results&task=${tasks[task]}`));
  await page.getByRole('heading', { name: 'Your cutting plan' }).waitFor();
}

const cards = (page: Page) => page.locator('.stock-card');
const approve = (page: Page) => page.getByRole('button', { name: 'Approve for production' });

describe.skipIf(!HOST_AVAILABLE)('results panel', () => {
  test('95 bars page as 40, 40 and 15; cards load their piece only near the visible area', async ({ page }) => {
    await with_seeded_host(home, async (host) => {
      await page.setViewportSize({ width: 1280, height: 800 });
      await open_results(host, page, 'Posts');
      await page.getByText('95 bars used').waitFor();
      await eventually(async () => expect(await cards(page).count()).toBe(40));
      expect(await cards(page).first().getAttribute('aria-label')).toBe('Inspect Bar 1');

      // Only the cards within 200 px of the visible area ask for their piece. Figures and the
      // stock usage table load beside the cards and move them, so the check waits for the page
      // to settle and then compares the drawings held with where the cards are now: a card that
      // leaves the margin drops its drawing.
      await eventually(async () => expect((await host.requests('result_piece')).length).toBeGreaterThan(0));
      await page.getByText('Loading stock usage…').waitFor({ state: 'detached' });
      const first = await host.requests('result_piece');
      expect(first.length).toBeLessThan(40);
      await eventually(async () => {
        const boxes = await cards(page).evaluateAll((nodes) =>
          nodes.map((node) => {
            const rect = node.getBoundingClientRect();
            return { top: rect.top, bottom: rect.bottom, drawn: node.querySelector('.bar-thumbnail') !== null };
          }),
        );
        for (const box of boxes) {
          if (box.drawn) expect(box.top).toBeLessThan(800 + 200 + 1);
          if (box.bottom < 800) expect(box.drawn).toBe(true);
        }
      });
      const pieces = await host.request<{ items: { stockInstanceId: string }[] }>({
        type: 'result_page',
        runId: first[0]!.runId,
        unplaced: false,
        query: '',
        offset: 0,
        limit: 40,
        summaryOnly: true,
      });
      // Scrolling down brings the later cards near, and they ask then.
      await cards(page).nth(39).scrollIntoViewIfNeeded();
      await eventually(async () => expect((await host.requests('result_piece')).length).toBeGreaterThan(first.length));
      expect(new Set((await host.requests('result_piece')).map((request) => request.pieceId)).has(pieces.items[39]!.stockInstanceId)).toBe(true);

      const next = page.getByRole('button', { name: 'Next page' });
      await next.click();
      await eventually(async () => expect(await cards(page).first().getAttribute('aria-label')).toBe('Inspect Bar 41'));
      expect(await cards(page).count()).toBe(40);
      await next.click();
      await eventually(async () => expect(await cards(page).first().getAttribute('aria-label')).toBe('Inspect Bar 81'));
      expect(await cards(page).count()).toBe(15);
      await page.getByText('81–95 of 95').waitFor();
      const pages = (await host.requests('result_page')).map((request) => [request.offset, request.limit, request.summaryOnly]);
      expect(pages).toEqual(expect.arrayContaining([[0, 40, true], [40, 40, true], [80, 40, true]]));
    });
  });

  test('unplaced parts: the partial plan, the explanations and the search time limit before a stock shortage', async ({ page }) => {
    await with_seeded_host(home, async (host) => {
      // The stored search ran out of time on the first rail, although the input is also short of bars.
      run_sql(
        host,
        `UPDATE unplaced SET payload = json_set(payload, '$.reason', 'time_limit', '$.message', 'Time ran out.') WHERE position = (SELECT MIN(position) FROM unplaced WHERE run_id IN (SELECT id FROM runs WHERE task_id = '${tasks.Rails}'))`,
      );
      await open_results(host, page, 'Rails');
      await page.getByText('Partial plan', { exact: true }).waitFor();
      await page.getByText('3 pieces were not placed').waitFor();
      await page.getByRole('button', { name: 'Review unplaced parts' }).click();
      const table = page.locator('.unplaced-table');
      await table.waitFor();
      const rows = table.locator('tbody tr');
      await eventually(async () => expect(await rows.count()).toBe(3));
      const first = rows.nth(0);
      expect(await first.locator('td').nth(1).innerText()).toContain('Search time limit');
      expect(await first.locator('td').nth(2).innerText()).toContain(
        'Time ran out. Run again with more search time to check whether it can be placed.',
      );
      expect(await first.getByRole('button', { name: 'Review part fields' }).count()).toBe(0);
      const second = rows.nth(1);
      expect(await second.locator('td').nth(1).innerText()).not.toContain('Search time limit');
      expect(await second.locator('td').nth(1).innerText()).toContain('5000 mm');
      await second.getByRole('button', { name: 'Review part fields' }).click();
      const reviews = await page.evaluate(() => (window as unknown as { fixture: { resultsLog: { reviews: { explanation: { partId: string; fields: unknown[] }; stockSide: boolean }[] } } }).fixture.resultsLog.reviews);
      expect(reviews).toHaveLength(1);
      expect(reviews[0]!.explanation.partId).toBe('rail');
      expect(reviews[0]!.explanation.fields.length).toBeGreaterThan(0);
      expect(await page.getByRole('button', { name: 'Unplaced (3)' }).getAttribute('aria-pressed')).toBe('true');
    });
  });

  test('a grouped result heads each material group; unsaved edits make the result stale and close approval', async ({ page }) => {
    await with_seeded_host(home, async (host) => {
      await open_results(host, page, 'Mixed');
      const headings = page.locator('.material-heading');
      await eventually(async () => expect(await headings.allInnerTexts()).toEqual(['Steel / S235 / 40x40', 'Aluminium / 6060 / 30x30']));
      await eventually(async () => expect(await approve(page).isEnabled()).toBe(true));
      await page.evaluate(() => {
        const editor = (window as unknown as { fixture: { resultsLog: { editor: { changeSettings: (s: unknown) => void; state: { task: { settings: Record<string, unknown> } } } } } }).fixture.resultsLog.editor;
        editor.changeSettings({ ...editor.state.task.settings, grade: 'S355' });
      });
      await page.getByText('Parts or stock have changed. Select Optimize again to update this plan.').waitFor();
      await page.getByText('This is a saved result from an earlier input revision.').waitFor();
      expect(await approve(page).isDisabled()).toBe(true);
    });
  });

  test('approval through the panel reserves stock, which the stock usage then counts, and the approved run cannot be approved again', async ({ page }) => {
    await with_seeded_host(home, async (host) => {
      await open_results(host, page, 'Frames');
      const usage = page.getByRole('region', { name: 'Stock used in this plan' });
      const available = usage.locator('tbody tr').first().locator('td').nth(4);
      await eventually(async () => expect(await available.innerText()).toBe('5 bars'));
      await approve(page).click();
      const dialog = page.getByRole('dialog', { name: 'Reserve stock for production' });
      await dialog.getByText('3 of 3 mapped').waitFor();
      await dialog.getByRole('button', { name: 'Reserve & approve' }).click();
      await dialog.waitFor({ state: 'detached' });
      await eventually(async () => expect(await available.innerText()).toBe('2 bars'));
      await page.locator('.results-title').getByText('approved').waitFor();
      expect(await approve(page).isDisabled()).toBe(true);
    });
  });

  test('a dragged part stays under the pointer from the first move on, and no label text is selected', async ({ page }) => {
    await with_seeded_host(home, async (host) => {
      await page.setViewportSize({ width: 1280, height: 800 });
      await open_results(host, page, 'Plates');
      await eventually(async () => expect(await cards(page).count()).toBe(1));
      await page.getByRole('button', { name: 'Inspect Sheet 1' }).click();
      await page.locator('.sheet-footer').getByText('Layout geometry valid').waitFor();
      const fin = page.locator('.placement').filter({ has: page.locator('title:text-matches("^Fin ·")') });
      const lid = page.locator('.placement').filter({ has: page.locator('title:text-matches("^Lid ·")') }).first();
      const painted = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve(null))));
      const centre = async (part: typeof fin) => {
        const box = (await part.boundingBox())!;
        return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      };

      /** Drags the part through `points`, checking after every move that it moved exactly as the pointer did. */
      const drag = async (points: { x: number; y: number }[]) => {
        const start = points[0]!;
        expect(await page.evaluate(([x, y]) => document.elementFromPoint(x!, y!)?.getAttribute('data-part'), [start.x, start.y])).toBe(
          await fin.getAttribute('data-part'),
        );
        await page.mouse.move(start.x, start.y);
        await page.mouse.down();
        // Measured once the press has selected the part, whose wider outline widens its box.
        await painted();
        const before = (await fin.boundingBox())!;
        for (const point of points.slice(1)) {
          await page.mouse.move(point.x, point.y);
          await painted();
          const box = (await fin.boundingBox())!;
          expect(Math.abs(box.x - before.x - (point.x - start.x))).toBeLessThan(0.1);
          expect(Math.abs(box.y - before.y - (point.y - start.y))).toBeLessThan(0.1);
        }
        await page.mouse.up();
        expect(await page.evaluate(() => document.getSelection()?.toString() ?? '')).toBe('');
      };
      const line = (from: { x: number; y: number }, to: { x: number; y: number }, steps: number) =>
        Array.from({ length: steps }, (_, k) => ({ x: from.x + ((to.x - from.x) * (k + 1)) / steps, y: from.y + ((to.y - from.y) * (k + 1)) / steps }));

      // The first drag passes over another part's label and ends a little off where it began;
      // the second takes the part back.
      await page.locator('svg.sheet-canvas').scrollIntoViewIfNeeded();
      const start = await centre(fin);
      const over = await centre(lid);
      const end = { x: start.x + 24, y: start.y + 12 };
      await drag([start, ...line(start, over, 5), ...line(over, end, 5)]);
      await page.getByText('Drawing changes have not been saved. Apply & re-nest to validate them, or discard the edits.').waitFor();
      await drag([end, ...line(end, start, 4)]);
    });
  });

  test('a dirty sheet drawing locks the selection until it is discarded', async ({ page }) => {
    await with_seeded_host(home, async (host) => {
      await open_results(host, page, 'Plates');
      await eventually(async () => expect(await cards(page).count()).toBe(1));
      await cards(page).first().click();
      await page.locator('.sheet-footer').getByText('Layout geometry valid').waitFor();
      await page.locator('.placement').filter({ has: page.locator('title:text-matches("^Fin ·")') }).click();
      const x = page.getByLabel('X (mm)');
      await x.fill(String(Number(await x.inputValue()) + 1));
      await page.getByText('Drawing changes have not been saved. Apply & re-nest to validate them, or discard the edits.').waitFor();
      expect(await approve(page).isDisabled()).toBe(true);
      expect(await page.getByLabel('Saved optimization run').isDisabled()).toBe(true);
      expect(await page.getByRole('button', { name: 'All stock' }).isDisabled()).toBe(true);
      expect(await page.getByRole('button', { name: 'Print' }).isDisabled()).toBe(true);
      await page.getByPlaceholder('Search result details…').fill('Lid');
      await page.getByText('Apply or discard drawing changes before changing the result selection.').waitFor();
      expect(await page.getByPlaceholder('Search result details…').inputValue()).toBe('');

      await page.getByRole('button', { name: 'Apply & re-nest' }).click();
      const reruns = await page.evaluate(() => (window as unknown as { fixture: { resultsLog: { reruns: { sheetInstanceId: string; entries: unknown[] }[] } } }).fixture.resultsLog.reruns);
      expect(reruns).toHaveLength(1);
      expect(reruns[0]!.entries).toHaveLength(1);
      expect(reruns[0]!.sheetInstanceId).not.toBe('');

      await page.getByRole('button', { name: 'Discard drawing changes' }).click();
      await eventually(async () => expect(await approve(page).isEnabled()).toBe(true));
      expect(await page.getByRole('button', { name: 'All stock' }).isEnabled()).toBe(true);
    });
  });

  test('the export menu and Print write the run through the export driver; a refused write shows in the task banner', async ({ page }) => {
    await with_seeded_host(home, async (host) => {
      const csv = path.join(host.dataHome, 'rails.csv');
      const pdf = path.join(host.dataHome, 'rails.pdf');
      await host.dialogs({ save: [csv, pdf, path.join(host.dataHome, 'refused.xlsx')] });
      await open_results(host, page, 'Rails');
      const menu = page.getByLabel('Export cutting plan');
      expect(await menu.locator('option').allInnerTexts()).toEqual(['Export…', 'PDF', 'Piece labels PDF', 'CSV', 'XLSX', 'JSON']);
      await menu.selectOption('csv');
      await eventually(() => expect(existsSync(csv)).toBe(true), 30_000);
      expect(readFileSync(csv, 'utf8')).toContain('Rail');
      await eventually(async () => expect(await menu.isEnabled()).toBe(true), 30_000);

      await page.getByRole('button', { name: 'Print' }).click();
      await eventually(async () => {
        const opened = (await host.calls()).filter((call) => call.cmd === 'opener.open_path');
        expect(opened.map((call) => call.args)).toEqual([{ path: pdf }]);
      }, 30_000);
      const saves = (await host.calls()).filter((call) => call.cmd === 'dialog.save').map((call) => (call.args as { defaultPath: string }).defaultPath);
      expect(saves).toEqual(['Rails.csv', 'Rails.pdf']);

      await eventually(async () => expect(await menu.isEnabled()).toBe(true), 30_000);
      await host.refuse({ cmd: 'command', type: 'write_export_chunk' }, 'No space left on device');
      await menu.selectOption('xlsx');
      await page.getByRole('alert').filter({ hasText: 'No space left on device' }).waitFor({ timeout: 30_000 });
      expect(existsSync(path.join(host.dataHome, 'refused.xlsx'))).toBe(false);
    });
  });

  test('in the workspace, Apply & re-nest starts a run around the lock and its result replaces the edited drawing', async ({ host, page }) => {
    const part = { name: 'Plate', shape: 'rectangle', width: 400, height: 300, diameter: 0, quantity: 2, materialCode: 'Steel', grade: '', thickness: null, rotationRule: 'fixed', grainAxis: 'none', priority: 0 };
    const sheet = { name: 'Plate stock', width: 1000, height: 800, quantity: null, materialCode: 'Steel', grade: '', thickness: null, cost: null, grainAxis: 'none', isRemnant: false };
    const rows: TaskRow[] = [
      { id: 'part', section: 'parts', position: 0, data: { id: 'part', ...part } },
      { id: 'stock', section: 'stock', position: 0, data: { id: 'stock', ...sheet } },
    ];
    const defaults = default_task_settings('2d');
    const taskId = await seed_task(host, '2d', rows, { ...defaults, options: { ...defaults.options, quality: 'fast', timeLimitMs: 800 } });
    const runs = () => host.request<Run[]>({ type: 'runs', taskId });
    await page.goto(workspace_url(host, taskId));
    await settle(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
    await page.getByRole('button', { name: /^Optimize/ }).click();
    await settle(async () => expect((await runs())[0]?.status).toBe('completed'), 60_000);
    await settle(async () => expect(await cards(page).count()).toBe(1));
    await cards(page).first().click();
    await page.locator('.sheet-footer').getByText('Layout geometry valid').waitFor();
    await page.locator('.placement').first().click();
    // A part of fixed rotation cannot be turned.
    expect(await page.getByRole('button', { name: '90°' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Lock', exact: true }).click();
    await page.getByRole('button', { name: 'Discard drawing changes' }).waitFor();
    await page.getByRole('button', { name: 'Apply & re-nest' }).click();

    await settle(async () => {
      const list = await runs();
      expect([list.length, list[0]?.status]).toEqual([2, 'completed']);
    }, 60_000);
    const start = (await host.calls()).filter((call) => call.cmd === 'start_optimization').at(-1)!;
    const locks = (start.args.input as { lockedPlacements: { placement: { locked: boolean } }[] }).lockedPlacements;
    expect(locks.map((entry) => entry.placement.locked)).toEqual([true]);
    // The new run's pieces replace the edited one: the drawing is clean and the selection free again.
    await settle(async () => expect(await page.getByRole('button', { name: 'Discard drawing changes' }).count()).toBe(0));
    await settle(async () => expect(await page.getByLabel('Saved optimization run').locator('option').count()).toBe(2));
    await settle(async () => expect(await page.getByLabel('Saved optimization run').isEnabled()).toBe(true));
  }, 120_000);
});
