import { describe, expect, test, vi } from 'vitest';
import { field_highlights, issue_field_labels, issue_field_messages } from '../../src/lib/stockValidation/fieldMaps';
import {
  StockValidationRunner,
  type ValidationAnswer,
  type ValidationMessage,
  type ValidationWorker,
} from '../../src/lib/stockValidation/runner';
import { number_issues, same_packing, TextTable, unpack_issues, type IssueList, type PackedIssues } from '../../src/lib/stockValidation/packedIssues';
import { apply_stored_changes, same_row, stored_changes } from '../../src/lib/stockValidation/storedRows';
import { validate_stock, validate_task_stock, type StockIssue } from '../../src/lib/stockValidation/validateStock';
import { new_task_row } from '../../src/lib/task/rows';
import { default_task_settings } from '../../src/lib/task/settings';
import type { Task, TaskRow } from '../../src/records/types';
import { random_source } from '../helpers/randomLayouts';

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

/** The issues packed on their own, with every text they use. */
function pack_issues(issues: readonly StockIssue[]): PackedIssues {
  const table = new TextTable();
  const numbers = number_issues(issues, table);
  return { ...numbers, ...table.take() };
}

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
    expect(rows.filter((entry) => messages.get(entry.id) !== undefined)).toHaveLength(500);
    expect(messages.get('s199')?.get('quantity')).toBe(issues[0]!.message);

    // Packed for the trip from the worker: the same issues come back, the shared list still shared.
    const packed = pack_issues(issues);
    expect(packed.texts.filter((text) => text === issues[0]!.message)).toHaveLength(1);
    const received = structuredClone(packed);
    const unpacked = unpack_issues(received, received.texts);
    expect(unpacked.slice()).toEqual(issues);
    expect(unpacked.at(1)!.stockIds).toBe(unpacked.at(0)!.stockIds);
    // Read one at a time, as an array reads.
    for (const [start, end] of [[0, 20], [-2, undefined], [298, 400], [5, 3], [-400, 2]] as const) {
      expect(unpacked.slice(start, end), `slice(${start}, ${end})`).toEqual(issues.slice(start, end));
    }
    for (const index of [0, 299, -1, 300, -301]) expect(unpacked.at(index), `at(${index})`).toEqual(issues.at(index));
    expect(same_packing(packed, pack_issues(linear(rows)))).toBe(true);
    // The index of named rows that comes with them gives the same highlights as one built in the page.
    const review = [{ ...issues[5]!, fields: [{ rowId: 's3', field: 'length', message: 'Reviewed' }] }];
    const sent = field_highlights(unpacked, review, null);
    const built = field_highlights(structuredClone(issues), review, null);
    for (const id of [...rows.map((entry) => entry.id), 'nobody']) {
      expect(sent.messages.get(id)).toEqual(built.messages.get(id));
      expect(sent.labels.get(id)).toEqual(built.labels.get(id));
    }
    expect(sent.messages.get('s3')?.get('length')).toBe('Reviewed');
    expect(same_packing(packed, pack_issues(issues.slice(1)))).toBe(false);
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

  test('highlights over new issues keep the maps of rows whose texts stayed the same', () => {
    const issue = (partId: string, message: string): StockIssue => ({
      partId,
      partName: partId,
      code: 'stock_shortage',
      title: 'Insufficient stock',
      message,
      stockIds: [],
      fields: [{ rowId: partId, field: 'quantity', message }],
    });
    const first = field_highlights([issue('a', 'one'), issue('b', 'two')], [], null);
    const a = first.messages.get('a');
    const b = first.messages.get('b');
    const next = field_highlights([issue('a', 'one'), issue('b', 'three')], [], first);
    expect(next.messages.get('a')).toBe(a);
    expect(next.messages.get('b')).not.toBe(b);
    expect(next.messages.get('b')?.get('quantity')).toBe('three');
    expect(next.labels.get('b')?.get('quantity')).toBe('Check stock quantity');
    expect(next.messages.get('c')).toBeUndefined();
  });
});

type FakeWorker = ValidationWorker & { terminated: boolean; posted: ValidationMessage[] };

function fake_workers() {
  const workers: FakeWorker[] = [];
  const make = (): ValidationWorker => {
    const worker: FakeWorker = {
      onmessage: null,
      onerror: null,
      terminated: false,
      posted: [],
      postMessage(message: unknown) {
        this.posted.push(structuredClone(message) as ValidationMessage);
      },
      terminate() {
        this.terminated = true;
      },
    };
    workers.push(worker);
    return worker;
  };
  const answer = (worker: FakeWorker, data: ValidationAnswer) => worker.onmessage?.({ data } as MessageEvent);
  return { workers, make, answer };
}

const big_rows = (count = 2001) => Array.from({ length: count }, (_, n) => cut({ id: `b${n}`, label: 'P', length: '10' }));

