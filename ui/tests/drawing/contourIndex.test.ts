import { describe, expect, test } from 'vitest';
import { edges_near_boxes, point_in_contour, points_in_contour } from '../../src/lib/drawing/contourIndex';
import type { Box } from '../../src/lib/drawing/contours';
import { PrefixRanks } from '../../src/lib/drawing/prefixRanks';
import type { Contour, Point } from '../../src/lib/drawing/types';
import { polygram, random_sequence } from '../helpers/drawingShapes';

describe('points_in_contour', () => {
  /**
   * The answers for the points as given and (unless `once`) for the same points repeated into a
   * batch of many thousands, where edges that would walk far are counted by rank.
   */
  const batches = (contour: Contour, probes: Point[], once = false): boolean[][] => {
    const few = Array.from(points_in_contour(contour, probes), (v) => v === 1);
    if (once) return [few];
    const repeated = Array.from({ length: Math.ceil(17000 / probes.length) }, () => probes).flat();
    const many = Array.from(points_in_contour(contour, repeated), (v) => v === 1);
    return [few, many.slice(0, probes.length), many.slice(many.length - probes.length)];
  };

  // Long contours on a coarse grid (horizontal edges, vertices at the probes' heights), as they
  // are and turned and moved far off so that every coordinate is rounded.
  const placements: Array<[string, (p: Point) => Point]> = [
    ['on the grid', (p) => p],
    ['turned and moved far off', (p) => ({ x: 7.3e6 + p.x * Math.cos(0.7) - p.y * Math.sin(0.7), y: -2.1e6 + p.x * Math.sin(0.7) + p.y * Math.cos(0.7) })],
  ];
  test.each(placements)('a long contour %s answers as walking all its edges, points on its vertices and edges included', (_label, place) => {
    const next = random_sequence(5);
    for (let run = 0; run < 200; run += 1) {
      const grid: Contour = Array.from({ length: 65 + Math.floor(next() * 200) }, () => ({
        x: Math.floor(next() * 12),
        y: Math.floor(next() * 12),
      }));
      const contour = grid.map(place);
      const probes: Point[] = [
        ...contour.slice(0, 20),
        ...grid.slice(20, 30).map((p, i) => place({ x: (p.x + (grid[21 + i] as Point).x) / 2, y: (p.y + (grid[21 + i] as Point).y) / 2 })),
        ...Array.from({ length: 40 }, () => place({ x: Math.floor(next() * 26) / 2 - 0.5, y: Math.floor(next() * 26) / 2 - 0.5 })),
      ];
      const walked = probes.map((p) => point_in_contour(p, contour));
      for (const answers of batches(contour, probes, run % 10 !== 0)) expect(answers, JSON.stringify({ contour, run })).toEqual(walked);
    }
  });

  /** A comb of `teeth` teeth leaning by `lean` in x per unit of height, 1 wide and 1 apart, 40 high. */
  const leaning_comb = (teeth: number, lean: number): Contour => {
    const contour: Contour = [];
    for (let k = 0; k < teeth; k += 1) {
      contour.push({ x: 2 * k, y: 0 }, { x: 2 * k + 40 * lean, y: 40 }, { x: 2 * k + 1 + 40 * lean, y: 40 }, { x: 2 * k + 1, y: 0 });
    }
    contour.push({ x: 2 * teeth - 1, y: -1 }, { x: 0, y: -1 });
    return contour;
  };
  const ulp = (v: number) => Math.max(Math.abs(v) * Number.EPSILON, Number.MIN_VALUE);
  /**
   * Points along each edge (ends and middle), and, at heights along it (its lower end, a third,
   * the middle, a hair below its upper end), the x where ray casting puts its crossing and a few
   * rounding errors to either side: where a bound on the crossing can be a unit too tight.
   */
  const along_edges = (contour: Contour): Point[] =>
    contour.flatMap((b, k) => {
      const a = contour[(k + 1) % contour.length] as Point;
      const on = [0, 0.5].map((t) => ({ x: a.x + t * (b.x - a.x), y: a.y + t * (b.y - a.y) }));
      if (a.y === b.y) return on;
      const top = Math.max(a.y, b.y);
      const heights = [Math.min(a.y, b.y), a.y + (b.y - a.y) / 3, (a.y + b.y) / 2, top - ulp(top)];
      return on.concat(
        heights.flatMap((y) => {
          const x = ((b.x - a.x) * (y - a.y)) / (b.y - a.y) + a.x;
          return [-3, -1, 0, 1, 3].map((j) => ({ x: x + j * ulp(x), y }));
        }),
      );
    });
  const saw_on_a_line: Contour = [
    // Runs of collinear vertices on the slanted line y = 0.3 x, closed by a saw below it.
    ...Array.from({ length: 40 }, (_, k) => ({ x: 120 - 3 * k, y: 0.3 * (120 - 3 * k) })),
    ...Array.from({ length: 40 }, (_, k) => ({ x: 3 * k + (k % 2) * 1.5, y: -5 - (k % 2) * 4 })),
  ];
  const level_hairs: Contour = [
    // Edges that climb 1e-25 across the width, and 3e-319 and 1e-310 (below the smallest normal
    // number) across 1e-5, closed by a saw on the left.
    { x: 0, y: 0 }, { x: 1e-5, y: 3e-319 }, { x: 2e-5, y: 1e-310 }, { x: 100, y: 1e-25 }, { x: 100, y: 10 }, { x: 0, y: 10 },
    ...Array.from({ length: 70 }, (_, k) => ({ x: -1 - (k % 2), y: 10 - (k * 10) / 70 })),
  ];
  const next = random_sequence(17);
  const huge_comb = leaning_comb(20, 1).map((p) => ({ x: p.x * 1e155, y: p.y * 1e155 }));
  const scattered: Contour = Array.from({ length: 300 }, () => ({ x: next() * 100, y: 1e6 + next() * 100 }));
  const cases: Array<[string, Contour, Point[]]> = [
    ['vertices scattered 1e6 off the origin in y, points where their edges cross rays and a rounding error off', scattered, along_edges(scattered)],
    ['teeth leaning at 45°, points on their edges and a rounding error off them', leaning_comb(30, 1), along_edges(leaning_comb(30, 1))],
    ['teeth leaning at 30°, points on their edges and a rounding error off them', leaning_comb(30, Math.tan(Math.PI / 6)), along_edges(leaning_comb(30, Math.tan(Math.PI / 6)))],
    ['collinear runs of vertices on a slanted line, points on it', saw_on_a_line, along_edges(saw_on_a_line)],
    ['edges a hair from level, points at their heights', level_hairs, [
      ...along_edges(level_hairs),
      ...[0, 5e-324, 1e-311, 1e-26, 1e-25].flatMap((y) => [-0.5, 0, 5e-6, 1e-5, 1.5e-5, 50, 99.999, 100].map((x) => ({ x, y }))),
    ]],
    ['a comb so large that the crossings overflow', huge_comb, [
      ...along_edges(huge_comb),
      ...Array.from({ length: 400 }, (_, k) => ({ x: ((k % 20) * 4 - 1) * 1e155, y: (Math.floor(k / 20) * 2 + 0.5) * 1e155 })),
    ]],
    ['a star polygon whose every edge crosses nearly all others, points on a grid and on its vertices', polygram(101, 10), [
      ...polygram(101, 10),
      ...Array.from({ length: 441 }, (_, k) => ({ x: (k % 21) - 10, y: Math.floor(k / 21) - 10 })),
    ]],
  ];
  test.each(cases)('%s: as walking all its edges', (_label, contour, probes) => {
    const walked = probes.map((p) => point_in_contour(p, contour));
    for (const answers of batches(contour, probes)) expect(answers).toEqual(walked);
    // Both answers must be well represented for the comparison to mean something.
    expect(Math.min(walked.filter(Boolean).length, walked.filter((v) => !v).length)).toBeGreaterThan(probes.length / 20);
  });
});

