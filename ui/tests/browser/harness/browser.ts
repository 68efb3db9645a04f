// Chromium for the browser suite: Debian's build, headless, with nothing running in
// the background, and a page context with the locale and time zone pinned.
import { chromium, type Browser, type BrowserContext } from 'playwright-core';

export const LOCALE = 'en-US';
export const TIME_ZONE = 'Europe/Oslo';

export function launch_browser(): Promise<Browser> {
  // Playwright gives every launch a new empty profile directory of its own.
  return chromium.launch({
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
  });
}

export function new_context(browser: Browser, viewport = { width: 1440, height: 940 }): Promise<BrowserContext> {
  return browser.newContext({ locale: LOCALE, timezoneId: TIME_ZONE, viewport });
}
