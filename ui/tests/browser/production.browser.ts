import { rmSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe } from 'vitest';
import { HOST_AVAILABLE, eventually, expect, test } from './harness/fixtures';
import {
  DriverSession,
  approve_with,
  finished_run,
  bar_lot,
  linear_input,
  linear_settings,
  new_data_home,
  sheet_input,
  sheet_lot,
  sheet_settings,
  with_seeded_host,
} from './harness/plans';
import type { TestHost } from './harness/testhost';

// Two customers, two projects and three jobs; a bar plan of the job inside Acme's project
// and a sheet plan of Acme's standalone job, both approved. Roof job has no production.
const ID = {
  acme: '00000000-0000-4000-8000-000000000001',
  borealis: '00000000-0000-4000-8000-000000000002',
  harbour: '00000000-0000-4000-8000-000000000003',
  mill: '00000000-0000-4000-8000-000000000004',
  frame: '00000000-0000-4000-8000-000000000005',
  gate: '00000000-0000-4000-8000-000000000006',
  roof: '00000000-0000-4000-8000-000000000007',
};

let seededHome = '';

function seed(): string {
  const home = new_data_home('production-seed');
  const session = new DriverSession(home)
    .entity(ID.acme, 'customer', 'Acme')
    .entity(ID.borealis, 'customer', 'Borealis')
    .entity(ID.harbour, 'project', 'Harbour', null, ID.acme)
    .entity(ID.mill, 'project', 'Mill', null, ID.borealis)
    .entity(ID.frame, 'job', 'Frame job', ID.harbour)
    .entity(ID.gate, 'job', 'Gate job', null, ID.acme)
    .entity(ID.roof, 'job', 'Roof job', ID.mill)
    .request({ type: 'create_task', jobId: ID.frame, name: 'Frame bars', kind: '1d', settings: linear_settings() })
    .request({ type: 'create_task', jobId: ID.gate, name: 'Gate plates', kind: '2d', settings: sheet_settings() })
    .request(bar_lot('Bar stock', 5))
    .request(sheet_lot('Plate stock', 3, 1000, 500));
  const answers = session.run() as { id: string }[];
  const barTask = answers[7]!.id;
  const sheetTask = answers[8]!.id;
  const barLot = answers[9]!.id;
  const sheetLot = answers[10]!.id;
  const barRun = finished_run(
    home,
    barTask,
    linear_input([{ id: 'bar', label: 'Bar 6 m', length: 6000 }], [{ id: 'post', label: 'Post', length: 2500, quantity: 4 }]),
  );
  const sheetRun = finished_run(
    home,
    sheetTask,
    sheet_input([{ id: 'plate', name: 'Plate 1000', w: 1000, h: 500 }], [{ id: 'lid', name: 'Lid', w: 400, h: 400, quantity: 2 }]),
  );
  approve_with(home, barRun.id, '1d', barLot);
  approve_with(home, sheetRun.id, '2d', sheetLot);
  return home;
}

beforeAll(() => {
  if (HOST_AVAILABLE) seededHome = seed();
}, 60000);

afterAll(() => {
  if (seededHome) rmSync(seededHome, { recursive: true, force: true });
});

async function open_production(host: TestHost, page: Page) {
  await page.goto(host.page());
  await page.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: 'Production', exact: true }).click();
  await page.getByRole('heading', { name: 'Production', level: 1 }).waitFor();
  await page.locator('.production-table').waitFor();
}

const rows = (page: Page) => page.locator('.production-table tbody tr');
const option_texts = (page: Page, label: string) =>
  page.getByRole('group', { name: 'Production filters' }).getByLabel(label).locator('option').allInnerTexts();

function row_of(page: Page, text: string) {
  return rows(page).filter({ hasText: text }).first();
}

