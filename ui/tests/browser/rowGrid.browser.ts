import { rmSync } from 'node:fs';
import type { Locator, Page } from 'playwright-core';
import { describe } from 'vitest';
import type { RowEdit } from '../../src/lib/task/editor';
import { default_task_settings } from '../../src/lib/task/settings';
import type { Lot, Page as RowPage, TaskRow, TaskSnapshot } from '../../src/records/types';
import { new_context } from './harness/browser';
import { FIXTURES_DIR, HOST_AVAILABLE, TESTHOST_BINARY, expect, test } from './harness/fixtures';
import { DriverSession, finished_run, linear_input, linear_settings, new_data_home } from './harness/plans';
import { run_sql } from './harness/seed';
import { open, save_status, seed_task, settle } from './harness/tasks';
import { TestHost } from './harness/testhost';

const HOLD_AUTOSAVE = 600_000;
const JOB = '00000000-0000-4000-8000-000000000701';

function cut(n: number, data: Record<string, unknown> = {}): TaskRow {
  const id = `p${n}`;
  return { id, section: 'parts', position: n, data: { id, label: `Part ${n + 1}`, length: String(100 + n), quantity: '1', priority: '', ...data } };
}

const grid = (page: Page, name: string): Locator => page.getByRole('region', { name });
/** What a cell shows: the text of a cell at rest, the value of the control of one being edited. */
const cell_value = (cell: Locator): Promise<string> =>
  cell.evaluate((element) => (element instanceof HTMLInputElement || element instanceof HTMLSelectElement ? element.value : (element.textContent ?? '')));
const focused_cell = (page: Page) => page.evaluate(() => [document.activeElement?.tagName, document.activeElement?.getAttribute('aria-label')]);
const drawn_rows = (region: Locator) => region.locator('tbody tr[data-row]');
const pager_text = (region: Locator) => region.locator('.pager-text');

function edit(page: Page, edits: RowEdit[]): Promise<void> {
  return page.evaluate((batch) => {
    (window as unknown as { fixture: { editor: { edit(edits: unknown): void } } }).fixture.editor.edit(batch);
  }, edits);
}

const snapshot = (host: TestHost, taskId: string) => host.request<TaskSnapshot>({ type: 'snapshot', taskId });

/** The pending rows of the open workspace's editor, by id. */
const pending = (page: Page) =>
  page.evaluate(() =>
    Object.fromEntries(
      [...(window as unknown as { fixture: { editor: { state: { changes: Map<string, TaskRow | null> } } } }).fixture.editor.state.changes].map(
        ([id, row]) => [id, row?.data ?? null],
      ),
    ),
  );

/** Where the header cells and the drawn rows of a grid are in its table. */
const grid_layout = (region: Locator) =>
  region.evaluate((grid) => {
    const table = grid.querySelector('table')!.getBoundingClientRect();
    const box = (element: Element) => {
      const rect = element.getBoundingClientRect();
      return [rect.x - table.x, rect.y - table.y, rect.width, rect.height];
    };
    return [...grid.querySelectorAll('thead th'), ...grid.querySelectorAll('tbody tr[data-row]')].map(box);
  });

/** The largest move of any edge between two layouts of a grid, in pixels. */
function largest_move(before: number[][], after: number[][]): number {
  expect(after.length).toBe(before.length);
  return Math.max(...before.flatMap((box, n) => box.map((value, k) => Math.abs(value - after[n]![k]!))));
}

/** The caret and selection of the focused field. */
const field_selection = (page: Page) =>
  page.evaluate(() => {
    const field = document.activeElement as HTMLInputElement;
    return [field.getAttribute('aria-label'), field.selectionStart, field.selectionEnd];
  });

