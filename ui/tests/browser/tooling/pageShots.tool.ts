// Screenshots of every page of the embedded page at the window sizes a workshop uses, for a
// person to look at: the seeded workshop (harness/workshop.ts) served by the test host with the
// real core, one PNG per page and size, and for a page taller than the window one more PNG
// per further window height of the content area ("-2", "-3", …; the frame scrolls its content
// area, not the document). A step that fails is reported at the end and the others still run.
//
// Run: cd ui && TREVAMORIX_BUILD_DIR=$PWD/../build TREVAMORIX_SHOTS_DIR=/tmp/shots \
//        [TREVAMORIX_SHOTS_SIZES=1280x800] npx vitest run --config tests/browser/tooling/vitest.config.ts
import { mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe, test } from 'vitest';
import { launch_browser, new_context } from '../harness/browser';
import { HOST_AVAILABLE } from '../harness/fixtures';
import { with_seeded_host } from '../harness/plans';
import { WORKSHOP, seed_workshop } from '../harness/workshop';

const OUT = process.env.TREVAMORIX_SHOTS_DIR ?? '/tmp/trevamorix-shots';
// TREVAMORIX_SHOTS_SIZES (e.g. "1280x800") narrows the sizes.
const SIZES = (process.env.TREVAMORIX_SHOTS_SIZES ?? '1280x800,1920x1080').split(',').map((size) => {
  const [width, height] = size.split('x').map(Number);
  return { width: width!, height: height! };
});

type Step = [name: string, action: (page: Page) => Promise<void>, tall?: boolean];

const nav = (page: Page, label: string) =>
  page.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: label, exact: true }).click();
const dialog = (page: Page) => page.getByRole('dialog').last();
const close_dialog = (page: Page) => dialog(page).getByRole('button', { name: 'Close dialog' }).click();

async function quiet(page: Page): Promise<void> {
  await page.waitForLoadState('networkidle').catch(() => undefined);
  await page.waitForFunction(() => document.querySelectorAll('.busy').length === 0, null, { timeout: 30_000 }).catch(() => undefined);
  await page.waitForTimeout(300);
}

/** Scrolls the content area one window at a time from the top, one PNG each, then back to the top. */
async function shoot_further_down(page: Page, file: string): Promise<void> {
  const content = page.locator('main.content');
  const { scrollHeight, clientHeight } = await content.evaluate((element) => ({
    scrollHeight: element.scrollHeight,
    clientHeight: element.clientHeight,
  }));
  for (let part = 2, top = clientHeight - 40; top < scrollHeight - 40 && part <= 6; part += 1, top += clientHeight - 40) {
    await content.evaluate((element, y) => element.scrollTo(0, y), top);
    await page.waitForTimeout(150);
    await page.screenshot({ path: `${file}-${part}.png` });
  }
  await content.evaluate((element) => element.scrollTo(0, 0));
}

async function open_task(page: Page, jobName: string, taskName: string): Promise<void> {
  await nav(page, 'Jobs');
  await page.getByRole('button', { name: new RegExp(jobName) }).first().click();
  await page.getByRole('button', { name: new RegExp(taskName) }).first().click();
  await page.getByRole('status', { name: 'Save status' }).waitFor();
  await quiet(page);
}

async function scroll_to(page: Page, selector: string): Promise<void> {
  await page.locator(selector).first().scrollIntoViewIfNeeded();
  await page.waitForTimeout(200);
}

function task_steps(prefix: string, jobName: string, taskName: string, kind: '1d' | '2d'): Step[] {
  const noun = kind === '1d' ? 'bar' : 'sheet';
  return [
    [`${prefix}-inputs`, (page) => open_task(page, jobName, taskName), true],
    [`${prefix}-parts-grid`, (page) => scroll_to(page, '.row-grid')],
    [`${prefix}-stock-grid`, (page) => scroll_to(page, '.row-grid >> nth=1')],
    [`${prefix}-rules`, (page) => scroll_to(page, '.rules-fold')],
    [
      `${prefix}-import-dialog`,
      async (page) => {
        await page.getByRole('button', { name: /Import files/ }).click();
        await dialog(page).waitFor();
      },
    ],
    [`${prefix}-results`, async (page) => {
      await close_dialog(page);
      await page.getByRole('button', { name: 'View results' }).click();
      await quiet(page);
    }, true],
    [`${prefix}-drawing`, async (page) => {
      await page.getByRole('button', { name: new RegExp(`^Inspect ${noun} 1$`, 'i') }).click();
      await quiet(page);
      await scroll_to(page, '.piece-drawing');
    }],
    [`${prefix}-approval`, async (page) => {
      await page.getByRole('button', { name: 'Approve for production' }).click();
      await dialog(page).locator('.approval-piece').first().waitFor();
      await quiet(page);
    }],
    [`${prefix}-run-control`, async (page) => {
      await close_dialog(page);
      await page.getByRole('button', { name: /Optimize/ }).first().click();
      await page.waitForTimeout(400);
    }],
    [`${prefix}-run-done`, async (page) => {
      await page.waitForFunction(() => !document.querySelector('.run-progress'), null, { timeout: 120_000 }).catch(() => undefined);
      await quiet(page);
    }, true],
  ];
}

