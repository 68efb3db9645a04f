import { existsSync } from 'node:fs';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe } from 'vitest';
import { temporary_folder } from './harness/files';
import { HOST_AVAILABLE, eventually, expect, test } from './harness/fixtures';
import { save_entity, type EntityRecord } from './harness/seed';
import type { TestHost } from './harness/testhost';

async function open_section(page: Page, label: string) {
  await page.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: label, exact: true }).click();
}

function card(page: Page, name: string) {
  return page.locator('.entity-card').filter({ has: page.locator('.entity-name', { hasText: new RegExp(`^${name}$`) }) });
}

async function card_names(page: Page): Promise<string[]> {
  return page.locator('.entity-card .entity-name').allInnerTexts();
}

async function seed_customers(host: TestHost, names: string[]): Promise<EntityRecord[]> {
  const saved: EntityRecord[] = [];
  for (const name of names) saved.push(await save_entity(host, { kind: 'customer', name }));
  return saved;
}

describe.skipIf(!HOST_AVAILABLE)('record lists', () => {
  test('search asks once per keystroke from the first page; a late reply for older text is dropped', async ({ host, app }) => {
    const numbered = Array.from({ length: 26 }, (_, index) => `Crane ${String(index + 1).padStart(2, '0')}`);
    await seed_customers(host, [...numbered, 'Frame shop', 'Fabrication AS']);
    await open_section(app, 'Customers');
    await eventually(async () => expect(await app.locator('.pager-text').innerText()).toBe('1–24 of 28'));
    await app.getByRole('button', { name: 'Next page' }).click();
    await eventually(async () => expect(await app.locator('.pager-text').innerText()).toBe('25–28 of 28'));

    const before = (await host.requests('entities')).length;
    await host.hold({ cmd: 'command', type: 'entities' });
    const search = app.getByRole('searchbox', { name: 'Search customers…' });
    await search.pressSequentially('F');
    await eventually(async () => expect((await host.state()).held).toBe(1));
    await search.pressSequentially('r');
    await eventually(async () => expect(await card_names(app)).toEqual(['Frame shop']));
    expect(await host.release()).toEqual({ released: 1 });
    // The held "F" reply (two matches) arrives last and must not replace the "Fr" list.
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(await card_names(app)).toEqual(['Frame shop']);
    expect(await app.locator('.toolbar-total').innerText()).toBe('1 customers');
    expect((await host.requests('entities')).slice(before)).toEqual([
      { type: 'entities', kind: 'customer', query: 'F', offset: 0, limit: 24 },
      { type: 'entities', kind: 'customer', query: 'Fr', offset: 0, limit: 24 },
    ]);
  });

  test('deleting the only card on page 3 lands on page 2 with its status line', async ({ host, app }) => {
    const customers = await seed_customers(
      host,
      Array.from({ length: 49 }, (_, index) => `Customer ${index + 1}`),
    );
    await open_section(app, 'Customers');
    await app.getByRole('button', { name: 'Next page' }).click();
    await eventually(async () => expect(await app.locator('.pager-text').innerText()).toBe('25–48 of 49'));
    await app.getByRole('button', { name: 'Next page' }).click();
    // Newest first, so the oldest customer is alone on page 3.
    await eventually(async () => expect(await card_names(app)).toEqual(['Customer 1']));

    await app.getByRole('button', { name: 'Delete Customer 1' }).click();
    const dialog = app.getByRole('dialog', { name: 'Delete Customer 1?' });
    expect(await dialog.locator('.dialog-text').allInnerTexts()).toEqual([
      'This removes the customer and their contact details. This cannot be undone.',
      'Linked projects and jobs will be kept with no customer assigned.',
    ]);
    await dialog.getByRole('button', { name: 'Delete customer' }).click();
    await eventually(async () => expect(await app.locator('.pager-text').innerText()).toBe('25–48 of 48'));
    expect(await app.getByRole('status').filter({ hasText: 'Deleted' }).innerText()).toBe('Deleted Customer 1.');
    expect(await dialog.count()).toBe(0);
    expect(await host.requests('delete_customer')).toEqual([{ type: 'delete_customer', customerId: customers[0]!.id }]);
    expect((await host.requests('entities')).at(-1)).toMatchObject({ offset: 24 });
  });

  test('24 job cards resolve their customer and project with one lookup per record', async ({ host, app }) => {
    const [nordic, fjord] = await seed_customers(host, ['Nordic Steel', 'Fjord Build']);
    const hall = await host.request<EntityRecord>({
      type: 'save_entity',
      entity: { id: '', kind: 'project', name: 'Hall', parentId: null, customerId: nordic!.id, data: {}, updatedAt: '' },
    });
    const stairs = await save_entity(host, { kind: 'project', name: 'Stairs' });
    for (let index = 0; index < 24; index += 1) {
      const parentId = [hall.id, stairs.id, null][index % 3]!;
      // A job inside a project still carries a customer of its own; the project's one shows.
      await save_entity(host, { kind: 'job', name: `Job ${index}`, parentId, customerId: fjord!.id });
    }
    await open_section(app, 'Jobs');
    await eventually(async () => expect(await app.locator('.entity-card').count()).toBe(24));
    await eventually(async () =>
      expect((await app.locator('.entity-line').allInnerTexts()).filter((text) => text.includes('Loading'))).toEqual([]),
    );
    const line = (name: string) => card(app, name).locator('.entity-line').innerText();
    expect(await line('Job 0')).toBe('Customer: Nordic Steel · Project: Hall');
    expect(await line('Job 1')).toBe('Customer: No customer assigned · Project: Stairs');
    expect(await line('Job 2')).toBe('Customer: Fjord Build · Project: Standalone');
    const asked = (await host.requests('entity')).map((request) => request.entityId);
    expect([...asked].sort()).toEqual([hall.id, stairs.id, nordic!.id, fjord!.id].sort());
  });

  test('project cards count their completed jobs, or read Unavailable', async ({ host, app }) => {
    const done = await save_entity(host, { kind: 'project', name: 'Done half' });
    for (const [name, finished] of [['Posts', true], ['Rails', false], ['Gates', false]] as const) {
      await host.request({
        type: 'save_entity',
        entity: {
          id: '',
          kind: 'job',
          name,
          parentId: done.id,
          customerId: null,
          data: finished ? { productionStatus: 'completed' } : {},
          updatedAt: '',
        },
      });
    }
    await save_entity(host, { kind: 'project', name: 'Refused' });
    // The list itself comes first, then one job count per card, newest card first.
    await host.refuse({ cmd: 'command', type: 'entities', skip: 1 }, 'Database lock unavailable');
    await open_section(app, 'Projects');
    const progress = (name: string) => app.locator('.entity-card', { hasText: name }).locator('.entity-line').nth(1).innerText();
    await eventually(async () => expect(await progress('Done half')).toBe('Jobs: 1 of 3 completed'));
    expect(await progress('Refused')).toBe('Jobs: Unavailable');
    expect(await app.locator('.error-banner').count()).toBe(0);
  });

  test('an empty list invites the first record; a search without matches says so', async ({ app }) => {
    await open_section(app, 'Customers');
    await app.getByText('Your first customer starts here').waitFor();
    expect(await app.getByText('Add a customer to connect their projects and contact details.').isVisible()).toBe(true);
    await app.getByRole('searchbox', { name: 'Search customers…' }).fill('zz');
    await app.getByText('No matches yet').waitFor();
    expect(await app.getByText('Try another name.').isVisible()).toBe(true);
    await app.getByRole('searchbox', { name: 'Search customers…' }).fill('');
    await app.getByRole('button', { name: 'Create customer' }).click();
    expect(await app.getByRole('dialog', { name: 'New customer' }).isVisible()).toBe(true);
  });

  test('a refused list shows in a banner that can be dismissed', async ({ host, app }) => {
    await host.refuse({ cmd: 'command', type: 'entities' }, 'Database lock unavailable');
    await open_section(app, 'Projects');
    const banner = app.locator('.list-page .error-banner');
    await banner.waitFor();
    expect(await banner.innerText()).toBe('Error: Database lock unavailable');
    // No list came, so no total is claimed.
    expect(await app.locator('.toolbar-total').count()).toBe(0);
    await banner.getByRole('button', { name: 'Dismiss error' }).click();
    expect(await banner.count()).toBe(0);
  });
});

