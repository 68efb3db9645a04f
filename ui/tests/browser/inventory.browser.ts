import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe } from 'vitest';
import { read_inventory_file } from '../../src/lib/inventory/inventoryFile';
import { temporary_folder } from './harness/files';
import { HOST_AVAILABLE, eventually, expect, test } from './harness/fixtures';
import { receive_bars } from './harness/seed';

const folder = temporary_folder('trevamorix-inventory');

async function open_inventory(app: Page) {
  await app.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: 'Inventory', exact: true }).click();
  await app.getByRole('heading', { name: 'Inventory', level: 1 }).waitFor();
}

const rows = (app: Page) => app.locator('.lot-table tbody tr');
const names_shown = (app: Page) => rows(app).locator('td:nth-child(2) .cell-main').allInnerTexts();

describe.skipIf(!HOST_AVAILABLE)('inventory page', () => {
  test('a lot received, edited, adjusted and deleted shows each step in its history', async ({ host, app }) => {
    await open_inventory(app);
    await app.getByRole('heading', { name: 'Give every piece of material a place' }).waitFor();
    await app.getByRole('button', { name: 'Receive your first stock' }).click();
    const receipt = app.getByRole('dialog', { name: 'Receive stock' });
    expect(await receipt.getByLabel('Receipt note').inputValue()).toBe('Stock received');
    await receipt.getByLabel('Stock name').fill('Flat bar');
    await receipt.getByLabel('Grade').fill('S275');
    await receipt.getByLabel('Quantity received').fill('12');
    await receipt.getByRole('button', { name: 'Save stock receipt' }).click();
    await receipt.waitFor({ state: 'detached' });
    await eventually(async () => expect(await names_shown(app)).toEqual(['Flat bar']));
    // The quantity goes out as a JSON integer, unset optional values are left out.
    expect(await host.requests('receive_stock')).toEqual([
      {
        type: 'receive_stock',
        reason: 'Stock received',
        lot: {
          id: '',
          name: 'Flat bar',
          kind: '1d',
          material: 'steel',
          grade: 'S275',
          profile: '',
          length: 6000,
          quantity: 12,
          reserved: 0,
          location: 'Main store',
          isRemnant: false,
        },
      },
    ]);

    await app.getByRole('button', { name: 'Edit Flat bar' }).click();
    const edit = app.getByRole('dialog', { name: 'Edit Flat bar' });
    await edit.getByLabel('Quantity on hand').fill('10');
    await edit.getByLabel('Quantity change reason').fill('Counted');
    await edit.getByRole('button', { name: 'Save changes' }).click();
    await edit.waitFor({ state: 'detached' });
    // A renamed lot whose quantity stays needs no reason.
    await app.getByRole('button', { name: 'Edit Flat bar' }).click();
    await edit.getByLabel('Stock name').fill('Flat bar 50x5');
    expect(await edit.getByLabel('Quantity change reason').inputValue()).toBe('');
    await edit.getByRole('button', { name: 'Save changes' }).click();
    await edit.waitFor({ state: 'detached' });
    await eventually(async () => expect(await names_shown(app)).toEqual(['Flat bar 50x5']));
    expect((await host.requests('update_stock')).map((request) => [request.reason, (request.lot as { quantity: number }).quantity])).toEqual([
      ['Counted', 10],
      ['', 10],
    ]);

    await app.getByRole('button', { name: 'Adjust Flat bar 50x5' }).click();
    const adjust = app.getByRole('dialog', { name: 'Adjust Flat bar 50x5' });
    expect(await adjust.getByText('10 on hand · 0 reserved').count()).toBe(1);
    const record = adjust.getByRole('button', { name: 'Record adjustment' });
    await adjust.getByLabel('Reason').fill('Found in the yard');
    for (const change of ['', '0', '-0']) {
      await adjust.getByLabel('Quantity change').fill(change);
      expect(await record.isDisabled()).toBe(true);
    }
    await adjust.getByLabel('Quantity change').fill('5');
    await record.click();
    await adjust.waitFor({ state: 'detached' });
    await eventually(async () =>
      expect(await rows(app).first().locator('td.number').allInnerTexts()).toEqual(['1', '15', '0', '15']),
    );
    expect(await host.requests('adjust_stock')).toEqual([
      { type: 'adjust_stock', lotId: expect.any(String), delta: 5, reason: 'Found in the yard' },
    ]);

    await app.getByRole('button', { name: 'History for Flat bar 50x5' }).click();
    const history = app.getByRole('dialog', { name: 'Flat bar 50x5 · movement history' });
    await history.locator('.movement').nth(2).waitFor();
    expect(await history.locator('.movement-change').allInnerTexts()).toEqual(['+5', '-2', '+12']);
    expect(await history.locator('.movement-reason').allInnerTexts()).toEqual(['Found in the yard', 'Counted', 'Stock received']);
    expect(await history.locator('.movement-change.negative').allInnerTexts()).toEqual(['-2']);
    await history.getByRole('button', { name: 'Close dialog' }).click();

    const lotId = (await host.requests('adjust_stock'))[0]!.lotId;
    await app.getByRole('button', { name: 'Delete Flat bar 50x5' }).click();
    const remove = app.getByRole('dialog', { name: 'Delete Flat bar 50x5?' });
    await remove.getByRole('button', { name: 'Delete stock' }).click();
    await remove.waitFor({ state: 'detached' });
    await eventually(async () => expect(await app.getByRole('status').filter({ hasText: 'Deleted Flat bar 50x5.' }).count()).toBe(1));
    await app.getByRole('heading', { name: 'Give every piece of material a place' }).waitFor();
    // The journal goes with its lot.
    expect(await host.request({ type: 'movements', lotId })).toEqual([]);
  });

  test('host refusals keep the form open, and suggestions merge the catalog, the values in use and the defaults', async ({
    host,
    app,
  }) => {
    await host.request({ type: 'set_setting', key: 'inventoryChoices', value: { materials: ['Aluminium', 'STEEL'], locations: ['Yard'] } });
    await receive_bars(host, 'Tube', 3);
    await open_inventory(app);
    await app.getByRole('button', { name: 'Receive stock' }).click();
    const form = app.getByRole('dialog', { name: 'Receive stock' });
    const options = (label: string) =>
      form.getByLabel(label, { exact: true }).evaluate((input) => [...(input as HTMLInputElement).list!.options].map((option) => option.value));
    await eventually(async () => expect(await options('Material')).toEqual(['Aluminium', 'STEEL', 'wood', 'generic']));
    expect(await options('Storage location')).toEqual(['Yard', 'Rack A', 'Main store']);
    expect(await options('Grade')).toEqual(['S235']);
    expect(await options('Profile')).toEqual(['40x40']);

    // A sheet shows its own fields and defaults; the profile typed for the bar stays on the lot.
    await form.getByLabel('Profile', { exact: true }).fill('flat');
    await form.getByLabel('Stock type').selectOption({ label: '2D — sheet / plate' });
    expect(await form.getByLabel('Material').inputValue()).toBe('Steel');
    expect(await form.getByLabel('Sheet width (mm)').inputValue()).toBe('2500');
    expect(await form.getByLabel('Sheet height (mm)').inputValue()).toBe('1250');
    expect(await form.getByLabel('Profile', { exact: true }).count()).toBe(0);
    await form.getByLabel('Stock name').fill('Plate');
    await form.getByLabel('Thickness (mm)').fill('8');
    await form.getByLabel('Receipt note').fill('   ');
    await form.getByRole('button', { name: 'Save stock receipt' }).click();
    await eventually(async () =>
      expect(await form.getByRole('alert').innerText()).toBe(
        'Error: Enter a stock name, positive dimensions and quantity, and a receipt reason.',
      ),
    );
    expect(await form.getByLabel('Stock name').inputValue()).toBe('Plate');
    await form.getByLabel('Receipt note').fill('Delivery 42');
    await form.getByRole('button', { name: 'Save stock receipt' }).click();
    await form.waitFor({ state: 'detached' });
    expect((await host.requests('receive_stock')).at(-1)!.lot).toMatchObject({
      kind: '2d',
      material: 'Steel',
      profile: 'flat',
      thickness: 8,
      length: 2500,
      width: 1250,
    });
    await eventually(async () => expect(await names_shown(app)).toEqual(['Plate', 'Tube']));
    expect(await rows(app).first().locator('td:nth-child(4)').innerText()).toBe('2,500 × 1,250');
    expect(await rows(app).first().locator('.cell-sub').allInnerTexts()).toEqual(['2D', 'flat · 8 mm thick']);
  });

  test('a reply to an earlier search is dropped, and deleting the only lot of page 2 shows page 1', async ({ host, app }) => {
    const lot = (name: string) => ({
      id: '',
      name,
      kind: '1d',
      material: 'steel',
      grade: '',
      profile: '',
      length: 6000,
      quantity: 1,
      reserved: 0,
      location: 'Rack A',
      isRemnant: false,
    });
    const names = Array.from({ length: 50 }, (_, index) => `Bar ${String(index + 1).padStart(2, '0')}`);
    await host.request({ type: 'import_stock', reason: 'Seed', lots: [...names, 'Pipe', 'Plate'].map(lot) });
    await open_inventory(app);
    await eventually(async () => expect(await rows(app).count()).toBe(50));
    expect(await app.getByText('52 stock lots').count()).toBe(1);

    await host.hold({ cmd: 'command', type: 'lots' });
    const search = app.getByRole('searchbox', { name: 'Search material, stock or location…' });
    await search.fill('P');
    await eventually(async () => expect((await host.state()).held).toBe(1));
    await search.fill('Pl');
    await eventually(async () => expect(await names_shown(app)).toEqual(['Plate']));
    expect(await host.release()).toEqual({ released: 1 });
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(await names_shown(app)).toEqual(['Plate']);
    expect((await host.requests('lots')).map((request) => [request.query, request.offset, request.limit])).toEqual([
      ['', 0, 50],
      ['P', 0, 50],
      ['Pl', 0, 50],
    ]);

    await search.fill('');
    await app.getByRole('button', { name: 'Next page' }).click();
    await eventually(async () => expect(await names_shown(app)).toEqual(['Pipe', 'Plate']));
    expect(await rows(app).first().locator('td').first().innerText()).toBe('51');
    await app.getByRole('button', { name: 'Delete Plate' }).click();
    await app.getByRole('dialog', { name: 'Delete Plate?' }).getByRole('button', { name: 'Delete stock' }).click();
    await app.getByRole('button', { name: 'Delete Pipe' }).waitFor();
    await app.getByRole('button', { name: 'Delete Pipe' }).click();
    await app.getByRole('dialog', { name: 'Delete Pipe?' }).getByRole('button', { name: 'Delete stock' }).click();
    await eventually(async () => expect(await rows(app).count()).toBe(50));
    expect(await app.locator('.pager-text').innerText()).toBe('1–50 of 50');
    expect(await rows(app).first().locator('td').first().innerText()).toBe('1');
    expect(await app.getByRole('status').filter({ hasText: 'Deleted Pipe.' }).count()).toBe(1);
  });

  test('a stock file is previewed and imported; faulty files are refused before anything is sent', async ({ host, app }) => {
    const good = path.join(folder(), 'stock.csv');
    await writeFile(
      good,
      'Name,Kind,Length (mm),Width (mm),Qty,Rack\nPlate A,sheet,3000,1500,4,Yard\nFlat bar,,6000,,12,\n',
    );
    const decimal = path.join(folder(), 'decimal.csv');
    await writeFile(decimal, 'name,quantity,length\nBar,1,6000\nBar,2.5,6000\n');
    const many = path.join(folder(), 'many.csv');
    await writeFile(many, `name,quantity,length\n${'Bar,1,6000\n'.repeat(10_001)}`);
    await open_inventory(app);
    const search = app.getByRole('searchbox', { name: 'Search material, stock or location…' });
    await search.fill('zz');

    await host.dialogs({ open: [decimal, many, good], save: [path.join(folder(), 'template.csv')] });
    const importButton = app.getByRole('button', { name: 'Import stock' });
    await importButton.click();
    await eventually(async () =>
      expect(await app.getByRole('alert').innerText()).toBe('Error: decimal.csv row 3: quantity must be a positive whole number.'),
    );
    await importButton.click();
    await eventually(async () =>
      expect(await app.getByRole('alert').innerText()).toBe('Error: Import at most 10,000 stock lots at a time.'),
    );
    expect(await app.getByRole('dialog').count()).toBe(0);
    expect(await host.requests('import_stock')).toEqual([]);
    const opened = (await host.calls()).filter((call) => call.cmd === 'dialog.open');
    expect(opened[0]!.args).toEqual({ multiple: false, filters: [{ name: 'Supported files', extensions: ['csv', 'tsv', 'txt', 'xlsx'] }] });

    await importButton.click();
    const preview = app.getByRole('dialog', { name: 'Import stock.csv' });
    await preview.waitFor();
    expect(await app.getByRole('alert').count()).toBe(0);
    expect(await preview.getByText('2 stock lots will be added. Existing lots will not be changed.').count()).toBe(1);
    expect(await preview.locator('tbody tr').allInnerTexts()).toEqual([
      '1\tPlate A\t2D\tSteel\t3,000 x 1,500\t4\tYard',
      '2\tFlat bar\t1D\tsteel\t6,000\t12\tMain store',
    ]);
    expect(await preview.getByLabel('Receipt note').inputValue()).toBe('Imported from stock.csv');
    await preview.getByRole('button', { name: 'Download template' }).click();
    await eventually(async () =>
      expect(await readFile(path.join(folder(), 'template.csv'), 'utf8')).toBe(
        'kind,name,material,grade,profile,thickness,length,width,quantity,cost,location\n' +
          '1d,S275 flat bar,steel,S275,flat,,6000,,12,25,Rack 1\n' +
          '2d,Steel plate,Steel,S275,,10,3000,1500,4,120,Sheet store\n',
      ),
    );
    await preview.getByLabel('Receipt note').fill(' ');
    expect(await preview.getByRole('button', { name: 'Import stock' }).isDisabled()).toBe(true);
    await preview.getByLabel('Receipt note').fill('Delivery 7');

    await host.refuse({ cmd: 'command', type: 'import_stock' }, 'Database lock unavailable');
    await preview.getByRole('button', { name: 'Import stock' }).click();
    await eventually(async () => expect(await preview.getByRole('alert').innerText()).toBe('Error: Database lock unavailable'));
    await preview.getByRole('button', { name: 'Import stock' }).click();
    await preview.waitFor({ state: 'detached' });
    await eventually(async () => expect(await names_shown(app)).toEqual(['Flat bar', 'Plate A']));
    expect(await search.inputValue()).toBe('');
    expect(await app.getByRole('status').filter({ hasText: 'Imported 2 stock lots.' }).count()).toBe(1);
    const [, sent] = await host.requests('import_stock');
    expect(sent).toMatchObject({ reason: 'Delivery 7', lots: [{ name: 'Plate A', kind: '2d', length: 3000, width: 1500, quantity: 4 }, { name: 'Flat bar', kind: '1d', quantity: 12 }] });
  });

  test('the Excel sample holds the two sample lots', async ({ host, app }) => {
    const target = path.join(folder(), 'sample.xlsx');
    await open_inventory(app);
    await host.dialogs({ save: [null, target] });
    await app.getByRole('button', { name: 'Excel sample' }).click();
    await eventually(async () => expect((await host.calls()).filter((call) => call.cmd === 'dialog.save')).toHaveLength(1));
    await app.getByRole('button', { name: 'Excel sample' }).click();
    // The call journal lists a request when it arrives, so the file itself is waited for.
    const lots = await eventually(async () => read_inventory_file('inventory-sample.xlsx', new Uint8Array(await readFile(target))), 20000);
    const saves = (await host.calls()).filter((call) => call.cmd === 'dialog.save');
    expect(saves.map((call) => call.args)).toEqual([
      { defaultPath: 'inventory-sample.xlsx', filters: [{ name: 'File', extensions: ['xlsx'] }] },
      { defaultPath: 'inventory-sample.xlsx', filters: [{ name: 'File', extensions: ['xlsx'] }] },
    ]);
    expect(lots.map((lot) => [lot.name, lot.kind, lot.length, lot.width, lot.quantity, lot.cost])).toEqual([
      ['S275 flat bar', '1d', 6000, null, 12, 25],
      ['Steel plate', '2d', 3000, 1500, 4, 120],
    ]);
    expect(await app.getByRole('alert').count()).toBe(0);
  });
});
