import type { Page } from 'playwright-core';
import { describe } from 'vitest';
import { HOST_AVAILABLE, eventually, expect, test } from './harness/fixtures';

describe.skipIf(!HOST_AVAILABLE)('help and support page', () => {
  async function open_support(app: Page) {
    await app.getByRole('button', { name: 'Help & support' }).click();
    await app.getByRole('heading', { name: 'Help & support', level: 1 }).waitFor();
  }

  test('searches the common questions', async ({ app }) => {
    await open_support(app);
    const entries = app.locator('.faq-list details');
    expect(await entries.count()).toBe(6);
    expect(await entries.evaluateAll((all) => all.filter((entry) => (entry as HTMLDetailsElement).open).length)).toBe(0);
    const search = app.getByRole('searchbox', { name: 'Search help' });
    await search.fill('BACKUP');
    expect(await app.getByText('1 answer found').count()).toBe(1);
    expect(await entries.locator('summary').allInnerTexts()).toEqual(['How do I back up or move my workshop data?']);
    expect(await entries.first().evaluate((entry) => (entry as HTMLDetailsElement).open)).toBe(true);
    await search.fill(' ');
    expect(await entries.count()).toBe(6);
    expect(await app.getByText(/answers? found/).count()).toBe(0);
    await search.fill('parsecs');
    await app.getByRole('heading', { name: 'No matching answers' }).waitFor();
    await app.getByRole('button', { name: 'Clear search' }).click();
    expect(await search.inputValue()).toBe('');
    expect(await entries.count()).toBe(6);

    // The pages lead on: help to settings, settings to the catalog.
    const title = app.locator('.breadcrumb-current');
    await app.getByRole('button', { name: 'Open settings' }).click();
    await eventually(async () => expect(await title.innerText()).toBe('Settings'));
    await app.getByRole('button', { name: 'Open material catalog' }).click();
    await eventually(async () => expect(await title.innerText()).toBe('Material catalog'));
  });

  test('copies and mails the support details through the desktop, reporting failures in place', async ({ host, app }) => {
    await open_support(app);
    // Found by label: the closed details section hides it from the role tree.
    const details = app.getByLabel('App details for support');
    await eventually(async () => expect(await details.inputValue()).toMatch(/^Trevamorix Desktop — support details\nVersion: 0\.1\.0\nEnvironment: Desktop app\nSystem: /));
    expect(await app.locator('.detail-pair dd').innerText()).toBe('0.1.0');

    await app.getByRole('button', { name: 'Copy email address' }).click();
    await eventually(async () => expect(await app.getByText('Email address copied.').count()).toBe(1));
    expect((await host.state()).clipboard).toBe('support@halvorstane.com');
    await app.getByRole('button', { name: 'Copy app details' }).click();
    await eventually(async () => expect(await app.getByText('App details copied.').count()).toBe(1));
    expect((await host.state()).clipboard).toBe(await details.inputValue());

    await host.refuse({ cmd: 'clipboard.write_text' }, 'No clipboard');
    await app.getByRole('button', { name: 'Copy app details' }).click();
    const failed = app.getByRole('alert').filter({ hasText: 'Could not copy automatically. Select and copy the details below.' });
    await failed.waitFor();
    expect(await app.getByText('App details copied.').count()).toBe(0);
    expect(await details.isVisible()).toBe(true);

    await app.getByRole('link', { name: 'Contact support' }).click();
    await eventually(async () => expect((await host.calls()).filter((call) => call.cmd === 'opener.open_url')).toHaveLength(1));
    const [opened] = (await host.calls()).filter((call) => call.cmd === 'opener.open_url');
    const mail = new URL(opened!.args.url as string);
    expect(mail.searchParams.get('subject')).toBe('Trevamorix support request');
    expect(mail.searchParams.get('body')).toContain(await details.inputValue());
    expect(app.url()).toBe(host.page());

    await host.refuse({ cmd: 'opener.open_url' }, 'No mail program');
    await app.getByRole('link', { name: 'Contact support' }).click();
    await eventually(async () =>
      expect(await app.locator('.error-banner').innerText()).toBe(
        'Could not open your email app. Email support@halvorstane.com directly. Error: No mail program',
      ),
    );
  });
});
