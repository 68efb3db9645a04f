import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe } from 'vitest';
import { read_choices_file } from '../../src/lib/choices/choicesFile';
import { temporary_folder } from './harness/files';
import { HOST_AVAILABLE, eventually, expect, test } from './harness/fixtures';
import type { TestHost } from './harness/testhost';

const folder = temporary_folder('trevamorix-catalog');

async function open_catalog(app: Page) {
  await app.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: 'Material catalog', exact: true }).click();
  await app.getByRole('heading', { name: 'Material catalog', level: 1 }).waitFor();
}

const values_shown = (app: Page) => app.locator('.catalog-value').allInnerTexts();

async function stored(host: TestHost): Promise<unknown> {
  return (await host.request<Record<string, unknown>>({ type: 'settings' })).inventoryChoices;
}

describe.skipIf(!HOST_AVAILABLE)('material catalog', () => {
  test('opens on grades; values are stored in the order added and shown sorted; a case duplicate is refused', async ({
    host,
    app,
  }) => {
    await host.request({ type: 'set_setting', key: 'inventoryChoices', value: { materials: ['steel', 'Steel', 7], grades: 'S275' } });
    await open_catalog(app);
    const tabs = app.getByRole('tablist', { name: 'Catalog categories' }).getByRole('tab');
    expect(await tabs.allInnerTexts()).toEqual(['Materials\n1', 'Grades\n0', 'Profiles\n0', 'Storage locations\n0']);
    expect(await app.getByRole('tab', { selected: true }).innerText()).toBe('Grades\n0');
    await app.getByText('No saved grades yet.').waitFor();

    const input = app.getByRole('textbox', { name: 'New grade' });
    const add = app.getByRole('button', { name: 'Add grade' });
    expect(await add.isDisabled()).toBe(true);
    for (const grade of [' S355 ', 'DX51D', 'S235']) {
      await input.fill(grade);
      await add.click();
      await eventually(async () => expect(await app.getByRole('status').innerText()).toBe(`Saved ${grade.trim()}.`));
      expect(await input.inputValue()).toBe('');
    }
    expect(await stored(host)).toEqual({ locations: [], materials: ['steel'], grades: ['S355', 'DX51D', 'S235'], profiles: [] });
    expect(await values_shown(app)).toEqual(['DX51D', 'S235', 'S355']);
    expect(await app.getByText('3 saved choices').count()).toBe(1);

    await input.fill('  s355');
    await add.click();
    await eventually(async () => expect(await app.getByRole('alert').innerText()).toBe('Error: That value is already in the saved choices.'));
    expect((await host.requests('set_setting')).length).toBe(3);

    await app.getByRole('searchbox', { name: 'Search grades...' }).fill('s2');
    expect(await values_shown(app)).toEqual(['S235']);
    await app.getByRole('button', { name: 'Remove S235 from Grades' }).click();
    await eventually(async () => expect(await app.getByRole('status').innerText()).toBe('Removed S235 from saved choices.'));
    await app.getByText('No matching choices.').waitFor();
    expect(await stored(host)).toEqual({ locations: [], materials: ['steel'], grades: ['S355', 'DX51D'], profiles: [] });

    // Another tab starts clean; a failed save keeps the page's list and the typed value.
    await app.getByRole('tab', { name: /^Materials/ }).click();
    expect(await app.getByRole('alert').count()).toBe(0);
    expect(await app.getByRole('searchbox', { name: 'Search materials...' }).inputValue()).toBe('');
    await host.refuse({ cmd: 'command', type: 'set_setting' }, 'Database lock unavailable');
    await app.getByRole('textbox', { name: 'New material' }).fill('Aluminium');
    await app.getByRole('button', { name: 'Add material' }).click();
    await eventually(async () => expect(await app.getByRole('alert').innerText()).toBe('Error: Database lock unavailable'));
    expect(await app.getByRole('textbox', { name: 'New material' }).inputValue()).toBe('Aluminium');
    expect(await values_shown(app)).toEqual(['steel']);
  });

  test('imports values from a file and offers the template', async ({ host, app }) => {
    const locations = path.join(folder(), 'locations.csv');
    await writeFile(locations, 'Storage location\nRack 1\n');
    const unknown = path.join(folder(), 'colours.csv');
    await writeFile(unknown, 'Colour,Finish\nred,painted\n');
    const template = path.join(folder(), 'template.xlsx');
    await host.request({ type: 'set_setting', key: 'inventoryChoices', value: { locations: ['Yard', 'rack 1'] } });
    await open_catalog(app);
    await host.dialogs({ open: [unknown, locations], save: [template] });

    await app.getByRole('button', { name: 'Import choices' }).click();
    const dialog = app.getByRole('dialog', { name: 'Import inventory choices' });
    const confirm = dialog.getByRole('button', { name: 'Import choices' });
    expect(await confirm.isDisabled()).toBe(true);
    await dialog.getByRole('button', { name: 'Excel template' }).click();
    await dialog.getByRole('button', { name: 'Choose CSV or Excel file' }).click();
    await eventually(async () =>
      expect(await dialog.getByRole('alert').innerText()).toBe(
        'Error: Include at least one column named location, material, grade, or profile.',
      ),
    );
    await dialog.getByRole('button', { name: 'Choose CSV or Excel file' }).click();
    await dialog.getByText('locations.csv').waitFor();
    expect(await dialog.getByRole('alert').count()).toBe(0);
    expect(await dialog.locator('.import-result li').allInnerTexts()).toEqual([
      'Materials: 0',
      'Grades: 0',
      'Profiles: 0',
      'Storage locations: 1',
    ]);
    expect(await dialog.getByRole('button', { name: 'Choose another file' }).count()).toBe(1);
    await confirm.click();
    await dialog.waitFor({ state: 'detached' });
    await eventually(async () => expect(await app.getByRole('status').innerText()).toBe('Inventory choices imported.'));
    // "Rack 1" is already saved as "rack 1": the saved spelling stays and nothing is added.
    expect(await stored(host)).toEqual({ locations: ['Yard', 'rack 1'], materials: [], grades: [], profiles: [] });

    expect(read_choices_file('template.xlsx', new Uint8Array(await readFile(template)))).toEqual({
      locations: ['Rack 1', 'Sheet store'],
      materials: ['steel', 'Aluminium'],
      grades: ['S275', '6061'],
      profiles: ['ISMB 300', 'channel'],
    });
    const saves = (await host.calls()).filter((call) => call.cmd === 'dialog.save').map((call) => call.args);
    expect(saves).toEqual([{ defaultPath: 'inventory-choices-sample.xlsx', filters: [{ name: 'File', extensions: ['xlsx'] }] }]);
  });
});
