// The two window sizes the screenshot tools look at, and the loop they share: per size, a host
// of its own with a seeded task, and a page of that size on which the tool opens the task.
import { mkdirSync } from 'node:fs';
import type { Page } from 'playwright-core';
import type { TaskRow } from '../../../src/records/types';
import { launch_browser, new_context } from '../harness/browser';
import { FIXTURES_DIR, TESTHOST_BINARY } from '../harness/fixtures';
import { seed_task } from '../harness/tasks';
import { TestHost } from '../harness/testhost';

export const SHOTS_DIR = process.env.TREVAMORIX_SHOTS_DIR ?? '/tmp/trevamorix-shots';

const SIZES = [
  [1280, 800],
  [1920, 1080],
] as const;

/** At each size, a linear task of `rows` opened by `open`, then handed to `shoot`. */
export async function at_each_size(
  rows: TaskRow[],
  open: (page: Page, host: TestHost, taskId: string) => Promise<void>,
  shoot: (page: Page, width: number, height: number) => Promise<void>,
): Promise<void> {
  mkdirSync(SHOTS_DIR, { recursive: true });
  const browser = await launch_browser();
  try {
    for (const [width, height] of SIZES) {
      const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR });
      try {
        const taskId = await seed_task(host, '1d', rows);
        const context = await new_context(browser);
        try {
          const page = await context.newPage();
          await page.setViewportSize({ width, height });
          await open(page, host, taskId);
          await shoot(page, width, height);
        } finally {
          await context.close();
        }
      } finally {
        await host.stop();
      }
    }
  } finally {
    await browser.close();
  }
}
