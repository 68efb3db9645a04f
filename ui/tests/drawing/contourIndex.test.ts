import { describe, expect, test } from 'vitest';
import { point_in_contour, point_tester } from '../../src/lib/drawing/contourIndex';
import type { Contour, Point } from '../../src/lib/drawing/types';

describe('point_tester', () => {
  test('an indexed long contour answers as walking all its edges, points on its vertices and edges included', () => {
    let seed = 5;
    const next = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
    for (let run = 0; run < 200; run += 1) {
      // Long contours on a coarse grid: horizontal edges, vertices at the probes' heights.
      const contour: Contour = Array.from({ length: 65 + Math.floor(next() * 200) }, () => ({
        x: Math.floor(next() * 12),
        y: Math.floor(next() * 12),
      }));
      const holds = point_tester(contour);
      const probes: Point[] = [
        ...contour.slice(0, 20),
        ...Array.from({ length: 40 }, () => ({ x: Math.floor(next() * 26) / 2 - 0.5, y: Math.floor(next() * 26) / 2 - 0.5 })),
      ];
      for (const p of probes) expect(holds(p), JSON.stringify({ p, run })).toBe(point_in_contour(p, contour));
    }
  });
});
