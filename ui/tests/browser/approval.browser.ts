import { rmSync } from 'node:fs';
import type { Locator, Page } from 'playwright-core';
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
  sheet_lot,
  sheet_settings,
  with_seeded_host,
} from './harness/plans';
import type { TestHost } from './harness/testhost';

// Plans made by the real core and worker program, and the lots that may serve them:
// - three 6 m bars against lots "Bar A" (1 unit) and "Bar B" (5 units);
// - two 4 m bars against "Short bar" with one unit, so one piece is missing;
// - one plate of an inch task whose group reads thickness 0.375, against a 9.525 mm lot
//   and a 10 mm lot of the same size;
// - two 5 m bars against "Alpha 1" and "Z01" to "Z40", three units each, whose names put
//   4,100 other lots ("Yard …") between them, so the dialog reads the lots over several replies.
const JOB = '00000000-0000-4000-8000-000000000201';

interface Plan {
  task: string;
  run: string;
}

let home = '';
let frame: Plan;
let rails: Plan;
let inch: Plan;
let long: Plan;
let posts: Plan;

function seed(): void {
  home = new_data_home('approval-seed');
  const answers = new DriverSession(home)
    .entity(JOB, 'job', 'Approval job')
    .request({ type: 'create_task', jobId: JOB, name: 'Frame bars', kind: '1d', settings: linear_settings() })
    .request({ type: 'create_task', jobId: JOB, name: 'Rails', kind: '1d', settings: linear_settings() })
    .request({ type: 'create_task', jobId: JOB, name: 'Inch plates', kind: '2d', settings: sheet_settings({ unit: 'inch' }) })
    .request({ type: 'create_task', jobId: JOB, name: 'Long bars', kind: '1d', settings: linear_settings() })
    .request({ type: 'create_task', jobId: JOB, name: 'Posts', kind: '1d', settings: linear_settings() })
    .request(bar_lot('Bar A', 1))
    .request(bar_lot('Bar B', 5))
    .request(bar_lot('Short bar', 1, 4000))
    .request(sheet_lot('Inch plate', 2, 1000, 500, 9.525))
    .request(sheet_lot('Metric plate', 2, 1000, 500, 10))
    .request({
      type: 'import_stock',
      reason: 'Delivery',
      lots: Array.from({ length: 120 }, (_, n) => ({ ...bar_lot(`Long ${String(n).padStart(3, '0')}`, 1, 7000).lot })),
    })
    .request({
      type: 'import_stock',
      reason: 'Delivery',
      lots: Array.from({ length: 4100 }, (_, n) => bar_lot(`Yard ${String(n).padStart(4, '0')}`, 1, 2000).lot),
    })
    .request({
      type: 'import_stock',
      reason: 'Delivery',
      lots: ['Alpha 1', ...Array.from({ length: 40 }, (_, n) => `Z${String(n + 1).padStart(2, '0')}`)].map((name) => bar_lot(name, 3, 5000).lot),
    })
    .run() as { id: string }[];
  const [frameTask, railsTask, inchTask, longTask, postsTask] = [1, 2, 3, 4, 5].map((n) => answers[n]!.id) as [string, string, string, string, string];
  posts = {
    task: postsTask,
    run: finished_run(home, postsTask, linear_input([{ id: 'post-bar', label: 'Bar 5 m', length: 5000 }], [{ id: 'post', label: 'Post', length: 4500, quantity: 2 }])).id,
  };
  long = {
    task: longTask,
    run: finished_run(home, longTask, linear_input([{ id: 'long', label: 'Bar 7 m', length: 7000 }], [{ id: 'beam', label: 'Beam', length: 6500, quantity: 2 }])).id,
  };
  frame = {
    task: frameTask,
    run: finished_run(home, frameTask, linear_input([{ id: 'bar', label: 'Bar 6 m', length: 6000 }], [{ id: 'post', label: 'Post', length: 2500, quantity: 6 }])).id,
  };
  rails = {
    task: railsTask,
    run: finished_run(home, railsTask, linear_input([{ id: 'short', label: 'Bar 4 m', length: 4000 }], [{ id: 'rail', label: 'Rail', length: 3000, quantity: 2 }])).id,
  };
  const plates = sheet_input(
    [{ id: 'plate', name: 'Plate 3/8', w: 1000, h: 500, quantity: 1, group: 'steel::unspecified::0.375' }],
    [{ id: 'lid', name: 'Lid', w: 400, h: 300, quantity: 1 }],
  );
  for (const part of plates.parts) part.materialGroup = 'steel::unspecified::0.375';
  inch = { task: inchTask, run: finished_run(home, inchTask, plates).id };
}

