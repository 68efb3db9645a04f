import { describe, expect, test } from 'vitest';
import { check_geometry, geometry_hash } from '../../src/lib/drawing/geometryCheck';
import { fnv1a_hex } from '../../src/lib/fnv1a';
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
    // The vertex lies 3e-5 from the outer edge's line, within its tolerance for an edge 0.0014 long.
    ['a hole vertex within the tolerance of a short slanted outer edge', {
      outer: [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 99.999 }, { x: 99.999, y: 100 }, { x: 0, y: 100 }],
      holes: [[{ x: 99.999479, y: 99.999479 }, { x: 98, y: 99 }, { x: 99, y: 98 }]],
    }, ['tiny_edge', 'hole_outside_outer']],
    ['overlapping holes', { outer: square(0, 0, 100), holes: [square(10, 10, 20), square(20, 20, 20)] }, ['overlapping_holes']],
    ['a hole inside another', { outer: square(0, 0, 100), holes: [square(10, 10, 50), square(20, 20, 5)] }, ['overlapping_holes']],
    ['touching holes', { outer: square(0, 0, 100), holes: [square(10, 10, 10), square(20, 10, 10)] }, ['overlapping_holes']],
    // A contour that meets itself is reported and compared with no other contour.
    ['a bow tie with a hole outside it', { outer: [{ x: 0, y: 0 }, { x: 10, y: 10 }, { x: 10, y: 0 }, { x: 0, y: 10 }], holes: [square(200, 0, 10)] }, ['outer_zero_area', 'outer_self_intersection']],
    ['a crossing hole across the outer edge and another hole', {
      outer: square(0, 0, 100),
      holes: [[{ x: 90, y: 10 }, { x: 110, y: 30 }, { x: 110, y: 10 }, { x: 90, y: 40 }], square(95, 15, 3)],
    }, ['hole_self_intersection']],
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

  test('matches the contour texts written point by point, on contours with repeated smallest points and -0', () => {
    // Each contour read from its first smallest point, forwards and backwards, the smaller text kept.
    const text = (points: Contour) => {
      const write = (list: Array<[number, number]>) => {
        let best = 0;
        list.forEach(([x, y], i) => {
          const [bx, by] = list[best]!;
          if (x < bx || (x === bx && y < by)) best = i;
        });
        return list.map((_, i) => list[(best + i) % list.length]!).map(([x, y]) => `${x + 0},${y + 0}`).join(';');
      };
      const rounded = points.map((p) => [Math.round(p.x * 1000), Math.round(p.y * 1000)] as [number, number]);
      const forward = write(rounded);
      const backward = write(rounded.slice().reverse());
      return backward < forward ? backward : forward;
    };
    let seed = 3;
    const next = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
    for (let run = 0; run < 500; run += 1) {
      const contour = (): Contour =>
        Array.from({ length: 3 + Math.floor(next() * 8) }, () => ({ x: Math.floor(next() * 3) * 0.0004 - 0.0004, y: Math.floor(next() * 3) - 1 }));
      const geometry = { outer: contour(), holes: [contour(), contour()] };
      const expected = `g2d-${fnv1a_hex([text(geometry.outer), ...geometry.holes.map(text).sort()].join('|'))}`;
      expect(geometry_hash(geometry)).toBe(expected);
    }
  });
});
