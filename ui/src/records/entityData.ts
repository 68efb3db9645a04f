// The free-form `data` document of customers, projects and jobs, and the rules the
// record pages derive from it and from a job's tasks.
import { default_task_settings, type SettingsDocument } from '../lib/task/settings';
import type { Entity, EntityKind, Task, TaskKind } from './types';

export function is_job_completed(job: Entity): boolean {
  return job.data?.productionStatus === 'completed';
}

/** A `data` member as editable text; "" when absent or not text. */
export function data_text(entity: Entity | undefined, key: string): string {
  const value = entity?.data?.[key];
  return typeof value === 'string' ? value : '';
}

export interface EditorFields {
  name: string;
  notes: string;
  email: string;
  phone: string;
  customerId: string | null;
  projectId: string | null;
}

/**
 * The record the editor sends. The existing `data` is copied first, so keys the editor
 * does not show (a job's production status, a project's e-mail) survive a save. A job in
 * a project takes its customer from the project, so it carries none of its own.
 */
export function entity_for_save(kind: EntityKind, existing: Entity | undefined, fields: EditorFields): Entity {
  const inProject = kind === 'job' && fields.projectId !== null;
  return {
    id: existing?.id ?? '',
    kind,
    name: fields.name.trim(),
    parentId: inProject ? fields.projectId : null,
    customerId: kind === 'customer' || inProject ? null : fields.customerId,
    data: { ...(existing?.data ?? {}), notes: fields.notes, email: fields.email, phone: fields.phone },
    updatedAt: '',
  };
}

const ACCOUNTED: ReadonlySet<string> = new Set(['completed', 'superseded']);

/** Tasks whose required production is done or handed to a re-planned task. */
export function accounted_tasks(tasks: readonly Task[]): number {
  return tasks.filter((task) => ACCOUNTED.has(task.status)).length;
}

/** A job can be finished once it has tasks and every one of them is accounted for. */
export function can_finish_job(tasks: readonly Task[], completed: boolean): boolean {
  return !completed && tasks.length > 0 && accounted_tasks(tasks) === tasks.length;
}

/**
 * Settings of a task made on the job page: the kind's defaults with the plan title set
 * to the task's name, and for linear work the job's name as the plan's job number.
 */
export function new_task_settings(kind: TaskKind, taskName: string, jobName: string): SettingsDocument {
  if (kind === '2d') return { ...default_task_settings('2d'), jobName: taskName };
  const settings = default_task_settings('1d');
  return { ...settings, job: { ...settings.job, jobName: taskName, jobNumber: jobName } };
}
