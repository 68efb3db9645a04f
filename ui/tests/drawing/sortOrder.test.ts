import { describe, expect, test } from 'vitest';
import { ascending_order } from '../../src/lib/drawing/sortOrder';
import { random_sequence } from '../helpers/drawingShapes';

describe('ascending_order', () => {
  const next = random_sequence(3);
  const cases: Array<[string, number[]]> = [
    ['mixed signs and magnitudes', Array.from({ length: 500 }, () => (next() - 0.5) * 10 ** Math.floor(next() * 40 - 20))],
    ['-0, 0 and repeated keys keep their own order', [0, -0, 3, -1, 3, -0, 0, -1, 2.5, -2.5, 0]],
    ['infinities, subnormal and the largest numbers', [Infinity, 5e-324, -5e-324, -Infinity, Number.MAX_VALUE, -Number.MAX_VALUE, 1e-310, -1e-310, 0, 1]],
    ['keys that share their leading bytes, either sign', Array.from({ length: 300 }, () => (next() < 0.5 ? -1 : 1) * (1e6 + Math.floor(next() * 4) * 2 ** -20 + (next() < 0.5 ? 0 : 2 ** -30)))],
  ];
  test.each(cases)('%s: as a stable sort by value', (_label, keys) => {
    const expected = keys.map((_, k) => k).sort((p, q) => (keys[p]! < keys[q]! ? -1 : keys[p]! > keys[q]! ? 1 : 0));
    expect(Array.from(ascending_order(Float64Array.from(keys)))).toEqual(expected);
  });
});
