import { expect, test } from 'vitest';
import { LeaveGuard } from '../../src/frame/LeaveGuard';
import { frame_title, NAVIGATION } from '../../src/frame/sections';
import type { Entity, Task } from '../../src/records/types';
import { status_words } from '../../src/widgets/StatusPill';

const job = { id: 'j', kind: 'job', name: 'Frame A' } as Entity;
const task = { id: 't', name: 'Linear cutting' } as Task;

test('the sidebar sections in order', () => {
  expect(NAVIGATION.map((section) => [section.id, section.label])).toEqual([
    ['home', 'Overview'],
    ['project', 'Projects'],
    ['job', 'Jobs'],
    ['inventory', 'Inventory'],
    ['catalog', 'Material catalog'],
    ['customer', 'Customers'],
    ['production', 'Production'],
  ]);
});

test.for([
  ['job', job, task, 'Linear cutting'],
  ['job', job, null, 'Frame A'],
  ['catalog', null, null, 'Material catalog'],
  ['home', null, null, 'Overview'],
  ['support', null, null, 'Help & support'],
  ['settings', null, null, 'Settings'],
] as const)('breadcrumb in %s with %o and %o reads %s', ([section, entity, openTask, title]) => {
  expect(frame_title(section, entity, openTask)).toBe(title);
});

test('the leave guard does nothing until a page installs its action, and only that page removes it', async () => {
  const guard = new LeaveGuard();
  await expect(guard.run()).resolves.toBeUndefined();
  const failing = () => Promise.reject(new Error('Apply or discard drawing changes before leaving this task.'));
  const later = () => Promise.resolve();
  guard.install(failing);
  await expect(guard.run()).rejects.toThrow('Apply or discard drawing changes before leaving this task.');
  guard.install(later);
  guard.remove(failing);
  expect(guard.run()).toBeInstanceOf(Promise);
  await expect(guard.run()).resolves.toBeUndefined();
  guard.install(failing);
  guard.remove();
  await expect(guard.run()).resolves.toBeUndefined();
});

test('status words', () => {
  expect(status_words('in_production')).toBe('in production');
  expect(status_words('draft')).toBe('draft');
});