describe.skipIf(!HOST_AVAILABLE)('entity editor', () => {
  test('a customer is created with its contact details; a blank name cannot be saved', async ({ host, app }) => {
    await open_section(app, 'Customers');
    await app.getByRole('button', { name: 'New customer' }).click();
    const dialog = app.getByRole('dialog', { name: 'New customer' });
    const name = dialog.getByRole('textbox', { name: 'Customer name' });
    expect(await name.evaluate((element) => element === document.activeElement)).toBe(true);
    expect(await name.getAttribute('placeholder')).toBe('Company or customer name');
    const create = dialog.getByRole('button', { name: 'Create customer' });
    await name.fill('   ');
    expect(await create.isDisabled()).toBe(true);
    await name.fill('  Nordic Steel ');
    await dialog.getByRole('textbox', { name: 'Email' }).fill('buy@nordic.no');
    await dialog.getByRole('textbox', { name: 'Phone' }).fill('+47 22 00 00 00');
    await dialog.getByRole('textbox', { name: 'Notes' }).fill('Invoice monthly');
    await create.click();
    await eventually(async () => expect(await card_names(app)).toEqual(['Nordic Steel']));
    expect(await dialog.count()).toBe(0);
    expect(await app.locator('.entity-detail').innerText()).toBe('Invoice monthly');
    expect((await host.requests('save_entity'))[0]).toEqual({
      type: 'save_entity',
      entity: {
        id: '',
        kind: 'customer',
        name: 'Nordic Steel',
        parentId: null,
        customerId: null,
        data: { notes: 'Invoice monthly', email: 'buy@nordic.no', phone: '+47 22 00 00 00' },
        updatedAt: '',
      },
    });
  });

  test('a refused save stays in the dialog with its fields', async ({ host, app }) => {
    await host.refuse({ cmd: 'command', type: 'save_entity' }, 'Select a customer record.');
    await open_section(app, 'Projects');
    await app.getByRole('button', { name: 'New project' }).click();
    const dialog = app.getByRole('dialog', { name: 'New project' });
    await dialog.getByRole('textbox', { name: 'Project name' }).fill('Hall');
    await dialog.getByRole('button', { name: 'Create project' }).click();
    await eventually(async () => expect(await dialog.locator('.error-banner').innerText()).toBe('Error: Select a customer record.'));
    expect(await dialog.getByRole('textbox', { name: 'Project name' }).inputValue()).toBe('Hall');
    expect(await dialog.getByRole('button', { name: 'Create project' }).isEnabled()).toBe(true);
  });

  test('a job in a project shows the project’s customer and saves none of its own', async ({ host, app }) => {
    const [nordic, fjord] = await seed_customers(host, ['Nordic Steel', 'Fjord Build']);
    const hall = await save_entity(host, { kind: 'project', name: 'Hall', customerId: nordic!.id });
    const job = await host.request<EntityRecord>({
      type: 'save_entity',
      entity: {
        id: '',
        kind: 'job',
        name: 'Posts',
        parentId: hall.id,
        customerId: fjord!.id,
        data: { notes: '', email: '', phone: '', productionStatus: 'completed' },
        updatedAt: '',
      },
    });
    await open_section(app, 'Jobs');
    await app.getByRole('button', { name: 'Edit Posts' }).click();
    const dialog = app.getByRole('dialog', { name: 'Edit job' });
    await eventually(async () => expect(await dialog.locator('.readonly-value').innerText()).toBe('Nordic Steel — from project'));
    expect(await dialog.getByRole('combobox', { name: 'Project' }).inputValue()).toBe(hall.id);
    expect(await dialog.getByRole('combobox', { name: 'Customer (optional)' }).count()).toBe(0);
    await dialog.getByRole('button', { name: 'Save changes' }).click();
    // Saving a job opens it.
    await eventually(async () => expect(await app.locator('.job-page h1').innerText()).toBe('Posts'));
    const sent = (await host.requests('save_entity'))[0]!.entity as EntityRecord;
    expect(sent).toMatchObject({ id: job.id, parentId: hall.id, customerId: null });
    expect(sent.data).toEqual({ notes: '', email: '', phone: '', productionStatus: 'completed' });

    // Made standalone, the job gets a customer choice of its own.
    await app.getByRole('button', { name: '← All jobs' }).click();
    await app.getByRole('button', { name: 'Edit Posts' }).click();
    await dialog.getByRole('combobox', { name: 'Project' }).selectOption({ label: 'Standalone job' });
    const customer = dialog.getByRole('combobox', { name: 'Customer (optional)' });
    expect(await customer.locator('option').allInnerTexts()).toEqual(['No customer assigned', 'Fjord Build', 'Nordic Steel']);
  });

  test('a project that cannot be read leaves the job’s customer Unavailable with its own banner', async ({ host, app }) => {
    const hall = await save_entity(host, { kind: 'project', name: 'Hall' });
    await save_entity(host, { kind: 'job', name: 'Posts', parentId: hall.id });
    await open_section(app, 'Jobs');
    await eventually(async () => expect(await card(app, 'Posts').locator('.entity-line').innerText()).toContain('Project: Hall'));
    await host.refuse({ cmd: 'command', type: 'entity' }, 'Database lock unavailable');
    await app.getByRole('button', { name: 'Edit Posts' }).click();
    const dialog = app.getByRole('dialog', { name: 'Edit job' });
    await eventually(async () => expect(await dialog.locator('.readonly-value').innerText()).toBe('Unavailable — from project'));
    expect(await dialog.locator('.error-banner').allInnerTexts()).toEqual([
      'Could not load project customer: Error: Database lock unavailable',
    ]);
    // The project list itself still came, so the choice names the project.
    expect(await dialog.getByRole('combobox', { name: 'Project' }).locator('option:checked').innerText()).toBe('Hall');
  });

  test('a new job made in a project workspace belongs to it and opens its job page', async ({ host, app }) => {
    const [nordic] = await seed_customers(host, ['Nordic Steel']);
    const hall = await save_entity(host, { kind: 'project', name: 'Hall', customerId: nordic!.id });
    await open_section(app, 'Projects');
    await app.locator('.entity-card', { hasText: 'Hall' }).locator('.entity-main').click();
    const head = app.locator('.page-head');
    await eventually(async () => expect(await head.locator('.lead').allInnerTexts()).toEqual([
      'Customer: Nordic Steel',
      'Organize this project into separate or mixed cutting jobs.',
    ]));
    expect(await head.locator('.eyebrow').innerText()).toBe('PROJECT WORKSPACE');
    await app.getByRole('button', { name: 'New job' }).click();
    const dialog = app.getByRole('dialog', { name: 'New job' });
    expect(await dialog.getByRole('combobox', { name: 'Project' }).inputValue()).toBe(hall.id);
    await dialog.getByRole('textbox', { name: 'Job name' }).fill('Frame A');
    await dialog.getByRole('button', { name: 'Create job' }).click();
    await eventually(async () => expect(await app.locator('.job-page h1').innerText()).toBe('Frame A'));
    expect((await host.requests('save_entity'))[0]!.entity).toMatchObject({ parentId: hall.id, customerId: null });
    await app.getByText('Customer: Nordic Steel').waitFor();
  });

  test('deleting the project of a workspace returns to the projects list, keeping its jobs', async ({ host, app }) => {
    const hall = await save_entity(host, { kind: 'project', name: 'Hall' });
    await save_entity(host, { kind: 'job', name: 'Posts', parentId: hall.id });
    await open_section(app, 'Projects');
    await app.locator('.entity-card', { hasText: 'Hall' }).locator('.entity-main').click();
    await eventually(async () => expect(await card_names(app)).toEqual(['Posts']));
    await app.getByRole('button', { name: 'Delete project' }).click();
    await app.getByRole('dialog', { name: 'Delete Hall?' }).getByRole('button', { name: 'Delete project' }).click();
    await app.getByText('Your first project starts here').waitFor();
    expect(await app.locator('.page-head h1').innerText()).toBe('Projects');
    expect(await host.requests('delete_project')).toEqual([{ type: 'delete_project', projectId: hall.id }]);
  });
});

