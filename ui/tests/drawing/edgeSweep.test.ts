import { afterEach, describe, expect, test, vi } from 'vitest';
import { check_geometry } from '../../src/lib/drawing/geometryCheck';
import type { Contour, Geometry } from '../../src/lib/drawing/types';

// The outline check finds meeting edges with a sweep; these cases compare it with comparing
// every pair of edges (what the check did before the sweep), on small outlines full of the
// cases a sweep gets wrong: shared and repeated vertices, touching and collinear edges,
// vertical edges, coordinates a rounding error off a line.

const mode = vi.hoisted(() => ({ everyPair: false, verdicts: { meet: 0, clear: 0, unsure: 0 } }));
vi.mock('../../src/lib/drawing/edgeSweep', async (original) => {
  const actual = await original<typeof import('../../src/lib/drawing/edgeSweep')>();
  const count = (verdict: 'meet' | 'clear' | 'unsure') => {
    mode.verdicts[verdict] += 1;
    return verdict;
  };
  return {
    ...actual,
    sweep_edges_meet: (...args: Parameters<typeof actual.sweep_edges_meet>) =>
      mode.everyPair ? 'unsure' : count(actual.sweep_edges_meet(...args)),
  };
});

// Every pair also means every hole and every outer edge, and every point walked around every
// edge, as the check took them before its indexes.
vi.mock('../../src/lib/drawing/contourIndex', async (original) => {
  const actual = await original<typeof import('../../src/lib/drawing/contourIndex')>();
  const all = (count: number) => Array.from({ length: count }, (_, k) => k);
  class BoxTree extends actual.BoxTree {
    private readonly count: number;
    constructor(boxes: ConstructorParameters<typeof actual.BoxTree>[0]) {
      super(boxes);
      this.count = boxes.length;
    }
    override near(...args: Parameters<InstanceType<typeof actual.BoxTree>['near']>) {
      return mode.everyPair ? all(this.count) : super.near(...args);
    }
  }
  const points_in_contour: typeof actual.points_in_contour = (contour, points) =>
    mode.everyPair ? Uint8Array.from(points, (p) => (actual.point_in_contour(p, contour) ? 1 : 0)) : actual.points_in_contour(contour, points);
  const edges_near_boxes: typeof actual.edges_near_boxes = (contour, boxes, reach, visit) => {
    if (!mode.everyPair) return actual.edges_near_boxes(contour, boxes, reach, visit);
    boxes.forEach((_, i) => visit(i, Uint32Array.from(all(contour.length))));
  };
  return { ...actual, BoxTree, points_in_contour, edges_near_boxes };
});

afterEach(() => {
  mode.everyPair = false;
});

function every_pair_check(geometry: Geometry) {
  mode.everyPair = true;
  try {
    return check_geometry(geometry);
  } finally {
    mode.everyPair = false;
  }
}

function random_sequence(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state ^ (state >>> 15), 2246822519) + 374761393) >>> 0;
    state = (state ^ (state >>> 13)) >>> 0;
    return state / 4294967296;
  };
}

type Shape = (next: () => number) => Geometry;

const pick = (next: () => number, n: number) => Math.floor(next() * n);

/** Vertices on a small integer grid: repeated points, collinear and touching edges abound. */
function grid_contour(next: () => number, size: number, count: number): Contour {
  const contour: Contour = [];
  for (let i = 0; i < count; i += 1) contour.push({ x: pick(next, size), y: pick(next, size) });
  return contour;
}

/** Grid vertices in the order of their angle around a centre: mostly simple, with collinear runs and touching vertices. */
function grid_star(next: () => number, size: number, count: number): Contour {
  const c = (size - 1) / 2 + 0.01;
  return grid_contour(next, size, count).sort((p, q) => Math.atan2(p.y - c, p.x - c) - Math.atan2(q.y - c, q.x - c));
}

/** A star around a centre: simple, until one vertex is moved onto or across another edge. */
function star_contour(next: () => number, count: number, cx = 50, cy = 50): Contour {
  const contour: Contour = [];
  for (let i = 0; i < count; i += 1) {
    const angle = (2 * Math.PI * i) / count;
    const r = 20 + 20 * next();
    contour.push({ x: cx + r * Math.cos(angle), y: cy + r * Math.sin(angle) });
  }
  return contour;
}

/** Moves vertex k onto (or a rounding error beside) the edge between vertices m and m + 1. */
function touch(contour: Contour, next: () => number): Contour {
  const n = contour.length;
  const k = pick(next, n);
  const m = pick(next, n);
  const a = contour[m]!;
  const b = contour[(m + 1) % n]!;
  const t = [0, 0.5, 1, 0.25, 1 / 3][pick(next, 5)]!;
  const noise = [0, 0, 1e-12, -1e-12, 5e-8, -5e-8, 2e-7][pick(next, 7)]!;
  const copy = contour.slice();
  copy[k] = { x: a.x + t * (b.x - a.x) + noise, y: a.y + t * (b.y - a.y) + (next() < 0.5 ? noise : 0) };
  return copy;
}

const turn = (contour: Contour, angle: number): Contour =>
  contour.map((p) => ({ x: p.x * Math.cos(angle) - p.y * Math.sin(angle), y: p.x * Math.sin(angle) + p.y * Math.cos(angle) }));

