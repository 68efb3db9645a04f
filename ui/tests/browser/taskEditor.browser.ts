import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe } from 'vitest';
import type { RowEdit } from '../../src/lib/task/editor';
import type { RecoveryDraft } from '../../src/lib/task/recoveryStore';
import { default_task_settings } from '../../src/lib/task/settings';
import type { Task, TaskRow, TaskSnapshot } from '../../src/records/types';
import { launch_persistent } from './harness/browser';
import { HOST_AVAILABLE, eventually, expect, test } from './harness/fixtures';
import { run_sql } from './harness/seed';
import { save_status, seed_task, workspace_url } from './harness/tasks';
import type { TestHost } from './harness/testhost';

const LOCKED = 'Approved tasks are locked. Revise or replan the remaining work first.';

function part(id: string, data: Record<string, unknown>, position = 0): TaskRow {
  return { id, section: 'parts', position, data: { id, quantity: '1', ...data } };
}

function changed(row: TaskRow, data: Record<string, unknown>): TaskRow {
  return { ...row, data: { ...row.data, ...data } };
}

async function open_workspace(page: Page, host: TestHost, taskId: string, autosaveMs?: number): Promise<void> {
  await page.goto(workspace_url(host, taskId, autosaveMs));
  await eventually(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
}

function edit(page: Page, edits: RowEdit[]): Promise<void> {
  return page.evaluate((batch) => {
    (window as unknown as { fixture: { editor: { edit(edits: unknown): void } } }).fixture.editor.edit(batch);
  }, edits);
}

function read_draft(page: Page, taskId: string): Promise<RecoveryDraft | null> {
  return page.evaluate(
    (id) =>
      (window as unknown as { fixture: { recovery: { read(id: string): Promise<RecoveryDraft | null> } } }).fixture.recovery.read(id),
    taskId,
  );
}

const snapshot = (host: TestHost, taskId: string) => host.request<TaskSnapshot>({ type: 'snapshot', taskId });

describe.skipIf(!HOST_AVAILABLE)('task editor', () => {
  test('one save in flight: edits made meanwhile go out in the next pass and none is lost', async ({ host, page }) => {
    const a = part('a', { label: 'Rail', length: '100' });
    const b = part('b', { label: 'Post', length: '200' }, 1);
    const taskId = await seed_task(host, '1d', [a, b]);
    await open_workspace(page, host, taskId);

    await host.hold({ cmd: 'command', type: 'patch_rows' });
    const a110 = changed(a, { length: '110' });
    await edit(page, [{ before: a, after: a110 }]);
    await eventually(async () => expect((await host.state()).held).toBe(1));
    expect(await save_status(page).innerText()).toBe('Saving…');

    const a120 = changed(a110, { length: '120' });
    const b250 = changed(b, { length: '250' });
    await edit(page, [{ before: a110, after: a120 }, { before: b, after: b250 }]);
    await page.keyboard.press('Control+s');
    // Long enough for the autosave to have asked as well: still only the one request out.
    await page.waitForTimeout(1000);
    expect(await host.requests('patch_rows')).toHaveLength(1);

    await host.release();
    await eventually(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
    const patches = await host.requests('patch_rows');
    expect(patches.map((request) => [request.revision, request.patch])).toEqual([
      [1, { upserts: [a110], deletes: [], settings: null }],
      [2, { upserts: [a120, b250], deletes: [], settings: null }],
    ]);
    expect((await snapshot(host, taskId)).rows.map((row) => row.data.length)).toEqual(['120', '250']);
    expect(await page.getByText('Revision 3').isVisible()).toBe(true);
  });

  test('a read of the saved rows that comes back late neither shows nor stores them as they were before the save', async ({ host, page }) => {
    const rows = Array.from({ length: 8 }, (_, n) => part(`p${n + 1}`, { label: `P${n + 1}`, length: String(100 + n) }, n));
    const taskId = await seed_task(host, '1d', rows);
    // Saved by Ctrl+S only, so the test says when.
    await open_workspace(page, host, taskId, 3_600_000);
    const parts = page.getByRole('region', { name: 'Cut list' });
    const stock = page.getByRole('region', { name: 'Stock lengths' });
    await eventually(async () => expect(await parts.getByLabel('Length (mm) of P5', { exact: true }).count()).toBe(1));
    await eventually(async () => expect(await stock.getByText('Add your first stock row').count()).toBe(1));
    const cell = (name: string) => parts.getByLabel(name, { exact: true });
    const value = (name: string) => cell(name).evaluate((element) => (element instanceof HTMLInputElement ? element.value : (element.textContent ?? '')));
    const type_into = async (name: string, text: string) => {
      await cell(name).click();
      await cell(name).fill(text);
    };

    // Both grids read their rows again after the save; the answers are held.
    await host.hold({ cmd: 'command', type: 'rows', reply: true });
    await host.hold({ cmd: 'command', type: 'rows', reply: true });
    await type_into('Length (mm) of P5', '1234');
    await page.keyboard.press('Control+s');
    await eventually(async () => expect((await host.state()).held).toBe(2));
    await eventually(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
    await type_into('Length (mm) of P6', '2000');
    await type_into('Quantity of P5', '7');
    expect([await value('Length (mm) of P5'), await value('Quantity of P5'), await value('Length (mm) of P6')]).toEqual(['1234', '7', '2000']);

    // The late answers hold the first save only: they take back neither it nor the newer edits.
    await host.release();
    await eventually(async () => expect((await host.state()).held).toBe(0));
    await page.waitForTimeout(300);
    expect([await value('Length (mm) of P5'), await value('Quantity of P5'), await value('Length (mm) of P6')]).toEqual(['1234', '7', '2000']);
    await page.keyboard.press('Control+s');
    await eventually(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
    const stored = new Map((await snapshot(host, taskId)).rows.map((row) => [row.id, row.data]));
    expect([stored.get('p5')?.length, stored.get('p5')?.quantity, stored.get('p6')?.length]).toEqual(['1234', '7', '2000']);
    const second = (await host.requests('patch_rows'))[1]!.patch as { upserts: TaskRow[] };
    expect(second.upserts.map((row) => [row.id, row.data.length, row.data.quantity])).toEqual([
      ['p6', '2000', '1'],
      ['p5', '1234', '7'],
    ]);
  });

  test('edits not yet saved when the page dies are applied silently when the task opens again', async ({ host }) => {
    const a = part('a', { label: 'Rail', length: '100' });
    const taskId = await seed_task(host, '1d', [a]);
    const profile = await mkdtemp(path.join(tmpdir(), 'trevamorix-profile-'));
    const errors: string[] = [];
    try {
      let context = await launch_persistent(profile);
      let page = await context.newPage();
      page.on('pageerror', (error) => errors.push(error.message));
      // No autosave in this first session: the page goes before anything is saved.
      await open_workspace(page, host, taskId, 3_600_000);
      await edit(page, [{ before: a, after: changed(a, { length: '175' }) }]);
      await page.getByRole('region', { name: 'Material defaults' }).getByLabel('Default material').fill('Oak');
      await eventually(async () => expect((await read_draft(page, taskId))?.settings?.material).toBe('Oak'));
      await context.close();
      expect(await host.requests('patch_rows')).toEqual([]);

      context = await launch_persistent(profile);
      page = await context.newPage();
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(workspace_url(host, taskId));
      await eventually(async () => expect((await snapshot(host, taskId)).task.revision).toBe(2));
      const stored = await snapshot(host, taskId);
      expect(stored.rows[0]?.data.length).toBe('175');
      expect((stored.task.settings as Record<string, unknown>).material).toBe('Oak');
      await eventually(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
      expect(await page.getByRole('dialog').count()).toBe(0);
      expect(await page.getByRole('region', { name: 'Material defaults' }).getByLabel('Default material').inputValue()).toBe('Oak');
      expect(await read_draft(page, taskId)).toBeNull();
      await context.close();
    } finally {
      await rm(profile, { recursive: true, force: true });
    }
    expect(errors).toEqual([]);
  }, 90_000);

  test('a draft made against revision 7 of a task now at revision 8 is offered for review', async ({ host, page }) => {
    const a = part('a', { label: 'Rail', length: '100' });
    const taskId = await seed_task(host, '1d', [a]);
    for (let revision = 1; revision < 8; revision += 1) {
      await host.request({ type: 'patch_rows', taskId, revision, patch: { upserts: [], deletes: [], settings: null } });
    }
    const recovered = changed(a, { length: '990' });
    const draft: RecoveryDraft = {
      taskId,
      revision: 7,
      rows: [
        ['a', recovered],
        ['gone-row', null],
      ],
      settings: { ...default_task_settings('1d'), material: 'Walnut' },
      recordedAt: '2026-03-01T09:30:00.000Z',
    };
    await page.goto(host.page('__fixtures/index.html?view=status&values=draft'));
    await page.evaluate(
      (value) => (window as unknown as { fixture: { recovery: { write(d: unknown): Promise<void> } } }).fixture.recovery.write(value),
      draft,
    );

    await page.goto(workspace_url(host, taskId));
    const dialog = page.getByRole('dialog', { name: 'Recover interrupted edits' });
    await dialog.waitFor();
    expect(await dialog.getByText('Edits from').innerText()).toBe(
      'Edits from 3/1/2026, 10:30:00 AM were recovered. They belong to revision 7; this task is now revision 8. Review them before applying to the current draft.',
    );
    expect(await dialog.locator('tbody tr').allInnerTexts()).toEqual([`parts\t${JSON.stringify(recovered.data)}`, 'Deleted\tgone-row']);
    expect(await dialog.getByText('changed rows').innerText()).toBe(
      '2 changed rows and updated rules. Download the recovery file to inspect every edit.',
    );
    // The user must choose: neither Escape nor the close button dismisses it.
    await page.keyboard.press('Escape');
    await dialog.getByRole('button', { name: 'Close dialog' }).click();
    expect(await dialog.isVisible()).toBe(true);

    const file = path.join(host.dataHome, 'recovered.json');
    await host.dialogs({ save: [file] });
    await dialog.getByRole('button', { name: 'Download recovery' }).click();
    await eventually(async () => expect(JSON.parse(await readFile(file, 'utf8'))).toEqual(draft));
    expect(await readFile(file, 'utf8')).toBe(JSON.stringify(draft, null, 2));

    await dialog.getByRole('button', { name: 'Apply recovered edits' }).click();
    await eventually(async () => expect((await snapshot(host, taskId)).task.revision).toBe(9));
    const stored = await snapshot(host, taskId);
    expect(stored.rows.map((row) => row.data.length)).toEqual(['990']);
    expect((stored.task.settings as Record<string, unknown>).material).toBe('Walnut');
    expect(await dialog.count()).toBe(0);
  });

  test('an undo pressed while "Clearing…" waits: Clear removes every row, and the undos after it take back the Clear, then the action before', async ({ host, page }) => {
    const rows = ['a', 'b', 'c'].map((id, n) => part(id, { label: id.toUpperCase(), length: String(100 + n) }, n));
    const taskId = await seed_task(host, '1d', rows);
    await open_workspace(page, host, taskId);
    const snapshots = async () => (await host.requests('snapshot')).length;
    const stored = async () => (await snapshot(host, taskId)).rows.map((row) => row.id);
    await edit(page, [{ before: rows[2]!, after: null }]);
    await eventually(async () => expect(await stored()).toEqual(['a', 'b']));
    // The inputs read the stored rows once after each save; Clear's own read is the one held.
    let settled = -1;
    await eventually(async () => {
      const now = await snapshots();
      await page.waitForTimeout(400);
      expect(await snapshots()).toBe((settled = now));
    }, 10_000);

    await host.hold({ cmd: 'command', type: 'snapshot' });
    await page.getByRole('region', { name: 'Cut list' }).getByRole('button', { name: 'Clear' }).click();
    const dialog = page.getByRole('dialog', { name: 'Clear cut list?' });
    await dialog.getByRole('button', { name: 'Clear' }).click();
    await eventually(async () => expect((await host.state()).held).toBe(1));
    expect(await snapshots()).toBe(settled + 1);
    expect(await dialog.getByRole('button', { name: 'Clearing...' }).isDisabled()).toBe(true);
    await page.keyboard.press('Control+z');
    await host.release();
    await eventually(async () => expect(await dialog.count()).toBe(0), 10_000);
    await eventually(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
    await page.waitForTimeout(800);
    expect(await stored()).toEqual([]);

    await page.getByRole('button', { name: 'Undo' }).click();
    await eventually(async () => expect(await stored()).toEqual(['a', 'b']));
    await page.getByRole('button', { name: 'Undo' }).click();
    await eventually(async () => expect(await stored()).toEqual(['a', 'b', 'c']));
  });

  test('a refused Clear keeps its message after the save that takes the deletion back, until the user acts again', async ({ host, page }) => {
    const rows = ['a', 'b', 'c'].map((id, n) => part(id, { label: id.toUpperCase(), length: String(100 + n) }, n));
    const taskId = await seed_task(host, '1d', rows);
    await open_workspace(page, host, taskId);
    const workspaceBanner = page.locator('.task-workspace > .error-banner');
    await host.refuse({ cmd: 'command', type: 'patch_rows' }, 'Disk full');
    await page.getByRole('region', { name: 'Cut list' }).getByRole('button', { name: 'Clear' }).click();
    const dialog = page.getByRole('dialog', { name: 'Clear cut list?' });
    await dialog.getByRole('button', { name: 'Clear' }).click();
    // The refused deletion, then the save of its take-back.
    await eventually(async () => expect(await host.requests('patch_rows')).toHaveLength(2));
    await eventually(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
    expect((await snapshot(host, taskId)).rows.map((row) => row.id)).toEqual(['a', 'b', 'c']);
    expect(await dialog.getByRole('alert').allInnerTexts()).toEqual(['Error: Disk full']);
    await page.waitForTimeout(1000);
    expect(await dialog.getByRole('alert').allInnerTexts()).toEqual(['Error: Disk full']);

    // Closing the question leaves the message in the workspace; the next edit that is saved ends it.
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    expect(await workspaceBanner.allInnerTexts()).toEqual(['Error: Disk full']);
    // Asked again, the question starts without the earlier refusal, which the banner keeps.
    await page.getByRole('region', { name: 'Cut list' }).getByRole('button', { name: 'Clear' }).click();
    await dialog.waitFor();
    expect(await dialog.getByRole('alert').count()).toBe(0);
    expect(await workspaceBanner.allInnerTexts()).toEqual(['Error: Disk full']);
    // Its own refusal, the same text as before, is shown.
    await host.refuse({ cmd: 'command', type: 'patch_rows' }, 'Disk full');
    await dialog.getByRole('button', { name: 'Clear' }).click();
    await eventually(async () => expect(await host.requests('patch_rows')).toHaveLength(4));
    await eventually(async () => expect(await dialog.getByRole('alert').allInnerTexts()).toEqual(['Error: Disk full']));
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await edit(page, [{ before: rows[0]!, after: changed(rows[0]!, { length: '150' }) }]);
    await eventually(async () => expect((await snapshot(host, taskId)).rows[0]!.data.length).toBe('150'));
    await eventually(async () => expect(await workspaceBanner.count()).toBe(0));
  });

  test('once the task is approved nothing more is edited or undone, and the user can still leave', async ({ host, page }) => {
    const taskId = await seed_task(host, '1d');
    await open_workspace(page, host, taskId);
    const material = page.getByRole('region', { name: 'Material defaults' }).getByLabel('Default material');

    // Approval lands while the save of a change is on its way: that save is refused.
    await host.hold({ cmd: 'command', type: 'patch_rows' });
    await material.fill('Birch');
    await eventually(async () => expect((await host.state()).held).toBe(1));
    run_sql(host, `UPDATE tasks SET status='approved' WHERE id='${taskId}'`);
    await host.release();
    await eventually(async () => expect(await page.getByRole('alert').innerText()).toBe(`Error: ${LOCKED}`));
    expect(await save_status(page).innerText()).toBe('Could not save');
    await eventually(async () => expect(await page.locator('.workspace-title .status').innerText()).toMatch(/approved/i));
    expect(await material.isDisabled()).toBe(true);
    expect(await page.getByRole('button', { name: 'Undo' }).isDisabled()).toBe(true);

    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+Shift+Z');
    expect(await material.inputValue()).toBe('Birch');
    expect(await host.requests('patch_rows')).toHaveLength(1);

    // Leaving saves first; a task that can take no save does not keep the user.
    await page.evaluate(() => (window as unknown as { fixture: { guard: { run(): Promise<void> } } }).fixture.guard.run());
    await page.getByRole('button', { name: 'Back to job' }).click();
    await page.getByText('Job page').waitFor();
    expect((await read_draft(page, taskId))?.settings?.material).toBe('Birch');
  });
});

describe.skipIf(!HOST_AVAILABLE)('cutting rules', () => {
  test('mm to inch converts rows and options in one saved step that one undo takes back', async ({ host, page }) => {
    const defaults = default_task_settings('1d');
    const { reusableOffcutThreshold: _absent, ...options } = defaults.options;
    const rows = [part('a', { label: 'Rail', length: '1000', profileWidth: '' }), part('b', { label: 'Blank', length: '' }, 1)];
    const taskId = await seed_task(host, '1d', rows, { ...defaults, options });
    await open_workspace(page, host, taskId);

    await page.getByLabel('Units').selectOption('inch');
    await eventually(async () => expect((await snapshot(host, taskId)).task.revision).toBe(2));
    const converted = await snapshot(host, taskId);
    expect(converted.rows.map((row) => [row.data.length, row.data.profileWidth])).toEqual([
      ['39.37007874', ''],
      ['', undefined],
    ]);
    const settings = converted.task.settings as { unit: string; options: Record<string, unknown> };
    expect(settings.unit).toBe('inch');
    expect(settings.options).toEqual({ ...options, kerf: '0.11811023622047245', trimStart: '0', trimEnd: '0' });
    expect(JSON.stringify(settings)).not.toMatch(/NaN|null/);
    expect(await page.getByLabel('Saw kerf (inch)').inputValue()).toBe('0.11811023622047245');
    expect(await host.requests('patch_rows')).toHaveLength(1);

    await page.getByRole('button', { name: 'Undo' }).click();
    await eventually(async () => expect((await snapshot(host, taskId)).task.revision).toBe(3));
    const restored = await snapshot(host, taskId);
    expect(restored.rows.map((row) => row.data.length)).toEqual(['1000', '']);
    expect(restored.task.settings).toEqual({ ...defaults, options });
    expect(await page.getByLabel('Saw kerf (mm)').inputValue()).toBe('3');
  });

  test('sheet rules store numbers; a search time is stored only when positive; the 300 second recommendation', async ({ host, page }) => {
    const defaults = default_task_settings('2d');
    const taskId = await seed_task(host, '2d', [], { ...defaults, options: { ...defaults.options, timeLimitMs: 60_000 } });
    await open_workspace(page, host, taskId);
    const stored_options = async () =>
      ((await host.request<Task>({ type: 'task', taskId })).settings as { options: Record<string, unknown> }).options;

    await page.getByLabel('Gap between parts (mm)').fill('4.5');
    await eventually(async () => expect((await stored_options()).partGap).toBe(4.5));

    const time = page.getByLabel('Search time (seconds)');
    await time.fill('0');
    await time.fill('-2');
    await time.fill('');
    await time.blur();
    expect(await time.inputValue()).toBe('60');
    await time.fill('2.5');
    await eventually(async () => expect((await stored_options()).timeLimitMs).toBe(2500));
    expect(await page.getByRole('button', { name: 'Undo' }).isEnabled()).toBe(true);

    const recommend = page.getByRole('button', { name: 'Use recommended 300 seconds for this task' });
    await recommend.click();
    await eventually(async () => expect((await stored_options()).timeLimitMs).toBe(300_000));
    expect(await recommend.count()).toBe(0);
    await page.getByLabel('Search time presets').selectOption('5');
    await eventually(async () => expect((await stored_options()).timeLimitMs).toBe(5000));
    expect(await time.inputValue()).toBe('5');
    expect(await recommend.count()).toBe(1);
  });
});
