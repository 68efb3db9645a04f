import { readFileSync } from 'node:fs';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe } from 'vitest';
import { HOST_AVAILABLE, eventually, expect, test } from './harness/fixtures';
import { temporary_folder } from './harness/files';
import { completed_run, create_linear_task, type RunRecord } from './harness/runs';
import { save_entity, type EntityRecord } from './harness/seed';
import type { TestHost } from './harness/testhost';

interface Planned {
  job: EntityRecord;
  run: RunRecord;
}

/** A job "Frame A" whose one linear task has a finished run needing one bar to buy. */
async function planned_job(host: TestHost, page: Page): Promise<Planned> {
  const job = await save_entity(host, { kind: 'job', name: 'Frame A' });
  const task = await create_linear_task(host, job.id, 'Posts');
  await page.goto(host.page());
  await page.locator('.app').waitFor();
  return { job, run: await completed_run(host, page, task.id) };
}

function save_plan(host: TestHost, planned: Planned, name: string) {
  return host.request<{ id: string }>({
    type: 'save_material_plan',
    jobId: planned.job.id,
    name,
    expectedRunIds: [planned.run.id],
  });
}

async function open_planning(page: Page) {
  await page.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: 'Jobs', exact: true }).click();
  await page.locator('.entity-card', { hasText: 'Frame A' }).locator('.entity-main').click();
  await page.getByRole('group', { name: 'Job view' }).getByRole('button', { name: 'Material planning' }).click();
}

