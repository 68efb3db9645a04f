// Chromium for the browser suite: Debian's build, headless, with nothing running in
// the background, and a page context with the locale and time zone pinned.
import { chromium, type Browser, type BrowserContext } from 'playwright-core';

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

export function launch_browser(): Promise<Browser> {
  // Playwright gives every launch a new empty profile directory of its own.
  return chromium.launch(LAUNCH);
}

export function new_context(browser: Browser, viewport = DEFAULT_VIEWPORT): Promise<BrowserContext> {
  return browser.newContext({ locale: LOCALE, timezoneId: TIME_ZONE, viewport });
}

/** A browser whose profile (browser database included) lives in `profileDir` and outlives a closed page. */
export function launch_persistent(profileDir: string, viewport = DEFAULT_VIEWPORT): Promise<BrowserContext> {
  return chromium.launchPersistentContext(profileDir, { ...LAUNCH, locale: LOCALE, timezoneId: TIME_ZONE, viewport });
}
