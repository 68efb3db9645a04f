// Finished optimization runs for tests that need stored results: the run is started from
// the page itself (a run's progress needs the page's message channel) and waited for.
import type { Page } from 'playwright-core';
import { eventually, expect } from './fixtures';
import type { TestHost } from './testhost';

export interface TaskRecord {
  id: string;
  jobId: string;
  name: string;
  kind: '1d' | '2d';
  revision: number;
  settings: Record<string, unknown>;
  status: string;
}

export interface RunRecord {
  id: string;
  taskId: string;
  status: string;
}

/** Bars of 6,000 mm at 12.50 each for three posts of 1,000 mm: one bar to buy. */
export const POSTS_INPUT = {
  unit: 'mm',
  material: 'steel',
  stock: [{ id: 'bar', label: 'Bar 6 m', length: 6000, quantity: null, cost: 12.5 }],
  cuts: [{ id: 'post', label: 'Post', length: 1000, quantity: 3 }],
  options: {
    kerf: 3,
    trimStart: 0,
    trimEnd: 0,
    goal: 'minimize_waste',
    allowMixedStockLengths: true,
    scrapStrategy: 'material_only',
    reuseOffcuts: false,
    reusableOffcutThreshold: 500,
    solverMode: 'optimal',
    timeLimitMs: 300,
  },
};

export function create_linear_task(host: TestHost, jobId: string, name: string): Promise<TaskRecord> {
  return host.request<TaskRecord>({
    type: 'create_task',
    jobId,
    name,
    kind: '1d',
    settings: { material: 'steel', unit: 'mm', grade: '', profile: '', job: {}, options: {} },
  });
}

/** Runs `input` for the task (which must be at revision 0) and waits until it completed. `page` must show the host's page. */
export async function completed_run(host: TestHost, page: Page, taskId: string, input: unknown = POSTS_INPUT): Promise<RunRecord> {
  const run = await page.evaluate(
    ([id, document]) => {
      const shell = (window as unknown as { __TREVAMORIX__: { invoke: Function; Channel: new (f: () => void) => object } })
        .__TREVAMORIX__;
      return shell.invoke('start_optimization', {
        taskId: id,
        revision: 0,
        input: document,
        onProgress: new shell.Channel(() => undefined),
      }) as Promise<RunRecord>;
    },
    [taskId, input] as const,
  );
  return eventually(async () => {
    const stored = await host.request<RunRecord>({ type: 'run', runId: run.id });
    expect(stored.status).toBe('completed');
    return stored;
  }, 20000);
}
