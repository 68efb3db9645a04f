import { describe, expect, test } from 'vitest';
import {
  accounted_tasks,
  can_finish_job,
  entity_for_save,
  new_task_settings,
  type EditorFields,
} from '../../src/records/entityData';
import { default_task_settings } from '../../src/lib/task/settings';
import type { Entity, Task } from '../../src/records/types';

const FIELDS: EditorFields = {
  name: '  Frame A  ',
  notes: 'Hot-dip galvanised',
  email: '',
  phone: '',
  customerId: 'customer-1',
  projectId: null,
};

function entity(fields: Partial<Entity>): Entity {
  return {
    id: 'id-1',
    kind: 'job',
    name: 'Old',
    parentId: null,
    customerId: null,
    data: null,
    updatedAt: '2025-03-09T10:00:00+00:00',
    ...fields,
  };
}

describe('the record the editor saves', () => {
  test('a new record holds exactly the three texts, its name trimmed and no id or time', () => {
    const saved = entity_for_save('customer', undefined, { ...FIELDS, email: 'a@b.no', phone: '+47 1' });
    expect(saved).toEqual({
      id: '',
      kind: 'customer',
      name: 'Frame A',
      parentId: null,
      customerId: null,
      data: { notes: 'Hot-dip galvanised', email: 'a@b.no', phone: '+47 1' },
      updatedAt: '',
    });
  });

  test('keys the editor does not show survive: a project’s contact, a job’s production status', () => {
    const project = entity({ kind: 'project', data: { notes: '', email: 'site@x.no', phone: '555', colour: 'red' } });
    // The editor shows no e-mail or phone for a project, so its fields start from the record.
    const saved = entity_for_save('project', project, { ...FIELDS, email: 'site@x.no', phone: '555' });
    expect(saved.data).toEqual({ notes: 'Hot-dip galvanised', email: 'site@x.no', phone: '555', colour: 'red' });
    const job = entity({ data: { productionStatus: 'completed', notes: 'x' } });
    expect(entity_for_save('job', job, FIELDS).data?.productionStatus).toBe('completed');
  });

  test('a job in a project takes its customer from the project; a standalone job keeps its own', () => {
    const job = entity({ parentId: 'project-1', customerId: 'customer-9' });
    const inProject = entity_for_save('job', job, { ...FIELDS, projectId: 'project-1', customerId: 'customer-9' });
    expect([inProject.parentId, inProject.customerId]).toEqual(['project-1', null]);
    const standalone = entity_for_save('job', job, { ...FIELDS, projectId: null });
    expect([standalone.id, standalone.parentId, standalone.customerId]).toEqual(['id-1', null, 'customer-1']);
  });
});

test.each([
  { statuses: [], completed: false, finish: false },
  { statuses: ['completed', 'draft'], completed: false, finish: false },
  { statuses: ['completed', 'approved'], completed: false, finish: false },
  { statuses: ['in_production'], completed: false, finish: false },
  { statuses: ['completed', 'cancelled'], completed: false, finish: false },
  { statuses: ['completed', 'superseded'], completed: false, finish: true },
  { statuses: ['completed'], completed: true, finish: false },
])('tasks $statuses (job completed: $completed) can finish the job: $finish', ({ statuses, completed, finish }) => {
  const tasks = statuses.map((status) => ({ status }) as Task);
  expect(can_finish_job(tasks, completed)).toBe(finish);
  expect(accounted_tasks(tasks)).toBe(statuses.filter((s) => s === 'completed' || s === 'superseded').length);
});

describe('settings of a new task', () => {
  test('a linear task names the plan after the task and numbers it after the job, keeping every other key', () => {
    const settings = new_task_settings('1d', 'Linear cutting', 'Frame A');
    const defaults = default_task_settings('1d');
    expect(settings).toEqual({ ...defaults, job: { ...defaults.job, jobName: 'Linear cutting', jobNumber: 'Frame A' } });
    expect(Object.keys(settings.job as object)).toEqual(Object.keys(defaults.job));
  });

  test('a sheet task takes the task name as its plan title; two tasks share no nested object', () => {
    const first = new_task_settings('2d', 'Plates', 'Frame A');
    expect(first).toEqual({ ...default_task_settings('2d'), jobName: 'Plates' });
    (first.options as Record<string, unknown>).partGap = 99;
    expect((new_task_settings('2d', 'Other', 'B').options as Record<string, unknown>).partGap).toBe(3);
  });
});