describe.skipIf(!HOST_AVAILABLE)('material requirements panel', () => {
  const folder = temporary_folder('trevamorix-plan');

  test('a job’s figures are saved as a plan and exported under a file name fit for the disk', async ({ host, page }) => {
    const planned = await planned_job(host, page);
    await open_planning(page);
    const panel = page.getByRole('region', { name: 'Material requirements' });
    await eventually(async () => expect(await panel.locator('.figure-value').allInnerTexts()).toEqual(['1', '12.50', '0']));
    expect(await panel.locator('.figure-label').nth(1).innerText()).toBe('Estimated purchase cost');
    expect(await panel.locator('.requirement-lines tbody td').allInnerTexts()).toEqual([
      'Bar 6 m\nsteel · 6000 mm\nPosts',
      '1',
      '0',
      '0',
      '1',
      '12.50',
    ]);
    const name = panel.getByRole('textbox', { name: 'Material plan name' });
    expect(await name.inputValue()).toBe('Frame A materials');
    await panel.getByText('Saved plans will appear here. Planning does not require inventory or production approval.').waitFor();

    await name.fill('   ');
    expect(await panel.getByRole('button', { name: 'Save material plan' }).isDisabled()).toBe(true);
    await name.fill('A/B 12');
    await panel.getByRole('button', { name: 'Save material plan' }).click();
    await panel
      .getByText('Material plan saved. You can finish planning here, or approve the cutting plan when ready for production.')
      .waitFor();
    expect(await panel.getByRole('heading', { level: 2 }).innerText()).toBe('A/B 12');
    expect(await panel.getByRole('button', { name: 'Save material plan' }).count()).toBe(0);
    expect(await panel.locator('.plan-button .plan-name').allInnerTexts()).toEqual(['A/B 12']);
    expect(await panel.locator('.plan-button').getAttribute('aria-current')).toBe('true');
    expect((await host.requests('save_material_plan'))[0]).toEqual({
      type: 'save_material_plan',
      jobId: planned.job.id,
      name: 'A/B 12',
      expectedRunIds: [planned.run.id],
    });

    const file = path.join(folder(), 'list.csv');
    await host.dialogs({ save: [file] });
    await panel.getByRole('button', { name: 'Export purchase list' }).click();
    // The call journal lists a request when it arrives, so the file itself is waited for.
    const csv = await eventually(() => readFileSync(file, 'utf8'), 20000);
    const save = (await host.calls()).find((call) => call.cmd === 'dialog.save')!;
    expect(save.args.defaultPath).toBe('A-B-12-purchase-list.csv');
    expect(csv.startsWith('\uFEFF"Material plan","A/B 12"\r\n"Job","Frame A"')).toBe(true);
    expect(csv).toContain('"Availability","Historical snapshot; refresh current requirements before purchasing"');
  });

  test('Current requirements closes an open plan and shows fresh figures', async ({ host, page }) => {
    const planned = await planned_job(host, page);
    await save_plan(host, planned, 'Week 10');
    await open_planning(page);
    const panel = page.getByRole('region', { name: 'Material requirements' });
    await panel.getByRole('button', { name: /Week 10/ }).click();
    await eventually(async () => expect(await panel.getByRole('heading', { level: 2 }).innerText()).toBe('Week 10'));
    expect(await panel.locator('.panel-head p').innerText()).toMatch(/^Saved snapshot · /);
    expect(await panel.locator('.snapshot-note').innerText()).toBe(
      'This snapshot records availability at the time it was saved. Refresh current requirements before buying or reserving stock.',
    );
    const before = (await host.requests('material_requirements')).length;
    await panel.getByRole('button', { name: 'Current requirements' }).click();
    await eventually(async () => expect(await panel.getByRole('heading', { level: 2 }).innerText()).toBe('Material requirements'));
    expect(await host.requests('material_requirements')).toHaveLength(before + 1);
    expect(await panel.getByRole('button', { name: 'Refresh availability' }).isEnabled()).toBe(true);

    // Without an open plan the list is built from figures read afresh, under the typed name.
    const file = path.join(folder(), 'current.csv');
    await host.dialogs({ save: [file] });
    await panel.getByRole('button', { name: 'Export purchase list' }).click();
    const csv = await eventually(() => readFileSync(file, 'utf8'), 20000);
    expect(await host.requests('material_requirements')).toHaveLength(before + 2);
    const save = (await host.calls()).filter((call) => call.cmd === 'dialog.save').at(-1)!;
    expect(save.args.defaultPath).toBe('Frame-A-materials-purchase-list.csv');
    expect(csv.startsWith('\uFEFF"Material plan","Frame A materials"')).toBe(true);
    expect(csv).toContain('"Availability","Estimate only; stock is not reserved"');
  });

  test('eleven saved plans show ten and a pager; a save returns to the first page', async ({ host, page }) => {
    const planned = await planned_job(host, page);
    for (let index = 1; index <= 11; index += 1) await save_plan(host, planned, `Plan ${index}`);
    await open_planning(page);
    const panel = page.getByRole('region', { name: 'Material requirements' });
    const plans = panel.locator('.plan-button');
    await eventually(async () => expect(await plans.count()).toBe(10));
    const pager = panel.locator('.saved-plans .pager-text');
    expect(await pager.innerText()).toBe('1–10 of 11');
    await panel.getByRole('button', { name: 'Next page' }).click();
    await eventually(async () => expect(await plans.count()).toBe(1));
    expect(await pager.innerText()).toBe('11–11 of 11');

    await panel.getByRole('button', { name: 'Save material plan' }).click();
    await eventually(async () => expect(await pager.innerText()).toBe('1–10 of 12'));
    await eventually(async () => expect(await plans.count()).toBe(10));
    expect((await host.requests('material_plans')).at(-1)).toEqual({
      type: 'material_plans',
      jobId: planned.job.id,
      offset: 0,
      limit: 10,
    });
  });

  test('while blocked, an opened plan can still be exported but nothing refreshes or saves', async ({ host, page }) => {
    const planned = await planned_job(host, page);
    await save_plan(host, planned, 'Week 10');
    const reason = 'This result is outdated. Optimize again to plan materials.';
    await page.goto(
      host.page(
        `__fixtures/index.html?view=requirements&job=${planned.job.id}&run=${planned.run.id}&blocked=${encodeURIComponent(reason)}`,
      ),
    );
    const panel = page.getByRole('region', { name: 'Material requirements' });
    await panel.getByText(reason).waitFor();
    await eventually(async () => expect(await panel.locator('.figure-value').count()).toBe(3));
    expect(await panel.getByRole('textbox', { name: 'Material plan name' }).inputValue()).toBe('Posts materials');
    for (const label of ['Refresh availability', 'Save material plan', 'Export purchase list'])
      expect(await panel.getByRole('button', { name: label }).isDisabled(), label).toBe(true);
    expect((await host.requests('material_requirements'))[0]).toEqual({
      type: 'material_requirements',
      jobId: planned.job.id,
      runId: planned.run.id,
    });

    await panel.getByRole('button', { name: /Week 10/ }).click();
    const exportButton = panel.getByRole('button', { name: 'Export purchase list' });
    await eventually(async () => expect(await exportButton.isEnabled()).toBe(true));
    expect(await panel.getByText(reason).count()).toBe(0);
    expect(await panel.getByRole('button', { name: 'Current requirements' }).isDisabled()).toBe(true);
    const file = path.join(folder(), 'week.csv');
    await host.dialogs({ save: [file] });
    await exportButton.click();
    expect(await eventually(() => readFileSync(file, 'utf8'), 20000)).toContain('"Material plan","Week 10"');
  });

  test('a job without results shows why, and a refused request shows in the panel', async ({ host, app }) => {
    await save_entity(host, { kind: 'job', name: 'Frame A' });
    await open_planning(app);
    const panel = app.getByRole('region', { name: 'Material requirements' });
    await panel.getByText('No current cutting results are available.').waitFor();
    expect(await panel.locator('.warning-note p').innerText()).toBe(
      'Incomplete material requirements. The quantities below cover only the layouts available for the included tasks.',
    );
    await panel.getByText('No stock is used by these results. Optimize the outstanding parts to calculate their requirements.').waitFor();
    expect(await panel.getByRole('button', { name: 'Export purchase list' }).isDisabled()).toBe(true);
    expect(await panel.getByRole('button', { name: 'Save material plan' }).isDisabled()).toBe(true);

    await host.refuse({ cmd: 'command', type: 'material_requirements' }, 'Database lock unavailable');
    await panel.getByRole('button', { name: 'Refresh availability' }).click();
    await eventually(async () => expect(await panel.locator('.error-banner').innerText()).toBe('Error: Database lock unavailable'));
    // A failed refresh drops the figures it had.
    expect(await panel.locator('.requirements-view').count()).toBe(0);
  });
});
