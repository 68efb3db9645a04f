import { describe, expect, test, vi } from 'vitest';
import { issue_field_labels, issue_field_messages } from '../../src/lib/stockValidation/fieldMaps';
import { StockValidationRunner, type ValidationWorker } from '../../src/lib/stockValidation/runner';
import { validate_stock, validate_task_stock, type StockIssue } from '../../src/lib/stockValidation/validateStock';
import { new_task_row } from '../../src/lib/task/rows';
import { default_task_settings } from '../../src/lib/task/settings';
import type { Task, TaskRow, TaskSnapshot } from '../../src/records/types';

function task(kind: '1d' | '2d', settings: Record<string, unknown> = {}): Task {
  const defaults = default_task_settings(kind) as unknown as Record<string, unknown>;
  const options = { ...(defaults.options as object), ...((settings.options as object) ?? {}) };
  return {
    id: 't1',
    jobId: 'j1',
    name: 'Frames',
    kind,
    revision: 0,
    settings: { ...defaults, ...settings, options },
    status: 'draft',
  };
}

let counter = 0;
function row(section: 'parts' | 'stock', data: Record<string, unknown>): TaskRow {
  counter += 1;
  const id = String(data.id ?? `r${counter}`);
  return { id, section, position: counter, data: { ...data, id } };
}

const cut = (data: Record<string, unknown>) => row('parts', { quantity: '1', ...data });
const bar = (data: Record<string, unknown>) => row('stock', data);

function linear(rows: TaskRow[], settings: Record<string, unknown> = {}): StockIssue[] {
  return validate_task_stock({ task: task('1d', settings), rows });
}

function sheet(rows: TaskRow[], settings: Record<string, unknown> = {}): StockIssue[] {
  return validate_task_stock({ task: task('2d', settings), rows });
}

const summary = (issues: StockIssue[]) => issues.map((issue) => [issue.partId, issue.code]);

