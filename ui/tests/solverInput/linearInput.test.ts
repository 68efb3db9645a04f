import { describe, expect, test } from 'vitest';
import { build_solver_input } from '../../src/lib/solverInput/buildInput';
import type { LinearSolverInput } from '../../src/lib/solverInput/linearInput';
import { built as built_as, refusal, row } from './build';
import { default_task_settings } from '../../src/lib/task/settings';
import type { TaskRow, TaskSnapshot } from '../../src/records/types';

type Data = Record<string, unknown>;
const cut = (data: Data) => row('parts', { quantity: '1', ...data });
const stock = (data: Data) => row('stock', data);

function snapshot(rows: TaskRow[], settings: Data = {}, options: Data = {}): TaskSnapshot {
  const defaults = default_task_settings('1d');
  return {
    task: {
      id: 't1',
      jobId: 'j1',
      name: 'Frames',
      kind: '1d',
      revision: 4,
      status: 'draft',
      settings: { ...defaults, ...settings, options: { ...defaults.options, ...options } },
    },
    rows,
  };
}

const built = (snap: TaskSnapshot) => built_as<LinearSolverInput>(snap);

const BAR = () => stock({ label: '6 m bar', length: '6000', quantity: '', cost: '' });

describe('linear solver input', () => {
  test('builds the grouped document with every row carrying its material', () => {
    const rows = [
      stock({ label: ' 6 m bar ', length: '6000', quantity: '12', cost: '45.5', material: 'Alu', grade: null }),
      stock({ label: '', length: '1e3', quantity: '', cost: '' }),
      cut({ label: 'Frame', length: '1250', quantity: '4', priority: '2' }),
      cut({ label: 'Rail', length: 980, quantity: '1.0', profile: '' }),
    ];
    const input = built(snapshot(rows, { material: ' Steel', grade: 'S235', profile: 'RHS 40' }));
    const [s1, s2] = rows.slice(0, 2).map((r) => r.id);
    const [c1, c2] = rows.slice(2).map((r) => r.id);
    expect(input).toEqual({
      material: ' Steel',
      unit: 'mm',
      stock: [
        { id: s1, label: '6 m bar', length: 6000, quantity: 12, cost: 45.5, materialSpec: { material: 'Alu', grade: 'S235', profile: 'RHS 40' } },
        { id: s2, label: 'Stock 2', length: 1000, quantity: null, cost: null, materialSpec: { material: 'Steel', grade: 'S235', profile: 'RHS 40' } },
      ],
      cuts: [
        { id: c1, label: 'Frame', length: 1250, quantity: 4, priority: 2, materialSpec: { material: 'Steel', grade: 'S235', profile: 'RHS 40' } },
        // An empty profile in the row means unspecified; it does not inherit the task's.
        { id: c2, label: 'Rail', length: 980, quantity: 1, materialSpec: { material: 'Steel', grade: 'S235', profile: '' } },
      ],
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
        timeLimitMs: 3000,
      },
      groupingVersion: 1,
    });
    expect('priority' in input.cuts[1]!).toBe(false);
    expect('miterPlanningVersion' in input).toBe(false);
  });

  test('every problem of the rows and rules is named at once, in row order', () => {
    const rows = [
      stock({ label: 'Short bar', length: '0', quantity: '2.5', cost: '-1' }),
      stock({ label: '', length: '12mm', quantity: '0', cost: 'x' }),
      cut({ label: 'Frame', length: '-5', quantity: '', priority: '1.5' }),
      cut({ label: '', length: '300', quantity: 'two', priority: '' }),
    ];
    const options = { kerf: '', trimStart: '-1', trimEnd: 'abc', scrapStrategy: 'concentrate_offcuts', reusableOffcutThreshold: '0' };
    expect(refusal(snapshot(rows, {}, options))).toBe(
      [
        'Error: Short bar length must be positive.',
        'Short bar quantity must be a positive whole number.',
        'Short bar cost must be zero or greater.',
        'Stock 2 length must be positive.',
        'Stock 2 quantity must be a positive whole number.',
        'Stock 2 cost must be zero or greater.',
        'Frame length must be positive.',
        'Frame quantity must be a positive whole number.',
        'Frame priority must be a positive whole number.',
        'Cut 2 quantity must be a positive whole number.',
        'Kerf cannot be negative.',
        'Start trim loss cannot be negative.',
        'End trim loss cannot be negative.',
        'Minimum reusable offcut must be positive.',
      ].join('\n'),
    );
  });

  test.each([
    ['an untouched new part row "Part <n>"', [cut({ label: 'Part 2', length: '', priority: '' })]],
    ['a "Cut <n>" row with quantity 1', [cut({ label: 'Cut 3', length: '', quantity: '1', priority: '' })]],
    ['a row with no label and no quantity', [cut({ label: '', length: '', quantity: '' })]],
  ])('%s counts as blank', (_name, parts) => {
    expect(refusal(snapshot([BAR(), ...parts]))).toBe('Error: Add at least one valid cut piece.');
  });

  test.each([
    ['a default label with a length', { label: 'Part 2', length: '40' }, 'Part 2'],
    ['a default label with quantity 2', { label: 'Part 2', length: '', quantity: '2' }, 'Part 2 length must be positive.'],
    ['another label without values', { label: 'Part two', length: '' }, 'Part two length must be positive.'],
  ])('%s is a part', (_name, data, expected) => {
    const answer = build_solver_input(snapshot([BAR(), cut(data)]));
    if ('error' in answer) expect(answer.error).toBe(`Error: ${expected}`);
    else expect((answer.input as LinearSolverInput).cuts.map((c) => c.label)).toEqual([expected]);
  });

  test('blank stock rows are skipped and a list of only blanks asks for stock', () => {
    const blanks = [stock({ label: 'Stock 1', length: '', quantity: '', cost: '' }), stock({ label: '  ' })];
    expect(refusal(snapshot([...blanks, cut({ label: 'A', length: '10' })]))).toBe('Error: Add at least one valid stock length.');
    const named = built(snapshot([stock({ label: 'Stock 1', length: '500' }), cut({ label: 'A', length: '10' })]));
    expect(named.stock.map((s) => s.label)).toEqual(['Stock 1']);
  });

  test.each([
    // [scrapStrategy, reuseOffcuts, threshold] → [strategy, reuse, threshold sent]
    [undefined, true, '250.5', 'concentrate_offcuts', true, 250.5],
    [undefined, false, '250', 'material_only', false, 250],
    ['Concentrate_offcuts', true, '300', 'concentrate_offcuts', true, 300],
    ['material_only', true, 'abc', 'material_only', false, 500],
    ['prefer_exact_bars', false, undefined, 'prefer_exact_bars', true, 500],
  ])('scrap strategy %s with reuse %s and threshold %s', (strategy, reuse, threshold, sent, reuseSent, thresholdSent) => {
    const options: Data = { scrapStrategy: strategy, reuseOffcuts: reuse, reusableOffcutThreshold: threshold };
    const input = built(snapshot([BAR(), cut({ label: 'A', length: '10' })], {}, options));
    expect([input.options.scrapStrategy, input.options.reuseOffcuts, input.options.reusableOffcutThreshold]).toEqual([
      sent,
      reuseSent,
      thresholdSent,
    ]);
  });

  test.each([
    [4500, 4500],
    [0, 3000],
    [-10, 3000],
    [1500.5, 3000],
    ['4000', 3000],
    [null, 3000],
    [2 ** 53, 3000],
  ])('time limit %s is sent as %s', (limit, sent) => {
    const input = built(snapshot([BAR(), cut({ label: 'A', length: '10' })], {}, { timeLimitMs: limit, solverMode: 'Fast' }));
    expect(input.options.timeLimitMs).toBe(sent);
    expect(input.options.solverMode).toBe('auto');
  });

  test('the first row without a material stops the build, even when other rows are fine', () => {
    const rows = [BAR(), cut({ label: 'Good', length: '10' }), cut({ label: 'Bare ', length: '10', material: '' })];
    // An empty material in the row does not inherit the task's "steel".
    expect(refusal(snapshot(rows))).toBe('Error: Choose a material for Bare .');
    const noDefault = [stock({ label: 'Bar', length: '100' }), cut({ label: 'A', length: '10', material: 'Oak' })];
    expect(refusal(snapshot(noDefault, { material: '' }))).toBe('Error: Choose a material for Bar.');
    const inherits = built(snapshot([stock({ label: 'Bar', length: '100', material: null }), cut({ label: 'A', length: '10' })]));
    expect(inherits.stock[0]!.materialSpec.material).toBe('steel');
  });

  test.each([
    ['miter cuts off, one angled end', false, { leftAngleDeg: '45' }, 'Error: Brace: enable miter cuts to retain these end angles.'],
    ['miter cuts off, an impossible angle', false, { rightAngleDeg: '95' }, 'Error: Brace: end angles must be between -90° and 90°, excluding ±90°.'],
    [
      'miter cuts on, end cuts that meet',
      true,
      { length: '10', profileWidth: '20', leftAngleDeg: '45', rightAngleDeg: '0' },
      'Error: Brace: the end cuts intersect. Increase overall length or reduce width/angles.',
    ],
    ['miter cuts on, angled without a width', true, { leftAngleDeg: '30', profileWidth: '' }, 'Error: Brace: enter a positive profile width in the cutting plane.'],
  ])('%s is refused', (_name, miterCuts, data, message) => {
    expect(refusal(snapshot([BAR(), cut({ label: 'Brace', length: '400', ...data })], { miterCuts }))).toBe(message);
  });

  test('with miter cuts on every part carries its end cuts, square ends included', () => {
    const rows = [
      BAR(),
      cut({ label: 'Square', length: '400', leftAngleDeg: '0', rightAngleDeg: '0', profileWidth: '' }),
      cut({ label: 'Mitred', length: '400', leftAngleDeg: '45', rightAngleDeg: '-30', profileWidth: '40' }),
    ];
    const input = built(snapshot(rows, { miterCuts: true }));
    expect(input.miterPlanningVersion).toBe(1);
    expect(input.cuts.map((c) => c.miter)).toEqual([
      { leftAngleDeg: 0, rightAngleDeg: 0, profileWidth: 0, lengthBasis: 'overall' },
      { leftAngleDeg: 45, rightAngleDeg: -30, profileWidth: 40, lengthBasis: 'overall' },
    ]);
  });

  test('a cell holding something other than text or a number is refused by its check', () => {
    const answer = refusal(snapshot([BAR(), cut({ label: 'Odd', length: { value: 5 }, quantity: true })]));
    expect(answer).toBe('Error: Odd length must be positive.\nOdd quantity must be a positive whole number.');
  });
});