beforeAll(() => {
  if (HOST_AVAILABLE) seed();
}, 90000);

afterAll(() => {
  if (home) rmSync(home, { recursive: true, force: true });
});

async function open_dialog(host: TestHost, page: Page, plan: Plan) {
  await page.goto(host.page(`__fixtures/index.html?view=approval&task=${plan.task}&run=${plan.run}`));
  const dialog = page.getByRole('dialog', { name: 'Reserve stock for production' });
  await dialog.locator('.approval-piece').first().waitFor();
  return dialog;
}

async function piece_ids(host: TestHost, runId: string, key: string): Promise<string[]> {
  const page = await host.request<{ items: Record<string, string>[] }>({
    type: 'result_page',
    runId,
    unplaced: false,
    query: '',
    offset: 0,
    limit: 100,
    summaryOnly: true,
  });
  return page.items.map((item) => item[key]!);
}

const log = (page: Page) =>
  page.evaluate(() => (window as unknown as { fixture: { approvalLog: Record<string, number> } }).fixture.approvalLog);

const lot_selector = (dialog: Locator, pieceId: string) => dialog.getByRole('combobox', { name: `Stock for ${pieceId}` });

/** The entries of a lot selector's list (all of them when they fit in its view), read with the list open. */
async function entries(selector: Locator): Promise<{ text: string; disabled: boolean }[]> {
  await selector.click();
  const list = selector.page().getByRole('listbox', { name: (await selector.getAttribute('aria-label'))! });
  const read = await list.getByRole('option').evaluateAll((options) =>
    options.map((option) => ({ text: option.textContent ?? '', disabled: option.getAttribute('aria-disabled') === 'true' })),
  );
  await selector.press('Escape');
  await list.waitFor({ state: 'detached' });
  return read;
}

const texts = async (selector: Locator) => (await entries(selector)).map((entry) => entry.text);

/** Chooses the entry whose text starts with `start` with the pointer. */
async function choose(selector: Locator, start: string): Promise<void> {
  await selector.click();
  const list = selector.page().getByRole('listbox', { name: (await selector.getAttribute('aria-label'))! });
  await list.getByRole('option').filter({ hasText: new RegExp(`^${start}`) }).click();
  await list.waitFor({ state: 'detached' });
}

/** The text of the entry the open list of a lot selector marks as active. */
const active_text = (selector: Locator) =>
  selector.evaluate((box) => document.getElementById(box.getAttribute('aria-activedescendant') ?? '')?.textContent ?? '');

const entry_of = (name: string) => `${name} · Steel / S235 / 40x40 · 3 available`;

/**
 * Lets the page settle after a list appeared or scrolled: the browser tells the entries now
 * under a resting pointer that it is over them only after the next frames.
 */
const frames_passed = (page: Page) =>
  page.evaluate(
    () => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)))),
  );

/** Asserts that the open list of a lot selector lies under the pointer at (x, y). */
async function expect_list_under(selector: Locator, x: number, y: number): Promise<void> {
  const list = selector.page().getByRole('listbox', { name: (await selector.getAttribute('aria-label'))! });
  const bounds = (await list.boundingBox())!;
  expect(x > bounds.x && x < bounds.x + bounds.width && y > bounds.y && y < bounds.y + bounds.height).toBe(true);
}

async function lot_ids(host: TestHost): Promise<Map<string, string>> {
  const lots = await host.request<{ items: { id: string; name: string }[] }>({ type: 'lots', query: '', offset: 0, limit: 1000 });
  return new Map(lots.items.map((lot) => [lot.name, lot.id]));
}