describe('stock validation of linear tasks', () => {
  test('parts without a quantity or a length are never flagged, even without stock', () => {
    const issues = linear([
      cut({ id: 'zero', label: 'Zero', length: '1000', quantity: '0' }),
      cut({ id: 'empty', label: 'Empty', length: '1000', quantity: '' }),
      cut({ id: 'short', label: 'Short', length: '0' }),
      cut({ id: 'typed', label: 'Typed', length: 'abc' }),
    ]);
    expect(issues).toEqual([]);
  });

  test('with no stock rows every valid part gets No stock, naming its material', () => {
    const issues = linear(
      [cut({ id: 'a', label: 'Frame', length: '1250' }), cut({ id: 'b', label: 'Rail', length: '980', grade: 'S355' })],
      { grade: '' },
    );
    expect(summary(issues)).toEqual([
      ['a', 'no_stock'],
      ['b', 'no_stock'],
    ]);
    expect(issues[0]!.message).toBe("Add stock bars matching Frame's Material: steel, Grade: Unspecified, Profile / section: Unspecified.");
    expect(issues[0]!.title).toBe('No stock');
    expect(issues[0]!.fields.map((f) => f.field)).toEqual(['material', 'grade', 'profile']);
  });

  test('a bar of 6000 holds four parts of 1250 after a 3 mm kerf', () => {
    const issues = linear([
      cut({ id: 'p', label: 'Frame', length: '1250', quantity: '5' }),
      bar({ id: 's', label: '6 m bar', length: '6000', quantity: '1' }),
    ]);
    expect(issues).toEqual([
      {
        partId: 'p',
        partName: 'Frame',
        code: 'stock_shortage',
        title: 'Insufficient stock',
        message:
          'Frame needs 5 pieces, but the matching stock can hold at most 4 after 3 mm kerf and end trims. Increase matching stock quantity or add stock.',
        stockIds: ['s'],
        fields: [
          { rowId: 'p', field: 'quantity', message: expect.any(String) },
          { rowId: 's', field: 'quantity', message: expect.any(String) },
        ],
      },
    ]);
  });

  test('stock of unlimited quantity silences the capacity and the group check', () => {
    const issues = linear([
      cut({ id: 'p', label: 'Frame', length: '1250', quantity: '500' }),
      bar({ id: 's1', label: 'Counted', length: '6000', quantity: '1' }),
      bar({ id: 's2', label: 'Unlimited', length: '6000', quantity: '' }),
    ]);
    expect(issues).toEqual([]);
  });

  test('materials compare without case; a different grade is a mismatch naming the grade', () => {
    const rows = [
      cut({ id: 'p', label: 'Frame', length: '1000', material: 'Steel', grade: 'S275' }),
      bar({ id: 's', label: 'Bar', length: '6000', quantity: '3', material: 'steel ', grade: 'S355' }),
    ];
    const issues = linear(rows);
    expect(summary(issues)).toEqual([['p', 'material_mismatch']]);
    expect(issues[0]!.message).toBe(
      'No compatible stock for Frame. Closest stock: Bar. Grade requires S275; stock has S355. Add matching stock or correct these fields.',
    );
    expect(issues[0]!.stockIds).toEqual(['s']);
    // No part shares the stock's grade, so the stock cell is marked as well.
    expect(issues[0]!.fields.map((f) => [f.rowId, f.field])).toEqual([
      ['p', 'grade'],
      ['s', 'grade'],
    ]);
    expect(issue_field_labels(issues).get('p')?.get('grade')).toBe('No matching grade');

    const same = linear([rows[0]!, bar({ id: 's', label: 'Bar', length: '6000', quantity: '3', material: 'steel', grade: 's275' })]);
    expect(same).toEqual([]);
  });

  test('the closest stock is the first with the fewest differences; stock used by other parts is not marked', () => {
    const issues = linear([
      cut({ id: 'p', label: 'Frame', length: '1000', material: 'Alu', grade: 'S275', profile: 'RHS' }),
      cut({ id: 'q', label: 'Rail', length: '1000', material: 'Steel', grade: 'S355', profile: 'IPE' }),
      bar({ id: 'far', label: 'Far', length: '6000', quantity: '9', material: 'Wood', grade: 'C24', profile: 'Beam' }),
      bar({ id: 'near', label: 'Near', length: '6000', quantity: '9', material: 'Steel', grade: 'S355', profile: 'IPE' }),
    ]);
    expect(summary(issues)).toEqual([['p', 'material_mismatch']]);
    expect(issues[0]!.message).toContain('Closest stock: Far.');
    const nearIssues = linear([
      cut({ id: 'p', label: 'Frame', length: '1000', material: 'Steel', grade: 'S275', profile: 'IPE' }),
      cut({ id: 'q', label: 'Rail', length: '1000', material: 'Steel', grade: 'S355', profile: 'IPE' }),
      bar({ id: 'near', label: 'Near', length: '6000', quantity: '9', material: 'Steel', grade: 'S355', profile: 'IPE' }),
    ]);
    expect(nearIssues[0]!.fields).toEqual([{ rowId: 'p', field: 'grade', message: nearIssues[0]!.message }]);
  });

  test('a part longer than every matching bar after trims does not fit', () => {
    const issues = linear(
      [
        cut({ id: 'p', label: 'Beam', length: '6000.5' }),
        bar({ id: 's', label: 'Bar', length: '6000', quantity: '2' }),
        bar({ id: 't', label: 'Bar 2', length: '5000', quantity: '2' }),
      ],
      { options: { trimStart: '10', trimEnd: '5' } },
    );
    expect(summary(issues)).toEqual([['p', 'too_large']]);
    expect(issues[0]!.message).toBe(
      'Beam is 6,000.5 mm; the longest matching bar has 5,985 mm usable after end trims. Add longer stock or review length and trim.',
    );
    expect(issues[0]!.stockIds).toEqual(['s', 't']);
    expect(issue_field_labels(issues).get('s')?.get('length')).toBe('Does not fit');
  });

  test('the group check flags parts that each fit while the group lacks material', () => {
    const issues = linear(
      [
        cut({ id: 'a', label: 'A', length: '600' }),
        cut({ id: 'b', label: 'B', length: '600' }),
        cut({ id: 'c', label: 'C', length: '100', material: 'Alu' }),
        bar({ id: 's', label: 'Bar', length: '1000', quantity: '1' }),
        bar({ id: 'al', label: 'Alu bar', length: '1000', quantity: '1', material: 'Alu' }),
      ],
      { options: { kerf: '0' } },
    );
    expect(summary(issues)).toEqual([
      ['a', 'stock_shortage'],
      ['b', 'stock_shortage'],
    ]);
    expect(issues[0]!.message).toBe(
      'This material group needs at least 1,200 mm, but matching stock provides 1,000. Increase matching stock quantity or add stock; unusable offcuts can require additional bars.',
    );
  });

  test('a stock cell is named by the first issue that marks it, so large groups stay small', () => {
    const rows = [
      ...Array.from({ length: 300 }, (_, n) => cut({ id: `p${n}`, label: `P${n}`, length: '1000' })),
      ...Array.from({ length: 200 }, (_, n) => bar({ id: `s${n}`, label: `S${n}`, length: '1000', quantity: '1' })),
    ];
    const issues = linear(rows);
    expect(issues).toHaveLength(300);
    expect(issues.every((issue) => issue.code === 'stock_shortage' && issue.stockIds.length === 200)).toBe(true);
    expect(issues.reduce((sum, issue) => sum + issue.fields.length, 0)).toBe(500);
    const messages = issue_field_messages(issues);
    expect([...messages.keys()]).toHaveLength(500);
    expect(messages.get('s199')?.get('quantity')).toBe(issues[0]!.message);
  });

  test('mitred parts use their square blanks and no kerf; invalid end cuts ask for review', () => {
    const settings = { miterCuts: true };
    // 45° on one end with a 3 mm kerf: 1000 + 4.243 + 3 = 1007.243 per part; 6000 / 1007.243 holds 5.
    const rows = [
      cut({ id: 'p', label: 'Post', length: '1000', quantity: '6', leftAngleDeg: '45', rightAngleDeg: '0', profileWidth: '40' }),
      cut({ id: 'bad', label: 'Brace', length: '800', leftAngleDeg: '90', rightAngleDeg: '0', profileWidth: '40' }),
      bar({ id: 's', label: 'Bar', length: '6000', quantity: '1' }),
    ];
    const issues = linear(rows, settings);
    expect(summary(issues)).toEqual([
      ['p', 'stock_shortage'],
      ['bad', 'invalid_miter'],
    ]);
    expect(issues[0]!.message).toContain('can hold at most 5 after 0 mm kerf');
    expect(issues[1]!.title).toBe('Review end cuts');
    expect(issues[1]!.message).toBe('Brace: end angles must be between -90° and 90°, excluding ±90°.');
    expect(issues[1]!.fields.map((f) => f.field)).toEqual(['length', 'leftAngleDeg', 'rightAngleDeg', 'profileWidth']);

    const tooLong = linear([cut({ id: 'p', label: 'Post', length: '5997', leftAngleDeg: '45', profileWidth: '40' }), rows[2]!], settings);
    expect(tooLong[0]!.message).toBe(
      'Post requires a square blank and cutting allowances of 6,004.243 mm; the longest matching bar has 6,000 mm usable after end trims. Add longer stock or review length and trim.',
    );
  });

  test('a stored solver input is validated as it stands', () => {
    const input = {
      unit: 'cm',
      material: 'steel',
      miterPlanningVersion: 1,
      options: { kerf: 0.3, trimStart: 0, trimEnd: 0 },
      cuts: [
        {
          id: 'c1',
          label: 'Rail',
          length: 250,
          quantity: 3,
          materialSpec: { material: 'steel', grade: '', profile: '' },
          miter: { leftAngleDeg: 0, rightAngleDeg: 0, profileWidth: 0, lengthBasis: 'overall' },
        },
      ],
      stock: [{ id: 's1', label: 'Bar', length: 600, quantity: 1, materialSpec: { material: 'steel', grade: '', profile: '' } }],
    };
    // Square blanks take 250.3 cm each: a 600 cm bar holds two.
    const issues = validate_stock('1d', input);
    expect(issues[0]!.message).toBe(
      'Rail needs 3 pieces, but the matching stock can hold at most 2 after 0 cm kerf and end trims. Increase matching stock quantity or add stock.',
    );
  });
});

