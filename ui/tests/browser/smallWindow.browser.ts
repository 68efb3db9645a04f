import { rmSync } from 'node:fs';
import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe } from 'vitest';
import { new_context } from './harness/browser';
import { HOST_AVAILABLE, expect, test } from './harness/fixtures';
import { with_seeded_host } from './harness/plans';
import type { TestHost } from './harness/testhost';
import { WORKSHOP, seed_workshop } from './harness/workshop';

// The window at 1280 × 800 with the seeded workshop: nothing covers or cuts off what a page
// shows. Boxes are measured in the page; a box scrolled out of the content area does not count.
interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

let home = '';

beforeAll(() => {
  if (HOST_AVAILABLE) home = seed_workshop().home;
}, 120000);

afterAll(() => {
  if (home) rmSync(home, { recursive: true, force: true });
});

function overlaps(a: Box, b: Box): boolean {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

async function small_window(browser: Browser, host: TestHost, body: (page: Page) => Promise<void>): Promise<void> {
  const context = await new_context(browser, { width: 1280, height: 800 });
  try {
    const page = await context.newPage();
    await page.goto(host.page());
    await page.locator('.app').waitFor();
    await body(page);
  } finally {
    await context.close();
  }
}

const nav = (page: Page, label: string) =>
  page.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: label, exact: true }).click();

async function open_task(page: Page, jobName: string, taskName: string): Promise<void> {
  await nav(page, 'Jobs');
  await page.getByRole('button', { name: jobName }).first().click();
  await page.getByRole('button', { name: new RegExp(taskName) }).first().click();
  await expect.poll(() => page.getByRole('status', { name: 'Save status' }).innerText(), { timeout: 30000 }).toBe('All changes saved');
  await page.locator('.row-grid tbody tr').first().waitFor();
}

/** The parts of the grids' header cells inside the content area, at the content's current scroll. */
function visible_header_cells(page: Page): Promise<Box[]> {
  return page.evaluate(() => {
    const area = document.querySelector('main.content')!.getBoundingClientRect();
    return [...document.querySelectorAll('.row-grid th')]
      .map((cell) => cell.getBoundingClientRect())
      .map((box) => ({
        left: Math.max(box.left, area.left),
        top: Math.max(box.top, area.top),
        right: Math.min(box.right, area.right),
        bottom: Math.min(box.bottom, area.bottom),
      }))
      .filter((box) => box.right > box.left && box.bottom > box.top);
  });
}

/** For each selection box: its entry shown, the width it has and the width its longest entry needs. */
function choice_widths(boxes: Locator): Promise<{ text: string; given: number; needed: number }[]> {
  return boxes.evaluateAll((selects) =>
    selects.map((select) => {
      // A selection box laid out at its own width is as wide as its longest entry.
      const free = select.cloneNode(true) as HTMLSelectElement;
      free.style.cssText = 'position: absolute; visibility: hidden; width: auto; min-width: 0; max-width: none';
      select.parentElement!.append(free);
      const needed = free.getBoundingClientRect().width;
      free.remove();
      const text = (select as HTMLSelectElement).selectedOptions[0]?.textContent ?? '';
      return { text, given: select.getBoundingClientRect().width, needed };
    }),
  );
}

