// Which runs of a task hold a plan, and how many pieces the newest one left unplaced.
import type { Run, TaskKind } from '../../records/types';

const WITHOUT_PLAN = new Set(['running', 'cancelled', 'failed', 'interrupted']);

export function is_plan_run(run: Run): boolean {
  return !WITHOUT_PLAN.has(run.status);
}

/** The newest run that holds a plan (runs come newest first), or null. */
export function newest_plan_run(runs: readonly Run[]): Run | null {
  return runs.find(is_plan_run) ?? null;
}

/** Pieces a plan run left unplaced, 0 when its summary does not say. */
export function unplaced_count(run: Run, kind: TaskKind): number {
  const value = run.summary?.[kind === '2d' ? 'unplacedParts' : 'totalUnplacedCuts'];
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}