const sheetPart = (data: Record<string, unknown>) =>
  row('parts', { shape: 'rectangle', width: 0, height: 0, diameter: 0, quantity: 1, materialCode: 'Steel', grade: '', thickness: null, rotationRule: 'right_angles', ...data });
const sheetStock = (data: Record<string, unknown>) =>
  row('stock', { width: 0, height: 0, quantity: null, materialCode: 'Steel', grade: '', thickness: null, cost: null, ...data });

describe('stock validation of sheet tasks', () => {
  test('without sheets every valid part gets No stock; a new default part row does not stop the check', () => {
    const fresh = new_task_row(task('2d'), 'parts', 2);
    const issues = sheet([sheetPart({ id: 'a', name: 'Panel', width: 600, height: 400, thickness: 10 }), fresh]);
    expect(summary(issues)).toEqual([['a', 'no_stock']]);
    expect(issues[0]!.message).toBe("Add sheet stock matching Panel's Material: steel, Grade: Unspecified, Thickness: 10.");
  });

  test('the check reads millimetres, rotations and the edge margin', () => {
    // A task in cm: the sheet is 120 × 80 cm, the part 115 × 50 cm; a 5 cm margin leaves 110 × 70.
    const settings = { unit: 'cm', options: { edgeMargin: 0.5 } };
    const rows = [
      sheetPart({ id: 'p', name: 'Long', width: 115, height: 50, rotationRule: 'fixed' }),
      sheetStock({ id: 's', name: 'Plate', width: 120, height: 80, quantity: 2 }),
    ];
    expect(summary(sheet(rows, settings))).toEqual([]);
    const tight = sheet(rows, { unit: 'cm', options: { edgeMargin: 3 } });
    expect(summary(tight)).toEqual([['p', 'too_large']]);
    expect(tight[0]!.message).toBe(
      'Long exceeds all matching sheet dimensions at its allowed rotations, after an edge margin of 30 mm. Add a larger sheet or review dimensions, rotation and margin.',
    );
    expect(issue_field_labels(tight).get('p')?.get('rotationRule')).toBe('No fitting rotation');
    // Turned by 90° the part of 70 × 115 fits a sheet of 80 × 120.
    const turned = sheet([
      sheetPart({ id: 'p', name: 'Long', width: 115, height: 70 }),
      sheetStock({ id: 's', name: 'Plate', width: 80, height: 120, quantity: 2 }),
    ], { unit: 'cm', options: { edgeMargin: 0 } });
    expect(turned).toEqual([]);
  });

  test('capacity by area, then the group check in mm²', () => {
    const issues = sheet([
      sheetPart({ id: 'p', name: 'Panel', width: 600, height: 400, quantity: 10 }),
      sheetStock({ id: 's', name: 'Plate', width: 1250, height: 1000, quantity: 1 }),
    ]);
    expect(issues[0]!.message).toBe(
      'Panel needs 10 pieces, but the matching stock can hold at most 5 before gaps and margins. Increase matching stock quantity or add stock.',
    );
    const group = sheet(
      [
        sheetPart({ id: 'a', name: 'A', width: 700, height: 1000, quantity: 1 }),
        sheetPart({ id: 'b', name: 'B', width: 700, height: 1000, quantity: 1 }),
        sheetStock({ id: 's', name: 'Plate', width: 1250, height: 1000, quantity: 1 }),
      ],
      { options: { edgeMargin: 0 } },
    );
    expect(summary(group)).toEqual([
      ['a', 'stock_shortage'],
      ['b', 'stock_shortage'],
    ]);
    expect(group[0]!.message).toBe(
      'This material group needs at least 1,400,000 mm², but matching stock provides 1,250,000. Increase matching stock quantity or add stock; gaps and margins can require additional sheets.',
    );
  });

  test('a thickness that differs is a mismatch with the thickness label', () => {
    const issues = sheet([
      sheetPart({ id: 'p', name: 'Panel', width: 100, height: 100, thickness: 10 }),
      sheetStock({ id: 's', name: 'Plate', width: 1000, height: 1000, thickness: 8 }),
    ]);
    expect(issues[0]!.message).toBe(
      'No compatible stock for Panel. Closest stock: Plate. Thickness requires 10; stock has 8. Add matching stock or correct these fields.',
    );
    expect(issue_field_labels(issues).get('s')?.get('thickness')).toBe('No matching thickness');
  });
});

