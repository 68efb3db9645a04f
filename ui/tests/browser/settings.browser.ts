import { existsSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe } from 'vitest';
import { temporary_folder } from './harness/files';
import { FIXTURES_DIR, HOST_AVAILABLE, TESTHOST_BINARY, eventually, expect, test } from './harness/fixtures';
import { database_path, save_entity } from './harness/seed';
import { TestHost } from './harness/testhost';

const APP_DIR = 'com.halvorstane.trevamorix.desktop';

const folder = temporary_folder('trevamorix-settings');

async function open_settings(app: Page) {
  await app.getByRole('button', { name: 'Workspace settings' }).click();
  await app.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
}

/** Keeps the worker busy long enough for a restore to meet it: many outlines, the thorough search. */
function long_sheet_input() {
  const parts = Array.from({ length: 150 }, (_, index) => {
    const width = 50 + ((index * 37) % 350);
    const height = 40 + ((index * 53) % 260);
    return {
      id: `p${index}`,
      name: `Part ${index}`,
      quantity: 1 + (index % 6),
      allowedRotations: [0, 90, 180, 270],
      materialGroup: 'steel::s235::2',
      geometry: { outer: [{ x: 0, y: 0 }, { x: width, y: 0 }, { x: width, y: height * 0.6 }, { x: width / 2, y: height }, { x: 0, y: height }], holes: [] },
    };
  });
  const square = [{ x: 0, y: 0 }, { x: 1000, y: 0 }, { x: 1000, y: 1000 }, { x: 0, y: 1000 }];
  return {
    schemaVersion: 1,
    jobId: 'job',
    unit: 'mm',
    deterministicSeed: 9,
    lockedPlacements: [],
    parts,
    sheets: [{ id: 'S', name: 'Sheet', width: 1000, height: 1000, quantity: null, materialGroup: 'steel::s235::2', cost: null, isRemnant: false, geometry: { outer: square, holes: [] } }],
    options: { partGap: 1, edgeMargin: 2, quality: 'best_within_time', objective: 'fewest_sheets', timeLimitMs: 60000, preferRemnants: false },
  };
}

