import { describe } from 'vitest';
import { new_context } from './harness/browser';
import { HOST_AVAILABLE, eventually, expect, test } from './harness/fixtures';

const CLOSE_KEPT = 'Your latest changes could not be saved. The window was kept open. ';

describe.skipIf(!HOST_AVAILABLE)('application frame', () => {
  test('every section is reached from the sidebar and named in the breadcrumb', async ({ app }) => {
    const title = app.locator('.breadcrumb-current');
    const sections = [
      ['Projects', 'Projects'],
      ['Jobs', 'Jobs'],
      ['Inventory', 'Inventory'],
      ['Material catalog', 'Material catalog'],
      ['Customers', 'Customers'],
      ['Production', 'Production'],
      ['Overview', 'Overview'],
    ];
    const nav = app.getByRole('navigation', { name: 'Workspace' });
    for (const [button, crumb] of sections) {
      await nav.getByRole('button', { name: button, exact: true }).click();
      await eventually(async () => expect(await title.innerText()).toBe(crumb));
      expect(await nav.locator('[aria-current="page"]').innerText()).toBe(button);
    }
    expect(await app.locator('.breadcrumb').innerText()).toMatch(/^My workshop\s*\/\s*Overview$/);

    await app.getByRole('button', { name: 'Help & support' }).click();
    await eventually(async () => expect(await title.innerText()).toBe('Help & support'));
    expect(await app.getByRole('button', { name: 'Help & support' }).getAttribute('aria-current')).toBe('page');
    await app.getByRole('button', { name: 'Workspace settings' }).click();
    await eventually(async () => expect(await title.innerText()).toBe('Settings'));
    await app.getByRole('button', { name: 'Trevamorix overview' }).click();
    await eventually(async () => expect(await title.innerText()).toBe('Overview'));
    await app.getByRole('button', { name: 'View all jobs' }).click();
    await eventually(async () => expect(await title.innerText()).toBe('Jobs'));
  });

  test('the sidebar collapses to icons and narrows on small windows', async ({ app }) => {
    const sidebar = app.locator('.sidebar');
    const width = () => sidebar.evaluate((element) => element.getBoundingClientRect().width);
    expect(await width()).toBe(238);
    const toggle = app.getByRole('button', { name: 'Collapse sidebar' });
    expect(await toggle.innerText()).toBe('Collapse sidebar');
    await toggle.click();
    await eventually(async () => expect(await width()).toBe(76));
    expect(await app.locator('.sidebar .sidebar-label').first().isVisible()).toBe(false);
    await app.getByRole('button', { name: 'Expand sidebar' }).click();

    await app.setViewportSize({ width: 1200, height: 800 });
    await eventually(async () => expect(await width()).toBe(210));
    expect(await app.getByText('Made for offline work').isVisible()).toBe(false);
    await app.setViewportSize({ width: 1201, height: 801 });
    await eventually(async () => expect(await width()).toBe(238));
    expect(await app.getByText('Made for offline work').isVisible()).toBe(true);
  });

  test('the vendor link opens the web site through the desktop', async ({ host, app }) => {
    const link = app.getByRole('link', { name: 'Halvorstane website' });
    expect(await link.getAttribute('title')).toBe('Visit halvorstane.com');
    await link.click();
    await eventually(async () =>
      expect((await host.calls()).filter((call) => call.cmd === 'opener.open_url')).toEqual([
        { cmd: 'opener.open_url', args: { url: 'https://www.halvorstane.com/' }, verdict: 'pass' },
      ]),
    );
    expect(app.url()).toBe(host.page());
  });

  test('a close request saves nothing pending and destroys the window', async ({ host, app }) => {
    await eventually(async () => expect((await host.state()).listening).toContain('close-requested'));
    expect(await host.closeRequest()).toEqual({ vetoed: true });
    await eventually(async () => expect((await host.state()).destroyed).toBe(true));
    expect((await host.calls()).map((call) => call.cmd)).toContain('window.destroy');
    void app;
  });

  test('a failing save keeps the window open on a close request and blocks navigation', async ({ host, page }) => {
    await page.goto(host.page('__fixtures/index.html?view=frame'));
    await page.locator('.app').waitFor();
    await page.evaluate(() => {
      const { guard } = (window as unknown as { fixture: { guard: { install(action: () => Promise<void>): void } } })
        .fixture;
      guard.install(() => Promise.reject(new Error('This task changed. Reload it before saving your edits.')));
    });
    await eventually(async () => expect((await host.state()).listening).toContain('close-requested'));

    expect(await host.closeRequest()).toEqual({ vetoed: true });
    const banner = page.locator('.main > .error-banner');
    await banner.waitFor();
    expect(await banner.innerText()).toBe(
      CLOSE_KEPT + 'Error: This task changed. Reload it before saving your edits.',
    );
    await page.waitForTimeout(200);
    expect((await host.state()).destroyed).toBe(false);
    expect((await host.calls()).map((call) => call.cmd)).not.toContain('window.destroy');

    await page.getByRole('button', { name: 'Dismiss error' }).click();
    await page.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: 'Jobs' }).click();
    await banner.waitFor();
    expect(await banner.innerText()).toBe('Error: This task changed. Reload it before saving your edits.');
    expect(await page.locator('.breadcrumb-current').innerText()).toBe('Overview');
  });

  test('the window closes when the page never started', async ({ host, browser }) => {
    const context = await new_context(browser);
    const page = await context.newPage();
    await page.route('**/assets/*.js', (route) => route.abort());
    await page.goto(host.page());
    expect(await host.closeRequest()).toEqual({ vetoed: false });
    expect((await host.state()).destroyed).toBe(true);
    await context.close();
  });

  test('the window closes when the page has died', async ({ host, browser }) => {
    const context = await new_context(browser);
    const page = await context.newPage();
    await page.goto(host.page());
    await eventually(async () => expect((await host.state()).listening).toContain('close-requested'));
    const crashed = new Promise((resolve) => page.once('crash', resolve));
    const devtools = await context.newCDPSession(page);
    // The command never answers: the page it would answer from is gone.
    void devtools.send('Page.crash').catch(() => undefined);
    await crashed;
    await eventually(async () => expect((await host.state()).pages).toBe(0));
    expect(await host.closeRequest()).toEqual({ vetoed: false });
    expect((await host.state()).destroyed).toBe(true);
    await context.close();
  });

  test('outside the desktop the page says so, shows zeros and sends nothing', async ({ host, page }) => {
    await page.route('**/__host/*.js', (route) => route.fulfill({ contentType: 'text/javascript', body: '' }));
    await page.goto(host.page());
    await page.locator('.app').waitFor();
    expect(await page.getByRole('note').innerText()).toContain('desktop application');
    expect(await page.locator('.metric-value').allInnerTexts()).toEqual(['0', '0', '0', '0']);
    expect(await page.locator('[role="alert"]').count()).toBe(0);
    expect(await host.calls()).toEqual([]);
  });
});