describe('field maps and the runner', () => {
  test('the first issue that names a cell wins; codes give the short labels', () => {
    const issue = (partId: string, code: StockIssue['code'], field: string, message: string): StockIssue => ({
      partId,
      partName: partId,
      code,
      title: '',
      message,
      stockIds: ['s'],
      fields: [
        { rowId: partId, field, message },
        { rowId: 's', field, message },
      ],
    });
    const issues = [issue('a', 'stock_shortage', 'quantity', 'first'), issue('b', 'invalid_miter', 'quantity', 'second')];
    expect(issue_field_messages(issues).get('s')?.get('quantity')).toBe('first');
    expect(issue_field_labels(issues).get('s')?.get('quantity')).toBe('Check stock quantity');
    expect(issue_field_labels(issues).get('b')?.get('quantity')).toBe('Needs review');
    expect(issue_field_labels([issue('c', 'material_mismatch', 'profile', 'm')]).get('c')?.get('profile')).toBe(
      'No matching profile',
    );
  });

  test('a newer computation ends the worker of the older one, whose late answer is dropped', () => {
    const workers: (ValidationWorker & { terminated: boolean; posted: unknown[] })[] = [];
    const shown: StockIssue[][] = [];
    const runner = new StockValidationRunner(
      { onIssues: (issues) => shown.push(issues), onError: (text) => shown.push([{ message: text } as StockIssue]) },
      () => {
        const worker = { onmessage: null, onerror: null, terminated: false, posted: [] as unknown[], postMessage(m: unknown) { this.posted.push(m); }, terminate() { this.terminated = true; } };
        workers.push(worker);
        return worker;
      },
      0,
    );
    const big: TaskSnapshot = { task: task('1d'), rows: Array.from({ length: 2001 }, () => cut({ label: 'P', length: '10' })) };
    runner.run(big);
    runner.run(big);
    expect(workers.map((w) => w.terminated)).toEqual([true, false]);
    workers[0]!.onmessage?.({ data: { issues: [{ partId: 'stale' }] } } as MessageEvent);
    expect(shown).toEqual([]);
    workers[1]!.onmessage?.({ data: { issues: [] } } as MessageEvent);
    expect(shown).toEqual([[]]);
    expect(workers[1]!.terminated).toBe(true);
    // Small tasks are validated at once in the page, ending any worker still running.
    runner.run(big);
    runner.run({ task: task('1d'), rows: [cut({ id: 'x', label: 'X', length: '10' })] });
    expect(workers[2]!.terminated).toBe(true);
    expect(shown[1]!.map((issue) => issue.code)).toEqual(['no_stock']);
  });

  test('a burst of changes to a large task reaches one worker, with its last state', () => {
    vi.useFakeTimers();
    try {
      const posted: unknown[] = [];
      const runner = new StockValidationRunner({ onIssues: () => undefined, onError: () => undefined }, () => ({
        onmessage: null,
        onerror: null,
        postMessage: (message: unknown) => posted.push(message),
        terminate: () => undefined,
      }));
      const snapshots = [1, 2, 3].map((n): TaskSnapshot => ({
        task: task('1d'),
        rows: Array.from({ length: 2000 + n }, () => cut({ label: 'P', length: '10' })),
      }));
      for (const snapshot of snapshots) runner.run(snapshot);
      expect(posted).toEqual([]);
      vi.advanceTimersByTime(200);
      expect(posted).toEqual([snapshots[2]]);
      runner.run(snapshots[0]!);
      runner.stop();
      vi.advanceTimersByTime(200);
      expect(posted).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
