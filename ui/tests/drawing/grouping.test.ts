import { describe, expect, test } from 'vitest';
import { group_by_containment, point_in_contour, shoelace, type LayeredContour } from '../../src/lib/drawing/contours';
import type { Contour, Point } from '../../src/lib/drawing/types';
import { polygram, random_sequence } from '../helpers/drawingShapes';

// Long contours that many others are grouped against answer in one pass over their edges; these
// cases compare the groups with the rule applied plainly: every contour against every larger one.

function plain_groups(contours: LayeredContour[]): Array<[number, number[]]> {
  const n = contours.length;
  const area = contours.map((c) => Math.abs(shoelace(c.points)));
  const order = contours.map((_, i) => i).sort((a, b) => area[b]! - area[a]! || a - b);
  const parent = new Array<number>(n).fill(-1);
  const depth = new Array<number>(n).fill(0);
  for (let k = 0; k < n; k += 1) {
    const probe = contours[order[k]!]!.points[0]!;
    for (let m = k - 1; m >= 0; m -= 1) {
      if (point_in_contour(probe, contours[order[m]!]!.points)) {
        parent[k] = m;
        depth[k] = depth[m]! + 1;
        break;
      }
    }
  }
  const groups: Array<[number, number[]]> = [];
  const groupOf = new Map<number, [number, number[]]>();
  for (let k = 0; k < n; k += 1) {
    if (depth[k]! % 2 === 0) {
      const group: [number, number[]] = [order[k]!, []];
      groups.push(group);
      groupOf.set(k, group);
    }
  }
  for (let k = 0; k < n; k += 1) if (depth[k]! % 2 === 1) groupOf.get(parent[k]!)?.[1].push(order[k]!);
  return groups;
}

const ring = (n: number, radius: number, wobble: number): Contour =>
  Array.from({ length: n }, (_, k) => {
    const angle = (2 * Math.PI * k) / n;
    const r = radius + (k % 2) * wobble;
    return { x: r * Math.cos(angle), y: r * Math.sin(angle) };
  });
/** A small triangle whose first point is `at`. */
const triangle = (at: Point, size: number): Contour => [at, { x: at.x + size, y: at.y }, { x: at.x, y: at.y + size }];

describe('group_by_containment', () => {
  const next = random_sequence(9);
  const cases: Array<[string, Contour[]]> = [
    ['a star polygon crossing itself with small contours on a grid, some starting on its vertices and edges', [
      polygram(101, 100),
      ...Array.from({ length: 400 }, (_, k) => triangle({ x: (k % 20) * 10 - 95, y: Math.floor(k / 20) * 10 - 95 }, 2)),
      ...polygram(101, 100).slice(0, 30).map((p, k, all) => {
        const q = all[(k + 1) % all.length]!;
        return triangle(k % 2 ? p : { x: (p.x + q.x) / 2, y: (p.y + q.y) / 2 }, 1);
      }),
    ]],
    ['nested wobbly rings of 80 vertices with small contours between them', [
      ...[100, 80, 60, 40].map((r) => ring(80, r, 3)),
      ...Array.from({ length: 300 }, () => triangle({ x: (next() - 0.5) * 220, y: (next() - 0.5) * 220 }, 1)),
    ]],
    ['two long outlines side by side, holes in holes', [
      ring(90, 50, 5).map((p) => ({ x: p.x - 60, y: p.y })),
      ring(90, 50, 5).map((p) => ({ x: p.x + 60, y: p.y })),
      ...Array.from({ length: 200 }, () => {
        const at = { x: (next() - 0.5) * 240, y: (next() - 0.5) * 120 };
        return next() < 0.5 ? triangle(at, 6) : triangle(at, 1);
      }),
    ]],
  ];
  test.each(cases)('%s: as testing every larger contour', (_label, shapes) => {
    const contours = shapes.map((points) => ({ points, layer: '0' }));
    const groups = group_by_containment(contours).map(({ outer, holes }) => [contours.indexOf(outer), holes.map((h) => contours.indexOf(h))]);
    const expected = plain_groups(contours);
    expect(groups).toEqual(expected);
    // The long contours must both hold and not hold many others for the comparison to mean something.
    expect(expected.filter(([, holes]) => holes.length > 0).length).toBeGreaterThan(0);
    expect(expected.length).toBeGreaterThan(20);
  });
});
