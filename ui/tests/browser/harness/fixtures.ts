// The fixtures every browser test uses:
//   host  a fresh trevamorix-testhost (own data directory, real application core)
//   page  a new Chromium page in a pinned locale and time zone; page errors fail the test
//   app   `page` with the embedded page opened and its frame rendered
import { existsSync } from 'node:fs';
import path from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { test as base, expect } from 'vitest';
import { launch_browser, new_context } from './browser';
import { remove_own_temp_folder } from './ownTempFolderRemoval';
import { TestHost } from './testhost';

const buildDir = process.env.TREVAMORIX_BUILD_DIR ?? '';
export const TESTHOST_BINARY = buildDir ? path.join(buildDir, 'bin/trevamorix-testhost') : '';
export const FIXTURES_DIR = buildDir ? path.join(buildDir, 'ui-fixtures') : '';
export const DRIVER_BINARY = buildDir ? path.join(buildDir, 'bin/trevamorix-driver') : '';

/** False when no build directory with the test host was given; the suites then skip. */
export const HOST_AVAILABLE = TESTHOST_BINARY !== '' && existsSync(TESTHOST_BINARY);

interface Fixtures {
  browser: Browser;
  host: TestHost;
  page: Page;
  app: Page;
}

export const test = base.extend<Fixtures>({
  browser: [
    // eslint-disable-next-line no-empty-pattern
    async ({}, use) => {
      const browser = await launch_browser();
      await use(browser);
      await browser.close();
      // The file's browser closes after the file's last hook: Chromium writes its profile on
      // the way out and so brings the file's temporary folder back once that hook removed it.
      remove_own_temp_folder();
    },
    { scope: 'file' },
  ],
  // eslint-disable-next-line no-empty-pattern
  host: async ({}, use) => {
    const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR });
    await use(host);
    await host.stop();
  },
  page: async ({ browser }, use) => {
    const context = await new_context(browser);
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await use(page);
    await context.close();
    expect(errors, 'errors thrown in the page').toEqual([]);
  },
  app: async ({ host, page }, use) => {
    await page.goto(host.page());
    await page.locator('.app').waitFor();
    await use(page);
  },
});

export { expect };

/** Retries `check` until it passes or `timeout` ms have gone; the last failure is thrown. */
export async function eventually<T>(check: () => Promise<T> | T, timeout = 5000): Promise<T> {
  const deadline = Date.now() + timeout;
  for (;;) {
    try {
      return await check();
    } catch (failure) {
      if (Date.now() > deadline) throw failure;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}