describe.skipIf(!HOST_AVAILABLE)('settings page', () => {
  test('proposes a backup named by the UTC date, saves it, and shows a refused backup', async ({ host, page }) => {
    // Half past midnight in Oslo on 9 March is still 8 March in UTC, and UTC names the file.
    await page.clock.setFixedTime(new Date('2025-03-09T00:30:00+01:00'));
    await page.goto(host.page());
    await page.locator('.app').waitFor();
    // Without an answer from the host the cards show what the page knows of itself.
    await host.refuse({ cmd: 'command', type: 'info' }, 'Database lock unavailable');
    await open_settings(page);
    await eventually(async () => expect(await page.getByRole('alert').innerText()).toBe('Error: Database lock unavailable'));
    expect(await page.getByText(/^Version 0\.1\.0 · /).count()).toBe(1);
    expect(await page.getByText(/source revision [0-9a-f]{12}\./).count()).toBe(1);
    expect(await page.getByText('Loading database location…').count()).toBe(0);
    await page.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: 'Overview', exact: true }).click();
    await open_settings(page);
    await eventually(async () => expect(await page.locator('.database-path').innerText()).toBe(database_path(host)));
    expect(await page.getByRole('alert').count()).toBe(0);
    expect(await page.getByText('Version 0.1.0 · ').count()).toBe(1);
    const info = await host.request<{ sourceCommit: string }>({ type: 'info' });
    expect(await page.getByText(`source revision ${info.sourceCommit.slice(0, 12)}.`).count()).toBe(1);

    const target = path.join(folder(), 'copy.sqlite');
    await host.dialogs({ save: [null, target, database_path(host)] });
    const create = page.getByRole('button', { name: 'Create backup' });
    await create.click();
    await eventually(async () => expect((await host.calls()).filter((call) => call.cmd === 'dialog.save')).toHaveLength(1));
    expect(await host.requests('backup')).toEqual([]);
    await create.click();
    await eventually(async () => expect(await page.getByRole('status').innerText()).toBe(`Backup saved to ${target}`));
    expect(existsSync(target)).toBe(true);
    const saves = (await host.calls()).filter((call) => call.cmd === 'dialog.save').map((call) => call.args);
    expect(saves[1]).toEqual({ defaultPath: 'trevamorix-backup-2025-03-08.sqlite', filters: [{ name: 'File', extensions: ['sqlite'] }] });

    await page.clock.setFixedTime(new Date('2025-03-09T12:00:00Z'));
    await create.click();
    await eventually(async () => expect(await page.getByRole('alert').innerText()).toBe('Error: Choose a different backup location.'));
    expect(await page.getByRole('status').count()).toBe(0);
    const last = (await host.calls()).filter((call) => call.cmd === 'dialog.save').at(-1)!.args;
    expect(last.defaultPath).toBe('trevamorix-backup-2025-03-09.sqlite');
  });

  test('a failed automatic backup shows in the backups card', async ({ page }) => {
    const dataHome = path.join(folder(), 'data');
    // A file where the backups folder belongs makes every daily backup fail.
    await mkdir(path.join(dataHome, APP_DIR), { recursive: true });
    await writeFile(path.join(dataHome, APP_DIR, 'backups'), '');
    const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR, env: { XDG_DATA_HOME: dataHome } });
    try {
      await page.goto(host.page());
      await page.locator('.app').waitFor();
      await open_settings(page);
      const card = page.getByRole('article').filter({ hasText: 'Backups & recovery' });
      await eventually(async () =>
        expect(await card.getByRole('alert').innerText()).toMatch(/^Automatic backup failed: Not a directory/),
      );
      expect(await card.getByRole('button', { name: 'Dismiss error' }).count()).toBe(0);
    } finally {
      await host.stop();
    }
  });

  test('a restore is refused during a run and, once confirmed later, shows the restored database', async ({ host, app }) => {
    await save_entity(host, { kind: 'project', name: 'Before the backup' });
    const backup = path.join(folder(), 'backup.sqlite');
    await host.request({ type: 'backup', path: backup });
    await save_entity(host, { kind: 'project', name: 'After the backup' });
    const job = await save_entity(host, { kind: 'job', name: 'Plates' });
    const task = await host.request<{ id: string }>({ type: 'create_task', jobId: job.id, name: 'Nest', kind: '2d', settings: {} });
    const run = await app.evaluate(
      ({ taskId, input }) => {
        const shell = (window as unknown as { __TREVAMORIX__: { invoke: (cmd: string, args: object) => Promise<{ id: string }>; Channel: new (handler: () => void) => object } }).__TREVAMORIX__;
        return shell.invoke('start_optimization', { taskId, revision: 0, input, onProgress: new shell.Channel(() => undefined) });
      },
      { taskId: task.id, input: long_sheet_input() },
    );

    await open_settings(app);
    await host.dialogs({ open: [[backup, backup], backup, backup] });
    const restoreButton = app.getByRole('button', { name: 'Restore backup' });
    // Two files chosen where one is asked for counts as nothing chosen.
    await restoreButton.click();
    await eventually(async () => expect((await host.calls()).filter((call) => call.cmd === 'dialog.open')).toHaveLength(1));
    expect(await app.getByRole('dialog').count()).toBe(0);

    await restoreButton.click();
    const confirm = app.getByRole('dialog', { name: 'Restore this backup?' });
    await eventually(async () => expect(await confirm.getByText(backup).count()).toBe(1));
    await confirm.getByRole('button', { name: 'Restore database' }).click();
    await eventually(async () =>
      expect(await confirm.getByRole('alert').innerText()).toBe('Error: Cancel the active optimization before restoring a backup.'),
    );
    expect(await confirm.getByRole('button', { name: 'Dismiss error' }).count()).toBe(0);
    await host.invoke('cancel_optimization', { runId: run.id });
    await eventually(async () => expect((await host.request<{ status: string }>({ type: 'run', runId: run.id })).status).toBe('cancelled'), 15000);
    await confirm.getByRole('button', { name: 'Cancel' }).click();

    await restoreButton.click();
    await confirm.getByRole('button', { name: 'Restore database' }).click();
    await app.getByRole('heading', { name: 'Ready for your next project.' }).waitFor();
    await eventually(async () => expect(await app.locator('.metric-value').first().innerText()).toBe('1'));
    expect(await app.locator('.breadcrumb-current').innerText()).toBe('Overview');
  });
});
