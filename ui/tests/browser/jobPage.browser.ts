import { existsSync } from 'node:fs';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe } from 'vitest';
import { new_task_settings } from '../../src/records/entityData';
import { temporary_folder } from './harness/files';
import { HOST_AVAILABLE, eventually, expect, test } from './harness/fixtures';
import { create_linear_task, type TaskRecord } from './harness/runs';
import { run_sql, save_entity, type EntityRecord } from './harness/seed';
import type { TestHost } from './harness/testhost';

async function open_job(page: Page, name: string) {
  await page.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: 'Jobs', exact: true }).click();
  await page.locator('.entity-card', { hasText: name }).locator('.entity-main').click();
  await eventually(async () => expect(await page.locator('.job-page h1').innerText()).toBe(name));
}

function set_statuses(host: TestHost, tasks: TaskRecord[], statuses: string[]) {
  // Approval and production need finished runs and stock; only the status matters here.
  const updates = tasks.map((task, index) => `UPDATE tasks SET status='${statuses[index]}' WHERE id='${task.id}';`);
  run_sql(host, updates.join(''));
}

describe.skipIf(!HOST_AVAILABLE)('job page', () => {
  const folder = temporary_folder('trevamorix-job');

  test('a linear task made in job Frame A carries the job in its settings and opens its workspace', async ({ host, app }) => {
    const job = await save_entity(host, { kind: 'job', name: 'Frame A' });
    await open_job(app, 'Frame A');
    await app.getByRole('button', { name: /Add linear cutting/ }).click();
    const dialog = app.getByRole('dialog', { name: 'New 1D task' });
    expect(await dialog.getByRole('textbox', { name: 'Task name' }).inputValue()).toBe('Linear cutting');
    await dialog.getByRole('button', { name: 'Create task' }).click();
    await eventually(async () => expect(await app.locator('.breadcrumb-current').innerText()).toBe('Linear cutting'));

    const [task] = await host.request<TaskRecord[]>({ type: 'tasks', jobId: job.id });
    expect(task).toMatchObject({ name: 'Linear cutting', kind: '1d', status: 'draft', revision: 0 });
    // The stored document is the page's whole default document with the job filled in.
    expect(task!.settings).toEqual(new_task_settings('1d', 'Linear cutting', 'Frame A'));
    expect(task!.settings.job).toMatchObject({ jobNumber: 'Frame A', jobName: 'Linear cutting', customer: '' });
  });

  test('a sheet task takes its typed name as plan title; a refused creation keeps the dialog open', async ({ host, app }) => {
    const job = await save_entity(host, { kind: 'job', name: 'Frame A' });
    await open_job(app, 'Frame A');
    await app.getByRole('button', { name: /Add sheet nesting/ }).click();
    const dialog = app.getByRole('dialog', { name: 'New 2D task' });
    const name = dialog.getByRole('textbox', { name: 'Task name' });
    expect(await name.inputValue()).toBe('Sheet nesting');
    await name.fill('   ');
    await dialog.getByRole('button', { name: 'Create task' }).click();
    await eventually(async () =>
      expect(await app.locator('.job-page > .error-banner').innerText()).toBe('Error: Choose a task name and 1D or 2D.'),
    );
    expect(await dialog.isVisible()).toBe(true);
    await name.fill('Base plates');
    await dialog.getByRole('button', { name: 'Create task' }).click();
    await eventually(async () => expect(await app.locator('.breadcrumb-current').innerText()).toBe('Base plates'));
    const [task] = await host.request<TaskRecord[]>({ type: 'tasks', jobId: job.id });
    expect(task!.settings).toMatchObject({ schemaVersion: 1, jobName: 'Base plates', options: { partGap: 3, edgeMargin: 5 } });
  });

  test('a name typed into the new-task dialog replaces the proposed one', async ({ host, app }) => {
    const job = await save_entity(host, { kind: 'job', name: 'Frame A' });
    const cases = [
      { button: /Add linear cutting/, dialog: 'New 1D task', typed: 'Canopy posts' },
      { button: /Add sheet nesting/, dialog: 'New 2D task', typed: 'Base plates' },
    ];
    for (const { button, dialog: title, typed } of cases) {
      await open_job(app, 'Frame A');
      await app.getByRole('button', { name: button }).click();
      await app.getByRole('dialog', { name: title }).waitFor();
      await app.keyboard.type(typed);
      await app.keyboard.press('Enter');
      await eventually(async () => expect(await app.locator('.breadcrumb-current').innerText()).toBe(typed));
    }
    const tasks = await host.request<TaskRecord[]>({ type: 'tasks', jobId: job.id });
    expect(tasks.map((task) => task.name)).toEqual(['Canopy posts', 'Base plates']);
  });

  test('Finish job waits until every task is completed or superseded', async ({ host, app }) => {
    const job = await save_entity(host, { kind: 'job', name: 'Frame A' });
    await open_job(app, 'Frame A');
    const finish = app.getByRole('button', { name: 'Finish job' });
    await app.getByText('One job. Any combination of cuts.').waitFor();
    expect(await finish.isDisabled()).toBe(true);

    const tasks = [await create_linear_task(host, job.id, 'Posts'), await create_linear_task(host, job.id, 'Rails')];
    const progress = app.locator('.job-progress span');
    for (const blocking of ['draft', 'approved', 'in_production', 'cancelled']) {
      set_statuses(host, tasks, ['completed', blocking]);
      await app.getByRole('button', { name: '← All jobs' }).click();
      await open_job(app, 'Frame A');
      await eventually(async () => expect(await app.locator('.task-card .status').allInnerTexts()).toHaveLength(2));
      expect(await progress.innerText()).toBe('1 of 2 tasks accounted for');
      expect(await finish.isDisabled(), blocking).toBe(true);
    }

    set_statuses(host, tasks, ['completed', 'superseded']);
    await app.getByRole('button', { name: '← All jobs' }).click();
    await open_job(app, 'Frame A');
    await eventually(async () => expect(await progress.innerText()).toBe('2 of 2 tasks accounted for'));
    await finish.click();
    const done = app.getByRole('button', { name: 'Job completed' });
    await done.waitFor();
    expect(await done.isDisabled()).toBe(true);
    expect(await host.requests('finish_job')).toEqual([{ type: 'finish_job', jobId: job.id }]);
  });

  test('a completed job opens again once a new task is added', async ({ host, app }) => {
    const job = await save_entity(host, { kind: 'job', name: 'Frame A' });
    const first = await create_linear_task(host, job.id, 'Posts');
    set_statuses(host, [first], ['completed']);
    await host.request({ type: 'finish_job', jobId: job.id });

    await open_job(app, 'Frame A');
    await app.getByRole('button', { name: 'Job completed' }).waitFor();
    await app.getByRole('button', { name: /Add sheet nesting/ }).click();
    await app.getByRole('dialog', { name: 'New 2D task' }).getByRole('button', { name: 'Create task' }).click();
    await app.getByRole('button', { name: 'Back to job' }).first().click();

    // The frame still holds the job as it was opened; the page reads it again.
    await eventually(async () => expect(await app.getByRole('button', { name: 'Finish job' }).isDisabled()).toBe(true));
    expect(await app.getByRole('button', { name: 'Job completed' }).count()).toBe(0);
    expect(await app.getByRole('button', { name: 'Delete Sheet nesting' }).isVisible()).toBe(true);
    expect(await app.locator('.job-progress span').innerText()).toBe('1 of 2 tasks accounted for');
  });

  test('a draft task is deleted after asking; a refusal stays in the dialog', async ({ host, app }) => {
    const job = await save_entity(host, { kind: 'job', name: 'Frame A' });
    const posts = await create_linear_task(host, job.id, 'Posts');
    const rails = await create_linear_task(host, job.id, 'Rails');
    set_statuses(host, [rails], ['approved']);
    await open_job(app, 'Frame A');
    await eventually(async () => expect(await app.locator('.task-name').allInnerTexts()).toEqual(['Posts', 'Rails']));
    expect(await app.locator('.task-meta').allInnerTexts()).toEqual(['Linear cutting · Revision 0', 'Linear cutting · Revision 0']);
    expect(await app.locator('.task-card .status').allInnerTexts()).toEqual(['Draft', 'Approved']);
    // Only a draft can be deleted.
    expect(await app.getByRole('button', { name: 'Delete Rails' }).count()).toBe(0);

    await host.refuse({ cmd: 'command', type: 'delete_task' }, 'Stop the optimization before deleting this task.');
    await app.getByRole('button', { name: 'Delete Posts' }).click();
    const dialog = app.getByRole('dialog', { name: 'Delete Posts?' });
    expect(await dialog.locator('.dialog-text').allInnerTexts()).toEqual([
      'This permanently removes this task, its parts and stock inputs, imported files, and saved cutting and material plans. This cannot be undone.',
      'Any reserved stock will become available again. Tasks with recorded production cannot be deleted.',
    ]);
    await dialog.getByRole('button', { name: 'Delete task' }).click();
    await eventually(async () =>
      expect(await dialog.locator('.error-banner').innerText()).toBe('Error: Stop the optimization before deleting this task.'),
    );
    await dialog.getByRole('button', { name: 'Delete task' }).click();
    await eventually(async () => expect(await app.locator('.task-name').allInnerTexts()).toEqual(['Rails']));
    expect(await dialog.count()).toBe(0);
    expect((await host.requests('delete_task')).at(-1)).toEqual({ type: 'delete_task', taskId: posts.id });
  });

  test('the task list’s failure shows in a banner that stays; the view switch shows material planning', async ({ host, app }) => {
    await save_entity(host, { kind: 'job', name: 'Frame A' });
    await host.refuse({ cmd: 'command', type: 'tasks' }, 'Database lock unavailable');
    await open_job(app, 'Frame A');
    const banner = app.locator('.job-page > .error-banner');
    await banner.waitFor();
    expect(await banner.innerText()).toBe('Error: Database lock unavailable');
    expect(await banner.getByRole('button', { name: 'Dismiss error' }).count()).toBe(0);
    // Without a task list there are no counts to show and nothing to finish.
    expect(await app.locator('.job-progress').count()).toBe(0);
    const views = app.getByRole('group', { name: 'Job view' });
    expect(await views.getByRole('button', { name: 'Tasks & production' }).getAttribute('aria-pressed')).toBe('true');
    await views.getByRole('button', { name: 'Material planning' }).click();
    await app.getByRole('heading', { name: 'Material requirements' }).waitFor();
  });

  test('deleting the job returns to the jobs list', async ({ host, app }) => {
    const job = await save_entity(host, { kind: 'job', name: 'Frame A' });
    await open_job(app, 'Frame A');
    await app.getByRole('button', { name: 'Delete job' }).click();
    const dialog = app.getByRole('dialog', { name: 'Delete Frame A?' });
    await host.hold({ cmd: 'command', type: 'delete_job' });
    await dialog.getByRole('button', { name: 'Delete job' }).click();
    // While the request runs the dialog cannot be closed or cancelled.
    await dialog.getByRole('button', { name: 'Deleting...' }).waitFor();
    expect(await dialog.getByRole('button', { name: 'Cancel' }).isDisabled()).toBe(true);
    await app.keyboard.press('Escape');
    await dialog.getByRole('button', { name: 'Close dialog' }).click();
    expect(await dialog.isVisible()).toBe(true);
    expect(await host.release()).toEqual({ released: 1 });
    await app.getByText('Your first job starts here').waitFor();
    expect(await host.requests('delete_job')).toEqual([{ type: 'delete_job', jobId: job.id }]);
  });

  test('Export job writes the job under its own name; a refusal shows in the page banner', async ({ host, app }) => {
    const job = await save_entity(host, { kind: 'job', name: 'Frame A' });
    await open_job(app, 'Frame A');
    const file = path.join(folder(), 'frame.trevamorix');
    await host.dialogs({ save: [file, path.join(folder(), 'again.trevamorix')] });
    await app.getByRole('button', { name: 'Export job' }).click();
    await eventually(() => expect(existsSync(file)).toBe(true));
    const save = (await host.calls()).find((call) => call.cmd === 'dialog.save')!;
    expect(save.args.defaultPath).toBe('Frame-A.trevamorix');
    expect(await host.requests('export_portable')).toEqual([{ type: 'export_portable', entityId: job.id, path: file }]);

    await host.refuse({ cmd: 'command', type: 'export_portable' }, 'Could not write the file.');
    await app.getByRole('button', { name: 'Export job' }).click();
    await eventually(async () =>
      expect(await app.locator('.job-page > .error-banner').innerText()).toBe('Error: Could not write the file.'),
    );
  });

  test('the page shows the job as stored now, not as the list had it', async ({ host, app }) => {
    const job = await save_entity(host, { kind: 'job', name: 'Frame A' });
    await app.getByRole('navigation', { name: 'Workspace' }).getByRole('button', { name: 'Jobs', exact: true }).click();
    await app.locator('.entity-card', { hasText: 'Frame A' }).waitFor();
    await host.request({
      type: 'save_entity',
      entity: { ...job, data: { notes: 'Galvanise after welding', email: '', phone: '' }, updatedAt: '' } satisfies EntityRecord,
    });
    await app.locator('.entity-card', { hasText: 'Frame A' }).locator('.entity-main').click();
    await app.getByText('Galvanise after welding').waitFor();
    expect(await app.locator('.job-page .eyebrow').innerText()).toBe('CUTTING JOB');
    expect(await app.getByText('Customer: No customer assigned').isVisible()).toBe(true);
  });
});