describe.skipIf(!HOST_AVAILABLE)('row grid', { timeout: 120_000 }, () => {
  test('50,000 rows: one request a page, stale pages dropped, pending rows overlaid, edits without reloads', async ({ host, page }) => {
    const rows = Array.from({ length: 50_000 }, (_, n) => cut(n));
    const taskId = await seed_task(host, '1d', rows);
    await open(page, host, taskId, HOLD_AUTOSAVE);
    const parts = grid(page, 'Cut list');
    await settle(async () => expect(await pager_text(parts).innerText()).toBe('1–80 of 50,000'));
    expect(await drawn_rows(parts).count()).toBe(80);

    const before = (await host.requests('rows')).length;
    await parts.getByRole('button', { name: 'Next page' }).click();
    await settle(async () => expect(await cell_value(parts.getByLabel('Part name of Part 81'))).toBe('Part 81'));
    const turned = (await host.requests('rows')).slice(before);
    expect(turned).toEqual([{ type: 'rows', taskId, section: 'parts', query: '', offset: 80, limit: 80 }]);

    // The reply for page 3 is held while page 4 is asked for and shown; when it comes late it is dropped.
    await host.hold({ cmd: 'command', type: 'rows' });
    await parts.getByRole('button', { name: 'Next page' }).click();
    await settle(async () => expect((await host.state()).held).toBe(1));
    await parts.getByRole('button', { name: 'Next page' }).click();
    await settle(async () => expect(await pager_text(parts).innerText()).toBe('241–320 of 50,000'));
    await settle(async () => expect(await parts.getByLabel('Part name of Part 241').count()).toBe(1));
    await host.release();
    await page.waitForTimeout(300);
    expect(await parts.getByLabel('Part name of Part 161').count()).toBe(0);
    expect(await parts.getByLabel('Part name of Part 241').count()).toBe(1);

    // A row added goes to the last page at once, numbered after the stored rows, before any save.
    await parts.getByRole('button', { name: 'Add row' }).first().click();
    const added = parts.getByLabel('Part name of Part 50001');
    await settle(async () => expect(await cell_value(added)).toBe('Part 50001'));
    expect(await pager_text(parts).innerText()).toBe('50,001–50,000 of 50,000');
    expect(await parts.locator('tr[data-row]', { has: page.getByLabel('Part name of Part 50001') }).locator('.row-number').innerText()).toBe(
      '50001',
    );

    // Typing into a cell changes the row in memory: no page is asked for again.
    const requested = (await host.requests('rows')).length;
    await parts.getByLabel('Length (mm) of Part 50001').click();
    await parts.getByLabel('Length (mm) of Part 50001').fill('2500');
    await page.waitForTimeout(300);
    expect((await host.requests('rows')).length).toBe(requested);
    expect(await save_status(page).innerText()).toBe('Unsaved changes');

    // Pending versions of rows stored on other pages follow the page's rows, up to 100 drawn.
    const far = rows.slice(40_000, 40_120).map((row) => ({ before: row, after: { ...row, data: { ...row.data, label: `Edited ${row.data.label}` } } }));
    await edit(page, far);
    await settle(async () => expect(await drawn_rows(parts).count()).toBe(100));
    expect(await cell_value(drawn_rows(parts).nth(1).locator('[data-cell="label"]'))).toBe('Edited Part 40001');
    expect(await cell_value(drawn_rows(parts).nth(99).locator('[data-cell="label"]'))).toBe('Edited Part 40099');
    expect(await host.requests('patch_rows')).toEqual([]);
  });

  test('rows move under the focus: the focus, caret, selection and edited cell go on with their row; a turn keeps the rows until the next page is in', async ({ host, page }) => {
    const rows = Array.from({ length: 200 }, (_, n) => cut(n));
    const taskId = await seed_task(host, '1d', rows);
    await open(page, host, taskId, HOLD_AUTOSAVE);
    const parts = grid(page, 'Cut list');
    await settle(async () => expect(await pager_text(parts).innerText()).toBe('1–80 of 200'));
    const checked = (name: string) => parts.getByLabel(`Select ${name}`, { exact: true }).isChecked();

    // The caret after "10" in the length of Part 5 while a row above goes and comes back.
    await parts.getByLabel('Select Part 4', { exact: true }).check();
    await parts.getByLabel('Length (mm) of Part 5', { exact: true }).focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await edit(page, [{ before: rows[1]!, after: null }]);
    await settle(async () => expect(await parts.getByLabel('Part name of Part 2', { exact: true }).count()).toBe(0));
    expect(await focused_cell(page)).toEqual(['INPUT', 'Length (mm) of Part 5']);
    await page.keyboard.type('X');
    await edit(page, [{ before: null, after: rows[1]! }]);
    await settle(async () => expect(await parts.getByLabel('Part name of Part 2', { exact: true }).count()).toBe(1));
    expect(await focused_cell(page)).toEqual(['INPUT', 'Length (mm) of Part 5']);
    await page.keyboard.type('Y');
    expect(await cell_value(parts.getByLabel('Length (mm) of Part 5', { exact: true }))).toBe('10XY4');
    expect([await checked('Part 3'), await checked('Part 4'), await checked('Part 5')]).toEqual([false, true, false]);

    // A focused check box too: Space then selects its own row.
    await parts.getByLabel('Select Part 6', { exact: true }).focus();
    await edit(page, [{ before: rows[0]!, after: null }]);
    await settle(async () => expect(await parts.getByLabel('Part name of Part 1', { exact: true }).count()).toBe(0));
    await page.keyboard.press('Space');
    expect([await checked('Part 5'), await checked('Part 6'), await checked('Part 7')]).toEqual([false, true, false]);

    // While the next page loads the rows stay; a slow load says so; the new page starts at its top.
    const scroller = parts.locator('.grid-scroll');
    await scroller.evaluate((box) => box.scrollTo({ top: 600 }));
    await host.hold({ cmd: 'command', type: 'rows' });
    await parts.getByRole('button', { name: 'Next page' }).click();
    await settle(async () => expect((await host.state()).held).toBe(1));
    await parts.getByRole('status').getByText('Loading…').waitFor();
    expect(await parts.getByLabel('Part name of Part 3', { exact: true }).count()).toBe(1);
    expect(await parts.locator('table').getAttribute('aria-busy')).toBe('true');
    await host.release();
    await settle(async () => expect(await cell_value(parts.getByLabel('Part name of Part 82', { exact: true }))).toBe('Part 82'));
    expect(await drawn_rows(parts).first().locator('.row-number').innerText()).toBe('81');
    expect(await scroller.evaluate((box) => box.scrollTop)).toBe(0);
    expect(await parts.getByRole('status').count()).toBe(0);
    expect(await parts.locator('table').getAttribute('aria-busy')).toBeNull();
    expect(await parts.getByLabel('Part name of Part 3', { exact: true }).count()).toBe(0);

    // The first rows of a page are drawn before the rest; all of them come, none of the page
    // before stays: the last page's 40 stored rows, then the two pending ones stored elsewhere.
    await parts.getByRole('button', { name: 'Next page' }).click();
    await settle(async () => expect(await cell_value(parts.getByLabel('Part name of Part 200', { exact: true }))).toBe('Part 200'));
    expect(await parts.getByLabel('Part name of Part 160', { exact: true }).count()).toBe(0);
    expect(await drawn_rows(parts).evaluateAll((rows) => rows.map((row) => row.querySelector('.row-number')!.textContent))).toEqual(
      Array.from({ length: 42 }, (_, n) => String(161 + n)),
    );
    expect(await cell_value(drawn_rows(parts).nth(41).locator('[data-cell="label"]'))).toBe('Part 5');
  });

  test('paste fills the columns in order; duplicates and new rows go after the largest position, not the count', async ({ host, page }) => {
    // Gaps in the positions: a count of rows would put new rows among these.
    const taskId = await seed_task(host, '1d', [cut(0), cut(7), cut(40)], { ...default_task_settings('1d'), grade: 'S275' });
    await open(page, host, taskId);
    const parts = grid(page, 'Cut list');
    await parts.getByRole('button', { name: 'Paste' }).click();
    const dialog = page.getByRole('dialog', { name: 'Paste parts from a spreadsheet' });
    await dialog.getByRole('textbox').fill('Frame\t1250\t4\t2\tAlu\r\n\nRail\t980\t6\t\tSteel\nBrace\t760\t5\t1\tWood\n');
    await dialog.getByRole('button', { name: 'Add 3 rows' }).click();
    await settle(async () => expect(await dialog.count()).toBe(0));
    await settle(async () => expect((await snapshot(host, taskId)).rows).toHaveLength(6));
    const pasted = (await snapshot(host, taskId)).rows.slice(3);
    expect(pasted.map((row) => [row.position, row.data.label, row.data.length, row.data.quantity, row.data.priority, row.data.material])).toEqual([
      [41, 'Frame', '1250', '4', '2', 'Alu'],
      [42, 'Rail', '980', '6', '', 'Steel'],
      [43, 'Brace', '760', '5', '1', 'Wood'],
    ]);
    expect(pasted.every((row) => !('grade' in row.data) && !('profile' in row.data))).toBe(true);
    // The pasted rows inherit the task's grade.
    await settle(async () => expect(await cell_value(parts.getByLabel('Grade of Frame'))).toBe('S275'));
    expect(await parts.getByLabel('Grade of Frame').getAttribute('title')).toBe('Inherited from task defaults');

    await parts.getByLabel('Select Part 1').check();
    await parts.getByLabel('Select Brace').check();
    await expect.poll(() => parts.getByText('2 selected').count()).toBe(1);
    await parts.getByRole('button', { name: 'Duplicate' }).click();
    await settle(async () => expect((await snapshot(host, taskId)).rows).toHaveLength(8));
    const copies = (await snapshot(host, taskId)).rows.slice(6);
    expect(copies.map((row) => [row.position, row.data.label, row.id === row.data.id])).toEqual([
      [44, 'Part 1', true],
      [45, 'Brace', true],
    ]);
    expect(await parts.getByText('Tab to move · Enter for next row').count()).toBe(1);
  });

  test('bulk edit sets a field or gives it back to the task default; keys move down a column', async ({ host, page }) => {
    const taskId = await seed_task(host, '1d', [cut(0, { grade: 'S355' }), cut(1, { grade: 'S355' })], {
      ...default_task_settings('1d'),
      grade: 'S275',
    });
    await open(page, host, taskId);
    const parts = grid(page, 'Cut list');
    await parts.getByLabel('Select visible rows').check();
    await parts.getByRole('button', { name: 'Bulk edit' }).click();
    const dialog = page.getByRole('dialog', { name: 'Edit 2 selected rows' });
    expect(await dialog.getByLabel('Field').inputValue()).toBe('quantity');
    await dialog.getByLabel('Field').selectOption('grade');
    await dialog.getByRole('button', { name: 'Use task default' }).click();
    await settle(async () => expect(await cell_value(parts.getByLabel('Grade of Part 2'))).toBe('S275'));
    expect(await parts.getByLabel('Grade of Part 2').getAttribute('title')).toBe('Inherited from task defaults');
    await settle(async () => expect((await snapshot(host, taskId)).rows.map((row) => row.data.grade)).toEqual([null, null]));
    expect(await parts.getByText('2 selected').count()).toBe(1);

    // Cells at rest are text with the control's name and role; the focused one is the control.
    expect(await parts.getByRole('textbox', { name: 'Quantity of Part 1' }).evaluate((cell) => cell.tagName)).toBe('SPAN');
    await parts.getByLabel('Quantity of Part 1').focus();
    expect(await focused_cell(page)).toEqual(['INPUT', 'Quantity of Part 1']);
    expect(await parts.locator('tbody input:not([type="checkbox"])').count()).toBe(1);
    await page.keyboard.press('Enter');
    expect(await focused_cell(page)).toEqual(['INPUT', 'Quantity of Part 2']);
    await page.keyboard.press('ArrowDown');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Quantity of Part 2');
    await page.keyboard.press('ArrowUp');
    expect(await focused_cell(page)).toEqual(['INPUT', 'Quantity of Part 1']);
    expect(await parts.getByLabel('Quantity of Part 2').evaluate((cell) => cell.tagName)).toBe('SPAN');
    // Tab selects the next cell's text, so typing replaces it, as in a control; a click puts the caret where it is.
    await page.keyboard.press('Tab');
    expect(await focused_cell(page)).toEqual(['INPUT', 'Priority of Part 1']);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.type('7');
    await settle(async () => expect(await cell_value(parts.getByLabel('Quantity of Part 1'))).toBe('7'));
    await parts.getByLabel('Part name of Part 2', { exact: true }).click({ position: { x: 4, y: 10 } });
    await page.keyboard.type('X');
    await settle(async () => expect(await cell_value(parts.getByLabel('Part name of XPart 2'))).toBe('XPart 2'));
  });

  test('Review reaches a row below the first ones drawn on another page, from the validation panel and from Results → Unplaced', async ({ browser }) => {
    // 120 parts, of which P106 is longer than any bar; a stored run of the same rows leaves it unplaced.
    const home = new_data_home('grid-review');
    try {
      const parts = Array.from({ length: 120 }, (_, n) => cut(n, { label: `P${n + 1}`, length: n === 105 ? '7000' : '1000' }));
      const stock: TaskRow = { id: 'bar', section: 'stock', position: 0, data: { id: 'bar', label: 'Bar 6 m', length: '6000', quantity: '', cost: '' } };
      const session = new DriverSession(home).entity(JOB, 'job', 'Review job');
      session.request({ type: 'create_task', jobId: JOB, name: 'Rails', kind: '1d', settings: linear_settings() });
      const taskId = (session.run() as { id: string }[])[1]!.id;
      session.request({ type: 'patch_rows', taskId, revision: 0, patch: { upserts: [...parts, stock], deletes: [], settings: null } }).run();
      const cuts = parts.map((row) => ({ id: row.id, label: String(row.data.label), length: Number(row.data.length), quantity: 1 }));
      finished_run(home, taskId, linear_input([{ id: 'bar', label: 'Bar 6 m', length: 6000 }], cuts), 1);

      const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR, env: { XDG_DATA_HOME: home } });
      const context = await new_context(browser);
      try {
        const page = await context.newPage();
        await page.setViewportSize({ width: 1280, height: 800 });
        await open(page, host, taskId);
        const grid_of_parts = grid(page, 'Cut list');
        const review_shows_p106 = async () => {
          await settle(async () => expect(await focused_cell(page)).toEqual(['INPUT', 'Length (mm) of P106']));
          expect(await pager_text(grid_of_parts).innerText()).toBe('81–120 of 120');
          // Scrolled to the middle of the grid's view, which is within the window.
          await settle(async () => {
            const [cell, view] = await grid_of_parts.getByLabel('Length (mm) of P106').evaluate((field) => {
              const box = (rect: DOMRect) => [rect.top, rect.bottom];
              return [box(field.getBoundingClientRect()), box(field.closest('.grid-scroll')!.getBoundingClientRect())];
            });
            expect(Math.abs((cell[0]! + cell[1]!) / 2 - (view[0]! + view[1]!) / 2)).toBeLessThan(40);
            expect(view[0]).toBeGreaterThanOrEqual(0);
            expect(cell[1]).toBeLessThanOrEqual(800);
          });
        };

        const issues = page.getByRole('region', { name: 'Stock validation' });
        await issues.getByText('Review stock matching and capacity issues').click();
        await issues.getByRole('button', { name: 'Review part' }).click();
        await review_shows_p106();

        await grid_of_parts.getByRole('button', { name: 'Previous page' }).click();
        await settle(async () => expect(await pager_text(grid_of_parts).innerText()).toBe('1–80 of 120'));
        await page.getByRole('button', { name: /^Results/ }).first().click();
        await page.getByRole('button', { name: 'Review unplaced parts' }).click();
        await page.locator('.unplaced-table').getByRole('button', { name: 'Review part fields' }).click();
        await review_shows_p106();
      } finally {
        await context.close();
        await host.stop();
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });

  test('Review reaches a flagged row whose edit is not saved yet, on another page than the one shown', async ({ host, page }) => {
    const bar: TaskRow = { id: 'bar', section: 'stock', position: 0, data: { id: 'bar', label: 'Bar', length: '10000', quantity: '', cost: '' } };
    const rows = Array.from({ length: 200 }, (_, n) => cut(n));
    const taskId = await seed_task(host, '1d', [...rows, bar]);
    await open(page, host, taskId, HOLD_AUTOSAVE);
    const parts = grid(page, 'Cut list');
    // Pending rows of other pages are drawn after the rows of the page shown, as this one is
    // until the grid has moved to its own page.
    await edit(page, [{ before: rows[199]!, after: cut(199, { length: '70000' }) }]);
    const issues = page.getByRole('region', { name: 'Stock validation' });
    await issues.getByText('Review stock matching and capacity issues').click();
    await issues.getByRole('button', { name: 'Review part' }).click();
    await settle(async () => expect(await focused_cell(page)).toEqual(['INPUT', 'Length (mm) of Part 200']));
    expect(await pager_text(parts).innerText()).toBe('161–200 of 200');
  });

  /**
   * `count` parts P1… and 240 unlimited bars S1…; the `flagged` parts are of "alu", of which
   * S81 is the only bar, too short for any: each is flagged "Part does not fit", naming S81.
   */
  const review_task = (host: TestHost, count = 240, flagged: readonly number[] = [81, 200]) => {
    const alu = new Set(flagged);
    const parts = Array.from({ length: count }, (_, n): TaskRow => {
      const id = `p${n + 1}`;
      const material = alu.has(n + 1) ? { material: 'alu' } : {};
      return { id, section: 'parts', position: n, data: { id, label: `P${n + 1}`, length: String(101 + (n % 4000)), quantity: '1', priority: '', ...material } };
    });
    const stock = Array.from({ length: 240 }, (_, n): TaskRow => {
      const id = `s${n + 1}`;
      const aluBar = n + 1 === 81 ? { material: 'alu', length: '50' } : {};
      return { id, section: 'stock', position: n, data: { id, label: `S${n + 1}`, length: '6000', quantity: '', cost: '', ...aluBar } };
    });
    return seed_task(host, '1d', [...parts, ...stock]);
  };

  /** Opens the list of issues and asks for the part or stock row of one part's issue. */
  const review = async (page: Page, part: string, side: 'Review part' | 'Review stock') => {
    const issues = page.getByRole('region', { name: 'Stock validation' });
    const list = issues.locator('details');
    if ((await list.getAttribute('open')) === null) await issues.getByText('Review stock matching and capacity issues').click();
    await issues.locator('li', { hasText: `${part} · ` }).getByRole('button', { name: side }).click();
  };

  /** Where the focused cell is against its grid's box below the header, and against the window. */
  const focused_in_view = (page: Page) =>
    page.evaluate(() => {
      const cell = document.activeElement!.getBoundingClientRect();
      const scroller = document.activeElement!.closest('.grid-scroll')!;
      const box = scroller.getBoundingClientRect();
      const head = scroller.querySelector('thead')!.getBoundingClientRect();
      return {
        inBox: cell.top >= head.bottom - 0.5 && cell.bottom <= box.bottom + 0.5,
        inWindow: cell.top >= 0 && cell.bottom <= window.innerHeight + 0.5,
      };
    });

  test('Review goes to the page that holds its row as the grid shows it while deletions above it are not saved: refused and slow saves, both grids', async ({ host, page }) => {
    interface Case {
      grid: 'Cut list' | 'Stock lengths';
      deleted: string[];
      save: 'refused' | 'slow';
      side: 'Review part' | 'Review stock';
      focus: string;
    }
    const cases: Case[] = [
      { grid: 'Cut list', deleted: ['P5'], save: 'refused', side: 'Review part', focus: 'Length (mm) of P81' },
      { grid: 'Cut list', deleted: ['P2', 'P3', 'P4', 'P5', 'P6'], save: 'slow', side: 'Review part', focus: 'Length (mm) of P81' },
      { grid: 'Stock lengths', deleted: ['S5'], save: 'refused', side: 'Review stock', focus: 'Length (mm) of S81' },
      { grid: 'Stock lengths', deleted: ['S5'], save: 'slow', side: 'Review stock', focus: 'Length (mm) of S81' },
    ];
    await page.setViewportSize({ width: 1280, height: 800 });
    for (const { grid: name, deleted, save, side, focus } of cases) {
      const label = `${name}, ${deleted.join(' ')} deleted, ${save} save`;
      // A task of its own: edits a refused save leaves behind are offered again when a task opens.
      await open(page, host, await review_task(host));
      const region = grid(page, name);
      await settle(async () => expect(await pager_text(region).innerText()).toBe('1–80 of 240'));
      if (save === 'refused') await host.refuse({ cmd: 'command', type: 'patch_rows' }, 'Disk full');
      else await host.hold({ cmd: 'command', type: 'patch_rows' });
      for (const row of deleted) await region.getByLabel(`Select ${row}`, { exact: true }).check();
      await region.getByRole('button', { name: 'Delete', exact: true }).click();
      if (save === 'refused') await settle(async () => expect(await save_status(page).innerText()).toBe('Could not save'));
      else await settle(async () => expect((await host.state()).held).toBe(1));

      await review(page, 'P81', side);
      await settle(async () => expect(await focused_cell(page), label).toEqual(['INPUT', focus]));
      expect(await pager_text(region).innerText(), label).toBe('81–160 of 240');
      await settle(async () => expect(await focused_in_view(page), label).toEqual({ inBox: true, inWindow: true }));
      if (save === 'slow') await host.release();
    }
  });

  /**
   * A sheet task: part P1 of "alu" and 240 steel sheets T1…, of which T81 is the only "alu"
   * sheet, too small for P1: its issue names T81.
   */
  const sheet_review_task = (host: TestHost) => {
    const part: TaskRow = {
      id: 'p1',
      section: 'parts',
      position: 0,
      data: { id: 'p1', name: 'P1', shape: 'rectangle', width: '100', height: '100', diameter: '', quantity: '1', materialCode: 'alu', grade: '', thickness: '3', rotationRule: 'any' },
    };
    const sheets = Array.from({ length: 240 }, (_, n): TaskRow => {
      const id = `t${n + 1}`;
      const alu = n + 1 === 81 ? { materialCode: 'alu', width: '50', height: '50' } : {};
      return { id, section: 'stock', position: n, data: { id, name: `T${n + 1}`, width: '1000', height: '500', quantity: '', materialCode: 'Steel', grade: '', thickness: '3', cost: '', ...alu } };
    });
    return seed_task(host, '2d', [part, ...sheets]);
  };

  test('a Review stays with its row while the deletion above it is saved: before the autosave, at "Saving…" and with the answer late, both grids, a sheet task and 50,000 rows', async ({ host, page }) => {
    interface Case {
      task: () => Promise<string>;
      grid: 'Cut list' | 'Stock lengths' | 'Sheet stock';
      deleted: string[];
      /** When the save of the deletion runs against the Review: the real autosave after it, held until after it, or stored before it with its answer late. */
      save: 'autosave' | 'saving' | 'late answer';
      /** The part whose issue is reviewed, and which of its rows. */
      part: string;
      side: 'Review part' | 'Review stock';
      /** The cell the review focuses, the row's id, and the stored value of the cell's field. */
      focus: string;
      row: string;
      field: string;
      value: string;
      /** The pager when the save has landed. */
      pager: string;
    }
    const linear = { task: () => review_task(host), part: 'P81', field: 'length' };
    const p81 = { ...linear, grid: 'Cut list', side: 'Review part', focus: 'Length (mm) of P81', row: 'p81', value: '181' } as const;
    const s81 = { ...linear, grid: 'Stock lengths', side: 'Review stock', focus: 'Length (mm) of S81', row: 's81', value: '50' } as const;
    const t81 = { task: () => sheet_review_task(host), grid: 'Sheet stock', part: 'P1', side: 'Review stock', focus: 'Width (mm) of T81', row: 't81', field: 'width', value: '50' } as const;
    const cases: Case[] = [
      { ...p81, deleted: ['P5'], save: 'autosave', pager: '1–80 of 239' },
      { ...p81, deleted: ['P5'], save: 'saving', pager: '1–80 of 239' },
      { ...p81, deleted: ['P2', 'P3', 'P4', 'P5', 'P6'], save: 'late answer', pager: '1–80 of 235' },
      { ...s81, deleted: ['S5'], save: 'autosave', pager: '1–80 of 239' },
      { ...s81, deleted: ['S5'], save: 'late answer', pager: '1–80 of 239' },
      { ...t81, deleted: ['T5'], save: 'autosave', pager: '1–80 of 239' },
      { ...t81, deleted: ['T5'], save: 'saving', pager: '1–80 of 239' },
      {
        ...p81,
        task: () => review_task(host, 50_000, [31_921]),
        part: 'P31921',
        focus: 'Length (mm) of P31921',
        row: 'p31921',
        value: '4021',
        deleted: ['P2', 'P3', 'P4', 'P5', 'P6'],
        save: 'autosave',
        pager: '31,841–31,920 of 49,995',
      },
    ];
    await page.setViewportSize({ width: 1280, height: 800 });
    for (const { task, grid: name, deleted, save, part, side, focus, row, field, value, pager } of cases) {
      const label = `${focus}, ${deleted.join(' ')} deleted, ${save}`;
      const taskId = await task();
      await open(page, host, taskId);
      const region = grid(page, name);
      await settle(async () => expect(await pager_text(region).innerText()).toMatch(/^1–80 of/));
      const issues = page.getByRole('region', { name: 'Stock validation' });
      await issues.getByText('Review stock matching and capacity issues').click();
      await issues.locator('li', { hasText: `${part} · ` }).waitFor({ timeout: 30_000 });
      const before = (await host.requests()).length;
      if (save === 'saving') await host.hold({ cmd: 'command', type: 'patch_rows' });
      if (save === 'late answer') await host.hold({ cmd: 'command', type: 'patch_rows', reply: true });
      for (const deletedRow of deleted) await region.getByLabel(`Select ${deletedRow}`, { exact: true }).check();
      await region.getByRole('button', { name: 'Delete', exact: true }).click();
      if (save === 'saving') await settle(async () => expect(await save_status(page).innerText()).toBe('Saving…'));
      if (save === 'late answer') await settle(async () => expect((await host.state()).held).toBe(1));
      await review(page, part, side);

      if (save === 'saving') {
        // Not saved yet: the row is where it was, and the review waits there with it.
        await settle(async () => expect(await focused_cell(page), label).toEqual(['INPUT', focus]));
        await host.release();
      }
      if (save === 'late answer') {
        // Stored before its answer: the page asked for no longer holds the row; the one before it does.
        await settle(async () => expect(await focused_cell(page), label).toEqual(['INPUT', focus]));
        await host.release();
      }
      await settle(async () => expect(await save_status(page).innerText(), label).toBe('All changes saved'));
      await settle(async () => expect(await focused_cell(page), label).toEqual(['INPUT', focus]));
      expect(await pager_text(region).innerText(), label).toBe(pager);
      await settle(async () => expect(await focused_in_view(page), label).toEqual({ inBox: true, inWindow: true }));
      if (save === 'autosave') {
        // The Review was clicked before the autosave sent the deletion.
        const sent = (await host.requests()).slice(before).map((request) => request.type);
        expect(sent.indexOf('patch_rows'), label).toBeGreaterThan(sent.indexOf('rows'));
      }
      await page.keyboard.type('12');
      await settle(async () => expect(await cell_value(region.getByLabel(focus)), label).toBe(`12${value}`));
      await settle(async () => expect(await save_status(page).innerText(), label).toBe('All changes saved'));
      const [stored] = await host.request<TaskRow[]>({ type: 'rows_by_ids', taskId, ids: [row] });
      expect(stored?.data[field], label).toBe(`12${value}`);
    }
  });

  test('a Review whose page comes late gives way to a press or a key made meanwhile: the grid stays on the page shown, and the keys go where the user put them', async ({ host, page }) => {
    const parts = grid(page, 'Cut list');
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? null);
    const variants = [
      {
        name: 'a press in P10 and a digit',
        act: async () => {
          await parts.getByLabel('Quantity of P10', { exact: true }).click();
          await page.keyboard.type('5');
        },
        focus: 'Quantity of P10',
        typed: { p10: '156' },
      },
      { name: 'Tab from the Review button', act: () => page.keyboard.press('Tab'), focus: null, typed: {} },
    ];
    for (const variant of variants) {
      await open(page, host, await review_task(host), HOLD_AUTOSAVE);
      await settle(async () => expect(await pager_text(parts).innerText()).toBe('1–80 of 240'));
      await host.hold({ cmd: 'command', type: 'rows' });
      await review(page, 'P200', 'Review part');
      await settle(async () => expect((await host.state()).held).toBe(1));
      await variant.act();
      const reached = variant.focus ?? (await focused());
      // The pager speaks of the rows shown, not of the page the review asked for.
      expect(await pager_text(parts).innerText(), variant.name).toBe('1–80 of 240');
      await host.release();
      await page.waitForTimeout(800);
      expect(await pager_text(parts).innerText(), variant.name).toBe('1–80 of 240');
      expect(await cell_value(parts.getByLabel('Part name of P10', { exact: true })), variant.name).toBe('P10');
      expect(await focused(), variant.name).toBe(reached);
      await page.keyboard.type('6');
      const typed = Object.fromEntries(Object.entries(await pending(page)).map(([id, data]) => [id, data?.quantity]));
      expect(typed, variant.name).toEqual(variant.typed);
    }
  });

  test('keys typed as soon as a Review has focused its cell stay in it, and the cell ends whole in its grid box and the window', async ({ host, page }) => {
    await page.setViewportSize({ width: 1440, height: 940 });
    const cases = [
      { reviewed: 'P160', after: 0 },
      { reviewed: 'P160', after: 300 },
      { reviewed: 'P160', after: 700 },
      { reviewed: 'P78', after: 0 },
    ];
    for (const { reviewed, after } of cases) {
      const label = `${reviewed}, keys ${after} ms after the focus`;
      await open(page, host, await review_task(host, 240, [Number(reviewed.slice(1))]), HOLD_AUTOSAVE);
      const parts = grid(page, 'Cut list');
      const focus = `Length (mm) of ${reviewed}`;
      await review(page, reviewed, 'Review part');
      await page.waitForFunction((name) => document.activeElement?.getAttribute('aria-label') === name, focus, { polling: 'raf' });
      if (after > 0) await page.waitForTimeout(after);
      await page.keyboard.type('123');
      // Every scroll is over well within this.
      await page.waitForTimeout(1500);
      expect(await focused_cell(page), label).toEqual(['INPUT', focus]);
      expect(await focused_in_view(page), label).toEqual({ inBox: true, inWindow: true });
      const length = String(100 + Number(reviewed.slice(1)));
      expect(await cell_value(parts.getByLabel(focus)), label).toBe(`123${length}`);
    }
  });

  test('a page turned from the keyboard keeps the focus in the grid: twelve turns, each then Shift+Tab into the last row and a letter', async ({ host, page }) => {
    const bar: TaskRow = { id: 'bar', section: 'stock', position: 0, data: { id: 'bar', label: 'Bar', length: '10000', quantity: '', cost: '' } };
    const taskId = await seed_task(host, '1d', [...Array.from({ length: 1200 }, (_, n) => cut(n)), bar]);
    await open(page, host, taskId, HOLD_AUTOSAVE);
    // A slower page thread widens the time between a page's first rows and the rest.
    const devtools = await page.context().newCDPSession(page);
    await devtools.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    const parts = grid(page, 'Cut list');
    const last_number = () => drawn_rows(parts).last().locator('.row-number').innerText();
    await settle(async () => expect(await pager_text(parts).innerText()).toBe('1–80 of 1,200'));
    await parts.getByRole('button', { name: 'Next page' }).focus();
    for (let turn = 1; turn <= 12; turn += 1) {
      // Every other page comes late: the keys reach the last row of the page before, where
      // the focus stays while the new page is drawn into the rows.
      const late = turn % 2 === 1;
      if (late) await host.hold({ cmd: 'command', type: 'rows' });
      await page.keyboard.press('Enter');
      if (late) await settle(async () => expect((await host.state()).held).toBe(1));
      for (let n = 0; n < 4; n += 1) await page.keyboard.press('Shift+Tab');
      if (late) {
        await host.release();
        await settle(async () => expect(await last_number()).toBe(String(turn * 80 + 80)));
      }
      // A letter of its own each turn: it goes to the row drawn last when it is typed, the
      // last of the new page once that page is in.
      const letter = String.fromCharCode(65 + turn);
      await page.keyboard.type(letter);
      const typed = Object.entries(await pending(page)).filter(([, data]) => data?.profile === letter).map(([id]) => id);
      expect(typed, `turn ${turn}`).toEqual(late ? [`p${turn * 80 + 79}`] : [expect.any(String)]);
      const focus = await page.evaluate(() => {
        const row = document.activeElement?.closest('tbody tr[data-row]');
        return [document.activeElement?.tagName, row ? row.nextElementSibling === null : 'not in a row'];
      });
      expect(focus, `turn ${turn}`).toEqual(['INPUT', true]);
      // Saved, so no row of this page stays drawn after the next page's rows; both grids
      // read their pages again before the next turn.
      const asked = (await host.requests('rows')).length;
      await page.keyboard.press('Control+s');
      await settle(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
      await settle(async () => expect((await host.requests('rows')).length).toBe(asked + 2));
      for (let n = 0; n < 4; n += 1) await page.keyboard.press('Tab');
      expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Next page');
    }
    await settle(async () => expect(await pager_text(parts).innerText()).toBe('961–1,040 of 1,200'));
  });

  test('a page that comes in late never carries keys into another row than the one pressed in or typed into', async ({ host, page }) => {
    const bar: TaskRow = { id: 'bar', section: 'stock', position: 0, data: { id: 'bar', label: 'Bar', length: '10000', quantity: '', cost: '' } };
    const taskId = await seed_task(host, '1d', [...Array.from({ length: 240 }, (_, n) => cut(n)), bar]);
    const parts = grid(page, 'Cut list');
    const stored = async (id: string, field: string) => (await snapshot(host, taskId)).rows.find((row) => row.id === id)!.data[field];
    const in_grid = () => page.evaluate(() => Boolean(document.activeElement?.closest('tbody')));
    interface Case {
      name: string;
      /** Into a cell of page 1 while page 2 is held: a press in a length, or Shift+Tab from the pager into the last row. */
      enter: { press: number } | 'keys';
      typed: string;
      /** Saved before the page comes in; otherwise page 2 comes in with the typed row still pending. */
      saved: boolean;
      late: string;
      /** The row entered, the row drawn at its place on page 2, the field, and the values stored at the end. */
      expected: [string, string, string, unknown, unknown];
      /** The focused cell once page 2 is in: none, or the entered row's, drawn after the page's rows. */
      focus: string | null;
    }
    const cases: Case[] = [
      { name: 'pressed, typed, saved', enter: { press: 31 }, typed: '999', saved: true, late: '5', expected: ['p30', 'p110', 'length', '130999', '210'], focus: null },
      { name: 'keys, typed, saved', enter: 'keys', typed: 'A', saved: true, late: 'B', expected: ['p79', 'p159', 'profile', 'A', undefined], focus: null },
      { name: 'pressed, not typed', enter: { press: 41 }, typed: '', saved: false, late: '5', expected: ['p40', 'p120', 'length', '140', '220'], focus: null },
      {
        name: 'pressed, typed, still pending',
        enter: { press: 51 },
        typed: '999',
        saved: false,
        late: '5',
        expected: ['p50', 'p130', 'length', '1509995', '230'],
        focus: 'Length (mm) of Part 51',
      },
    ];
    for (const { name, enter, typed, saved, late, expected, focus } of cases) {
      const [entered, below, field, enteredValue, belowValue] = expected;
      await open(page, host, taskId, HOLD_AUTOSAVE);
      await settle(async () => expect(await pager_text(parts).innerText()).toBe('1–80 of 240'));
      await host.hold({ cmd: 'command', type: 'rows' });
      await parts.getByRole('button', { name: 'Next page' }).focus();
      await page.keyboard.press('Enter');
      await settle(async () => expect((await host.state()).held).toBe(1));
      if (enter === 'keys') {
        for (let n = 0; n < 4; n += 1) await page.keyboard.press('Shift+Tab');
      } else {
        await parts.getByLabel(`Length (mm) of Part ${enter.press}`, { exact: true }).click();
        await page.keyboard.press('End');
      }
      expect(await page.evaluate(() => document.activeElement?.closest('tr')?.dataset.row), name).toBe(entered);
      await page.keyboard.type(typed);
      if (saved) {
        // The save reads page 2 again, and that read comes in at once; the held one is dropped.
        await page.keyboard.press('Control+s');
        await settle(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
      } else {
        await host.release();
      }
      await settle(async () => expect(await parts.getByLabel('Part name of Part 160', { exact: true }).count()).toBe(1));
      expect(await parts.getByLabel('Part name of Part 80', { exact: true }).count(), name).toBe(0);
      if (focus === null) expect(await in_grid(), name).toBe(false);
      else expect(await focused_cell(page), name).toEqual(['INPUT', focus]);
      await page.keyboard.type(late);
      await host.release();
      await page.keyboard.press('Control+s');
      await settle(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
      expect([await stored(entered, field), await stored(below, field)], name).toEqual([enteredValue, belowValue]);
    }
  });

  test('a page that comes in late never carries keys into a row the keys moved to: Enter, the arrows, Tab and Shift+Tab, both grids', async ({ host, page }) => {
    const bar: TaskRow = { id: 'bar', section: 'stock', position: 0, data: { id: 'bar', label: 'Bar', length: '10000', quantity: '', cost: '' } };
    const parts = Array.from({ length: 240 }, (_, n) => cut(n));
    const sheets = Array.from({ length: 240 }, (_, n): TaskRow => {
      const id = `s${n}`;
      return { id, section: 'stock', position: n, data: { id, name: `S${n + 1}`, width: String(1000 + n), height: '500', quantity: '', materialCode: 'Steel', grade: '', thickness: '3', cost: '' } };
    });
    const linearTask = await seed_task(host, '1d', [...parts, bar]);
    const sheetTask = await seed_task(host, '2d', sheets);
    const in_grid = () => page.evaluate(() => Boolean(document.activeElement?.closest('tbody')));
    interface Case {
      keys: string[];
      task: string;
      grid: string;
      /** The cell pressed on page 1 while page 2 is held, and what is typed there before the keys. */
      pressed: string;
      typed: string;
      /** The cell the keys reach: the row entered by keys, its field, and the row drawn at its place on page 2. */
      reached: string;
      expected: { entered: string; below: string; field: string };
    }
    const cases: Case[] = [
      {
        keys: ['Enter'],
        task: linearTask,
        grid: 'Cut list',
        pressed: 'Length (mm) of Part 31',
        typed: '999',
        reached: 'Length (mm) of Part 32',
        expected: { entered: 'p31', below: 'p111', field: 'length' },
      },
      {
        keys: ['ArrowDown'],
        task: linearTask,
        grid: 'Cut list',
        pressed: 'Length (mm) of Part 31',
        typed: '',
        reached: 'Length (mm) of Part 32',
        expected: { entered: 'p31', below: 'p111', field: 'length' },
      },
      {
        keys: ['ArrowUp'],
        task: linearTask,
        grid: 'Cut list',
        pressed: 'Quantity of Part 33',
        typed: '',
        reached: 'Quantity of Part 32',
        expected: { entered: 'p31', below: 'p111', field: 'quantity' },
      },
      // From the last cell, a suggestion cell, over the next row's check box into its name.
      {
        keys: ['Tab', 'Tab'],
        task: linearTask,
        grid: 'Cut list',
        pressed: 'Profile / section of Part 31',
        typed: '',
        reached: 'Part name of Part 32',
        expected: { entered: 'p31', below: 'p111', field: 'label' },
      },
      {
        keys: ['Shift+Tab', 'Shift+Tab'],
        task: linearTask,
        grid: 'Cut list',
        pressed: 'Part name of Part 33',
        typed: '',
        reached: 'Profile / section of Part 32',
        expected: { entered: 'p31', below: 'p111', field: 'profile' },
      },
      {
        keys: ['Enter'],
        task: sheetTask,
        grid: 'Sheet stock',
        pressed: 'Width (mm) of S31',
        typed: '',
        reached: 'Width (mm) of S32',
        expected: { entered: 's31', below: 's111', field: 'width' },
      },
    ];
    for (const [index, { keys, task, grid: name, pressed, typed, reached, expected }] of cases.entries()) {
      const label = `${name}: ${keys.join(' ')}`;
      // A digit of its own each case: a key that reached a row in an earlier case is no excuse.
      const late = String(index + 1);
      const region = grid(page, name);
      await open(page, host, task, HOLD_AUTOSAVE);
      await settle(async () => expect(await pager_text(region).innerText()).toBe('1–80 of 240'));
      const before = (await snapshot(host, task)).rows;
      const value = (rows: TaskRow[], id: string) => rows.find((row) => row.id === id)!.data[expected.field];
      await host.hold({ cmd: 'command', type: 'rows' });
      await region.getByRole('button', { name: 'Next page' }).click();
      await settle(async () => expect((await host.state()).held).toBe(1));
      await region.getByLabel(pressed, { exact: true }).click();
      await page.keyboard.type(typed);
      for (const key of keys) await page.keyboard.press(key);
      expect(await focused_cell(page), label).toEqual(['INPUT', reached]);
      await host.release();
      // The whole page is in: the row drawn at the entered row's place too.
      await settle(async () => expect(await drawn_rows(region).nth(31).locator('.row-number').innerText()).toBe('112'));
      expect(await in_grid(), label).toBe(false);
      await page.keyboard.type(late);
      expect(Object.keys(await pending(page)).filter((id) => id === expected.entered || id === expected.below), label).toEqual([]);
      await page.keyboard.press('Control+s');
      await settle(async () => expect(await pending(page)).toEqual({}));
      await settle(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
      const after = (await snapshot(host, task)).rows;
      expect([value(after, expected.entered), value(after, expected.below)], label).toEqual([
        value(before, expected.entered),
        value(before, expected.below),
      ]);
    }
  });

  test('Tab goes from cell to cell through flagged rows; the row toggle comes before the name', async ({ host, page }) => {
    // Without stock every part is flagged.
    const taskId = await seed_task(host, '1d', [cut(0), cut(1)]);
    await open(page, host, taskId, HOLD_AUTOSAVE);
    const parts = grid(page, 'Cut list');
    await settle(async () => expect(await parts.getByRole('button', { name: 'View issue' }).count()).toBe(2));
    await parts.getByLabel('Part name of Part 1', { exact: true }).focus();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('Frame');
    await page.keyboard.press('Tab');
    await page.keyboard.type('1250');
    await page.keyboard.press('Tab');
    await page.keyboard.type('4');
    expect(await pending(page)).toMatchObject({ p0: { label: 'Frame', length: '1250', quantity: '4' } });

    for (let n = 0; n < 3; n += 1) await page.keyboard.press('Shift+Tab');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('View issue');
    await page.keyboard.press('Enter');
    await settle(async () => expect(await parts.locator('.row-details').innerText()).toContain('Frame · Stock validation'));
    await page.keyboard.press('Shift+Tab');
    expect(await focused_cell(page)).toEqual(['INPUT', 'Select Frame']);
  });

  test('a cell and its control take the same place: header cells and rows stay put when cells are entered and left', async ({ host, page }) => {
    const linear = await seed_task(host, '1d', [cut(0, { length: '1250', material: 'Steel' }), cut(1)]);
    const sheetPart = (id: string, data: Record<string, unknown>): TaskRow => ({
      id,
      section: 'parts',
      position: id === 'disc' ? 0 : 1,
      data: { id, shape: 'rectangle', width: '', height: '', diameter: '', quantity: '1', materialCode: 'Steel', grade: '', thickness: '3', rotationRule: 'any', ...data },
    });
    const sheet = await seed_task(host, '2d', [
      sheetPart('disc', { name: 'Disc', shape: 'circle', diameter: '300' }),
      sheetPart('plate', { name: 'Plate', width: '1200', height: '800', rotationRule: 'fixed' }),
    ]);
    const cases: [string, string, string[]][] = [
      [linear, 'Cut list', ['Part name of Part 1', 'Length (mm) of Part 1', 'Quantity of Part 2', 'Grade of Part 1']],
      [sheet, 'Parts', ['Part name of Disc', 'Width (mm) of Disc', 'Diameter of Plate', 'Thickness of Disc']],
    ];
    for (const [width, height] of [[1280, 800], [1920, 1080]] as const) {
      await page.setViewportSize({ width, height });
      for (const [taskId, name, cells] of cases) {
        await open(page, host, taskId, HOLD_AUTOSAVE);
        const region = grid(page, name);
        // Without stock every row is flagged; the messages come after the rows and make them
        // taller, so the layout at rest is taken once they are in.
        await settle(async () => expect(await region.locator('.cell-issue').count()).toBeGreaterThan(0));
        const rest = await grid_layout(region);
        for (const label of cells) {
          await region.getByLabel(label, { exact: true }).click();
          expect(await focused_cell(page)).toEqual(['INPUT', label]);
          expect(largest_move(rest, await grid_layout(region)), `${width} px, ${label} entered`).toBeLessThan(0.5);
        }
        await region.getByRole('heading').click();
        expect(largest_move(rest, await grid_layout(region)), `${width} px, ${name} left`).toBeLessThan(0.5);
      }
    }
  });

  test('the grid stays under the pointer when the first length typed brings the attention panel and the notes of its row', async ({ host, page }) => {
    // No stock: the part is flagged once it has a length.
    const taskId = await seed_task(host, '1d', [cut(0, { length: '' })]);
    const box = (cell: Locator) => cell.evaluate((element) => {
      const rect = element.getBoundingClientRect();
      return [rect.x, rect.y, rect.width, rect.height];
    });
    for (const [width, height] of [[1280, 800], [1920, 1080]] as const) {
      await page.setViewportSize({ width, height });
      await open(page, host, taskId, HOLD_AUTOSAVE);
      const parts = grid(page, 'Cut list');
      const length = parts.getByLabel('Length (mm) of Part 1', { exact: true });
      const quantity = parts.getByLabel('Quantity of Part 1', { exact: true });
      await length.click();
      const headers = await parts.locator('thead th').evaluateAll((cells) => cells.map((cell) => cell.getBoundingClientRect().width));
      const before = await box(quantity);
      await page.keyboard.type('1250');
      await page.getByRole('region', { name: 'Stock validation' }).getByText('1 part row needs attention').waitFor();
      await settle(async () => expect(await parts.locator('.cell-issue').count()).toBeGreaterThan(0));
      expect(await parts.locator('.cell-issue').first().innerText()).toContain('No stock');
      // The page makes room for the panel before the next frame is painted.
      await settle(async () => {
        const after = await box(quantity);
        expect(Math.max(...before.map((value, n) => Math.abs(value - after[n]!))), `${width} px`).toBeLessThan(1);
      }, 5000);
      const widths = await parts.locator('thead th').evaluateAll((cells) => cells.map((cell) => cell.getBoundingClientRect().width));
      expect(largest_move([headers], [widths]), `${width} px`).toBeLessThan(0.5);
      // A press aimed at the quantity before the panel came lands in it.
      await page.mouse.click(before[0]! + before[2]! / 2, before[1]! + before[3]! / 2);
      expect(await focused_cell(page)).toEqual(['INPUT', 'Quantity of Part 1']);
      // Back to the state of the next window size.
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Control+A');
      await page.keyboard.press('Backspace');
      await page.keyboard.press('Control+s');
      await settle(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
    }
  });

  test('the cell typed in keeps its place on the screen and in its grid box as notes grow the rows above it and the panel comes', async ({ host, page }) => {
    const part = (n: number, data: Record<string, unknown> = {}): TaskRow => {
      const id = `p${n}`;
      return { id, section: 'parts', position: n, data: { id, label: `P${n}`, length: String(100 + n), quantity: '1', priority: '', ...data } };
    };
    const stock = (n: number, label: string, length: string): TaskRow => {
      const id = `s${n}`;
      return { id, section: 'stock', position: n, data: { id, label, length, quantity: '10', cost: '' } };
    };
    const parts = (first: Record<string, unknown>) => Array.from({ length: 60 }, (_, n) => part(n + 1, n === 0 ? first : {}));
    const shorts = Array.from({ length: 29 }, (_, n) => stock(n + 2, `S${n + 2}`, '50'));
    const p40 = part(40);
    interface Case {
      name: string;
      rows: TaskRow[];
      grid: string;
      cell: string;
      /** Whether the panel is there before the change. */
      panel: boolean;
      /** Scrolls the grid's box so the cell is in its middle, else the page so the cell is in the middle of the view. */
      inBox: boolean;
      /** Keys typed into the cell, or edits made while nothing is focused. */
      change: { keys: string[] } | { edits: RowEdit[] };
    }
    // Quantity 1000 of P40 is more than the stock holds: every part row gets its note, ~38 → ~105 px.
    // A bar of 60 mm takes no part: every stock row gets its note and every part its own.
    const typed1000 = { keys: ['Control+A', '1', '0', '0', '0'] };
    const cases: Case[] = [
      { name: 'parts, panel shown', rows: [...parts({ material: 'alu' }), stock(1, 'Bar', '6000')], grid: 'Cut list', cell: 'Quantity of P40', panel: true, inBox: true, change: typed1000 },
      { name: 'parts, panel coming', rows: [...parts({}), stock(1, 'Bar', '6000')], grid: 'Cut list', cell: 'Quantity of P40', panel: false, inBox: true, change: typed1000 },
      { name: 'stock', rows: [...parts({ material: 'alu' }), stock(1, 'Bar', '600'), ...shorts], grid: 'Stock lengths', cell: 'Length (mm) of Bar', panel: true, inBox: false, change: { keys: ['End', 'Backspace'] } },
      // As before: with nothing focused, the rows shown stay put when the panel comes above the view.
      {
        name: 'nothing focused, panel coming above the view',
        rows: [...parts({}), stock(1, 'Bar', '6000')],
        grid: 'Stock lengths',
        cell: 'Length (mm) of Bar',
        panel: false,
        inBox: false,
        change: { edits: [{ before: p40, after: { ...p40, data: { ...p40.data, quantity: '1000' } } }] },
      },
    ];
    /** Where the cell is in the view and in its grid's box, whether it is seen there whole, and what has the focus. */
    const place = (cell: Locator) =>
      cell.evaluate((element) => {
        const rect = element.getBoundingClientRect();
        const box = element.closest('.grid-scroll')!.getBoundingClientRect();
        const seen = rect.top >= box.top && rect.bottom <= box.bottom && rect.top >= 0 && rect.bottom <= innerHeight;
        return { top: rect.top, inBox: rect.top - box.top, seen, focused: document.activeElement?.getAttribute('aria-label') ?? null };
      });
    await page.setViewportSize({ width: 1280, height: 800 });
    for (const { name, rows, grid: gridName, cell, panel, inBox, change } of cases) {
      const taskId = await seed_task(host, '1d', rows);
      await open(page, host, taskId, HOLD_AUTOSAVE);
      await settle(async () => expect(await page.getByRole('region', { name: 'Stock validation' }).count(), name).toBe(panel ? 1 : 0));
      const target = grid(page, gridName).getByLabel(cell, { exact: true });
      await target.evaluate((element, middleOfBox) => {
        const box = element.closest<HTMLElement>('.grid-scroll')!;
        if (!middleOfBox) return element.scrollIntoView({ block: 'center' });
        box.scrollIntoView({ block: 'center' });
        const row = element.closest('tr')!;
        box.scrollTop = row.offsetTop - (box.clientHeight - row.offsetHeight) / 2;
      }, inBox);
      if ('keys' in change) await target.click();
      const before = await place(target);
      expect(before.seen, name).toBe(true);
      if ('keys' in change) for (const key of change.keys) await page.keyboard.press(key);
      else await edit(page, change.edits);
      await settle(async () => expect(await grid(page, 'Cut list').locator('.cell-issue').count(), name).toBeGreaterThanOrEqual(59));
      // The place is kept before the next frame is painted.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const after = await place(target);
      expect(after.focused, name).toBe('keys' in change ? cell : null);
      expect.soft(Math.abs(after.top - before.top), name).toBeLessThan(1);
      expect.soft(Math.abs(after.inBox - before.inBox), name).toBeLessThan(1);
      expect.soft(after.seen, name).toBe(true);
    }
  });

  test('a press anywhere in a cell puts the caret by its place along the text, a drag selects, and Enter and the arrows select the value', async ({ host, page }) => {
    // Without stock the material, grade and profile cells carry messages, which make the rows tall.
    const taskId = await seed_task(host, '1d', [cut(0, { length: '1250', quantity: '4' }), cut(1, { quantity: '3' })]);
    await open(page, host, taskId, HOLD_AUTOSAVE);
    const parts = grid(page, 'Cut list');
    const length = parts.getByLabel('Length (mm) of Part 1', { exact: true });
    await settle(async () => expect(await parts.locator('.cell-issue').count()).toBeGreaterThan(0));
    // Where each boundary between characters of "1250" is, and the cell around the text.
    const place = await length.evaluate((text) => {
      const range = document.createRange();
      const edge = (n: number) => {
        range.setStart(text.firstChild!, n - 1);
        range.setEnd(text.firstChild!, n);
        return range.getBoundingClientRect().right;
      };
      const line = text.getBoundingClientRect();
      const cell = text.closest('td')!.getBoundingClientRect();
      return { edges: [0, edge(1), edge(2), edge(3)], top: line.top, bottom: line.bottom, cellBottom: cell.bottom };
    });
    expect(place.cellBottom - place.bottom).toBeGreaterThan(20);
    const leave = () => parts.getByRole('heading').click();
    for (const [where, y] of [
      ['above the text', place.top + 2],
      ['level with the text', (place.top + place.bottom) / 2],
      ['below the text', place.bottom - 2],
      ['low in a tall row', place.cellBottom - 4],
    ] as const) {
      await page.mouse.click(place.edges[2]! + 1, y);
      expect(await field_selection(page), where).toEqual(['Length (mm) of Part 1', 2, 2]);
      await leave();
    }
    await page.mouse.move(place.edges[1]! + 1, place.top + 2);
    await page.mouse.down();
    await page.mouse.move(place.edges[3]! - 1, place.bottom - 2, { steps: 4 });
    await page.mouse.up();
    expect(await field_selection(page)).toEqual(['Length (mm) of Part 1', 1, 3]);
    await page.keyboard.type('9');
    expect(await cell_value(length)).toBe('190');

    // Enter and the arrow keys select the value of the cell they go to, so typing replaces it.
    await page.keyboard.press('Tab');
    expect(await field_selection(page)).toEqual(['Quantity of Part 1', 0, 1]);
    await page.keyboard.press('Enter');
    expect(await field_selection(page)).toEqual(['Quantity of Part 2', 0, 1]);
    await page.keyboard.type('9');
    await page.keyboard.press('ArrowUp');
    expect(await field_selection(page)).toEqual(['Quantity of Part 1', 0, 1]);
    await page.keyboard.press('ArrowDown');
    expect(await field_selection(page)).toEqual(['Quantity of Part 2', 0, 1]);
    expect(await pending(page)).toMatchObject({ p0: { length: '190', quantity: '4' }, p1: { quantity: '9' } });

    // A double press selects a word, as before.
    await leave();
    const name = await parts.getByLabel('Part name of Part 2', { exact: true }).boundingBox();
    await page.mouse.dblclick(name!.x + 12, name!.y + name!.height / 2);
    expect(await field_selection(page)).toEqual(['Part name of Part 2', 0, 4]);
  });

  test('a task that is not a draft offers no edit: buttons disabled, cells read-only', async ({ host, page }) => {
    const taskId = await seed_task(host, '1d', [cut(0)]);
    run_sql(host, `UPDATE tasks SET status='approved' WHERE id='${taskId}'`);
    await open(page, host, taskId);
    for (const name of ['Cut list', 'Stock lengths']) {
      const region = grid(page, name);
      for (const button of await region.getByRole('button').all()) {
        const label = await button.innerText();
        if (['Previous page', 'Next page', 'Previews', 'Hide previews', 'View issue'].includes(label) || label === '') continue;
        expect(await button.isDisabled(), `${name}: ${label}`).toBe(true);
      }
    }
    expect(await grid(page, 'Cut list').getByLabel('Length (mm) of Part 1').getAttribute('aria-readonly')).toBe('true');
    await grid(page, 'Cut list').getByLabel('Length (mm) of Part 1').focus();
    expect(await page.evaluate(() => (document.activeElement as HTMLInputElement).readOnly)).toBe(true);
    expect(await page.getByRole('button', { name: 'Import files' }).isDisabled()).toBe(true);
  });

  test('a planned 1200 × 800 sheet of a cm task is received as a 12000 × 8000 mm lot and linked', async ({ host, page }) => {
    const sheet: TaskRow = {
      id: 'sheet-1',
      section: 'stock',
      position: 0,
      data: { id: 'sheet-1', name: 'Plate', width: 1200, height: 800, quantity: null, materialCode: 'Steel', grade: 'S355', thickness: '0', cost: '', isRemnant: false },
    };
    const taskId = await seed_task(host, '2d', [sheet], { ...default_task_settings('2d'), unit: 'cm', profile: 'PL' });
    await open(page, host, taskId);
    const stock = grid(page, 'Sheet stock');
    await stock.getByLabel('Select Plate').check();
    await stock.getByRole('button', { name: 'Receive as physical stock' }).click();
    const dialog = page.getByRole('dialog', { name: 'Receive planned stock into inventory' });
    await dialog.getByLabel('Quantity physically received').fill('2');
    await dialog.getByRole('button', { name: 'Record receipt & link stock' }).click();
    await settle(async () => expect(await dialog.count()).toBe(0));
    const lots = await host.request<RowPage<Lot>>({ type: 'lots', query: '', offset: 0, limit: 10 });
    expect(lots.items).toHaveLength(1);
    // A typed "0" thickness is no thickness.
    expect(lots.items[0]).toMatchObject({ name: 'Plate', kind: '2d', length: 12000, width: 8000, quantity: 2, thickness: null, cost: null, profile: 'PL', location: 'Main store' });
    await settle(async () => expect((await snapshot(host, taskId)).rows[0]!.data.inventoryLotId).toBe(lots.items[0]!.id));
  });

  test('stock from inventory: lots of the task kind with free units, added after the last row', async ({ host, page }) => {
    const lot = (name: string, kind: '1d' | '2d', quantity: number) =>
      host.request({
        type: 'receive_stock',
        reason: 'Delivery',
        lot: { id: '', name, kind, material: 'Steel', grade: '', profile: '', length: 6000, width: kind === '2d' ? 1000 : null, quantity, reserved: 0, location: 'Rack', isRemnant: false },
      });
    await lot('Bar 6 m', '1d', 4);
    await lot('Plate', '2d', 1);
    const taskId = await seed_task(host, '1d', [{ id: 's', section: 'stock', position: 9, data: { id: 's', label: 'Own', length: '100', quantity: '', cost: '' } }]);
    await open(page, host, taskId);
    await grid(page, 'Stock lengths').getByRole('button', { name: 'Inventory' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add from inventory' });
    const choice = dialog.getByRole('button', { name: /Bar 6 m/ });
    await settle(async () => expect(await choice.innerText()).toContain('Steel · No grade · 6,000 mm · Unspecified profile'));
    expect(await choice.innerText()).toContain('4 available');
    expect(await dialog.getByRole('button', { name: /Plate/ }).count()).toBe(0);
    await choice.click();
    await settle(async () => expect((await snapshot(host, taskId)).rows).toHaveLength(2));
    expect((await snapshot(host, taskId)).rows[1]).toMatchObject({ position: 10, data: { label: 'Bar 6 m', length: '6000', quantity: '4' } });
  });

  test('Clear removes every row of the section, other pages included, and Undo brings them back', async ({ host, page }) => {
    const taskId = await seed_task(host, '1d', Array.from({ length: 170 }, (_, n) => cut(n)));
    await open(page, host, taskId);
    const parts = grid(page, 'Cut list');
    await parts.getByRole('button', { name: 'Next page' }).click();
    await parts.getByRole('button', { name: 'Clear' }).click();
    const dialog = page.getByRole('dialog', { name: 'Clear cut list?' });
    expect(await dialog.innerText()).toContain('This removes every row from the cut list, including rows on other pages.');
    await dialog.getByRole('button', { name: 'Clear' }).click();
    await settle(async () => expect(await dialog.count()).toBe(0));
    expect((await snapshot(host, taskId)).rows).toHaveLength(0);
    await settle(async () => expect(await pager_text(parts).innerText()).toBe('0 records'));
    expect(await parts.getByText('Add your first part, paste a list, or import a file.').count()).toBe(1);
    await page.getByRole('button', { name: 'Undo' }).click();
    await settle(async () => expect((await snapshot(host, taskId)).rows).toHaveLength(170));
  });

  test('End cuts: directions and presets keep or flip the sign of the angle', async ({ host, page }) => {
    const taskId = await seed_task(host, '1d', [cut(0, { leftAngleDeg: '0', rightAngleDeg: '0', profileWidth: '40', length: '1000' })], {
      ...default_task_settings('1d'),
      miterCuts: true,
    });
    await open(page, host, taskId, HOLD_AUTOSAVE);
    await grid(page, 'Cut list').getByRole('button', { name: 'End cuts' }).click();
    const dialog = page.getByRole('dialog', { name: 'End cuts · Part 1' });
    const left = dialog.getByRole('group', { name: 'Left end' });
    const right = dialog.getByRole('group', { name: 'Right end' });
    const angles = async () => {
      const data = await page.evaluate(
        () => (window as unknown as { fixture: { editor: { state: { changes: Map<string, TaskRow> } } } }).fixture.editor.state.changes.get('p0')?.data,
      );
      return [data?.leftAngleDeg, data?.rightAngleDeg];
    };
    await left.getByLabel('\\ Falling').check();
    expect(await angles()).toEqual(['-45', '0']);
    await left.getByLabel('Left end angle').fill('30');
    expect(await angles()).toEqual(['-30', '0']);
    await right.getByRole('button', { name: '22.5°' }).click();
    expect(await angles()).toEqual(['-30', '22.5']);
    await left.getByRole('button', { name: 'Square' }).click();
    expect(await angles()).toEqual(['0', '22.5']);
    expect(await dialog.getByRole('img', { name: 'End cut diagram' }).count()).toBe(1);
    await dialog.getByRole('button', { name: 'Done' }).click();
    expect(await dialog.count()).toBe(0);
  });
});