describe.skipIf(!HOST_AVAILABLE)('the window at 1280 × 800', { timeout: 120_000 }, () => {
  test('the floating Results button covers no header cell of the grids at any scroll position', async ({ browser }) => {
    await with_seeded_host(home, (host) =>
      small_window(browser, host, async (page) => {
        await open_task(page, WORKSHOP.gatesName, WORKSHOP.linearTaskName);
        const button = page.getByRole('button', { name: 'View results' });
        const content = page.locator('main.content');
        const { scrollHeight, clientHeight } = await content.evaluate((element) => ({
          scrollHeight: element.scrollHeight,
          clientHeight: element.clientHeight,
        }));
        const checked: number[] = [];
        for (let top = 0; top <= scrollHeight - clientHeight + 40; top += 40) {
          await content.evaluate((element, y) => element.scrollTo(0, y), top);
          const box = await button.evaluate((element) => element.getBoundingClientRect().toJSON() as Box);
          const cells = await visible_header_cells(page);
          if (cells.length > 0) checked.push(top);
          expect(cells.filter((cell) => overlaps(cell, box)), `header cells under the button at scroll ${top}`).toEqual([]);
        }
        expect(checked.length).toBeGreaterThan(3);
      }),
    );
  });

  test('the grids of a sheet task show every column without scrolling sideways, each choice whole', async ({ browser }) => {
    await with_seeded_host(home, (host) =>
      small_window(browser, host, async (page) => {
        await open_task(page, WORKSHOP.platesName, WORKSHOP.sheetTaskName);
        const grids = await page.locator('.grid-scroll').evaluateAll((scrolls) =>
          scrolls.map((scroll) => ({
            fits: scroll.scrollWidth <= scroll.clientWidth,
            heads: [...scroll.querySelectorAll('th')].map((cell) => cell.textContent),
          })),
        );
        expect(grids.map((grid) => grid.fits)).toEqual([true, true]);
        expect(grids[0]!.heads).toContain('Rotation');
        const choices = await choice_widths(page.locator('.row-grid select'));
        expect(choices.length).toBeGreaterThan(0);
        for (const choice of choices) expect(choice.given, choice.text).toBeGreaterThanOrEqual(choice.needed - 0.5);
      }),
    );
  });

  test('the single-bar drawing is tall enough to read, and each label fits its cut', async ({ browser }) => {
    await with_seeded_host(home, (host) =>
      small_window(browser, host, async (page) => {
        await open_task(page, WORKSHOP.gatesName, WORKSHOP.linearTaskName);
        await page.getByRole('button', { name: 'View results' }).click();
        await page.getByRole('button', { name: /^Inspect bar 1$/i }).click();
        const drawing = page.getByRole('group', { name: 'Bar layout of Bar 6 m' });
        await drawing.waitFor();
        const bar = await drawing.locator('svg rect').first().boundingBox();
        expect(bar!.height).toBeGreaterThanOrEqual(60);
        const labels = await drawing.locator('.bar-cut-label').evaluateAll((elements) =>
          elements.map((element) => ({
            text: element.textContent,
            fontSize: parseFloat(getComputedStyle(element).fontSize),
            fits: element.scrollWidth <= element.clientWidth && element.scrollHeight <= element.clientHeight,
          })),
        );
        expect(labels.length).toBeGreaterThan(1);
        expect(labels[0]!.text).toMatch(/^[A-Za-z ]+[\d,]+ mm$/);
        for (const label of labels) {
          expect(label.fontSize).toBeGreaterThanOrEqual(11);
          expect(label.fits, label.text!).toBe(true);
        }
      }),
    );
  });

  test('every lot selector of the approval dialog is wide enough for its longest entry', async ({ browser }) => {
    await with_seeded_host(home, (host) =>
      small_window(browser, host, async (page) => {
        await open_task(page, WORKSHOP.gatesName, WORKSHOP.linearTaskName);
        await page.getByRole('button', { name: 'View results' }).click();
        await page.getByRole('button', { name: 'Approve for production' }).click();
        const dialog = page.getByRole('dialog', { name: 'Reserve stock for production' });
        const boxes = dialog.locator('.approval-piece').getByRole('combobox');
        await boxes.first().waitFor();
        const chosen = await boxes.evaluateAll((nodes) =>
          nodes.map((node) => {
            const text = node.querySelector('.windowed-select-text')!;
            return { text: text.textContent ?? '', fits: text.scrollWidth <= text.clientWidth };
          }),
        );
        expect(chosen.length).toBeGreaterThan(0);
        expect(chosen[0]!.text).toContain('29 available');
        for (const entry of chosen) expect(entry.fits, entry.text).toBe(true);
        // The open list grows from its box's width to show the entries it draws whole.
        await boxes.first().click();
        const listed = await dialog
          .getByRole('option')
          .evaluateAll((nodes) => nodes.map((node) => ({ text: node.textContent ?? '', fits: node.scrollWidth <= node.clientWidth })));
        expect(listed.length).toBeGreaterThan(1);
        for (const entry of listed) expect(entry.fits, entry.text).toBe(true);
      }),
    );
  });

  test('the production table fits: "Action" leaves "Cut on" free and a job name takes at most two lines', async ({ browser }) => {
    await with_seeded_host(home, (host) =>
      small_window(browser, host, async (page) => {
        await nav(page, 'Production');
        const table = page.locator('.production-table');
        await table.locator('tbody tr').first().waitFor();
        const fit = await page.locator('.table-scroll').evaluate((element) => element.scrollWidth <= element.clientWidth);
        expect(fit, 'the table scrolls sideways').toBe(true);
        const columns = await table.evaluate((element) => {
          const heads = [...element.querySelectorAll('thead th')].map((cell) => cell.textContent);
          const at = (name: string) => heads.indexOf(name) + 1;
          const boxes = (column: number) =>
            [...element.querySelectorAll(`tr > :nth-child(${column})`)].map((cell) => cell.getBoundingClientRect().toJSON() as Box);
          return { cutOn: boxes(at('Cut on')), action: boxes(at('Action')) };
        });
        expect(columns.cutOn.length).toBeGreaterThan(1);
        columns.cutOn.forEach((cell, row) => expect(overlaps(cell, columns.action[row]!), `row ${row}`).toBe(false));
        const names = await table.locator('tbody td:first-child .cell-main').evaluateAll((elements) =>
          elements.map((element) => {
            const line = element.cloneNode() as HTMLElement;
            line.textContent = 'Job';
            element.after(line);
            const oneLine = line.getBoundingClientRect().height;
            line.remove();
            return { text: element.textContent, lines: element.getBoundingClientRect().height / oneLine };
          }),
        );
        expect(names.map((name) => name.text)).toContain(WORKSHOP.gatesName);
        for (const name of names) expect(name.lines, name.text!).toBeLessThanOrEqual(2.05);
      }),
    );
  });
});
