import { rmSync } from 'node:fs';
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe } from 'vitest';
import { HOST_AVAILABLE, eventually, expect, test } from './harness/fixtures';
import { DriverSession, finished_run, new_data_home, sheet_input, sheet_settings, with_seeded_host, type Outline } from './harness/plans';
import type { TestHost } from './harness/testhost';
import { BRACKET_OUTER } from '../helpers/bracket';

// Sheet layouts made by the real solver, opened in the piece drawing as the results panel
// opens a current draft's sheet: one with a 3 mm gap and a 5 mm margin holding parts that
// may turn and one that may not, one where two parts fill the sheet edge to edge at gap 0, and
// one holding an L-shaped bracket whose notch lies on its upper right in its own drawing.
const JOB = '00000000-0000-4000-8000-000000000101';

const BRACKET: Outline = { outer: BRACKET_OUTER, holes: [] };

interface Seeded {
  home: string;
  spaced: { task: string; run: string; piece: string };
  flush: { task: string; run: string; piece: string };
  bracket: { task: string; run: string; piece: string };
}

let seeded: Seeded | null = null;

function first_sheet(home: string, runId: string): string {
  const [page] = new DriverSession(home)
    .request({ type: 'result_page', runId, unplaced: false, query: '', offset: 0, limit: 10, summaryOnly: true })
    .run() as [{ items: { sheetInstanceId: string }[] }];
  return page.items[0]!.sheetInstanceId;
}

function seed(): Seeded {
  const home = new_data_home('piece-seed');
  const answers = new DriverSession(home)
    .entity(JOB, 'job', 'Plates job')
    .request({ type: 'create_task', jobId: JOB, name: 'Spaced plates', kind: '2d', settings: sheet_settings() })
    .request({
      type: 'create_task',
      jobId: JOB,
      name: 'Flush plates',
      kind: '2d',
      settings: sheet_settings({ options: { partGap: 0, edgeMargin: 0, quality: 'fast', objective: 'fewest_sheets', timeLimitMs: 400 } }),
    })
    .request({ type: 'create_task', jobId: JOB, name: 'Bracket plates', kind: '2d', settings: sheet_settings() })
    .run() as { id: string }[];
  const spacedTask = answers[1]!.id;
  const flushTask = answers[2]!.id;
  const bracketTask = answers[3]!.id;
  const spacedRun = finished_run(
    home,
    spacedTask,
    sheet_input(
      [{ id: 'plate', name: 'Plate 1000', w: 1000, h: 500, quantity: 1 }],
      [
        { id: 'lid', name: 'Lid', w: 300, h: 200, quantity: 2, rotations: [0, 90] },
        { id: 'fin', name: 'Fin', w: 250, h: 150, quantity: 1, rotations: [0] },
      ],
    ),
  );
  const flushRun = finished_run(
    home,
    flushTask,
    sheet_input(
      [{ id: 'plate', name: 'Plate 1000', w: 1000, h: 500, quantity: 1 }],
      [{ id: 'half', name: 'Half', w: 500, h: 500, quantity: 2, rotations: [0] }],
      { partGap: 0, edgeMargin: 0 },
    ),
  );
  const bracketRun = finished_run(
    home,
    bracketTask,
    sheet_input(
      [{ id: 'plate', name: 'Plate 1000', w: 1000, h: 500, quantity: 1 }],
      [{ id: 'bracket', name: 'Bracket', w: 300, h: 180, quantity: 1, rotations: [0], outline: BRACKET }],
    ),
  );
  return {
    home,
    spaced: { task: spacedTask, run: spacedRun.id, piece: first_sheet(home, spacedRun.id) },
    flush: { task: flushTask, run: flushRun.id, piece: first_sheet(home, flushRun.id) },
    bracket: { task: bracketTask, run: bracketRun.id, piece: first_sheet(home, bracketRun.id) },
  };
}

beforeAll(() => {
  if (HOST_AVAILABLE) seeded = seed();
}, 60000);

afterAll(() => {
  if (seeded) rmSync(seeded.home, { recursive: true, force: true });
});

async function open_piece(host: TestHost, page: Page, which: { task: string; run: string; piece: string }, editable = true) {
  await page.goto(
    host.page(`__fixtures/index.html?view=piece&task=${which.task}&run=${which.run}&piece=${encodeURIComponent(which.piece)}&editable=${editable ? 1 : 0}`),
  );
  await page.locator('.sheet-footer').waitFor();
}

const footer = (page: Page) => page.locator('.sheet-footer');
const zoom_of = async (page: Page) => Number(await page.locator('svg.sheet-canvas').getAttribute('data-zoom'));
const placement = (page: Page, name: string) => page.locator('.placement').filter({ has: page.locator(`title:text-matches("^${name} ·")`) });
const log = (page: Page) => page.evaluate(() => (window as unknown as { fixture: { pieceLog: { dirty: boolean[]; applied: { placement: Record<string, unknown> }[][] } } }).fixture.pieceLog);