describe.skipIf(!HOST_AVAILABLE)('production page', () => {
  test('customer and project narrow the later choices and the list', async ({ page }) => {
    await with_seeded_host(seededHome, async (host) => {
      await open_production(host, page);
      // Newest approval first: the sheet plan was approved after the bar plan.
      await eventually(async () => expect(await rows(page).count()).toBe(3));
      expect(await rows(page).first().innerText()).toContain('Gate plates');
      const filters = page.getByRole('group', { name: 'Production filters' });
      expect(await option_texts(page, 'Job')).toEqual(['All jobs', 'Frame job · Harbour', 'Gate job · Standalone', 'Roof job · Mill']);

      await filters.getByLabel('Customer').selectOption({ label: 'Acme' });
      await eventually(async () => expect(await option_texts(page, 'Project')).toEqual(['All projects', 'Harbour']));
      expect(await option_texts(page, 'Job')).toEqual(['All jobs', 'Frame job · Harbour', 'Gate job · Standalone']);
      await filters.getByLabel('Project').selectOption({ label: 'Harbour' });
      await eventually(async () => expect(await option_texts(page, 'Job')).toEqual(['All jobs', 'Frame job · Harbour']));
      await eventually(async () => expect(await rows(page).count()).toBe(2));
      expect(await rows(page).first().innerText()).toContain('Harbour');

      await filters.getByLabel('Customer').selectOption({ label: 'Borealis' });
      await page.getByRole('heading', { name: 'No matching production' }).waitFor();
      expect(await filters.getByLabel('Project').inputValue()).toBe('');
      await filters.getByRole('button', { name: 'Clear filters' }).click();
      await eventually(async () => expect(await rows(page).count()).toBe(3));
      expect(await filters.getByRole('button', { name: 'Clear filters' }).isDisabled()).toBe(true);

      const sent = (await host.requests('production')).map(({ customerId, projectId, jobId, limit, offset }) => ({
        customerId,
        projectId,
        jobId,
        limit,
        offset,
      }));
      expect(sent).toEqual([
        { customerId: undefined, projectId: undefined, jobId: undefined, limit: 40, offset: 0 },
        { customerId: ID.acme, projectId: undefined, jobId: undefined, limit: 40, offset: 0 },
        { customerId: ID.acme, projectId: ID.harbour, jobId: undefined, limit: 40, offset: 0 },
        { customerId: ID.borealis, projectId: undefined, jobId: undefined, limit: 40, offset: 0 },
        { customerId: undefined, projectId: undefined, jobId: undefined, limit: 40, offset: 0 },
      ]);
    });
  });

  test('a refused recording is sent again with the same operation id, and succeeds without remnants', async ({ page }) => {
    await with_seeded_host(seededHome, async (host) => {
      await open_production(host, page);
      const bar = row_of(page, 'Frame bars');
      await bar.getByRole('button', { name: 'Record cutting' }).click();
      const dialog = page.getByRole('dialog', { name: 'Record completed cutting' });
      const submit = dialog.getByRole('button', { name: 'Record cutting & update stock' });
      expect(await submit.isDisabled()).toBe(true);
      await dialog.getByLabel('This stock piece has been cut, and any listed remnants were measured and retained.').check();
      await host.refuse({ cmd: 'command', type: 'record_cut' }, 'Database lock unavailable');
      await submit.click();
      await dialog.getByRole('alert').filter({ hasText: 'Error: Database lock unavailable' }).waitFor();
      await submit.click();
      await dialog.waitFor({ state: 'detached' });
      await page.getByText('Cutting recorded. No remnants were saved for this stock piece.').waitFor();

      const sent = await host.requests('record_cut');
      expect(sent).toHaveLength(2);
      expect(sent[1]).toEqual(sent[0]);
      expect(sent[0]!.remnants).toEqual([]);
      expect(sent[0]!.operationId).toMatch(/^[0-9a-f-]{36}$/);
      await eventually(async () => {
        const cut = rows(page).filter({ hasText: 'Frame bars' }).filter({ has: page.locator('.status-cut') });
        expect(await cut.count()).toBe(1);
        expect(await cut.locator('td:nth-child(9)').innerText()).toMatch(/^\w{3} \d{2}, \d{4}\n\d{1,2}:\d{2} [AP]M$/);
      });
    });
  });

  test('remnants go out in millimetres: a bar remnant without width, a sheet remnant with both sides', async ({ page }) => {
    await with_seeded_host(seededHome, async (host) => {
      await open_production(host, page);
      await row_of(page, 'Frame bars').getByRole('button', { name: 'Record cutting' }).click();
      let dialog = page.getByRole('dialog', { name: 'Record completed cutting' });
      await dialog.getByRole('button', { name: 'Add measured remnant' }).click();
      const first = dialog.getByRole('group', { name: 'Remnant 1' });
      expect(await first.getByLabel('Name').inputValue()).toBe('Bar stock offcut');
      expect(await first.getByLabel('Length (mm)').inputValue()).toBe('');
      expect(await first.getByLabel('Height (mm)').count()).toBe(0);
      await first.getByLabel('Length (mm)').fill('480');
      await dialog.getByLabel(/has been cut/).check();
      await dialog.getByRole('button', { name: 'Record cutting & update stock' }).click();
      await dialog.waitFor({ state: 'detached' });
      await page.getByText('1 new remnant saved. 1 total for this stock piece.', { exact: false }).waitFor();
      expect((await host.requests('record_cut'))[0]!.remnants).toEqual([
        { name: 'Bar stock offcut', length: 480, width: null, geometry: null, location: 'Remnant store' },
      ]);

      // The cut bar takes later remnants, once one is listed and the box is ticked.
      await eventually(async () => expect(await row_of(page, '1 saved').count()).toBe(1));
      await row_of(page, '1 saved').getByRole('button', { name: 'Add remnants' }).click();
      dialog = page.getByRole('dialog', { name: 'Add retained remnants' });
      await dialog.getByText('1 remnant is already saved for this piece. Add only newly measured remnants.').waitFor();
      const save = dialog.getByRole('button', { name: 'Save new remnants' });
      await dialog.getByLabel(/has been cut/).check();
      expect(await save.isDisabled()).toBe(true);
      await dialog.getByRole('button', { name: 'Add measured remnant' }).click();
      expect(await save.isDisabled()).toBe(false);
      await dialog.getByRole('button', { name: 'Remove remnant 1' }).click();
      expect(await save.isDisabled()).toBe(true);
      await dialog.getByRole('button', { name: 'Back' }).click();

      await row_of(page, 'Gate plates').getByRole('button', { name: 'Record cutting' }).click();
      dialog = page.getByRole('dialog', { name: 'Record completed cutting' });
      await dialog.getByRole('button', { name: 'Add measured remnant' }).click();
      const plate = dialog.getByRole('group', { name: 'Remnant 1' });
      await plate.getByLabel('Width (mm)').fill('300');
      await plate.getByLabel('Height (mm)').fill('150');
      await plate.getByLabel('Location').fill('Offcut rack');
      await dialog.getByLabel(/has been cut/).check();
      await dialog.getByRole('button', { name: 'Record cutting & update stock' }).click();
      await dialog.waitFor({ state: 'detached' });
      expect((await host.requests('record_cut'))[1]!.remnants).toEqual([
        { name: 'Plate stock offcut', length: 300, width: 150, geometry: null, location: 'Offcut rack' },
      ]);

      await row_of(page, 'Gate plates').getByRole('button', { name: '1 saved' }).click();
      const saved = page.getByRole('dialog', { name: 'Saved remnants: Gate plates' });
      await saved.getByText('300 mm x 150 mm').waitFor();
      await saved.getByText('1 available').waitFor();
    });
  });

  test('the cutting plan of a bar and of a sheet opens read only', async ({ page }) => {
    await with_seeded_host(seededHome, async (host) => {
      await open_production(host, page);
      await row_of(page, 'Frame bars').getByRole('button', { name: 'View cutting plan' }).click();
      const barPlan = page.getByRole('dialog', { name: 'Cutting plan: Frame bars' });
      await barPlan.getByRole('group', { name: 'Bar layout of Bar 6 m' }).waitFor();
      await barPlan.getByText('Required cuts').waitFor();
      await barPlan.getByRole('button', { name: 'Close', exact: true }).click();

      await row_of(page, 'Gate plates').getByRole('button', { name: 'View cutting plan' }).click();
      const sheetPlan = page.getByRole('dialog', { name: 'Cutting plan: Gate plates' });
      await sheetPlan.getByText('Layout geometry valid').waitFor();
      // With no part picked there is nothing to inspect: no inspector, not even an empty box,
      // and picking one shows it without resizing the drawing.
      const inspector = sheetPlan.getByRole('complementary', { name: 'Placement inspector' });
      expect(await inspector.count()).toBe(0);
      expect(await sheetPlan.locator('.sheet-body > :not(svg)').evaluateAll((nodes) => nodes.map((node) => [node.childElementCount, getComputedStyle(node).borderTopWidth]))).toEqual([[0, '0px']]);
      const canvas = sheetPlan.locator('svg.sheet-canvas');
      const size = (await canvas.boundingBox())!;
      await sheetPlan.locator('.placement').first().click();
      await sheetPlan.getByText('Placement details').waitFor();
      expect(await inspector.count()).toBe(1);
      expect((await canvas.boundingBox())!.width).toBeCloseTo(size.width, 1);
      expect(await sheetPlan.getByLabel('X (mm)').isDisabled()).toBe(true);
      expect(await sheetPlan.getByRole('button', { name: 'Apply & re-nest' }).count()).toBe(0);
    });
  });
});
