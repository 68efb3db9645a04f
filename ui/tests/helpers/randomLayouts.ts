// Random sheet layouts for comparing the layout check with its plain reference and for timing
// it: star-shaped parts of a chosen number of edges on a jittered grid, some overlapping, some
// abutting, some just inside or outside the gap, a few over the sheet's edge or its void.
import type { Point } from '../../src/lib/layout/geometry';
import type { LayoutResult } from '../../src/lib/layout/layoutCheck';

/** A small deterministic generator (mulberry32), so a failing seed can be replayed. */
export function random_source(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function star(cx: number, cy: number, radius: number, edges: number, random: () => number, boxy: boolean): Point[] {
  if (boxy) {
    // Rectangles keep exact abutting cases in play; extra points lie on their sides.
    const perSide = Math.max(1, Math.floor(edges / 4));
    const corners = [
      { x: cx - radius, y: cy - radius },
      { x: cx + radius, y: cy - radius },
      { x: cx + radius, y: cy + radius },
      { x: cx - radius, y: cy + radius },
    ];
    const points: Point[] = [];
    for (let side = 0; side < 4; side += 1) {
      const a = corners[side]!;
      const b = corners[(side + 1) % 4]!;
      for (let k = 0; k < perSide; k += 1) points.push({ x: a.x + ((b.x - a.x) * k) / perSide, y: a.y + ((b.y - a.y) * k) / perSide });
    }
    return points;
  }
  const points: Point[] = [];
  for (let k = 0; k < edges; k += 1) {
    const angle = (2 * Math.PI * k) / edges;
    const r = radius * (0.6 + 0.4 * random());
    points.push({ x: Math.round((cx + r * Math.cos(angle)) * 2) / 2, y: Math.round((cy + r * Math.sin(angle)) * 2) / 2 });
  }
  return points;
}

export function random_layout(count: number, edges: number, seed: number): LayoutResult {
  const random = random_source(seed);
  const columns = Math.ceil(Math.sqrt(count * 2));
  const pitch = 60;
  const width = columns * pitch + 40;
  const height = Math.ceil(count / columns) * pitch + 40;
  const placements = [];
  for (let i = 0; i < count; i += 1) {
    const column = i % columns;
    const row = Math.floor(i / columns);
    const jitter = () => [0, 0, 0.5, 1, 2, 3, -1, 10][Math.floor(random() * 8)]!;
    const cx = 30 + column * pitch + jitter();
    const cy = 30 + row * pitch + jitter();
    const radius = [30, 29, 28.5, 27, 20][Math.floor(random() * 5)]!;
    const outer = star(cx, cy, radius, edges, random, random() < 0.5);
    placements.push({ partInstanceId: `P-${i + 1}`, outer });
  }
  return {
    sheets: [
      {
        sheetInstanceId: 'S-1',
        geometry: {
          outer: [
            { x: 0, y: 0 },
            { x: width, y: 0 },
            { x: width, y: height },
            { x: 0, y: height },
          ],
          holes: [
            [
              { x: width / 2, y: height / 2 },
              { x: width / 2 + 25, y: height / 2 },
              { x: width / 2 + 25, y: height / 2 + 25 },
              { x: width / 2, y: height / 2 + 25 },
            ],
          ],
        },
        placements,
      },
    ],
    solver: { status: 'completed', invariantsValid: true, invariantErrors: [] },
  };
}
