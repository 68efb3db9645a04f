import { describe } from 'vitest';
import { HOST_AVAILABLE, eventually, expect, test } from './harness/fixtures';

describe.skipIf(!HOST_AVAILABLE)('shared widgets', () => {
  test.for([
    { offset: 0, size: 24, total: 0, text: '0 records', previous: false, next: false },
    { offset: 48, size: 24, total: 50, text: '49–50 of 50', previous: true, next: false },
    { offset: 0, size: 24, total: 50, text: '1–24 of 50', previous: false, next: true },
    { offset: 0, size: 24, total: 24, text: '1–24 of 24', previous: false, next: false },
    { offset: 1200, size: 24, total: 1250, text: '1,201–1,224 of 1,250', previous: true, next: true },
  ])('pager reads $text', async (c, { host, page }) => {
    await page.goto(host.page(`__fixtures/index.html?view=pager&offset=${c.offset}&size=${c.size}&total=${c.total}`));
    const pager = page.locator('.pager');
    expect(await pager.locator('.pager-text').innerText()).toBe(c.text);
    expect(await pager.getByRole('button', { name: 'Previous page' }).isEnabled()).toBe(c.previous);
    expect(await pager.getByRole('button', { name: 'Next page' }).isEnabled()).toBe(c.next);
  });

  test('pager buttons move by one page and never below the first', async ({ host, page }) => {
    await page.goto(host.page('__fixtures/index.html?view=pager&offset=10&size=24&total=50'));
    const text = page.locator('.pager-text');
    await page.getByRole('button', { name: 'Previous page' }).click();
    expect(await text.innerText()).toBe('1–24 of 50');
    await page.getByRole('button', { name: 'Next page' }).click();
    expect(await text.innerText()).toBe('25–48 of 50');
  });

  test('a page turned from the keyboard to the last or the first page hands the focus to the other page button', async ({ host, page }) => {
    await page.goto(host.page('__fixtures/index.html?view=pager&offset=0&size=24&total=50'));
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label'));
    await page.getByRole('button', { name: 'Next page' }).focus();
    await page.keyboard.press('Enter');
    expect(await focused()).toBe('Next page');
    await page.keyboard.press('Enter');
    expect(await page.locator('.pager-text').innerText()).toBe('49–50 of 50');
    expect(await focused()).toBe('Previous page');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    expect(await page.locator('.pager-text').innerText()).toBe('1–24 of 50');
    expect(await focused()).toBe('Next page');
  });

  test('Escape three times on a busy dialog leaves it open', async ({ host, page }) => {
    await page.goto(host.page('__fixtures/index.html?view=dialog&busy=1'));
    const dialog = page.getByRole('dialog', { name: 'Delete Frame A?' });
    await dialog.waitFor();
    for (let press = 0; press < 3; press += 1) await page.keyboard.press('Escape');
    await eventually(async () => expect(await page.getByTestId('close-requests').innerText()).toBe('3'));
    expect(await dialog.isVisible()).toBe(true);
    expect(await dialog.evaluate((element) => (element as HTMLDialogElement).open)).toBe(true);
    // Still modal: the page behind it cannot be reached.
    expect(await page.evaluate(() => document.querySelector('dialog')!.matches(':modal'))).toBe(true);
  });

  test.for([
    { width: 1280, height: 800 },
    { width: 1920, height: 1080 },
  ])('a dialog sits in the middle of a $width×$height window', async ({ width, height }, { host, page }) => {
    await page.setViewportSize({ width, height });
    await page.goto(host.page('__fixtures/index.html?view=dialog'));
    const box = (await page.getByRole('dialog', { name: 'Delete Frame A?' }).boundingBox())!;
    expect(Math.abs(box.x - (width - box.x - box.width))).toBeLessThanOrEqual(1);
    expect(Math.abs(box.y - (height - box.y - box.height))).toBeLessThanOrEqual(1);
    expect(box.x).toBeGreaterThan(0);
  });

  test('a dialog opens with the first text field focused and closes on Escape when idle', async ({ host, page }) => {
    await page.goto(host.page('__fixtures/index.html?view=dialog'));
    const dialog = page.getByRole('dialog', { name: 'Delete Frame A?' });
    await dialog.waitFor();
    expect(await page.evaluate(() => (document.activeElement as HTMLInputElement).name)).toBe('reason');
    await page.getByText('Reason').click();
    expect(await page.evaluate(() => (document.activeElement as HTMLInputElement).name)).toBe('reason');
    await page.keyboard.press('Escape');
    await page.getByText('Dialog closed').waitFor();
    expect(await dialog.count()).toBe(0);
  });

  test('status pills read as capitalised words and carry their value class', async ({ host, page }) => {
    await page.goto(host.page('__fixtures/index.html?view=status&values=in_production,stopped_early,draft'));
    const pills = page.locator('.status');
    expect(await pills.allInnerTexts()).toEqual(['In Production', 'Stopped Early', 'Draft']);
    expect(await pills.first().getAttribute('class')).toBe('status status-in_production');
  });
});
