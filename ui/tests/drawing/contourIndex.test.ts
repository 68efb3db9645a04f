import { describe, expect, test } from 'vitest';
import { point_in_contour, point_tester } from '../../src/lib/drawing/contourIndex';
import { PrefixRanks } from '../../src/lib/drawing/prefixRanks';
import type { Contour, Point } from '../../src/lib/drawing/types';

function random_sequence(seed: number): () => number {
  let state = seed;
  return () => (state = (state * 48271) % 2147483647) / 2147483647;
}

describe('point_tester', () => {
  // Long contours on a coarse grid (horizontal edges, vertices at the probes' heights), as they
  // are and turned and moved far off so that every coordinate is rounded.
  const placements: Array<[string, (p: Point) => Point]> = [
    ['on the grid', (p) => p],
    ['turned and moved far off', (p) => ({ x: 7.3e6 + p.x * Math.cos(0.7) - p.y * Math.sin(0.7), y: -2.1e6 + p.x * Math.sin(0.7) + p.y * Math.cos(0.7) })],
  ];
  test.each(placements)('an indexed long contour %s answers as walking all its edges, points on its vertices and edges included', (_label, place) => {
    const next = random_sequence(5);
    for (let run = 0; run < 200; run += 1) {
      const grid: Contour = Array.from({ length: 65 + Math.floor(next() * 200) }, () => ({
        x: Math.floor(next() * 12),
        y: Math.floor(next() * 12),
      }));
      const contour = grid.map(place);
      const holds = point_tester(contour);
      const probes: Point[] = [
        ...contour.slice(0, 20),
        ...grid.slice(20, 30).map((p, i) => place({ x: (p.x + (grid[21 + i] as Point).x) / 2, y: (p.y + (grid[21 + i] as Point).y) / 2 })),
        ...Array.from({ length: 40 }, () => place({ x: Math.floor(next() * 26) / 2 - 0.5, y: Math.floor(next() * 26) / 2 - 0.5 })),
      ];
      for (const p of probes) expect(holds(p), JSON.stringify({ p, run })).toBe(point_in_contour(p, contour));
    }
  });
});

describe('PrefixRanks', () => {
  test('counts the values at least a rank in every prefix, as counting them one by one does', () => {
    const next = random_sequence(11);
    for (const [length, limit] of [[1, 1], [5, 2], [33, 7], [100, 64], [257, 300]] as const) {
      const values = Uint32Array.from({ length }, () => Math.floor(next() * limit));
      const kept = values.slice();
      const ranks = new PrefixRanks(values, limit);
      for (let count = 0; count <= length; count += 1) {
        for (let rank = 0; rank <= limit + 1; rank += 1) {
          const expected = kept.subarray(0, count).filter((v) => v >= rank).length;
          expect(ranks.atLeast(count, rank), JSON.stringify({ length, limit, count, rank })).toBe(expected);
        }
      }
    }
  });
});