describe.skipIf(!HOST_AVAILABLE)('portable project files', () => {
  const folder = temporary_folder('trevamorix-portable');

  test('a project exported and imported again comes back as a copy marked imported', async ({ host, app }) => {
    const project = await save_entity(host, { kind: 'project', name: 'Hall/North' });
    await save_entity(host, { kind: 'job', name: 'Posts', parentId: project.id });
    const file = path.join(folder(), 'hall.trevamorix');
    await open_section(app, 'Projects');

    await host.dialogs({ save: [null] });
    await app.getByRole('button', { name: 'Export Hall/North' }).click();
    await eventually(async () => expect((await host.calls()).filter((call) => call.cmd === 'dialog.save')).toHaveLength(1));

    await host.dialogs({ save: [file] });
    await app.getByRole('button', { name: 'Export Hall/North' }).click();
    await eventually(async () => expect(await host.requests('export_portable')).toHaveLength(1));
    const saves = (await host.calls()).filter((call) => call.cmd === 'dialog.save');
    // The slash would make the proposal a folder path; it is replaced like other proposed names.
    expect(saves.map((call) => call.args.defaultPath)).toEqual(['Hall-North.trevamorix', 'Hall-North.trevamorix']);
    expect(saves[0]!.args.filters).toEqual([{ name: 'File', extensions: ['trevamorix'] }]);
    expect(await host.requests('export_portable')).toEqual([{ type: 'export_portable', entityId: project.id, path: file }]);
    await eventually(() => expect(existsSync(file)).toBe(true));

    await host.dialogs({ open: [file] });
    await app.getByRole('button', { name: 'Import project' }).click();
    await eventually(async () => expect(await card_names(app)).toEqual(['Hall/North (imported)', 'Hall/North']));
    const opens = (await host.calls()).filter((call) => call.cmd === 'dialog.open');
    expect(opens[0]!.args).toMatchObject({ multiple: false, filters: [{ name: 'Supported files', extensions: ['trevamorix', 'json'] }] });
    expect(await app.locator('.error-banner').count()).toBe(0);
  });

  test('a cancelled import sends nothing; a refused one shows in the banner', async ({ host, app }) => {
    await open_section(app, 'Jobs');
    await host.dialogs({ open: [null, '/nowhere/missing.trevamorix'] });
    await app.getByRole('button', { name: 'Import project' }).click();
    await eventually(async () => expect((await host.calls()).filter((call) => call.cmd === 'dialog.open')).toHaveLength(1));
    expect(await host.requests('import_portable')).toEqual([]);
    await app.getByRole('button', { name: 'Import project' }).click();
    const banner = app.locator('.list-page .error-banner');
    await banner.waitFor();
    expect(await banner.innerText()).toMatch(/^Error: /);
    expect(await host.requests('import_portable')).toEqual([{ type: 'import_portable', path: '/nowhere/missing.trevamorix' }]);
  });
});
