import { describe, expect, test } from 'vitest';
import { miter_allowances, miter_caption, miter_outline_points } from '../../src/lib/task/miter';

describe('mitred parts on a bar', () => {
  test('allowances: an angled end costs kerf / cos(angle) rounded up, a square end nothing', () => {
    expect(miter_allowances(1000, { leftAngleDeg: 45, rightAngleDeg: 0 }, 3)).toEqual({
      left: 4.243,
      right: 0,
      separation: 3,
      consumedLength: 1007.243,
    });
    // The overall length counts to the thousandth, half up, before the allowances.
    expect(miter_allowances(1000.0005, { leftAngleDeg: 0, rightAngleDeg: -30 }, 0.1).consumedLength).toBe(1000.217);
  });

  test.each([
    [{ leftAngleDeg: -30, rightAngleDeg: 0, profileWidth: 40 }, 'Left 30° \\ · Right Square · Overall length · Width 40'],
    [{ leftAngleDeg: 22.5, rightAngleDeg: -45, profileWidth: 0 }, 'Left 22.5° / · Right 45° \\ · Overall length · Width 0'],
    [null, ''],
  ] as const)('caption of %j', (spec, caption) => {
    expect(miter_caption(spec)).toBe(caption);
  });

  test('drawing points: the mitred outline, or a plain bar without a cut-plane width', () => {
    const mitred = { length: 100, miter: { leftAngleDeg: 45, rightAngleDeg: 0, profileWidth: 10 } };
    const points = miter_outline_points(mitred, 5, 20, 30, 2).split(' ').map((pair) => pair.split(',').map(Number));
    expect(points).toHaveLength(4);
    [[30, 20], [210, 20], [210, 50], [10, 50]].forEach(([x, y], i) => {
      expect(points[i]![0]).toBeCloseTo(x!, 9);
      expect(points[i]![1]).toBeCloseTo(y!, 9);
    });
    expect(miter_outline_points({ length: 100, miter: { leftAngleDeg: 45, rightAngleDeg: 0, profileWidth: 0 } }, 0, 0, 8)).toBe(
      '0,0 100,0 100,8 0,8',
    );
    expect(miter_outline_points({ length: 50 }, 1, 2, 4)).toBe('1,2 51,2 51,6 1,6');
  });
});
