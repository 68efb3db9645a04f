// Chromium for the browser suite: Debian's build, headless, with nothing running in
// the background, and a page context with the locale and time zone pinned.
import { rmSync } from 'node:fs';
import { chromium, type Browser, type BrowserContext } from 'playwright-core';
import { home_env, temp_dir } from '../../helpers/tempDirs';

export const LOCALE = 'en-US';
export const TIME_ZONE = 'Europe/Oslo';

const LAUNCH = {
  executablePath: process.env.TREVAMORIX_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  chromiumSandbox: false,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
};

const DEFAULT_VIEWPORT = { width: 1440, height: 940 };

/**
 * A home folder of the browser's own. Chromium keeps crash reports, its certificate store and
 * caches under the user's home whatever profile it is given; they go here and are removed with
 * it when the browser has gone.
 */
function browser_home(): { env: Record<string, string | undefined>; remove: () => void } {
  const home = temp_dir('trevamorix-browser');
  return {
    env: home_env(home),
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

export async function launch_browser(): Promise<Browser> {
  const home = browser_home();
  // Playwright gives every launch a new empty profile directory of its own.
  const browser = await chromium.launch({ ...LAUNCH, env: home.env });
  browser.on('disconnected', home.remove);
  return browser;
}

export function new_context(browser: Browser, viewport = DEFAULT_VIEWPORT): Promise<BrowserContext> {
  return browser.newContext({ locale: LOCALE, timezoneId: TIME_ZONE, viewport });
}

/** A browser whose profile (browser database included) lives in `profileDir` and outlives a closed page. */
export async function launch_persistent(profileDir: string, viewport = DEFAULT_VIEWPORT): Promise<BrowserContext> {
  const home = browser_home();
  const context = await chromium.launchPersistentContext(profileDir, {
    ...LAUNCH,
    env: home.env,
    locale: LOCALE,
    timezoneId: TIME_ZONE,
    viewport,
  });
  context.on('close', home.remove);
  return context;
}
