import type { Page } from 'playwright-core';
import { describe } from 'vitest';
import type { StockIssue } from '../../src/lib/stockValidation/validateStock';
import { default_task_settings } from '../../src/lib/task/settings';
import type { TaskRow, TaskSnapshot } from '../../src/records/types';
import { HOST_AVAILABLE, expect, test } from './harness/fixtures';
import { open, save_status, seed_task, settle } from './harness/tasks';

function part(n: number, data: Record<string, unknown>): TaskRow {
  const id = `p${n}`;
  return { id, section: 'parts', position: n, data: { id, label: `P${n + 1}`, length: '1000', quantity: '1', priority: '', ...data } };
}

function bar(n: number, data: Record<string, unknown>): TaskRow {
  const id = `s${n}`;
  return { id, section: 'stock', position: n, data: { id, label: `Bar ${n + 1}`, length: '6000', quantity: '1', cost: '', ...data } };
}

const panel = (page: Page) => page.getByRole('region', { name: 'Stock validation' });
const focused = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? '');

describe.skipIf(!HOST_AVAILABLE)('stock validation', { timeout: 120_000 }, () => {
  test('the worker answers exactly what the page computes, on a generated task of 2,001 rows', async ({ host, page }) => {
    const grades = ['S275', 'S355', '', 'S235'];
    const rows: TaskRow[] = [];
    for (let n = 0; n < 1990; n += 1) {
      rows.push(part(n, { length: String(200 + ((n * 37) % 9000)), quantity: String(1 + (n % 9)), grade: grades[n % 4], profile: n % 5 === 0 ? 'RHS' : '' }));
    }
    for (let n = 0; n < 11; n += 1) {
      rows.push(bar(n, { length: String(3000 + n * 500), quantity: n === 0 ? '' : String(n), grade: grades[n % 3] }));
    }
    const taskId = await seed_task(host, '1d', rows, { ...default_task_settings('1d'), grade: 'S275' });
    await open(page, host, taskId);
    const snapshot = await host.request<TaskSnapshot>({ type: 'snapshot', taskId });
    expect(snapshot.rows).toHaveLength(2001);
    const [inline, worker] = await page.evaluate(async (input) => {
      const validation = (window as unknown as { fixture: { stock_validation: { inline(s: unknown): StockIssue[]; run(s: unknown): Promise<StockIssue[]> } } })
        .fixture.stock_validation;
      return [validation.inline(input), await validation.run(input)];
    }, snapshot);
    expect(new Set(inline.map((issue) => issue.code))).toEqual(new Set(['material_mismatch', 'too_large', 'stock_shortage']));
    expect(worker).toEqual(inline);
  });

  test('fast typing in a large task: the newest validation wins and no stale issue remains', async ({ host, page }) => {
    // 2,000 parts of 1,000 mm need far more than one 6 m bar; a thousand bars hold them all.
    const rows = [...Array.from({ length: 2000 }, (_, n) => part(n, {})), bar(0, {})];
    const taskId = await seed_task(host, '1d', rows);
    await open(page, host, taskId);
    await settle(async () => expect(await panel(page).getByRole('heading').innerText()).toBe('2,000 part rows need attention'));
    const quantity = page.getByRole('region', { name: 'Stock lengths' }).getByLabel('Qty · blank = unlimited of Bar 1');
    await quantity.focus();
    await page.keyboard.press('End');
    await page.keyboard.type('000', { delay: 0 });
    await settle(async () => expect(await panel(page).count()).toBe(0));
    await page.waitForTimeout(1500);
    expect(await panel(page).count()).toBe(0);
    await page.keyboard.press('Backspace');
    await settle(async () => expect(await panel(page).count()).toBe(1));
  });

  test('saves of typed values need no read of the whole task: the check, the suggestions and Review go by the rows saved; a reload reads it', async ({ host, page }) => {
    const rows = [...Array.from({ length: 2000 }, (_, n) => part(n, {})), bar(0, {})];
    const taskId = await seed_task(host, '1d', rows);
    await open(page, host, taskId);
    await settle(async () => expect(await panel(page).getByRole('heading').innerText()).toBe('2,000 part rows need attention'));
    const reads = async () => (await host.requests('snapshot')).length;
    const before = await reads();
    const save = async () => {
      await page.keyboard.press('Control+s');
      await settle(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
      await page.waitForTimeout(1000);
    };

    // A thousand bars hold every part.
    await page.getByRole('region', { name: 'Stock lengths' }).getByLabel('Qty · blank = unlimited of Bar 1').click();
    await page.keyboard.press('End');
    await page.keyboard.type('000');
    await settle(async () => expect(await panel(page).count()).toBe(0));
    await save();
    expect(await panel(page).count()).toBe(0);

    // A grade no bar has: the part is flagged, and the grade is offered in the grade cells.
    const parts = page.getByRole('region', { name: 'Cut list' });
    await parts.getByLabel('Grade of P5', { exact: true }).click();
    await page.keyboard.type('S460');
    await save();
    await settle(async () => expect(await panel(page).getByRole('heading').innerText()).toBe('1 part row needs attention'));
    expect(await parts.locator('datalist option').evaluateAll((options) => options.map((option) => option.getAttribute('value')))).toContain('S460');
    await panel(page).getByText('Review stock matching and capacity issues').click();
    await panel(page).getByRole('button', { name: 'Review part' }).click();
    await settle(async () => expect(await focused(page)).toBe('Grade of P5'));
    expect(await reads()).toBe(before);

    await page.evaluate(() => (window as unknown as { fixture: { editor: { refresh(): Promise<void> } } }).fixture.editor.refresh());
    await settle(async () => expect(await reads()).toBe(before + 1));
    await page.waitForTimeout(1000);
    expect(await panel(page).getByRole('heading').innerText()).toBe('1 part row needs attention');
    expect(await host.request<TaskSnapshot>({ type: 'snapshot', taskId }).then((stored) => stored.rows.find((row) => row.id === 'p4')!.data.grade)).toBe('S460');
  });

  test('the panel lists the first 20 issues and leads to the rows, on other pages too', async ({ host, page }) => {
    const rows: TaskRow[] = [];
    for (let n = 0; n < 100; n += 1) rows.push(part(n, n >= 75 ? { grade: 'S355' } : {}));
    rows.push(bar(0, { quantity: '' }));
    const taskId = await seed_task(host, '1d', rows);
    await open(page, host, taskId);
    const region = panel(page);
    await settle(async () => expect(await region.getByRole('heading').innerText()).toBe('25 part rows need attention'));
    await region.getByText('Review stock matching and capacity issues').click();
    expect(await region.getByRole('listitem').count()).toBe(20);
    await region.getByRole('button', { name: 'Show all 25 issues' }).click();
    expect(await region.getByRole('listitem').count()).toBe(25);
    const last = region.getByRole('listitem').last();
    expect(await last.innerText()).toContain('P100 · Stock mismatch');

    await last.getByRole('button', { name: 'Review part' }).click();
    await settle(async () => expect(await focused(page)).toBe('Grade of P100'));
    const parts = page.getByRole('region', { name: 'Cut list' });
    expect(await parts.locator('.pager-text').innerText()).toBe('81–100 of 100');
    const cell = parts.locator('td', { has: page.getByLabel('Grade of P100') });
    expect(await cell.getAttribute('class')).toContain('field-validation-error');
    expect(await cell.innerText()).toContain('No matching grade');
    expect(await parts.getByLabel('Grade of P100').getAttribute('aria-invalid')).toBe('true');

    // Stock that other parts use is not marked: the stock row's name is shown instead.
    await last.getByRole('button', { name: 'Review stock' }).click();
    await settle(async () => expect(await focused(page)).toBe('Stock name of Bar 1'));
    await parts.getByRole('button', { name: 'View issue' }).first().click();
    expect(await parts.locator('.row-details').first().innerText()).toContain('P81 · Stock validation');
  });
});
