// An in-memory stand-in for the desktop program's task requests, with its refusals,
// so the editor's bookkeeping can be driven through long random sequences quickly.
// Page behaviour against the real program is covered by the browser suite.
import type { DataRequest } from '../../src/bridge/host';
import type { Run, Task, TaskRow } from '../../src/records/types';

const CHANGED = 'This task changed. Reload it before saving your edits.';
const LOCKED = 'Approved tasks are locked. Revise or replan the remaining work first.';

interface Held {
  request: DataRequest;
  release: () => void;
}

export class FakeHost {
  task: Task;
  rows = new Map<string, TaskRow>();
  runs: Run[] = [];
  readonly log: DataRequest[] = [];
  private refusals: string[] = [];
  private holding = false;
  held: Held[] = [];

  constructor(task: Partial<Task> & Pick<Task, 'kind' | 'settings'>) {
    this.task = { id: 'task-1', jobId: 'job-1', name: 'Frames', revision: 0, status: 'draft', sourceTaskId: null, ...task };
  }

  /** The next patch is refused with this text. */
  refuseNextSave(text: string): void {
    this.refusals.push(text);
  }

  /** Requests are parked until `release` from now on. */
  hold(): void {
    this.holding = true;
  }

  release(): void {
    this.holding = false;
    const held = this.held;
    this.held = [];
    for (const entry of held) entry.release();
  }

  patches(): Record<string, unknown>[] {
    return this.log.filter((request) => request.type === 'patch_rows');
  }

  stored(): TaskRow[] {
    return [...this.rows.values()].sort((a, b) => a.position - b.position || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  }

  request = async <T>(request: DataRequest): Promise<T> => {
    this.log.push(structuredClone(request));
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (this.holding) await new Promise<void>((release) => this.held.push({ request, release }));
    return structuredClone(this.answer(request)) as T;
  };

  private answer(request: DataRequest): unknown {
    switch (request.type) {
      case 'task':
        return this.task;
      case 'runs':
        return this.runs;
      case 'snapshot':
        return { task: this.task, rows: this.stored() };
      case 'patch_rows':
        return this.patch(request);
      default:
        throw new Error(`unexpected request ${request.type}`);
    }
  }

  private patch(request: DataRequest): number {
    const refusal = this.refusals.shift();
    if (refusal !== undefined) throw new Error(refusal);
    if (request.revision !== this.task.revision) throw new Error(CHANGED);
    if (this.task.status !== 'draft') throw new Error(LOCKED);
    const patch = request.patch as { upserts: TaskRow[]; deletes: string[]; settings: unknown };
    for (const row of patch.upserts) {
      if ((row.section !== 'parts' && row.section !== 'stock') || typeof row.data !== 'object' || row.data === null) {
        throw new Error('Invalid task row.');
      }
    }
    for (const row of patch.upserts) this.rows.set(row.id, structuredClone(row));
    for (const id of patch.deletes) this.rows.delete(id);
    if (patch.settings !== null && patch.settings !== undefined) this.task = { ...this.task, settings: patch.settings };
    this.task = { ...this.task, revision: this.task.revision + 1 };
    return this.task.revision;
  }
}

/** Waits, a timer turn at a time, until `ready` holds. */
export async function until(ready: () => boolean, turns = 500): Promise<void> {
  for (let i = 0; i < turns; i += 1) {
    if (ready()) return;
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  throw new Error('condition not reached');
}