describe('edges_near_boxes', () => {
  // Edges at 45° rising (edge 0) and falling (edge 1) across 100 × 100, the rest of the contour
  // far below; unit boxes beside them at known distances from their lines.
  const contour: Contour = [{ x: 0, y: 0 }, { x: 100, y: 100 }, { x: 200, y: 0 }, { x: 100, y: -1000 }];
  const reach = 0.01;
  /**
   * A unit box on the given side (1 left of the edge's direction, -1 right) of edge k, halfway
   * along it, whose corner nearest the edge's line lies `gap` from it (negative: across it).
   */
  const beside = (k: number, side: 1 | -1, gap: number, along = 0.5): Box => {
    const a = contour[k] as Point;
    const b = contour[k + 1] as Point;
    const length = Math.hypot(b.x - a.x, b.y - a.y);
    const nx = (-(b.y - a.y) / length) * side;
    const ny = ((b.x - a.x) / length) * side;
    const cx = a.x + along * (b.x - a.x) + nx * gap;
    const cy = a.y + along * (b.y - a.y) + ny * gap;
    const ex = cx + Math.sign(nx);
    const ey = cy + Math.sign(ny);
    return { minX: Math.min(cx, ex), minY: Math.min(cy, ey), maxX: Math.max(cx, ex), maxY: Math.max(cy, ey) };
  };
  const gaps: Array<[string, number, boolean]> = [
    ['apart, inside the edge\'s bounding box', 5, false],
    ['just beyond the reach', 3 * reach, false],
    ['within the reach', reach / 3, true],
    ['touching at a corner', 0, true],
    ['across the edge', -0.5, true],
  ];
  const cases: Array<[string, Box, number[]]> = [];
  for (const k of [0, 1]) {
    for (const side of [1, -1] as const) {
      for (const [label, gap, near] of gaps) {
        cases.push([`a box ${side === 1 ? 'left' : 'right'} of the ${k === 0 ? 'rising' : 'falling'} edge, ${label}`, beside(k, side, gap), near ? [k] : []]);
      }
    }
  }
  cases.push(
    ['a box within the reach of two edges\' shared end only', { minX: 99.5, minY: 100 + reach / 2, maxX: 100.5, maxY: 101 }, [0, 1]],
    ['a box past an edge\'s end along its line', { minX: -2, minY: -2, maxX: -1, maxY: -1 }, []],
    ['a box with a coordinate that is not a number', { minX: Number.NaN, minY: 0, maxX: 1, maxY: 1 }, [0, 1, 2, 3]],
  );
  test.each(cases)('%s', (_label, box, expected) => {
    // The box among many others beside the edges, so that the tree's inner nodes are passed too.
    const others = Array.from({ length: 40 }, (_, i) => beside(i % 2, i % 4 < 2 ? 1 : -1, 5, 0.05 + i * 0.022));
    const boxes = [...others, box];
    const found: number[][] = [];
    edges_near_boxes(contour, boxes, reach, (i, edges) => {
      found[i] = Array.from(edges);
    });
    expect(found[boxes.length - 1]).toEqual(expected);
    expect(found.slice(0, others.length).every((edges) => edges.length === 0)).toBe(true);
  });

  test('an edge with a coordinate that is not a number, or of no length, comes near the boxes it may touch', () => {
    const odd: Contour = [{ x: 0, y: 0 }, { x: 5, y: 5 }, { x: 5, y: 5 }, { x: Number.NaN, y: 3 }, { x: 0, y: 10 }];
    const found: number[][] = [];
    edges_near_boxes(odd, [{ minX: 4.995, minY: 5, maxX: 6, maxY: 6 }, { minX: 50, minY: 50, maxX: 60, maxY: 60 }], reach, (i, edges) => {
      found[i] = Array.from(edges);
    });
    expect(found).toEqual([[0, 1, 2, 3], [2, 3]]);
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
