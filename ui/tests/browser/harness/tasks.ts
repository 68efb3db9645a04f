// Tasks seeded through the same data requests the page sends, and the workspace view of one.
import type { Page } from 'playwright-core';
import { default_task_settings } from '../../../src/lib/task/settings';
import type { Task, TaskRow } from '../../../src/records/types';
import { eventually, expect } from './fixtures';
import { save_entity } from './seed';
import type { TestHost } from './testhost';

const SEED_BATCH = 10_000;

/** A task of a new job with the given rows, stored in patches of 10,000 rows. */
export async function seed_task(
  host: TestHost,
  kind: '1d' | '2d',
  rows: TaskRow[] = [],
  settings: Record<string, unknown> = default_task_settings(kind) as unknown as Record<string, unknown>,
): Promise<string> {
  const job = await save_entity(host, { kind: 'job', name: 'Gate frames' });
  const task = await host.request<Task>({ type: 'create_task', jobId: job.id, name: 'Frames', kind, settings });
  for (let start = 0, revision = 0; start < rows.length; start += SEED_BATCH, revision += 1) {
    const upserts = rows.slice(start, start + SEED_BATCH);
    await host.request({ type: 'patch_rows', taskId: task.id, revision, patch: { upserts, deletes: [], settings: null } });
  }
  return task.id;
}

export function workspace_url(host: TestHost, taskId: string, autosaveMs?: number): string {
  const autosave = autosaveMs === undefined ? '' : `&autosave=${autosaveMs}`;
  return host.page(`__fixtures/index.html?view=workspace&task=${taskId}${autosave}`);
}

export const save_status = (page: Page) => page.getByRole('status', { name: 'Save status' });

/** `eventually` with room for a loaded machine, where a workspace can take many times its usual seconds. */
export function settle<T>(check: () => Promise<T> | T, timeout = 30_000): Promise<T> {
  return eventually(check, timeout);
}

/** Opens a task's workspace and waits until it shows every change saved. */
export async function open(page: Page, host: TestHost, taskId: string, autosaveMs?: number): Promise<void> {
  await page.goto(workspace_url(host, taskId, autosaveMs));
  await settle(async () => expect(await save_status(page).innerText()).toBe('All changes saved'));
}