const shapes: Array<[string, Shape]> = [
  ['grid outline', (next) => ({ outer: grid_contour(next, 4, 3 + pick(next, 9)), holes: [] })],
  ['grid outline with grid holes', (next) => ({
    outer: grid_contour(next, 6, 3 + pick(next, 6)),
    holes: Array.from({ length: 1 + pick(next, 3) }, () => grid_contour(next, 6, 3 + pick(next, 4))),
  })],
  ['grid star', (next) => ({ outer: grid_star(next, 5, 4 + pick(next, 10)), holes: [] })],
  ['grid star with grid star holes', (next) => ({
    outer: grid_star(next, 9, 4 + pick(next, 10)),
    holes: Array.from({ length: 1 + pick(next, 3) }, () => grid_star(next, 9, 3 + pick(next, 3))),
  })],
  ['plate with many grid holes', (next) => ({
    outer: grid_star(next, 40, 6 + pick(next, 10)).map((p) => ({ x: p.x * 3, y: p.y * 3 })),
    holes: Array.from({ length: 20 + pick(next, 60) }, () => {
      const x = pick(next, 120);
      const y = pick(next, 120);
      const size = 1 + pick(next, 3);
      return [{ x, y }, { x: x + size, y }, { x: x + size, y: y + size }, { x, y: y + size }];
    }),
  })],
  ['grid outline turned a quarter', (next) => ({ outer: turn(grid_contour(next, 5, 4 + pick(next, 8)), Math.PI / 2), holes: [] })],
  ['grid outline in inches', (next) => ({ outer: grid_contour(next, 5, 4 + pick(next, 8)).map((p) => ({ x: p.x * 25.4 + 0.1, y: p.y * 25.4 + 0.3 })), holes: [] })],
  ['star with a touching vertex', (next) => ({ outer: touch(star_contour(next, 5 + pick(next, 20)), next), holes: [] })],
  ['star with a touching vertex, turned', (next) => ({ outer: turn(touch(star_contour(next, 5 + pick(next, 20)), next), next() * 7), holes: [] })],
  ['star with star holes', (next) => ({
    outer: star_contour(next, 6 + pick(next, 20), 50, 50).map((p) => ({ x: (p.x - 50) * 2 + 50, y: (p.y - 50) * 2 + 50 })),
    holes: Array.from({ length: 1 + pick(next, 3) }, () => touch(star_contour(next, 4 + pick(next, 8), 30 + 40 * next(), 30 + 40 * next()).map((p) => ({ x: (p.x - 50) / 3 + 50, y: (p.y - 50) / 3 + 50 })), next)),
  })],
  ['leaning teeth with holes on or beside their edges', (next) => {
    // Up to 19 teeth (78 vertices) and 38 holes: enough for the point and box indexes to split.
    const teeth = 2 + pick(next, 18);
    const lean = [1, 0.5, Math.tan(0.7), 2][pick(next, 4)]!;
    const outer: Contour = [];
    for (let k = 0; k < teeth; k += 1) {
      outer.push({ x: 4 * k, y: 0 }, { x: 4 * k + 10 * lean, y: 10 }, { x: 4 * k + 2 + 10 * lean, y: 10 }, { x: 4 * k + 2, y: 0 });
    }
    outer.push({ x: 4 * teeth - 2, y: -1 }, { x: 0, y: -1 });
    const holes = Array.from({ length: 1 + pick(next, 2 * teeth) }, () => {
      const y = 0.5 + 8 * next();
      const left = 4 * pick(next, teeth) + y * lean;
      const hole: Contour = [{ x: left + 0.6, y }, { x: left + 1.4, y }, { x: left + 1 + 0.5 * lean, y: y + 0.5 }];
      if (next() < 0.6) {
        // A vertex moved onto (or a rounding error beside) the tooth's left or right edge.
        const noise = [0, 0, 1e-12, -1e-12, 5e-8, -5e-8, 2e-7][pick(next, 7)]!;
        const k = pick(next, 3);
        const p = hole[k]!;
        hole[k] = { x: left + (next() < 0.5 ? 0 : 2) + (p.y - y) * lean + noise, y: p.y };
      }
      return hole;
    });
    return { outer, holes };
  }],
  ['random points', (next) => ({ outer: Array.from({ length: 3 + pick(next, 10) }, () => ({ x: next() * 100, y: next() * 100 })), holes: [] })],
];

/** Outlines per shape; OUTLINE_CHECK_RUNS raises it for a longer comparison. */
const RUNS = Number(process.env.OUTLINE_CHECK_RUNS ?? 3000);

describe('outline check by sweep', () => {
  test.each(shapes)('%s: same issues as comparing every pair of edges', (label, shape) => {
    const next = random_sequence(shapes.findIndex(([name]) => name === label) + 7);
    mode.verdicts = { meet: 0, clear: 0, unsure: 0 };
    for (let run = 0; run < RUNS; run += 1) {
      const geometry = shape(next);
      const expected = every_pair_check(geometry);
      expect(check_geometry(geometry), JSON.stringify(geometry)).toEqual(expected);
    }
    // Both answers must be well represented, and all given by the sweep itself: its retreat to
    // comparing every pair, quadratic in the edges, is for coordinates that are not finite only.
    const { meet, clear, unsure } = mode.verdicts;
    expect(Math.min(meet, clear)).toBeGreaterThan(150);
    expect(unsure).toBe(0);
  });
});
