import { describe, expect, test } from 'vitest';
import { check_geometry, geometry_hash } from '../../src/lib/drawing/geometryCheck';
import type { Contour, Geometry } from '../../src/lib/drawing/types';

const square = (x: number, y: number, s: number): Contour => [
  { x, y },
  { x: x + s, y },
  { x: x + s, y: y + s },
  { x, y: y + s },
];
const codes = (g: Geometry) => check_geometry(g).map((i) => i.code);

describe('check_geometry', () => {
  test.each<[string, Geometry, string[]]>([
    ['a clean square with a hole', { outer: square(0, 0, 100), holes: [square(10, 10, 10)] }, []],
    ['two points', { outer: [{ x: 0, y: 0 }, { x: 1, y: 0 }], holes: [] }, ['outer_too_short', 'outer_zero_area']],
    ['a bow tie', { outer: [{ x: 0, y: 0 }, { x: 10, y: 10 }, { x: 10, y: 0 }, { x: 0, y: 10 }], holes: [] }, ['outer_zero_area', 'outer_self_intersection']],
    ['a tiny edge', { outer: [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10.005, y: 0 }, { x: 10, y: 10 }], holes: [] }, ['tiny_edge']],
    ['a hole outside', { outer: square(0, 0, 100), holes: [square(200, 0, 10)] }, ['hole_outside_outer']],
    ['a hole crossing the edge', { outer: square(0, 0, 100), holes: [square(95, 10, 10)] }, ['hole_outside_outer']],
    ['a flat hole', { outer: square(0, 0, 100), holes: [[{ x: 10, y: 10 }, { x: 20, y: 10 }, { x: 30, y: 10 }]] }, ['hole_zero_area']],
    ['overlapping holes', { outer: square(0, 0, 100), holes: [square(10, 10, 20), square(20, 20, 20)] }, ['overlapping_holes']],
    ['a hole inside another', { outer: square(0, 0, 100), holes: [square(10, 10, 50), square(20, 20, 5)] }, ['overlapping_holes']],
    ['touching holes', { outer: square(0, 0, 100), holes: [square(10, 10, 10), square(20, 10, 10)] }, ['overlapping_holes']],
  ])('%s', (_label, geometry, expected) => {
    expect(codes(geometry)).toEqual(expected);
  });

  test('messages count holes from 1', () => {
    const issues = check_geometry({ outer: square(0, 0, 100), holes: [square(5, 5, 5), square(50, 50, 10), square(55, 55, 10)] });
    expect(issues.map((i) => [i.message, i.severity])).toEqual([['Internal contours 2 and 3 overlap or touch.', 'error']]);
  });

  test('a long self-crossing outline is found', () => {
    const outer: Contour = [];
    for (let i = 0; i < 20000; i += 1) outer.push({ x: i, y: i % 2 });
    outer.push({ x: 20000, y: 100 }, { x: 10000.5, y: -5 });
    expect(codes({ outer, holes: [] })).toContain('outer_self_intersection');
  });
});

describe('geometry_hash', () => {
  test('ignores the start point, the direction and the order of holes, and sees millimetre thousandths', () => {
    const base = geometry_hash({ outer: square(0, 0, 10), holes: [square(1, 1, 1), square(5, 5, 1)] });
    const rotated = square(0, 0, 10);
    rotated.push(rotated.shift()!);
    expect(geometry_hash({ outer: rotated.reverse(), holes: [square(5, 5, 1), square(1, 1, 1).reverse()] })).toBe(base);
    expect(geometry_hash({ outer: square(0, 0, 10.0004), holes: [square(1, 1, 1), square(5, 5, 1)] })).toBe(base);
    expect(geometry_hash({ outer: square(0, 0, 10.001), holes: [square(1, 1, 1), square(5, 5, 1)] })).not.toBe(base);
    expect(base).toMatch(/^g2d-[0-9a-f]{8}$/);
  });
});
