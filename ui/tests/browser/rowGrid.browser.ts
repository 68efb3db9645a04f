import type { Locator, Page } from 'playwright-core';
import { describe } from 'vitest';
import type { RowEdit } from '../../src/lib/task/editor';
import { default_task_settings } from '../../src/lib/task/settings';
import type { Lot, Page as RowPage, TaskRow, TaskSnapshot } from '../../src/records/types';
import { HOST_AVAILABLE, expect, test } from './harness/fixtures';
import { run_sql } from './harness/seed';
import { save_status, seed_task, settle, workspace_url } from './harness/tasks';
import type { TestHost } from './harness/testhost';

const HOLD_AUTOSAVE = 600_000;

function cut(n: number, data: Record<string, unknown> = {}): TaskRow {
  const id = `p${n}`;
  return { id, section: 'parts', position: n, data: { id, label: `Part ${n + 1}`, length: String(100 + n), quantity: '1', priority: '', ...data } };
}

async function open(page: Page, host: TestHost, taskId: string, autosaveMs?: number): Promise<void> {
  await page.goto(workspace_url(host, taskId, autosaveMs));
  await settle(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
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