describe.skipIf(!HOST_AVAILABLE)('approval dialog', () => {
  test('proposes lots in plan order, holds a lot to its free units and sends every piece in plan order', async ({ page }) => {
    await with_seeded_host(home, async (host) => {
      const ids = await piece_ids(host, frame.run, 'stockInstanceId');
      expect(ids).toHaveLength(3);
      const lots = await lot_ids(host);
      const dialog = await open_dialog(host, page, frame);
      await dialog.getByText('3 of 3 mapped').waitFor();
      const select = (index: number) => lot_selector(dialog, ids[index]!);
      const A = 'Bar A · Steel / S235 / 40x40 · 1 available';
      const B = 'Bar B · Steel / S235 / 40x40 · 5 available';
      expect(await select(0).innerText()).toBe(A);
      expect(await select(1).innerText()).toBe(B);
      expect(await select(2).innerText()).toBe(B);
      expect(await entries(select(0))).toEqual([
        { text: 'Choose physical stock…', disabled: false },
        { text: A, disabled: false },
        { text: B, disabled: false },
      ]);
      expect((await entries(select(1)))[1]).toEqual({ text: A, disabled: true });
      expect(await dialog.getByRole('alert').count()).toBe(0);

      // Freeing the lot's one unit opens it to the other pieces; an unmapped piece blocks approval.
      const reserve = dialog.getByRole('button', { name: 'Reserve & approve' });
      await choose(select(0), 'Choose physical stock');
      await dialog.getByText('2 of 3 mapped').waitFor();
      expect(await reserve.isDisabled()).toBe(true);
      expect((await entries(select(1)))[1]).toEqual({ text: A, disabled: false });
      await choose(select(2), 'Bar A');
      await choose(select(0), 'Bar B');
      await dialog.getByText('3 of 3 mapped').waitFor();

      // The search narrows the offered lots but keeps each piece's own choice.
      await dialog.getByPlaceholder('Search inventory options…').fill('bar b');
      expect(await texts(select(2))).toEqual(['Choose physical stock…', A, B]);
      expect(await texts(select(0))).toEqual(['Choose physical stock…', B]);

      // A refusal stays in the dialog with the choices; the next try goes through.
      await host.refuse({ cmd: 'command', type: 'approve_run' }, 'The cutting result changed. Reload it before approving.');
      await reserve.click();
      await dialog.getByText('Error: The cutting result changed. Reload it before approving.').waitFor();
      expect(await select(2).innerText()).toBe(A);
      await reserve.click();
      await page.getByText('Dialog closed').waitFor();

      const sent = (await host.requests('approve_run')).at(-1)!;
      expect(sent.allocations).toEqual([
        { pieceId: ids[0], lotId: lots.get('Bar B') },
        { pieceId: ids[1], lotId: lots.get('Bar B') },
        { pieceId: ids[2], lotId: lots.get('Bar A') },
      ]);
      expect(await log(page)).toMatchObject({ flushes: 2, refreshes: 1, closed: 1 });
      expect((await host.request<{ status: string }>({ type: 'run', runId: frame.run })).status).toBe('approved');
    });
  });

  test('stock that inventory cannot supply is named, and approval stays closed', async ({ page }) => {
    await with_seeded_host(home, async (host) => {
      const dialog = await open_dialog(host, page, rails);
      const notice = dialog.getByRole('alert');
      await notice.getByRole('heading', { name: 'Some required stock is unavailable' }).waitFor();
      expect(await notice.innerText()).toContain('Missing stock: Bar 4 m (1 piece)');
      expect(await notice.innerText()).toContain('1 of 2 planned stock pieces have no available matching inventory.');
      await dialog.getByText('1 of 2 mapped').waitFor();
      expect(await dialog.getByRole('button', { name: 'Reserve & approve' }).isDisabled()).toBe(true);
      const ids = await piece_ids(host, rails.run, 'stockInstanceId');
      const second = lot_selector(dialog, ids[1]!);
      expect(await second.isDisabled()).toBe(true);
      expect(await second.innerText()).toBe('No available matching stock');
      await second.click({ force: true });
      expect(await dialog.getByRole('listbox').count()).toBe(0);
      await notice.getByRole('button', { name: 'Open inventory' }).click();
      expect((await log(page)).inventory).toBe(1);
    });
  });

  test('a piece that 120 lots could supply draws the entries in view and is chosen by keys', async ({ page }) => {
    await with_seeded_host(home, async (host) => {
      const [first, second] = await piece_ids(host, long.run, 'stockInstanceId');
      const dialog = await open_dialog(host, page, long);
      await dialog.getByText('2 of 2 mapped').waitFor();
      const select = lot_selector(dialog, first!);
      expect(await select.innerText()).toBe('Long 000 · Steel / S235 / 40x40 · 1 available');

      await select.focus();
      await page.keyboard.press('Alt+ArrowDown');
      const list = dialog.getByRole('listbox', { name: `Stock for ${first}` });
      const options = list.getByRole('option');
      expect(await select.getAttribute('aria-expanded')).toBe('true');
      expect(await options.count()).toBeLessThan(121);
      expect(await options.first().getAttribute('aria-setsize')).toBe('121');
      // The other piece holds Long 001, which has no unit left for this one.
      expect(await options.filter({ hasText: /^Long 001 ·/ }).getAttribute('aria-disabled')).toBe('true');
      await page.keyboard.press('End');
      expect(await active_text(select)).toBe('Long 119 · Steel / S235 / 40x40 · 1 available');
      await page.keyboard.press('Enter');
      await list.waitFor({ state: 'detached' });
      expect(await select.innerText()).toBe('Long 119 · Steel / S235 / 40x40 · 1 available');
      expect(await lot_selector(dialog, second!).innerText()).not.toBe('Choose physical stock…');

      // Letters typed at the closed box go to the lot whose entry starts with them, and the choice is announced.
      await page.keyboard.type('long 05');
      expect(await select.innerText()).toBe('Long 050 · Steel / S235 / 40x40 · 1 available');
      expect(await dialog.locator('[aria-live="polite"]').filter({ hasText: 'Long 050' }).count()).toBe(1);
      await eventually(async () => expect(await dialog.getByRole('button', { name: 'Reserve & approve' }).isEnabled()).toBe(true));
    });
  });

  test('a lot list that opens or scrolls under a resting pointer stays with the keys', async ({ page }) => {
    await with_seeded_host(home, async (host) => {
      const [first, second] = await piece_ids(host, posts.run, 'stockInstanceId');
      const dialog = await open_dialog(host, page, posts);
      await dialog.getByText('2 of 2 mapped').waitFor();
      const one = lot_selector(dialog, first!);
      const two = lot_selector(dialog, second!);
      expect(await one.innerText()).toBe(entry_of('Alpha 1'));
      expect((await host.requests('lots')).length).toBeGreaterThan(2);

      // The pointer rests where the first box's list opens, over its fourth entry (Z02).
      const box = (await one.boundingBox())!;
      const x = box.x + 40;
      const y = box.y + box.height + 2 + 3.5 * 30;
      await page.mouse.move(x, y);
      await one.focus();
      await page.keyboard.press('Enter');
      await expect_list_under(one, x, y);
      // Every matching lot is offered, from the first reply and the last.
      expect(await dialog.getByRole('option').first().getAttribute('aria-setsize')).toBe('42');
      await frames_passed(page);
      expect(await active_text(one)).toBe(entry_of('Alpha 1'));
      await page.keyboard.press('Enter');
      await dialog.getByRole('listbox').waitFor({ state: 'detached' });
      expect(await one.innerText()).toBe(entry_of('Alpha 1'));

      // Fifteen steps down go fifteen entries down while the list scrolls under the pointer.
      await page.keyboard.press('Enter');
      await frames_passed(page);
      for (let step = 0; step < 15; step += 1) {
        await page.keyboard.press('ArrowDown');
        await frames_passed(page);
      }
      expect(await active_text(one)).toBe(entry_of('Z15'));
      await page.keyboard.press('Enter');
      expect(await one.innerText()).toBe(entry_of('Z15'));

      // After a click in the first box's list, the second box opens on its own choice.
      await two.focus();
      await page.keyboard.type('z35');
      expect(await two.innerText()).toBe(entry_of('Z35'));
      await one.click();
      const option = dialog.getByRole('listbox').getByRole('option', { name: entry_of('Z18') });
      const at = (await option.boundingBox())!;
      await option.click();
      expect(await one.innerText()).toBe(entry_of('Z18'));
      await two.focus();
      await page.keyboard.press('Enter');
      await expect_list_under(two, at.x + at.width / 2, at.y + at.height / 2);
      await frames_passed(page);
      expect(await active_text(two)).toBe(entry_of('Z35'));
      await page.keyboard.press('Enter');
      expect(await two.innerText()).toBe(entry_of('Z35'));
    });
  });

  test('a 9.525 mm lot serves a 0.375 in plate; a 10 mm lot of the same size does not', async ({ page }) => {
    await with_seeded_host(home, async (host) => {
      const [id] = await piece_ids(host, inch.run, 'sheetInstanceId');
      const dialog = await open_dialog(host, page, inch);
      const select = lot_selector(dialog, id!);
      expect(await texts(select)).toEqual([
        'Choose physical stock…',
        'Inch plate · Steel / Unspecified grade / Unspecified profile · 2 available',
      ]);
      await dialog.getByText('1 of 1 mapped').waitFor();
      await eventually(async () => expect(await dialog.getByRole('button', { name: 'Reserve & approve' }).isEnabled()).toBe(true));
    });
  });
});