/** Which corners of a part's box on screen the part covers, probed 15% in from each corner. */
async function covered_corners(page: Page, part: Locator): Promise<Record<string, boolean>> {
  const box = (await part.boundingBox())!;
  const id = await part.getAttribute('data-part');
  const probes: Record<string, [number, number]> = { 'upper left': [0.15, 0.15], 'upper right': [0.85, 0.15], 'lower left': [0.15, 0.85], 'lower right': [0.85, 0.85] };
  const covered: Record<string, boolean> = {};
  for (const [corner, [fx, fy]] of Object.entries(probes)) {
    covered[corner] = await page.evaluate(
      ([x, y, part]) => (document.elementFromPoint(x, y) as Element | null)?.getAttribute('data-part') === part,
      [box.x + fx * box.width, box.y + fy * box.height, id] as const,
    );
  }
  return covered;
}

async function drag_by(page: Page, from: { x: number; y: number }, dx: number, dy: number) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + dx, from.y + dy, { steps: 5 });
  await page.mouse.up();
}

async function press(button: Locator, times: number) {
  for (let i = 0; i < times; i += 1) await button.click();
}

describe.skipIf(!HOST_AVAILABLE)('sheet drawing and editor', () => {
  test('zoom stops at 8 and at a quarter; fit returns to the whole sheet', async ({ page }) => {
    await with_seeded_host(seeded!.home, async (host) => {
      await open_piece(host, page, seeded!.spaced);
      const zoomIn = page.getByRole('button', { name: 'Zoom in' });
      const zoomOut = page.getByRole('button', { name: 'Zoom out' });
      await press(zoomIn, 9);
      expect(await zoom_of(page)).toBeCloseTo(7.45, 2);
      await zoomIn.click();
      expect(await zoom_of(page)).toBe(8);
      expect(await zoomIn.isDisabled()).toBe(true);
      await page.getByRole('button', { name: 'Fit sheet' }).click();
      expect(await zoom_of(page)).toBe(1);
      await press(zoomOut, 6);
      expect(await zoom_of(page)).toBeCloseTo(0.262, 3);
      await zoomOut.click();
      expect(await zoom_of(page)).toBe(0.25);
      expect(await zoomOut.isDisabled()).toBe(true);
    });
  });

  test('a part at X 0 inside a 5 mm margin turns red and blocks re-nesting; locks and moves make the lock list', async ({ page }) => {
    await with_seeded_host(seeded!.home, async (host) => {
      await open_piece(host, page, seeded!.spaced);
      await footer(page).getByText('Layout geometry valid').waitFor();
      const apply = page.getByRole('button', { name: 'Apply & re-nest' });
      expect(await apply.isEnabled()).toBe(true);

      // A part of fixed orientation offers no turn; one that may turn offers the quarter turn.
      await placement(page, 'Fin').click();
      await page.getByRole('heading', { name: 'Fin' }).waitFor();
      expect(await page.getByRole('button', { name: '90°' }).count()).toBe(0);
      await placement(page, 'Lid').first().click();
      await page.getByRole('heading', { name: 'Lid' }).waitFor();
      expect(await page.getByRole('button', { name: '90°' }).count()).toBe(1);

      // Locking without moving puts the part in the lock list.
      await page.getByRole('button', { name: 'Lock', exact: true }).click();
      await page.getByRole('button', { name: 'Unlock', exact: true }).waitFor();
      await apply.click();
      let applied = (await log(page)).applied;
      expect(applied).toHaveLength(1);
      expect(applied[0]!.map((entry) => [entry.placement.partName, entry.placement.locked])).toEqual([['Lid', true]]);

      await placement(page, 'Fin').click();
      const x = page.getByLabel('X (mm)');
      const before = await x.inputValue();
      await x.fill('0');
      await eventually(async () => expect(await placement(page, 'Fin').getAttribute('stroke')).toBe('#bc443f'));
      await footer(page).getByText('Placement is outside the usable stock boundary or intersects a stock void.').waitFor();
      expect(await apply.isDisabled()).toBe(true);

      // Back in place, the moved part stays in the list beside the locked one, sent locked.
      await x.fill(before);
      await footer(page).getByText('Layout geometry valid').waitFor();
      await apply.click();
      applied = (await log(page)).applied;
      expect(applied[1]!.map((entry) => [entry.placement.partName, entry.placement.locked, entry.placement.manuallyEdited ?? false])).toEqual(
        expect.arrayContaining([
          ['Lid', true, false],
          ['Fin', true, true],
        ]),
      );
      expect(applied[1]).toHaveLength(2);

      await page.getByRole('button', { name: 'Discard drawing changes' }).click();
      expect((await log(page)).dirty.at(-1)).toBe(false);
      expect((await log(page)).dirty).toContain(true);
      expect(await page.getByRole('button', { name: 'Discard drawing changes' }).count()).toBe(0);
    });
  });

  test('parts the solver laid edge to edge at gap 0 show as a valid layout', async ({ page }) => {
    await with_seeded_host(seeded!.home, async (host) => {
      await open_piece(host, page, seeded!.flush);
      await footer(page).getByText('2 placed parts').waitFor();
      await footer(page).getByText('Layout geometry valid').waitFor();
      for (const stroke of await page.locator('.placement').evaluateAll((paths) => paths.map((path) => path.getAttribute('stroke'))))
        expect(stroke).not.toBe('#bc443f');
      expect(await page.getByRole('button', { name: 'Apply & re-nest' }).isEnabled()).toBe(true);
    });
  });

  test('dragging a part moves it in the editor only; a read-only drawing still zooms and inspects', async ({ page }) => {
    await with_seeded_host(seeded!.home, async (host) => {
      for (const editable of [true, false]) {
        await open_piece(host, page, seeded!.spaced, editable);
        const fin = placement(page, 'Fin');
        const outline = await fin.getAttribute('d');
        const box = (await fin.boundingBox())!;
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width / 2 + 30, box.y + box.height / 2 + 10, { steps: 4 });
        await page.mouse.up();
        await page.getByRole('heading', { name: 'Fin' }).waitFor();
        expect(await page.getByLabel('X (mm)').isDisabled()).toBe(!editable);
        expect((await fin.getAttribute('d')) === outline).toBe(!editable);
        expect((await log(page)).dirty.includes(true)).toBe(editable);
        if (!editable) {
          await page.getByText('Placement details').waitFor();
          await page.getByRole('button', { name: 'Zoom in' }).click();
          expect(await zoom_of(page)).toBe(1.25);
        }
      }
    });
  });

  test('an L-bracket shows its notch on the upper right as in its own drawing; a drag moves it with the pointer, up raising Y', async ({ page }) => {
    await with_seeded_host(seeded!.home, async (host) => {
      await open_piece(host, page, seeded!.bracket);
      const bracket = placement(page, 'Bracket');
      expect(await covered_corners(page, bracket)).toEqual({ 'upper left': true, 'upper right': false, 'lower left': true, 'lower right': true });
      // The sheet's origin is its lower left: the part the solver put at low X and Y sits there.
      const sheet = page.locator('svg.sheet-canvas > g > path').first();
      const placed = (await bracket.boundingBox())!;
      let sheetBox = (await sheet.boundingBox())!;
      expect(placed.x - sheetBox.x).toBeLessThan(sheetBox.width / 4);
      expect(sheetBox.y + sheetBox.height - (placed.y + placed.height)).toBeLessThan(sheetBox.height / 4);

      // Selecting opens the inspector beside the drawing, which narrows it: measure after that.
      await bracket.click({ position: { x: 0.15 * placed.width, y: 0.85 * placed.height } });
      await page.getByRole('heading', { name: 'Bracket' }).waitFor();
      const before = (await bracket.boundingBox())!;
      sheetBox = (await sheet.boundingBox())!;
      const x = Number(await page.getByLabel('X (mm)').inputValue());
      const y = Number(await page.getByLabel('Y (mm)').inputValue());
      await drag_by(page, { x: before.x + 0.15 * before.width, y: before.y + 0.85 * before.height }, 40, -30);
      const after = (await bracket.boundingBox())!;
      expect(Math.abs(after.x - before.x - 40)).toBeLessThan(1.5);
      expect(Math.abs(after.y - before.y + 30)).toBeLessThan(1.5);
      const movedX = Number(await page.getByLabel('X (mm)').inputValue()) - x;
      const movedY = Number(await page.getByLabel('Y (mm)').inputValue()) - y;
      expect(movedX).toBeGreaterThan(0);
      expect(movedY).toBeGreaterThan(0);
      expect(movedY / movedX).toBeCloseTo(30 / 40, 2);
      expect(await covered_corners(page, bracket)).toEqual({ 'upper left': true, 'upper right': false, 'lower left': true, 'lower right': true });

      // Dragging the empty sheet pans it with the pointer.
      await drag_by(page, { x: sheetBox.x + 0.9 * sheetBox.width, y: sheetBox.y + 0.1 * sheetBox.height }, 25, 20);
      const panned = (await sheet.boundingBox())!;
      expect(Math.abs(panned.x - sheetBox.x - 25)).toBeLessThan(1.5);
      expect(Math.abs(panned.y - sheetBox.y - 20)).toBeLessThan(1.5);
    });
  });
});
