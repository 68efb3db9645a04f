import { expect, test } from 'vitest';
import { proposed_plan_name, purchase_list_file_name, type Requirements } from '../../src/components/requirements/types';
import { file_name_stem } from '../../src/lib/fileNames';

test.each([
  ['A/B 12', 'A-B-12'],
  ['Frame A/2', 'Frame-A-2'],
  ['###', '-'],
  ['..\\up/../etc:passwd', '..-up-..-etc-passwd'],
  ['  Hall  North  ', '-Hall-North-'],
  ['Bjørnstad_hall-2.1', 'Bjørnstad_hall-2.1'],
  ['Tab\there\nnew line', 'Tab-here-new-line'],
])('the proposed file name of %j keeps no separator: %j', (name, stem) => {
  expect(file_name_stem(name, 'fallback')).toBe(stem);
  expect(file_name_stem(name, 'fallback')).not.toMatch(/[/\\\s:]/);
});

test('an empty name falls back', () => {
  expect(file_name_stem('', 'project')).toBe('project');
});

test.each([
  ['A/B 12', 'A-B-12-purchase-list.csv'],
  ['', 'material-plan-purchase-list.csv'],
  ['Frame A materials', 'Frame-A-materials-purchase-list.csv'],
])('purchase list of the plan %j is proposed as %j', (name, file) => {
  expect(purchase_list_file_name(name)).toBe(file);
});

test('a plan is named after the job, or after the first task of a run', () => {
  const requirements = {
    jobName: 'Frame A',
    tasks: [{ taskName: 'Posts' }, { taskName: 'Rails' }],
  } as unknown as Requirements;
  expect(proposed_plan_name(requirements, false)).toBe('Frame A materials');
  expect(proposed_plan_name(requirements, true)).toBe('Posts materials');
  expect(proposed_plan_name({ ...requirements, tasks: [] }, true)).toBe('Frame A materials');
});
