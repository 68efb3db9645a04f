import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe } from 'vitest';
import { default_task_settings } from '../../src/lib/task/settings';
import type { TaskSnapshot } from '../../src/records/types';
import { nc } from '../drawing/dstv';
import { fixture } from '../drawing/fixtures';
import { HOST_AVAILABLE, expect, test } from './harness/fixtures';
import { run_sql } from './harness/seed';
import { open, save_status, seed_task, settle } from './harness/tasks';
import type { TestHost } from './harness/testhost';

let dir = '';
beforeEach(async () => {
  dir = await mkdtemp(path.join(tmpdir(), 'trevamorix-import-'));
});
afterEach(async () => {
  await rm(dir, { recursive: true, force: true });
});

async function file(name: string, text: string): Promise<string> {
  const where = path.join(dir, name);
  await writeFile(where, text);
  return where;
}

const dialog = (page: Page) => page.getByRole('dialog', { name: 'Import parts & stock' });
const snapshot = (host: TestHost, taskId: string) => host.request<TaskSnapshot>({ type: 'snapshot', taskId });
const attachments = (host: TestHost, taskId: string) =>
  run_sql(host, `SELECT name, report FROM attachments WHERE task_id='${taskId}' ORDER BY rowid`)
    .trim()
    .split('\n')
    .filter((line) => line !== '');

/** A parts CSV of `count` rows labelled `${label}${n}`, each `firstLength + n` long. */
function numbered_parts_csv(count: number, label: string, firstLength: number): string {
  const lines = ['Label,Length (mm),Quantity'];
  for (let n = 1; n <= count; n += 1) lines.push(`${label}${n},${firstLength + n},1`);
  return `${lines.join('\n')}\n`;
}

/** Rows the task holds before an import, to tell them from the file's. */
const existing_parts = (count: number) =>
  Array.from({ length: count }, (_, n) => ({
    id: `old${n}`,
    section: 'parts' as const,
    position: n,
    data: { id: `old${n}`, label: `Old ${n}`, length: '50', quantity: '1' },
  }));

async function choose(page: Page, host: TestHost, paths: string[]): Promise<void> {
  await host.dialogs({ open: [paths] });
  await page.getByRole('button', { name: 'Import files' }).click();
  await dialog(page).getByRole('button', { name: /Choose files to import/ }).click();
}

