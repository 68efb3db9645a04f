import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe } from 'vitest';
import { DRIVER_BINARY, FIXTURES_DIR, HOST_AVAILABLE, TESTHOST_BINARY, eventually, expect, test } from './harness/fixtures';
import { receive_bars, run_driver, run_sql, save_entity, type EntityRecord } from './harness/seed';
import { TestHost } from './harness/testhost';

describe.skipIf(!HOST_AVAILABLE)('overview', () => {
  test('shows the dashboard counts of a seeded database and the four most recent jobs', async ({ host, page }) => {
    const project = await save_entity(host, { kind: 'project', name: 'Warehouse mezzanine' });
    await save_entity(host, { kind: 'project', name: 'Stairs' });
    await save_entity(host, { kind: 'customer', name: 'Nordic Steel' });
    for (const name of ['Frame A', 'Frame B', 'Rails', 'Brackets', 'Guards'])
      await save_entity(host, { kind: 'job', name, parentId: name === 'Rails' ? project.id : null });
    await receive_bars(host, 'Tube 40', 1200);
    await receive_bars(host, 'Tube 60', 36);
    // Available stock is the units on hand less the pieces still reserved: 1,236 − 2.
    const lot = run_sql(host, "SELECT id FROM stock_lots WHERE name='Tube 40';").trim();
    run_sql(
      host,
      `INSERT INTO reservations (run_id, piece_id, lot_id, status) VALUES
         ('run-1', 'bar-1', '${lot}', 'reserved'), ('run-1', 'bar-2', '${lot}', 'reserved'),
         ('run-1', 'bar-3', '${lot}', 'cut');`,
    );
    const newest = await host.request<{ items: EntityRecord[] }>({
      type: 'entities',
      kind: 'job',
      query: '',
      offset: 0,
      limit: 4,
    });

    await page.goto(host.page());
    const cards = page.locator('.metric-card');
    await eventually(async () => expect(await cards.locator('.metric-value').allInnerTexts()).toEqual(['2', '5', '1,234', '2']));
    expect(await cards.locator('.metric-label').allInnerTexts()).toEqual([
      'Projects',
      'Cutting jobs',
      'Available stock',
      'Reserved pieces',
    ]);
    const recent = page.locator('.recent-job .recent-name');
    await eventually(async () => expect(await recent.allInnerTexts()).toEqual(newest.items.map((job) => job.name)));
    const date = new Date(newest.items[0]!.updatedAt).toLocaleDateString('en-US', { timeZone: 'Europe/Oslo' });
    expect(await page.locator('.recent-job .recent-date').first().innerText()).toBe(date);
    expect(await host.requests()).toEqual(
      expect.arrayContaining([
        { type: 'entities', kind: 'job', query: '', offset: 0, limit: 4 },
        { type: 'dashboard' },
      ]),
    );
    expect((await host.requests()).filter((request) => request.type !== 'dashboard' && request.type !== 'entities')).toEqual([]);
  });

  test('a recent job opens its job page under Jobs, names shown as text', async ({ host, page }) => {
    const hostile = '<img src=x onerror="window.__ran=1">Frame & "A"';
    await save_entity(host, { kind: 'job', name: hostile });
    await page.goto(host.page());
    const job = page.locator('.recent-job');
    await eventually(async () => expect(await job.locator('.recent-name').innerText()).toBe(hostile));
    expect(await page.locator('.content img').count()).toBe(0);
    await job.click();
    await eventually(async () => expect(await page.locator('.breadcrumb-current').innerText()).toBe(hostile));
    const nav = page.getByRole('navigation', { name: 'Workspace' });
    expect(await nav.locator('[aria-current="page"]').innerText()).toBe('Jobs');
    expect(await page.evaluate(() => (window as unknown as { __ran?: number }).__ran)).toBeUndefined();
  });

  test('the counts show when the held dashboard reply finally comes', async ({ host, page }) => {
    await save_entity(host, { kind: 'project', name: 'Warehouse mezzanine' });
    await host.hold({ cmd: 'command', type: 'dashboard' });
    await page.goto(host.page());
    await eventually(async () => expect((await host.state()).held).toBe(1));
    expect(await page.locator('.metric-value').first().innerText()).toBe('0');
    expect(await host.release()).toEqual({ released: 1 });
    await eventually(async () => expect(await page.locator('.metric-value').first().innerText()).toBe('1'));
  });

  test('opens on a database the command driver seeded', async ({ page }) => {
    const dataHome = await mkdtemp(path.join(tmpdir(), 'trevamorix-seeded-'));
    const entity = (kind: string, name: string) => ({
      id: '',
      kind,
      name,
      parentId: null,
      customerId: null,
      data: { notes: '', email: '', phone: '' },
      updatedAt: '',
    });
    const answers = run_driver(DRIVER_BINARY, dataHome, [
      { id: 1, cmd: 'command', args: { request: { type: 'save_entity', entity: entity('project', 'Stairs') } } },
      { id: 2, cmd: 'command', args: { request: { type: 'save_entity', entity: entity('job', 'Handrail') } } },
    ]);
    expect(answers.map((answer) => 'ok' in answer)).toEqual([true, true]);
    const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR, env: { XDG_DATA_HOME: dataHome } });
    try {
      await page.goto(host.page());
      await eventually(async () => expect(await page.locator('.metric-value').allInnerTexts()).toEqual(['1', '1', '0', '0']));
      expect(await page.locator('.recent-name').allInnerTexts()).toEqual(['Handrail']);
    } finally {
      await host.stop();
      await rm(dataHome, { recursive: true, force: true });
    }
  });

  test('without jobs it invites the first one', async ({ app }) => {
    await app.getByText('Your next job belongs here.').waitFor();
    expect(await app.getByText('Once you create a job, you can return to it from this screen.').isVisible()).toBe(true);
    expect(await app.getByRole('button', { name: 'Create a job' }).isVisible()).toBe(true);
  });

  test('a refused request shows in the overview’s own banner, which cannot be dismissed', async ({ host, page }) => {
    await host.refuse({ cmd: 'command', type: 'dashboard' }, 'Database lock unavailable');
    await page.goto(host.page());
    const banner = page.locator('.overview .error-banner');
    await banner.waitFor();
    expect(await banner.innerText()).toBe('Error: Database lock unavailable');
    expect(await banner.getByRole('button', { name: 'Dismiss error' }).count()).toBe(0);
    expect(await page.locator('.metric-value').allInnerTexts()).toEqual(['0', '0', '0', '0']);
  });

  test('New project opens the editor for a new project', async ({ app }) => {
    await app.getByRole('button', { name: 'New project' }).click();
    expect(await app.getByRole('dialog', { name: 'New project' }).isVisible()).toBe(true);
  });
});