const STEPS: Step[] = [
  ['overview', async (page) => quiet(page), true],
  ['customers', async (page) => { await nav(page, 'Customers'); await quiet(page); }, true],
  ['customer-editor', async (page) => {
    await page.getByRole('button', { name: /^Edit / }).first().click();
    await dialog(page).waitFor();
  }],
  ['projects', async (page) => { await close_dialog(page); await nav(page, 'Projects'); await quiet(page); }, true],
  ['project-workspace', async (page) => {
    await page.getByRole('button', { name: /Harbour front renovation/ }).first().click();
    await quiet(page);
  }, true],
  ['jobs', async (page) => { await nav(page, 'Jobs'); await quiet(page); }, true],
  ['job-page', async (page) => {
    await page.getByRole('button', { name: new RegExp(WORKSHOP.gatesName) }).first().click();
    await quiet(page);
  }, true],
  ['job-planning', async (page) => {
    await page.getByRole('group', { name: 'Job view' }).getByRole('button').nth(1).click();
    await quiet(page);
  }, true],
  ...task_steps('linear', WORKSHOP.gatesName, WORKSHOP.linearTaskName, '1d'),
  ...task_steps('sheet', WORKSHOP.platesName, WORKSHOP.sheetTaskName, '2d'),
  ['production', async (page) => { await nav(page, 'Production'); await page.locator('.production-table').waitFor(); await quiet(page); }, true],
  ['production-plan-dialog', async (page) => {
    await page.getByRole('button', { name: 'View cutting plan' }).first().click();
    await dialog(page).waitFor();
    await quiet(page);
  }],
  ['production-record-dialog', async (page) => {
    await close_dialog(page);
    await page.getByRole('button', { name: 'Record cutting' }).first().click();
    await dialog(page).waitFor();
    await dialog(page).getByRole('button', { name: 'Add measured remnant' }).click();
    await quiet(page);
  }],
  ['inventory', async (page) => { await close_dialog(page); await nav(page, 'Inventory'); await quiet(page); }, true],
  ['catalog', async (page) => { await nav(page, 'Material catalog'); await quiet(page); }, true],
  ['settings', async (page) => { await page.getByRole('button', { name: 'Settings', exact: true }).click(); await quiet(page); }, true],
  ['help', async (page) => { await page.getByRole('button', { name: 'Help & support' }).click(); await quiet(page); }, true],
];

describe.skipIf(!HOST_AVAILABLE)('page screenshots', () => {
  test('every page at each window size', async () => {
    mkdirSync(OUT, { recursive: true });
    const { home } = seed_workshop();
    const failures: string[] = [];
    const browser = await launch_browser();
    try {
      for (const size of SIZES) {
        await with_seeded_host(home, async (host) => {
          const context = await new_context(browser, size);
          const page = await context.newPage();
          await page.goto(host.page());
          await page.locator('.app').waitFor();
          for (const [name, action, tall] of STEPS) {
            const file = path.join(OUT, `${size.width}x${size.height}-${name}`);
            try {
              await action(page);
              await page.screenshot({ path: `${file}.png` });
              if (tall) await shoot_further_down(page, file);
            } catch (failure) {
              failures.push(`${size.width}x${size.height} ${name}: ${String(failure).split('\n')[0]}`);
              await page.keyboard.press('Escape').catch(() => undefined);
            }
          }
          await context.close();
        });
      }
    } finally {
      await browser.close();
      rmSync(home, { recursive: true, force: true });
    }
    console.log(`screenshots in ${OUT}`);
    for (const failure of failures) console.log(`failed: ${failure}`);
  });
});
