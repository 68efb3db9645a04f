import { describe, expect, test } from 'vitest';
import type { Point } from '../../../src/lib/layout/geometry';
import { OUTSIDE_MESSAGE, gap_message, validate_layout, type LayoutResult } from '../../../src/lib/layout/layoutCheck';
import { remnant_candidate } from '../../../src/lib/layout/remnant';
import { plain_validate_layout } from '../../helpers/plainLayoutCheck';
import { random_layout } from '../../helpers/randomLayouts';

function rect(x0: number, y0: number, x1: number, y1: number): Point[] {
  return [
    { x: x0, y: y0 },
    { x: x1, y: y0 },
    { x: x1, y: y1 },
    { x: x0, y: y1 },
  ];
}

function layout(placements: Point[][], holes: Point[][] = [], solver: LayoutResult['solver'] = { status: 'completed', invariantsValid: true, invariantErrors: [] }) {
  return {
    sheets: [
      {
        sheetInstanceId: 'S-1',
        geometry: { outer: rect(0, 0, 3000, 1500), holes },
        placements: placements.map((outer, i) => ({ partInstanceId: `P-${i + 1}`, outer, bounds: undefined as never })),
      },
    ],
    solver,
  };
}

describe('validate_layout', () => {
  test.each([
    ['a corner on the outline at margin 0', [rect(0, 0, 100, 100)], 0, 0, []],
    ['the same part at margin 5', [rect(0, 0, 100, 100)], 0, 5, ['P-1']],
    ['X 0 with a 5 mm margin', [rect(0, 10, 100, 110)], 3, 5, ['P-1']],
    ['a part 5 mm from the edge at margin 5', [rect(5, 5, 105, 105)], 3, 5, []],
    ['a part over the sheet edge', [rect(2950, 10, 3050, 110)], 0, 0, ['P-1']],
    ['parts 2 mm apart with gap 3', [rect(10, 10, 110, 110), rect(112, 10, 212, 110)], 3, 0, ['P-1', 'P-2']],
    ['parts 3 mm apart with gap 3', [rect(10, 10, 110, 110), rect(113, 10, 213, 110)], 3, 0, []],
    ['parts abutting at gap 0', [rect(10, 10, 110, 110), rect(110, 10, 210, 110), rect(10, 110, 110, 210)], 0, 0, []],
    ['parts abutting with gap 3', [rect(10, 10, 110, 110), rect(110, 10, 210, 110)], 3, 0, ['P-1', 'P-2']],
    ['crossing parts at gap 0', [rect(100, 10, 120, 200), rect(10, 100, 200, 120)], 0, 0, ['P-1', 'P-2']],
    // Holes of a part take no part: a part inside another's hole overlaps it.
    ['a part inside another part’s outline', [rect(10, 10, 410, 410), rect(100, 100, 200, 200)], 0, 0, ['P-1', 'P-2']],
  ])('%s', (_, placements, gap, margin, flagged) => {
    const check = validate_layout(layout(placements), gap, margin);
    expect([...check.errorsByPlacement.keys()]).toEqual(flagged);
    expect(check.valid).toBe(flagged.length === 0);
  });

  test.each([
    ['touching a sheet void at margin 0 is fine', rect(500, 500, 600, 600), 0, []],
    ['reaching into a void', rect(500, 500, 650, 650), 0, [OUTSIDE_MESSAGE]],
    ['closer to a void than the margin', rect(500, 500, 598, 598), 5, [OUTSIDE_MESSAGE]],
  ])('%s', (_, part, margin, messages) => {
    const check = validate_layout(layout([part], [rect(600, 600, 700, 700)]), 0, margin);
    expect(check.errorsByPlacement.get('P-1') ?? []).toEqual(messages);
  });

  test('messages are distinct per placement, in the order found, with the gap as given', () => {
    const check = validate_layout(layout([rect(2990, 10, 3090, 110), rect(3000 - 60, 20, 2995, 80), rect(2000, 10, 2100, 110)]), 2.5, 0);
    const gap = gap_message(2.5);
    expect(gap).toBe('Placement overlaps or violates the required 2.5 mm part gap.');
    expect(check.errors).toEqual([`P-1: ${OUTSIDE_MESSAGE}`, `P-1: ${gap}`, `P-2: ${gap}`]);
  });

  test('failed solver invariants make the layout invalid even without a placement message', () => {
    const named = validate_layout(layout([], [], { status: 'completed', invariantsValid: false, invariantErrors: ['Overlap on S-1'] }), 0, 0);
    expect(named).toMatchObject({ errors: ['Overlap on S-1'], valid: false });
    const unnamed = validate_layout(layout([], [], { status: 'completed', invariantsValid: false, invariantErrors: [] }), 0, 0);
    expect(unnamed.valid).toBe(false);
  });

  test.each([
    [50, 16],
    [150, 64],
    [300, 17],
  ])('matches the plain check on random layouts of %i parts with %i edges', (count, edges) => {
    let flagged = 0;
    for (let seed = 1; seed <= 4; seed += 1) {
      for (const [gap, margin] of [
        [0, 0],
        [3, 5],
        [1, 0],
      ] as const) {
        const result = random_layout(count, edges, seed * 7919 + count);
        const fast = validate_layout(result, gap, margin);
        expect(fast.errors, `seed ${seed}, gap ${gap}`).toEqual(plain_validate_layout(result, gap, margin).errors);
        flagged += fast.errors.length;
      }
    }
    // The layouts must exercise both answers to mean anything.
    expect(flagged).toBeGreaterThan(0);
  });
});

describe('remnant_candidate', () => {
  const valid = { status: 'completed', invariantsValid: true, invariantErrors: [] };

  test('an empty 3000 × 1500 sheet is its own candidate', () => {
    const result = layout([]);
    expect(remnant_candidate(result, result.sheets[0]!)).toEqual({
      id: 'remnant-S-1-0-0-1-0',
      sourceSheetInstanceId: 'S-1',
      geometryMm: { outer: rect(0, 0, 3000, 1500), holes: [] },
      widthMm: 3000,
      heightMm: 1500,
      areaMm2: 4_500_000,
    });
  });

  test.each([
    ['a fully covered sheet', [rect(0, 0, 3000, 1500)], null],
    ['a free strip 90 mm wide', [rect(0, 0, 2910, 1500)], null],
    // The free rectangle touches the part and still counts.
    ['a strip 100 mm wide beside a part', [rect(0, 0, 2900, 1500)], { x0: 2900, y0: 0, x1: 3000, y1: 1500 }],
    ['the largest of two free areas', [rect(1000, 0, 1200, 1500)], { x0: 1200, y0: 0, x1: 3000, y1: 1500 }],
  ])('%s', (_, placements, expected) => {
    const result = layout(placements);
    const candidate = remnant_candidate(result, result.sheets[0]!);
    if (expected === null) expect(candidate).toBeNull();
    else expect(candidate?.geometryMm.outer).toEqual(rect(expected.x0, expected.y0, expected.x1, expected.y1));
  });

  test('a result with failed invariants or a cancelled search has none', () => {
    for (const solver of [
      { ...valid, invariantsValid: false },
      { ...valid, status: 'cancelled' },
    ]) {
      const result = layout([], [], solver);
      expect(remnant_candidate(result, result.sheets[0]!)).toBeNull();
    }
  });

  test('a rectangle reaching a sheet void is cut short of it', () => {
    const result = layout([rect(0, 0, 3000, 1000)], [rect(1400, 1200, 1600, 1400)]);
    expect(remnant_candidate(result, result.sheets[0]!)?.geometryMm.outer).toEqual(rect(0, 1000, 1400, 1500));
  });
});
