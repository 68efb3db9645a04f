import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import {
  purchase_list_csv,
  requirement_specification_text,
  type MaterialRequirements,
  type RequirementLine,
} from '../../src/lib/purchaseList';

const LINE: RequirementLine = {
  kind: '1d', label: 'Bar', material: '', grade: '', profile: '', thickness: null, length: 6000, width: null,
  specialStock: false, required: 3, committed: 0, available: 0, toPurchase: 3, unitCost: null, taskNames: ['Misc'],
};

const REQUIREMENTS: MaterialRequirements = {
  jobName: 'Hall =2 "North"',
  generatedAt: '2024-03-01T10:00:00+00:00',
  complete: false,
  knownPurchaseCost: 1234.5,
  unpricedPieces: 3,
  warnings: ['Task A has unplaced parts', '-check remnant'],
  lines: [
    { ...LINE, label: '=SUM(A1:A2)', material: 'Steel', grade: 'S275', profile: 'IPE 200', required: 5, committed: 1, available: 2, toPurchase: 4, unitCost: 12.5, taskNames: ['Frames', 'Rails'] },
    { ...LINE, kind: '2d', label: 'Plate "A"', thickness: 10, length: 3000, width: 1500, specialStock: true, required: 2, available: 2, toPurchase: 0, taskNames: [] },
    LINE,
  ],
  tasks: [
    { taskName: 'Frames', runId: 'run-1', revision: 3, unplaced: 0, utilization: 87.25, reusableOffcuts: null },
    { taskName: '@Rails', runId: 'run-2', revision: 1, unplaced: -1, utilization: 0.000001, reusableOffcuts: 2 },
  ],
};

test('the purchase list matches the golden file byte for byte', () => {
  const golden = readFileSync(join(__dirname, '..', 'fixtures', 'purchase-list.csv'));
  const bytes = Buffer.from(purchase_list_csv(REQUIREMENTS, 'Plan B', true, true), 'utf8');
  expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
  expect(bytes.equals(golden)).toBe(true);
});

test('a fresh plan without warnings goes straight from the cost basis to the empty row', () => {
  const rows = purchase_list_csv({ ...REQUIREMENTS, complete: true, warnings: [], lines: [], tasks: [] }, 'P').split('\r\n');
  expect(rows.slice(3, 13)).toEqual([
    '"Coverage","All included demand placed"',
    '"Availability","Estimate only; stock is not reserved"',
    '"Input status","See task revisions below"',
    '"Known purchase cost","1234.5"',
    '"Unpriced stock pieces to source","3"',
    '"Cost basis","Stock prices entered in the task; use one currency. Excludes delivery and taxes."',
    '',
    expect.stringMatching(/^"Type","Stock",/),
    '',
    expect.stringMatching(/^"Task","Run",/),
  ]);
});

test.each([
  ['=1+1', "'=1+1"],
  ['-5', "'-5"],
  ['+5', "'+5"],
  [' @x', "' @x"],
  ['\tled by a tab', "'\tled by a tab"],
  ['\rcarriage', "'\rcarriage"],
  ['\nfeed', "'\nfeed"],
  ['\u0000=1+2', "'\u0000=1+2"],
  ['\u0007 \u007f@x', "'\u0007 \u007f@x"],
  ['\u0000Frame', '\u0000Frame'],
  ['a=b', 'a=b'],
  ['5-', '5-'],
  ['say "hi"', 'say ""hi""'],
])('the stock label %j is written as %j', (label, cell) => {
  const csv = purchase_list_csv({ ...REQUIREMENTS, lines: [{ ...LINE, label }] }, 'P');
  expect(csv).toContain(`"1D","${cell}","6000 mm"`);
});

test.each([
  [{}, '6000 mm'],
  [{ material: 'Steel', length: null, width: 1500 }, 'Steel · 1500 mm'],
  [{ thickness: 0, length: 2500.5, width: 1250 }, '0 mm thick · 2500.5 × 1250 mm'],
  [{ length: null, specialStock: true }, 'Matching remnant / shape required'],
  [{ length: null }, ''],
])('requirement text of %j', (changes, text) => {
  expect(requirement_specification_text({ ...LINE, ...changes })).toBe(text);
});