describe.skipIf(!HOST_AVAILABLE)('import dialog', { timeout: 120_000 }, () => {
  test('a list declared in cm is added to an mm task ×10, and the file is kept with its report', async ({ host, page }) => {
    const taskId = await seed_task(host, '1d', [
      { id: 'old', section: 'parts', position: 6, data: { id: 'old', label: 'Old', length: '5', quantity: '1' } },
    ]);
    await open(page, host, taskId);
    await choose(page, host, [await file('cuts.csv', 'Label,Length (cm),Quantity\nFrame,125.5,4\nRail,98,2\n')]);
    const review = dialog(page).getByRole('region', { name: 'Review of cuts.csv' });
    await settle(async () => expect(await review.innerText()).toContain('Auto → cm · declared in the list · Converted to mm when added.'));
    expect(await review.innerText()).toContain('Ready to review');
    expect(await dialog(page).innerText()).toContain('2 items · 6 pieces');
    const add = dialog(page).getByRole('button', { name: 'Add 2 items' });
    expect(await add.isDisabled()).toBe(true);
    await dialog(page).getByLabel('I have reviewed the cut lengths, quantities, units, and import notes.').check();
    await add.click();
    await settle(async () => expect(await dialog(page).count()).toBe(0));
    const rows = (await snapshot(host, taskId)).rows.slice(1);
    expect(rows.map((row) => [row.position, row.data.label, row.data.length, row.data.sourceLengthUnit])).toEqual([
      [7, 'Frame', '1255', 'cm'],
      [8, 'Rail', '980', 'cm'],
    ]);
    expect(attachments(host, taskId)).toEqual(['cuts.csv|{"detectedUnits":["cm"],"inputUnit":"auto","warnings":[]}']);
  });

  test('a list without declared units blocks under "auto" until its unit is confirmed', async ({ host, page }) => {
    const taskId = await seed_task(host, '1d');
    await open(page, host, taskId);
    await choose(page, host, [await file('cuts.csv', 'Label,Length,Quantity\nFrame,1250,4\n')]);
    const review = dialog(page).getByRole('region', { name: 'Review of cuts.csv' });
    await settle(async () => expect(await review.innerText()).toContain('Units unknown or conflicting — confirm the source units.'));
    expect(await review.innerText()).toContain('Needs review');
    await dialog(page).getByLabel(/I have reviewed/).check();
    expect(await dialog(page).innerText()).toContain('1 item · 4 pieces · Needs review');
    expect(await dialog(page).getByRole('button', { name: 'Add 1 item' }).isDisabled()).toBe(true);
    await review.getByRole('button', { name: 'Confirm mm' }).click();
    // Any change of the review asks for it to be confirmed again.
    expect(await dialog(page).getByLabel(/I have reviewed/).isChecked()).toBe(false);
    await dialog(page).getByLabel(/I have reviewed/).check();
    expect(await dialog(page).getByRole('button', { name: 'Add 1 item' }).isDisabled()).toBe(false);
  });

  test('dropped DSTV files share one review, also when dropped on the open dialog; a DXF beside them gets its own and its rows keep the drawing', async ({ host, page }) => {
    const taskId = await seed_task(host, '1d');
    await open(page, host, taskId);
    const paths = [
      await file('a.nc1', nc({ 4: 'B-1', 8: 'I', 7: 'IPE200', 9: '6000', 6: '2' })),
      await file('b.nc1', nc({ 4: 'B-2', 8: 'U', 7: 'UPN100', 9: '2400' })),
      await file('c.nc', nc({ 4: 'B-3', 8: 'L', 7: 'L50', 9: '1200' })),
      await file('member-bar.dxf', fixture('member-bar.dxf')),
    ];
    // A drop opens the dialog; a later drop while it is open replaces the files under review.
    await host.fileDrop([paths[3]!]);
    await settle(async () => expect(await dialog(page).innerText()).toContain('1 file selected'));
    await host.fileDrop(paths);
    await settle(async () => expect(await dialog(page).innerText()).toContain('4 files selected'));
    const combined = dialog(page).getByRole('region', { name: 'NC1 member drawings' });
    await settle(async () => expect(await combined.innerText()).toContain('3 files'));
    expect(await dialog(page).getByRole('region', { name: 'Review of member-bar.dxf' }).count()).toBe(1);
    expect(await dialog(page).getByRole('region', { name: 'Review of a.nc1' }).count()).toBe(0);
    expect(await combined.getByLabel('Name of member 3').inputValue()).toBe('B-3');
    expect(await combined.innerText()).toContain('Auto → mm · DSTV format');
    await dialog(page).getByLabel(/I have reviewed/).check();
    await dialog(page).getByRole('button', { name: 'Add 4 items' }).click();
    await settle(async () => expect(await dialog(page).count()).toBe(0));
    const rows = (await snapshot(host, taskId)).rows;
    expect(rows.map((row) => [row.data.label, row.data.length, row.data.quantity, row.data.lengthBasis])).toEqual([
      ['B-1', '6000', '2', 'header'],
      ['B-2', '2400', '2', 'header'],
      ['B-3', '1200', '2', 'header'],
      ['member-bar', '6000', '1', 'longest'],
    ]);
    expect(attachments(host, taskId)).toHaveLength(4);
    const parts = page.getByRole('region', { name: 'Cut list' });
    await parts.getByRole('button', { name: 'View DXF' }).click();
    const viewer = page.getByRole('dialog', { name: 'DXF · member-bar' });
    expect(await viewer.getByRole('img', { name: 'member-bar — Drawing drawing' }).count()).toBe(1);
  });

  test('2,500 rows are saved a thousand at a time; a refused attachment is retried without writing anything twice', async ({ host, page }) => {
    const big = await file('big.csv', numbered_parts_csv(2497, 'Part ', 100));
    const small = await file('small.csv', 'Label,Length (mm),Quantity\nA,1,1\nB,2,1\nC,3,1\n');
    const taskId = await seed_task(host, '1d');
    await open(page, host, taskId);
    await choose(page, host, [big, small]);
    await settle(async () => expect(await dialog(page).innerText()).toContain('2 files selected'));
    await dialog(page).getByLabel(/I have reviewed/).check();

    // Each batch is held at the host; the busy text of the batch before it is awaited, not read at
    // once, because a repaint can lag behind the held request on a loaded machine.
    const busy = dialog(page).locator('.busy');
    await host.hold({ cmd: 'command', type: 'patch_rows' });
    await dialog(page).getByRole('button', { name: 'Add 2,500 items' }).click();
    const steps = [
      { text: 'Saving imported rows…', next: { cmd: 'command', type: 'patch_rows' } },
      { text: 'Saved 1,000 of 2,500 rows…', next: { cmd: 'command', type: 'patch_rows' } },
      { text: 'Saved 2,000 of 2,500 rows…', next: { cmd: 'command', type: 'add_attachment' } },
      { text: 'Saved 2,500 of 2,500 rows…', next: null },
    ];
    for (const { text, next } of steps) {
      await settle(async () => expect((await host.state()).held).toBe(1));
      await settle(async () => expect(await busy.innerText()).toBe(text));
      if (next === null) break;
      await host.hold(next);
      await host.release();
    }

    // The second file's attachment is refused; the import stops with the message and keeps what it saved.
    await host.refuse({ cmd: 'command', type: 'add_attachment' }, 'disk full');
    await host.release();
    await settle(async () => expect(await dialog(page).getByRole('alert').innerText()).toBe('Error: disk full'));
    expect(attachments(host, taskId)).toHaveLength(1);
    await dialog(page).getByRole('button', { name: 'Add 2,500 items' }).click();
    await settle(async () => expect(await dialog(page).count()).toBe(0));
    expect((await snapshot(host, taskId)).rows).toHaveLength(2500);
    expect(attachments(host, taskId).map((line) => line.split('|')[0])).toEqual(['big.csv', 'small.csv']);
  });

  test('while rows are being saved the task keys do nothing and leaving waits; every row of the file is stored and shown', async ({ host, page }) => {
    const taskId = await seed_task(host, '1d', existing_parts(30));
    await open(page, host, taskId);
    await choose(page, host, [await file('long.csv', numbered_parts_csv(2500, 'Part ', 100))]);
    await settle(async () => expect(await dialog(page).innerText()).toContain('1 file selected'));
    await dialog(page).getByLabel(/I have reviewed/).check();
    const busy = dialog(page).locator('.busy');
    const held = async (count: number) => settle(async () => expect((await host.state()).held).toBe(count));

    await host.hold({ cmd: 'command', type: 'patch_rows' });
    await dialog(page).getByRole('button', { name: 'Add 2,500 items' }).click();
    await held(1);
    await host.hold({ cmd: 'command', type: 'patch_rows' });
    await host.release();
    await held(1);
    await settle(async () => expect(await busy.innerText()).toBe('Saved 1,000 of 2,500 rows…'));
    // The second batch is on its way: undo, redo and save leave it alone, and leaving waits for the rest.
    for (const keys of ['Control+z', 'Control+z', 'Control+Shift+Z', 'Control+s']) await page.keyboard.press(keys);
    await page.evaluate(() => {
      const fixture = (window as unknown as { fixture: { guard: { run(): Promise<void> }; left?: Promise<string> } }).fixture;
      fixture.left = fixture.guard.run().then(() => 'left');
    });
    const left = () =>
      page.evaluate(() =>
        Promise.race([(window as unknown as { fixture: { left: Promise<string> } }).fixture.left, new Promise((resolve) => setTimeout(resolve, 200, 'staying'))]),
      );
    // The last batch goes through; the file's attachment, the import's last step, is held.
    await host.hold({ cmd: 'command', type: 'add_attachment' });
    await host.release();
    await held(1);
    expect(await left()).toBe('staying');
    await host.release();
    await settle(async () => expect(await dialog(page).count()).toBe(0));
    expect(await left()).toBe('left');

    const patches = (await host.requests('patch_rows')).map((request) => request.patch as { upserts: unknown[]; deletes: unknown[] });
    expect(patches.map((patch) => [patch.upserts.length, patch.deletes.length])).toEqual([
      [1000, 0],
      [1000, 0],
      [500, 0],
    ]);
    expect((await snapshot(host, taskId)).rows).toHaveLength(2530);
    expect(await save_status(page).innerText()).toBe('All changes saved');
    await settle(async () => expect(await page.getByRole('region', { name: 'Cut list' }).locator('.pager-text').innerText()).toBe('1–80 of 2,530'));
    // Once the dialog has ended the keys act on the task again.
    expect(await page.getByRole('button', { name: 'Undo' }).isEnabled()).toBe(true);
  });

  test('the workspace reads and checks the task once when an import ends, and once when it stops on a failure', async ({ host, page }) => {
    const taskId = await seed_task(host, '1d', [
      { id: 'bar', section: 'stock', position: 0, data: { id: 'bar', label: 'Bar', length: '6000', quantity: '' } },
    ]);
    await open(page, host, taskId);
    await choose(page, host, [await file('long.csv', numbered_parts_csv(2500, 'Part ', 7000))]);
    await settle(async () => expect(await dialog(page).innerText()).toContain('1 file selected'));
    await dialog(page).getByLabel(/I have reviewed/).check();
    const reads = async () => (await host.requests('snapshot')).length;
    const panel = page.getByRole('region', { name: 'Stock validation' });

    // The file's attachment is refused after the three batches: the task is read once after the stop.
    await host.refuse({ cmd: 'command', type: 'add_attachment' }, 'disk full');
    const before = await reads();
    await dialog(page).getByRole('button', { name: 'Add 2,500 items' }).click();
    await settle(async () => expect(await dialog(page).getByRole('alert').innerText()).toBe('Error: disk full'));
    await settle(async () => expect(await reads()).toBe(before + 1));
    // Every part is longer than the bar.
    await settle(async () => expect(await panel.getByRole('heading').innerText()).toBe('2,500 part rows need attention'));
    expect((await host.requests('patch_rows')).length).toBe(3);

    const again = await reads();
    await dialog(page).getByRole('button', { name: 'Add 2,500 items' }).click();
    await settle(async () => expect(await dialog(page).count()).toBe(0));
    await settle(async () => expect(await reads()).toBe(again + 1));
    await page.waitForTimeout(500);
    expect(await reads()).toBe(again + 1);
    expect((await snapshot(host, taskId)).rows).toHaveLength(2501);
    await settle(async () => expect(await page.getByRole('region', { name: 'Cut list' }).locator('.pager-text').innerText()).toBe('1–80 of 2,500'));
    expect(await panel.getByRole('heading').innerText()).toBe('2,500 part rows need attention');
  });

  // The import stops on a refusal and the dialog is idle again, so the task keys act: undo takes
  // back saved batches of the stopped import. The retry must store every row of the file once.
  // Without the autosave, the refusal meets the import's own save and the undos are stored by Ctrl+S.
  const undone = [
    { step: 'the second batch', refused: { cmd: 'command', type: 'patch_rows', skip: 1 }, undos: 2, storedAfterUndo: 30 },
    { step: 'the attachment', refused: { cmd: 'command', type: 'add_attachment' }, undos: 1, storedAfterUndo: 2030 },
  ];
  for (const { step, refused, undos, storedAfterUndo } of undone) {
    test(`with ${step} refused and ${undos} undo(s) after the stop, the retried import stores every row of the file once`, async ({ host, page }) => {
      const taskId = await seed_task(host, '1d', existing_parts(30));
      await open(page, host, taskId, 600_000);
      await choose(page, host, [await file('long.csv', numbered_parts_csv(2500, 'I', 100))]);
      await settle(async () => expect(await dialog(page).innerText()).toContain('1 file selected'));
      await dialog(page).getByLabel(/I have reviewed/).check();
      const add = dialog(page).getByRole('button', { name: 'Add 2,500 items' });
      const stored = async () => (await snapshot(host, taskId)).rows;

      await host.refuse(refused, 'disk full');
      await add.click();
      await settle(async () => expect(await dialog(page).getByRole('alert').innerText()).toBe('Error: disk full'));
      await settle(async () => expect(await add.isEnabled()).toBe(true));
      for (let n = 0; n < undos; n += 1) await page.keyboard.press('Control+z');
      await page.keyboard.press('Control+s');
      await settle(async () => expect(await stored()).toHaveLength(storedAfterUndo));
      await settle(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));

      await add.click();
      await settle(async () => expect(await dialog(page).count()).toBe(0));
      await settle(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
      const labels = (await stored()).map((row) => String(row.data.label)).filter((label) => label.startsWith('I'));
      expect(labels).toHaveLength(2500);
      expect(new Set(labels).size).toBe(2500);
      expect((await stored()).length).toBe(2530);
      expect(attachments(host, taskId).map((line) => line.split('|')[0])).toEqual(['long.csv']);
    });
  }

  test('sheet drawings without units wait for confirmation; confirmed inch outlines become rows in the task unit', async ({ host, page }) => {
    const taskId = await seed_task(host, '2d', [], { ...default_task_settings('2d'), unit: 'cm' });
    await open(page, host, taskId);
    await choose(page, host, [await file('plate.dxf', fixture('no-units.dxf'))]);
    const review = dialog(page).getByRole('region', { name: 'Review of plate.dxf' });
    await settle(async () => expect(await review.innerText()).toContain('Needs review'));
    await dialog(page).getByLabel('I have reviewed the import notes, units, and any stock voids.').check();
    expect(await dialog(page).getByRole('button', { name: /^Add/ }).isDisabled()).toBe(true);
    await review.getByLabel('Drawing units').selectOption('inch');
    await dialog(page).getByLabel(/I have reviewed/).check();
    await dialog(page).getByRole('button', { name: /^Add/ }).click();
    await settle(async () => expect(await dialog(page).count()).toBe(0));
    const [row] = (await snapshot(host, taskId)).rows;
    const outline = row!.data.geometryMm as { outer: { x: number; y: number }[] };
    const widest = Math.max(...outline.outer.map((point) => point.x));
    expect(row!.data.width).toBeCloseTo(widest / 10, 6);
    expect(row!.data).toMatchObject({ sourceFileName: 'plate.dxf', sourceFormat: 'dxf', quantity: 1 });
  });
});