describe('stock validation runner', () => {
  test('one worker serves the workspace; a newer computation supersedes the answer of the older one', () => {
    const { workers, make, answer } = fake_workers();
    const shown: StockIssue[][] = [];
    const errors: string[] = [];
    const runner = new StockValidationRunner({ onIssues: (issues) => shown.push(issues.slice()), onError: (text) => errors.push(text) }, make, 0);
    const rows = big_rows();
    runner.run(task('1d'), rows);
    runner.run(task('1d'), rows);
    expect(workers).toHaveLength(1);
    const [worker] = workers;
    expect(worker!.posted.map((message) => message.kind)).toEqual(['stored', 'validate', 'validate']);
    const [first, second] = worker!.posted.slice(1) as Extract<ValidationMessage, { kind: 'validate' }>[];
    const stale = linear([cut({ id: 'stale', label: 'Stale', length: '10' })]);
    answer(worker!, { id: first!.id, packed: pack_issues(stale) });
    expect(shown).toEqual([]);
    answer(worker!, { id: second!.id, packed: pack_issues([]) });
    expect(shown).toEqual([[]]);
    // An unchanged answer leaves the shown issues as they are; the worker is told which it is.
    runner.run(task('1d'), rows);
    const third = worker!.posted.at(-1) as Extract<ValidationMessage, { kind: 'validate' }>;
    expect(third.shown).toBe(second!.id);
    answer(worker!, { id: third.id, unchanged: true });
    expect(shown).toHaveLength(1);
    // Small tasks are validated at once in the page; a late answer of the worker is dropped.
    runner.run(task('1d'), rows);
    runner.run(task('1d'), [cut({ id: 'x', label: 'X', length: '10' })]);
    expect(shown[1]!.map((issue) => issue.code)).toEqual(['no_stock']);
    answer(worker!, { id: (worker!.posted.at(-1) as { id: number }).id, packed: pack_issues([]) });
    expect(shown).toHaveLength(2);
    // After the page's own answer the worker must send its issues in full.
    runner.run(task('1d'), rows);
    expect((worker!.posted.at(-1) as Extract<ValidationMessage, { kind: 'validate' }>).shown).toBeNull();
    expect(worker!.terminated).toBe(false);
    expect(errors).toEqual([]);
    runner.stop();
    expect(worker!.terminated).toBe(true);
  });

  test('answers carry only the texts the page has not had, those of a superseded answer too', () => {
    const { workers, make, answer } = fake_workers();
    const shown: StockIssue[][] = [];
    const lists: IssueList[] = [];
    const runner = new StockValidationRunner(
      {
        onIssues: (issues) => {
          lists.push(issues);
          shown.push(issues.slice());
        },
        onError: () => undefined,
      },
      make,
      0,
    );
    // The worker's side: one table of texts for every answer.
    const table = new TextTable();
    const packed = (issues: StockIssue[]) => structuredClone({ ...number_issues(issues, table), ...table.take() });
    const rows = [...big_rows(), bar({ id: 'bar', label: 'Bar', length: '100', quantity: '1' })];
    const with_quantity = (quantity: string) => {
      const edited = { ...rows[0]!, data: { ...rows[0]!.data, quantity } };
      return { pending: new Map([[edited.id, edited]]), issues: linear([edited, ...rows.slice(1)]) };
    };
    const ids = () => workers[0]!.posted.filter((message) => message.kind === 'validate').map((message) => message.id);
    const first = with_quantity('2');
    runner.run(task('1d'), rows, first.pending);
    const firstAnswer = packed(first.issues);
    answer(workers[0]!, { id: ids().at(-1)!, packed: firstAnswer });
    // A new quantity changes the message of every part of the group, and nothing else.
    const [stale, fresh] = [with_quantity('3'), with_quantity('4')];
    runner.run(task('1d'), rows, stale.pending);
    runner.run(task('1d'), rows, fresh.pending);
    const [staleId, freshId] = ids().slice(-2);
    const staleAnswer = packed(stale.issues);
    const freshAnswer = packed(fresh.issues);
    expect([staleAnswer.texts, freshAnswer.texts]).toEqual([[stale.issues[0]!.message], [fresh.issues[0]!.message]]);
    answer(workers[0]!, { id: staleId!, packed: staleAnswer });
    answer(workers[0]!, { id: freshId!, packed: freshAnswer });
    expect(shown).toEqual([first.issues, fresh.issues]);
    expect(field_highlights(lists[1]!, [], null).messages.get('b7')).toEqual(new Map([['quantity', fresh.issues[7]!.message]]));
    expect(firstAnswer.texts.length).toBeGreaterThan(2001);
    // Texts that do not continue the page's copy are refused with the worker that sent them.
    runner.run(task('1d'), rows, first.pending);
    answer(workers[0]!, { id: ids().at(-1)!, packed: { ...packed(first.issues), textsFrom: 5 } });
    expect(workers[0]!.terminated).toBe(true);
    expect(shown).toHaveLength(2);
  });

  test('a new read sends only the rows that changed, an edit only the pending rows', () => {
    const { workers, make } = fake_workers();
    const runner = new StockValidationRunner({ onIssues: () => undefined, onError: () => undefined }, make, 0);
    const rows = big_rows(2010);
    runner.run(task('1d'), rows);
    // The same rows read again, one of them changed: a fresh copy, as a read gives it.
    const reread = structuredClone(rows);
    reread[5] = { ...reread[5]!, data: { ...reread[5]!.data, length: '12' } };
    runner.run(task('1d'), reread);
    const edited = { ...reread[7]!, data: { ...reread[7]!.data, quantity: '3' } };
    runner.run(task('1d'), reread, new Map([[edited.id, edited]]));
    // A read without one row.
    const shorter = reread.filter((_, index) => index !== 9);
    runner.run(task('1d'), shorter);
    const posted = workers[0]!.posted;
    expect(posted.map((message) => message.kind)).toEqual(['stored', 'validate', 'stored_changes', 'validate', 'validate', 'stored_changes', 'validate']);
    expect(posted[2]).toEqual({ kind: 'stored_changes', changes: { upserts: [reread[5]], deletes: [], order: null } });
    expect((posted[4] as Extract<ValidationMessage, { kind: 'validate' }>).pending).toEqual([[edited.id, edited]]);
    expect(posted[5]).toEqual({ kind: 'stored_changes', changes: { upserts: [], deletes: [rows[9]!.id], order: shorter.map((row) => row.id) } });
  });

  test('a worker that fails is replaced by one that receives every stored row', () => {
    const { workers, make } = fake_workers();
    const errors: string[] = [];
    const runner = new StockValidationRunner({ onIssues: () => undefined, onError: (text) => errors.push(text) }, make, 0);
    const rows = big_rows();
    runner.run(task('1d'), rows);
    workers[0]!.onerror?.({ message: 'out of memory' } as ErrorEvent);
    expect(errors).toEqual(['Error: out of memory']);
    expect(workers[0]!.terminated).toBe(true);
    runner.run(task('1d'), rows);
    expect(workers[1]!.posted.map((message) => message.kind)).toEqual(['stored', 'validate']);
  });

  test('a burst of changes to a large task asks the worker once, with its last state', () => {
    vi.useFakeTimers();
    try {
      const { workers, make } = fake_workers();
      const runner = new StockValidationRunner({ onIssues: () => undefined, onError: () => undefined }, make);
      const rows = big_rows();
      const edits = [1, 2, 3].map((n) => {
        const row = { ...rows[0]!, data: { ...rows[0]!.data, quantity: String(n) } };
        return new Map([[row.id, row]]);
      });
      for (const pending of edits) runner.run(task('1d'), rows, pending);
      expect(workers).toEqual([]);
      vi.advanceTimersByTime(200);
      const validations = workers[0]!.posted.filter((message) => message.kind === 'validate');
      expect(validations.map((message) => message.pending)).toEqual([[...edits[2]!]]);
      runner.run(task('1d'), rows);
      runner.stop();
      vi.advanceTimersByTime(200);
      expect(workers[0]!.posted.filter((message) => message.kind === 'validate')).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('stored rows kept by the worker', () => {
  test('the changes sent turn the kept rows into the rows read, whatever was edited, added, removed or moved', () => {
    const source = random_source(7);
    const random = (n: number) => Math.floor(source() * n);
    for (let round = 0; round < 200; round += 1) {
      const kept = Array.from({ length: 1 + random(30) }, (_, n) => cut({ id: `k${n}`, label: `K${n}`, length: String(random(9)) }));
      let next = structuredClone(kept);
      for (let step = random(6); step > 0; step -= 1) {
        const at = random(next.length + 1);
        const action = random(4);
        if (action === 0 && next.length > 0) next.splice(at % next.length, 1);
        else if (action === 1) next.splice(at, 0, cut({ id: `n${round}-${step}`, label: 'New', length: '5' }));
        else if (action === 2 && next.length > 0) {
          const row = next[at % next.length]!;
          next[at % next.length] = { ...row, data: { ...row.data, grade: `S${random(3)}`, geometry: { outer: [{ x: random(2), y: 0 }] } } };
        } else if (next.length > 1) next = [...next.slice(at % next.length), ...next.slice(0, at % next.length)];
      }
      const changes = stored_changes(kept, next);
      expect(apply_stored_changes(kept, structuredClone(changes))).toEqual(next);
      const unchanged = next.filter((row) => kept.some((before) => same_row(before, row)));
      expect(changes.upserts).toHaveLength(next.length - unchanged.length);
    }
  });
});

